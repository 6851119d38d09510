#!/usr/bin/env python3
"""A DNS server for the tests that knows only the names it is given:

  --record NAME=ADDRESS   answers A queries for NAME with ADDRESS (repeatable)
  --silent                receives queries and never answers

Every other name gets NXDOMAIN. It listens for UDP on a free loopback port, writes that port to
--port-file once it receives queries, and appends each query ("NAME TYPE") to --log.
"""
import argparse
import os
import socket

from dnslib import QTYPE, RCODE, RR, A, DNSRecord


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", action="append", default=[])
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    records = {}
    for record in args.record:
        name, address = record.split("=", 1)
        records[name.rstrip(".").lower()] = address

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    open(args.log, "ab").close()
    temp = args.port_file + ".tmp"
    with open(temp, "w") as out:
        out.write(str(sock.getsockname()[1]))
    os.rename(temp, args.port_file)

    while True:
        data, client = sock.recvfrom(4096)
        try:
            query = DNSRecord.parse(data)
        except Exception:  # not DNS: ignore it as a real server would
            continue
        name = str(query.q.qname).rstrip(".").lower()
        with open(args.log, "a") as log:
            log.write(f"{name} {QTYPE[query.q.qtype]}\n")
        if args.silent:
            continue
        reply = query.reply()
        if name in records:
            if query.q.qtype in (QTYPE.A, QTYPE.ANY):
                reply.add_answer(RR(query.q.qname, QTYPE.A, rdata=A(records[name]), ttl=60))
        else:
            reply.header.rcode = RCODE.NXDOMAIN
        sock.sendto(reply.pack(), client)


if __name__ == "__main__":
    main()
