#!/usr/bin/env bash
# Many small workbooks: files per second of the directory mode, one gridwain process per
# file (xargs -P2 and GNU parallel), and the Dask batch on a local cluster.
#
#   bench/many_workbooks.sh [BUILD_DIR [PYTHON_SITE [DATA_DIR]]]
#       (defaults: build/release build/python/site build/bench-data/many)
#   FILES=N    workbooks (default 1000)     REPEAT=N   best of N runs (default 3)
#   PYTHON     the interpreter with Dask (default /usr/bin/python3)
set -euo pipefail

build=${1:-build/release}
site=${2:-build/python/site}
data=${3:-build/bench-data/many}
files=${FILES:-1000}
repeat=${REPEAT:-3}
python=${PYTHON:-/usr/bin/python3}
gridwain=$(realpath "$build/gridwain")
books=$data/books-$files
workers=2

# The same small workbook (20 rows x 10 columns) copied into 10 folders: deterministic,
# and made in a moment.
if [[ ! -d $books ]]; then
  echo "generating $files workbooks in $books ..." >&2
  mkdir -p "$data"
  "$build/bench/gridwain_bench_generate" plain 20 "$data/small.xlsx"
  staging=$(mktemp -d "$data/staging.XXXXXX")
  for ((n = 0; n < files; n++)); do
    folder=$staging/d$((n % 10))
    mkdir -p "$folder"
    cp "$data/small.xlsx" "$folder/book$n.xlsx"
  done
  mv "$staging" "$books"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
now() { echo "$EPOCHREALTIME"; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
less_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# best NAME COMMAND...: the fastest of $repeat runs into seconds[NAME], each into a fresh
# output folder $scratch/out; the command's standard output is kept in $scratch/stdout.
declare -A seconds conversion
best() {
  local name=$1 run start wall
  shift
  for ((run = 0; run < repeat; run++)); do
    rm -rf "$scratch/out" && mkdir -p "$scratch/out"
    start=$(now)
    "$@" >"$scratch/stdout" 2>"$scratch/stderr" || { echo "$name failed: $(head -n3 "$scratch/stderr")" >&2; exit 1; }
    wall=$(calc "%.6f" "$(now) - $start")
    if [[ -z ${seconds[$name]:-} ]] || less_than "$wall" "${seconds[$name]}"; then
      seconds[$name]=$wall
      # The batch's own figure: from the first task submitted to the last result.
      conversion[$name]=$(sed -n 's/.* in \([0-9.]*\) s of conversion.*/\1/p' "$scratch/stdout")
    fi
  done
}

# one_process_per_file RUNNER...: the runner reads the workbooks' names below $books, one a
# line, and starts gridwain for each; their output folders exist beforehand.
one_process_per_file() {
  for folder in "$books"/*/; do mkdir -p "$scratch/out/$(basename "$folder")"; done
  (cd "$books" && find . -name '*.xlsx' -printf '%P\n' | sort) | "$@"
}

echo "measuring $files workbooks (best of $repeat runs each) ..." >&2
best directory "$gridwain" "$books" "$scratch/out"
best xargs one_process_per_file xargs -P$workers -I{} "$gridwain" "$books/{}" "$scratch/out/{}.csv"
best parallel one_process_per_file parallel --will-cite -j$workers "$gridwain" "$books/{}" "$scratch/out/{.}.csv"
best batch env PYTHONPATH="$site" "$python" -m gridwain.batch "$books" --out "$scratch/out" --workers $workers

rate() { calc "%.0f" "$files / $1"; }
row_format='%-44s %9s %9s  %s\n'
echo
echo "$files small workbooks (20 rows x 10 columns each), $workers cores"
printf "$row_format" "route" "seconds" "files/s" "notes"
printf "$row_format" "-----" "-------" "-------" "-----"
printf "$row_format" "directory mode (one process, two workers)" "$(calc "%.3f" "${seconds[directory]}")" \
  "$(rate "${seconds[directory]}")" ""
printf "$row_format" "one gridwain per file, xargs -P$workers" "$(calc "%.3f" "${seconds[xargs]}")" \
  "$(rate "${seconds[xargs]}")" ""
printf "$row_format" "one gridwain per file, GNU parallel -j$workers" "$(calc "%.3f" "${seconds[parallel]}")" \
  "$(rate "${seconds[parallel]}")" ""
printf "$row_format" "Dask batch, local cluster of $workers, in all" "$(calc "%.3f" "${seconds[batch]}")" \
  "$(rate "${seconds[batch]}")" "includes starting the cluster"
printf "$row_format" "Dask batch, conversion only" "$(calc "%.3f" "${conversion[batch]}")" \
  "$(rate "${conversion[batch]}")" \
  "per-file time $(calc "%.2f" "${conversion[batch]} / ${seconds[directory]}")x the directory mode's (target: within 2x)"
