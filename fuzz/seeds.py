#!/usr/bin/env python3
"""Extracts seed inputs for each fuzz target from the members of real workbooks.

usage: seeds.py CORPUS_DIR OUT_DIR

Writes OUT_DIR/<target>/<workbook>__<member> for the layer targets; the whole-package
target reads the workbooks in place. Beside them go inputs made here that sit at or just
past each bound on hostile parts (nesting depth, markup inside values, columns past XFD,
the merged block's name, long number formats, XML between two tags, overlapping archive
members), so that mutations start at the bounds instead of having to grow towards them.
Nothing is written into the repository.
"""
import io
import pathlib
import re
import struct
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

MAIN_NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
OFFICE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PACKAGE = "http://schemas.openxmlformats.org/package/2006"
SPREADSHEET_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml"
DEPTH_BOUND = 1000  # elements a part may nest
MEBIBYTE = 1 << 20


def worksheet(sheet_data, before="", after=""):
    return (
        f'<worksheet {MAIN_NS} xmlns:r="{OFFICE}">'
        f"{before}<sheetData>{sheet_data}</sheetData>{after}</worksheet>"
    )


def one_row(cells, attributes=""):
    return worksheet(f'<row r="1"{attributes}>{cells}</row>')


def nested(depth, inner=""):
    return "<x>" * depth + inner + "</x>" * depth


# Values whose text a comment, a processing instruction or a CDATA section interrupts.
MARKUP_IN_VALUES = (
    '<c r="A1"><v>1<!--c-->2</v></c><c r="B1"><v>3<?pi x?>4</v></c>'
    '<c r="C1"><v>5<![CDATA[6]]></v></c><c r="D1" t="inlineStr"><is><t>a<!--c-->b</t></is></c>'
    '<c r="E1" t="inlineStr"><is><t>c<![CDATA[d]]>e</t></is></c>'
)
A1_TEXT = '<c r="A1" t="str"><v>a</v></c>'

# The first byte of a sheet seed picks the options (see fuzz_sheet.cpp): 4 hyperlinks,
# 8 merged cells, 64 escapes.
SHEET_SEEDS = {
    "depth-at-bound": b"\0" + worksheet(nested(DEPTH_BOUND - 3)).encode(),
    "depth-past-bound": b"\0" + worksheet(nested(DEPTH_BOUND)).encode(),
    "markup-in-values": b"\x48" + one_row(MARKUP_IN_VALUES).encode(),
    "columns-past-xfd": b"\0"
    + worksheet(
        '<row r="1"><c r="XFD1"><v>1</v></c></row><row r="2"><c r="XFE2"><v>2</v></c></row>'
    ).encode(),
    "column-bgqcv": b"\0" + one_row('<c r="BGQCV1"><v>1</v></c>').encode(),
    "spans-past-xfd": b"\0" + one_row('<c r="A1"><v>1</v></c>', ' spans="1:16385"').encode(),
    "merge-name-ends": b"\x08"
    + worksheet(
        f'<row r="1">{A1_TEXT}</row>',
        before="<mergeCellsX/>",
        after='<mergeCells count="2"><mergeCell ref="A1:B2"/><mergeCellX ref="C1:D1"/>'
        "</mergeCells>",
    ).encode(),
    "hyperlinks-before-data": b"\x0c"
    + worksheet(
        f'<row r="1">{A1_TEXT}</row>',
        before='<hyperlinks><hyperlink ref="A1:B1" r:id="rId1"/></hyperlinks>',
    ).encode(),
}

SHARED_STRINGS_SEEDS = {
    "depth-at-bound": f"<sst {MAIN_NS}><si>{nested(DEPTH_BOUND - 2)}</si></sst>".encode(),
    "depth-past-bound": f"<sst {MAIN_NS}><si>{nested(DEPTH_BOUND)}</si></sst>".encode(),
    "markup-in-text": (
        f"<sst {MAIN_NS}><si><t>a<!--c-->b</t></si><si><t>c<?pi x?>d</t></si>"
        "<si><t>e<![CDATA[f]]>g</t></si><si><r><t>h<!--c--></t></r></si></sst>"
    ).encode(),
}

SCANNER_SEEDS = {
    "depth-past-bound": nested(DEPTH_BOUND + 1).encode(),
    "markup-in-text": b"<a><v>1<!--c-->2</v><v>3<?pi x?>4</v><v>5<![CDATA[6]]>7</v></a>",
}


def styles(codes):
    ids = range(164, 164 + len(codes))
    formats = "".join(
        f'<numFmt numFmtId="{i}" formatCode="{code}"/>' for i, code in zip(ids, codes)
    )
    xfs = "".join(f'<xf numFmtId="{i}" applyNumberFormat="1"/>' for i in ids)
    return (
        f"<styleSheet {MAIN_NS}><numFmts>{formats}</numFmts>"
        f'<cellXfs><xf numFmtId="0"/>{xfs}</cellXfs></styleSheet>'
    )


# Number-format codes at and past the bound on what one code may print, and codes that cost
# a backtracking classifier the square of their length.
STYLES_SEEDS = {
    "long-codes": styles(["0." + "0" * 998, "0." + "0" * 999, "yyyy" * 250, "yyyy" * 251]),
    "bracket-runs": styles(["]" + "[" * 250 + "d" * 250, "[$-" + "a" * 300, "[h]" * 300 + "]"]),
    "locale-tags": styles(
        ["[$-409]d/m/yyyy", "[$-f800]dddd, mmmm dd, yyyy", "[red][<100]0.00", '"d"0.0%']
    ),
}


def override(part, content_type):
    return f'<Override PartName="{part}" ContentType="{SPREADSHEET_TYPE}.{content_type}+xml"/>'


def relationship(kind, target):
    """A relationships part of one relationship."""
    return (
        f'<Relationships xmlns="{PACKAGE}/relationships">'
        f'<Relationship Id="rId1" Type="{OFFICE}/{kind}" Target="{target}"/></Relationships>'
    )


def workbook(sheet_xml, styles_xml=None):
    """A workbook of one sheet, deflated; the styles part is named when given."""
    types = override("/xl/workbook.xml", "sheet.main") + override(
        "/xl/worksheets/sheet1.xml", "worksheet"
    )
    members = {
        "_rels/.rels": relationship("officeDocument", "xl/workbook.xml"),
        "xl/workbook.xml": f'<workbook {MAIN_NS} xmlns:r="{OFFICE}">'
        '<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels": relationship("worksheet", "worksheets/sheet1.xml"),
        "xl/worksheets/sheet1.xml": sheet_xml,
    }
    if styles_xml:
        types += override("/xl/styles.xml", "styles")
        members["xl/styles.xml"] = styles_xml
    members["[Content_Types].xml"] = f'<Types xmlns="{PACKAGE}/content-types">{types}</Types>'
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in members.items():
            info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
            archive.writestr(info, content, zipfile.ZIP_DEFLATED)
    return out.getvalue()


def overlapping(book, copies):
    """`book` with `copies` more central-directory entries naming its last member's data."""
    end = book.rindex(b"PK\5\6")
    count, size, start = struct.unpack_from("<HII", book, end + 10)
    directory = book[start : start + size]
    last = directory[directory.rindex(b"PK\1\2") :]
    name_length = struct.unpack_from("<H", last, 28)[0]
    extra = b""
    for i in range(copies):
        entry = bytearray(last)
        entry[46 : 46 + name_length] = (b"copy%d" % i).ljust(name_length, b"_")[:name_length]
        extra += bytes(entry)
    record = bytearray(book[end:])
    struct.pack_into("<HHI", record, 8, count + copies, count + copies, size + len(extra))
    return book[:start] + directory + extra + bytes(record)


# Workbooks whose parts reach a bound only when inflated: XML between two tags, the escape
# filter's held value, the merged block's range table, overlapping members.
CONVERT_SEEDS = {
    "attribute-past-tag-gap": workbook(worksheet(f'<row r="1" x="{"a" * (5 * MEBIBYTE)}"/>')),
    "comment-past-tag-gap": workbook(worksheet(f"<!--{'c' * (5 * MEBIBYTE)}-->")),
    "unfinished-value-past-escape-bound": workbook(
        f"<worksheet {MAIN_NS}><sheetData><row><c><v>{'1' * (33 * MEBIBYTE)}"
    ),
    "column-bgqcv-every-row": workbook(
        worksheet("".join(f'<row r="{r}"><c r="BGQCV{r}"><v>1</v></c></row>' for r in range(1, 99)))
    ),
    "long-format-code": workbook(
        one_row('<c r="A1" s="1"><v>1.5</v></c>'), styles(["0." + "0" * 3000])
    ),
    "merged-block-large": workbook(
        worksheet(
            f'<row r="1">{A1_TEXT}</row>',
            after="<mergeCells>" + '<mergeCell ref="A1:B2"/>' * 200000 + "</mergeCells>",
        )
    ),
    "members-overlap": overlapping(workbook(one_row('<c r="A1"><v>1</v></c>')), 50),
}

HAND_MADE = {
    "sheet": SHEET_SEEDS,
    "shared_strings": SHARED_STRINGS_SEEDS,
    "scanner": SCANNER_SEEDS,
    "styles": {name: part.encode() for name, part in STYLES_SEEDS.items()},
    "convert": CONVERT_SEEDS,
}


def main() -> None:
    corpus, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    targets = ["sheet", "scanner", "shared_strings", "styles", "tree_parts", "options", "convert"]
    for target in targets:
        (out / target).mkdir(parents=True, exist_ok=True)
    for target, seeds in HAND_MADE.items():
        for name, data in seeds.items():
            (out / target / name).write_bytes(data)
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
