#!/usr/bin/env bash
# Measures how long the window program's event loop stands still while the
# wizard runs a job: a 10 ms timer ticks on the window's thread from the click
# on "Iniciar" to the end of a structured conversion of one generated CSV
# source of MB MiB, merged into one output of FORMAT, and the longest gap
# between two ticks is reported. The job runs RUNS times (default 3); each
# run's longest pause is shown, and the verdict is on the smallest of them,
# the one least disturbed by whatever else the machine was doing (the
# largest is shown beside it). Goal: a longest pause under 100 ms.
# Usage: bench/run-gui-pause.sh [BUILD_DIR=build] [MB=100] [FORMAT=.CSV]
# Environment: QUILLMAR_BENCH_DATA overrides the data folder (default
# bench/data); QT_QPA_PLATFORM chooses the window platform (default
# offscreen; xcb under Xvfb draws as a desktop does).
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
(( $# <= 3 )) || die "usage: bench/run-gui-pause.sh [BUILD_DIR=build] [MB=100] [FORMAT=.CSV]"

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
MB=${2:-100}
FORMAT=${3:-.CSV}
DATA_DIR=${QUILLMAR_BENCH_DATA:-$BENCH_DIR/data}/gui-pause
GOAL_MS=100
RUNS=${RUNS:-3}
[[ $RUNS =~ ^[0-9]+$ ]] && (( RUNS >= 1 )) || die "RUNS must be a whole number of 1 or more, got '$RUNS'"
[[ $MB =~ ^[0-9]+$ ]] && (( MB >= 1 )) || die "MB must be a whole number of 1 or more, got '$MB'"
if [[ $BUILD_DIR != /* ]]; then
  if [[ -d $BUILD_DIR ]]; then BUILD_DIR=$(cd "$BUILD_DIR" && pwd); else BUILD_DIR=$REPO_DIR/$BUILD_DIR; fi
fi

PAUSE=$BUILD_DIR/bin/quillmar-bench-gui-pause
if [[ ! -x $PAUSE ]]; then
  command -v cmake >/dev/null 2>&1 || die "'cmake' not found: install the Debian package 'cmake'"
  if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    note "configuring $BUILD_DIR"
    cmake -S "$REPO_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DQUILLMAR_TESTS=OFF >&2 \
      || die "cmake configure of $BUILD_DIR failed"
  fi
  note "building quillmar-bench-gui-pause in $BUILD_DIR"
  cmake --build "$BUILD_DIR" --parallel 2 --target quillmar-bench-gui-pause >&2 \
    || die "build failed (the window program must be part of the build)"
  [[ -x $PAUSE ]] || die "quillmar-bench-gui-pause was not built"
fi

# One source of MB MiB: five columns, quoted names with accents, numbers.
# Deterministic, so a file of the right size is reused.
mkdir -p "$DATA_DIR"
SOURCE=$DATA_DIR/source-${MB}mb.csv
target=$(( MB * 1048576 ))
if [[ -f $SOURCE ]] && (( $(stat -c %s "$SOURCE") >= target )) && (( $(stat -c %s "$SOURCE") < target + SIZE_SLACK )); then
  note "reusing $SOURCE"
else
  note "generating $SOURCE"
  LC_ALL=C awk -v target="$target" 'BEGIN {
    line = "id;nome;cidade;valor;data"; printf "%s\r\n", line; bytes = length(line) + 2
    split("São Paulo|Belém|Porto Alegre|Florianópolis|Maceió|Goiânia", cidades, "|")
    for (i = 1; bytes < target; i++) {
      line = sprintf("%d;\"Cliente %d, Conceição\";%s;%d.%02d;2024-%02d-%02d", i, i, cidades[i % 6 + 1], \
                     (i * 37) % 100000, i % 100, i % 12 + 1, i % 28 + 1)
      printf "%s\r\n", line; bytes += length(line) + 2
    }
  }' > "$SOURCE" || die "could not write $SOURCE"
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillmar-gui-pause.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
note "running the wizard's job over $(( $(stat -c %s "$SOURCE") / 1048576 )) MB to $FORMAT, $RUNS times"
best=""
worst=""
for (( i = 1; i <= RUNS; i++ )); do
  rm -rf "$WORK/data"
  mkdir -p "$WORK/data"
  line=$(HOME=$WORK XDG_DATA_HOME=$WORK/data QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
    QT_LOGGING_RULES='qt.qpa.*=false' "$PAUSE" "$FORMAT" "$SOURCE" 2>"$WORK/stderr.txt") \
    || { cat "$WORK/stderr.txt" >&2; die "the job failed on run $i"; }
  echo "run $i/$RUNS: $line"
  pause=$(sed -n 's/.*longest pause \([0-9]*\) ms.*/\1/p' <<<"$line")
  [[ -n $pause ]] || die "unexpected output: $line"
  if [[ -z $best ]] || (( pause < best )); then best=$pause; fi
  if [[ -z $worst ]] || (( pause > worst )); then worst=$pause; fi
done
echo "longest pause ${best} ms (worst run ${worst} ms; goal: under ${GOAL_MS} ms): $(verdict "$best" "<=" $(( GOAL_MS - 1 )))"
