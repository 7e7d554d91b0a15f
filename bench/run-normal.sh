#!/usr/bin/env bash
# Times the normal conversion of ten small workbooks to .PDF by quillmar-cli
# (one LibreOffice start for all of them, a fresh private profile each run)
# against ten separate `soffice --headless --convert-to pdf` calls (one per
# workbook, with a profile made beforehand, as a user who has one would).
# Usage: bench/run-normal.sh [BUILD_DIR=build] [COUNT=10]
# Environment: QUILLMAR_BENCH_DATA overrides the data folder (default bench/data);
# RUNS overrides the number of runs of each command (default 1).
# Exits non-zero only when something breaks; a missed target is just reported.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

RUNS=${RUNS:-1}

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
(( $# <= 2 )) || die "usage: bench/run-normal.sh [BUILD_DIR=build] [COUNT=10]"

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
COUNT=${2:-10}
DATA_DIR=${QUILLMAR_BENCH_DATA:-$BENCH_DIR/data}
[[ $COUNT =~ ^[0-9]+$ ]] && (( COUNT >= 1 )) || die "COUNT must be a whole number from 1, got '$COUNT'"
if [[ $BUILD_DIR != /* ]]; then
  if [[ -d $BUILD_DIR ]]; then BUILD_DIR=$(cd "$BUILD_DIR" && pwd); else BUILD_DIR=$REPO_DIR/$BUILD_DIR; fi
fi

# --- tools -------------------------------------------------------------------
command -v soffice >/dev/null 2>&1 || die "'soffice' not found: install the Debian package 'libreoffice-calc'"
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

mkdir -p "$DATA_DIR"
DATA_DIR=$(cd "$DATA_DIR" && pwd)
WORK=$(mktemp -d "$DATA_DIR/normal-run.XXXXXX")
XDG_DATA_HOME=$(mktemp -d)
export XDG_DATA_HOME
cleanup() { rm -rf -- "$WORK" "$XDG_DATA_HOME"; }
trap cleanup EXIT

# --- input: COUNT small workbooks, written by quillmar-cli from small CSV files ---
ensure_small "$DATA_DIR/normal-small-$COUNT" "$COUNT" 4
BOOKS_DIR=$WORK/books
mkdir -p "$BOOKS_DIR"
"$CLI" convert --to .xlsx --each --output-dir "$BOOKS_DIR" --quiet "${SMALL[@]}" >/dev/null \
  || die "quillmar-cli could not write the workbooks"
BOOKS=("$BOOKS_DIR"/*.xlsx)
(( ${#BOOKS[@]} == COUNT )) || die "expected $COUNT workbooks, found ${#BOOKS[@]}"

OUT=$WORK/out
SO=$WORK/soffice-out
PROFILE=$WORK/profile
reset_out() { rm -rf -- "$OUT" "$SO" && mkdir -p -- "$OUT" "$SO"; }

# The separate calls' profile is made before they are timed.
note "making the LibreOffice profile of the separate calls"
soffice --headless --norestore "-env:UserInstallation=file://$PROFILE" --convert-to pdf --outdir "$SO" \
  "${BOOKS[0]}" >/dev/null 2>&1 || die "soffice could not convert ${BOOKS[0]}"

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)

measure "quillmar-cli convert --normal --to .PDF" "$WORK/normal.stdout" reset_out \
  "$CLI" convert --normal --to .PDF --output-dir "$OUT" --quiet "${BOOKS[@]}"
qm=$WALL qm_cpu=$CPU qm_kib=$PEAK_KIB
written=$(grep -c '\.PDF$' "$WORK/normal.stdout" || true)
(( written == COUNT )) || die "quillmar-cli wrote $written PDF files of $COUNT"

measure "$COUNT x soffice --convert-to pdf" /dev/null reset_out \
  bash -c 'profile=$1 out=$2; shift 2
    for book in "$@"; do
      soffice --headless --norestore "-env:UserInstallation=file://$profile" --convert-to pdf --outdir "$out" \
        "$book" >/dev/null 2>&1 || exit 1
    done' separate "$PROFILE" "$SO" "${BOOKS[@]}"
so=$WALL so_cpu=$CPU so_kib=$PEAK_KIB
made=$(find "$SO" -name '*.pdf' | wc -l)
(( made == COUNT )) || die "the separate soffice calls wrote $made PDF files of $COUNT"

LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

# --- report ----------------------------------------------------------------------
r=$(ratio "$so" "$qm")
rc=$(ratio "$so_cpu" "$qm_cpu")
echo
echo "Input: $COUNT workbooks of about 4 KB of CSV each ($BOOKS_DIR)."
echo "Load average before: $LOAD_BEFORE; after: $LOAD_AFTER (2 cores)."
echo "Best wall and best CPU (user+sys) time of $RUNS runs; peak memory is the highest max RSS of the $RUNS runs."
echo
printf '%-48s %10s %10s %10s\n' "command" "wall s" "CPU s" "peak MB"
printf '%-48s %10s %10s %10s\n' "quillmar-cli convert --normal --to .PDF" "$qm" "$qm_cpu" "$(mb "$qm_kib")"
printf '%-48s %10s %10s %10s\n' "$COUNT x soffice --headless --convert-to pdf" "$so" "$so_cpu" "$(mb "$so_kib")"
echo
printf '%-52s %8s %8s %6s\n' "ratio" "value" "target" "result"
printf '%-52s %8s %8s %6s\n' "separate calls' time / quillmar time" "$r" ">= 3" "$(verdict "$r" ">=" 3)"
printf '%-52s %8s %8s %6s\n' "separate calls' CPU / quillmar CPU" "$rc" ">= 3" "$(verdict "$rc" ">=" 3)"
