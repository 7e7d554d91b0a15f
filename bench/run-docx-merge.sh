#!/usr/bin/env bash
# Time and peak memory of the Word merge: ten documents of a few MB each
# (text, a list, bookmarks and pictures that do not compress) merged into
# one. The pictures are copied as they are stored and the bodies stream
# through, so the peak stays far below the size of the output.
# Usage: bench/run-docx-merge.sh [BUILD_DIR=build] [COUNT=10] [MB=4]
# Environment: QUILLMAR_BENCH_DATA overrides the data folder (default bench/data).
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,8p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
COUNT=${2:-10}
MB=${3:-4}
[[ $COUNT =~ ^[0-9]+$ && $MB =~ ^[0-9]+$ ]] && (( COUNT > 0 && MB > 0 )) || die "COUNT and MB must be whole numbers above 0"
[[ $BUILD_DIR == /* ]] || BUILD_DIR=$REPO_DIR/$BUILD_DIR
[[ -x /usr/bin/time ]] || die "GNU time not found at /usr/bin/time: apt-get install time"
# quillmar-bench-docx-merge makes the documents; quillmar-cli merges them.
TOOL=$BUILD_DIR/bin/quillmar-bench-docx-merge
CLI=$BUILD_DIR/bin/quillmar-cli
[[ -x $TOOL && -x $CLI ]] || die "build quillmar-bench-docx-merge and quillmar-cli in $BUILD_DIR first (cmake --build $BUILD_DIR --target quillmar-bench-docx-merge quillmar-cli)"

DATA_DIR=${QUILLMAR_BENCH_DATA:-$BENCH_DIR/data}/docx-merge-$COUNT-$MB
if [[ ! -f $DATA_DIR/doc$COUNT.docx ]]; then
  note "generating $COUNT documents of about $MB MB in $DATA_DIR"
  "$TOOL" gen "$DATA_DIR" "$COUNT" "$MB"
fi
SOURCES=()
for (( i = 1; i <= COUNT; i++ )); do SOURCES+=("$DATA_DIR/doc$i.docx"); done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillmar-docx-merge.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
OUT=$WORK/merged.docx
# The run records its project in a data folder of its own.
export XDG_DATA_HOME=$WORK/data

note "load: $(uptime)"
/usr/bin/time -v -o "$WORK/time.txt" "$CLI" merge --quiet --name merged --output-dir "$WORK" "${SOURCES[@]}" || { cat "$WORK/time.txt" >&2; die "the merge failed"; }
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$WORK/time.txt")
kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$WORK/time.txt")
in_bytes=$(cat "${SOURCES[@]}" | wc -c)
printf 'sources: %s documents, %s MB in all\n' "$COUNT" "$(mb $(( in_bytes / 1024 )))"
printf 'merged:  %s MB\n' "$(mb $(( $(stat -c %s "$OUT") / 1024 )))"
printf 'wall:    %s\n' "$wall"
printf 'peak:    %s MB (max RSS)\n' "$(mb "$kib")"
note "load: $(uptime)"
