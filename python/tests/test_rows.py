"""Records as lists of str: exactly the fields of the CSV, without the CSV text."""

import csv
import io
import os

import pytest

import gridwain
from workbooks import workbook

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


@pytest.mark.parametrize("header", [True, False])
def test_to_pandas_holds_the_rows(header):
    pandas = pytest.importorskip("pandas")
    expected = list(gridwain.rows(LONG))
    width = max(map(len, expected))
    padded = [row + [""] * (width - len(row)) for row in expected]
    frame = gridwain.to_pandas(LONG, header=header)
    assert isinstance(frame, pandas.DataFrame)
    if header:
        assert list(frame.columns) == padded[0]
        padded = padded[1:]
    assert frame.values.tolist() == padded
