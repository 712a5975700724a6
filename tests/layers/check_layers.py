#!/usr/bin/env python3
"""Fails when a source file includes a folder that its layer may not see.

Layers run one way: base <- xml <- package, tables <- sheet/render <- sheet, csv <- sheet
<- convert <- cli. Every folder may include the public header; the command line sees only
the public header and base/. The folders around src/ are checked too: the Python module
and the tools are front ends over the command line's vocabulary, the examples use the
public header alone, the benchmarks the library, and the fuzzers anything plus the test
support.
"""
import pathlib
import re
import sys

# What each folder of src/ may include, besides itself and the public header.
ALLOWED = {
    "base": set(),
    "xml": {"base"},
    "package": {"base", "xml"},
    "tables": {"base", "xml"},
    "csv": {"base"},
    "sheet": {"base", "xml", "package", "tables", "csv", "sheet/render"},
    "sheet/render": {"base", "xml", "tables"},
    "convert": {"base", "xml", "package", "tables", "csv", "sheet", "sheet/render"},
    "cli": {"base"},
}
LIBRARY = set(ALLOWED) - {"cli"}

# The same for the folders beside src/: each is one layer, and an include that names a
# file next to the including one stays inside it.
OUTER = {
    "python": {"cli"},
    "tools": {"cli"},
    "examples": set(),
    "bench": LIBRARY,
    "fuzz": LIBRARY | {"cli", "support"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = (".h", ".cpp")


def included_folder(header: str) -> str:
    return str(pathlib.PurePosixPath(header).parent)


def src_violations(src: pathlib.Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCES:
            continue
        relative = pathlib.PurePosixPath(path.relative_to(src).as_posix())
        layer = str(relative.parent)
        if layer not in ALLOWED:
            raise SystemExit(f"src/{relative}: folder {layer} has no layer; add it to ALLOWED")
        for header in INCLUDE.findall(path.read_text(encoding="utf-8")):
            folder = included_folder(header)
            if header.startswith("gridwain/") or folder == layer:
                continue
            if folder not in ALLOWED[layer]:
                yield f"src/{relative}: layer {layer} may not include {header}"


def outer_violations(root: pathlib.Path, layer: str):
    for path in sorted((root / layer).rglob("*")):
        if path.suffix not in SOURCES:
            continue
        for header in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if header.startswith("gridwain/") or (path.parent / header).is_file():
                continue
            if included_folder(header) not in OUTER[layer]:
                yield f"{path.relative_to(root)}: {layer} may not include {header}"


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    found = list(src_violations(root / "src"))
    for layer in OUTER:
        found += outer_violations(root, layer)
    for line in found:
        print(line)
    print(f"{len(found)} layer violations")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
