#!/usr/bin/env python3
"""An HTTPS server that misbehaves on purpose, for what nginx will not do:

  reset  answers 200 with a Content-Length of 100000, sends 2000 bytes, then resets the connection
  stall  answers 200 with a Content-Length of 100000, then sends nothing more

It listens on a free loopback port, writes that port to --port-file once it accepts connections,
and appends every request line it receives to --log.
"""
import argparse
import os
import socket
import ssl
import struct
import threading
import time


def handle(conn, mode, log_path, lock):
    try:
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(4096)
            if not chunk:
                return
            data += chunk
        with lock, open(log_path, "ab") as log:
            log.write(data.split(b"\r\n", 1)[0] + b"\n")
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                     b"Content-Length: 100000\r\n\r\n")
        if mode == "reset":
            conn.sendall(b"r" * 2000)
            time.sleep(0.2)
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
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
    parser.add_argument("--mode", choices=["reset", "stall"], required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    open(args.log, "ab").close()
    temp = args.port_file + ".tmp"
    with open(temp, "w") as out:
        out.write(str(listener.getsockname()[1]))
    os.rename(temp, args.port_file)

    lock = threading.Lock()
    while True:
        raw, _ = listener.accept()
        try:
            conn = context.wrap_socket(raw, server_side=True)
        except (OSError, ssl.SSLError):
            raw.close()
            continue
        threading.Thread(target=handle, args=(conn, args.mode, args.log, lock), daemon=True).start()


if __name__ == "__main__":
    main()
