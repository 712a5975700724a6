#!/usr/bin/env python3
"""The examples print what the command line prints for the same sheets and options.

usage: check_examples.py GRIDWAIN EXAMPLE_BINARY PYTHON PYTHON_SITE SAMPLE

Both the compiled C++ example and the Python example must list every sheet of the sample
and follow each visible one with exactly `gridwain -d ';' -i -s N` of it.
"""
import os
import pathlib
import subprocess
import sys


def run(words, **extra):
    done = subprocess.run(words, capture_output=True, check=False, **extra)
    if done.returncode != 0:
        raise SystemExit(f"{words} exited {done.returncode}: {done.stderr.decode()}")
    return done.stdout.decode()


def expected(gridwain, sample):
    listing = run([gridwain, "--print-sheets", sample]).splitlines()
    if not listing:
        raise SystemExit(f"{sample} lists no sheets")
    text = ""
    for line in listing:
        number, name, state = line.split("\t")
        text += f"# {number} {name} ({state})\n"
        if state == "visible":
            text += run([gridwain, "-d", ";", "-i", "-s", number, sample])
    return text


def main(gridwain, example, python, site, sample):
    want = expected(gridwain, sample)
    script = pathlib.Path(__file__).resolve().parents[2] / "examples" / "convert_sample.py"
    env = dict(os.environ, PYTHONPATH=site)
    failed = False
    for name, words, extra in (("C++", [example, sample], {}),
                               ("Python", [python, str(script), sample], {"env": env})):
        got = run(words, **extra)
        if got != want:
            print(f"the {name} example printed:\n{got}\ninstead of:\n{want}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
