#!/usr/bin/env python3
"""The local site that the installer's local profile talks to, for the demo and the end-to-end
tests: a test certificate authority, a product package zipped by Info-ZIP and signed with
minisign by the local signing key (whose public key the local profile carries), and an
unprivileged nginx on 127.0.0.1:47443 that serves the package, its signature and a
customer-service page and answers the
statistics endpoint, logging every request line in full so that the received events can be
decoded and their signatures checked.

Used as a module (tests/e2e, scripts/demo_drive.py) and from the shell:

  local_site.py ca [--ca FILE]                       make the test authority when it is missing
  local_site.py package TREE OUT.zip                 zip a product tree (executable bits kept)
  local_site.py sign ZIP [--key FILE]                sign it (ZIP.minisig) with the local signing key
  local_site.py serve PREFIX --package ZIP [--signature ZIP.minisig] [--ca FILE] [--limit-rate 200k]
                [--package-status 404]               run nginx in the foreground until killed
  local_site.py events ACCESS_LOG                    print the statistics events as JSON lines
"""

from __future__ import annotations

import argparse
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib.parse
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
HOST = "127.0.0.1"
PORT = 47443
DEFAULT_CA = Path("/tmp/vantoria-local/ca.pem")
# The build's VANTORIA_LOCAL_SIGNING_KEY: its public half is the local profile's publisher key.
DEFAULT_SIGNING_KEY = Path("/tmp/vantoria-local/minisign.key")
NGINX = "/usr/sbin/nginx"
STATS_PATH = "/api/count/flow"
PACKAGE_PATH = "/dl/qmvt/package.zip"
SIGNATURE_PATH = PACKAGE_PATH + ".minisig"
SERVICE_PATH = "/service/"          # the local profile's customer-service address (the error notice)
SERVICE_PAGE = ("<!doctype html><html lang=zh><meta charset=utf-8><title>Vantoria 客服</title>"
                "<h1>Vantoria 客服</h1><p>安装遇到问题？请把安装程序窗口中的提示告诉我们。</p></html>")


class SiteError(RuntimeError):
    """A part of the local site could not be set up; the message says what and why."""


# --- certificate authority ----------------------------------------------------------------------

def _openssl_ok(*args: str) -> bool:
    return subprocess.run(["openssl", *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def ensure_test_ca(ca_file: Path = DEFAULT_CA) -> Path:
    """Makes the authority with scripts/make-test-ca.sh unless a usable one is there already.

    The installer trusts exactly this file (it is compiled into the local profile), so an existing
    authority is kept as long as the server certificate beside it is signed by it and valid for at
    least another day; otherwise a new pair replaces both. Returns the folder holding ca.pem,
    server.pem and server.key.
    """
    folder = ca_file.parent
    server_cert, server_key = folder / "server.pem", folder / "server.key"
    usable = (ca_file.is_file() and server_cert.is_file() and server_key.is_file()
              and _openssl_ok("verify", "-CAfile", str(ca_file), str(server_cert))
              and _openssl_ok("x509", "-checkend", "86400", "-noout", "-in", str(server_cert)))
    if not usable:
        made = subprocess.run([str(REPO / "scripts/make-test-ca.sh"), str(folder)], capture_output=True, text=True)
        if made.returncode != 0:
            raise SiteError(f"make-test-ca.sh {folder} failed:\n{made.stderr}")
        if ca_file.name != "ca.pem":
            shutil.copyfile(folder / "ca.pem", ca_file)
    return folder


# --- package --------------------------------------------------------------------------------------

def make_package(tree: Path, out_zip: Path) -> Path:
    """Zips the content of `tree` (not the folder itself) with Info-ZIP, which keeps the Unix
    permission bits, so the product's programs stay executable after extraction."""
    out_zip = out_zip.resolve()
    out_zip.parent.mkdir(parents=True, exist_ok=True)
    out_zip.unlink(missing_ok=True)  # zip would otherwise update an older archive in place
    done = subprocess.run(["zip", "-q", "-r", "-X", str(out_zip), "."], cwd=tree, capture_output=True, text=True)
    if done.returncode != 0:
        raise SiteError(f"zip of {tree} failed:\n{done.stderr}")
    return out_zip


# --- publisher signature ---------------------------------------------------------------------------

def ensure_signing_key(secret_key: Path = DEFAULT_SIGNING_KEY) -> Path:
    """Makes the local signing key pair with scripts/make-signing-key.sh unless it is there (an
    existing pair is kept: the build compiled its public half into the installer). Returns the
    public key file."""
    made = subprocess.run([str(REPO / "scripts/make-signing-key.sh"), str(secret_key)], capture_output=True, text=True)
    if made.returncode != 0:
        raise SiteError(f"make-signing-key.sh {secret_key} failed:\n{made.stderr}")
    return Path(made.stdout.strip())


def sign_package(package: Path, secret_key: Path = DEFAULT_SIGNING_KEY, trusted_comment: str = "") -> Path:
    """Signs `package` with minisign as a publisher does; returns the signature, package + ".minisig"."""
    ensure_signing_key(secret_key)
    signature = package.with_name(package.name + ".minisig")
    argv = ["minisign", "-S", "-s", str(secret_key), "-m", str(package), "-x", str(signature)]
    if trusted_comment:
        argv += ["-t", trusted_comment]
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        raise SiteError(f"minisign could not sign {package}:\n{done.stdout}{done.stderr}")
    return signature


def public_key_id(secret_key: Path = DEFAULT_SIGNING_KEY) -> str:
    """The key id minisign names the local signing key by (from its public key file)."""
    first = ensure_signing_key(secret_key).read_text(encoding="utf-8").splitlines()[0]
    return first.rsplit(" ", 1)[-1]


# --- statistics events ------------------------------------------------------------------------------

def signing_key() -> str:
    """The statistics signing key as the profile sets it (the service shares it)."""
    text = (REPO / "product/profiles/common_profile.cpp").read_text(encoding="utf-8")
    found = re.search(r'statsSigningKey\s*=\s*"([^"]*)"', text)
    if not found:
        raise SiteError("statsSigningKey not found in product/profiles/common_profile.cpp")
    return found.group(1)


def expected_sign(event: dict, key: str) -> str:
    signed = event["appid"] + event["mac"] + event["node"] + event["time"] + key
    return hashlib.md5(signed.encode("latin-1")).hexdigest()


@dataclass
class StatsEvent:
    request: str              # the request line as nginx received it
    status: int               # what nginx answered
    data: dict | None         # the decoded "data" object, None when it was not valid JSON
    error: str = ""           # why decoding failed
    sign_ok: bool = False

    @property
    def node(self) -> str:
        return (self.data or {}).get("node", "")


@dataclass
class AccessEntry:
    msec: float
    status: int
    bytes_sent: int
    request: str

    @property
    def target(self) -> str:
        parts = self.request.split(" ")
        return parts[1] if len(parts) >= 2 else ""


def parse_access_log(path: Path) -> list[AccessEntry]:
    entries = []
    if not path.is_file():
        return entries
    for line in path.read_text(encoding="latin-1").splitlines():
        parts = line.split(" ", 3)
        if len(parts) == 4:
            try:
                entries.append(AccessEntry(float(parts[0]), int(parts[1]), int(parts[2]), parts[3]))
            except ValueError:
                continue
    return entries


def decode_event(entry: AccessEntry, key: str) -> StatsEvent:
    target = entry.target
    query = target.split("?", 1)[1] if "?" in target else ""
    if not query.startswith("data="):
        return StatsEvent(entry.request, entry.status, None, "no data= query")
    raw = urllib.parse.unquote(query[len("data="):], encoding="latin-1")
    try:
        data = json.loads(raw)
    except json.JSONDecodeError as error:
        return StatsEvent(entry.request, entry.status, None, f"not JSON: {error}")
    if not isinstance(data, dict):
        return StatsEvent(entry.request, entry.status, None, "not a JSON object")
    try:
        ok = data.get("sign") == expected_sign(data, key)
    except (KeyError, TypeError):
        ok = False
    return StatsEvent(entry.request, entry.status, data, "", ok)


def stats_events(access_log: Path, key: str | None = None) -> list[StatsEvent]:
    key = signing_key() if key is None else key
    return [decode_event(e, key) for e in parse_access_log(access_log) if e.target.split("?", 1)[0] == STATS_PATH]


def describe_events(events: list[StatsEvent]) -> str:
    lines = []
    for e in events:
        if e.data is None:
            lines.append(f"  ? {e.error}: {e.request}")
        else:
            lines.append(f"  node={e.node:<8} fathernode={e.data.get('fathernode', '')!s:<8} "
                         f"sign {'verified' if e.sign_ok else 'DOES NOT VERIFY'}  "
                         + json.dumps(e.data, ensure_ascii=False))
    return "\n".join(lines)


# --- nginx ------------------------------------------------------------------------------------------------

def port_free(port: int = PORT) -> bool:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # as nginx binds: TIME_WAIT is no obstacle
        try:
            s.bind((HOST, port))
        except OSError:
            return False
    return True


def _who_listens(port: int) -> str:
    try:
        out = subprocess.run(["ss", "-ltnp", f"sport = :{port}"], capture_output=True, text=True, timeout=5).stdout
    except (OSError, subprocess.SubprocessError):
        return ""
    return out.strip()


class SlowEndpoint:
    """A plain HTTP endpoint on a free loopback port that answers every GET with "ok" after
    `delay` seconds, each request on a thread of its own."""

    def __init__(self, delay: float):
        import http.server
        import threading

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802 - the standard library's name
                time.sleep(delay)
                body = b"ok\n"
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer((HOST, 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self) -> None:
        self.server.shutdown()
        self.server.server_close()


@dataclass
class Site:
    """nginx as a child process with its own prefix folder: no system service, no daemon, one
    process (master_process off), killed by stop()."""

    prefix: Path
    ca_file: Path = DEFAULT_CA
    package: Path | None = None      # served at PACKAGE_PATH; None: that path answers 404 until publish()
    package_status: int = 200        # anything but 200: the package path answers this status
    limit_rate: str = ""             # e.g. "200k": a slow download
    signature: Path | None = None    # served at SIGNATURE_PATH; None: that path answers 404
    stats_delay: float = 0.0         # seconds the statistics endpoint takes to answer
    port: int = PORT
    process: subprocess.Popen | None = field(default=None, repr=False)
    _slow_stats: "SlowEndpoint | None" = field(default=None, repr=False)

    @property
    def access_log(self) -> Path:
        return self.prefix / "logs/access.log"

    @property
    def error_log(self) -> Path:
        return self.prefix / "logs/error.log"

    def configuration(self) -> str:
        certs = self.ca_file.parent
        if self.package_status == 200:
            # The file under www, when there is one (publish() can put it there later).
            package_rule = f"location = {PACKAGE_PATH} {{ {'limit_rate ' + self.limit_rate + ';' if self.limit_rate else ''} }}"
        else:
            package_rule = f"location = {PACKAGE_PATH} {{ return {self.package_status}; }}"
        # The signature's file when there is one (publish() can put it there later); else 404.
        signature_rule = f"location = {SIGNATURE_PATH} {{ }}"
        if self._slow_stats is not None:
            # nginx cannot wait by itself: a slow endpoint of ours answers behind it.
            stats_rule = (f"location = {STATS_PATH} {{ proxy_pass http://{HOST}:{self._slow_stats.port}; "
                          f"proxy_read_timeout {int(self.stats_delay) + 60}s; }}")
        else:
            stats_rule = f'location = {STATS_PATH} {{ default_type text/plain; return 200 "ok\\n"; }}'
        return f"""# Written by scripts/local_site.py for one run.
master_process off;
worker_processes 1;
daemon off;
pid logs/nginx.pid;
error_log logs/error.log info;
events {{ worker_connections 64; }}
http {{
  client_body_temp_path tmp/body;
  proxy_temp_path tmp/proxy;
  fastcgi_temp_path tmp/fastcgi;
  uwsgi_temp_path tmp/uwsgi;
  scgi_temp_path tmp/scgi;
  default_type application/octet-stream;
  open_file_cache off;
  # The whole request line, unescaped: the statistics event is its query.
  log_format requestline escape=none '$msec $status $bytes_sent $request';
  access_log logs/access.log requestline;
  server {{
    listen {HOST}:{self.port} ssl;
    server_name localhost;
    ssl_certificate {certs / 'server.pem'};
    ssl_certificate_key {certs / 'server.key'};
    root www;
    {stats_rule}
    location = {SERVICE_PATH} {{ default_type "text/html; charset=utf-8"; return 200 '{SERVICE_PAGE}'; }}
    {package_rule}
    {signature_rule}
    location / {{ return 404; }}
  }}
}}
"""

    def start(self, timeout: float = 10.0, port_wait: float = 0.0) -> None:
        """Starts nginx; `port_wait` seconds of patience when the port is taken (another run of
        the demo or of the tests about to end), then a clear failure."""
        deadline = time.monotonic() + port_wait
        while not port_free(self.port) and time.monotonic() < deadline:
            time.sleep(0.5)
        if not port_free(self.port):
            raise SiteError(f"port {HOST}:{self.port} is already in use (the local profile's fixed port); "
                            f"stop whatever listens there first.\n{_who_listens(self.port)}")
        if self.stats_delay > 0 and self._slow_stats is None:
            self._slow_stats = SlowEndpoint(self.stats_delay)
        for sub in ("conf", "logs", "tmp", "www/dl/qmvt"):
            (self.prefix / sub).mkdir(parents=True, exist_ok=True)
        served = self.prefix / "www" / PACKAGE_PATH.lstrip("/")
        served.unlink(missing_ok=True)
        if self.package is not None:
            shutil.copyfile(self.package, served)
        served_signature = self.prefix / "www" / SIGNATURE_PATH.lstrip("/")
        served_signature.unlink(missing_ok=True)
        if self.signature is not None:
            shutil.copyfile(self.signature, served_signature)
        conf = self.prefix / "conf/nginx.conf"
        conf.write_text(self.configuration(), encoding="utf-8")
        stderr = open(self.prefix / "logs/stderr.log", "wb")
        self.process = subprocess.Popen(
            [NGINX, "-p", f"{self.prefix}/", "-c", str(conf), "-e", str(self.error_log)],
            stdin=subprocess.DEVNULL, stdout=stderr, stderr=stderr, start_new_session=True)
        stderr.close()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise SiteError(f"nginx exited with {self.process.returncode}:\n{self.logs()}")
            try:
                with socket.create_connection((HOST, self.port), timeout=0.5):
                    return
            except OSError:
                time.sleep(0.05)
        self.stop()
        raise SiteError(f"nginx did not accept connections within {timeout:.0f} s:\n{self.logs()}")

    def publish(self, package: Path, signature: Path | None = None) -> None:
        """Puts `package` (and its signature) where the running site serves them (a package that
        "appears" later). The signature goes first, so that no one sees a package without it."""
        for source, path in ((signature, SIGNATURE_PATH), (package, PACKAGE_PATH)):
            if source is None:
                continue
            served = self.prefix / "www" / path.lstrip("/")
            served.parent.mkdir(parents=True, exist_ok=True)
            temp = served.with_name(served.name + ".tmp")
            shutil.copyfile(source, temp)
            os.replace(temp, served)
        self.package = package
        if signature is not None:
            self.signature = signature

    def stop(self) -> None:
        if self._slow_stats is not None:
            self._slow_stats.stop()
            self._slow_stats = None
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def logs(self) -> str:
        parts = []
        for name in ("error.log", "stderr.log", "access.log"):
            path = self.prefix / "logs" / name
            if path.is_file():
                parts.append(f"--- nginx {name} ({path})\n{path.read_text(encoding='latin-1', errors='replace')}")
        return "\n".join(parts)

    def requests(self) -> list[AccessEntry]:
        return parse_access_log(self.access_log)

    def events(self) -> list[StatsEvent]:
        return stats_events(self.access_log)

    def __enter__(self) -> "Site":
        self.start()
        return self

    def __exit__(self, *exc) -> None:
        self.stop()


# --- command line ---------------------------------------------------------------------------------------------

def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description="The local package and statistics site.")
    sub = parser.add_subparsers(dest="command", required=True)
    ca = sub.add_parser("ca")
    ca.add_argument("--ca", type=Path, default=DEFAULT_CA)
    pkg = sub.add_parser("package")
    pkg.add_argument("tree", type=Path)
    pkg.add_argument("out", type=Path)
    serve = sub.add_parser("serve")
    serve.add_argument("prefix", type=Path)
    serve.add_argument("--package", type=Path)
    serve.add_argument("--signature", type=Path)
    serve.add_argument("--ca", type=Path, default=DEFAULT_CA)
    serve.add_argument("--limit-rate", default="")
    serve.add_argument("--package-status", type=int, default=200)
    sign = sub.add_parser("sign")
    sign.add_argument("package", type=Path)
    sign.add_argument("--key", type=Path, default=DEFAULT_SIGNING_KEY)
    ev = sub.add_parser("events")
    ev.add_argument("access_log", type=Path)
    args = parser.parse_args(argv)

    try:
        if args.command == "ca":
            print(ensure_test_ca(args.ca))
        elif args.command == "package":
            print(make_package(args.tree, args.out))
        elif args.command == "sign":
            print(sign_package(args.package, args.key))
        elif args.command == "serve":
            site = Site(args.prefix.resolve(), args.ca, args.package, args.package_status, args.limit_rate,
                        args.signature)
            stop = lambda *_: (site.stop(), sys.exit(0))  # noqa: E731
            signal.signal(signal.SIGTERM, stop)
            signal.signal(signal.SIGINT, stop)
            site.start()
            print(f"serving https://{HOST}:{site.port} from {site.prefix}", flush=True)
            while site.process is not None and site.process.poll() is None:
                time.sleep(0.5)
            print(site.logs(), file=sys.stderr)
            return 1
        elif args.command == "events":
            for e in stats_events(args.access_log):
                print(json.dumps({"request": e.request, "status": e.status, "data": e.data,
                                  "sign_ok": e.sign_ok, "error": e.error}, ensure_ascii=False))
    except SiteError as error:
        print(f"local_site: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
