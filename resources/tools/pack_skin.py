#!/usr/bin/env python3
"""Packs the loose skin tree into the archive the installer carries.

    pack_skin.py --root <folder holding themes/> --output <skin.zip> <file> ...

Each <file> is a path relative to the root, written with "/"; only the files named are packed, so
a picture left over in the build folder from an older build never slips into the archive.

The archive mirrors the tree: every folder has an entry of its own ("themes/", "themes/default/",
...), entry names use "/", pictures are stored (PNG is already compressed) and everything else is
deflated. Each entry carries the NTFS time extra field, as archives made on Windows do, because
the installer's ZIP reader takes file times from it.

The bytes depend only on the tree's content: entries are written in sorted order, and every time
stamp, attribute and host field is fixed, so two builds of one tree give identical archives.
"""

import argparse
import calendar
import os
import struct
import sys
import zipfile

# One fixed instant for every entry: 2025-06-01 12:00:00 UTC.
FIXED_TIME = (2025, 6, 1, 12, 0, 0)
_FILETIME_EPOCH_OFFSET = 11644473600  # seconds from 1601-01-01 to 1970-01-01
_FILETIME = (calendar.timegm(FIXED_TIME + (0, 0, 0)) + _FILETIME_EPOCH_OFFSET) * 10_000_000

_HOST_MSDOS = 0  # "made by" host: attributes below are Windows attributes
_ATTR_DIRECTORY = 0x10
_ATTR_ARCHIVE = 0x20

_STORED_SUFFIXES = (".png",)


def ntfs_extra():
    """Extra field 0x000A: 4 reserved bytes, then attribute 1 holding mtime, atime, ctime."""
    times = struct.pack("<QQQ", _FILETIME, _FILETIME, _FILETIME)
    body = struct.pack("<I", 0) + struct.pack("<HH", 0x0001, len(times)) + times
    return struct.pack("<HH", 0x000A, len(body)) + body


def make_info(name, is_dir):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.create_system = _HOST_MSDOS
    info.create_version = 20
    info.extract_version = 20
    info.external_attr = _ATTR_DIRECTORY if is_dir else _ATTR_ARCHIVE
    info.extra = ntfs_extra()
    if is_dir or name.lower().endswith(_STORED_SUFFIXES):
        info.compress_type = zipfile.ZIP_STORED
    else:
        info.compress_type = zipfile.ZIP_DEFLATED
    return info


def archive_order(files):
    """Entry names in archive order: every folder right before its content, names sorted."""
    names = set()
    for f in files:
        parts = f.split("/")
        if any(p in ("", ".", "..") for p in parts):
            raise SystemExit(f"pack_skin: unusable file name {f!r}")
        names.add(f)
        for depth in range(1, len(parts)):
            names.add("/".join(parts[:depth]) + "/")
    # Sorting by components puts a folder before its content and siblings in name order.
    return sorted(names, key=lambda n: n.rstrip("/").split("/"))


def pack(root, files, output):
    partial = output + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        for name in archive_order(files):
            is_dir = name.endswith("/")
            info = make_info(name, is_dir)
            if is_dir:
                archive.writestr(info, b"")
            else:
                with open(os.path.join(root, name), "rb") as f:
                    archive.writestr(info, f.read(), compresslevel=9)
    with zipfile.ZipFile(partial) as archive:
        bad = archive.testzip()
        if bad is not None:
            raise SystemExit(f"pack_skin: entry {bad} fails its check")
    # Renamed into place only once complete, so an interrupted build leaves no half archive.
    os.replace(partial, output)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    pack(args.root, args.files, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
