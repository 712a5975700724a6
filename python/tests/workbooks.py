"""Small workbooks for the tests, written with zipfile from XML text."""

import io
import zipfile
from xml.sax.saxutils import escape, quoteattr

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELATIONSHIPS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PACKAGE_RELATIONSHIPS = "http://schemas.openxmlformats.org/package/2006/relationships"
WORKSHEET_TYPE = RELATIONSHIPS + "/worksheet"


def cell(reference, value):
    if isinstance(value, str):
        return f'<c r="{reference}" t="inlineStr"><is><t>{escape(value)}</t></is></c>'
    return f'<c r="{reference}"><v>{value!r}</v></c>'


def worksheet(rows):
    body = "".join(
        f'<row r="{r}">'
        + "".join(cell(f"{chr(64 + c)}{r}", value) for c, value in enumerate(row, 1))
        + "</row>"
        for r, row in enumerate(rows, 1)
    )
    return f'<worksheet xmlns="{MAIN}"><sheetData>{body}</sheetData></worksheet>'


def workbook(*sheets, parts=None):
    """The bytes of a workbook. Each sheet is (name, rows) or (name, rows, state); rows are
    lists of up to 26 numbers and strings. `parts` replaces or adds members by name."""
    entries, relations, overrides, members = [], [], [], {}
    for number, (name, rows, *state) in enumerate(sheets, 1):
        state_attribute = f" state={quoteattr(state[0])}" if state else ""
        entries.append(f'<sheet name={quoteattr(name)} sheetId="{number}" r:id="rId{number}"{state_attribute}/>')
        relations.append(f'<Relationship Id="rId{number}" Type="{WORKSHEET_TYPE}" Target="worksheets/sheet{number}.xml"/>')
        overrides.append(
            f'<Override PartName="/xl/worksheets/sheet{number}.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        )
        members[f"xl/worksheets/sheet{number}.xml"] = worksheet(rows)
    members["[Content_Types].xml"] = (
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Override PartName="/xl/workbook.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        + "".join(overrides)
        + "</Types>"
    )
    members["xl/workbook.xml"] = f'<workbook xmlns="{MAIN}" xmlns:r="{RELATIONSHIPS}"><sheets>{"".join(entries)}</sheets></workbook>'
    members["xl/_rels/workbook.xml.rels"] = f'<Relationships xmlns="{PACKAGE_RELATIONSHIPS}">{"".join(relations)}</Relationships>'
    members.update(parts or {})
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, text in members.items():
            archive.writestr(name, text)
    return buffer.getvalue()


def damage_member(data, name):
    """The workbook with the compressed bytes of member `name` scrambled halfway through."""
    info = zipfile.ZipFile(io.BytesIO(data)).getinfo(name)
    header = info.header_offset
    name_length = int.from_bytes(data[header + 26 : header + 28], "little")
    extra_length = int.from_bytes(data[header + 28 : header + 30], "little")
    start = header + 30 + name_length + extra_length
    middle = start + info.compress_size // 2
    damaged = bytearray(data)
    for at in range(middle, min(middle + 8, start + info.compress_size)):
        damaged[at] ^= 0x5A
    return bytes(damaged)
