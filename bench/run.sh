#!/usr/bin/env bash
# Times quillmar-cli on generated CSV against Miller and coreutils split:
#   large  a merge of 4 large files against mlr unsparsify, and a split of
#          the merged file against split -l
#   small  a merge of 2,000 small files against mlr unsparsify, and the same
#          files converted one output each to JSON
#   wide   a source of a few rows of 3 million columns merged and split as the
#          engine chooses to read it, against the same runs reading it whole
# Usage: bench/run.sh [BUILD_DIR=build] [MB_PER_FILE=25]
# Environment: QUILLMAR_BENCH_DATA overrides the data folder (default bench/data,
# git-ignored); QUILLMAR_BENCH_SETS names the workloads to run (default
# "large small wide"); QUILLMAR_BENCH_NICE runs every timed command at that
# niceness (say -10 on a machine others are busy on; negative needs root).
# Nothing is written outside the data folder, except a build of the two
# programs into BUILD_DIR when they are missing there.
# Exits non-zero only when something breaks; missed targets are just reported.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

RUNS=3
SPLIT_ROWS=100000
SMALL_COUNT=2000
SMALL_KB=4
WIDE_MB=35
WIDE_COLUMNS=3000000

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,16p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
(( $# <= 2 )) || die "usage: bench/run.sh [BUILD_DIR=build] [MB_PER_FILE=25] (see bench/run.sh --help)"
# No argument is an option: one taken for a folder name would put data where
# it does not belong.
for arg in "$@"; do
  [[ $arg != -* ]] || die "unknown option '$arg' (see bench/run.sh --help)"
done

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
MB=${2:-25}
SETS=${QUILLMAR_BENCH_SETS:-large small wide}
for set in $SETS; do
  [[ $set == large || $set == small || $set == wide ]] \
    || die "QUILLMAR_BENCH_SETS: unknown workload '$set' (large, small, wide)"
done
want() { [[ " $SETS " == *" $1 "* ]]; }
NICE=${QUILLMAR_BENCH_NICE:-}
if [[ -n $NICE ]]; then
  [[ $NICE =~ ^-?[0-9]+$ ]] || die "QUILLMAR_BENCH_NICE must be a whole number, got '$NICE'"
  nice -n "$NICE" true 2>/dev/null || die "cannot run at niceness $NICE (a negative one needs root)"
fi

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
# A new build folder is made only under a name the repository ignores.
if [[ ! -d $BUILD_DIR && $(basename "$BUILD_DIR") != build* ]]; then
  die "BUILD_DIR '$BUILD_DIR' does not exist; name a new one build-something, or make it first"
fi

# The data folder: outside the repository, or inside it where git ignores it.
DATA_DIR=$(realpath -m -- "${QUILLMAR_BENCH_DATA:-$BENCH_DIR/data}")
case $DATA_DIR/ in
  "$REPO_DIR"/*)
    [[ $DATA_DIR != "$REPO_DIR" ]] || die "the data folder cannot be the repository itself"
    if command -v git >/dev/null 2>&1 && git -C "$REPO_DIR" rev-parse --git-dir >/dev/null 2>&1; then
      git -C "$REPO_DIR" check-ignore -q -- "$DATA_DIR/" \
        || die "the data folder $DATA_DIR is inside the repository and not ignored by git"
    fi
    ;;
esac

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

# --- private folders ---------------------------------------------------------
mkdir -p -- "$DATA_DIR"
WORK=$(mktemp -d "$DATA_DIR/run.XXXXXX")
# The program's own data folder (database, settings) is a throw-away one.
export XDG_DATA_HOME=$WORK/home
mkdir -p -- "$XDG_DATA_HOME"
cleanup() { rm -rf -- "$WORK"; }
trap cleanup EXIT

# The program never overwrites and picks a new name instead, so every run
# must start from an empty folder or outputs would pile up and skew timings.
reset_dir() { rm -rf -- "$1" && mkdir -p -- "$1"; }
reset_out() { reset_dir "$WORK/out"; }
reset_none() { rm -f -- "$WORK/out.csv"; }

loadavg() { cut -d ' ' -f 1 /proc/loadavg; }
LOAD_START=$(loadavg)

bytes_mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
total_bytes() { local n=0 f; for f in "$@"; do n=$(( n + $(stat -c %s "$f") )); done; echo "$n"; }
files_in() { find "$1" -maxdepth 1 -type f | wc -l; }

TABLE=()    # command, wall s, peak MB
RATIOS=()   # ratio, value, target, result
INPUTS=()   # one line per workload
row() { TABLE+=("$(printf '%-54s %10s %10s' "$1" "$2" "$3")"); }
target() { RATIOS+=("$(printf '%-54s %8s %8s %6s' "$1" "$2" "$3 $4" "$(verdict "$2" "$3" "$4")")"); }

# --- large: merge and split ----------------------------------------------------
if want large; then
  ensure_large "$DATA_DIR" "$MB"
  input_bytes=$(total_bytes "${SOURCES[@]}")

  measure "quillmar merge" "$WORK/merge.stdout" reset_out \
    "$CLI" convert --to .CSV --merge out --output-dir "$WORK/out" --quiet "${SOURCES[@]}"
  qm_merge_wall=$WALL qm_merge_kib=$PEAK_KIB
  # The CLI prints one absolute path per written file: the merged table is out_table.csv.
  MERGED=$(grep -E '/out_table[^/]*\.csv$' "$WORK/merge.stdout" | head -n 1 || true)
  [[ -n $MERGED && -f $MERGED ]] \
    || die "no merged out_table.csv found; quillmar-cli printed: $(head -c 2000 "$WORK/merge.stdout")"
  mv -- "$MERGED" "$WORK/merged.csv"
  MERGED=$WORK/merged.csv

  measure "mlr unsparsify" "$WORK/out.csv" reset_none \
    mlr --icsv --ocsv --allow-ragged-csv-input unsparsify "${SOURCES[@]}"
  mlr_wall=$WALL mlr_kib=$PEAK_KIB
  rm -f -- "$WORK/out.csv"

  measure "quillmar split" "$WORK/split.stdout" reset_out \
    "$CLI" split --to .CSV --max "$SPLIT_ROWS" --output-dir "$WORK/out" --quiet "$MERGED"
  qm_split_wall=$WALL qm_split_kib=$PEAK_KIB
  qm_pieces=$(files_in "$WORK/out")

  measure "split -l" /dev/null reset_out split -l "$SPLIT_ROWS" "$MERGED" "$WORK/out/piece_"
  split_wall=$WALL split_kib=$PEAK_KIB
  split_pieces=$(files_in "$WORK/out")

  INPUTS+=("large: 4 CSV files, $(bytes_mb "$input_bytes") MB in total ($MB MB each); merged output $(bytes_mb "$(stat -c %s "$MERGED")") MB.")
  row "quillmar-cli convert --merge (4 large files)" "$qm_merge_wall" "$(mb "$qm_merge_kib")"
  row "mlr unsparsify (4 large files)" "$mlr_wall" "$(mb "$mlr_kib")"
  row "quillmar-cli split --max $SPLIT_ROWS ($qm_pieces files)" "$qm_split_wall" "$(mb "$qm_split_kib")"
  row "split -l $SPLIT_ROWS ($split_pieces files)" "$split_wall" "$(mb "$split_kib")"
  target "large: Miller time / quillmar merge time" "$(ratio "$mlr_wall" "$qm_merge_wall")" ">=" 30
  target "large: quillmar merge peak MB / input MB" \
    "$(awk -v k="$qm_merge_kib" -v b="$input_bytes" 'BEGIN { printf "%.2f", (k * 1024) / b }')" "<=" 3
  target "large: quillmar split time / split -l time" "$(ratio "$qm_split_wall" "$split_wall")" "<=" 4
  rm -f -- "$MERGED"
fi

# --- small: many small files ---------------------------------------------------
if want small; then
  ensure_small "$DATA_DIR/small" "$SMALL_COUNT" "$SMALL_KB"
  small_bytes=$(total_bytes "${SMALL[@]}")

  measure "quillmar merge, small files" "$WORK/small.stdout" reset_out \
    "$CLI" convert --to .CSV --merge out --output-dir "$WORK/out" --quiet "${SMALL[@]}"
  qm_small_wall=$WALL qm_small_kib=$PEAK_KIB
  (( $(files_in "$WORK/out") == 1 )) || die "the merge of the small files wrote $(files_in "$WORK/out") files"

  measure "mlr unsparsify, small files" "$WORK/out.csv" reset_none \
    mlr --icsv --ifs ';' --ocsv --allow-ragged-csv-input unsparsify "${SMALL[@]}"
  mlr_small_wall=$WALL mlr_small_kib=$PEAK_KIB
  rm -f -- "$WORK/out.csv"

  measure "quillmar --each to JSON, small files" "$WORK/each.stdout" reset_out \
    "$CLI" convert --to .json --each --output-dir "$WORK/out" --quiet "${SMALL[@]}"
  qm_each_wall=$WALL qm_each_kib=$PEAK_KIB
  each_files=$(files_in "$WORK/out")
  (( each_files == SMALL_COUNT )) || die "--each to JSON wrote $each_files files for $SMALL_COUNT sources"

  INPUTS+=("small: $SMALL_COUNT CSV files (';', columns in another order in each), $(bytes_mb "$small_bytes") MB in total.")
  row "quillmar-cli convert --merge ($SMALL_COUNT small files)" "$qm_small_wall" "$(mb "$qm_small_kib")"
  row "mlr --ifs ';' unsparsify ($SMALL_COUNT small files)" "$mlr_small_wall" "$(mb "$mlr_small_kib")"
  row "quillmar-cli convert --to .json --each ($each_files files)" "$qm_each_wall" "$(mb "$qm_each_kib")"
  target "small: Miller time / quillmar merge time" "$(ratio "$mlr_small_wall" "$qm_small_wall")" ">=" 5
  limit_mb=$(awk -v b="$small_bytes" 'BEGIN { printf "%.1f", 3 * b / 1048576 + 50 }')
  target "small: quillmar merge peak MB (limit 3 x input + 50)" "$(mb "$qm_small_kib")" "<=" "$limit_mb"
  target "small: --each time / merge time" "$(ratio "$qm_each_wall" "$qm_small_wall")" "<=" 2
fi

# --- wide: 3 million columns -----------------------------------------------------
# The engine may cut a lone large source into halves or segments; with a
# second source it reads every source whole. The empty companion adds no
# column and no row (the two runs must write the same bytes), so the second
# run is the same work done on the whole text.
if want wide; then
  WIDE_DIR=$DATA_DIR/wide
  if [[ $(cat "$WIDE_DIR/.complete" 2>/dev/null || true) == "$WIDE_MB $WIDE_COLUMNS" ]]; then
    note "reusing the wide input file in $WIDE_DIR"
  else
    note "generating a CSV file of about $WIDE_MB MB with $WIDE_COLUMNS columns in $WIDE_DIR"
    rm -rf -- "$WIDE_DIR"
    "$GEN" --wide "$WIDE_DIR" "$WIDE_MB" "$WIDE_COLUMNS" || die "quillmar-bench-gen --wide failed"
    : >"$WIDE_DIR/empty.csv"
    echo "$WIDE_MB $WIDE_COLUMNS" >"$WIDE_DIR/.complete"
  fi
  WIDE=$WIDE_DIR/wide.csv
  EMPTY=$WIDE_DIR/empty.csv
  wide_bytes=$(stat -c %s "$WIDE")
  wide_rows=$(wc -l <"$WIDE")

  # wide_run NAME: the merge and the split of the wide source, kept in $WORK/NAME.
  wide_runs() {
    local name=$1
    shift
    measure "quillmar merge, wide ($name)" /dev/null reset_out \
      "$CLI" convert --to .CSV --merge out --output-dir "$WORK/out" --quiet "$@"
    rm -rf -- "$WORK/merge-$name" && mv -- "$WORK/out" "$WORK/merge-$name"
    MERGE_WALL=$WALL MERGE_KIB=$PEAK_KIB
    measure "quillmar split, wide ($name)" /dev/null reset_out \
      "$CLI" split --to .CSV --max 1 --mask "parte ii" --output-dir "$WORK/out" --quiet "$@"
    rm -rf -- "$WORK/split-$name" && mv -- "$WORK/out" "$WORK/split-$name"
    SPLIT_WALL=$WALL SPLIT_KIB=$PEAK_KIB
  }
  wide_runs chosen "$WIDE"
  chosen_merge_wall=$MERGE_WALL chosen_merge_kib=$MERGE_KIB chosen_split_wall=$SPLIT_WALL chosen_split_kib=$SPLIT_KIB
  wide_runs whole "$WIDE" "$EMPTY"
  whole_merge_wall=$MERGE_WALL whole_merge_kib=$MERGE_KIB whole_split_wall=$SPLIT_WALL whole_split_kib=$SPLIT_KIB
  diff -rq -- "$WORK/merge-chosen" "$WORK/merge-whole" >/dev/null \
    || die "the wide merge wrote other files read as the engine chose than read whole"
  diff -rq -- "$WORK/split-chosen" "$WORK/split-whole" >/dev/null \
    || die "the wide split wrote other files read as the engine chose than read whole"
  rm -rf -- "$WORK"/merge-* "$WORK"/split-*

  INPUTS+=("wide: 1 CSV file of $(bytes_mb "$wide_bytes") MB, $WIDE_COLUMNS columns, $wide_rows lines (header included); \"whole\": the same with an empty second source.")
  row "quillmar-cli convert --merge, wide" "$chosen_merge_wall" "$(mb "$chosen_merge_kib")"
  row "quillmar-cli convert --merge, wide, read whole" "$whole_merge_wall" "$(mb "$whole_merge_kib")"
  row "quillmar-cli split --max 1, wide" "$chosen_split_wall" "$(mb "$chosen_split_kib")"
  row "quillmar-cli split --max 1, wide, read whole" "$whole_split_wall" "$(mb "$whole_split_kib")"
  # Within a tenth: the two runs do the same work, and the rest is noise.
  target "wide: merge time / merge time read whole" "$(ratio "$chosen_merge_wall" "$whole_merge_wall")" "<=" 1.1
  target "wide: merge peak MB / merge peak MB read whole" "$(ratio "$chosen_merge_kib" "$whole_merge_kib")" "<=" 1.1
  target "wide: split time / split time read whole" "$(ratio "$chosen_split_wall" "$whole_split_wall")" "<=" 1.1
  target "wide: split peak MB / split peak MB read whole" "$(ratio "$chosen_split_kib" "$whole_split_kib")" "<=" 1.1
fi

# --- report ------------------------------------------------------------------
echo
for line in "${INPUTS[@]}"; do echo "$line"; done
echo "Best wall time of $RUNS runs; peak memory is the highest max RSS of the $RUNS runs."
echo "Machine load (1-minute average): $LOAD_START at the start, $(loadavg) at the end; $(nproc) cores.${NICE:+ Timed commands ran at niceness $NICE.}"
echo
printf '%-54s %10s %10s\n' "command" "wall s" "peak MB"
for line in "${TABLE[@]}"; do echo "$line"; done
echo
printf '%-54s %8s %8s %6s\n' "ratio" "value" "target" "result"
for line in "${RATIOS[@]}"; do echo "$line"; done
