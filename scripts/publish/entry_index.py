#!/usr/bin/env python3
"""Writes the entry index of a ZIP package (docs/PACKAGE_INDEX.md gives the format): for every
entry where its local header and data lie in the package, its compressed length and the
BLAKE2b-512 hashes of those bytes and of its content, so that an installer holding an older
version can fetch only the entries it lacks, with range requests, and check each one.

  entry_index.py PACKAGE.zip INDEX      writes INDEX and prints its BLAKE2b-512 hash (hex)

Nothing is written when the package cannot be indexed (not a ZIP archive, encrypted entries, an
entry outside the package).
"""

from __future__ import annotations

import hashlib
import struct
import sys
import zipfile
from pathlib import Path

MAGIC = "vantoria-package-index 1"
LOCAL_HEADER = struct.Struct("<IHHHHHIIIHH")
LOCAL_SIGNATURE = 0x04034B50
DESCRIPTOR_SIGNATURE = 0x08074B50
FLAG_ENCRYPTED = 0x1
FLAG_DESCRIPTOR = 0x8
CHUNK = 1 << 20


class IndexError_(RuntimeError):
    pass


def blake2b(data: bytes = b"") -> "hashlib._Hash":
    return hashlib.blake2b(data, digest_size=64)


def escape_name(raw: bytes) -> str:
    """The stored name: printable ASCII as it is, every other byte (and "%") as %XX."""
    return "".join(chr(b) if 0x20 <= b < 0x7F and b != 0x25 else f"%{b:02X}" for b in raw)


def stored_name(info: zipfile.ZipInfo) -> bytes:
    # zipfile decodes the stored bytes as UTF-8 (flag 11) or as code page 437; undo it.
    return info.filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")


def entry_span(data: memoryview, info: zipfile.ZipInfo) -> tuple[int, int]:
    """(offset, length) of the entry's local header, data and data descriptor."""
    offset = info.header_offset
    if offset + LOCAL_HEADER.size > len(data):
        raise IndexError_(f"{info.filename}: local header outside the package")
    fields = LOCAL_HEADER.unpack_from(data, offset)
    if fields[0] != LOCAL_SIGNATURE:
        raise IndexError_(f"{info.filename}: no local header at {offset}")
    name_length, extra_length = fields[9], fields[10]
    end = offset + LOCAL_HEADER.size + name_length + extra_length + info.compress_size
    if info.flag_bits & FLAG_DESCRIPTOR:
        if end + 4 <= len(data) and struct.unpack_from("<I", data, end)[0] == DESCRIPTOR_SIGNATURE:
            end += 4
        wide = info.compress_size >= 0xFFFFFFFF or info.file_size >= 0xFFFFFFFF
        end += 20 if wide else 12
    if end > len(data):
        raise IndexError_(f"{info.filename}: data outside the package")
    return offset, end - offset


def content_hash(archive: zipfile.ZipFile, info: zipfile.ZipInfo) -> str:
    digest = blake2b()
    if not info.is_dir():
        with archive.open(info) as stream:
            while chunk := stream.read(CHUNK):
                digest.update(chunk)
    return digest.hexdigest()


def make_index(package: Path) -> str:
    raw = package.read_bytes()
    data = memoryview(raw)
    with zipfile.ZipFile(package) as archive:
        infos = archive.infolist()
        if not infos:
            raise IndexError_(f"{package} holds no entries")
        directory_offset = archive.start_dir
        lines = [MAGIC, f"package {len(raw)}",
                 f"directory {directory_offset} {blake2b(data[directory_offset:]).hexdigest()}"]
        for info in infos:
            if info.flag_bits & FLAG_ENCRYPTED:
                raise IndexError_(f"{info.filename}: encrypted entries cannot be indexed")
            offset, length = entry_span(data, info)
            span = blake2b(data[offset:offset + length]).hexdigest()
            lines.append(f"entry {offset} {length} {info.compress_size} {span} "
                         f"{content_hash(archive, info)} {escape_name(stored_name(info))}")
    return "\n".join(lines) + "\n"


def main(argv: list[str]) -> int:
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    package, index = Path(argv[0]), Path(argv[1])
    try:
        text = make_index(package).encode("ascii")
    except (OSError, zipfile.BadZipFile, IndexError_) as error:
        print(f"entry_index.py: {error}", file=sys.stderr)
        return 1
    temp = index.with_name(index.name + ".tmp")
    temp.write_bytes(text)
    temp.replace(index)
    print(blake2b(text).hexdigest())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
