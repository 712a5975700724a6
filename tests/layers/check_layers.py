#!/usr/bin/env python3
"""Fails when a source file includes a folder that its layer may not see.

Layers run one way: base <- xml <- package, tables <- sheet/render <- sheet, csv <- sheet
<- convert <- options <- cli. Every layer may include the dependency-free public headers
(errors, options), only convert and above the facade gridwain.h; the option vocabulary sees
the public headers and base/, the command line those and the option vocabulary. The folders
around src/ are checked too: the Python module and the tools are front ends over the option
vocabulary, the examples use the public headers alone, the benchmarks the library, and the
fuzzers anything plus the test support.
"""
import pathlib
import re
import sys

# The facade header stands where the converter does: the layers below it see only the
# dependency-free public headers.
FACADE = "gridwain/gridwain.h"

# What each folder of src/ may include, besides itself and the dependency-free public headers.
ALLOWED = {
    "base": set(),
    "xml": {"base"},
    "package": {"base", "xml"},
    "tables": {"base", "xml"},
    "csv": {"base"},
    "sheet": {"base", "xml", "package", "tables", "csv", "sheet/render"},
    "sheet/render": {"base", "xml", "tables"},
    "convert": {"base", "xml", "package", "tables", "csv", "sheet", "sheet/render", FACADE},
    "options": {"base", FACADE},
    "cli": {"base", "options", FACADE},
}
LIBRARY = (set(ALLOWED) - {"cli", "options"}) | {FACADE}

# The same for the folders beside src/: each is one layer, and an include that names a
# file next to the including one stays inside it.
OUTER = {
    "python": {"options", "base", FACADE},
    "tools": {"cli", "options", "base", FACADE},
    "examples": {FACADE},
    "bench": LIBRARY,
    "fuzz": LIBRARY | {"cli", "options", "support"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = (".h", ".cpp")


def included_layer(header: str) -> str | None:
    """The layer a header belongs to; None for the dependency-free public headers."""
    if header == FACADE:
        return FACADE
    if header.startswith("gridwain/"):
        return None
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
            target = included_layer(header)
            if target is None or target == layer:
                continue
            if target not in ALLOWED[layer]:
                yield f"src/{relative}: layer {layer} may not include {header}"


def outer_violations(root: pathlib.Path, layer: str):
    for path in sorted((root / layer).rglob("*")):
        if path.suffix not in SOURCES:
            continue
        for header in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = included_layer(header)
            if target is None or (path.parent / header).is_file():
                continue
            if target not in OUTER[layer]:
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
