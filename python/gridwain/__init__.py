"""XLSX worksheets to CSV, or to rows, with gridwain's converter.

    import gridwain
    text = gridwain.convert("book.xlsx")                       # the first sheet, as a str
    gridwain.convert("book.xlsx", "Totals", "totals.csv", delimiter="\\t")
    gridwain.convert(data, 0, "sheets")                         # bytes; every sheet into sheets/
    gridwain.convert("book.xlsx", target=sys.stdout)            # any text or binary file object
    for row in gridwain.rows("book.xlsx"):                      # each record as a list of str
        ...
    frame = gridwain.to_pandas("book.xlsx")                     # with pandas installed
    for sheet in gridwain.sheets("book.xlsx"):
        print(sheet.number, sheet.name, sheet.state)

The keywords are the command line's long options, "-" written "_" (sci_float, ignoreempty,
no_line_breaks, ...), with its defaults. They take the command line's words (delimiter="tab"
or "x59", lineterminator="\\\\r\\\\n", sheetdelimiter="\\\\f") and the real characters as
well (delimiter="\\t", lineterminator="\\r\\n", sheetdelimiter="\\f").
Failures raise a subclass of gridwain.Error carrying the command line's message; option
values the command line would refuse raise gridwain.OptionError, a ValueError; a sheet
the workbook lacks, by name or number, raises a gridwain.SheetNotFound.
"""

import atexit
import contextlib
import inspect
import io
import os
import stat
import sys
from typing import NamedTuple

from . import _gridwain
from ._gridwain import (
    DataError,
    Error,
    InputError,
    InvalidXlsxFileException,
    OptionError,
    OutFileAlreadyExistsException,
    OutputError,
    SheetNotFound,
    SheetNotFoundException,
    SheetNumberNotFound,
    Stopped,
    XlsxException,
    XlsxValueError,
    XmlError,
    ZipError,
    __version__,
)


class Sheet(NamedTuple):
    """One sheet of a workbook's sheet list."""

    number: int  # 1-based, as the functions' `sheet` takes it
    name: str
    state: str  # "visible", "hidden" or "veryHidden"


def convert(source, sheet=1, target=None, *, stop=None, **options):
    """Converts `sheet` of the workbook `source` to CSV.

    source: a path (str or os.PathLike), bytes, or a file object opened in binary mode.
    sheet: a 1-based number, a name, or 0 (or less) for every sheet.
    target: None returns the CSV as a str (every sheet: each after its delimiter line);
        a path is written as a file, or for every sheet made a directory holding one
        "<sheet name>.csv" per sheet; a text file object gets str, a binary one bytes in
        `outputencoding`.
    stop: None, or an event (such as a threading.Event) that another thread sets to stop
        the conversion part way: it then raises gridwain.Stopped.
    options: the command line's options; see the signature for their defaults.

    The GIL is released while converting. On the main thread, Ctrl-C stops the conversion
    within a fraction of a second (KeyboardInterrupt). Stopped or failed, a path target is
    not written. Raises a subclass of gridwain.Error."""
    return _gridwain.convert(source, sheet, target, stop, **options)


def rows(source, sheet=1, **options):
    """Yields each record of `sheet` as a list of str: exactly the fields its CSV record
    holds, rendered with the same options, without any CSV text in between.

    The sheet is read on a thread of its own while the records are taken, a few thousand
    at a time; records before a failure are yielded before the failure is raised."""
    _require_one_sheet(sheet, "rows")
    for _, _, batch in _gridwain.records(source, sheet, "rows", **options):
        yield from batch


def read_all(source, **options):
    """Every sheet that the sheet options select (as convert(source, 0) does), as a list
    of (Sheet, records) with the records of rows()."""
    source = _read_once(source)
    listed = {row[0]: Sheet(*row) for row in _gridwain.sheets(source)}
    sheets = []
    for number, starts, batch in _gridwain.records(source, 0, "read_all", **options):
        if starts:
            sheets.append((listed[number], []))
        sheets[-1][1].extend(batch)
    return sheets


def _read_once(source):
    """The source as read_all can open it twice: a file object, standard input ("-") or a
    path that is no regular file (a FIFO, /dev/stdin) is read whole first, as the
    converter would read it."""
    if hasattr(source, "read"):
        data = "" if isinstance(source, io.TextIOBase) else source.read()
        if isinstance(data, str):  # what the converter refuses, before decoding fails
            raise TypeError(
                "the source is a file opened in text mode; a workbook is binary: open it with 'rb'"
            )
        return data
    if isinstance(source, (str, os.PathLike)):
        path = os.fspath(source)
        if path == "-":
            return sys.stdin.buffer.read()
        with contextlib.suppress(OSError):
            if not stat.S_ISREG(os.stat(path).st_mode) and not stat.S_ISDIR(os.stat(path).st_mode):
                with open(path, "rb") as stream:
                    return stream.read()
    return source


def to_pandas(source, sheet=1, header=True, **options):
    """The records of rows() as a pandas DataFrame of str columns; with `header` the first
    record names the columns. Needs pandas, which the module itself does not."""
    import pandas

    _require_one_sheet(sheet, "to_pandas")
    names, columns = _gridwain.records(source, sheet, "to_pandas", **options).columns(header)
    # Object arrays: pandas keeps them as they are, with no copy and no type inference.
    frame = pandas.DataFrame(dict(enumerate(columns)), dtype=object, copy=False)
    if names is not None:
        frame.columns = names
    return frame


def parse_command_line(words):
    """gridwain's command-line options (no file names), such as ["-a", "-d", "tab"], as
    convert's `sheet` and keywords: `(sheet, keywords)`. Raises OptionError for words the
    command line would refuse."""
    return _gridwain.parse_command_line(words)


def sheets(source):
    """The workbook's sheets in workbook order."""
    return [Sheet(*row) for row in _gridwain.sheets(source)]


def _require_one_sheet(sheet, function):
    if isinstance(sheet, int) and not isinstance(sheet, bool) and sheet <= 0:
        raise ValueError(f"{function}() reads one sheet; read_all() reads every sheet")


def _with_option_keywords(function):
    """Gives `function` a signature that lists every option as a keyword with its default,
    for help(), inspect.signature and editors."""
    signature = inspect.signature(function)
    fixed = [p for p in signature.parameters.values() if p.kind != inspect.Parameter.VAR_KEYWORD]
    options = [
        inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=default)
        for name, default in _gridwain.keyword_defaults().items()
    ]
    function.__signature__ = signature.replace(parameters=fixed + options)
    return function


for _function in (convert, rows, read_all, to_pandas):
    _with_option_keywords(_function)
del _function

# A conversion still running on a daemon thread when the interpreter exits (one that a
# time bound gave up on) would leave its hidden temporary file behind.
atexit.register(_gridwain.exit_begins)

__all__ = [
    "DataError",
    "Error",
    "InputError",
    "InvalidXlsxFileException",
    "OptionError",
    "OutFileAlreadyExistsException",
    "OutputError",
    "Sheet",
    "SheetNotFound",
    "SheetNotFoundException",
    "SheetNumberNotFound",
    "Stopped",
    "XlsxException",
    "XlsxValueError",
    "XmlError",
    "ZipError",
    "__version__",
    "convert",
    "parse_command_line",
    "read_all",
    "rows",
    "sheets",
    "to_pandas",
]
