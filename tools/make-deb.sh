#!/usr/bin/env bash
# Builds gridwain_<version>_<arch>.deb from a staged install: the command, its manual page
# and completion, the library with its header, pkg-config and CMake files, and the Python
# package for the system interpreter.
#
#   tools/make-deb.sh RELEASE_BUILD_DIR WHEEL OUTPUT_DIR [PYTHON]
set -euo pipefail

build=$1
wheel=$2
out=$3
python=${4:-/usr/bin/python3}
version=$(sed -n 's/^project(gridwain VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
# The maintainer: DEB_MAINTAINER, else the repository's configured author, else a
# placeholder at a reserved domain (lintian refuses a host such as localhost).
name=$(git config user.name 2>/dev/null || true)
email=$(git config user.email 2>/dev/null || true)
maintainer="gridwain developers <gridwain@example.org>"
[[ -n $name && -n $email ]] && maintainer="$name <$email>"
maintainer=${DEB_MAINTAINER:-$maintainer}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root

# Everything but the build's own Python install rules, which follow the build's prefix.
DESTDIR=$root cmake --install "$build" --prefix /usr --strip --component Unspecified
# The Python package where Debian's own python3 packages live, known to pip as installed
# by dpkg.
site=$root/usr/lib/python3/dist-packages
"$python" -m pip install --no-index --no-deps --no-compile --disable-pip-version-check \
  --root-user-action=ignore --target "$site" "$wheel"
strip --strip-unneeded "$site"/gridwain/_gridwain*.so
rm -f "$site"/gridwain-*.dist-info/{direct_url.json,REQUESTED}
echo dpkg > "$site"/gridwain-*.dist-info/INSTALLER
# The record lists what is installed as it is now: without the files taken out, with the
# installer's new hash.
"$python" - "$site" <<'PY'
import base64, csv, glob, hashlib, io, os, sys
site = sys.argv[1]
[record] = glob.glob(os.path.join(site, "gridwain-*.dist-info", "RECORD"))
rows = []
for path, digest, size in csv.reader(open(record, newline="")):
    full = os.path.join(site, path)
    if not os.path.exists(full):
        continue
    if digest:
        data = open(full, "rb").read()
        digest = "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        size = str(len(data))
    rows.append((path, digest, size))
text = io.StringIO()
csv.writer(text, lineterminator="\n").writerows(rows)
open(record, "w").write(text.getvalue())
PY

# Debian's layout: compressed manual page, copyright and changelog beside each other.
gzip -9n "$root/usr/share/man/man1/gridwain.1"
doc=$root/usr/share/doc/gridwain
rm -f "$doc/LICENSE"
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: gridwain"
  echo
  echo "Files: *"
  echo "Copyright: the gridwain authors"
  echo "License: MIT"
  sed 's/^$/./; s/^/ /' LICENSE
} > "$doc/copyright"
{
  echo "gridwain ($version) unstable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- $maintainer  $(date -R -d @"${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}")"
} | gzip -9n > "$doc/changelog.gz"

# Run-time dependencies of the binary and the module, as dpkg-shlibdeps finds them.
mkdir -p "$work/debian"
printf 'Source: gridwain\n\nPackage: gridwain\nArchitecture: any\n' > "$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O root/usr/bin/gridwain root/usr/lib/python3/dist-packages/gridwain/_gridwain*.so \
  2>/dev/null | sed -n 's/^shlibs:Depends=//p')
python_version=$("$python" -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1]}")')
next_minor=$("$python" -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1] + 1}")')

mkdir -p "$root/DEBIAN"
cat > "$root/DEBIAN/control" <<CONTROL
Package: gridwain
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk "$root/usr" | cut -f1)
Depends: $shlibs, python3 (>= $python_version), python3 (<< $next_minor)
Recommends: python3-distributed
Suggests: python3-pandas, libzip-dev, libexpat1-dev, libpcre2-dev, zlib1g-dev, libisal-dev
Section: utils
Priority: optional
Description: fast, exact conversion of XLSX worksheets to CSV
 gridwain converts the worksheets of XLSX workbooks into CSV: one sheet or
 every sheet, to standard output, a file or a directory, from a workbook or a
 directory of workbooks. It comes with a C++ library (static, with CMake and
 pkg-config files), a Python module with rows and pandas frames, and a batch
 converter on Dask.
CONTROL
# The byte code is compiled on install and removed before removal, as for Debian's own
# Python packages, so that no cache outlives the package.
cat > "$root/DEBIAN/postinst" <<'SCRIPT'
#!/bin/sh
set -e
if [ "$1" = configure ] && command -v py3compile >/dev/null 2>&1; then
	py3compile -p gridwain
fi
SCRIPT
cat > "$root/DEBIAN/prerm" <<'SCRIPT'
#!/bin/sh
set -e
if command -v py3clean >/dev/null 2>&1; then
	py3clean -p gridwain
fi
SCRIPT
chmod 755 "$root/DEBIAN/postinst" "$root/DEBIAN/prerm"
(cd "$root" && find usr -type f -exec md5sum {} + | sort -k2) > "$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 755 {} +
mkdir -p "$out"
package=$out/gridwain_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >&2
echo "$package"
