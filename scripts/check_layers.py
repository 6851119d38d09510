#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers, lowest first, are the table below (README.md, "Folders"). A folder may include
headers of its own folder and of folders on a lower line; folders on the same line do not use
each other. Inside toolkit/ the same rule holds for its own parts. Tests, fuzz targets and the
benchmark programs sit above everything and are not checked.

  check_layers.py [REPO]     prints every upward include and exits 1 when there is one
"""

from __future__ import annotations

import re
import sys
from pathlib import Path

LAYERS = [
    ["platform"],
    ["threads", "zip", "sys", "crypto", "resources"],
    ["toolkit"],
    ["product"],
    ["net"],
    ["install"],
    ["ui"],
    ["app"],
]

# The toolkit's own parts, lowest first. The files at toolkit/'s top (toolkit.h: the toolkit
# object) count as part of window/: a window asks the toolkit for its host, pictures and fonts,
# and the toolkit keeps its windows.
TOOLKIT_PARTS = [
    ["geometry"],
    ["layout", "skin"],
    ["paint"],
    ["markup"],
    ["controls"],
    ["loader"],
    ["window"],
    ["tools"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = {".h", ".cpp", ".c"}


def rank_table(rows: list[list[str]]) -> dict[str, int]:
    return {name: rank for rank, row in enumerate(rows) for name in row}


def toolkit_part(relative: str) -> str:
    """The part of toolkit/ a path inside it belongs to ("toolkit/paint/x.h" -> "paint")."""
    pieces = relative.split("/")
    return pieces[1] if len(pieces) > 2 else "window"


def allowed(ranks: dict[str, int], own: str, other: str) -> bool:
    return own == other or ranks[other] < ranks[own]


def check(repo: Path) -> list[str]:
    layers, parts = rank_table(LAYERS), rank_table(TOOLKIT_PARTS)
    problems = []
    for folder in layers:
        root = repo / folder
        if not root.is_dir():
            problems.append(f"{folder}/: a layer of the table is missing")
            continue
        for source in sorted(root.rglob("*")):
            if source.suffix not in SOURCES:
                continue
            relative = source.relative_to(repo).as_posix()
            for line_number, included in included_headers(source):
                target = included.split("/")[0]
                if target not in layers:
                    continue  # a system or library header
                where = f"{relative}:{line_number}: includes {included}"
                if not allowed(layers, folder, target):
                    problems.append(f"{where} ({target}/ is not below {folder}/)")
                elif folder == target == "toolkit":
                    own_part, other_part = toolkit_part(relative), toolkit_part(included)
                    if other_part not in parts:
                        problems.append(f"{where} (toolkit/{other_part} is not in the toolkit's table)")
                    elif not allowed(parts, own_part, other_part):
                        problems.append(f"{where} (toolkit part {other_part} is not below {own_part})")
    return problems


def included_headers(source: Path):
    text = source.read_text(encoding="utf-8", errors="replace")
    for match in INCLUDE.finditer(text):
        yield text.count("\n", 0, match.start()) + 1, match.group(1)


def main() -> int:
    repo = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    problems = check(repo)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layers (scripts/check_layers.py)", file=sys.stderr)
        return 1
    print("every include points to the same or a lower layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
