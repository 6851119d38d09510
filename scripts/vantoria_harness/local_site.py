#!/usr/bin/env python3
"""The local site that the installer's local profile talks to, for the demo and the end-to-end
tests: a test certificate authority, a product package zipped by Info-ZIP and signed with
minisign by the local signing key (whose public key the local profile carries), and an
unprivileged nginx on 127.0.0.1:47443 that serves the package, its signature and a
customer-service page and answers the
statistics endpoint, logging every request line in full so that the received events can be
decoded and their signatures checked.

nginx's configuration and logs are nginx_conf.py's, the events are read by stats_events.py.

Used as a module (tests/e2e, demo_drive.py, the benchmarks) and from the shell, as
python3 -m vantoria_harness.local_site with scripts/ on PYTHONPATH:

  ca [--ca FILE]                       make the test authority when it is missing
  package TREE OUT.zip                 zip a product tree (executable bits kept)
  sign ZIP [--key FILE]                sign it (ZIP.minisig) with the local signing key
  serve PREFIX --package ZIP [--signature ZIP.minisig] [--index ZIP.index] [--ca FILE] [--limit-rate 200k]
        [--package-status 404]         run nginx in the foreground until killed
  events PREFIX [--stats-key KEY]      print the statistics events the site received as JSON lines
  build-setting BUILD NAME             print a setting of a configured build (its CMake cache),
                                       e.g. VANTORIA_STATS_SIGNING_KEY
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

from vantoria_harness import nginx_conf
from vantoria_harness.nginx_conf import HOST, INDEX_PATH, PACKAGE_PATH, SIGNATURE_PATH, SERVICE_PATH, STATS_PATH  # noqa: F401
from vantoria_harness.stats_events import StatsEvent, describe_events, log_events, parse_log_line  # noqa: F401

REPO = Path(__file__).resolve().parents[2]
PORT = 47443
DEFAULT_CA = Path("/tmp/vantoria-local/ca.pem")
# The build's VANTORIA_LOCAL_SIGNING_KEY: its public half is the local profile's publisher key.
DEFAULT_SIGNING_KEY = Path("/tmp/vantoria-local/minisign.key")
NGINX = "/usr/sbin/nginx"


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


def publish_package(package: Path, secret_key: Path = DEFAULT_SIGNING_KEY) -> tuple[Path, Path]:
    """Runs the publisher's command (scripts/publish.sh) on `package`: returns its signature, whose
    trusted comment carries the entry index's hash, and the index (package + ".minisig", ".index")."""
    ensure_signing_key(secret_key)
    done = subprocess.run([str(REPO / "scripts/publish.sh"), str(package), str(secret_key)],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        raise SiteError(f"publish.sh could not publish {package}:\n{done.stdout}{done.stderr}")
    return package.with_name(package.name + ".minisig"), package.with_name(package.name + ".index")


def public_key_id(secret_key: Path = DEFAULT_SIGNING_KEY) -> str:
    """The key id minisign names the local signing key by (from its public key file)."""
    first = ensure_signing_key(secret_key).read_text(encoding="utf-8").splitlines()[0]
    return first.rsplit(" ", 1)[-1]


# --- the build's settings ----------------------------------------------------------------------------

def build_setting(build: Path, name: str) -> str:
    """A setting of a configured build as its CMake cache holds it (VANTORIA_STATS_SIGNING_KEY:
    the statistics signing key compiled into its installer)."""
    cache = build / "CMakeCache.txt"
    if not cache.is_file():
        raise SiteError(f"{build} is not a configured build (no CMakeCache.txt)")
    for line in cache.read_text(encoding="utf-8", errors="replace").splitlines():
        head, _, value = line.partition("=")
        if head.split(":", 1)[0] == name:
            return value
    raise SiteError(f"{name} is not set in {cache}")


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
        parsed = parse_log_line(line)
        if parsed is not None:
            entries.append(AccessEntry(*parsed))
    return entries


def site_requests(prefix: Path) -> list[AccessEntry]:
    """Every request a site in `prefix` received (the statistics requests too), in time order."""
    logs = prefix / "logs"
    return sorted(parse_access_log(logs / "access.log") + parse_access_log(logs / "stats.log"), key=lambda e: e.msec)


def site_events(prefix: Path, stats_key: str | None) -> list[StatsEvent]:
    """The statistics events a site in `prefix` received; their signatures are checked with
    `stats_key` when it is given."""
    return log_events(prefix / "logs/stats.log", stats_key)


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
    index: Path | None = None        # served at INDEX_PATH; None: that path answers 404
    stats_delay: float = 0.0         # seconds the statistics endpoint takes to answer
    stats_key: str | None = None     # checks the events' signatures (the build's VANTORIA_STATS_SIGNING_KEY)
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
        upstream = f"{HOST}:{self._slow_stats.port}" if self._slow_stats is not None else ""
        locations = nginx_conf.site_locations(self.package_status, self.limit_rate, upstream,
                                              int(self.stats_delay) + 60)
        # Nothing but the installer's addresses.
        locations += "    location / { return 404; }\n"
        return nginx_conf.configuration(self.port, certs / "server.pem", certs / "server.key", locations)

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
        for sub in (*nginx_conf.FOLDERS, "www/dl/qmvt"):
            (self.prefix / sub).mkdir(parents=True, exist_ok=True)
        served = self.prefix / "www" / PACKAGE_PATH.lstrip("/")
        served.unlink(missing_ok=True)
        if self.package is not None:
            shutil.copyfile(self.package, served)
        served_signature = self.prefix / "www" / SIGNATURE_PATH.lstrip("/")
        served_signature.unlink(missing_ok=True)
        if self.signature is not None:
            shutil.copyfile(self.signature, served_signature)
        served_index = self.prefix / "www" / INDEX_PATH.lstrip("/")
        served_index.unlink(missing_ok=True)
        if self.index is not None:
            shutil.copyfile(self.index, served_index)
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

    def publish(self, package: Path, signature: Path | None = None, index: Path | None = None) -> None:
        """Puts `package` (and its signature and entry index) where the running site serves them (a
        package that "appears" later). The signature and the index go first, so that no one sees a
        package without them."""
        for source, path in ((index, INDEX_PATH), (signature, SIGNATURE_PATH), (package, PACKAGE_PATH)):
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
        if index is not None:
            self.index = index

    def withdraw_index(self) -> None:
        """Takes the entry index off the running site (a server without one)."""
        (self.prefix / "www" / INDEX_PATH.lstrip("/")).unlink(missing_ok=True)
        self.index = None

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
        for name in ("error.log", "stderr.log", "access.log", "stats.log"):
            path = self.prefix / "logs" / name
            if path.is_file():
                parts.append(f"--- nginx {name} ({path})\n{path.read_text(encoding='latin-1', errors='replace')}")
        return "\n".join(parts)

    def requests(self) -> list[AccessEntry]:
        return site_requests(self.prefix)

    def events(self) -> list[StatsEvent]:
        return site_events(self.prefix, self.stats_key)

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
    serve.add_argument("--index", type=Path)
    serve.add_argument("--ca", type=Path, default=DEFAULT_CA)
    serve.add_argument("--limit-rate", default="")
    serve.add_argument("--package-status", type=int, default=200)
    sign = sub.add_parser("sign")
    sign.add_argument("package", type=Path)
    sign.add_argument("--key", type=Path, default=DEFAULT_SIGNING_KEY)
    ev = sub.add_parser("events")
    ev.add_argument("prefix", type=Path)
    ev.add_argument("--stats-key")
    setting = sub.add_parser("build-setting")
    setting.add_argument("build", type=Path)
    setting.add_argument("name")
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
                        args.signature, args.index)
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
            for e in site_events(args.prefix, args.stats_key):
                print(json.dumps({"request": e.request, "status": e.status, "data": e.data,
                                  "sign_ok": e.sign_ok, "error": e.error}, ensure_ascii=False))
        elif args.command == "build-setting":
            print(build_setting(args.build, args.name))
    except SiteError as error:
        print(f"local_site: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
