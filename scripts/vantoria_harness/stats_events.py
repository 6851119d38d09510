"""The statistics events as the statistics service reads them: the one check of a request line
that the network tests, the end-to-end tests, the demo and the benchmarks share.

A request is an event when it is "GET /api/count/flow?data=<value> HTTP/1.1" whose query is the
single fully percent-encoded key "data", and whose decoded value is a JSON object with exactly
the members appid, mac, appver, fathernode, node, time, pos, sign, bdvid in that order. Its
signature verifies when sign is the MD5 of appid + mac + node + time + the signing key.

From the shell (python3 -m vantoria_harness.stats_events, with scripts/ on PYTHONPATH or as the
current folder):

  check LINE_FILE KEY EARLIEST LATEST [name=value ...]
      checks the one request line in LINE_FILE: an event whose signature verifies with KEY, whose
      time lies in [EARLIEST, LATEST] and whose members have the given values; prints "ok" or
      what is wrong, and exits 0 or 1
  events LOG [--key KEY]
      prints the events of an nginx log of the local site (logs/stats.log) as JSON lines
"""

from __future__ import annotations

import argparse
import hashlib
import json
import re
import sys
import urllib.parse
from dataclasses import dataclass
from pathlib import Path

STATS_PATH = "/api/count/flow"
MEMBERS = ["appid", "mac", "appver", "fathernode", "node", "time", "pos", "sign", "bdvid"]


def expected_sign(data: dict, key: str) -> str:
    signed = data["appid"] + data["mac"] + data["node"] + data["time"] + key
    return hashlib.md5(signed.encode("latin-1")).hexdigest()


@dataclass
class StatsEvent:
    request: str              # the request line as the server received it
    status: int               # what the server answered (0: not known)
    data: dict | None         # the decoded "data" object, None when it is not a JSON object
    error: str = ""           # why the request is not an event as the service reads it; "" when it is
    sign_ok: bool | None = None  # whether its signature verifies; None: not checked (no key given)

    @property
    def node(self) -> str:
        return (self.data or {}).get("node", "")

    @property
    def verified(self) -> bool:
        """An event exactly as the service reads it, with a signature that verifies."""
        return not self.error and self.sign_ok is True


def decode_request(request: str, key: str | None, status: int = 0) -> StatsEvent:
    """Reads one request line as the service does; checks the signature when `key` is given."""
    parts = request.split(" ")
    if len(parts) != 3 or parts[0] != "GET" or parts[2] != "HTTP/1.1":
        return StatsEvent(request, status, None, "unexpected request line")
    target = urllib.parse.urlsplit(parts[1])
    if target.path != STATS_PATH:
        return StatsEvent(request, status, None, "unexpected path: " + target.path)
    if not re.fullmatch(r"data=[A-Za-z0-9._~%-]*", target.query):
        return StatsEvent(request, status, None, "query is not one fully encoded data value: " + target.query)
    try:
        value = urllib.parse.unquote(target.query[len("data="):], encoding="utf-8", errors="strict")
        pairs = json.loads(value, object_pairs_hook=lambda p: p)
    except (json.JSONDecodeError, UnicodeDecodeError) as error:
        return StatsEvent(request, status, None, f"not JSON in UTF-8: {error}")
    if not isinstance(pairs, list):
        return StatsEvent(request, status, None, "not a JSON object")
    data = dict(pairs)
    names = [name for name, _ in pairs]
    if names != MEMBERS:
        return StatsEvent(request, status, data, f"unexpected members: {names}")
    if not all(isinstance(v, str) for v in data.values()):
        return StatsEvent(request, status, data, "a member is not a string")
    if key is None:
        return StatsEvent(request, status, data, "", None)
    try:
        sign_ok = data["sign"] == expected_sign(data, key)
    except UnicodeEncodeError:  # a character the signature cannot cover
        sign_ok = False
    return StatsEvent(request, status, data, "", sign_ok)


def check_request(request: str, key: str, earliest: int, latest: int, expected: dict[str, str]) -> str:
    """"ok" when `request` is an event signed with `key`, sent between `earliest` and `latest`
    (seconds since 1970) with the `expected` member values; otherwise what is wrong."""
    event = decode_request(request, key)
    if event.error:
        return event.error
    for name, value in expected.items():
        if event.data.get(name) != value:
            return f"{name} is {event.data.get(name)!r}, expected {value!r}"
    time = event.data["time"]
    if not re.fullmatch(r"0|[1-9][0-9]*", time) or not earliest <= int(time) <= latest:
        return "time out of range: " + time
    if not event.sign_ok:
        return "signature does not verify"
    return "ok"


def parse_log_line(line: str) -> tuple[float, int, int, str] | None:
    """One line of the local servers' logs ("$msec $status $bytes_sent $request", see
    nginx_conf.py): its time, status, bytes sent and request line; None for anything else."""
    parts = line.split(" ", 3)
    if len(parts) != 4:
        return None
    try:
        return float(parts[0]), int(parts[1]), int(parts[2]), parts[3]
    except ValueError:
        return None


def request_path(request: str) -> str:
    """The path a request line asks for, without its query ("" when there is none)."""
    parts = request.split(" ")
    return urllib.parse.urlsplit(parts[1]).path if len(parts) >= 2 else ""


def log_events(log: Path, key: str | None) -> list[StatsEvent]:
    """The events in an nginx log of the local servers, in the order they arrived."""
    events = []
    if not log.is_file():
        return events
    for line in log.read_text(encoding="latin-1").splitlines():
        parsed = parse_log_line(line)
        if parsed is not None and request_path(parsed[3]) == STATS_PATH:
            events.append(decode_request(parsed[3], key, parsed[1]))
    return events


def describe_events(events: list[StatsEvent]) -> str:
    lines = []
    for e in events:
        if e.data is None:
            lines.append(f"  ? {e.error}: {e.request}")
            continue
        sign = {True: "verified", False: "DOES NOT VERIFY", None: "not checked"}[e.sign_ok]
        problem = f"  ({e.error})" if e.error else ""
        lines.append(f"  node={e.node:<8} fathernode={e.data.get('fathernode', '')!s:<8} sign {sign}{problem}  "
                     + json.dumps(e.data, ensure_ascii=False))
    return "\n".join(lines)


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description="The statistics events as the service reads them.")
    sub = parser.add_subparsers(dest="command", required=True)
    check = sub.add_parser("check")
    check.add_argument("line_file", type=Path)
    check.add_argument("key")
    check.add_argument("earliest", type=int)
    check.add_argument("latest", type=int)
    check.add_argument("expected", nargs="*", help="name=value")
    listing = sub.add_parser("events")
    listing.add_argument("log", type=Path)
    listing.add_argument("--key")
    args = parser.parse_args(argv)

    if args.command == "check":
        request = args.line_file.read_bytes().decode("ascii").strip()
        expected = dict(pair.split("=", 1) for pair in args.expected)
        verdict = check_request(request, args.key, args.earliest, args.latest, expected)
        print(verdict)
        return 0 if verdict == "ok" else 1
    for e in log_events(args.log, args.key):
        print(json.dumps({"request": e.request, "status": e.status, "data": e.data, "error": e.error,
                          "sign_ok": e.sign_ok}, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
