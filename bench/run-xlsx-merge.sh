#!/usr/bin/env bash
# Times the merge of ten workbooks of MB megabytes each into one against
# Gnumeric's ssconvert --merge-to, and measures the merge's peak memory
# against the size of the workbook it writes.
# Usage: bench/run-xlsx-merge.sh [BUILD_DIR=build] [MB=5]
# Environment: QUILLMAR_BENCH_DATA overrides the data folder (default bench/data);
# RUNS overrides the number of runs of each command (default 1).
# Needs ssconvert (Debian package 'gnumeric'), python3 and GNU time.
# The merge is `quillmar-cli merge`, the file-merge run as the window starts it.
# Targets: at least 10 times faster than ssconvert; peak memory at most the
# merged workbook's size plus 50 MB. Missed targets are reported, not fatal.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

RUNS=${RUNS:-1}
BOOKS=10

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
(( $# <= 2 )) || die "usage: bench/run-xlsx-merge.sh [BUILD_DIR=build] [MB=5]"

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
MB=${2:-5}
DATA_DIR=${QUILLMAR_BENCH_DATA:-$BENCH_DIR/data}
[[ $MB =~ ^[0-9]+([.][0-9]+)?$ ]] && awk -v m="$MB" 'BEGIN { exit !(m > 0) }' \
  || die "MB must be a positive number, got '$MB'"
if [[ $BUILD_DIR != /* ]]; then
  if [[ -d $BUILD_DIR ]]; then BUILD_DIR=$(cd "$BUILD_DIR" && pwd); else BUILD_DIR=$REPO_DIR/$BUILD_DIR; fi
fi

command -v ssconvert >/dev/null 2>&1 || die "'ssconvert' not found: install the Debian package 'gnumeric'"
command -v python3 >/dev/null 2>&1 || die "'python3' not found"
[[ -x /usr/bin/time ]] || die "GNU time not found at /usr/bin/time: install the Debian package 'time'"

CLI=$BUILD_DIR/bin/quillmar-cli
if [[ ! -x $CLI ]]; then
  note "building quillmar-cli in $BUILD_DIR"
  cmake --build "$BUILD_DIR" --parallel 2 --target quillmar-cli >&2 \
    || die "build failed (cmake --build \"$BUILD_DIR\" --target quillmar-cli)"
fi

# --- input: one generated workbook of MB, copied ten times ------------------------
mkdir -p "$DATA_DIR"
DATA_DIR=$(cd "$DATA_DIR" && pwd)
IN=$DATA_DIR/xlsx-merge-$MB
mkdir -p "$IN"
if [[ ! -f $IN/book1.xlsx ]]; then
  note "generating a workbook of $MB MB in $IN"
  python3 "$BENCH_DIR/gen_xlsx_books.py" "$IN/book1.xlsx.tmp" "$MB" && mv "$IN/book1.xlsx.tmp" "$IN/book1.xlsx"
fi
SOURCES=()
for (( i = 1; i <= BOOKS; i++ )); do
  [[ -f $IN/book$i.xlsx ]] || cp -- "$IN/book1.xlsx" "$IN/book$i.xlsx"
  SOURCES+=("$IN/book$i.xlsx")
done

WORK=$(mktemp -d "$DATA_DIR/xlsx-merge-run.XXXXXX")
# The run records its project in a data folder of its own.
XDG_DATA_HOME=$WORK/data
export XDG_DATA_HOME
cleanup() { rm -rf -- "$WORK"; }
trap cleanup EXIT
reset_out() { rm -rf -- "$WORK/out" && mkdir -p -- "$WORK/out"; }

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
measure "quillmar merge" /dev/null reset_out "$CLI" merge --quiet --name merged --output-dir "$WORK/out" "${SOURCES[@]}"
qm=$WALL qm_cpu=$CPU qm_kib=$PEAK_KIB
out_bytes=$(stat -c %s "$WORK/out/merged.xlsx")
measure "ssconvert --merge-to" /dev/null reset_out ssconvert --merge-to="$WORK/out/ss.xlsx" "${SOURCES[@]}"
ss=$WALL ss_cpu=$CPU ss_kib=$PEAK_KIB
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

in_mb=$(awk -v b="$(stat -c %s "$IN/book1.xlsx")" 'BEGIN { printf "%.1f", b / 1048576 }')
out_mb=$(awk -v b="$out_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
bound_kib=$(( out_bytes / 1024 + 50 * 1024 ))
speed=$(ratio "$ss" "$qm")
speed_cpu=$(ratio "$ss_cpu" "$qm_cpu")
printf '\n== merge of %d workbooks of %s MB (load %s -> %s) ==\n' "$BOOKS" "$in_mb" "$LOAD_BEFORE" "$LOAD_AFTER"
printf '%-24s %8s s  cpu %8s s  peak %8s MB\n' "quillmar" "$qm" "$qm_cpu" "$(mb "$qm_kib")"
printf '%-24s %8s s  cpu %8s s  peak %8s MB\n' "ssconvert --merge-to" "$ss" "$ss_cpu" "$(mb "$ss_kib")"
printf 'speed: %sx wall, %sx cpu (target >= 10x): %s\n' "$speed" "$speed_cpu" "$(verdict "$speed" '>=' 10)"
printf 'memory: %s MB for a %s MB workbook (bound %s MB): %s\n' "$(mb "$qm_kib")" "$out_mb" "$(mb "$bound_kib")" \
  "$(verdict "$qm_kib" '<=' "$bound_kib")"
