#!/usr/bin/env python3
"""Fails when a source file includes a folder that its layer may not see.

Layers run one way: base <- xml <- package, tables <- csv, sheet <- convert <- options
<- cli. Every layer may include the dependency-free public headers, only convert and above the
facade gridwain.h; the option vocabulary sees only the
public headers and base/, the command line those and the option vocabulary.
"""
import pathlib
import re
import sys

# The facade header stands where the converter does: the layers below it see only the
# dependency-free public headers (errors, options).
FACADE = "gridwain/gridwain.h"

# What each folder of src/ may include, besides itself and the public headers.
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

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(relative: pathlib.PurePosixPath) -> str:
    folder = str(relative.parent)
    if folder not in ALLOWED:
        raise SystemExit(f"{relative}: folder {folder} has no layer; add it to ALLOWED")
    return folder


def included_layer(header: str) -> str | None:
    if header == FACADE:
        return FACADE
    if header.startswith("gridwain/"):
        return None
    folder = str(pathlib.PurePosixPath(header).parent)
    return folder if folder in ALLOWED else header


def violations(src: pathlib.Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = pathlib.PurePosixPath(path.relative_to(src).as_posix())
        layer = layer_of(relative)
        for header in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = included_layer(header)
            if target is None or target == layer:
                continue
            if target not in ALLOWED[layer]:
                yield f"src/{relative}: layer {layer} may not include {header}"


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    found = list(violations(root / "src"))
    for line in found:
        print(line)
    print(f"{len(found)} layer violations")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
