"""Batch conversion: where outputs go, and runs on a local Dask cluster."""

import itertools
import json
import os
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import pytest

import gridwain
from gridwain import batch
from workbooks import MAIN, workbook

BOOK = workbook(("Data", [["a", 1]]), ("Notes", [["n"]]))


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
        (["in/b", "in/out"], "in/out", "Data", {"in/b/x.xlsx": "in/out/b/x.csv", "in/out": None}),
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


@pytest.mark.parametrize("inputs", [["in"], ["in/a/S1.xlsx", "in/a.xlsx"]], ids=["outer first", "inner first"])
def test_every_sheet_outputs_never_nest(tmp_path, monkeypatch, inputs):
    # Each output directory is put in place whole: one holding another's would replace it.
    monkeypatch.chdir(tmp_path)
    make_tree(tmp_path, {"in/a.xlsx": b"", "in/a/S1.xlsx": b""})
    jobs, outcomes = batch.plan(inputs, "out", 0)
    [job], [outcome] = jobs, outcomes
    assert os.path.relpath(job.source) == ("in/a.xlsx" if inputs == ["in"] else "in/a/S1.xlsx")
    assert outcome.status == "failed" and "output" in outcome.reason and "in/a" in outcome.reason


@pytest.mark.parametrize(
    "tree, inputs, out, refused",
    [
        (["data/2023.xlsx", "data/2023/jan.xlsx"], ["data/2023.xlsx", "data/2023"], "data", "data/2023.xlsx"),
        (["work/in/in.xlsx", "work/in/other.xlsx"], ["work/in"], "work", "work/in/in.xlsx"),
    ],
    ids=["a workbook beside its folder", "the input directory's own name"],
)
def test_an_every_sheet_output_never_replaces_a_directory_of_inputs(tmp_path, monkeypatch, tree, inputs, out,
                                                                    refused):
    # Put in place whole, the output directory would have removed the inputs inside it.
    monkeypatch.chdir(tmp_path)
    make_tree(tmp_path, {name: b"" for name in tree})
    jobs, outcomes = batch.plan(inputs, out, 0)
    assert [os.path.relpath(outcome.input) for outcome in outcomes] == [refused]
    assert "which holds inputs" in outcomes[0].reason
    assert sorted(os.path.relpath(job.source) for job in jobs) == sorted(set(tree) - {refused})


def test_a_workbook_keeps_its_output_from_another_file_of_its_name(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    make_tree(tmp_path, {"in/report.pdf": b"", "in/report.xlsx": b""})
    jobs, outcomes = batch.plan(["in"], "out", 1)
    assert [os.path.relpath(job.source) for job in jobs] == ["in/report.xlsx"]
    assert [os.path.relpath(outcome.input) for outcome in outcomes] == ["in/report.pdf"]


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


def test_a_scheduler_out_of_reach_fails_in_one_line(tmp_path, monkeypatch):
    make_tree(tmp_path, {"in/book.xlsx": BOOK})
    monkeypatch.setenv("DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT", "1s")
    result = run_batch(tmp_path, "in", "--out", "out", "--scheduler", "tcp://127.0.0.1:1")
    assert result.returncode == 1
    assert result.stderr.count("\n") == 1 and result.stderr.startswith("gridwain.batch: error: "), result.stderr
    assert "0 of 1 workbooks finished" in result.stderr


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
    assert entries["in/notes.txt"]["reason"].endswith("notes.txt: not a ZIP archive but a text file, such as CSV")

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

    # Other options make other outputs: nothing is up to date any more.
    third = run_batch(tmp_path, "in", "--out", "out", "--workers", "2", "--", "-d", "tab")
    assert third.returncode == 1, third.stderr
    converted = [name for name, entry in report(tmp_path).items() if entry["status"] == "converted"]
    assert sorted(converted) == sorted(workbooks)
    assert (tmp_path / "out/good.csv").read_text() == gridwain.convert(tmp_path / "in/good.xlsx", delimiter="\t")


@pytest.mark.parametrize(
    "words",
    [["in", "--out", "out", "--", "-d", "ab"], ["in", "--out", "out", "--", "extra.xlsx"],
     ["in", "--out", "out", "--scheduler", "tcp://127.0.0.1:1", "--workers", "2"], ["in"],
     ["in", "--out", "out", "--workers", "-1"], ["in", "--out", "out", "--timeout", "1e10"],
     ["in", "--out", "in/file"]],
    ids=["bad option value", "file among the options", "workers with a scheduler", "no --out",
         "no workers", "timeout past what a wait takes", "out is a file"],
)
def test_usage_errors_stop_before_any_work(tmp_path, monkeypatch, words):
    monkeypatch.chdir(tmp_path)
    make_tree(tmp_path, {"in/file": b"x"})
    with pytest.raises(SystemExit) as raised:
        batch.main(words)
    assert raised.value.code == 2
    assert not (tmp_path / "out").exists()


# ---- what the batch leaves alone ------------------------------------------------------


def test_a_link_followed_to_nowhere_is_a_failure(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    make_tree(tmp_path, {"in/book.xlsx": BOOK})
    os.symlink(tmp_path / "gone.xlsx", "in/dangling.xlsx")
    jobs, outcomes = batch.plan(["in"], "out", 1, follow_links=True)
    assert [os.path.relpath(job.source) for job in jobs] == ["in/book.xlsx"]
    assert [(os.path.relpath(o.input), o.status) for o in outcomes] == [("in/dangling.xlsx", "failed")]


def test_workbooks_a_stopped_task_did_not_begin_are_reported_as_failed(tmp_path, monkeypatch):
    make_tree(tmp_path, {"in/a.xlsx": BOOK, "in/b.xlsx": BOOK, "in/c.xlsx": BOOK})
    jobs, _ = batch.plan([str(tmp_path / "in")], str(tmp_path / "out"), 1)
    asked = itertools.chain([False, False], itertools.repeat(True))  # a's start and its put in place
    monkeypatch.setattr(batch.StopSignal, "is_set", lambda self: next(asked))
    outcomes = batch.convert_jobs(jobs, batch.Settings(1, {}, False, 0, str(tmp_path / "out"), "no-cluster"))
    assert [(os.path.basename(o.input), o.status, o.kind) for o in outcomes] == [
        ("a.xlsx", "converted", ""), ("b.xlsx", "failed", "Stopped"), ("c.xlsx", "failed", "Stopped")]


def test_a_directory_reached_twice_through_links_is_converted_on_both_paths(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    make_tree(tmp_path, {"in/real/book.xlsx": BOOK})
    os.symlink(tmp_path / "in/real", "in/alias")
    os.symlink(tmp_path / "in", "in/real/up")  # a loop: cut, and named
    jobs, outcomes = batch.plan(["in"], "out", 1, follow_links=True)
    assert sorted(os.path.relpath(job.source) for job in jobs) == ["in/alias/book.xlsx", "in/real/book.xlsx"]
    assert sorted((os.path.relpath(o.input), o.status) for o in outcomes) == [
        ("in/alias/up", "skipped"), ("in/real/up", "skipped")]


def test_links_and_special_files_below_an_input_are_skipped_and_named(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    make_tree(tmp_path, {"in/book.xlsx": BOOK, "outside/far.xlsx": BOOK, "outside/dir/deep.xlsx": BOOK})
    os.symlink(tmp_path / "outside/far.xlsx", "in/link.xlsx")
    os.symlink(tmp_path / "outside/dir", "in/linked-dir")
    os.mkfifo("in/fifo.xlsx")
    expected_skips = {
        "in/link.xlsx": "symbolic link",
        "in/linked-dir": "link to a directory",
        "in/fifo.xlsx": "not a regular file",
    }
    for follow, converted in [(False, ["in/book.xlsx"]),
                              (True, ["in/book.xlsx", "in/link.xlsx", "in/linked-dir/deep.xlsx"])]:
        jobs, outcomes = batch.plan(["in"], "out", 1, follow_links=follow)
        assert sorted(os.path.relpath(job.source) for job in jobs) == converted
        skipped = {os.path.relpath(o.input): o.reason for o in outcomes if o.status == "skipped"}
        wanted = {"in/fifo.xlsx": expected_skips["in/fifo.xlsx"]} if follow else expected_skips
        assert skipped.keys() == wanted.keys()
        assert all(wanted[name] in reason for name, reason in skipped.items())


def run_jobs(tmp_path, sources, sheet=1, keywords=None, timeout=60.0):
    out = tmp_path / "out"
    jobs, _ = batch.plan([str(tmp_path / source) for source in sources], str(out), sheet)
    settings = batch.Settings(sheet, keywords or {}, False, timeout, str(out), "no-cluster")
    return {os.path.relpath(o.input, tmp_path): o for o in batch.convert_jobs(jobs, settings)}


@pytest.mark.parametrize(
    "sheet, kind", [(9, "XlsxValueError"), ("Nowhere", "SheetNotFoundException")], ids=["number", "name"]
)
def test_a_missing_sheet_is_reported_as_the_library_kind(tmp_path, sheet, kind):
    make_tree(tmp_path, {"in/book.xlsx": BOOK})
    outcome = run_jobs(tmp_path, ["in/book.xlsx"], sheet)["in/book.xlsx"]
    assert (outcome.status, outcome.kind) == ("failed", kind)
    assert '"Data"' in outcome.reason  # the sheet list, from the note


EMPTY_LIST = workbook(parts={"xl/workbook.xml": f'<workbook xmlns="{MAIN}"><sheets/></workbook>'})


@pytest.mark.parametrize(
    "book, keywords, kind, reason",
    [
        # The library itself refuses every sheet of a workbook that lists none.
        (EMPTY_LIST, {}, "DataError", "nothing to convert: its workbook part xl/workbook.xml lists no sheets"),
        (BOOK, {"include_sheet_pattern": "^Nothing"}, "NoSheetConverted",
         "none of the 2 sheets listed passed the sheet options"),
    ],
)
def test_every_sheet_asked_and_none_written_is_a_failure(tmp_path, book, keywords, kind, reason):
    make_tree(tmp_path, {"in/book.xlsx": book})
    outcome = run_jobs(tmp_path, ["in/book.xlsx"], 0, keywords)["in/book.xlsx"]
    assert (outcome.status, outcome.kind) == ("failed", kind)
    assert reason in outcome.reason
    assert os.listdir(tmp_path / "out") == []


def test_outputs_are_never_written_through_a_link_in_the_output_tree(tmp_path):
    make_tree(tmp_path, {"in/a/book.xlsx": BOOK, "in/b/book.xlsx": BOOK, "elsewhere/keep": b""})
    (tmp_path / "out").mkdir()
    os.symlink(tmp_path / "elsewhere", tmp_path / "out/a")
    os.symlink(tmp_path / "elsewhere/keep", tmp_path / "out/b.csv")  # a file link is replaced, not followed
    outcomes = run_jobs(tmp_path, ["in/a/book.xlsx", "in/b/book.xlsx", "in/b.xlsx"])
    assert (outcomes["in/a/book.xlsx"].status, outcomes["in/a/book.xlsx"].kind) == ("failed", "OutputThroughLink")
    assert outcomes["in/b/book.xlsx"].status == "converted"
    assert os.listdir(tmp_path / "elsewhere") == ["keep"]
    assert (tmp_path / "elsewhere/keep").read_bytes() == b""


def test_the_report_is_never_written_through_a_link(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    make_tree(tmp_path, {"in/book.xlsx": BOOK, "precious": b"keep me"})
    (tmp_path / "out").mkdir()
    os.symlink(tmp_path / "precious", tmp_path / "out" / batch.REPORT_NAME)
    with pytest.raises(SystemExit, match="symbolic link"):
        batch.main(["in", "--out", "out"])
    assert (tmp_path / "precious").read_bytes() == b"keep me"
    assert sorted(os.listdir(tmp_path / "out")) == [batch.REPORT_NAME]


@pytest.mark.parametrize(
    "report_name, clash",
    [("in/book.xlsx", "is the input"), ("out/book.csv", "would be replaced by the output")],
    ids=["an input", "an output"],
)
def test_the_report_is_neither_an_input_nor_an_output(tmp_path, monkeypatch, report_name, clash):
    monkeypatch.chdir(tmp_path)
    make_tree(tmp_path, {"in/book.xlsx": BOOK})
    with pytest.raises(SystemExit, match=clash):
        batch.main(["in", "--out", "out", "--report", report_name])
    assert (tmp_path / "in/book.xlsx").read_bytes() == BOOK
    assert not (tmp_path / "out").exists()


def test_two_runs_never_write_into_one_output_directory_at_once(tmp_path):
    held = batch.hold_output_directory(str(tmp_path / "out"))
    try:
        with pytest.raises(SystemExit, match="another batch is converting into"):
            batch.hold_output_directory(str(tmp_path / "out"))
        report = batch.open_report(str(tmp_path / "report.jsonl"))
        with pytest.raises(SystemExit, match="being written by another batch"):
            batch.open_report(str(tmp_path / "report.jsonl"))
        report.close()
    finally:
        os.close(held)
    os.close(batch.hold_output_directory(str(tmp_path / "out")))  # free again


def test_a_file_output_never_replaces_a_directory(tmp_path):
    make_tree(tmp_path, {"in/book.xlsx": BOOK, "out/book.csv/keep": b"kept"})
    outcome = run_jobs(tmp_path, ["in/book.xlsx"])["in/book.xlsx"]
    assert outcome.status == "failed"
    assert (tmp_path / "out/book.csv/keep").read_bytes() == b"kept"
    assert files_below(tmp_path / "out") == ["book.csv/keep"]


def test_a_workbook_over_the_time_bound_fails_and_leaves_no_part_file(tmp_path, monkeypatch):
    make_tree(tmp_path, {"in/slow.xlsx": BOOK, "in/quick.xlsx": BOOK})
    release, finished = threading.Event(), threading.Event()
    real_convert = gridwain.convert

    def convert(source, sheet, target, stop=None, **keywords):
        if source.endswith("slow.xlsx"):
            release.wait()
            # One that ends without looking at the stop asked for meanwhile.
            real_convert(source, sheet, target, **keywords)
            threading.Timer(0, finished.set).start()
            return
        real_convert(source, sheet, target, stop=stop, **keywords)

    monkeypatch.setattr(batch.gridwain, "convert", convert)
    outcomes = run_jobs(tmp_path, ["in/slow.xlsx", "in/quick.xlsx"], timeout=0.2)
    assert (outcomes["in/slow.xlsx"].status, outcomes["in/slow.xlsx"].kind) == ("failed", "TimeBoundExceeded")
    assert "--timeout" in outcomes["in/slow.xlsx"].reason
    assert outcomes["in/quick.xlsx"].status == "converted", outcomes["in/quick.xlsx"]
    release.set()
    assert finished.wait(30)
    for thread in threading.enumerate():
        if thread.name == "gridwain-convert":
            thread.join()
    assert files_below(tmp_path / "out") == ["quick.csv"]


def test_a_conversion_over_the_time_bound_is_stopped(tmp_path, monkeypatch):
    make_tree(tmp_path, {"in/slow.xlsx": BOOK})
    ended = []
    real_convert = gridwain.convert

    def convert(source, sheet, target, stop, **keywords):
        assert stop.wait(30)  # set once the bound is passed
        try:
            real_convert(source, sheet, target, stop=stop, **keywords)
        except gridwain.Stopped as stopped:
            ended.append(stopped)
            raise

    monkeypatch.setattr(batch.gridwain, "convert", convert)
    outcomes = run_jobs(tmp_path, ["in/slow.xlsx"], timeout=0.2)
    assert (outcomes["in/slow.xlsx"].status, outcomes["in/slow.xlsx"].kind) == ("failed", "TimeBoundExceeded")
    for thread in threading.enumerate():
        if thread.name == "gridwain-convert":
            thread.join()
    assert len(ended) == 1
    assert files_below(tmp_path / "out") == []


def run_again(tmp_path, inputs, sheet=1):
    """One run as the command runs it, without a cluster: the jobs are stamped by the last
    report, which the run then replaces. The statuses, by input."""
    out, report_path = tmp_path / "out", tmp_path / "report.jsonl"
    jobs, _ = batch.plan([str(tmp_path / source) for source in inputs], str(out), sheet)
    jobs = batch.with_stamps(jobs, batch.stamped_outputs(report_path, batch.options_stamp(sheet, {})))
    outcomes = batch.convert_jobs(jobs, batch.Settings(sheet, {}, False, 60.0, str(out), "no-cluster"))
    report_path.write_text("".join(map(batch.report_line, outcomes)))
    return {os.path.relpath(outcome.input, tmp_path): outcome.status for outcome in outcomes}


def older(path):
    os.utime(path, ns=(1_000_000_000, 1_000_000_000))


@pytest.mark.parametrize(
    "change, converted",
    [
        (lambda tmp: None, False),
        # Saved again, but with an older time (copied with its times kept).
        (lambda tmp: ((tmp / "in/a.xlsx").write_bytes(workbook(("Data", [["new"]]))), older(tmp / "in/a.xlsx")),
         True),
        (lambda tmp: (tmp / "out/a.csv").write_text("edited\n"), True),
        (lambda tmp: os.unlink(tmp / "out/a.csv"), True),
    ],
    ids=["nothing", "input replaced by an older file", "output rewritten", "output removed"],
)
def test_an_output_is_up_to_date_only_while_input_and_output_are_unchanged(tmp_path, change, converted):
    make_tree(tmp_path, {"in/a.xlsx": BOOK})
    assert run_again(tmp_path, ["in/a.xlsx"]) == {"in/a.xlsx": "converted"}
    change(tmp_path)
    assert run_again(tmp_path, ["in/a.xlsx"]) == {"in/a.xlsx": "converted" if converted else "skipped"}
    assert (tmp_path / "out/a.csv").read_bytes() == gridwain.convert(tmp_path / "in/a.xlsx").encode()


@pytest.mark.parametrize(
    "change, converted",
    [
        (lambda tmp: None, False),
        (lambda tmp: (tmp / "out/a/Data.csv").write_text("edited\n"), True),
        (lambda tmp: (tmp / "out/a/Notes.csv").write_bytes(b""), True),
    ],
    ids=["nothing", "a sheet rewritten", "a sheet emptied"],
)
def test_a_directory_of_sheets_is_up_to_date_only_while_every_file_is_unchanged(tmp_path, change, converted):
    make_tree(tmp_path, {"in/a.xlsx": BOOK})
    assert run_again(tmp_path, ["in/a.xlsx"], 0) == {"in/a.xlsx": "converted"}
    change(tmp_path)
    assert run_again(tmp_path, ["in/a.xlsx"], 0) == {"in/a.xlsx": "converted" if converted else "skipped"}
    assert (tmp_path / "out/a/Data.csv").read_text() == "a,1\n"


def test_a_report_line_without_its_versions_skips_nothing(tmp_path):
    make_tree(tmp_path, {"in/a.xlsx": BOOK})
    assert run_again(tmp_path, ["in/a.xlsx"]) == {"in/a.xlsx": "converted"}
    report_path = tmp_path / "report.jsonl"
    for key in ("output_version", "input"):
        entries = [json.loads(line) for line in report_path.read_text().splitlines()]
        report_path.write_text("".join(json.dumps({k: v for k, v in entry.items() if k != key}) + "\n"
                                       for entry in entries))
        assert run_again(tmp_path, ["in/a.xlsx"]) == {"in/a.xlsx": "converted"}


def test_another_input_with_the_same_output_is_converted(tmp_path):
    # Two years' folders, converted in turn into one tree: the same mirrored path, and the
    # second year's workbook is older than the first year's output.
    make_tree(tmp_path, {"2023/book.xlsx": workbook(("Data", [["2023"]])),
                         "2024/book.xlsx": workbook(("Data", [["2024"]]))})
    older(tmp_path / "2024/book.xlsx")
    assert run_again(tmp_path, ["2023"]) == {"2023/book.xlsx": "converted"}
    assert run_again(tmp_path, ["2024"]) == {"2024/book.xlsx": "converted"}
    assert (tmp_path / "out/book.csv").read_text() == "2024\n"


def test_a_replaced_output_keeps_its_permissions(tmp_path):
    make_tree(tmp_path, {"in/book.xlsx": BOOK, "out/book.csv": b"old\n"})
    os.chmod(tmp_path / "out/book.csv", 0o640)
    assert run_jobs(tmp_path, ["in/book.xlsx"])["in/book.xlsx"].status == "converted"
    assert (tmp_path / "out/book.csv").read_bytes() == b"a,1\n"
    assert stat.S_IMODE(os.stat(tmp_path / "out/book.csv").st_mode) == 0o640


def run_unprivileged(home, script, *words):
    """Runs `script` with the module, as "nobody" when root, whom no permission stops."""
    prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if os.geteuid() == 0 else []
    package_parent = os.path.dirname(os.path.dirname(gridwain.__file__))
    result = subprocess.run(
        [*prefix, sys.executable, "-c", script, *words],
        env={**os.environ, "PYTHONPATH": package_parent, "HOME": home},
        capture_output=True, text=True, timeout=60,
    )
    assert result.returncode == 0, result.stderr
    return result


UNPRIVILEGED_JOB = """
import sys
from gridwain import batch
jobs, _ = batch.plan([sys.argv[1]], sys.argv[2], 1)
[outcome] = batch.convert_jobs(jobs, batch.Settings(1, {}, False, 0, sys.argv[2], "no-cluster"))
print(outcome.status, outcome.reason)
"""


def test_an_output_its_user_may_not_write_is_left_as_it_was(tmp_path):
    # The folder lets anyone rename into it; the file itself is read-only. Root, whom no
    # permission stops, runs the job as "nobody", in a folder that user can reach.
    with tempfile.TemporaryDirectory(dir="/tmp") as folder:
        os.chmod(folder, 0o777)
        make_tree(Path(folder), {"in/book.xlsx": BOOK, "out/book.csv": b"precious\n"})
        os.chmod(Path(folder) / "out", 0o777)
        os.chmod(Path(folder) / "out/book.csv", 0o444)
        result = run_unprivileged(folder, UNPRIVILEGED_JOB, f"{folder}/in/book.xlsx", f"{folder}/out")
        assert result.stdout.startswith("failed ") and "permission denied" in result.stdout
        assert (Path(folder) / "out/book.csv").read_bytes() == b"precious\n"
        assert sorted(os.listdir(Path(folder) / "out")) == ["book.csv"]


UNPRIVILEGED_PLAN = """
import sys
from gridwain import batch
jobs, outcomes = batch.plan([sys.argv[1]], sys.argv[2], 1)
print(len(jobs), *sorted((outcome.status, outcome.input.removeprefix(sys.argv[1])) for outcome in outcomes))
"""


def test_a_folder_that_cannot_be_listed_is_a_failure(tmp_path):
    # Root lists every folder: the plan is made as "nobody", in a folder that user reaches.
    with tempfile.TemporaryDirectory(dir="/tmp") as folder:
        os.chmod(folder, 0o755)
        make_tree(Path(folder), {"in/a.xlsx": BOOK, "in/locked/b.xlsx": BOOK})
        os.chmod(Path(folder) / "in/locked", 0o700)
        result = run_unprivileged(folder, UNPRIVILEGED_PLAN, f"{folder}/in", f"{folder}/out")
        assert result.stdout == "1 ('failed', '/locked')\n"


def test_a_special_file_put_in_place_after_planning_is_refused(tmp_path):
    make_tree(tmp_path, {"in/book.xlsx": BOOK})
    out = tmp_path / "out"
    jobs, _ = batch.plan([str(tmp_path / "in")], str(out), 1)
    os.unlink(tmp_path / "in/book.xlsx")
    os.mkfifo(tmp_path / "in/book.xlsx")
    settings = batch.Settings(1, {}, False, 60.0, str(out), "no-cluster")
    [outcome] = batch.convert_jobs(jobs, settings)
    assert outcome.status == "failed" and "not a regular file" in outcome.reason


@pytest.mark.parametrize(
    "change",
    [lambda s, k: (0, k), lambda s, k: (s, {**k, "delimiter": "tab"}), lambda s, k: (s, {**k, "ignoreempty": True})],
    ids=["sheet", "delimiter", "flag"],
)
def test_the_stamp_follows_the_sheet_the_options_and_the_version(monkeypatch, change):
    sheet, keywords = gridwain.parse_command_line([])
    stamp = batch.options_stamp(sheet, keywords)
    assert batch.options_stamp(*change(sheet, keywords)) != stamp
    monkeypatch.setattr(gridwain, "__version__", gridwain.__version__ + ".1")
    assert batch.options_stamp(sheet, keywords) != stamp


def test_the_local_cluster_is_reachable_from_this_machine_only():
    with batch.connect(None, 1) as client:
        info = client.scheduler_info()
        assert client.scheduler.address.startswith("tcp://127.0.0.1:")
        assert all(address.startswith("tcp://127.0.0.1:") for address in info["workers"])
        # The scheduler's HTTP routes stay, on the loopback interface too.
        sockets = client.cluster.scheduler.http_server._sockets.values()
        assert sockets and all(sock.getsockname()[0] == "127.0.0.1" for sock in sockets)


@pytest.mark.parametrize("signum, status", [(signal.SIGINT, 130), (signal.SIGTERM, 143)], ids=["SIGINT", "SIGTERM"])
def test_an_interrupt_stops_the_run_with_one_line_and_a_complete_report(tmp_path, signum, status):
    big = workbook(("Big", [[n, "filler text", n / 3] for n in range(20000)]))
    make_tree(tmp_path, {f"in/d{n % 4}/b{n}.xlsx": big for n in range(80)})
    package_parent = os.path.dirname(os.path.dirname(gridwain.__file__))
    child = subprocess.Popen(
        [sys.executable, "-m", "gridwain.batch", "in", "--out", "out", "--workers", "2"],
        cwd=tmp_path, env={**os.environ, "PYTHONPATH": package_parent}, start_new_session=True,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
    )
    report_file = tmp_path / "out" / batch.REPORT_NAME
    while child.poll() is None and not (report_file.exists() and report_file.read_text().count("\n") >= 2):
        time.sleep(0.05)
    if signum == signal.SIGINT:
        os.killpg(child.pid, signum)  # as a terminal sends it
    else:
        child.send_signal(signum)  # as a service manager or a job scheduler sends it
    stdout, stderr = child.communicate(timeout=120)
    assert child.returncode == status, stderr
    assert stderr.count("\n") == 1 and "interrupted" in stderr, stderr
    entries = [json.loads(line) for line in report_file.read_text().splitlines()]
    assert 2 <= len(entries) < 80
    for entry in entries:
        assert entry["status"] == "converted"
        assert (tmp_path / entry["output"]).read_text() == gridwain.convert(big)
    # Every output put in place is reported, also one of a task that was cut short.
    assert sorted(str(path) for path in (tmp_path / "out").rglob("*.csv")) == sorted(entry["output"] for entry in entries)
    assert not [path for path in (tmp_path / "out").rglob("*") if ".part" in path.name or ".gridwain-" in path.name]
