#!/usr/bin/env python3
"""Extracts seed inputs for each fuzz target from the members of real workbooks.

usage: seeds.py CORPUS_DIR OUT_DIR

Writes OUT_DIR/<target>/<workbook>__<member> for the layer targets; the whole-package
target reads the workbooks in place. Nothing is written into the repository.
"""
import pathlib
import re
import sys
import zipfile

MEMBER_TARGETS = [
    (re.compile(r"(^|/)worksheets/[^/]+\.xml$", re.I), ["sheet", "scanner"]),
    (re.compile(r"(^|/)sharedstrings\.xml$", re.I), ["shared_strings"]),
    (re.compile(r"(^|/)styles\.xml$", re.I), ["styles"]),
    (re.compile(r"(^\[content_types\]\.xml|(^|/)workbook\.xml|\.rels)$", re.I), ["tree_parts"]),
]
MAX_SEED = 256 * 1024

# Command lines for the option parser, words separated by NUL bytes.
OPTION_SEEDS = [
    ["-a", "-d", ";", "book.xlsx", "out"],
    ["--delimiter=tab", "-q", "all", "-l", "\\r\\n", "book.xlsx"],
    ["-p", "x12", "-s", "-1", "--sheetn", "Totals", "book.xlsx", "out.csv"],
    ["-I", "^Data", "x$", "-E", "tmp", "--", "book.xlsx"],
    ["--ignore-formats", "date", "float", "-ai", "-f", "%Y/%m/%d", "book.xlsx"],
    ["-d", "x59", "--floatformat=%.3f", "--sci-float", "--hyperlinks", "-m", "-e", "book.xlsx"],
]


def main() -> None:
    corpus, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    for target in ["sheet", "scanner", "shared_strings", "styles", "tree_parts", "options"]:
        (out / target).mkdir(parents=True, exist_ok=True)
    for index, words in enumerate(OPTION_SEEDS):
        (out / "options" / f"seed{index}").write_bytes("\0".join(words).encode())
    for book in sorted(corpus.glob("*")) if corpus.is_dir() else []:
        try:
            archive = zipfile.ZipFile(book)
            members = archive.infolist()
        except (zipfile.BadZipFile, OSError):
            continue
        for member in members:
            for pattern, targets in MEMBER_TARGETS:
                if not pattern.search(member.filename) or member.file_size > MAX_SEED:
                    continue
                try:
                    data = archive.read(member)
                except Exception:  # damaged members are part of the corpus
                    continue
                name = book.name + "__" + member.filename.replace("/", "_")
                for target in targets:
                    (out / target / name).write_bytes(data)


if __name__ == "__main__":
    main()
