#!/usr/bin/env python3
"""An HTTPS server that misbehaves on purpose, for what nginx will not do:

  reset  answers 200 with a Content-Length of 100000, sends 2000 bytes, then resets the connection
  stall  answers 200 with a Content-Length of 100000, then sends nothing more
  cut    serves the file --body with an ETag and a Last-Modified time, honours "Range: bytes=N-"
         (206) unless If-Range names another version, and resets the connection after --cut-after
         body bytes of each answer (of the first --cuts answers only, when given). Variants:
         --ignore-range answers every request with the whole file (200); --new-version-each-time
         gives every answer another ETag yet still answers a Range with 206, as a server behind
         a badly configured cache might.

It listens on a free port of --host (127.0.0.1 unless told; --port picks one), writes that port to
--port-file once it accepts connections, appends every request line it receives to --log and, in
mode cut, one line per answer to --answers: "<status> <first byte> <body bytes sent>".
"""
import argparse
import os
import socket
import ssl
import struct
import threading
import time

LAST_MODIFIED = "Wed, 21 Oct 2026 07:28:00 GMT"


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.answers = 0


def reset(conn):
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()


def headers_of(data):
    lines = data.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
    fields = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            fields[name.strip().lower()] = value.strip()
    return lines[0], fields


def serve_cut(conn, fields, args, body, state):
    with state.lock:
        number = state.answers
        state.answers += 1
    etag = f'"v{number}"' if args.new_version_each_time else '"v0"'
    first = 0
    ranged = fields.get("range", "")
    if ranged.startswith("bytes=") and ranged.endswith("-") and not args.ignore_range:
        condition = fields.get("if-range")
        if args.new_version_each_time or condition in (None, '"v0"', LAST_MODIFIED):
            first = int(ranged[6:-1])
    part = body[first:]
    if first:
        head = (f"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes {first}-{len(body) - 1}/{len(body)}\r\n")
    else:
        head = "HTTP/1.1 200 OK\r\n"
    head += (f"Content-Type: application/zip\r\nETag: {etag}\r\nLast-Modified: {LAST_MODIFIED}\r\n"
             f"Accept-Ranges: bytes\r\nContent-Length: {len(part)}\r\n\r\n")
    conn.sendall(head.encode("latin-1"))
    cut = args.cuts is None or number < args.cuts
    sending = part[:args.cut_after] if cut and len(part) > args.cut_after else part
    conn.sendall(sending)
    with state.lock, open(args.answers, "a") as log:
        log.write(f"{206 if first else 200} {first} {len(sending)}\n")
    if len(sending) < len(part):
        time.sleep(0.2)
        reset(conn)


def handle(conn, args, body, state):
    try:
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(4096)
            if not chunk:
                return
            data += chunk
        request_line, fields = headers_of(data)
        with state.lock, open(args.log, "ab") as log:
            log.write(request_line.encode("latin-1") + b"\n")
        if args.mode == "cut":
            serve_cut(conn, fields, args, body, state)
            return
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                     b"Content-Length: 100000\r\n\r\n")
        if args.mode == "reset":
            conn.sendall(b"r" * 2000)
            time.sleep(0.2)
            reset(conn)
            return
        while True:  # stall until the test ends; the client must give up by itself
            time.sleep(1)
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["reset", "stall", "cut"], required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--answers", default=os.devnull)
    parser.add_argument("--body")
    parser.add_argument("--cut-after", type=int, default=2000)
    parser.add_argument("--cuts", type=int)
    parser.add_argument("--ignore-range", action="store_true")
    parser.add_argument("--new-version-each-time", action="store_true")
    args = parser.parse_args()

    body = b""
    if args.body:
        with open(args.body, "rb") as f:
            body = f.read()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind((args.host, args.port))
    listener.listen(16)
    open(args.log, "ab").close()
    temp = args.port_file + ".tmp"
    with open(temp, "w") as out:
        out.write(str(listener.getsockname()[1]))
    os.rename(temp, args.port_file)

    state = State()
    while True:
        raw, _ = listener.accept()
        try:
            conn = context.wrap_socket(raw, server_side=True)
        except (OSError, ssl.SSLError):
            raw.close()
            continue
        threading.Thread(target=handle, args=(conn, args, body, state), daemon=True).start()


if __name__ == "__main__":
    main()
