#!/usr/bin/env bash
# Times quillmar-cli's merge against DuckDB's read_csv(…, union_by_name=true)
# written back to CSV, on the workloads of bench/run.sh:
#   large  4 CSV files of MB_PER_FILE MiB (columns in other orders and cases)
#   small  2,000 small ';'-delimited files, columns in an order of their own
# DuckDB comes from the npm registry (@duckdb/node-api, the version pinned in
# bench/duckdb/package.json) and is installed into bench/duckdb/node_modules
# (git-ignored) on the first run; it needs node and npm.
# Usage: bench/run-duckdb.sh [BUILD_DIR=build] [MB_PER_FILE=25]
# Environment: QUILLMAR_BENCH_DATA overrides the data folder (default
# bench/data, shared with run.sh); QUILLMAR_BENCH_SETS names the workloads
# (default "large small"). Exits non-zero only when something breaks.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

RUNS=3
SMALL_COUNT=2000
SMALL_KB=4

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,13p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
(( $# <= 2 )) || die "usage: bench/run-duckdb.sh [BUILD_DIR=build] [MB_PER_FILE=25]"
for arg in "$@"; do
  [[ $arg != -* ]] || die "unknown option '$arg' (see bench/run-duckdb.sh --help)"
done

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
MB=${2:-25}
SETS=${QUILLMAR_BENCH_SETS:-large small}
for set in $SETS; do
  [[ $set == large || $set == small ]] || die "QUILLMAR_BENCH_SETS: unknown workload '$set' (large, small)"
done
want() { [[ " $SETS " == *" $1 "* ]]; }
[[ $MB =~ ^[0-9]+([.][0-9]+)?$ ]] || die "MB_PER_FILE must be a positive number, got '$MB'"
[[ $BUILD_DIR == /* ]] || BUILD_DIR=$REPO_DIR/$BUILD_DIR

command -v node >/dev/null 2>&1 || die "'node' not found: install the Debian package 'nodejs'"
command -v npm >/dev/null 2>&1 || die "'npm' not found: install the Debian package 'npm'"
[[ -x /usr/bin/time ]] || die "GNU time not found at /usr/bin/time: install the Debian package 'time'"

CLI=$BUILD_DIR/bin/quillmar-cli
GEN=$BUILD_DIR/bin/quillmar-bench-gen
if [[ ! -x $CLI || ! -x $GEN ]]; then
  [[ -f $BUILD_DIR/CMakeCache.txt ]] \
    || cmake -S "$REPO_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DQUILLMAR_TESTS=OFF >&2 \
    || die "cmake configure of $BUILD_DIR failed"
  cmake --build "$BUILD_DIR" --parallel 2 --target quillmar-cli quillmar-bench-gen >&2 || die "build failed"
fi

DUCK_DIR=$BENCH_DIR/duckdb
if ! (cd "$DUCK_DIR" && node -e "import('@duckdb/node-api')" >/dev/null 2>&1); then
  note "installing @duckdb/node-api into $DUCK_DIR"
  (cd "$DUCK_DIR" && npm install --no-audit --no-fund --no-save >&2) || die "npm install of @duckdb/node-api failed"
fi
DUCK_VERSION=$(cd "$DUCK_DIR" && node --input-type=module -e \
  "import {DuckDBInstance} from '@duckdb/node-api'; const c = await (await DuckDBInstance.create(':memory:')).connect(); console.log((await c.runAndReadAll('select version()')).getRows()[0][0]);")

DATA_DIR=$(realpath -m -- "${QUILLMAR_BENCH_DATA:-$BENCH_DIR/data}")
mkdir -p -- "$DATA_DIR"
WORK=$(mktemp -d "$DATA_DIR/duckdb.XXXXXX")
export XDG_DATA_HOME=$WORK/home
mkdir -p -- "$XDG_DATA_HOME"
trap 'rm -rf -- "$WORK"' EXIT

reset_out() { rm -rf -- "$WORK/out" && mkdir -p -- "$WORK/out"; }
reset_duck() { rm -f -- "$WORK/duck.csv"; }
lines_of() { wc -l <"$1" | tr -d ' '; }

ROWS=()
row() { ROWS+=("$(printf '%-52s %9s %9s %9s' "$1" "$2" "$3" "$4")"); }

# compare LABEL DELIMITER FILE...: the quillmar merge and the DuckDB union of
# the same files, timed alike, one row each and the ratio.
compare() {
  local label=$1 delim=$2
  shift 2
  printf '%s\n' "$@" >"$WORK/list.txt"
  measure "quillmar merge, $label" "$WORK/qm.stdout" reset_out \
    "$CLI" convert --to .CSV --merge out --output-dir "$WORK/out" --quiet "$@"
  local qm_wall=$WALL qm_cpu=$CPU qm_kib=$PEAK_KIB
  measure "duckdb union_by_name, $label" /dev/null reset_duck \
    node "$DUCK_DIR/union.mjs" "$WORK/duck.csv" "$delim" "$WORK/list.txt"
  local dk_wall=$WALL dk_cpu=$CPU dk_kib=$PEAK_KIB
  row "quillmar-cli convert --merge ($label)" "$qm_wall" "$qm_cpu" "$(mb "$qm_kib")"
  row "duckdb read_csv union_by_name → CSV ($label)" "$dk_wall" "$dk_cpu" "$(mb "$dk_kib")"
  row "  DuckDB time / quillmar time" "$(ratio "$dk_wall" "$qm_wall")" "$(ratio "$dk_cpu" "$qm_cpu")" ""
}

if want large; then
  ensure_large "$DATA_DIR" "$MB"
  compare "4 x $MB MB" "," "${SOURCES[@]}"
fi
if want small; then
  ensure_small "$DATA_DIR/small" "$SMALL_COUNT" "$SMALL_KB"
  compare "$SMALL_COUNT small files" ";" "${SMALL[@]}"
fi

echo
echo "DuckDB $DUCK_VERSION; $(nproc) cores; best of $RUNS runs; load average $(cut -d ' ' -f 1 /proc/loadavg) at the end"
printf '%-52s %9s %9s %9s\n' "command" "wall s" "cpu s" "peak MB"
printf '%s\n' "${ROWS[@]}"
