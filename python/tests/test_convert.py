"""The module's conversion, sheet list, keywords and exceptions."""

import inspect
import io
import os
import pathlib
import pydoc
import subprocess
import sys
import textwrap
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import gridwain
from workbooks import MAIN, PACKAGE_RELATIONSHIPS, WORKSHEET_TYPE, damage_member, workbook

ROWS = [["name", "count"], ["a;b", 1], ["", ""], ["c", 2.5]]
BOOK = workbook(("Data", ROWS), ("Notes", [["note"]], "hidden"), ("Deep", [["deep"]], "veryHidden"))
FIRST_SHEET = "name,count\na;b,1\n,\nc,2.5\n"


@pytest.fixture
def book_path(tmp_path):
    path = tmp_path / "book.xlsx"
    path.write_bytes(BOOK)
    return path


@pytest.mark.parametrize(
    "as_source",
    [str, pathlib.Path, lambda p: p.read_bytes(), lambda p: bytearray(p.read_bytes()),
     lambda p: memoryview(p.read_bytes()), lambda p: io.BytesIO(p.read_bytes())],
    ids=["str", "Path", "bytes", "bytearray", "memoryview", "binary file"],
)
def test_every_kind_of_source_gives_the_same_csv(book_path, as_source):
    assert gridwain.convert(as_source(book_path)) == FIRST_SHEET


def test_targets_receive_what_would_be_returned(book_path, tmp_path):
    gridwain.convert(book_path, 1, tmp_path / "first.csv")
    assert (tmp_path / "first.csv").read_text() == FIRST_SHEET
    gridwain.convert(BOOK, 0, tmp_path / "sheets")
    assert sorted(os.listdir(tmp_path / "sheets")) == ["Data.csv", "Deep.csv", "Notes.csv"]
    assert (tmp_path / "sheets" / "Notes.csv").read_text() == "note\n"


def test_every_sheet_as_text_has_the_delimiter_lines():
    assert gridwain.convert(BOOK, 0) == "-------- 1 - Data\n" + FIRST_SHEET + "-------- 2 - Notes\nnote\n-------- 3 - Deep\ndeep\n"


@pytest.mark.parametrize("sheet, expected", [(2, "note\n"), ("Deep", "deep\n"), (-1, gridwain.convert(BOOK, 0))])
def test_sheet_by_number_name_or_all(sheet, expected):
    assert gridwain.convert(BOOK, sheet) == expected


def test_sheets_lists_number_name_and_state():
    absent_state = workbook(("Only", []))
    assert gridwain.sheets(BOOK) == [(1, "Data", "visible"), (2, "Notes", "hidden"), (3, "Deep", "veryHidden")]
    assert gridwain.sheets(absent_state)[0].state == "visible"


# ---- keywords: the command line's words, through its own normalisation ----------------


@pytest.mark.parametrize(
    "keywords, expected",
    [
        ({"delimiter": "tab"}, "name\tcount\na;b\t1\n\t\nc\t2.5\n"),
        ({"delimiter": "x59"}, 'name;count\n"a;b";1\n;\nc;2.5\n'),
        ({"lineterminator": "\\r\\n", "ignoreempty": True}, "name,count\r\na;b,1\r\nc,2.5\r\n"),
        ({"quoting": "all"}, '"name","count"\n"a;b","1"\n"",""\n"c","2.5"\n'),
        ({"dateformat": None, "skipemptycolumns": False}, FIRST_SHEET),
    ],
)
def test_keywords_take_the_command_line_words(keywords, expected):
    assert gridwain.convert(BOOK, **keywords) == expected


def test_list_keywords_take_one_word_or_several():
    one = gridwain.convert(BOOK, 0, include_sheet_pattern="^D")
    assert one == gridwain.convert(BOOK, 0, include_sheet_pattern=["^D"])
    assert gridwain.convert(BOOK, 0, include_sheet_pattern=["^D", "^N"]) == gridwain.convert(BOOK, 0)
    assert "Notes" not in one


@pytest.mark.parametrize(
    "keywords, error",
    [
        ({"delimiter": "ab"}, gridwain.OptionError),
        ({"quoting": "some"}, gridwain.OptionError),
        ({"lineterminator": ";"}, gridwain.OptionError),
        ({"sheetdelimiter": "==="}, gridwain.OptionError),
        ({"delimiter": None}, TypeError),
        ({"hyperlinks": 1}, TypeError),
        ({"include_sheet_pattern": [1]}, TypeError),
        ({"sheetname": "Data"}, TypeError),  # the sheet is convert's own argument
        ({"all": True}, TypeError),
    ],
)
def test_keywords_out_of_range_are_refused(keywords, error):
    with pytest.raises(error):
        gridwain.convert(BOOK, **keywords)


def test_option_errors_are_value_errors():
    assert issubclass(gridwain.OptionError, ValueError) and issubclass(gridwain.OptionError, gridwain.Error)


DEFAULTS = gridwain.parse_command_line([])[1]


@pytest.mark.parametrize(
    "words, sheet, changed",
    [
        ([], 1, {}),
        (["-a"], 0, {}),
        (["-s", "-1"], -1, {}),
        (["-a", "-n", "Data"], "Data", {}),
        (["--sheetn=Data", "-s", "2"], "Data", {}),
        (["-ai", "-d", "x59"], 0, {"ignoreempty": True, "delimiter": "x59"}),
        (["-I", "^A", "^B", "--no-line-breaks"], 1, {"include_sheet_pattern": ["^A", "^B"], "no_line_breaks": True}),
        (["--sci-float", "-f", "%Y", "-l", "\\r\\n"], 1, {"sci_float": True, "dateformat": "%Y", "lineterminator": "\\r\\n"}),
    ],
)
def test_command_line_words_become_the_sheet_and_keywords(words, sheet, changed):
    parsed_sheet, keywords = gridwain.parse_command_line(words)
    assert parsed_sheet == sheet
    assert {key: value for key, value in keywords.items() if value != DEFAULTS[key]} == changed


@pytest.mark.parametrize("words", [["-h"], ["--version"], ["book.xlsx"], ["--", "book.xlsx"], ["-d", "ab"], ["--nope"], ["-s"],
                                   ["--print-sheets"], ["--print-sheets-json"], ["-a", "--progress"]])
def test_command_line_words_that_convert_nothing_are_refused(words):
    with pytest.raises(gridwain.OptionError):
        gridwain.parse_command_line(words)


def test_parsed_keywords_are_accepted_by_convert():
    sheet, keywords = gridwain.parse_command_line(["-a", "-d", "tab", "-p", "x12"])
    assert gridwain.convert(BOOK, sheet, **keywords) == gridwain.convert(BOOK, 0, delimiter="\t", sheetdelimiter="\\f")


# ---- errors ---------------------------------------------------------------------------


def relationships_to(target):
    return (
        f'<Relationships xmlns="{PACKAGE_RELATIONSHIPS}">'
        f'<Relationship Id="rId1" Type="{WORKSHEET_TYPE}" Target="{target}"/></Relationships>'
    )


class Stingy(io.RawIOBase):
    """A raw file that takes at most 1000 bytes a call and, every other call, `nothing`
    (None, as a non-blocking file that would block returns, or 0)."""

    def __init__(self, nothing):
        self.nothing, self.calls, self.taken = nothing, 0, bytearray()

    def writable(self):
        return True

    def write(self, data):
        self.calls += 1
        if self.nothing != "never" and self.calls % 2 == 0:
            return self.nothing
        self.taken += data[:1000]
        return min(len(data), 1000)


@pytest.mark.parametrize("nothing", [None, 0], ids=["None", "zero"])
def test_a_raw_file_that_takes_nothing_fails_instead_of_losing_bytes(nothing):
    book = workbook(("Data", [[n, "some text"] for n in range(500)]))
    stingy = Stingy("never")
    gridwain.convert(book, 1, stingy)  # short writes alone: every byte offered again
    assert stingy.calls > 2 and bytes(stingy.taken) == gridwain.convert(book).encode()
    with pytest.raises(BlockingIOError, match="took no bytes"):
        gridwain.convert(book, 1, Stingy(nothing))


class Returning:
    """A writer whose write() returns `value` and keeps what it was given."""

    def __init__(self, value):
        self.value, self.calls, self.taken = value, 0, bytearray()

    def write(self, data):
        self.calls += 1
        self.taken += data
        return self.value


def test_a_write_that_returns_no_count_takes_the_chunk_whole():
    book = workbook(("Data", [[n, "some text"] for n in range(500)]))
    for value in [True, "done"]:
        writer = Returning(value)
        gridwain.convert(book, 1, writer)
        assert (writer.calls, bytes(writer.taken)) == (1, gridwain.convert(book).encode()), value


@pytest.mark.parametrize("value", [-1, 2**70, 10**6])
def test_a_write_that_returns_an_impossible_count_fails_once(value):
    writer = Returning(value)
    with pytest.raises(OSError, match="write\\(\\) returned invalid length"):
        gridwain.convert(BOOK, 1, writer)
    assert writer.calls == 1


@pytest.mark.parametrize(
    "call, kind, message",
    [
        (lambda tmp: gridwain.convert(b"not a zip"), gridwain.InvalidXlsxFileException, "Invalid xlsx file: <stream>"),
        (lambda tmp: gridwain.convert(BOOK, "Nowhere"), gridwain.SheetNotFoundException, "Sheet 'Nowhere' not found"),
        (
            lambda tmp: gridwain.convert(workbook(("S", []), parts={"xl/_rels/workbook.xml.rels": relationships_to("worksheets/gone.xml")})),
            gridwain.SheetNotFoundException,
            "Sheet 1 not found",
        ),
        (lambda tmp: gridwain.convert(BOOK, 0, tmp / "file.csv"), gridwain.OutFileAlreadyExistsException, None),
        (lambda tmp: gridwain.convert(BOOK, 9), gridwain.SheetNumberNotFound, "Sheet with index 9 not found or can't be handled"),
        (lambda tmp: gridwain.convert(damage_member(BOOK, "xl/worksheets/sheet1.xml")), gridwain.ZipError, None),
        (lambda tmp: gridwain.convert(workbook(("S", []), parts={"xl/worksheets/sheet1.xml": "<worksheet><row>"})), gridwain.XmlError, None),
        (lambda tmp: gridwain.convert(BOOK, 0, include_sheet_pattern="("), gridwain.DataError, None),
        (lambda tmp: gridwain.convert(BOOK, 1, tmp / "missing" / "out.csv"), gridwain.OutputError, None),
        (lambda tmp: gridwain.convert(BOOK, 1, tmp / "out.csv", outputencoding="no-such-code"), gridwain.OutputError, None),
        (lambda tmp: gridwain.convert(tmp / "file.csv", 1, tmp / "file.csv"), gridwain.OutputError, None),
        (lambda tmp: gridwain.convert("/dev/zero"), gridwain.InputError, None),
    ],
    ids=lambda value: value.__name__ if isinstance(value, type) else None,
)
def test_each_failure_raises_its_kind_and_the_interpreter_carries_on(tmp_path, call, kind, message):
    (tmp_path / "file.csv").write_bytes(BOOK)
    with pytest.raises(gridwain.Error) as raised:
        call(tmp_path)
    assert type(raised.value) is kind
    assert str(raised.value) == message or (message is None and str(raised.value))
    assert gridwain.convert(BOOK) == FIRST_SHEET


BOOK_SHEETS = 'its 3 sheets are 1 "Data", 2 "Notes" and 3 "Deep"'


@pytest.mark.parametrize(
    "call, notes",
    [
        (lambda tmp: gridwain.convert(BOOK, "Nowhere"), ["<stream>: " + BOOK_SHEETS]),
        (lambda tmp: gridwain.convert(BOOK, 9), ["<stream>: " + BOOK_SHEETS]),
        (lambda tmp: gridwain.convert(BOOK, 9, tmp / "o9.csv"),
         ["<stream>: " + BOOK_SHEETS, "nothing was written to {tmp}/o9.csv"]),
        (lambda tmp: gridwain.convert(b"a,b\n1,2\n"), ["<stream>: not a ZIP archive but a text file, such as CSV"]),
        (lambda tmp: gridwain.convert(tmp / "missing.xlsx"), ["{tmp}/missing.xlsx: no such file"]),
        (lambda tmp: gridwain.convert(BOOK, 1, tmp / "out.csv", outputencoding="no-such-code"), None),
    ],
    ids=["name", "number", "number to a file", "csv bytes", "missing file", "no cause"],
)
def test_the_cause_follows_the_message_as_the_command_line_prints_it(tmp_path, call, notes):
    """Notes, which tracebacks show on the lines after the message ({tmp}: tmp_path)."""
    with pytest.raises(gridwain.Error) as raised:
        call(tmp_path)
    expected = [note.format(tmp=tmp_path) for note in notes] if notes else None
    assert getattr(raised.value, "__notes__", None) == expected
    assert "\n" not in str(raised.value)  # the message itself stays the library's one line
    assert not (tmp_path / "o9.csv").exists()


def first_row_of_pandas(book, sheet):
    pytest.importorskip("pandas")
    return gridwain.to_pandas(book, sheet)


GONE_PART = workbook(("S", []), parts={"xl/_rels/workbook.xml.rels": relationships_to("worksheets/gone.xml")})


@pytest.mark.parametrize(
    "read",
    [gridwain.convert, lambda book, sheet: next(gridwain.rows(book, sheet)), first_row_of_pandas],
    ids=["convert", "rows", "to_pandas"],
)
@pytest.mark.parametrize(
    "book, sheet, kind, message, note",
    [
        (BOOK, 9, gridwain.XlsxValueError, "Sheet with index 9 not found or can't be handled", BOOK_SHEETS),
        (BOOK, 4, gridwain.XlsxValueError, "Sheet with index 4 not found or can't be handled", BOOK_SHEETS),
        (BOOK, "Nowhere", gridwain.SheetNotFoundException, "Sheet 'Nowhere' not found", BOOK_SHEETS),
        (BOOK, "data", gridwain.SheetNotFoundException, "Sheet 'data' not found", BOOK_SHEETS),
        (GONE_PART, 1, gridwain.SheetNotFoundException, "Sheet 1 not found", "worksheets/gone.xml"),
    ],
    ids=["number too large", "one past the last", "missing name", "name in another case", "listed without a part"],
)
def test_a_missing_sheet_is_a_sheet_not_found_of_its_library_kind(read, book, sheet, kind, message, note):
    with pytest.raises(gridwain.SheetNotFound) as raised:
        read(book, sheet)
    assert isinstance(raised.value, kind) and isinstance(raised.value, gridwain.XlsxException)
    assert str(raised.value) == message
    assert note in "".join(raised.value.__notes__)


def test_a_value_error_of_a_cell_is_no_missing_sheet():
    text_as_number = (
        f'<worksheet xmlns="{MAIN}"><sheetData><row r="1"><c r="A1" s="0"><v>abc</v></c></row></sheetData></worksheet>'
    )
    with pytest.raises(gridwain.XlsxValueError, match="potential invalid date format") as raised:
        gridwain.convert(workbook(("S", []), parts={"xl/worksheets/sheet1.xml": text_as_number}))
    assert not isinstance(raised.value, gridwain.SheetNotFound)


def test_a_path_that_is_not_a_workbook_is_named_in_the_message(tmp_path):
    (tmp_path / "notes.txt").write_text("hello")
    with pytest.raises(gridwain.InvalidXlsxFileException, match="Invalid xlsx file: .*notes.txt$"):
        gridwain.convert(tmp_path / "notes.txt")


# ---- threads --------------------------------------------------------------------------


def test_threads_converting_at_once_give_the_serial_output():
    books = [workbook((f"S{n}", [[n, f"text {n}", n / 7]] * (200 + n))) for n in range(8)]
    serial = [gridwain.convert(book) for book in books]
    with ThreadPoolExecutor(max_workers=4) as pool:
        for _ in range(3):
            assert list(pool.map(gridwain.convert, books)) == serial


def test_the_gil_is_released_while_converting(tmp_path):
    # The conversion writes more than a pipe holds into a pipe that only another Python
    # thread reads: holding the GIL would deadlock, which the child's timeout turns into a
    # failure.
    script = textwrap.dedent(
        """
        import os, sys, threading, gridwain
        book, pipe = sys.argv[1], sys.argv[2]
        os.mkfifo(pipe)
        received = []
        reader = threading.Thread(target=lambda: received.append(open(pipe).read()))
        reader.start()
        gridwain.convert(book, 1, pipe)
        reader.join()
        print(received[0], end="")
        """
    )
    big = workbook(("Big", [[n, "filler text"] for n in range(20000)]))
    (tmp_path / "book.xlsx").write_bytes(big)
    child = subprocess.run(
        [sys.executable, "-c", script, str(tmp_path / "book.xlsx"), str(tmp_path / "pipe")],
        capture_output=True, text=True, timeout=30,
    )
    assert child.returncode == 0, child.stderr
    assert child.stdout == gridwain.convert(big)


# ---- Python's own values ---------------------------------------------------------------


@pytest.mark.parametrize(
    "keywords, same_as",
    [
        ({"delimiter": "\t"}, {"delimiter": "tab"}),
        ({"lineterminator": "\r\n"}, {"lineterminator": "\\r\\n"}),
        ({"lineterminator": "\r"}, {"lineterminator": "\\r"}),
        ({"sheetdelimiter": "\f"}, {"sheetdelimiter": "\\f"}),
        ({"sheetdelimiter": "="}, {"sheetdelimiter": "x61"}),
        ({"sheetdelimiter": "€"}, {"sheetdelimiter": "x8364"}),
    ],
)
def test_real_characters_mean_what_the_command_line_spells(keywords, same_as):
    assert gridwain.convert(BOOK, 0, **keywords) == gridwain.convert(BOOK, 0, **same_as)
    assert gridwain.convert(BOOK, 0, **keywords) != gridwain.convert(BOOK, 0)


def text_file(tmp_path):
    return open(tmp_path / "text.csv", "w", encoding="utf-8", newline="")


def binary_file(tmp_path):
    return open(tmp_path / "binary.csv", "wb")


@pytest.mark.parametrize(
    "make_target, keywords, encoding",
    [
        (lambda tmp: io.StringIO(), {}, None),
        (lambda tmp: io.BytesIO(), {}, "utf-8"),
        (lambda tmp: io.BytesIO(), {"outputencoding": "utf-16"}, "utf-16"),
        (text_file, {}, None),
        (binary_file, {"outputencoding": "utf-8-sig"}, "utf-8-sig"),
        (lambda tmp: open(tmp / "raw.csv", "wb", buffering=0), {}, "utf-8"),
    ],
    ids=["StringIO", "BytesIO", "BytesIO utf-16", "text file", "binary file utf-8-sig", "unbuffered file"],
)
@pytest.mark.parametrize("sheet", [1, 0])
def test_file_objects_receive_the_text_or_its_encoding(tmp_path, make_target, keywords, encoding, sheet):
    # Wide enough that the text crosses the writer's chunks, with characters of every
    # UTF-8 length, so that a character cut between two chunks would show.
    rows = [[f"é{n}€😀" * 20, n] for n in range(3000)]
    book = workbook(("Wide", rows), ("Data", ROWS))
    expected = gridwain.convert(book, sheet, **keywords)
    target = make_target(tmp_path)
    with target:
        assert gridwain.convert(book, sheet, target, **keywords) is None
        if isinstance(target, (io.StringIO, io.BytesIO)):
            written = target.getvalue()
        else:
            target.flush()
            written = pathlib.Path(target.name).read_bytes()
            written = written if encoding else written.decode("utf-8")
    assert written == (expected.encode(encoding) if encoding else expected)


def test_a_failing_write_raises_its_own_error_after_the_conversion_stops():
    class Full(io.RawIOBase):
        def writable(self):
            return True

        def write(self, data):
            raise OSError(28, "No space left on device")

    with pytest.raises(OSError, match="No space left"):
        gridwain.convert(BOOK, 1, Full())


@pytest.mark.parametrize(
    "call, kind, message",
    [
        (lambda tmp: gridwain.convert(str(tmp / "book.xlsx") + "\0.other"), ValueError, "embedded null byte"),
        (lambda tmp: gridwain.convert(BOOK, 1, str(tmp / "x") + "\0.csv"), ValueError, "embedded null byte"),
        (lambda tmp: gridwain.sheets(os.fsencode(tmp / "book.xlsx").decode() + "\0"), ValueError, "null"),
        (lambda tmp: gridwain.convert(BOOK, 2**31), gridwain.OptionError, "out of range"),
        (lambda tmp: gridwain.convert(BOOK, -(2**70)), gridwain.OptionError, "out of range"),
        (lambda tmp: gridwain.convert(BOOK, 1.0), TypeError, "sheet"),
        (lambda tmp: gridwain.convert(BOOK, delimiter="\udcff"), gridwain.OptionError, "delimiter"),
        (lambda tmp: gridwain.convert(BOOK, include_sheet_pattern=["a", "\ud800"]), gridwain.OptionError, "include"),
        (lambda tmp: gridwain.convert(BOOK, dateformat=b"%Y"), TypeError, "dateformat"),
        (lambda tmp: gridwain.convert(BOOK, 1, 42), TypeError, "target"),
        (lambda tmp: gridwain.convert(open(tmp / "book.xlsx")), TypeError, "binary"),
        (lambda tmp: gridwain.convert(io.StringIO("PK")), TypeError, "binary"),
        (lambda tmp: gridwain.read_all(open(tmp / "book.xlsx", encoding="latin-1")), TypeError, "binary"),
        (lambda tmp: gridwain.read_all(open(tmp / "book.xlsx", encoding="utf-8")), TypeError, "binary"),
        (lambda tmp: gridwain.to_pandas(BOOK, bogus=1), TypeError, r"^to_pandas\(\) got an unexpected"),
        (lambda tmp: gridwain.read_all(BOOK, bogus=1), TypeError, r"^read_all\(\) got an unexpected"),
    ],
    ids=["NUL in source", "NUL in target", "NUL in sheets", "sheet 2**31", "sheet -2**70", "float sheet",
         "lone surrogate", "surrogate in a list", "bytes value", "number as target", "text file source",
         "StringIO source", "read_all of a latin-1 text file", "read_all of a UTF-8 text file",
         "to_pandas keyword", "read_all keyword"],
)
def test_values_python_cannot_pass_on_raise_python_errors(tmp_path, call, kind, message):
    (tmp_path / "book.xlsx").write_bytes(BOOK)
    with pytest.raises(kind, match=message) as raised:
        call(tmp_path)
    assert not isinstance(raised.value, RuntimeError)
    assert sorted(os.listdir(tmp_path)) == ["book.xlsx"]


def test_a_path_that_is_not_utf8_stays_in_the_message(tmp_path):
    name = os.fsdecode(b"\xff\xfe-book.xlsx")
    (tmp_path / name).write_bytes(b"not a workbook")
    with pytest.raises(gridwain.InvalidXlsxFileException) as raised:
        gridwain.convert(tmp_path / name)
    assert str(raised.value).endswith(name)
    assert os.fsencode(str(raised.value)).endswith(b"\xff\xfe-book.xlsx")


# ---- documentation at run time ---------------------------------------------------------


@pytest.mark.parametrize("function", [gridwain.convert, gridwain.rows, gridwain.read_all, gridwain.to_pandas])
def test_functions_show_every_option_with_its_default(function):
    parameters = inspect.signature(function).parameters
    for name, default in DEFAULTS.items():
        assert parameters[name].kind is inspect.Parameter.KEYWORD_ONLY
        assert parameters[name].default == default
    assert function.__doc__ and "source" in parameters
    assert "delimiter=','" in pydoc.render_doc(function)


@pytest.mark.parametrize(
    "name", [name for name in gridwain.__all__ if callable(getattr(gridwain, name)) and not isinstance(getattr(gridwain, name), type)]
)
def test_every_public_function_has_a_signature_and_a_docstring(name):
    function = getattr(gridwain, name)
    assert list(inspect.signature(function).parameters)
    assert function.__doc__ and name in pydoc.render_doc(function)


@pytest.mark.parametrize("name", [name for name in gridwain.__all__ if isinstance(getattr(gridwain, name), type)])
def test_every_public_class_has_a_docstring(name):
    assert getattr(gridwain, name).__doc__


def endless_book():
    """200,000 references to a string of 64 KiB: gigabytes of CSV, minutes to write."""
    rows = "".join(f'<row r="{r}"><c r="A{r}" t="s"><v>0</v></c></row>' for r in range(1, 200001))
    return workbook(
        ("S", []),
        parts={
            "xl/worksheets/sheet1.xml": f'<worksheet xmlns="{MAIN}"><sheetData>{rows}</sheetData></worksheet>',
            "xl/sharedStrings.xml": f'<sst xmlns="{MAIN}"><si><t>{"x" * 65536}</t></si></sst>',
            "[Content_Types].xml": (
                '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                '<Override PartName="/xl/workbook.xml" '
                'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                '<Override PartName="/xl/sharedStrings.xml" '
                'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
                "</Types>"
            ),
        },
    )


def run_on_endless_book(tmp_path, script):
    """Runs `script` in a child interpreter given the endless book's path and an empty
    folder; returns the finished child and the folder."""
    (tmp_path / "book.xlsx").write_bytes(endless_book())
    out = tmp_path / "out"
    out.mkdir()
    child = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(script), str(tmp_path / "book.xlsx"), str(out)],
        capture_output=True, text=True, timeout=120,
    )
    return child, out


def test_an_exit_during_a_conversion_leaves_no_temporary_file(tmp_path):
    # Still being written on a daemon thread (as a time bound leaves one) when the
    # interpreter exits.
    child, out = run_on_endless_book(
        tmp_path,
        """
        import os, sys, threading, time
        import gridwain
        book, folder = sys.argv[1:]
        target = os.path.join(folder, "book.csv")
        threading.Thread(target=gridwain.convert, args=(book, 1, target), daemon=True).start()
        for _ in range(6000):
            if os.listdir(folder):
                break
            time.sleep(0.01)
        print(len(os.listdir(folder)))
        """,
    )
    assert (child.returncode, child.stdout) == (0, "1\n"), child.stderr
    assert os.listdir(out) == []


class Counting(io.RawIOBase):
    """A binary file that counts the bytes it is given, and keeps none."""

    taken = 0

    def writable(self):
        return True

    def write(self, data):
        self.taken += len(data)
        return len(data)


@pytest.mark.parametrize("target", ["path", "stream", "returned"])
def test_a_set_stop_event_stops_the_conversion_part_way(tmp_path, target):
    stop, sink = threading.Event(), Counting()
    threading.Timer(0.2, stop.set).start()
    started = time.monotonic()
    with pytest.raises(gridwain.Stopped, match="the conversion was stopped$"):
        gridwain.convert(
            endless_book(), 1, {"path": str(tmp_path / "out.csv"), "stream": sink, "returned": None}[target], stop=stop
        )
    assert time.monotonic() - started < 20  # of minutes
    assert os.listdir(tmp_path) == []  # no file, no temporary one
    assert target != "stream" or sink.taken > 0  # a stream keeps what it was given


def test_a_stop_without_is_set_is_refused_before_anything_is_written(tmp_path):
    with pytest.raises(TypeError, match="stop must be None or an event"):
        gridwain.convert(BOOK, 1, str(tmp_path / "out.csv"), stop=True)
    assert os.listdir(tmp_path) == []


def test_a_conversion_in_an_exit_handler_ends(tmp_path):
    # Registered before the import, the handler runs after the module's own exit handler:
    # a conversion's thread of its own could no longer take the GIL to call write().
    (tmp_path / "book.xlsx").write_bytes(BOOK)
    script = """
        import atexit, io, sys, threading
        def convert_at_exit():
            import gridwain
            out = io.StringIO()
            gridwain.convert(sys.argv[1], target=out, stop=threading.Event())
            print("converted", len(out.getvalue()) > 0, flush=True)
        atexit.register(convert_at_exit)
        import gridwain
        """
    child = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(script), str(tmp_path / "book.xlsx")],
        capture_output=True, text=True, timeout=30,
    )
    assert (child.returncode, child.stdout) == (0, "converted True\n"), child.stderr


def test_ctrl_c_stops_to_pandas_part_way(tmp_path):
    child, _ = run_on_endless_book(
        tmp_path,
        """
        import os, signal, sys, threading, time
        import gridwain
        threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
        started = time.monotonic()
        try:
            gridwain.to_pandas(sys.argv[1])
        except KeyboardInterrupt:
            print("interrupted", time.monotonic() - started < 5)
        """,
    )
    assert (child.returncode, child.stdout) == (0, "interrupted True\n"), child.stderr


def test_ctrl_c_stops_a_conversion_on_the_main_thread(tmp_path):
    child, out = run_on_endless_book(
        tmp_path,
        """
        import os, signal, sys, threading, time
        import gridwain
        book, folder = sys.argv[1:]
        threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
        started = time.monotonic()
        try:
            gridwain.convert(book, 1, os.path.join(folder, "book.csv"))
        except KeyboardInterrupt:
            print("interrupted", time.monotonic() - started < 20)
        """,
    )
    assert (child.returncode, child.stdout) == (0, "interrupted True\n"), child.stderr
    assert os.listdir(out) == []
