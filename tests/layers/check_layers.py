#!/usr/bin/env python3
"""Fails when a source file includes a folder that its layer may not see.

Layers run one way: base <- xml <- package, tables <- csv, sheet <- convert <- cli.
Every layer may include the public header; the command line sees only the public
header and base/.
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

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(relative: pathlib.PurePosixPath) -> str:
    folder = str(relative.parent)
    if folder not in ALLOWED:
        raise SystemExit(f"{relative}: folder {folder} has no layer; add it to ALLOWED")
    return folder


def included_layer(header: str) -> str | None:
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
