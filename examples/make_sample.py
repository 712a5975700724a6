#!/usr/bin/env python3
"""Writes examples/sample.xlsx: a small order book that shows what gridwain converts.

The archive is byte-identical on every run (fixed member order, timestamps and
attributes), so the committed file only changes when this script does.

usage: make_sample.py [OUTPUT]   (default: sample.xlsx beside this script)
"""
import datetime
import sys
import zipfile
from pathlib import Path
from xml.sax.saxutils import escape

FIXED_TIME = (2024, 1, 1, 0, 0, 0)

# Cell format indexes into cellXfs of the styles part below.
GENERAL, HEADER, TWO_DECIMALS, PERCENT, DATE_BUILTIN, DATE_ISO, TIME, LINK = range(8)

STRINGS = []


def shared(text):
    if text not in STRINGS:
        STRINGS.append(text)
    return STRINGS.index(text)


def serial(year, month, day):
    return (datetime.date(year, month, day) - datetime.date(1899, 12, 30)).days


def column_letters(number):
    letters = ""
    while number:
        number, rest = divmod(number - 1, 26)
        letters = chr(65 + rest) + letters
    return letters


def cell(ref, value, style=GENERAL):
    """One <c> element: str -> shared string, bool -> boolean, None -> styled blank,
    ("=", formula, result) -> cached formula result, anything else -> number."""
    s = f' s="{style}"' if style != GENERAL else ""
    if value is None:
        return f'<c r="{ref}"{s}/>'
    if isinstance(value, bool):
        return f'<c r="{ref}"{s} t="b"><v>{int(value)}</v></c>'
    if isinstance(value, str):
        return f'<c r="{ref}"{s} t="s"><v>{shared(value)}</v></c>'
    if isinstance(value, tuple):
        _, formula, result = value
        return f'<c r="{ref}"{s}><f>{escape(formula)}</f><v>{result}</v></c>'
    return f'<c r="{ref}"{s}><v>{value!r}</v></c>'


def sheet_rows(rows):
    """rows: {row number: [(value, style) or value, ...]} from column A on."""
    out = []
    for number in sorted(rows):
        cells = []
        for index, entry in enumerate(rows[number], start=1):
            value, style = entry if isinstance(entry, tuple) and len(entry) == 2 else (entry, GENERAL)
            cells.append(cell(f"{column_letters(index)}{number}", value, style))
        out.append(f'<row r="{number}" spans="1:{len(rows[number])}">{"".join(cells)}</row>')
    return "".join(out)


def worksheet(dimension, rows, after=""):
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        f'<dimension ref="{dimension}"/>'
        '<sheetViews><sheetView workbookViewId="0"/></sheetViews>'
        '<sheetFormatPr defaultRowHeight="15"/>'
        f"<sheetData>{sheet_rows(rows)}</sheetData>{after}"
        '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
        "</worksheet>"
    )


def orders_sheet():
    header = [(title, HEADER) for title in
              ("Order", "Customer", "Note", "Quantity", "Unit price", "Discount",
               "Ordered", "Ships", "Ship time", "Paid")]
    rows = {
        1: header,
        2: [1001, "Smith, Jones & Co.", "Leave at reception", 12, (4.5, TWO_DECIMALS),
            (0.05, PERCENT), (serial(2024, 3, 4), DATE_BUILTIN), (serial(2024, 3, 6), DATE_ISO),
            (0.375, TIME), True],
        3: [1002, "Ørsted Nordic", 'Marked "fragile"\nstack no higher than two', 3,
            (129.99, TWO_DECIMALS), (0, PERCENT), (serial(2024, 3, 11), DATE_BUILTIN),
            (serial(2024, 3, 15), DATE_ISO), (0.5625, TIME), False],
        4: [1003, "Café Lumière", None, 1, (1250, TWO_DECIMALS), (0.125, PERCENT),
            (serial(2024, 4, 2), DATE_BUILTIN), (serial(2024, 4, 30), DATE_ISO),
            (0.6979166666666666, TIME), True],
        # Row 5 is left out: an empty row between the orders and their total.
        6: ["Total", None, None, ("=", "SUM(D2:D4)", 16),
            (("=", "SUMPRODUCT(D2:D4,E2:E4)", 1693.97), TWO_DECIMALS)],
    }
    return worksheet("A1:J6", rows)


def contacts_sheet():
    rows = {
        1: [("Regional contacts", HEADER), (None, HEADER), (None, HEADER)],
        2: [("Region", HEADER), ("Contact", HEADER), ("Website", HEADER)],
        3: ["North", "Ada Lovelace", ("example.com/north", LINK)],
        4: ["South", "Grace Hopper", ("example.org", LINK)],
        5: ["West", "Alan Turing"],
    }
    after = (
        '<mergeCells count="1"><mergeCell ref="A1:C1"/></mergeCells>'
        '<hyperlinks><hyperlink ref="C3" r:id="rId1"/><hyperlink ref="C4" r:id="rId2"/></hyperlinks>'
    )
    return worksheet("A1:C5", rows, after)


def contacts_relationships():
    links = [("rId1", "https://example.com/north"), ("rId2", "https://example.org/")]
    items = "".join(
        f'<Relationship Id="{rid}" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        f'relationships/hyperlink" Target="{target}" TargetMode="External"/>'
        for rid, target in links
    )
    return relationships(items)


def rates_sheet():
    rows = {
        1: [("Currency", HEADER), ("Rate", HEADER), ("Updated", HEADER)],
        2: ["EUR", 1, (serial(2024, 3, 1), DATE_ISO)],
        3: ["USD", 1.0842, (serial(2024, 3, 1), DATE_ISO)],
        4: ["GBP", 0.85521, (serial(2024, 3, 1), DATE_ISO)],
    }
    return worksheet("A1:C4", rows)


def relationships(items):
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        f"{items}</Relationships>"
    )


SHEETS = [("Orders", "visible"), ("Contacts", "visible"), ("Rates", "hidden")]
MAIN = "application/vnd.openxmlformats-officedocument.spreadsheetml"


def content_types():
    overrides = [("/xl/workbook.xml", f"{MAIN}.sheet.main+xml")]
    overrides += [(f"/xl/worksheets/sheet{n}.xml", f"{MAIN}.worksheet+xml")
                  for n in range(1, len(SHEETS) + 1)]
    overrides += [("/xl/styles.xml", f"{MAIN}.styles+xml"),
                  ("/xl/sharedStrings.xml", f"{MAIN}.sharedStrings+xml")]
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        + "".join(f'<Override PartName="{name}" ContentType="{kind}"/>' for name, kind in overrides)
        + "</Types>"
    )


def package_relationships():
    return relationships(
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        'relationships/officeDocument" Target="xl/workbook.xml"/>'
    )


def workbook():
    sheets = "".join(
        f'<sheet name="{name}" sheetId="{n}"' + (f' state="{state}"' if state != "visible" else "")
        + f' r:id="rId{n}"/>'
        for n, (name, state) in enumerate(SHEETS, start=1)
    )
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        '<workbookPr defaultThemeVersion="124226"/>'
        '<bookViews><workbookView xWindow="0" yWindow="0" windowWidth="16384" windowHeight="8192"/></bookViews>'
        f"<sheets>{sheets}</sheets>"
        '<calcPr calcId="191029"/>'
        "</workbook>"
    )


def workbook_relationships():
    base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    items = [(f"rId{n}", "worksheet", f"worksheets/sheet{n}.xml") for n in range(1, len(SHEETS) + 1)]
    items += [(f"rId{len(SHEETS) + 1}", "styles", "styles.xml"),
              (f"rId{len(SHEETS) + 2}", "sharedStrings", "sharedStrings.xml")]
    return relationships("".join(
        f'<Relationship Id="{rid}" Type="{base}/{kind}" Target="{target}"/>' for rid, kind, target in items
    ))


def styles():
    # Built-in format ids: 0 General, 2 "0.00", 10 "0.00%", 14 the short date, 20 "h:mm".
    xfs = [(0, 0), (0, 1), (2, 0), (10, 0), (14, 0), (164, 0), (20, 0), (0, 2)]
    cell_xfs = "".join(
        f'<xf numFmtId="{fmt}" fontId="{font}" fillId="0" borderId="0" xfId="0"'
        + (' applyNumberFormat="1"' if fmt else "") + (' applyFont="1"' if font else "") + "/>"
        for fmt, font in xfs
    )
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
        '<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd"/></numFmts>'
        '<fonts count="3">'
        '<font><sz val="11"/><name val="Calibri"/><family val="2"/></font>'
        '<font><b/><sz val="11"/><name val="Calibri"/><family val="2"/></font>'
        '<font><u/><sz val="11"/><color rgb="FF0563C1"/><name val="Calibri"/><family val="2"/></font>'
        "</fonts>"
        '<fills count="2"><fill><patternFill patternType="none"/></fill>'
        '<fill><patternFill patternType="gray125"/></fill></fills>'
        '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
        '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
        f'<cellXfs count="{len(xfs)}">{cell_xfs}</cellXfs>'
        '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
        "</styleSheet>"
    )


def shared_strings(references):
    items = "".join(
        f'<si><t xml:space="preserve">{escape(text)}</t></si>' if text != text.strip() or "\n" in text
        else f"<si><t>{escape(text)}</t></si>"
        for text in STRINGS
    )
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        f'count="{references}" uniqueCount="{len(STRINGS)}">{items}</sst>'
    )


def members():
    # Rendering the worksheets first fills STRINGS for the shared-strings part.
    sheets = [orders_sheet(), contacts_sheet(), rates_sheet()]
    references = sum(sheet.count('t="s"') for sheet in sheets)
    yield "[Content_Types].xml", content_types()
    yield "_rels/.rels", package_relationships()
    yield "xl/workbook.xml", workbook()
    yield "xl/_rels/workbook.xml.rels", workbook_relationships()
    yield "xl/styles.xml", styles()
    yield "xl/sharedStrings.xml", shared_strings(references)
    for n, sheet in enumerate(sheets, start=1):
        yield f"xl/worksheets/sheet{n}.xml", sheet
    yield "xl/worksheets/_rels/sheet2.xml.rels", contacts_relationships()


def main():
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent / "sample.xlsx"
    with zipfile.ZipFile(output, "w") as archive:
        for name, text in members():
            info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # otherwise the host's platform is recorded
            info.external_attr = 0
            archive.writestr(info, text.encode("utf-8"))


if __name__ == "__main__":
    main()
