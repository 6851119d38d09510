"""The nginx configuration of every local HTTPS server: the local site of the demo, the end-to-end
tests and the benchmarks (local_site.py) and the servers of the C++ tests
(tests/support/https/nginx_server.cpp, which runs this module) are written here, so that they
log alike and serve the installer's addresses alike.

nginx runs as a child process in a folder of its own (the prefix: conf/, logs/, tmp/, www/, the
document root), one process, no daemon. Every request is logged to logs/access.log, and with the
request headers the installer sends to logs/headers.log, except the statistics requests, which
go to logs/stats.log alone; logs/connections.log gives the serial number of the connection each
request came on, a tab, and the request line. Each line is "$msec $status $bytes_sent $request" (headers.log adds
Host, Accept, Accept-Language, User-Agent and Connection, tab-separated), the request line as
received (see stats_events.parse_log_line).

The installer's addresses (site_locations): the package, its signature and its entry index from
www/, the statistics endpoint, and the customer-service page.

From the shell (python3 -m vantoria_harness.nginx_conf, with scripts/ on PYTHONPATH or as the
current folder):

  --port P --certificate FILE --key FILE [--plain-port P] [--directives FILE] --out FILE
      writes the configuration of a server on 127.0.0.1:P (and plain HTTP on P') with the
      installer's addresses and then the directives in FILE (more locations, error pages ...)
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

HOST = "127.0.0.1"
PACKAGE_PATH = "/dl/qmvt/package.zip"
SIGNATURE_PATH = PACKAGE_PATH + ".minisig"
INDEX_PATH = PACKAGE_PATH + ".index"  # the entry index (scripts/publish.sh)
STATS_PATH = "/api/count/flow"
SERVICE_PATH = "/service/"  # the local profile's customer-service address (the error notice)
SERVICE_PAGE = ("<!doctype html><html lang=zh><meta charset=utf-8><title>Vantoria 客服</title>"
                "<h1>Vantoria 客服</h1><p>安装遇到问题？请把安装程序窗口中的提示告诉我们。</p></html>")
# The folders of the prefix that nginx needs before it starts.
FOLDERS = ("conf", "logs", "tmp", "www")


def site_locations(package_status: int = 200, limit_rate: str = "", stats_upstream: str = "",
                   stats_timeout: int = 60) -> str:
    """The installer's addresses. The package, its signature and its entry index are the files
    under www/ (404 while there are none); `package_status` other than 200 answers the package
    with that status, `limit_rate` ("200k") slows the three downloads. `stats_upstream`
    ("127.0.0.1:PORT") hands the statistics requests to a server that answers them (nginx cannot
    wait by itself); otherwise they are answered "ok" at once."""
    limit = f"limit_rate {limit_rate};" if limit_rate else ""
    if package_status == 200:
        package = f"location = {PACKAGE_PATH} {{ {limit} }}"
    else:
        package = f"location = {PACKAGE_PATH} {{ return {package_status}; }}"
    if stats_upstream:
        stats_answer = f"proxy_pass http://{stats_upstream}; proxy_read_timeout {stats_timeout}s;"
    else:
        stats_answer = 'default_type text/plain; return 200 "ok\\n";'
    return f"""    {package}
    location = {SIGNATURE_PATH} {{ {limit} }}
    location = {INDEX_PATH} {{ {limit} }}
    location = {STATS_PATH} {{ access_log logs/stats.log requestline; {stats_answer} }}
    location = {SERVICE_PATH} {{ default_type "text/html; charset=utf-8"; return 200 '{SERVICE_PAGE}'; }}
"""


def configuration(port: int, certificate: Path, key: Path, locations: str, plain_port: int = 0) -> str:
    """The whole nginx.conf of a server on HOST:`port` (HTTPS with `certificate` and `key`, and
    plain HTTP on `plain_port` unless 0) whose server block holds `locations`."""
    plain = f"    listen {HOST}:{plain_port};\n" if plain_port else ""
    return f"""# Written by scripts/vantoria_harness/nginx_conf.py for one run.
# One process, no daemon: nothing survives a kill of the process the caller started.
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
  # The whole request line, unescaped: a statistics event is its query.
  log_format requestline escape=none '$msec $status $bytes_sent $request';
  log_format headers escape=none
    '$msec $status $bytes_sent $request\\t$http_host\\t$http_accept\\t$http_accept_language\\t$http_user_agent\\t$http_connection';
  log_format connection escape=none '$msec $status $bytes_sent $connection\\t$request';
  access_log logs/access.log requestline;
  access_log logs/headers.log headers;
  access_log logs/connections.log connection;
  server {{
    listen {HOST}:{port} ssl;
{plain}    server_name localhost;
    ssl_certificate {certificate};
    ssl_certificate_key {key};
    root www;
    absolute_redirect off;
{locations}
  }}
}}
"""


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description="Writes the configuration of a local nginx.")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--plain-port", type=int, default=0)
    parser.add_argument("--certificate", type=Path, required=True)
    parser.add_argument("--key", type=Path, required=True)
    parser.add_argument("--directives", type=Path, help="more directives for the server block")
    parser.add_argument("--out", type=Path, required=True)
    args = parser.parse_args(argv)
    extra = args.directives.read_text(encoding="utf-8") if args.directives else ""
    text = configuration(args.port, args.certificate, args.key, site_locations() + extra, args.plain_port)
    args.out.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
