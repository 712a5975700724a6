"""Converts many workbooks on a Dask cluster, each as the command line would.

usage: python3 -m gridwain.batch INPUT... --out DIR [--scheduler ADDRESS] [--workers N]
                                 [--force] [--follow-links] [--timeout SECONDS]
                                 [--report FILE] [-- GRIDWAIN OPTIONS]

INPUT is a workbook, a directory (every file below it) or a glob pattern. Outputs mirror
the input tree under DIR: the CSV of the chosen sheet as NAME.csv, or with every sheet
(-a) a directory NAME holding one CSV per sheet. Without --scheduler a cluster of one
worker process per core starts on this machine, reachable from this machine only, with no
dashboard. Every input gets a line in the JSON-lines report (default
DIR/gridwain-report.jsonl); the exit status is 0 only when none failed, 130 when
interrupted.
"""

import argparse
import contextlib
import ctypes
import errno
import fcntl
import functools
import glob
import hashlib
import importlib.util
import itertools
import json
import logging
import os
import shutil
import signal
import stat
import sys
import threading
import time
import uuid
from dataclasses import asdict, dataclass

import gridwain

REPORT_NAME = "gridwain-report.jsonl"
# Of inputs that would write one output, a file named as a workbook goes first: a
# "report.pdf" beside "report.xlsx" must not take its CSV.
WORKBOOK_SUFFIXES = (".xlsx", ".xlsm", ".xltx", ".xltm")
# Files per task: enough to amortise the scheduler's cost per task, few enough that
# every worker gets several tasks and they finish together.
MOST_FILES_PER_TASK = 32
TASKS_PER_WORKER = 4
# Far above what a real workbook takes (a million rows convert in seconds), low enough
# that a stuck input does not hold a run for ever.
DEFAULT_TIMEOUT = 600.0
# How often, at most, a worker asks the scheduler whether the run was interrupted.
STOP_CHECK_SECONDS = 0.25


@dataclass(frozen=True)
class Job:
    source: str  # absolute path of the workbook
    output: str  # absolute path of its CSV file, or of its directory when every sheet goes
    # What the last report says of this output, when these options and this version made
    # it: (input, input version, output version), see `file_version`.
    previous: tuple | None = None


@dataclass(frozen=True)
class Settings:
    sheet: object
    keywords: dict
    force: bool
    timeout: float  # seconds per workbook; 0: unbounded
    out: str  # the output root, the one place below which links are not written through
    stop_event: str  # the name of the Dask event set when the run is interrupted


@dataclass
class Outcome:
    input: str
    output: str | None
    status: str  # "converted", "skipped" or "failed"
    reason: str = ""
    kind: str = ""  # the exception class of a failure
    stamp: str = ""  # of the options and version that made the output, when it is theirs
    input_version: list | None = None  # of the input as it was converted, see `file_version`
    output_version: object = None  # the output as it was put in place, see `output_version`


class NoSheetConverted(Exception):
    """Every sheet was asked for and none was written."""


class TimeBoundExceeded(Exception):
    """The conversion of one workbook took longer than --timeout."""


class OutputThroughLink(Exception):
    """An output would be written through a symbolic link below the output directory."""


class InputIsTheOutput(Exception):
    """An input directory is the output directory itself."""


class Terminated(KeyboardInterrupt):
    """SIGTERM, stopping the run as an interrupt does."""


def on_terminate(signum, frame):
    raise Terminated


class Stopped(Exception):
    """The run was interrupted before this workbook's output was put in place."""


def failed(source, output, error):
    # The notes say why, as the command line's line after the message does.
    reason = "; ".join([str(error), *getattr(error, "__notes__", [])])
    return Outcome(source, output, "failed", reason, kind_of(error))


def kind_of(error):
    """The failure's class, named as the library names its kind: a missing sheet number
    is the library's XlsxValueError, whatever Python groups it with."""
    if isinstance(error, gridwain.SheetNumberNotFound):
        return gridwain.XlsxValueError.__name__
    return type(error).__name__


def options_stamp(sheet, keywords):
    """What an output depends on besides its input: the sheet, the options, the version."""
    text = json.dumps({"version": gridwain.__version__, "sheet": sheet, "keywords": keywords}, sort_keys=True)
    return hashlib.sha256(text.encode()).hexdigest()[:16]


# ---- on the workers -------------------------------------------------------------------


def convert_jobs(jobs, settings):
    keep_buffers_in_the_heap()
    stop = StopSignal(settings.stop_event)
    outcomes = []
    for job in jobs:
        if stop.is_set():  # the rest is not begun, but each is accounted for
            outcomes.append(failed(job.source, job.output, Stopped("interrupted before it was converted")))
        else:
            outcomes.append(convert_job(job, settings, stop))
    return outcomes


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


class StopSignal:
    """The run's interrupt as the workers see it: a Dask event, asked at most every
    STOP_CHECK_SECONDS so that small workbooks do not wait on the scheduler."""

    def __init__(self, name):
        self.name, self.checked, self.stopped = name, 0.0, False

    def is_set(self):
        now = time.monotonic()
        if not self.stopped and now - self.checked >= STOP_CHECK_SECONDS:
            self.checked = now
            self.stopped = self.asked()
        return self.stopped

    def asked(self):
        try:
            from distributed import Event, get_worker

            get_worker()
        except (ImportError, ValueError):
            return False  # not on a worker (a direct call): never stopped
        try:
            return Event(self.name).is_set()
        except Exception:
            # The scheduler is gone, as when the interrupted client closes its cluster:
            # nobody is left to report an output to, so none is put in place.
            return True


def convert_job(job, settings, stop):
    try:
        if not settings.force and is_up_to_date(job):
            _, input_version, version = job.previous
            return Outcome(job.source, job.output, "skipped", "up to date", stamp=stamp_of(settings),
                           input_version=input_version, output_version=version)
        refuse_unless_regular(job.source)
        input_version = file_version(job.source)
        write_atomically(job, settings, stop)
        version = output_version(job.output)
    except Exception as error:  # one workbook's failure, whatever it is, must not stop the others
        return failed(job.source, job.output, error)
    return Outcome(job.source, job.output, "converted", stamp=stamp_of(settings),
                   input_version=input_version, output_version=version)


def stamp_of(settings):
    return options_stamp(settings.sheet, settings.keywords)


def file_version(path, follow_links=True):
    """Which content a path holds (the link itself unless `follow_links`), as far as the
    file system tells without reading it."""
    status = os.stat(path, follow_symlinks=follow_links)
    return [status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns]


def output_version(path):
    """Which content an output holds, as far as the file system tells: a file's
    modification time; for a directory of sheets (-a) also each file's name, size and
    time, since a file edited inside it leaves the directory's own time as it was."""
    status = os.lstat(path)
    if not stat.S_ISDIR(status.st_mode):
        return status.st_mtime_ns
    with os.scandir(path) as entries:
        files = sorted((entry.name, entry.stat(follow_symlinks=False).st_size,
                        entry.stat(follow_symlinks=False).st_mtime_ns) for entry in entries)
    return hashlib.sha256(json.dumps([status.st_mtime_ns, files]).encode()).hexdigest()[:32]


def is_up_to_date(job):
    """Whether the last report's output of these options is still the output of this input
    as it is now: the same input path, the input unchanged since it was converted (saved
    again, even while it was converted, or replaced by an older file, it is converted
    again) and the output unchanged since it was put in place. An output that is a link is
    not the batch's own and is replaced."""
    if job.previous is None:
        return False
    source, input_version, version = job.previous
    try:
        if stat.S_ISLNK(os.lstat(job.output).st_mode):
            return False
        return source == job.source and input_version == file_version(job.source) and output_version(job.output) == version
    except FileNotFoundError:
        return False


def refuse_unless_regular(source):
    """A FIFO or device would block the worker or never end; the planner left them out,
    this catches one put in place since."""
    if not stat.S_ISREG(os.stat(source).st_mode):
        raise gridwain.InvalidXlsxFileException(f"not a regular file: {source}")


def write_atomically(job, settings, stop):
    """Converts under a hidden temporary name beside the output, then renames it into place,
    so that an interrupted conversion never leaves an output that looks finished."""
    folder, name = os.path.split(job.output)
    make_folders_without_links(settings.out, folder)
    temporary = os.path.join(folder, f".{name}.{uuid.uuid4().hex}.part")
    try:
        convert_in_time(job.source, temporary, settings)
        if sheet_is_all(settings.sheet):
            require_some_sheet(job.source, temporary)
        if stop.is_set():
            raise Stopped("interrupted before the output was put in place")
        move_into_place(temporary, job.output)
    finally:
        remove(temporary)


def make_folders_without_links(root, folder):
    """Creates `folder` below `root`, refusing any part of the way that is a link, which
    would send the output (or its siblings) somewhere outside the output tree."""
    os.makedirs(root, exist_ok=True)
    path = root
    for part in os.path.relpath(folder, root).split(os.sep):
        if part == os.curdir:
            continue
        path = os.path.join(path, part)
        if os.path.islink(path):
            raise OutputThroughLink(f"{path} is a symbolic link; outputs are not written through it")
        with contextlib.suppress(FileExistsError):
            os.mkdir(path)


def convert_in_time(source, temporary, settings):
    """Runs the conversion (which releases the GIL) on a thread of its own so that the
    worker can give up waiting after the time bound. The conversion given up on is asked
    to stop, which it does at its next read, records or megabyte; it removes its own temporary
    output as it ends, or the module does when the worker exits."""
    if not settings.timeout:
        gridwain.convert(source, settings.sheet, temporary, **settings.keywords)
        return
    done, lock, state = threading.Event(), threading.Lock(), {"abandoned": False, "error": None}
    stop = threading.Event()

    def work():
        try:
            gridwain.convert(source, settings.sheet, temporary, stop=stop, **settings.keywords)
        except BaseException as error:  # handed to the waiting thread
            state["error"] = error
        with lock:
            done.set()
            if state["abandoned"]:
                remove(temporary)

    threading.Thread(target=work, name="gridwain-convert", daemon=True).start()
    done.wait(settings.timeout)
    with lock:
        if not done.is_set():
            state["abandoned"] = True
            stop.set()
            raise TimeBoundExceeded(f"no result within {settings.timeout:g} s (--timeout)")
    if state["error"] is not None:
        raise state["error"]


def require_some_sheet(source, directory):
    # A workbook that lists no sheet fails in the converter itself; this is the case of
    # sheets that the sheet options all leave out.
    if os.listdir(directory):
        return
    listed = len(gridwain.sheets(source))
    raise NoSheetConverted(f"no sheet converted: none of the {listed} sheets listed passed the sheet options")


def move_into_place(temporary, output):
    take_access_of_replaced(temporary, output)
    # Only a directory of sheets replaces a directory; a file output fails over one.
    if os.path.isdir(temporary) and os.path.isdir(output) and not os.path.islink(output):
        # A directory cannot be renamed over a full one: the old one steps aside first.
        aside = temporary + ".old"
        os.rename(output, aside)
        os.rename(temporary, output)
        shutil.rmtree(aside)
    else:
        os.replace(temporary, output)


def take_access_of_replaced(temporary, output):
    """A file the user may not write is not replaced by the rename, which only the folder's
    permission allows; and a replaced file's permissions (for root, also its owner) pass to
    the new one, so that a private output stays private."""
    try:
        replaced = os.lstat(output)
    except FileNotFoundError:
        return
    if not stat.S_ISREG(replaced.st_mode):
        return
    if not os.access(output, os.W_OK, effective_ids=os.access in os.supports_effective_ids):
        raise PermissionError(errno.EACCES, "cannot write the output: permission denied", output)
    if os.geteuid() == 0:
        with contextlib.suppress(OSError):  # a file system that keeps no owners
            os.chown(temporary, replaced.st_uid, replaced.st_gid)
    os.chmod(temporary, stat.S_IMODE(replaced.st_mode) & 0o777)


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path, ignore_errors=True)
    else:
        with contextlib.suppress(FileNotFoundError):
            os.unlink(path)


def remove_leftovers(jobs, local):
    """The temporary outputs of conversions that a stopped cluster cut short. On a local
    cluster, also the converter's own temporary files (".gridwain-PID-..."), which a worker
    killed mid-file leaves beside them, once that process is gone."""
    folders = set()
    for job in jobs:
        folder, name = os.path.split(job.output)
        folders.add(folder)
        for leftover in glob.glob(os.path.join(glob.escape(folder), f".{glob.escape(name)}.*.part*")):
            remove(leftover)
    for folder in folders if local else ():
        for leftover in glob.glob(os.path.join(glob.escape(folder), ".gridwain-*-*-*.tmp")):
            with contextlib.suppress(ValueError):
                if not process_exists(int(os.path.basename(leftover).split("-")[1])):
                    remove(leftover)


def process_exists(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


# ---- on the client: what to convert ---------------------------------------------------


def expand(pattern):
    """The paths an INPUT names: itself when it exists, else the matches of the pattern."""
    if os.path.lexists(pattern):
        return [pattern]
    return sorted(glob.glob(pattern, recursive=True))


def files_below(path, excluded, follow_links, passed_over, unlisted):
    """The files below a directory, in name order, leaving out the directory `excluded`.
    Links (unless followed) and entries that are not regular files go to `passed_over`
    with the reason; directories and files that cannot be read go to `unlisted`, with the
    error. A directory reached twice through links is walked both times, as each path has
    outputs of its own; only a link back to a directory above it is cut."""
    above = {}  # folder -> the identities of the directories the walk took to reach it
    for folder, subfolders, names in os.walk(path, followlinks=follow_links, onerror=unlisted.append):
        status = os.stat(folder)
        identity = (status.st_dev, status.st_ino)
        chain = above.pop(folder, frozenset())
        if identity in chain:
            passed_over.append((folder, "a link back to a directory above it"))
            subfolders[:] = []
            continue
        kept = []
        for name in sorted(subfolders):
            below = os.path.join(folder, name)
            if os.path.abspath(below) == excluded:
                continue
            if os.path.islink(below) and not follow_links:
                passed_over.append((below, "a link to a directory (--follow-links follows it)"))
                continue
            kept.append(name)
            above[below] = chain | {identity}
        subfolders[:] = kept
        for name in sorted(names):
            found = os.path.join(folder, name)
            try:
                reason = why_not_a_workbook_file(found, follow_links)
            except OSError as error:  # a link followed to nowhere, say
                unlisted.append(error)
                continue
            if reason:
                passed_over.append((found, reason))
            else:
                yield found


def why_not_a_workbook_file(path, follow_links):
    if os.path.islink(path) and not follow_links:
        return "a symbolic link (--follow-links converts through it)"
    return None if stat.S_ISREG(os.stat(path).st_mode) else "not a regular file"


def plan(inputs, out, sheet, follow_links=False):
    """The jobs for the INPUT arguments and the outcomes of the inputs that cannot be jobs.
    Outputs mirror the inputs' paths below their deepest common directory."""
    out = os.path.abspath(out)
    anchors, sources, outcomes, passed_over, unlisted = [], {}, [], [], []
    holding = set()  # the directories that hold inputs, or are input directories
    for given in inputs:
        paths = expand(given)
        if not paths:
            outcomes.append(failed(given, None, FileNotFoundError("no such file, directory or match")))
        for path in map(os.path.abspath, paths):
            is_directory = os.path.isdir(path)
            anchors.append(path if is_directory else os.path.dirname(path))
            holding.update(folders_holding(path, itself=is_directory))
            if is_directory and path == out:
                outcomes.append(failed(path, None, InputIsTheOutput(
                    "the input directory is --out itself, where its outputs would go among its inputs")))
                continue
            below = files_below(path, out, follow_links, passed_over, unlisted) if is_directory else [path]
            for source in below:
                sources.setdefault(source, None)
    for path in itertools.chain(sources, (path for path, _ in passed_over)):
        holding.update(folders_holding(path))
    outcomes += [Outcome(path, None, "skipped", reason) for path, reason in passed_over]
    # What a directory that cannot be listed holds goes unconverted: a failure, not a skip.
    outcomes += [failed(error.filename, None, error) for error in unlisted]
    if not sources:
        return [], outcomes
    root = os.path.commonpath(anchors)
    writers = {}  # output -> the source that writes it
    # With every sheet, outputs are directories, put in place whole: one inside another
    # would be replaced with it. The folders around each output, and their source.
    around = {} if sheet_is_all(sheet) else None
    jobs = []
    for source in sorted(sources, key=lambda source: not source.lower().endswith(WORKBOOK_SUFFIXES)):
        stem = os.path.splitext(os.path.relpath(source, root))[0]
        output = os.path.join(out, stem if sheet_is_all(sheet) else stem + ".csv")
        clash = output_clash(output, writers, sources, around, out) or (
            output in holding and f"the output would replace the directory {output}, which holds inputs")
        if clash:
            outcomes.append(failed(source, output, FileExistsError(clash)))
            continue
        writers[output] = source
        for folder in folders_between(out, output) if around is not None else ():
            around.setdefault(folder, source)
        jobs.append(Job(source, output))
    return jobs, outcomes


def folders_holding(path, itself=False):
    """The directories a path lies in, up to the root, and the path itself if asked."""
    folders = [path] if itself else []
    while (parent := os.path.dirname(path)) != path:
        folders.append(parent)
        path = parent
    return folders


def folders_between(out, output):
    """The folders that hold `output`, below `out`."""
    folder = os.path.dirname(output)
    while folder != out and folder.startswith(out + os.sep):
        yield folder
        folder = os.path.dirname(folder)


def output_clash(output, writers, sources, around, out):
    if output in writers:
        return f"{writers[output]} has the same output"
    if output in sources:
        return f"the output would replace the input {output}"
    if around is not None:
        if output in around:
            return f"the output directory would hold the output of {around[output]}"
        for folder in folders_between(out, output):
            if folder in writers:
                return f"the output directory would lie inside the output of {writers[folder]}"
    return None


def sheet_is_all(sheet):
    return isinstance(sheet, int) and sheet <= 0


def stamped_outputs(report_path, stamp):
    """What the previous report, if any, says of the outputs these options and this version
    made, by output: only those may be skipped as up to date."""
    stamped = {}
    with contextlib.suppress(OSError, UnicodeDecodeError):
        with open(report_path, encoding="utf-8") as previous:
            for line in previous:
                with contextlib.suppress(ValueError, TypeError, AttributeError, KeyError):
                    entry = json.loads(line)
                    if entry.get("stamp") == stamp and entry.get("output") and entry.get("input_version"):
                        stamped[entry["output"]] = (entry["input"], entry["input_version"], entry["output_version"])
    return stamped


def with_stamps(jobs, stamped):
    return [Job(job.source, job.output, stamped.get(job.output)) for job in jobs]


# ---- on the client: running and reporting ---------------------------------------------


@contextlib.contextmanager
def connect(scheduler, workers):
    from distributed import Client, LocalCluster

    if scheduler:
        with Client(scheduler) as client:
            yield client
        return
    # Processes rather than threads: the conversion releases the GIL, but the Python
    # around it does not. Bound to the loopback interface, no dashboard: nothing of the
    # cluster is reachable from another machine. The workers inherit SIGINT ignored, since
    # a terminal sends it to the whole process group: the client alone handles an
    # interrupt, and stops them itself. (An interrupt while they start is lost: a blocked
    # one would not be inherited.)
    previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        cluster = LocalCluster(
            n_workers=workers or os.cpu_count(),
            threads_per_worker=1,
            processes=True,
            host="127.0.0.1",
            # The scheduler serves its HTTP routes even with the dashboard off, by default
            # on every interface.
            dashboard_address="127.0.0.1:0",
            scheduler_kwargs={"dashboard": False},
            silence_logs=logging.ERROR,
        )
    finally:
        signal.signal(signal.SIGINT, previous)
    with cluster, Client(cluster) as client:
        yield client


def in_chunks(jobs, worker_count):
    size = max(1, min(MOST_FILES_PER_TASK, len(jobs) // (worker_count * TASKS_PER_WORKER)))
    return [jobs[start : start + size] for start in range(0, len(jobs), size)]


class Run:
    """The jobs' tasks on a cluster, their outcomes as they end, and their stop."""

    def __init__(self, client, jobs, settings):
        self.client, self.settings, self.chunks = client, settings, {}
        worker_count = max(1, sum(client.nthreads().values()))
        self.futures = [self.submit(chunk) for chunk in in_chunks(jobs, worker_count)]

    def submit(self, chunk):
        future = self.client.submit(convert_jobs, chunk, self.settings, pure=False)
        self.chunks[future.key] = (future, chunk)
        return future

    def outcomes(self):
        """Yields every job's outcome as its task ends. A task that failed as a whole (its
        worker died) is run again one job per task, so that only the culprit fails."""
        from distributed import as_completed, progress

        if sys.stderr.isatty():
            with contextlib.redirect_stdout(sys.stderr):  # Dask's bar draws on standard output
                progress(self.futures)
        pending = as_completed(self.futures)
        for future in pending:
            _, chunk = self.chunks.pop(future.key)
            if future.status == "finished":
                yield from future.result()
            elif len(chunk) > 1:
                for job in chunk:
                    pending.add(self.submit([job]))
            else:
                yield failed(chunk[0].source, chunk[0].output, future.exception())

    def stop(self):
        """Tells the running tasks to put nothing more in place and drops the others."""
        from distributed import Event

        with contextlib.suppress(Exception):
            Event(self.settings.stop_event, client=self.client).set()
        with contextlib.suppress(Exception):
            self.client.cancel([future for future, _ in self.chunks.values()])


def report_line(outcome):
    return json.dumps(asdict(outcome)) + "\n"


def open_report(path):
    """Line-buffered, so that the report of an interrupted run holds what was done; never
    written through a link planted in its place, nor by two runs at once."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    try:
        descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_NOFOLLOW, 0o666)
    except OSError as error:
        reason = "is a symbolic link" if os.path.islink(path) else error.strerror
        raise SystemExit(f"gridwain.batch: error: the report {path} {reason}; nothing converted")
    try:
        hold_alone(descriptor, f"the report {path} is being written by another batch")
        os.ftruncate(descriptor, 0)
    except BaseException:
        os.close(descriptor)
        raise
    return open(descriptor, "w", encoding="utf-8", buffering=1)


def hold_alone(descriptor, otherwise):
    """Locks an open file or directory for this run, which ends at once when another
    holds it: two runs would write over each other's outputs and report."""
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        raise SystemExit(f"gridwain.batch: error: {otherwise}; nothing converted") from None


def hold_output_directory(out):
    """The output directory, made if missing, locked until the descriptor returned is
    closed."""
    os.makedirs(out, exist_ok=True)
    descriptor = os.open(out, os.O_RDONLY | os.O_DIRECTORY)
    try:
        hold_alone(descriptor, f"another batch is converting into {out}")
    except BaseException:
        os.close(descriptor)
        raise
    return descriptor


def report_clash(report_path, jobs, outcomes):
    """Why the report cannot go where asked: it would overwrite an input of the run, or an
    output would replace it."""
    report = os.path.abspath(report_path)
    try:
        status = os.stat(report)
        report_file = (status.st_dev, status.st_ino)
    except OSError:
        report_file = None
    for source in itertools.chain((job.source for job in jobs), (outcome.input for outcome in outcomes)):
        if source and (os.path.abspath(source) == report or report_file and same_file(source, report_file)):
            return f"is the input {source}"
    for job in jobs:
        if report == job.output or report.startswith(job.output + os.sep):
            return f"would be replaced by the output {job.output}"
    return None


def same_file(path, identity):
    try:
        status = os.stat(path)
    except OSError:
        return False
    return (status.st_dev, status.st_ino) == identity


def shown(path):
    return os.path.relpath(path) if path else "-"


def print_summary(outcomes, seconds, report_path):
    counts = {status: 0 for status in ("converted", "skipped", "failed")}
    for outcome in outcomes:
        counts[outcome.status] += 1
    print(f"{'status':<10} {'inputs':>7}")
    for status, count in counts.items():
        print(f"{status:<10} {count:>7}")
    print_listing("failed input", [outcome for outcome in outcomes if outcome.status == "failed"])
    passed_over = [outcome for outcome in outcomes if outcome.status == "skipped" and outcome.output is None]
    print_listing("skipped input", passed_over)
    rate = len(outcomes) / seconds if seconds > 0 else 0
    print(f"\n{len(outcomes)} inputs in {seconds:.3f} s of conversion ({rate:.0f} files/s); report: {report_path}")


def print_listing(title, outcomes):
    if not outcomes:
        return
    width = max(len(title), *(len(shown(outcome.input)) for outcome in outcomes))
    print(f"\n{title:<{width}}  reason")
    for outcome in sorted(outcomes, key=lambda outcome: outcome.input):
        kind = f"{outcome.kind}: " if outcome.kind else ""
        print(f"{shown(outcome.input):<{width}}  {kind}{outcome.reason}")


def parse_arguments(argv):
    batch_words, option_words = split_at_dashes(argv)
    parser = argparse.ArgumentParser(
        prog="python3 -m gridwain.batch",
        usage="%(prog)s INPUT... --out DIR [--scheduler ADDRESS] [--workers N] [--force] [--follow-links] "
        "[--timeout SECONDS] [--report FILE] [-- GRIDWAIN OPTIONS]",
        description="Convert many workbooks on a Dask cluster, each as the gridwain command would.",
    )
    parser.add_argument("inputs", nargs="+", metavar="INPUT", help="workbook, directory or glob pattern")
    parser.add_argument("--out", required=True, metavar="DIR", help="where the outputs go, mirroring the inputs")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="an existing cluster, e.g. tcp://host:8786")
    parser.add_argument("--workers", type=int, metavar="N", help="local worker processes (default: one per core)")
    parser.add_argument("--force", action="store_true", help="convert also where the output is up to date")
    parser.add_argument("--follow-links", action="store_true",
                        help="convert through symbolic links below an input directory (default: skip them)")
    parser.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT, metavar="SECONDS",
                        help=f"give up on a workbook after this long; 0: never (default: {DEFAULT_TIMEOUT:g})")
    parser.add_argument("--report", metavar="FILE", help=f"JSON-lines report (default: DIR/{REPORT_NAME})")
    arguments = parser.parse_args(batch_words)
    if arguments.scheduler and arguments.workers:
        parser.error("--workers is for the local cluster; an existing cluster has its own workers")
    if not 0 <= arguments.timeout <= threading.TIMEOUT_MAX:
        parser.error(f"--timeout takes a number of seconds, 0 to {threading.TIMEOUT_MAX:g}")
    if arguments.workers is not None and arguments.workers < 1:
        parser.error("--workers takes a number of worker processes, 1 or more")
    if os.path.exists(arguments.out) and not os.path.isdir(arguments.out):
        parser.error(f"--out {arguments.out} is not a directory")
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
    if importlib.util.find_spec("distributed") is None:  # before the report of the last run is rewritten
        raise SystemExit("gridwain.batch: error: the batch needs Dask distributed (pip install 'gridwain[batch]'; "
                         "Debian: python3-distributed); nothing converted")
    jobs, outcomes = plan(arguments.inputs, arguments.out, arguments.sheet, arguments.follow_links)
    report_path = arguments.report or os.path.join(arguments.out, REPORT_NAME)
    if clash := report_clash(report_path, jobs, outcomes):
        raise SystemExit(f"gridwain.batch: error: the report {report_path} {clash}; nothing converted")
    held = hold_output_directory(arguments.out)
    try:
        return run_planned(arguments, jobs, outcomes, report_path)
    finally:
        os.close(held)


def run_planned(arguments, jobs, outcomes, report_path):
    stamp = options_stamp(arguments.sheet, arguments.keywords)
    jobs = with_stamps(jobs, stamped_outputs(report_path, stamp))
    settings = Settings(arguments.sheet, arguments.keywords, arguments.force, arguments.timeout,
                        os.path.abspath(arguments.out), f"gridwain-batch-stop-{uuid.uuid4().hex}")
    seconds, planned = 0.0, len(outcomes)
    signal.signal(signal.SIGTERM, on_terminate)
    try:
        with open_report(report_path) as report:
            report.writelines(map(report_line, outcomes))
            if jobs:
                seconds = convert_all(arguments, jobs, settings, outcomes, report)
    except KeyboardInterrupt as interrupt:
        print(f"gridwain.batch: interrupted; {len(outcomes) - planned} of {len(jobs)} workbooks finished, "
              f"listed in {report_path}", file=sys.stderr)
        return 143 if isinstance(interrupt, Terminated) else 130
    except OSError as error:  # a scheduler out of reach, say: one line, not a traceback
        print(f"gridwain.batch: error: {error}; {len(outcomes) - planned} of {len(jobs)} workbooks finished, "
              f"listed in {report_path}", file=sys.stderr)
        return 1
    try:
        print_summary(outcomes, seconds, report_path)
    except BrokenPipeError:  # a reader that stopped early, as `| head` does
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 141
    return 0 if all(outcome.status != "failed" for outcome in outcomes) else 1


def identity(path):
    try:
        return tuple(file_version(path, follow_links=False))
    except FileNotFoundError:
        return None


def put_in_place_unreported(jobs, finished, before, settings):
    """The outputs that tasks cut short by an interrupt put in place without reporting them:
    the task reports its workbooks together, at its end. Each is renamed into place whole,
    so an output that is not the one found before the run is this run's, complete."""
    return [
        Outcome(job.source, job.output, "converted", stamp=stamp_of(settings))
        for job in jobs
        if job.output not in finished and identity(job.output) not in (None, before[job.output])
    ]


def convert_all(arguments, jobs, settings, outcomes, report):
    """Runs the jobs, reporting each as it ends; the seconds the conversion took."""
    finished = set()
    before = {job.output: identity(job.output) for job in jobs}
    try:
        with connect(arguments.scheduler, arguments.workers) as client:
            run = Run(client, jobs, settings)
            started = time.monotonic()
            try:
                for outcome in run.outcomes():
                    outcomes.append(outcome)
                    finished.add(outcome.output)
                    report.write(report_line(outcome))
            except KeyboardInterrupt:
                # Closing the cluster cuts the workers short; what they report then is noise.
                logging.getLogger("distributed").setLevel(logging.CRITICAL + 1)
                run.stop()
                raise
            return time.monotonic() - started
    except KeyboardInterrupt:
        if arguments.scheduler:
            # A cluster of its own goes on: its tasks see the stop at their next check.
            time.sleep(2 * STOP_CHECK_SECONDS)
        for outcome in put_in_place_unreported(jobs, finished, before, settings):
            outcomes.append(outcome)
            finished.add(outcome.output)
            report.write(report_line(outcome))
        raise
    finally:
        remove_leftovers((job for job in jobs if job.output not in finished), not arguments.scheduler)


if __name__ == "__main__":
    # Through the package, not as __main__, so that the workers find the task functions
    # by their module name.
    from gridwain.batch import main as batch_main

    sys.exit(batch_main())
