"""XLSX worksheets to CSV, with gridwain's converter.

    import gridwain
    text = gridwain.convert("book.xlsx")                       # the first sheet, as a str
    gridwain.convert("book.xlsx", "Totals", "totals.csv", delimiter="tab")
    gridwain.convert(data, 0, "sheets")                         # bytes; every sheet into sheets/
    for sheet in gridwain.sheets("book.xlsx"):
        print(sheet.number, sheet.name, sheet.state)

The keywords are the command line's long options, "-" written "_" (sci_float, ignoreempty,
no_line_breaks, ...), taking the command line's words with its defaults: delimiter="x59",
lineterminator="\\r\\n" (backslash escapes, as typed in a shell), quoting="nonnumeric".
Failures raise a subclass of gridwain.Error carrying the command line's message.
"""

from typing import NamedTuple

from . import _gridwain
from ._gridwain import (
    DataError,
    Error,
    InvalidXlsxFileException,
    OptionError,
    OutFileAlreadyExistsException,
    OutputError,
    SheetNotFoundException,
    XlsxException,
    XlsxValueError,
    XmlError,
    ZipError,
    __version__,
    convert,
    parse_command_line,
)


class Sheet(NamedTuple):
    number: int  # 1-based, as convert's sheet takes it
    name: str
    state: str  # "visible", "hidden" or "veryHidden"


def sheets(source):
    """The workbook's sheets in workbook order."""
    return [Sheet(*row) for row in _gridwain.sheets(source)]


__all__ = [
    "DataError",
    "Error",
    "InvalidXlsxFileException",
    "OptionError",
    "OutFileAlreadyExistsException",
    "OutputError",
    "Sheet",
    "SheetNotFoundException",
    "XlsxException",
    "XlsxValueError",
    "XmlError",
    "ZipError",
    "__version__",
    "convert",
    "parse_command_line",
    "sheets",
]
