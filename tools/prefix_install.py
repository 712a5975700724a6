"""Installs gridwain into a prefix, and removes it again, for `make install` and
`make uninstall`.

    prefix_install.py install PREFIX --build DIR --wheel FILE [--python PY] [--records DIR]
    prefix_install.py uninstall PREFIX [--records DIR]

The command, library, headers and documents come from `cmake --install` of the release
build; the Python package from the wheel, into the directory that the interpreter imports
for that prefix: its user site for a prefix under the home directory (~/.local gives
~/.local/lib/python3.X/site-packages), else its own site directory below the prefix
(/usr/local gives /usr/local/lib/python3.X/dist-packages on Debian). Everything is staged
first and then copied, and the record of the files and of the directories the install
created is kept in the records directory, one file per prefix: uninstall removes exactly
those, byte-code caches included, and honours the prefix it is given.
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

PACKAGE = "gridwain"


def python_site(python, prefix):
    """The package directory below `prefix`, relative to it, as `python` imports it."""
    home = os.path.realpath(os.path.expanduser("~"))
    scheme = "posix_user" if os.path.realpath(prefix).startswith(home + os.sep) else None
    code = (
        "import os, sys, sysconfig\n"
        "if sys.argv[1]:\n"
        "    print(os.path.relpath(sysconfig.get_path('platlib', 'posix_user', {'userbase': '/P'}), '/P'))\n"
        "else:\n"
        "    print(os.path.relpath(sysconfig.get_path('platlib'), sysconfig.get_path('data')))\n"
    )
    site = subprocess.run([python, "-c", code, scheme or ""], check=True, capture_output=True, text=True)
    return site.stdout.strip()


def record_path(records, prefix):
    key = hashlib.sha256(os.path.abspath(prefix).encode()).hexdigest()[:16]
    return os.path.join(records, f"install-{key}.json")


def stage(arguments, stage_dir):
    quiet = {"stdout": sys.stderr}
    # The build's own Python install rules follow its configured prefix; the wheel serves.
    subprocess.run(["cmake", "--install", arguments.build, "--prefix", stage_dir, "--strip",
                    "--component", "Unspecified"], check=True, **quiet)
    site = os.path.join(stage_dir, python_site(arguments.python, arguments.prefix))
    subprocess.run([arguments.python, "-m", "pip", "install", "--no-index", "--no-deps", "--no-compile",
                    "--disable-pip-version-check", "--root-user-action=ignore", "--quiet", "--target", site, arguments.wheel], check=True, **quiet)


def copy_tree(stage_dir, prefix):
    """Copies the staged files into `prefix`: the files written and the directories made."""
    files, made = [], []
    for folder, _, names in os.walk(stage_dir):
        relative = os.path.relpath(folder, stage_dir)
        target_folder = os.path.normpath(os.path.join(prefix, relative))
        missing = []
        probe = target_folder
        while not os.path.isdir(probe):
            missing.append(probe)
            probe = os.path.dirname(probe)
        for directory in reversed(missing):
            os.mkdir(directory)
            made.append(directory)
        for name in names:
            target = os.path.join(target_folder, name)
            # Copied beside and renamed over: a running binary, or a module a process has
            # mapped, keeps the file it has instead of being written over under it.
            beside = os.path.join(target_folder, f".{name}.installing")
            shutil.copy2(os.path.join(folder, name), beside)
            os.replace(beside, target)
            files.append(target)
    return files, made


def install(arguments):
    prefix = os.path.abspath(arguments.prefix)
    with tempfile.TemporaryDirectory() as stage_dir:
        stage(arguments, stage_dir)
        files, made = copy_tree(stage_dir, prefix)
    os.makedirs(arguments.records, exist_ok=True)
    previous = read_record(arguments.records, prefix)
    # What the install before put in place and this one does not (another version's
    # dist-info, say) goes, so that uninstall leaves nothing of either.
    remove_files(set(previous.get("files", [])) - set(files))
    made = [d for d in previous.get("directories", []) if os.path.isdir(d)] + made
    remove_empty(made)
    made = [d for d in made if os.path.isdir(d)]
    with open(record_path(arguments.records, prefix), "w", encoding="utf-8") as record:
        json.dump({"prefix": prefix, "files": files, "directories": made}, record, indent=1)
    print(f"installed {len(files)} files into {prefix}", file=sys.stderr)


def read_record(records, prefix):
    try:
        with open(record_path(records, prefix), encoding="utf-8") as record:
            return json.load(record)
    except FileNotFoundError:
        return {}


def remove_files(paths):
    """Removes the files, and the byte-code caches that imports wrote beside the package's."""
    for path in paths:
        if os.path.lexists(path):
            os.unlink(path)
    for path in paths:
        cache = os.path.join(os.path.dirname(path), "__pycache__")
        if os.path.basename(os.path.dirname(path)) == PACKAGE and os.path.isdir(cache):
            shutil.rmtree(cache)


def remove_empty(directories):
    """Removes the directories an install made that are empty now, deepest first."""
    for directory in sorted(directories, key=len, reverse=True):
        if os.path.isdir(directory) and not os.listdir(directory):
            os.rmdir(directory)


def uninstall(arguments):
    prefix = os.path.abspath(arguments.prefix)
    record = read_record(arguments.records, prefix)
    if not record:
        sys.exit(f"error: no install into {prefix} is recorded in {arguments.records}")
    remove_files(record["files"])
    remove_empty(record["directories"])
    os.unlink(record_path(arguments.records, prefix))
    print(f"removed {len(record['files'])} files from {prefix}", file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("action", choices=["install", "uninstall"])
    parser.add_argument("prefix")
    parser.add_argument("--build", help="the release build directory")
    parser.add_argument("--wheel", help="the wheel of the Python package")
    parser.add_argument("--python", default=sys.executable, help="the interpreter the package is for")
    parser.add_argument("--records", default="build/installs", help="where the install records are kept")
    arguments = parser.parse_args()
    if arguments.action == "install":
        if not (arguments.build and arguments.wheel):
            parser.error("install needs --build and --wheel")
        install(arguments)
    else:
        uninstall(arguments)


if __name__ == "__main__":
    main()
