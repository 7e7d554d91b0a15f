#!/usr/bin/env bash
# Peak memory of quillmar-cli's Word writer (CSV -> .docx) on a large CSV and
# on a CSV that is one long line, each beside the same run writing CSV: the
# run holds its source text whatever it writes, so what the document adds is
# the peak above the CSV run, which must not grow with the table's length.
# Usage: bench/run-docx-memory.sh [BUILD_DIR=build] [MB=100]
# Environment: QUILLMAR_BENCH_DATA overrides the data folder (default bench/data);
# RUNS the runs of each command (default 1: at 100 MB one run takes minutes).
# Exits non-zero only when something breaks; the figures are a report.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

RUNS=${RUNS:-1}

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
(( $# <= 2 )) || die "usage: bench/run-docx-memory.sh [BUILD_DIR=build] [MB=100]"

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
MB=${2:-100}
[[ $MB =~ ^[0-9]+$ ]] && (( MB > 0 )) || die "MB must be a whole number above 0, got '$MB'"
[[ $BUILD_DIR == /* ]] || BUILD_DIR=$REPO_DIR/$BUILD_DIR
[[ -x /usr/bin/time ]] || die "GNU time not found at /usr/bin/time: apt-get install time"
CLI=$BUILD_DIR/bin/quillmar-cli
GEN=$BUILD_DIR/bin/quillmar-bench-gen
[[ -x $CLI && -x $GEN ]] || die "build quillmar-cli and quillmar-bench-gen in $BUILD_DIR first (scripts/build.sh)"

DATA_DIR=${QUILLMAR_BENCH_DATA:-$BENCH_DIR/data}/docx-memory-$MB
mkdir -p "$DATA_DIR/table" "$DATA_DIR/line"
want=$(( MB * 1048576 ))
TABLE=$DATA_DIR/table/source1.csv
if [[ ! -f $TABLE ]] || (( $(stat -c %s "$TABLE") < want || $(stat -c %s "$TABLE") > want + 65536 )); then
  note "generating $MB MB of CSV in $DATA_DIR/table"
  "$GEN" "$DATA_DIR/table" "$MB" >&2
fi
# One line of short fields, as long as the table: a header and nothing else.
LINE=$DATA_DIR/line/line.csv
if [[ ! -f $LINE ]] || (( $(stat -c %s "$LINE") != want + 2 )); then
  note "generating a line of $MB MB in $DATA_DIR/line"
  # yes ends on a broken pipe once head has enough: that is its way to stop.
  { yes 'valor,' | tr -d '\n' | head -c "$want" || true; printf '\r\n'; } > "$LINE"
fi

WORK=$(mktemp -d "$DATA_DIR/run.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME=$WORK/home
reset_out() { rm -rf -- "$WORK/out" && mkdir -p -- "$WORK/out"; }

note "load: $(uptime)"
printf 'Peak memory (max RSS, highest of %s run(s)) and best wall time; %s MB inputs.\n\n' "$RUNS" "$MB"
printf '%-36s %10s %10s %10s %12s\n' "input" ".docx s" ".docx MB" ".CSV MB" "docx's own"
for input in "$TABLE" "$LINE"; do
  label=$([[ $input == "$TABLE" ]] && echo "table ($MB MB, 8 columns)" || echo "one line ($MB MB)")
  measure "$label .docx" /dev/null reset_out \
    "$CLI" convert --to .docx --each --quiet --output-dir "$WORK/out" "$input"
  docx_wall=$WALL docx_kib=$PEAK_KIB
  measure "$label .CSV" /dev/null reset_out \
    "$CLI" convert --to .CSV --each --quiet --output-dir "$WORK/out" "$input"
  csv_kib=$PEAK_KIB
  printf '%-36s %10s %10s %10s %12s\n' "$label" "$docx_wall" "$(mb "$docx_kib")" "$(mb "$csv_kib")" \
    "$(mb $(( docx_kib - csv_kib )))"
done
note "load: $(uptime)"
