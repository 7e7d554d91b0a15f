#!/usr/bin/env bash
# Times quillmar-cli's Excel writer and reader against Gnumeric's ssconvert,
# xlsx2csv and unzip -p, and checks that the .xlsx write holds constant memory.
# Usage: bench/run-office.sh [BUILD_DIR=build] [MB=25]
# Environment: QUILLMAR_BENCH_DATA overrides the data folder (default bench/data);
# RUNS overrides the number of runs of each command (default 3).
# Exits non-zero only when something breaks; missed targets are just reported.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

RUNS=${RUNS:-3}
SIZE_SLACK=65536

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
(( $# <= 2 )) || die "usage: bench/run-office.sh [BUILD_DIR=build] [MB=25]"

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
MB=${2:-25}
DATA_DIR=${QUILLMAR_BENCH_DATA:-$BENCH_DIR/data}
[[ $MB =~ ^[0-9]+([.][0-9]+)?$ ]] && awk -v m="$MB" 'BEGIN { exit !(m > 0) }' \
  || die "MB must be a positive number, got '$MB'"
if [[ $BUILD_DIR != /* ]]; then
  if [[ -d $BUILD_DIR ]]; then BUILD_DIR=$(cd "$BUILD_DIR" && pwd); else BUILD_DIR=$REPO_DIR/$BUILD_DIR; fi
fi

# --- tools -------------------------------------------------------------------
command -v ssconvert >/dev/null 2>&1 || die "'ssconvert' not found: install the Debian package 'gnumeric'"
command -v xlsx2csv >/dev/null 2>&1 || die "'xlsx2csv' not found: install the Debian package 'xlsx2csv'"
command -v unzip >/dev/null 2>&1 || die "'unzip' not found: install the Debian package 'unzip'"
[[ -x /usr/bin/time ]] || die "GNU time not found at /usr/bin/time: install the Debian package 'time'"

CLI=$BUILD_DIR/bin/quillmar-cli
GEN=$BUILD_DIR/bin/quillmar-bench-gen
if [[ ! -x $CLI || ! -x $GEN ]]; then
  command -v cmake >/dev/null 2>&1 || die "'cmake' not found: install the Debian package 'cmake'"
  if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    note "configuring $BUILD_DIR"
    cmake -S "$REPO_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DQUILLMAR_TESTS=OFF >&2 \
      || die "cmake configure of $BUILD_DIR failed"
  fi
  note "building quillmar-cli and quillmar-bench-gen in $BUILD_DIR"
  cmake --build "$BUILD_DIR" --parallel 2 --target quillmar-cli quillmar-bench-gen >&2 \
    || die "build failed (cmake --build \"$BUILD_DIR\" --target quillmar-cli quillmar-bench-gen)"
fi

# --- input data: the generator's first file, at MB and at half of it ------------
# gen DIR MB: the four generated files of MB each in DIR, reused while they fit.
gen() {
  local dir=$1 mb=$2 f size want
  want=$(awk -v m="$mb" 'BEGIN { printf "%.0f", m * 1048576 }')
  mkdir -p "$dir"
  for f in "$dir"/source{1,2,3,4}.csv; do
    size=$(stat -c %s "$f" 2>/dev/null || echo 0)
    if (( size < want || size >= want + SIZE_SLACK )); then
      note "generating 4 x $mb MB of CSV in $dir"
      rm -f "$dir"/source{1,2,3,4}.csv
      "$GEN" "$dir" "$mb" >&2 || die "quillmar-bench-gen failed"
      break
    fi
  done
}
mkdir -p "$DATA_DIR"
DATA_DIR=$(cd "$DATA_DIR" && pwd)
HALF=$(awk -v m="$MB" 'BEGIN { printf "%g", m / 2 }')
gen "$DATA_DIR/office-$MB" "$MB"
gen "$DATA_DIR/office-$HALF" "$HALF"
CSV=$DATA_DIR/office-$MB/source1.csv
CSV_HALF=$DATA_DIR/office-$HALF/source1.csv

WORK=$(mktemp -d "$DATA_DIR/office-run.XXXXXX")
XDG_DATA_HOME=$(mktemp -d)
export XDG_DATA_HOME
cleanup() { rm -rf -- "$WORK" "$XDG_DATA_HOME"; }
trap cleanup EXIT
OUT=$WORK/out
SS=$WORK/ss
reset_out() { rm -rf -- "$OUT" "$SS" && mkdir -p -- "$OUT" "$SS"; }
no_reset() { :; }

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)

# --- CSV -> .xlsx ----------------------------------------------------------------
measure "quillmar .xlsx write" "$WORK/write.stdout" reset_out \
  "$CLI" convert --to .xlsx --each --output-dir "$OUT" --quiet "$CSV"
qm_w=$WALL qm_w_cpu=$CPU qm_w_kib=$PEAK_KIB
BOOK=$(grep -E '\.xlsx$' "$WORK/write.stdout" | head -n 1 || true)
[[ -n $BOOK && -f $BOOK ]] || die "quillmar-cli wrote no workbook; it printed: $(head -c 1000 "$WORK/write.stdout")"
cp -- "$BOOK" "$WORK/book.xlsx"
BOOK=$WORK/book.xlsx

measure "ssconvert .xlsx write" /dev/null reset_out \
  ssconvert --export-type=Gnumeric_Excel:xlsx2 "$CSV" "$SS/book.xlsx"
ss_w=$WALL ss_w_cpu=$CPU ss_w_kib=$PEAK_KIB

# --- .xlsx -> CSV ----------------------------------------------------------------
measure "quillmar .xlsx read" /dev/null reset_out \
  "$CLI" convert --to .CSV --each --output-dir "$OUT" --quiet "$BOOK"
qm_r=$WALL qm_r_cpu=$CPU qm_r_kib=$PEAK_KIB
measure "ssconvert .xlsx read" /dev/null reset_out ssconvert "$BOOK" "$SS/book.csv"
ss_r=$WALL ss_r_cpu=$CPU ss_r_kib=$PEAK_KIB
measure "xlsx2csv" /dev/null reset_out xlsx2csv "$BOOK" "$SS/book.csv"
x2c_r=$WALL x2c_r_cpu=$CPU x2c_r_kib=$PEAK_KIB
measure "unzip -p" /dev/null no_reset unzip -p "$BOOK"
unzip_r=$WALL unzip_r_cpu=$CPU

# --- constant memory: the write's own memory at two sizes ------------------------
# The whole run holds its source text, which grows with the rows; what the
# workbook writer adds is the peak above the same run writing CSV.
measure "quillmar .CSV write ($MB MB)" /dev/null reset_out \
  "$CLI" convert --to .CSV --each --output-dir "$OUT" --quiet "$CSV"
csv_kib=$PEAK_KIB
measure "quillmar .xlsx write ($HALF MB)" /dev/null reset_out \
  "$CLI" convert --to .xlsx --each --output-dir "$OUT" --quiet "$CSV_HALF"
half_w_kib=$PEAK_KIB
measure "quillmar .CSV write ($HALF MB)" /dev/null reset_out \
  "$CLI" convert --to .CSV --each --output-dir "$OUT" --quiet "$CSV_HALF"
half_csv_kib=$PEAK_KIB

LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

# --- report ----------------------------------------------------------------------

csv_mb=$(awk -v b="$(stat -c %s "$CSV")" 'BEGIN { printf "%.1f", b / 1048576 }')
book_mb=$(awk -v b="$(stat -c %s "$BOOK")" 'BEGIN { printf "%.1f", b / 1048576 }')
xml_mb=$(unzip -l "$BOOK" | awk 'END { printf "%.1f", $1 / 1048576 }')
r_ws=$(ratio "$ss_w" "$qm_w")
r_wm=$(ratio "$qm_w_kib" "$ss_w_kib")
r_rs=$(ratio "$ss_r" "$qm_r")
r_rm=$(ratio "$qm_r_kib" "$ss_r_kib")
r_ru=$(ratio "$qm_r" "$unzip_r")
c_ws=$(ratio "$ss_w_cpu" "$qm_w_cpu")
c_rs=$(ratio "$ss_r_cpu" "$qm_r_cpu")
c_ru=$(ratio "$qm_r_cpu" "$unzip_r_cpu")
own_full=$(( qm_w_kib - csv_kib ))
own_half=$(( half_w_kib - half_csv_kib ))
growth=$(( own_full - own_half ))
growth_mb=$(mb "$growth")

echo
echo "Input: $csv_mb MB of CSV ($CSV); the workbook quillmar wrote: $book_mb MB, $xml_mb MB inflated."
echo "Load average before: $LOAD_BEFORE; after: $LOAD_AFTER (2 cores)."
echo "Best wall and best CPU (user+sys) time of $RUNS runs; peak memory is the highest max RSS of the $RUNS runs."
echo
printf '%-48s %10s %10s %10s\n' "command" "wall s" "CPU s" "peak MB"
printf '%-48s %10s %10s %10s\n' "quillmar-cli convert --to .xlsx" "$qm_w" "$qm_w_cpu" "$(mb "$qm_w_kib")"
printf '%-48s %10s %10s %10s\n' "ssconvert CSV -> xlsx" "$ss_w" "$ss_w_cpu" "$(mb "$ss_w_kib")"
printf '%-48s %10s %10s %10s\n' "quillmar-cli convert book.xlsx --to .CSV" "$qm_r" "$qm_r_cpu" "$(mb "$qm_r_kib")"
printf '%-48s %10s %10s %10s\n' "ssconvert xlsx -> CSV" "$ss_r" "$ss_r_cpu" "$(mb "$ss_r_kib")"
printf '%-48s %10s %10s %10s\n' "xlsx2csv" "$x2c_r" "$x2c_r_cpu" "$(mb "$x2c_r_kib")"
printf '%-48s %10s %10s %10s\n' "unzip -p (inflating only)" "$unzip_r" "$unzip_r_cpu" ""
printf '%-48s %10s %10s %10s\n' "quillmar-cli --to .CSV of the $MB MB CSV" "" "" "$(mb "$csv_kib")"
printf '%-48s %10s %10s %10s\n' "quillmar-cli --to .xlsx of the $HALF MB CSV" "" "" "$(mb "$half_w_kib")"
printf '%-48s %10s %10s %10s\n' "quillmar-cli --to .CSV of the $HALF MB CSV" "" "" "$(mb "$half_csv_kib")"
echo
printf '%-52s %8s %8s %6s\n' "ratio" "value" "target" "result"
printf '%-52s %8s %8s %6s\n' "ssconvert write time / quillmar write time" "$r_ws" ">= 10" "$(verdict "$r_ws" ">=" 10)"
printf '%-52s %8s %8s %6s\n' "quillmar write peak / ssconvert write peak" "$r_wm" "<= 0.5" "$(verdict "$r_wm" "<=" 0.5)"
printf '%-52s %8s %8s %6s\n' "ssconvert read time / quillmar read time" "$r_rs" ">= 10" "$(verdict "$r_rs" ">=" 10)"
printf '%-52s %8s %8s %6s\n' "quillmar read peak / ssconvert read peak" "$r_rm" "<= 0.5" "$(verdict "$r_rm" "<=" 0.5)"
printf '%-52s %8s %8s %6s\n' "quillmar read time / unzip -p time" "$r_ru" "<= 3" "$(verdict "$r_ru" "<=" 3)"
printf '%-52s %8s %8s %6s\n' "ssconvert write CPU / quillmar write CPU" "$c_ws" ">= 10" "$(verdict "$c_ws" ">=" 10)"
printf '%-52s %8s %8s %6s\n' "ssconvert read CPU / quillmar read CPU" "$c_rs" ">= 10" "$(verdict "$c_rs" ">=" 10)"
printf '%-52s %8s %8s %6s\n' "quillmar read CPU / unzip -p CPU" "$c_ru" "<= 3" "$(verdict "$c_ru" "<=" 3)"
printf '%-52s %8s %8s %6s\n' "write's own peak MB: $MB MB minus $HALF MB input" "$growth_mb" "<= 8" \
  "$(verdict "$growth_mb" "<=" 8)"
echo "(the write's own peak: $(mb "$own_full") MB at $MB MB, $(mb "$own_half") MB at $HALF MB)"
