"""Converts many workbooks on a Dask cluster, each as the command line would.

usage: python3 -m gridwain.batch INPUT... --out DIR [--scheduler ADDRESS] [--workers N]
                                 [--force] [--report FILE] [-- GRIDWAIN OPTIONS]

INPUT is a workbook, a directory (every file below it) or a glob pattern. Outputs mirror
the input tree under DIR: the CSV of the chosen sheet as NAME.csv, or with every sheet
(-a) a directory NAME holding one CSV per sheet. Without --scheduler a cluster of one
worker process per core starts on this machine. Every input gets a line in the JSON-lines
report (default DIR/gridwain-report.jsonl); the exit status is 0 only when none failed.
"""

import argparse
import contextlib
import ctypes
import functools
import glob
import json
import logging
import os
import shutil
import sys
import time
import uuid
from dataclasses import asdict, dataclass

import gridwain

REPORT_NAME = "gridwain-report.jsonl"
# Files per task: enough to amortise the scheduler's cost per task, few enough that
# every worker gets several tasks and they finish together.
MOST_FILES_PER_TASK = 32
TASKS_PER_WORKER = 4


@dataclass(frozen=True)
class Job:
    source: str  # absolute path of the workbook
    output: str  # absolute path of its CSV file, or of its directory when every sheet goes


@dataclass
class Outcome:
    input: str
    output: str | None
    status: str  # "converted", "skipped" or "failed"
    reason: str = ""
    kind: str = ""  # the exception class of a failure


def failed(source, output, error):
    return Outcome(source, output, "failed", str(error), type(error).__name__)


# ---- on the workers -------------------------------------------------------------------


def convert_jobs(jobs, sheet, keywords, force):
    keep_buffers_in_the_heap()
    return [convert_job(job, sheet, keywords, force) for job in jobs]


@functools.cache
def keep_buffers_in_the_heap():
    """Dask starts its workers with MALLOC_TRIM_THRESHOLD_=65536, which also pins glibc's
    mmap threshold at 128 KiB: the converter's megabyte of buffers would be mapped,
    faulted in and unmapped again for every workbook, which more than doubles the time of
    a small one. Thresholds above the buffers keep them in the heap between workbooks."""
    try:
        libc = ctypes.CDLL("libc.so.6")
    except OSError:
        return  # not glibc: its own defaults stand
    m_trim_threshold, m_mmap_threshold = -1, -3
    libc.mallopt(m_mmap_threshold, 4 << 20)
    libc.mallopt(m_trim_threshold, 8 << 20)


def convert_job(job, sheet, keywords, force):
    try:
        if not force and is_up_to_date(job):
            return Outcome(job.source, job.output, "skipped", "up to date")
        write_atomically(job, sheet, keywords)
    except Exception as error:  # one workbook's failure, whatever it is, must not stop the others
        return failed(job.source, job.output, error)
    return Outcome(job.source, job.output, "converted")


def is_up_to_date(job):
    """As make decides: an output at least as recent as its input is up to date."""
    try:
        output_time = os.stat(job.output).st_mtime_ns
    except FileNotFoundError:
        return False
    return output_time >= os.stat(job.source).st_mtime_ns


def write_atomically(job, sheet, keywords):
    """Converts under a hidden temporary name beside the output, then renames it into place,
    so that an interrupted conversion never leaves an output that looks finished."""
    folder, name = os.path.split(job.output)
    os.makedirs(folder, exist_ok=True)
    temporary = os.path.join(folder, f".{name}.{uuid.uuid4().hex}.part")
    try:
        gridwain.convert(job.source, sheet, temporary, **keywords)
        move_into_place(temporary, job.output)
    finally:
        remove(temporary)


def move_into_place(temporary, output):
    if os.path.isdir(output) and not os.path.islink(output):
        # A directory cannot be renamed over a full one: the old one steps aside first.
        aside = temporary + ".old"
        os.rename(output, aside)
        os.rename(temporary, output)
        shutil.rmtree(aside)
    else:
        os.replace(temporary, output)


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path, ignore_errors=True)
    else:
        with contextlib.suppress(FileNotFoundError):
            os.unlink(path)


# ---- on the client: what to convert ---------------------------------------------------


def expand(pattern):
    """The paths an INPUT names: itself when it exists, else the matches of the pattern."""
    if os.path.lexists(pattern):
        return [pattern]
    return sorted(glob.glob(pattern, recursive=True))


def files_below(path, excluded):
    """The files below a directory, in name order, leaving out the directory `excluded`."""
    if os.path.abspath(path) == excluded:
        return
    for folder, subfolders, names in os.walk(path):
        subfolders[:] = sorted(s for s in subfolders if os.path.abspath(os.path.join(folder, s)) != excluded)
        yield from (os.path.join(folder, name) for name in sorted(names))


def plan(inputs, out, sheet):
    """The jobs for the INPUT arguments and the outcomes of the inputs that cannot be jobs.
    Outputs mirror the inputs' paths below their deepest common directory."""
    out = os.path.abspath(out)
    anchors, sources, outcomes = [], {}, []
    for given in inputs:
        paths = expand(given)
        if not paths:
            outcomes.append(failed(given, None, FileNotFoundError("no such file, directory or match")))
        for path in map(os.path.abspath, paths):
            is_directory = os.path.isdir(path)
            anchors.append(path if is_directory else os.path.dirname(path))
            for source in files_below(path, out) if is_directory else [path]:
                sources.setdefault(source, None)
    if not sources:
        return [], outcomes
    root = os.path.commonpath(anchors)
    writers = {}  # output -> the source that writes it
    jobs = []
    for source in sources:
        stem = os.path.splitext(os.path.relpath(source, root))[0]
        output = os.path.join(out, stem if sheet_is_all(sheet) else stem + ".csv")
        clash = output_clash(output, writers, sources)
        if clash:
            outcomes.append(failed(source, output, FileExistsError(clash)))
            continue
        writers[output] = source
        jobs.append(Job(source, output))
    return jobs, outcomes


def output_clash(output, writers, sources):
    if output in writers:
        return f"{writers[output]} has the same output"
    if output in sources:
        return f"the output would replace the input {output}"
    return None


def sheet_is_all(sheet):
    return isinstance(sheet, int) and sheet <= 0


# ---- on the client: running and reporting ---------------------------------------------


@contextlib.contextmanager
def connect(scheduler, workers):
    from distributed import Client, LocalCluster

    if scheduler:
        with Client(scheduler) as client:
            yield client
        return
    # Processes rather than threads: the conversion releases the GIL, but the Python
    # around it does not. Dask chooses the ports; no dashboard.
    with LocalCluster(
        n_workers=workers or os.cpu_count(),
        threads_per_worker=1,
        processes=True,
        dashboard_address=":0",
        silence_logs=logging.ERROR,
    ) as cluster, Client(cluster) as client:
        yield client


def in_chunks(jobs, worker_count):
    size = max(1, min(MOST_FILES_PER_TASK, len(jobs) // (worker_count * TASKS_PER_WORKER)))
    return [jobs[start : start + size] for start in range(0, len(jobs), size)]


def run(client, jobs, sheet, keywords, force):
    """Yields every job's outcome as its task ends. A task that failed as a whole (its worker
    died) is run again one job per task, so that only the culprit fails."""
    from distributed import as_completed, progress

    def submit(chunk):
        future = client.submit(convert_jobs, chunk, sheet, keywords, force, pure=False)
        chunks[future.key] = chunk
        return future

    chunks = {}
    worker_count = max(1, sum(client.nthreads().values()))
    futures = [submit(chunk) for chunk in in_chunks(jobs, worker_count)]
    if sys.stderr.isatty():
        with contextlib.redirect_stdout(sys.stderr):  # Dask's bar draws on standard output
            progress(futures)
    pending = as_completed(futures)
    for future in pending:
        chunk = chunks.pop(future.key)
        if future.status == "finished":
            yield from future.result()
        elif len(chunk) > 1:
            for job in chunk:
                pending.add(submit([job]))
        else:
            yield failed(chunk[0].source, chunk[0].output, future.exception())


def report_line(outcome):
    return json.dumps(asdict(outcome)) + "\n"


def shown(path):
    return os.path.relpath(path) if path else "-"


def print_summary(outcomes, seconds, report_path):
    counts = {status: 0 for status in ("converted", "skipped", "failed")}
    for outcome in outcomes:
        counts[outcome.status] += 1
    print(f"{'status':<10} {'inputs':>7}")
    for status, count in counts.items():
        print(f"{status:<10} {count:>7}")
    failures = [outcome for outcome in outcomes if outcome.status == "failed"]
    if failures:
        width = max(len(shown(outcome.input)) for outcome in failures)
        print(f"\n{'failed input':<{width}}  reason")
        for outcome in sorted(failures, key=lambda outcome: outcome.input):
            print(f"{shown(outcome.input):<{width}}  {outcome.kind}: {outcome.reason}")
    rate = len(outcomes) / seconds if seconds > 0 else 0
    print(f"\n{len(outcomes)} inputs in {seconds:.3f} s of conversion ({rate:.0f} files/s); report: {report_path}")


def parse_arguments(argv):
    batch_words, option_words = split_at_dashes(argv)
    parser = argparse.ArgumentParser(
        prog="python3 -m gridwain.batch",
        usage="%(prog)s INPUT... --out DIR [--scheduler ADDRESS] [--workers N] [--force] "
        "[--report FILE] [-- GRIDWAIN OPTIONS]",
        description="Convert many workbooks on a Dask cluster, each as the gridwain command would.",
    )
    parser.add_argument("inputs", nargs="+", metavar="INPUT", help="workbook, directory or glob pattern")
    parser.add_argument("--out", required=True, metavar="DIR", help="where the outputs go, mirroring the inputs")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="an existing cluster, e.g. tcp://host:8786")
    parser.add_argument("--workers", type=int, metavar="N", help="local worker processes (default: one per core)")
    parser.add_argument("--force", action="store_true", help="convert also where the output is up to date")
    parser.add_argument("--report", metavar="FILE", help=f"JSON-lines report (default: DIR/{REPORT_NAME})")
    arguments = parser.parse_args(batch_words)
    if arguments.scheduler and arguments.workers:
        parser.error("--workers is for the local cluster; an existing cluster has its own workers")
    try:
        arguments.sheet, arguments.keywords = gridwain.parse_command_line(option_words)
    except gridwain.OptionError as error:
        parser.error(f"gridwain options: {str(error).removeprefix('error: ')}")
    return arguments


def split_at_dashes(argv):
    """The batch's own words and the gridwain options after the first "--"."""
    if "--" not in argv:
        return argv, []
    at = argv.index("--")
    return argv[:at], argv[at + 1 :]


def main(argv=None):
    arguments = parse_arguments(sys.argv[1:] if argv is None else argv)
    jobs, outcomes = plan(arguments.inputs, arguments.out, arguments.sheet)
    report_path = arguments.report or os.path.join(arguments.out, REPORT_NAME)
    os.makedirs(os.path.dirname(os.path.abspath(report_path)), exist_ok=True)
    seconds = 0.0
    # Line-buffered, so that the report of an interrupted run holds what was done.
    with open(report_path, "w", encoding="utf-8", buffering=1) as report:
        report.writelines(map(report_line, outcomes))
        if jobs:
            with connect(arguments.scheduler, arguments.workers) as client:
                started = time.monotonic()
                for outcome in run(client, jobs, arguments.sheet, arguments.keywords, arguments.force):
                    outcomes.append(outcome)
                    report.write(report_line(outcome))
                seconds = time.monotonic() - started
    print_summary(outcomes, seconds, report_path)
    return 0 if all(outcome.status != "failed" for outcome in outcomes) else 1


if __name__ == "__main__":
    # Through the package, not as __main__, so that the workers find the task functions
    # by their module name.
    from gridwain.batch import main as batch_main

    sys.exit(batch_main())
