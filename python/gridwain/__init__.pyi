# Typed interface of the package `gridwain`.
#
# Keywords are the command line's long options with "-" written "_", taking the command
# line's words and defaults (see `gridwain --help`): for example delimiter="tab" or "x59",
# lineterminator="\\r\\n" (backslash escapes), sheetdelimiter="\\f", quoting="nonnumeric";
# and the real characters too: delimiter="\t", lineterminator="\r\n", sheetdelimiter="\f".
import os
from typing import (
    IO,
    Any,
    BinaryIO,
    Iterator,
    NamedTuple,
    Optional,
    Protocol,
    Sequence,
    TextIO,
    Union,
)

__version__: str

Source = Union[str, os.PathLike[str], bytes, bytearray, memoryview, BinaryIO]
SheetChoice = Union[int, str]  # a 1-based number (0 or less: every sheet) or a sheet name
Patterns = Union[str, Sequence[str]]

class StopEvent(Protocol):  # such as threading.Event
    def is_set(self) -> bool: ...

class Sheet(NamedTuple):
    number: int
    name: str
    state: str  # "visible", "hidden" or "veryHidden"

def convert(
    source: Source,
    sheet: SheetChoice = 1,
    target: Union[str, os.PathLike[str], TextIO, BinaryIO, IO[Any], None] = None,
    *,
    stop: Optional[StopEvent] = None,  # set by another thread: raises Stopped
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
    line); a path is written as a file, or for every sheet made a directory holding one
    "<sheet name>.csv" per sheet; a text file object gets str, a binary one bytes in
    `outputencoding`; None is returned then. The GIL is released while converting."""

def rows(source: Source, sheet: SheetChoice = 1, **options: Any) -> Iterator[list[str]]:
    """Each record of `sheet` as a list of str: exactly the fields of its CSV record."""

def read_all(source: Source, **options: Any) -> list[tuple[Sheet, list[list[str]]]]:
    """Every sheet the sheet options select, with its records."""

def to_pandas(source: Source, sheet: SheetChoice = 1, header: bool = True, **options: Any) -> Any:
    """The records as a pandas DataFrame of str columns (needs pandas)."""

def sheets(source: Source) -> list[Sheet]:
    """The workbook's sheets in workbook order."""

def parse_command_line(words: Sequence[str]) -> tuple[SheetChoice, dict[str, object]]:
    """gridwain's command-line options (no file names) as convert's `sheet` and keywords."""

class Error(Exception):
    """Every failure of the converter."""

class XlsxException(Error): ...  # the input is not a workbook the converter can read
class InvalidXlsxFileException(XlsxException): ...  # not a ZIP archive that can be read
class SheetNotFound(XlsxException):
    """No sheet of the name or number asked for, or a listed sheet without a part; the note
    lists the workbook's sheets."""

class SheetNotFoundException(SheetNotFound): ...  # no sheet of that name, or a listed sheet without a part
class OutFileAlreadyExistsException(XlsxException): ...  # a per-sheet output file exists already
class XlsxValueError(XlsxException): ...  # no sheet of that number, or a value out of range
class SheetNumberNotFound(XlsxValueError, SheetNotFound): ...  # no sheet of that number
class ZipError(Error): ...  # a damaged or unreadable archive member
class XmlError(Error): ...  # a part that is not well-formed XML
class DataError(Error): ...  # well-formed XML holding unusable values
class OutputError(Error): ...  # output that cannot be opened, encoded or written
class InputError(Error): ...  # an input without random access that cannot be read whole
class OptionError(Error, ValueError): ...  # an option value or word the command line refuses
class Stopped(Error): ...  # convert's `stop` event was set
