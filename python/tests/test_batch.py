"""Batch conversion: where outputs go, and runs on a local Dask cluster."""

import json
import os
import subprocess
import sys

import pytest

import gridwain
from gridwain import batch
from workbooks import workbook


def make_tree(root, files):
    for name, content in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)


# ---- planning -------------------------------------------------------------------------

TREE = ["in/a/x.xlsx", "in/a/x.xlsm", "in/b/x.xlsx", "in/c.xlsx", "in/out/old.csv", "other/d.xlsx"]


@pytest.mark.parametrize(
    "inputs, out, sheet, expected",
    [
        (["in"], "out", 1, {"in/a/x.xlsm": "out/a/x.csv", "in/a/x.xlsx": None, "in/b/x.xlsx": "out/b/x.csv",
                            "in/c.xlsx": "out/c.csv", "in/out/old.csv": "out/out/old.csv"}),
        (["in/a/x.xlsx", "in/b/x.xlsx"], "out", 1, {"in/a/x.xlsx": "out/a/x.csv", "in/b/x.xlsx": "out/b/x.csv"}),
        (["in/*/x.xlsx", "in/c.xlsx"], "out", 1, {"in/a/x.xlsx": "out/a/x.csv", "in/b/x.xlsx": "out/b/x.csv",
                                                  "in/c.xlsx": "out/c.csv"}),
        (["in/b", "other"], "out", 1, {"in/b/x.xlsx": "out/in/b/x.csv", "other/d.xlsx": "out/other/d.csv"}),
        (["in/c.xlsx", "in/c.xlsx"], "out", 0, {"in/c.xlsx": "out/c"}),
        (["in/b", "in/out"], "in/out", "Data", {"in/b/x.xlsx": "in/out/b/x.csv"}),
        (["in/out/old.csv"], "in/out", 1, {"in/out/old.csv": None}),
        (["in/nothing*"], "out", 1, {"in/nothing*": None}),
    ],
    ids=["tree", "same names", "glob", "two trees", "all sheets", "output inside input", "output over its input",
         "no match"],
)
def test_outputs_mirror_the_inputs_and_never_clash(tmp_path, monkeypatch, inputs, out, sheet, expected):
    monkeypatch.chdir(tmp_path)
    make_tree(tmp_path, {name: b"" for name in TREE})
    jobs, outcomes = batch.plan(inputs, out, sheet)
    planned = {os.path.relpath(job.source): os.path.relpath(job.output) for job in jobs}
    refused = {os.path.relpath(outcome.input): None for outcome in outcomes}
    assert {**planned, **refused} == expected
    assert all(outcome.status == "failed" and outcome.reason for outcome in outcomes)


# ---- runs on a local cluster ----------------------------------------------------------


def run_batch(tmp_path, *words):
    package_parent = os.path.dirname(os.path.dirname(gridwain.__file__))
    environment = {**os.environ, "PYTHONPATH": package_parent}
    return subprocess.run(
        [sys.executable, "-m", "gridwain.batch", *words],
        cwd=tmp_path, env=environment, capture_output=True, text=True, timeout=120,
    )


def report(tmp_path):
    lines = (tmp_path / "out" / batch.REPORT_NAME).read_text().splitlines()
    return {os.path.relpath(entry["input"], tmp_path): entry for entry in map(json.loads, lines)}


def files_below(folder):
    return sorted(str(path.relative_to(folder)) for path in folder.rglob("*") if path.is_file())


def test_a_folder_with_failures_converts_the_rest_and_skips_it_when_run_again(tmp_path):
    workbooks = {
        "in/good.xlsx": workbook(("Data", [["good", 1.5]])),
        "in/a/same.xlsx": workbook(("Data", [["a", 1]])),
        "in/b/same.xlsx": workbook(("Data", [["b", 2]])),
    }
    make_tree(tmp_path, workbooks)
    make_tree(tmp_path, {
        "in/notes.txt": b"not a workbook",
        "in/b/damaged.xlsx": workbook(("Data", [["x"]]), parts={"xl/worksheets/sheet1.xml": "<worksheet><sheetData><row>"}),
    })

    def expected_csv(name):
        return gridwain.convert(tmp_path / name, delimiter="x59")

    first = run_batch(tmp_path, "in", "--out", "out", "--workers", "2", "--", "-d", "x59")
    assert first.returncode == 1, first.stderr
    assert files_below(tmp_path / "out") == ["a/same.csv", "b/same.csv", "good.csv", batch.REPORT_NAME]
    for name in workbooks:
        output = tmp_path / "out" / os.path.relpath(name, "in").replace(".xlsx", ".csv")
        assert output.read_text() == expected_csv(name)
    entries = report(tmp_path)
    assert {name: (entry["status"], entry["kind"]) for name, entry in entries.items()} == {
        "in/good.xlsx": ("converted", ""),
        "in/a/same.xlsx": ("converted", ""),
        "in/b/same.xlsx": ("converted", ""),
        "in/notes.txt": ("failed", "InvalidXlsxFileException"),
        "in/b/damaged.xlsx": ("failed", "XmlError"),
    }
    assert "in/notes.txt" in first.stdout and "in/b/damaged.xlsx" in first.stdout

    # A changed input is converted again; the outputs that are up to date are left alone.
    kept = (tmp_path / "out/b/same.csv").stat().st_mtime_ns
    (tmp_path / "in/a/same.xlsx").write_bytes(workbook(("Data", [["a", "changed"]])))
    later = (tmp_path / "out/a/same.csv").stat().st_mtime + 10
    os.utime(tmp_path / "in/a/same.xlsx", (later, later))
    second = run_batch(tmp_path, "in", "--out", "out", "--workers", "2", "--", "-d", "x59")
    assert second.returncode == 1, second.stderr
    assert {name: entry["status"] for name, entry in report(tmp_path).items()} == {
        "in/good.xlsx": "skipped",
        "in/a/same.xlsx": "converted",
        "in/b/same.xlsx": "skipped",
        "in/notes.txt": "failed",
        "in/b/damaged.xlsx": "failed",
    }
    assert (tmp_path / "out/a/same.csv").read_text() == expected_csv("in/a/same.xlsx")
    assert (tmp_path / "out/b/same.csv").stat().st_mtime_ns == kept


@pytest.mark.parametrize(
    "words",
    [["in", "--out", "out", "--", "-d", "ab"], ["in", "--out", "out", "--", "extra.xlsx"],
     ["in", "--out", "out", "--scheduler", "tcp://127.0.0.1:1", "--workers", "2"], ["in"]],
    ids=["bad option value", "file among the options", "workers with a scheduler", "no --out"],
)
def test_usage_errors_stop_before_any_work(tmp_path, monkeypatch, words):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(SystemExit) as raised:
        batch.main(words)
    assert raised.value.code == 2
    assert not (tmp_path / "out").exists()
