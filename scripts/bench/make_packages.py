#!/usr/bin/env python3
"""Makes the benchmark's package archives from a fixed random seed, so that every run measures the
same bytes. Nothing here is committed: the archives are made at benchmark time (and kept in the
output folder while this script is unchanged, since making them takes a while).

  make_packages.py OUT_DIR

writes into OUT_DIR:
  extract.zip   ~100 MB package, ~200 MB unpacked: 2,000 small files (1-64 KiB) in 40 folders,
                20 files of 1-4 MiB, 3 of 20-40 MiB; every other file compressible text (deflated),
                the rest random bytes (stored, as Info-ZIP stores what does not shrink)
  small.zip     ~10 MB package of the same shape as large.zip (100 small files, 3 big ones)
  large.zip     ~1 GB package
  download.zip  ~512 MB package (the download and the progress-rate rows)
  upgrade.zip   extract.zip's next version: 5 % of its entries changed (every twentieth file, at
                the same size; 100 small files and one of 1-4 MiB), the rest byte for byte the same
  manifest.json what each archive holds (entry count, packed and unpacked bytes)
"""

from __future__ import annotations

import hashlib
import json
import random
import sys
import zipfile
from pathlib import Path

SEED = 20261216
KIB = 1024
MIB = 1024 * KIB
WORDS = ("install package folder window thread progress archive entry record shortcut desktop "
         "registry statistics download extract vantoria corvandel brellix library resource layout "
         "skin theme language licence version profile context worker message button label image "
         "font paint frame option value result status request server client transfer buffer").split()
# Files are written with a fixed time, so that the archives depend on the seed alone.
DATE = (2025, 6, 1, 12, 0, 0)


class Content:
    """Compressible text and random bytes, both drawn from one seeded generator."""

    def __init__(self, rnd: random.Random):
        self.rnd = rnd
        words = rnd.choices(WORDS, k=400_000)
        lines, line = [], []
        for i, w in enumerate(words):
            line.append(w if i % 7 else f"{w}={rnd.randrange(1 << 20)}")
            if len(line) >= 12:
                lines.append(" ".join(line))
                line = []
        self.corpus = ("\n".join(lines) + "\n").encode()

    def text(self, n: int) -> bytes:
        out, left = [], n
        while left > 0:
            piece = min(left, self.rnd.randrange(4 * KIB, 256 * KIB))
            start = self.rnd.randrange(0, len(self.corpus) - piece)
            out.append(self.corpus[start:start + piece])
            left -= piece
        return b"".join(out)

    def random(self, n: int) -> bytes:
        return self.rnd.randbytes(n)


def add(z: zipfile.ZipFile, name: str, data: bytes, compressible: bool, level: int) -> None:
    info = zipfile.ZipInfo(name, DATE)
    info.create_system = 3
    info.external_attr = (0o100644 << 16)
    if compressible:
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=level)
    else:
        info.compress_type = zipfile.ZIP_STORED
        z.writestr(info, data, compress_type=zipfile.ZIP_STORED)


def add_folder(z: zipfile.ZipFile, name: str) -> None:
    info = zipfile.ZipInfo(name.rstrip("/") + "/", DATE)
    info.create_system = 3
    info.external_attr = (0o40755 << 16) | 0x10
    z.writestr(info, b"")


def make_extract_package(out: Path, rnd: random.Random, content: Content) -> None:
    folders = [f"lib/m{a:02d}/part{b}" for a in range(8) for b in range(5)]
    with zipfile.ZipFile(out, "w") as z:
        for top in sorted({f.split("/")[0] for f in folders} | {f.rsplit("/", 1)[0] for f in folders}):
            add_folder(z, top)
        for folder in folders:
            add_folder(z, folder)
        n = 0
        for i in range(2000):
            size = rnd.randrange(1 * KIB, 64 * KIB + 1)
            folder = folders[i * len(folders) // 2000]  # grouped by folder, as packers walk a tree
            compressible = n % 2 == 0
            add(z, f"{folder}/file{i:04d}.{'txt' if compressible else 'bin'}",
                content.text(size) if compressible else content.random(size), compressible, 6)
            n += 1
        add_folder(z, "data")
        for i in range(20):
            size = rnd.randrange(1 * MIB, 4 * MIB + 1)
            compressible = n % 2 == 0
            add(z, f"data/medium{i:02d}.dat", content.text(size) if compressible else content.random(size),
                compressible, 6)
            n += 1
        for i in range(3):
            size = rnd.randrange(20 * MIB, 40 * MIB + 1)
            compressible = n % 2 == 0
            add(z, f"data/large{i}.pak", content.text(size) if compressible else content.random(size),
                compressible, 6)
            n += 1


def make_upgrade_package(out: Path, content: Content, previous: Path) -> None:
    """`previous` with every twentieth file changed (from the tenth on, so that none of the three
    large ones is among them): new content of the same size and kind, the rest copied as it is."""
    with zipfile.ZipFile(previous) as old, zipfile.ZipFile(out, "w") as z:
        files = 0
        for info in old.infolist():
            if info.is_dir():
                add_folder(z, info.filename)
                continue
            data = old.read(info)
            compressible = info.compress_type == zipfile.ZIP_DEFLATED
            if files % 20 == 10:
                data = content.text(len(data)) if compressible else content.random(len(data))
            add(z, info.filename, data, compressible, 6)
            files += 1


def make_sized_package(out: Path, rnd: random.Random, content: Content, total: int) -> None:
    """100 small files, then three big ones that make up the rest: one compressible (deflated, so
    that a big entry is inflated too) and two of random bytes."""
    with zipfile.ZipFile(out, "w") as z:
        used = 0
        for i in range(100):
            size = rnd.randrange(1 * KIB, 64 * KIB + 1)
            compressible = i % 2 == 0
            add(z, f"res/f{i % 10}/file{i:03d}.{'txt' if compressible else 'bin'}",
                content.text(size) if compressible else content.random(size), compressible, 1)
            used += size
        rest = max(total - used, 3 * MIB)
        # The compressible file shrinks about fourfold; size it so the archive lands near `total`.
        text_size = rest // 4
        random_size = (rest - text_size // 4) // 2
        add(z, "bin/big-text.dat", content.text(text_size), True, 1)
        for i in range(2):
            # Written in slices: the whole file never has to be in memory twice.
            info = zipfile.ZipInfo(f"bin/big-random{i}.dat", DATE)
            info.create_system = 3
            info.external_attr = (0o100644 << 16)
            info.compress_type = zipfile.ZIP_STORED
            info.file_size = random_size
            with z.open(info, "w", force_zip64=True) as f:
                left = random_size
                while left > 0:
                    piece = min(left, 16 * MIB)
                    f.write(content.random(piece))
                    left -= piece


def describe(path: Path) -> dict:
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        return {"entries": len(infos),
                "files": sum(1 for i in infos if not i.is_dir()),
                "folders": sum(1 for i in infos if i.is_dir()),
                "packed_bytes": path.stat().st_size,
                "unpacked_bytes": sum(i.file_size for i in infos),
                "deflated_files": sum(1 for i in infos if i.compress_type == zipfile.ZIP_DEFLATED),
                "stored_files": sum(1 for i in infos if not i.is_dir() and i.compress_type == zipfile.ZIP_STORED)}


def main(argv: list[str]) -> int:
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(argv[0])
    out.mkdir(parents=True, exist_ok=True)
    stamp = hashlib.sha256(Path(__file__).read_bytes() + str(SEED).encode()).hexdigest()
    manifest = out / "manifest.json"
    names = ("extract.zip", "small.zip", "large.zip", "download.zip", "upgrade.zip")
    if manifest.is_file() and all((out / n).is_file() for n in names):
        try:
            if json.loads(manifest.read_text()).get("stamp") == stamp:
                print(f"packages in {out} are current (seed {SEED})")
                return 0
        except ValueError:
            pass
    manifest.unlink(missing_ok=True)
    plans = [
        ("extract.zip", lambda p, r, c: make_extract_package(p, r, c)),
        ("small.zip", lambda p, r, c: make_sized_package(p, r, c, 10 * MIB)),
        ("large.zip", lambda p, r, c: make_sized_package(p, r, c, 1024 * MIB)),
        ("download.zip", lambda p, r, c: make_sized_package(p, r, c, 512 * MIB)),
        ("upgrade.zip", lambda p, r, c: make_upgrade_package(p, c, out / "extract.zip")),
    ]
    described = {"seed": SEED, "stamp": stamp}
    for index, (name, make) in enumerate(plans):
        rnd = random.Random(SEED + index)
        path = out / name
        tmp = out / (name + ".part")
        tmp.unlink(missing_ok=True)
        make(tmp, rnd, Content(rnd))
        tmp.replace(path)
        described[name] = describe(path)
        print(f"made {path}: {json.dumps(described[name])}", flush=True)
    manifest.write_text(json.dumps(described, indent=2) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
