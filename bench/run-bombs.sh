#!/usr/bin/env bash
# Builds .xlsx packages that are small on disk and huge once inflated, and
# reports the peak memory and time quillmar-cli takes to refuse each of them.
# Usage: bench/run-bombs.sh [BUILD_DIR=build] [SCALE=1]
# SCALE 1 is the full size: a 1.4 MB package of 200 million empty shared
# strings, and a 640 KB package of one inline string of 640 MB. A SCALE
# down to 0.25 makes smaller bombs for a quick look (below it they are no
# longer beyond the 64 MB every workbook may give).
# Environment: QUILLMAR_BENCH_DATA overrides the data folder (default bench/data).
# Exits non-zero when a bomb is read instead of refused, or the run breaks.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
(( $# <= 2 )) || die "usage: bench/run-bombs.sh [BUILD_DIR=build] [SCALE=1]"

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
SCALE=${2:-1}
DATA_DIR=${QUILLMAR_BENCH_DATA:-$BENCH_DIR/data}/bombs
[[ $SCALE =~ ^[0-9]+([.][0-9]+)?$ ]] && awk -v s="$SCALE" 'BEGIN { exit !(s >= 0.25 && s <= 1) }' \
  || die "SCALE must be a number from 0.25 to 1, got '$SCALE'"
if [[ $BUILD_DIR != /* ]]; then
  if [[ -d $BUILD_DIR ]]; then BUILD_DIR=$(cd "$BUILD_DIR" && pwd); else BUILD_DIR=$REPO_DIR/$BUILD_DIR; fi
fi

command -v python3 >/dev/null 2>&1 || die "'python3' not found: install the Debian package 'python3'"
[[ -x /usr/bin/time ]] || die "GNU time not found at /usr/bin/time: install the Debian package 'time'"
CLI=$BUILD_DIR/bin/quillmar-cli
if [[ ! -x $CLI ]]; then
  command -v cmake >/dev/null 2>&1 || die "'cmake' not found: install the Debian package 'cmake'"
  if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    note "configuring $BUILD_DIR"
    cmake -S "$REPO_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DQUILLMAR_TESTS=OFF >&2 \
      || die "cmake configure of $BUILD_DIR failed"
  fi
  note "building quillmar-cli in $BUILD_DIR"
  cmake --build "$BUILD_DIR" --parallel 2 --target quillmar-cli >&2 || die "build failed"
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillmar-bombs.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$DATA_DIR"

# make_bomb KIND COUNT FILE: a workbook of one sheet, its bulk deflated as it
# is made (never held whole): KIND "strings" holds COUNT empty shared strings
# and one cell naming the first; "inline" holds one cell of an inline string
# of COUNT letters.
make_bomb() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys, zipfile
kind, count, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
chunk = 1 << 20
def repeat(out, piece, n):
    block = piece * (chunk // len(piece))
    per = chunk // len(piece)
    while n >= per:
        out.write(block)
        n -= per
    out.write(piece * n)
with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr("xl/workbook.xml", f'<workbook xmlns="{main}" xmlns:r="{rel}"><sheets>'
               '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr("xl/_rels/workbook.xml.rels",
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               f'<Relationship Id="rId1" Type="{rel}/worksheet" Target="worksheets/sheet1.xml"/>'
               f'<Relationship Id="rId2" Type="{rel}/sharedStrings" Target="sharedStrings.xml"/>'
               '</Relationships>')
    if kind == "strings":
        with z.open("xl/sharedStrings.xml", "w", force_zip64=True) as out:
            out.write(f'<sst xmlns="{main}">'.encode())
            repeat(out, b"<si/>", count)
            out.write(b"</sst>")
        z.writestr("xl/worksheets/sheet1.xml", f'<worksheet xmlns="{main}"><sheetData><row r="1">'
                   '<c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>')
    else:
        z.writestr("xl/sharedStrings.xml", f'<sst xmlns="{main}"/>')
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as out:
            out.write(f'<worksheet xmlns="{main}"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>'.encode())
            repeat(out, b"x", count)
            out.write(b"</t></is></c></row></sheetData></worksheet>")
import os
os.replace(path + ".part", path)
PY
}

STRINGS=$(awk -v s="$SCALE" 'BEGIN { printf "%.0f", 200000000 * s }')
LETTERS=$(awk -v s="$SCALE" 'BEGIN { printf "%.0f", 640 * 1048576 * s }')
printf '%-34s %10s %10s %9s %9s  %s\n' bomb package inflated time peak verdict
status=0
for kind in strings inline; do
  if [[ $kind == strings ]]; then count=$STRINGS; inflated=$(( count * 5 )); else count=$LETTERS; inflated=$count; fi
  file=$DATA_DIR/$kind-$count.xlsx
  if [[ ! -f $file ]]; then
    note "making $file"
    make_bomb "$kind" "$count" "$file"
  fi
  out=$WORK/out-$kind
  rm -rf "$out"
  rc=0
  /usr/bin/time -f '%e %M' -o "$WORK/time.txt" "$CLI" convert --to .csv --each --quiet --output-dir "$out" "$file" \
    >"$WORK/stdout.txt" 2>"$WORK/stderr.txt" || rc=$?
  read -r wall kib < <(tail -n 1 "$WORK/time.txt")
  # Refused: exit 1, an error naming the file, nothing written.
  if (( rc == 1 )) && grep -qF "$file" "$WORK/stderr.txt" && [[ ! -s $WORK/stdout.txt ]]; then
    verdict=refused
  else
    verdict="NOT REFUSED (exit $rc)"
    status=1
    cat "$WORK/stderr.txt" >&2
  fi
  printf '%-34s %8s kB %7s MB %7s s %6s MB  %s\n' "$(basename "$file")" "$(( $(stat -c %s "$file") / 1024 ))" \
    "$(( inflated / 1048576 ))" "$wall" "$(mb "$kib")" "$verdict"
done
exit $status
