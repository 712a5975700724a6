"""Records as lists of str: exactly the fields of the CSV, without the CSV text."""

import collections
import csv
import io
import os
import subprocess
import sys
import textwrap
import tracemalloc

import pytest

import gridwain
from workbooks import MAIN, workbook

MERGED = workbook(
    ("Merged", [["a", "b", "c"], ["d", "", ""]]),
    parts={
        "xl/worksheets/sheet1.xml": (
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<dimension ref="A1:D4"/><sheetData>'
            '<row r="1"><c r="A1" t="inlineStr"><is><t>top\nleft</t></is></c><c r="C1"><v>3</v></c></row>'
            '<row r="3"><c r="B3" t="inlineStr"><is><t>say "hi", then</t></is></c></row>'
            "</sheetData>"
            '<mergeCells count="1"><mergeCell ref="A1:B2"/></mergeCells></worksheet>'
        )
    },
)
# Enough records for several batches, a few rows longer than the rest, an empty row.
LONG = workbook(("Long", [[n, f"text {n}", n / 8] + (["wide"] * 4 if n % 997 == 0 else []) for n in range(9000)] + [[]] + [[""]]))
SHEETS = workbook(("One", [["1"]]), ("Two", []), ("Hidden", [["h"]], "hidden"), ("Three", [[3, "x"]]))


def csv_records(text, delimiter=","):
    return list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter))


@pytest.mark.parametrize(
    "book, keywords",
    [
        (MERGED, {}),
        (MERGED, {"merge_cells": True}),
        (MERGED, {"ignoreempty": True, "skipemptycolumns": True}),
        (MERGED, {"escape": True}),
        (MERGED, {"no_line_breaks": True, "quoting": "all", "delimiter": ";"}),
        (LONG, {}),
        (LONG, {"floatformat": "%.3f", "ignoreempty": True}),
        (SHEETS, {}),
    ],
)
def test_rows_are_the_fields_of_the_csv(book, keywords):
    expected = csv_records(gridwain.convert(book, 1, **keywords), delimiter=keywords.get("delimiter", ","))
    assert list(gridwain.rows(book, **keywords)) == expected
    assert all(type(field) is str for row in gridwain.rows(book, **keywords) for field in row)


@pytest.mark.parametrize("sheet, expected", [("Three", [["3", "x"]]), (2, []), ("Hidden", [["h"]])])
def test_rows_of_a_sheet_by_name_or_number(sheet, expected):
    assert list(gridwain.rows(SHEETS, sheet)) == expected


@pytest.mark.parametrize(
    "keywords, expected",
    [
        ({}, [("One", [["1"]]), ("Two", []), ("Hidden", [["h"]]), ("Three", [["3", "x"]])]),
        ({"exclude_hidden_sheets": True}, [("One", [["1"]]), ("Two", []), ("Three", [["3", "x"]])]),
        ({"include_sheet_pattern": "^T"}, [("Two", []), ("Three", [["3", "x"]])]),
    ],
)
def test_read_all_gives_every_selected_sheet_with_its_rows(keywords, expected):
    result = gridwain.read_all(SHEETS, **keywords)
    assert [(sheet.name, rows) for sheet, rows in result] == expected
    assert all(isinstance(sheet, gridwain.Sheet) for sheet, _ in result)


def test_read_all_reads_a_stream_source_once(tmp_path):
    # It lists the sheets and reads their records: a file object, standard input or a FIFO
    # must be read once, whole, for both.
    expected = [(sheet.name, rows) for sheet, rows in gridwain.read_all(SHEETS)]
    assert [(sheet.name, rows) for sheet, rows in gridwain.read_all(io.BytesIO(SHEETS))] == expected
    (tmp_path / "book.xlsx").write_bytes(SHEETS)
    script = textwrap.dedent(
        """
        import os, sys, threading, gridwain
        source = sys.argv[1]
        if source != "-":
            os.mkfifo(source)
            threading.Thread(target=lambda: open(source, "wb").write(open(sys.argv[2], "rb").read())).start()
        print([(sheet.name, rows) for sheet, rows in gridwain.read_all(source)])
        """
    )
    for source in ["-", str(tmp_path / "pipe")]:
        with open(tmp_path / "book.xlsx", "rb") as stdin:
            child = subprocess.run([sys.executable, "-c", script, source, str(tmp_path / "book.xlsx")],
                                   stdin=stdin, capture_output=True, text=True, timeout=30)
        assert child.returncode == 0, child.stderr
        assert child.stdout == f"{expected}\n"


DAEMON_AT_EXIT = """
import io, sys, threading, time, gridwain
book, kind = sys.argv[1], sys.argv[2]
work = {"rows": lambda: list(gridwain.rows(book)), "to_pandas": lambda: gridwain.to_pandas(book),
        "text stream": lambda: gridwain.convert(book, 1, io.StringIO())}[kind]
started = threading.Event()
threading.Thread(target=lambda: (started.set(), work()), daemon=True).start()
started.wait()
time.sleep(0.05)
print("exit")
"""


@pytest.fixture(scope="module")
def long_book(tmp_path_factory):
    path = tmp_path_factory.mktemp("long") / "long.xlsx"
    path.write_bytes(workbook(("Long", [[n, "text", n / 7] for n in range(150000)])))
    return path


@pytest.mark.parametrize("kind", ["rows", "to_pandas", "text stream"])
def test_the_interpreter_exits_cleanly_while_a_daemon_thread_reads(long_book, kind):
    # Taking the GIL back during the exit ends a thread by an unwinding C++ may not see: the
    # process aborted. The daemon thread now waits for the process to end instead.
    for _ in range(3):
        child = subprocess.run([sys.executable, "-c", DAEMON_AT_EXIT, str(long_book), kind],
                               capture_output=True, text=True, timeout=60)
        assert (child.returncode, child.stdout) == (0, "exit\n"), child.stderr


def test_records_before_a_failure_come_first():
    damaged = workbook(("S", []), parts={"xl/worksheets/sheet1.xml": (
        '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
        '<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row><row r="3"><c')})
    received = []
    with pytest.raises(gridwain.XmlError):
        for row in gridwain.rows(damaged):
            received.append(row)
    assert received == [["1"], ["2"]]


@pytest.mark.parametrize(
    "call, kind",
    [
        (lambda: next(gridwain.rows(SHEETS, 0)), ValueError),
        (lambda: next(gridwain.rows(SHEETS, "Nowhere")), gridwain.SheetNotFoundException),
        (lambda: next(gridwain.rows(SHEETS, 9)), gridwain.XlsxValueError),
        (lambda: next(gridwain.rows(b"not a workbook")), gridwain.InvalidXlsxFileException),
        (lambda: next(gridwain.rows(SHEETS, delimiter="ab")), gridwain.OptionError),
        (lambda: next(gridwain.rows(SHEETS, sheetname="One")), TypeError),
    ],
)
def test_rows_refuse_what_convert_refuses(call, kind):
    with pytest.raises(kind):
        call()


def test_a_reading_left_unfinished_ends_and_frees_its_thread():
    def threads():
        return len(os.listdir("/proc/self/task"))

    # More records than the queue holds: the reading thread waits for room when left.
    big = workbook(("Big", [[n] for n in range(40000)]))
    before = threads()
    for _ in range(20):
        started = gridwain.rows(big)
        assert next(started) == ["0"]
        assert threads() > before
        started.close()
    assert threads() == before
    assert len(list(gridwain.rows(big))) == 40000


def test_rows_padded_to_the_last_column_come_a_few_at_a_time():
    # 300 records of 16,384 fields each, all empty but the last: hardly any text, and one
    # batch of them all would hold 300 lists of 16,384 places, 39 MB.
    body = "".join(f'<row r="{r}"><c r="XFD{r}"><v>{r}</v></c></row>' for r in range(1, 301))
    sheet = f'<worksheet xmlns="{MAIN}"><sheetData>{body}</sheetData></worksheet>'
    book = workbook(("Wide", []), parts={"xl/worksheets/sheet1.xml": sheet})
    tracemalloc.start()
    try:
        shapes = [(len(row), row[-1], any(row[:-1])) for row in gridwain.rows(book)]
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert shapes == [(16384, str(r), False) for r in range(1, 301)]
    assert peak < 8 << 20


@pytest.mark.parametrize(
    "rows, header, columns, values",
    [
        ([["a", "b", "c"], [1], [2, 3]], True, ["a", "b", "c"], [["1", "", ""], ["2", "3", ""]]),
        ([["a"], [1, 2, 3]], True, ["a", "", ""], [["1", "2", "3"]]),
        ([["a", "b"]], True, ["a", "b"], []),
        ([["a"], [1, 2]], False, [0, 1], [["a", ""], ["1", "2"]]),
    ],
    ids=["header wider", "records wider", "header alone", "no header"],
)
def test_to_pandas_pads_the_narrower_side(rows, header, columns, values):
    pytest.importorskip("pandas")
    frame = gridwain.to_pandas(workbook(("S", rows)), header=header)
    assert list(frame.columns) == columns
    assert frame.values.tolist() == values


def frame_of_rows(records, header):
    """The frame to_pandas stands for, built plainly from rows(): the narrower side
    padded with "", every column of dtype object."""
    import pandas

    names = records[0] if header and records else None
    body = records[1:] if names is not None else records
    width = max([len(names or [])] + [len(record) for record in body])
    columns = {i: [record[i] if i < len(record) else "" for record in body] for i in range(width)}
    frame = pandas.DataFrame(columns, dtype=object)
    if names is not None:
        frame.columns = names + [""] * (width - len(names))
    return frame


# Fields that repeat over more records than one round of the text cache, among
# others that never do, and equal texts in different columns.
REPEATED = workbook(("Repeated", [[f"k{n % 7}", f"v{n % 5000}", n, "ü" if n % 2 else "é", f"k{n % 3}"] for n in range(9000)]))


@pytest.mark.parametrize(
    "book",
    [
        LONG,
        REPEATED,
        MERGED,
        workbook(("Empty", [])),
        workbook(("Ragged", [["a"], [1, 2, 3], [], ["x", "y"], [4] * 6])),
        workbook(("Same names", [["a", "a", "b", "a"], [1, 2, 3, 4], ["a", "a"]])),
        workbook(("Unicode", [["名前", "Zürich"], ["東京", "🙂 smile"], ["東京", "Zürich"], ["é" * 40, ""]])),
        workbook(("Header only", [["only", "the", "names"]])),
    ],
    ids=["long", "repeated", "merged", "empty sheet", "ragged", "duplicate names", "unicode", "header only"],
)
@pytest.mark.parametrize("header", [True, False], ids=["header", "no header"])
def test_to_pandas_is_the_frame_of_the_rows(book, header):
    pandas = pytest.importorskip("pandas")
    expected = frame_of_rows(list(gridwain.rows(book)), header)
    frame = gridwain.to_pandas(book, header=header)
    pandas.testing.assert_frame_equal(frame, expected, check_exact=True)
    assert all(type(field) is str for field in frame.to_numpy().ravel())


def pandas_cells(book):
    pytest.importorskip("pandas")
    return gridwain.to_pandas(book, header=False).to_numpy()


@pytest.mark.parametrize(
    "read", [pandas_cells, lambda book: list(gridwain.rows(book))], ids=["to_pandas", "rows"]
)
def test_reused_texts_hold_one_reference_a_cell(read):
    """Reused texts are counted once per cell that holds them, however many columns and
    records share one str: too few would free a str that cells still show."""
    cells = read(REPEATED)
    held = collections.Counter(id(field) for record in cells for field in record)
    assert max(held.values()) > 1000  # texts were reused, or the check shows nothing
    # Texts of one character may be interpreter-wide singletons, held elsewhere as well.
    texts = {id(field): field for record in cells for field in record if len(field) > 1}
    control = "".join(["not", "held"])  # held by `texts` alone, like the cells' texts
    texts[id(control)] = control
    control = id(control)
    references = {key: sys.getrefcount(text) - held[key] for key, text in texts.items()}
    assert set(references.values()) == {references[control]}


def test_without_pandas_or_numpy_only_to_pandas_is_missing(tmp_path):
    script = textwrap.dedent(
        """
        import sys
        sys.modules["pandas"] = sys.modules["numpy"] = None  # their imports fail
        import gridwain
        book = open(sys.argv[1], "rb").read()
        assert gridwain.convert(book) == "1\\n"
        assert list(gridwain.rows(book)) == [["1"]]
        assert [sheet.name for sheet, _ in gridwain.read_all(book)] == ["One", "Two", "Hidden", "Three"]
        try:
            gridwain.to_pandas(book)
        except ImportError:
            print("to_pandas needs pandas")
        """
    )
    (tmp_path / "book.xlsx").write_bytes(SHEETS)
    child = subprocess.run([sys.executable, "-c", script, str(tmp_path / "book.xlsx")], capture_output=True, text=True, timeout=60)
    assert (child.returncode, child.stdout) == (0, "to_pandas needs pandas\n"), child.stderr
