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

# unzip_floor NAME FILE: `unzip -p` of the worksheet member to /dev/null, best of $repeat.
unzip_floor() {
  measure "$1" unzip -p "$2" "$sheet_member"
}

# small_books NAME COUNT: COUNT copies of a 10-row workbook in one directory, converted
# in directory mode into another.
small_books() {
  local dir="$data/small-books"
  if [[ ! -d $dir ]]; then
    mkdir -p "$dir.tmp"
    "$tools/gridwain_bench_generate" plain 10 "$dir.tmp/book.xlsx"
    for ((i = 1; i < $2; i++)); do cp "$dir.tmp/book.xlsx" "$dir.tmp/book$i.xlsx"; done
    mv "$dir.tmp" "$dir"
  fi
  mkdir -p "$scratch/small-out"
  measure "$1" "$gridwain" "$dir" "$scratch/small-out"
}

# verdict VALUE LIMIT: whether a measured ratio meets its target (at most LIMIT).
verdict() { less_than "$1" "$2" && echo "met" || echo "MISSED"; }
ratio_note() {  # ratio_note NAME BASE LIMIT WHAT
  ok "$1" && ok "$2" && echo "$(ratio "$1" "$2")x $4 (target <= ${3}x: $(verdict "$(ratio "$1" "$2")" "$3"))"
}

plain_big=$(workbook plain $big)
plain_small=$(workbook plain $small)
strings_big=$(workbook strings $big)
scripts_rows=$((big / 2))
scripts_big=$(workbook scripts $scripts_rows)
render_big=$(workbook render $big)
links_big=$(workbook merge-links $big)
merged_small=$(workbook merged 300)
long_value=$(workbook long-value 1)

echo "measuring (best of $repeat runs each) ..." >&2
convert plain "$plain_big" $big
floor floor "$plain_big"
unzip_floor unzip "$plain_big"
convert plain_small "$plain_small" $small
if read -r sst_entries sst_seconds sst_memory sst_text < <("$tools/gridwain_bench_shared_strings" "$strings_big"); then
  seconds[sst]=$sst_seconds rows[sst]=$sst_entries
else
  failure[sst]="the shared-strings loader failed"
fi
convert strings "$strings_big" $big
unzip_floor strings_unzip "$strings_big"
convert scripts "$scripts_big" $scripts_rows
unzip_floor scripts_unzip "$scripts_big"
convert render "$render_big" $big
convert links_off "$links_big" $big
convert links_on "$links_big" $big --merge-cells --hyperlinks -e
convert links_two "$links_big" $big --merge-cells --hyperlinks
convert merged_off "$merged_small" 300
convert merged_on "$merged_small" 300 --merge-cells
convert long_off "$long_value" 1 --merge-cells
convert long_on "$long_value" 1 --merge-cells -e
small_books books 200

# A sheet of 4 MiB or more is converted by both workers, whose chunk queue adds some 8 MiB:
# the large run is held to its own bound rather than to the small run's figure.
rss_note=""
if ok plain && ok plain_small; then
  rss_note="peak RSS $(count $big) vs $(count $small) rows: $(mib plain) vs $(mib plain_small) MiB ($(count $big) rows on both workers, target <= 24 MiB: $(verdict "${rss[plain]}" 24577))"
fi

echo
echo "gridwain: sheet 1 to /dev/null; MB = 10^6 bytes of worksheet XML (inflated); peak RSS in MiB"
printf "$row_format" "case" "sheet MB" "seconds" "MB/s" "rows/s" "peak RSS" "notes"
printf "$row_format" "----" "--------" "-------" "----" "------" "--------" "-----"
line "(a) plain, $(count $big) rows x 10 columns" plain \
  "$(ratio_note plain unzip 0.4 "the unzip -p time"); $(ok plain && ok floor && echo "$(ratio plain floor)x inflating alone")"
line "    unzip -p of the sheet" unzip
line "    inflate the sheet only (our reader)" floor
line "(a) plain, $(count $small) rows x 10 columns" plain_small "$rss_note"
line "(b) load $(count $big) distinct shared strings" sst \
  "$(ok sst && echo "$(calc "%.1f" "$sst_memory / $sst_entries") B/entry in memory for $(calc "%.1f" "$sst_text / $sst_entries") B/entry of text; rows/s = entries/s")"
line "(b) convert them, $(count $big) rows x 1 column" strings "$(ratio_note strings strings_unzip 1.5 "the unzip -p time")"
line "    unzip -p of the sheet" strings_unzip
line "(b) $(count $scripts_rows) x 6 of 100k strings, all scripts" scripts "$(ratio_note scripts scripts_unzip 1.2 "the unzip -p time")"
line "    unzip -p of the sheet" scripts_unzip
line "(c) rendering-heavy, $(count $big) rows x 10" render "$(ratio_note render plain 1.2 "the plain time")"
line "(d) merge+links, $(count $big) rows, no options" links_off
rss_target=""
ok links_on && rss_target="; peak RSS target <= 32 MiB: $(verdict "${rss[links_on]}" 32769)"
line "(d) --merge-cells --hyperlinks -e" links_on "$(ratio_note links_on links_off 1.2 "the time without")$rss_target"
line "(d) --merge-cells --hyperlinks" links_two "$(ok links_two && ok links_off && echo "$(ratio links_two links_off)x the time without")"
line "(e) 1,000 merged ranges, 300 rows" merged_off
line "(e) the same with --merge-cells" merged_on "$(ratio_note merged_on merged_off 2 "the time without")"
line "(f) 200 small workbooks, directory mode" books \
  "$(ok books && echo "target <= 0.065 s (half of 0.13 s): $(verdict "${seconds[books]}" 0.0650001)")"
line "(g) one value of 30 MB, --merge-cells" long_off
line "(g) the same with -e" long_on "$(ratio_note long_on long_off 1.5 "the time without")"

if [[ ${MICRO:-1} != 0 ]]; then
  echo
  echo "heap allocations per 1M cells: allocs_per_1M_cells of sheetStream below (target: 0)"
  "$tools/gridwain_micro" --benchmark_min_time=0.5
fi
