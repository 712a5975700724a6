#!/usr/bin/env bash
# The packages as users get them: the wheel installed into a fresh virtual environment,
# the .deb unpacked into a scratch root, and `make install` into a home-directory prefix
# followed by `make uninstall`. Each converts the sample as the build does.
#
#   tests/install/packages.sh BUILD_DIR WHEEL DEB SAMPLE [PYTHON]
set -euo pipefail

build=$(realpath "$1")
wheel=$(realpath "$2")
deb=$(realpath "$3")
sample=$(realpath "$4")
python=${5:-/usr/bin/python3}
source_dir=$(pwd)
expected=$("$build/gridwain" "$sample")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"  # never import the package from the source tree

fail() {
  echo "packages: $*" >&2
  exit 1
}

converts_sample() {  # PYTHON [ENV...]: imports gridwain from where it was installed, converts
  local interpreter=$1 where=$2
  shift 2
  local printed
  printed=$(env "$@" "$interpreter" -c '
import sys, gridwain, gridwain.batch
if not gridwain.__file__.startswith(sys.argv[2]):
    sys.exit(f"imported {gridwain.__file__}, not from {sys.argv[2]}")
print(gridwain.convert(sys.argv[1]), end="")' "$sample" "$where") || fail "$where: the module failed"
  [[ $printed == "$expected" ]] || fail "$where: the module's CSV differs from the command's"
}

# The wheel, in a virtual environment that sees the system's Dask.
"$python" -m venv --system-site-packages venv
venv/bin/python -m pip install --no-index --no-deps --disable-pip-version-check --quiet "$wheel" >&2
converts_sample venv/bin/python "$scratch/venv/"
venv/bin/python -m pip show gridwain >/dev/null || fail "pip does not know the wheel's install"
echo "packages: wheel installs and converts" >&2

# The Debian package, unpacked.
dpkg -x "$deb" root
[[ $(root/usr/bin/gridwain "$sample") == "$expected" ]] || fail "the .deb's command differs"
for file in usr/share/man/man1/gridwain.1.gz usr/share/bash-completion/completions/gridwain \
  usr/share/doc/gridwain/copyright usr/include/gridwain/gridwain.h usr/lib/pkgconfig/gridwain.pc \
  usr/lib/cmake/gridwain/gridwainConfig.cmake; do
  [[ -f root/$file ]] || fail "the .deb lacks $file"
done
converts_sample "$python" "$scratch/root/usr/lib/python3/dist-packages/" \
  PYTHONPATH="$scratch/root/usr/lib/python3/dist-packages"
dpkg-deb -f "$deb" Depends | grep -q "python3 (>= " || fail "the .deb does not depend on python3"
dpkg-deb -e "$deb" control
grep -q "py3compile -p gridwain" control/postinst && grep -q "py3clean -p gridwain" control/prerm ||
  fail "the .deb does not compile its byte code on install and remove it before removal"
"$python" - root/usr/lib/python3/dist-packages <<'PY' || fail "the .deb's dist-info RECORD is not what it holds"
import base64, csv, glob, hashlib, os, sys
site = sys.argv[1]
[record] = glob.glob(os.path.join(site, "gridwain-*.dist-info", "RECORD"))
for path, digest, size in csv.reader(open(record, newline="")):
    if digest:
        data = open(os.path.join(site, path), "rb").read()
        actual = "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        assert (digest, int(size)) == (actual, len(data)), path
PY
echo "packages: .deb unpacks and converts" >&2

# An install into ~/.local, which the interpreter imports from as the user site, and its
# removal down to the last directory it made.
mkdir home
export HOME=$scratch/home
(cd "$source_dir" && "$python" tools/prefix_install.py install "$HOME/.local" --build "$build" \
  --wheel "$wheel" --python "$python" --records "$scratch/records")
[[ $("$HOME/.local/bin/gridwain" "$sample") == "$expected" ]] || fail "the installed command differs"
converts_sample "$python" "$HOME/.local/lib/" HOME="$HOME"
# Installed again, as another version, while the installed command runs: each file is
# renamed over, and the first install's dist-info goes, so that uninstall removes both.
again=$scratch/$(basename "$wheel" | sed 's/^gridwain-[^-]*-/gridwain-9.9-/')
"$python" - "$wheel" "$again" <<'PY'
import os, sys, zipfile
version = os.path.basename(sys.argv[1]).split("-")[1]
with zipfile.ZipFile(sys.argv[1]) as old, zipfile.ZipFile(sys.argv[2], "w") as new:
    for item in old.infolist():
        data = old.read(item).replace(f"Version: {version}\n".encode(), b"Version: 9.9\n")
        new.writestr(item.filename.replace(f"gridwain-{version}.dist-info", "gridwain-9.9.dist-info"), data)
PY
mkfifo "$scratch/fifo"
"$HOME/.local/bin/gridwain" - <"$scratch/fifo" >/dev/null 2>&1 &
exec 7>"$scratch/fifo"
(cd "$source_dir" && "$python" tools/prefix_install.py install "$HOME/.local" --build "$build" \
  --wheel "$again" --python "$python" --records "$scratch/records") ||
  fail "installing again while the command runs failed"
exec 7>&-
wait
[[ $(find "$HOME/.local" -name "gridwain-*.dist-info") == */gridwain-9.9.dist-info ]] ||
  fail "installing again left: $(find "$HOME/.local" -name "gridwain-*.dist-info")"
(cd "$source_dir" && "$python" tools/prefix_install.py uninstall "$HOME/.local" --records "$scratch/records")
[[ ! -e $HOME/.local ]] || fail "uninstall left: $(find "$HOME/.local")"
echo "packages: home install, install again and uninstall leave nothing behind" >&2
