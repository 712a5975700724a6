#!/usr/bin/env bash
# Benchmark driver: generates the workbooks once, times gridwain on them, prints one
# table, then runs the micro-benchmarks.
#
#   bench/run.sh [BUILD_DIR [DATA_DIR]]     (defaults: build/release build/bench-data)
#   REPEAT=N   best of N runs per measurement (default 3)
#   MICRO=0    skips the micro-benchmarks
#   BIG_ROWS=N rows of the large workbooks (default 1000000), for a quick trial
set -euo pipefail

build=${1:-build/release}
data=${2:-build/bench-data}
repeat=${REPEAT:-3}
tools=$build/bench
gridwain=$build/gridwain
sheet_member=xl/worksheets/sheet1.xml
big=${BIG_ROWS:-1000000}
small=10000

mkdir -p "$data"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# workbook KIND ROWS: prints the path of the workbook, generated only when missing.
workbook() {
  local file="$data/$1-$2.xlsx"
  if [[ ! -f $file ]]; then
    echo "generating $file ..." >&2
    "$tools/gridwain_bench_generate" "$1" "$2" "$file"
  fi
  echo "$file"
}

less_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# measure NAME COMMAND...: the fastest of $repeat runs into seconds[NAME], the largest
# peak RSS (KiB) into rss[NAME], a failure into failure[NAME].
declare -A seconds rss failure bytes rows
measure() {
  local name=$1 run wall kib status
  shift
  for ((run = 0; run < repeat; run++)); do
    read -r wall kib status < <("$tools/gridwain_bench_measure" "$@" 2>"$scratch/stderr")
    if [[ $status != 0 ]]; then
      failure[$name]="exit $status: $(head -n1 "$scratch/stderr")"
      return
    fi
    if [[ -z ${seconds[$name]:-} ]] || less_than "$wall" "${seconds[$name]}"; then seconds[$name]=$wall; fi
    if ((kib > ${rss[$name]:-0})); then rss[$name]=$kib; fi
  done
}

# convert NAME FILE ROW_COUNT [OPTIONS...]: measures gridwain converting sheet 1.
convert() {
  local name=$1 file=$2
  rows[$name]=$3
  bytes[$name]=$("$tools/gridwain_bench_inflate" "$file" "$sheet_member" | cut -d' ' -f1)
  shift 3
  measure "$name" "$gridwain" "$@" "$file"
}

# floor NAME FILE: only inflating the worksheet member, best of $repeat.
floor() {
  local name=$1 run size wall
  for ((run = 0; run < repeat; run++)); do
    read -r size wall < <("$tools/gridwain_bench_inflate" "$2" "$sheet_member")
    bytes[$name]=$size
    if [[ -z ${seconds[$name]:-} ]] || less_than "$wall" "${seconds[$name]}"; then seconds[$name]=$wall; fi
  done
}

calc() { awk "BEGIN { printf \"$1\", $2 }"; }
mib() { [[ -n ${rss[$1]:-} ]] && calc "%.1f" "${rss[$1]} / 1024" || echo "-"; }
count() { awk -v n="$1" 'BEGIN { if (n % 1000000 == 0) print n / 1000000 "M"; else if (n % 1000 == 0) print n / 1000 "k"; else print n }'; }
ratio() { calc "%.2f" "${seconds[$1]} / ${seconds[$2]}"; }

row_format='%-38s %9s %9s %8s %10s %9s  %s\n'
# line LABEL NAME NOTE: one table row from the measurements of NAME.
line() {
  local label=$1 name=$2 note=${3:-}
  if [[ -n ${failure[$name]:-} ]]; then
    printf "$row_format" "$label" - - - - - "FAILED (${failure[$name]})"
    return
  fi
  local size=- rate=- per_row=-
  if [[ -n ${bytes[$name]:-} ]]; then
    size=$(calc "%.1f" "${bytes[$name]} / 1e6")
    rate=$(calc "%.1f" "${bytes[$name]} / 1e6 / ${seconds[$name]}")
  fi
  [[ -n ${rows[$name]:-} ]] && per_row=$(calc "%.0f" "${rows[$name]} / ${seconds[$name]}")
  printf "$row_format" "$label" "$size" "$(calc "%.3f" "${seconds[$name]}")" "$rate" "$per_row" "$(mib "$name")" "$note"
}
ok() { [[ -z ${failure[$1]:-} && -n ${seconds[$1]:-} ]]; }

plain_big=$(workbook plain $big)
plain_small=$(workbook plain $small)
strings_big=$(workbook strings $big)
render_big=$(workbook render $big)
links_big=$(workbook merge-links $big)

echo "measuring (best of $repeat runs each) ..." >&2
convert plain "$plain_big" $big
floor floor "$plain_big"
convert plain_small "$plain_small" $small
if read -r sst_entries sst_seconds sst_memory sst_text < <("$tools/gridwain_bench_shared_strings" "$strings_big"); then
  seconds[sst]=$sst_seconds rows[sst]=$sst_entries
else
  failure[sst]="the shared-strings loader failed"
fi
convert strings "$strings_big" $big
convert render "$render_big" $big
convert links_off "$links_big" $big
convert links_on "$links_big" $big --merge-cells --hyperlinks

echo
echo "gridwain: sheet 1 to /dev/null; MB = 10^6 bytes of worksheet XML (inflated); peak RSS in MiB"
printf "$row_format" "case" "sheet MB" "seconds" "MB/s" "rows/s" "peak RSS" "notes"
printf "$row_format" "----" "--------" "-------" "----" "------" "--------" "-----"
line "(a) plain, $(count $big) rows x 10 columns" plain \
  "$(ok plain && echo "$(ratio plain floor)x the inflate floor")"
line "    inflate the sheet only (floor)" floor
line "(a) plain, $(count $small) rows x 10 columns" plain_small \
  "$(ok plain && ok plain_small && echo "peak RSS $(count $big) vs $(count $small) rows: $(mib plain) vs $(mib plain_small) MiB")"
line "(b) load $(count $big) distinct shared strings" sst \
  "$(ok sst && echo "$(calc "%.1f" "$sst_memory / $sst_entries") B/entry in memory for $(calc "%.1f" "$sst_text / $sst_entries") B/entry of text; rows/s = entries/s")"
line "(b) convert them, $(count $big) rows x 1 column" strings
line "(c) rendering-heavy, $(count $big) rows x 10" render \
  "$(ok render && ok plain && echo "dates, times, percentages, floats; $(ratio render plain)x the plain time")"
line "(d) merge+links, $(count $big) rows, no options" links_off
if [[ -n ${failure[links_on]:-} ]] && ok links_off; then
  # A binary without these options refuses them; the plain run shows it works otherwise.
  printf "$row_format" "(d) --merge-cells --hyperlinks" - - - - - "skipped: the binary refused the options (${failure[links_on]})"
else
  line "(d) --merge-cells --hyperlinks" links_on \
    "$(ok links_on && ok links_off && echo "$(ratio links_on links_off)x the time, +$(calc "%.1f" "(${rss[links_on]} - ${rss[links_off]}) / 1024") MiB peak RSS")"
fi

if [[ ${MICRO:-1} != 0 ]]; then
  echo
  "$tools/gridwain_micro" --benchmark_min_time=0.5
fi
