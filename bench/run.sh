#!/usr/bin/env bash
# Times quillmar-cli's CSV merge and split against Miller and coreutils split.
# Usage: bench/run.sh [BUILD_DIR=build] [MB_PER_FILE=25]
# Environment: QUILLMAR_BENCH_DATA overrides the data folder (default bench/data).
# Exits non-zero only when something breaks; missed targets are just reported.
set -euo pipefail

RUNS=3
SPLIT_ROWS=100000
# The generator stops at the first row that reaches the size, so a file may
# overshoot by at most one row; anything beyond this slack is a stale file.
SIZE_SLACK=65536

die() { printf 'bench: error: %s\n' "$*" >&2; exit 1; }
note() { printf 'bench: %s\n' "$*" >&2; }

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,5p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
(( $# <= 2 )) || die "usage: bench/run.sh [BUILD_DIR=build] [MB_PER_FILE=25]"

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
MB=${2:-25}
DATA_DIR=${QUILLMAR_BENCH_DATA:-$BENCH_DIR/data}

if ! [[ $MB =~ ^[0-9]+([.][0-9]+)?$ ]] || ! awk -v m="$MB" 'BEGIN { exit !(m > 0) }'; then
  die "MB_PER_FILE must be a positive number, got '$MB'"
fi

# A relative build folder is taken from the current directory, or else from
# the repository root, so the script works when started from either place.
if [[ $BUILD_DIR != /* ]]; then
  if [[ -d $BUILD_DIR ]]; then
    BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
  else
    BUILD_DIR=$REPO_DIR/$BUILD_DIR
  fi
fi

# --- tools -------------------------------------------------------------------
command -v mlr >/dev/null 2>&1 || die "'mlr' not found: install the Debian package 'miller' (apt-get install miller)"
[[ -x /usr/bin/time ]] || die "GNU time not found at /usr/bin/time: install the Debian package 'time' (apt-get install time)"
command -v split >/dev/null 2>&1 || die "'split' not found: install the Debian package 'coreutils'"
split --version 2>/dev/null | grep -q GNU || die "'split' is not GNU split: install the Debian package 'coreutils'"
command -v awk >/dev/null 2>&1 || die "'awk' not found: install the Debian package 'mawk' or 'gawk'"

CLI=$BUILD_DIR/bin/quillmar-cli
GEN=$BUILD_DIR/bin/quillmar-bench-gen
if [[ ! -x $CLI || ! -x $GEN ]]; then
  command -v cmake >/dev/null 2>&1 || die "'cmake' not found: install the Debian package 'cmake'"
  if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    note "configuring $BUILD_DIR"
    cmake -S "$REPO_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DQUILLMAR_TESTS=OFF >&2 \
      || die "cmake configure of $BUILD_DIR failed"
  elif [[ ! -f $BUILD_DIR/build.ninja && ! -f $BUILD_DIR/Makefile ]]; then
    # A cache without a build system is left by a configure that failed
    # half-way; rerun it and keep the options already chosen.
    note "reconfiguring $BUILD_DIR"
    cmake -S "$REPO_DIR" -B "$BUILD_DIR" >&2 || die "cmake configure of $BUILD_DIR failed"
  fi
  note "building quillmar-cli and quillmar-bench-gen in $BUILD_DIR"
  # Two jobs at most: the machines this runs on have two cores.
  cmake --build "$BUILD_DIR" --parallel 2 --target quillmar-cli quillmar-bench-gen >&2 \
    || die "build failed (cmake --build \"$BUILD_DIR\" --target quillmar-cli quillmar-bench-gen)"
  [[ -x $CLI ]] || die "$CLI missing after the build"
  [[ -x $GEN ]] || die "$GEN missing after the build"
fi

# --- input data --------------------------------------------------------------
mkdir -p "$DATA_DIR"
DATA_DIR=$(cd "$DATA_DIR" && pwd)
target_bytes=$(awk -v m="$MB" 'BEGIN { printf "%.0f", m * 1048576 }')
SOURCES=()
for i in 1 2 3 4; do SOURCES+=("$DATA_DIR/source$i.csv"); done

data_ok=1
for f in "${SOURCES[@]}"; do
  if [[ ! -f $f ]]; then data_ok=0; break; fi
  size=$(stat -c %s "$f")
  if (( size < target_bytes || size >= target_bytes + SIZE_SLACK )); then data_ok=0; break; fi
done
if (( data_ok )); then
  note "reusing input files in $DATA_DIR"
else
  note "generating 4 x $MB MB of CSV in $DATA_DIR"
  rm -f "${SOURCES[@]}"
  "$GEN" "$DATA_DIR" "$MB" || die "quillmar-bench-gen failed"
fi
input_bytes=0
for f in "${SOURCES[@]}"; do input_bytes=$(( input_bytes + $(stat -c %s "$f") )); done

# --- private folders ---------------------------------------------------------
WORK=$(mktemp -d "$DATA_DIR/run.XXXXXX")
XDG_DATA_HOME=$(mktemp -d)
export XDG_DATA_HOME
cleanup() { rm -rf -- "$WORK" "$XDG_DATA_HOME"; }
trap cleanup EXIT

OUT1=$WORK/OUT1
OUT2=$WORK/OUT2
OUT3=$WORK/OUT3
OUT_MLR=$WORK/OUT_mlr.csv

# The program never overwrites and picks a new name instead, so every run
# must start from an empty folder or outputs would pile up and skew timings.
reset_dir() { rm -rf -- "$1" && mkdir -p -- "$1"; }
reset_out1() { reset_dir "$OUT1"; }
reset_out2() { reset_dir "$OUT2"; }
reset_out3() { reset_dir "$OUT3"; }
reset_mlr() { rm -f -- "$OUT_MLR"; }

# measure LABEL STDOUT_FILE RESET_FUNCTION COMMAND...
# Sets WALL (best of RUNS, seconds) and PEAK_KIB (highest max RSS of all runs,
# so the memory figure is never flattered by a lucky run).
measure() {
  local label=$1 stdout_file=$2 reset=$3
  shift 3
  local i wall kib best="" peak=0
  for (( i = 1; i <= RUNS; i++ )); do
    "$reset"
    if ! /usr/bin/time -f '%e %M' -o "$WORK/time.txt" "$@" >"$stdout_file" 2>"$WORK/stderr.txt"; then
      cat "$WORK/stderr.txt" "$WORK/time.txt" >&2 || true
      die "$label failed on run $i: $*"
    fi
    read -r wall kib < <(tail -n 1 "$WORK/time.txt")
    [[ $wall =~ ^[0-9]+([.][0-9]+)?$ && $kib =~ ^[0-9]+$ ]] \
      || die "unexpected output from /usr/bin/time for $label: $(cat "$WORK/time.txt")"
    note "$label run $i/$RUNS: ${wall} s, $(( kib / 1024 )) MB"
    if [[ -z $best ]] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
    if (( kib > peak )); then peak=$kib; fi
  done
  WALL=$best
  PEAK_KIB=$peak
}

# --- merge -------------------------------------------------------------------
measure "quillmar merge" "$WORK/merge.stdout" reset_out1 \
  "$CLI" convert --to .CSV --merge out --output-dir "$OUT1" --quiet "${SOURCES[@]}"
qm_merge_wall=$WALL qm_merge_kib=$PEAK_KIB

# The CLI prints one absolute path per written file; the merged table is
# out_table.csv, or a renamed variant should that name ever be taken.
MERGED=$(grep -E '/out_table\.csv$' "$WORK/merge.stdout" | tail -n 1 || true)
if [[ -z $MERGED ]]; then
  MERGED=$(grep -E '/out_table[^/]*\.csv$' "$WORK/merge.stdout" | tail -n 1 || true)
fi
if [[ -z $MERGED ]]; then
  MERGED=$(find "$OUT1" -maxdepth 1 -name 'out_table*.csv' | sort | head -n 1)
  if [[ -n $MERGED ]]; then note "warning: merged path not found on stdout, using $MERGED"; fi
fi
[[ -n $MERGED && -f $MERGED ]] \
  || die "no merged out_table.csv found; quillmar-cli printed: $(head -c 2000 "$WORK/merge.stdout")"

measure "mlr unsparsify" "$OUT_MLR" reset_mlr \
  mlr --icsv --ocsv --allow-ragged-csv-input unsparsify "${SOURCES[@]}"
mlr_wall=$WALL mlr_kib=$PEAK_KIB
rm -f -- "$OUT_MLR"

# --- split -------------------------------------------------------------------
measure "quillmar split" "$WORK/split.stdout" reset_out2 \
  "$CLI" split --to .CSV --max "$SPLIT_ROWS" --output-dir "$OUT2" --quiet "$MERGED"
qm_split_wall=$WALL qm_split_kib=$PEAK_KIB
qm_pieces=$(find "$OUT2" -type f | wc -l)

measure "split -l" /dev/null reset_out3 \
  split -l "$SPLIT_ROWS" "$MERGED" "$OUT3/piece_"
split_wall=$WALL split_kib=$PEAK_KIB
split_pieces=$(find "$OUT3" -type f | wc -l)

# --- report ------------------------------------------------------------------
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# %e has a 10 ms resolution; a 0.00 reading is treated as 10 ms so that the
# ratios stay finite.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b < 0.01) b = 0.01; printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v op="$2" -v t="$3" \
  'BEGIN { ok = (op == ">=") ? (v >= t) : (v <= t); print ok ? "PASS" : "FAIL" }'; }

input_mb=$(awk -v b="$input_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
merged_mb=$(awk -v b="$(stat -c %s "$MERGED")" 'BEGIN { printf "%.1f", b / 1048576 }')
r_merge=$(ratio "$mlr_wall" "$qm_merge_wall")
r_mem=$(awk -v k="$qm_merge_kib" -v b="$input_bytes" 'BEGIN { printf "%.2f", (k * 1024) / b }')
r_split=$(ratio "$qm_split_wall" "$split_wall")

echo
echo "Input: 4 CSV files, $input_mb MB in total ($MB MB each); merged output $merged_mb MB."
echo "Best wall time of $RUNS runs; peak memory is the highest max RSS of the $RUNS runs."
echo
printf '%-44s %10s %10s\n' "command" "wall s" "peak MB"
printf '%-44s %10s %10s\n' "quillmar-cli convert --merge" "$qm_merge_wall" "$(mb "$qm_merge_kib")"
printf '%-44s %10s %10s\n' "mlr unsparsify" "$mlr_wall" "$(mb "$mlr_kib")"
printf '%-44s %10s %10s\n' "quillmar-cli split --max $SPLIT_ROWS ($qm_pieces files)" "$qm_split_wall" "$(mb "$qm_split_kib")"
printf '%-44s %10s %10s\n' "split -l $SPLIT_ROWS ($split_pieces files)" "$split_wall" "$(mb "$split_kib")"
echo
printf '%-40s %8s %8s %6s\n' "ratio" "value" "target" "result"
printf '%-40s %8s %8s %6s\n' "Miller time / quillmar merge time" "$r_merge" ">= 30" "$(verdict "$r_merge" ">=" 30)"
printf '%-40s %8s %8s %6s\n' "quillmar merge peak MB / input MB" "$r_mem" "<= 3" "$(verdict "$r_mem" "<=" 3)"
printf '%-40s %8s %8s %6s\n' "quillmar split time / split -l time" "$r_split" "<= 4" "$(verdict "$r_split" "<=" 4)"
