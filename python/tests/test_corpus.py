"""The module against the command line's expected output on the shared corpus of
real-world workbooks, for each of the four option sets, from a path and from bytes."""

import csv
import pathlib
import re
import shlex

import pytest

import gridwain

SHARED = pathlib.Path(__file__).resolve().parents[3] / "shared"
CORPUS = SHARED / "corpus"
EXPECTED = SHARED / "corpus-expected"
# Where the recorded outputs keep a fault the converter mends, what it does instead.
DEPARTURES = pathlib.Path(__file__).resolve().parents[2] / "tests" / "functional" / "corpus-departures"

# The option sets as keywords; test_option_sets_are_the_command_line_words checks them
# against the command-line words of the expected output's README.
OPTION_SETS = {
    "sheet1": (1, {}),
    "all": (0, {}),
    "all-merge-links-escape": (0, {"merge_cells": True, "hyperlinks": True, "escape": True}),
    "all-overrides": (
        0,
        {
            "ignoreempty": True,
            "skipemptycolumns": True,
            "quoting": "nonnumeric",
            "dateformat": "%Y/%m/%d %H:%M:%S",
            "timeformat": "%H.%M.%S",
            "floatformat": "%.4f",
        },
    ),
}


def command_line_sets():
    text = (EXPECTED / "README.md").read_text()
    found = re.findall(r"^\| ([\w-]+) \| `(.*)` \|$", text, re.MULTILINE)
    return {name: [] if words == "(none)" else shlex.split(words) for name, words in found}


def test_option_sets_are_the_command_line_words():
    defaults = gridwain.parse_command_line([])[1]
    parsed = {}
    for name, words in command_line_sets().items():
        sheet, keywords = gridwain.parse_command_line(words)
        parsed[name] = (sheet, {key: value for key, value in keywords.items() if value != defaults[key]})
    assert parsed == OPTION_SETS


def read_table(folder):
    with open(folder / "expected.tsv", newline="") as table:
        rows = list(csv.DictReader(table, delimiter="\t"))
    for row in rows:
        row["stdout"] = folder / row["stdout"] if row["stdout"] else None
    return rows


def expectations():
    # Read at collection, so that a missing corpus fails the run instead of leaving it empty.
    departures = {(row["file"], row["set"]): row for row in read_table(DEPARTURES)}
    for row in read_table(EXPECTED):
        row = departures.get((row["file"], row["set"]), row)
        yield pytest.param(row, id=f"{row['file']}-{row['set']}")


@pytest.mark.parametrize("row", expectations())
def test_conversion_equals_the_command_line(row, monkeypatch):
    # Run as the command line was: from the corpus folder, on the bare file name, which
    # messages repeat.
    monkeypatch.chdir(CORPUS)
    sheet, keywords = OPTION_SETS[row["set"]]
    path = pathlib.Path(row["file"])
    if row["status"] == "0":
        expected = row["stdout"].read_bytes() if row["stdout"] else b""
        assert gridwain.convert(path, sheet, **keywords).encode("utf-8", "surrogateescape") == expected
        assert gridwain.convert(path.read_bytes(), sheet, **keywords).encode("utf-8", "surrogateescape") == expected
        return
    with pytest.raises(gridwain.Error) as raised:
        gridwain.convert(path, sheet, **keywords)
    if row["stderr"] not in ("", "other failure"):
        assert str(raised.value) == row["stderr"].removeprefix("gridwain: ")
    with pytest.raises(gridwain.Error):
        gridwain.convert(path.read_bytes(), sheet, **keywords)
