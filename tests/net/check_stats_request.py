#!/usr/bin/env python3
"""Checks one statistics request line as the statistics service would read it.

usage: check_stats_request.py <request line file> <signing key> <earliest time> <latest time> name=value...

The query must be the single key "data" whose decoded value is a JSON object with exactly the
members appid, mac, appver, fathernode, node, time, pos, sign, bdvid in that order; every given
name=value must match, time must lie in the given range, and sign must be the MD5 of
appid + mac + node + time + key.
"""
import hashlib
import json
import re
import sys
import urllib.parse

MEMBERS = ["appid", "mac", "appver", "fathernode", "node", "time", "pos", "sign", "bdvid"]


def fail(message):
    print(message)
    sys.exit(1)


def main():
    path, key, earliest, latest = sys.argv[1:5]
    expected = dict(arg.split("=", 1) for arg in sys.argv[5:])
    with open(path, "rb") as f:
        line = f.read().decode("ascii").strip()
    method, target, version = line.split(" ")
    if method != "GET" or version != "HTTP/1.1":
        fail("unexpected request line: " + line)
    parts = urllib.parse.urlsplit(target)
    if parts.path != "/api/count/flow":
        fail("unexpected path: " + parts.path)
    if not re.fullmatch(r"data=[A-Za-z0-9._~%-]*", parts.query):
        fail("query is not one fully encoded data value: " + parts.query)
    query = urllib.parse.parse_qsl(parts.query, keep_blank_values=True, strict_parsing=True)
    if len(query) != 1 or query[0][0] != "data":
        fail("unexpected query keys: %r" % query)
    pairs = json.loads(query[0][1], object_pairs_hook=lambda p: p)
    names = [name for name, _ in pairs]
    if names != MEMBERS:
        fail("unexpected members: %r" % names)
    values = dict(pairs)
    for name, value in expected.items():
        if values[name] != value:
            fail("%s is %r, expected %r" % (name, values[name], value))
    if not re.fullmatch(r"0|[1-9][0-9]*", values["time"]) or not int(earliest) <= int(values["time"]) <= int(latest):
        fail("time out of range: " + values["time"])
    signed = values["appid"] + values["mac"] + values["node"] + values["time"] + key
    if values["sign"] != hashlib.md5(signed.encode("latin-1")).hexdigest():
        fail("signature does not verify")
    print("ok")


if __name__ == "__main__":
    main()
