# Typed interface of the package `gridwain`.
#
# Keywords are the command line's long options with "-" written "_", taking the command
# line's words and defaults (see `gridwain --help`): for example delimiter="tab" or "x59",
# lineterminator="\\r\\n" (backslash escapes), sheetdelimiter="\\f", quoting="nonnumeric".
import os
from typing import BinaryIO, NamedTuple, Optional, Sequence, Union

__version__: str

Source = Union[str, os.PathLike[str], bytes, bytearray, memoryview, BinaryIO]
SheetChoice = Union[int, str]  # a 1-based number (0 or less: every sheet) or a sheet name
Patterns = Union[str, Sequence[str]]

class Sheet(NamedTuple):
    number: int
    name: str
    state: str  # "visible", "hidden" or "veryHidden"

def convert(
    source: Source,
    sheet: SheetChoice = 1,
    target: Union[str, os.PathLike[str], None] = None,
    *,
    outputencoding: Optional[str] = None,  # of files written (None: utf-8); a returned str is always text
    delimiter: str = ",",
    hyperlinks: bool = False,
    escape: bool = False,
    no_line_breaks: bool = False,
    exclude_sheet_pattern: Patterns = [""],
    dateformat: str | None = None,
    timeformat: str | None = None,
    floatformat: str | None = None,
    sci_float: bool = False,
    include_sheet_pattern: Patterns = ["^.*$"],
    exclude_hidden_sheets: bool = False,
    ignore_formats: Patterns = [""],
    lineterminator: str = "\n",
    merge_cells: bool = False,
    ignoreempty: bool = False,
    skipemptycolumns: bool = False,
    sheetdelimiter: str = "--------",
    quoting: str = "minimal",
) -> str | None:
    """Converts `sheet` of the workbook `source` (a path, bytes or a binary file object).

    With `target` None the CSV is returned (every sheet: each preceded by its delimiter
    line); otherwise it is written to the file `target`, or for every sheet into the
    directory `target`, one "<sheet name>.csv" per sheet, and None is returned. The GIL is
    released while converting."""

def sheets(source: Source) -> list[Sheet]:
    """The workbook's sheets in workbook order."""

def parse_command_line(words: Sequence[str]) -> tuple[SheetChoice, dict[str, object]]:
    """gridwain's command-line options (no file names) as convert's `sheet` and keywords."""

class Error(Exception):
    """Every failure of the converter."""

class XlsxException(Error): ...
class InvalidXlsxFileException(XlsxException): ...
class SheetNotFoundException(XlsxException): ...
class OutFileAlreadyExistsException(XlsxException): ...
class XlsxValueError(XlsxException): ...
class ZipError(Error): ...  # a damaged or unreadable archive member
class XmlError(Error): ...  # a part that is not well-formed XML
class DataError(Error): ...  # well-formed XML holding unusable values
class OutputError(Error): ...  # output that cannot be opened, encoded or written
class OptionError(Error, ValueError): ...  # an option value or word the command line refuses
