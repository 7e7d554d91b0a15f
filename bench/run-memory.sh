#!/usr/bin/env bash
# Peak memory of quillmar-cli against the size of its one input: the XML
# reader on a document that is one large text node, and "show" and
# "emails" on a large CSV. Each should stay within twice its input.
# Usage: bench/run-memory.sh [BUILD_DIR=build] [MB=50]
# Environment: QUILLMAR_BENCH_DATA overrides the data folder (default bench/data).
# Exits non-zero only when something breaks; missed targets are just reported.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

RUNS=${RUNS:-1}

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
(( $# <= 2 )) || die "usage: bench/run-memory.sh [BUILD_DIR=build] [MB=50]"

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
MB=${2:-50}
DATA_DIR=${QUILLMAR_BENCH_DATA:-$BENCH_DIR/data}/memory

[[ $MB =~ ^[0-9]+$ ]] && (( MB > 0 )) || die "MB must be a whole number above 0, got '$MB'"
if [[ $BUILD_DIR != /* ]]; then
  if [[ -d $BUILD_DIR ]]; then BUILD_DIR=$(cd "$BUILD_DIR" && pwd); else BUILD_DIR=$REPO_DIR/$BUILD_DIR; fi
fi

# --- tools -------------------------------------------------------------------
[[ -x /usr/bin/time ]] || die "GNU time not found at /usr/bin/time: install the Debian package 'time'"
command -v awk >/dev/null 2>&1 || die "'awk' not found: install the Debian package 'mawk' or 'gawk'"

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

# --- input data --------------------------------------------------------------
mkdir -p "$DATA_DIR"
DATA_DIR=$(cd "$DATA_DIR" && pwd)
want=$(( MB * 1048576 ))
# One text node of MB: CR LF lines of accented text with an entity in each,
# inside the two elements that make it a record.
XML=$DATA_DIR/no-$MB.xml
if [[ ! -s $XML ]]; then
  note "generating $MB MB of XML in $XML"
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<documento><texto>'
    yes $'Linha de texto com acentua\xc3\xa7\xc3\xa3o &amp; s\xc3\xadmbolos, repetida para encher o n\xc3\xb3.\r' \
      | head -c "$want" || true
    printf '</texto></documento>\r\n'
  } > "$XML.part"
  mv -- "$XML.part" "$XML"
fi
CSV_DIR=$DATA_DIR/csv-$MB
CSV=$CSV_DIR/source1.csv
if [[ ! -f $CSV ]] || (( $(stat -c %s "$CSV") < want || $(stat -c %s "$CSV") > want + 65536 )); then
  note "generating $MB MB of CSV in $CSV_DIR"
  mkdir -p "$CSV_DIR"
  "$GEN" "$CSV_DIR" "$MB" >&2 || die "quillmar-bench-gen failed"
fi

WORK=$(mktemp -d "$DATA_DIR/run.XXXXXX")
XDG_DATA_HOME=$WORK/home
export XDG_DATA_HOME
trap 'rm -rf -- "$WORK"' EXIT
OUT=$WORK/out
reset_out() { rm -rf -- "$OUT" && mkdir -p -- "$OUT"; }

rows=()
# run LABEL INPUT COMMAND...: one row of the report, peak against the input.
run() {
  local label=$1 input=$2
  shift 2
  measure "$label" /dev/null reset_out "$@"
  local in_kib=$(( $(stat -c %s "$input") / 1024 ))
  rows+=("$(printf '%-44s %8s %8s %8s %6s' "$label" "$(mb "$in_kib")" "$(mb "$PEAK_KIB")" \
    "$(ratio "$PEAK_KIB" "$in_kib")" "$(verdict "$(ratio "$PEAK_KIB" "$in_kib")" "<=" 2)")")
}

note "load: $(uptime)"
run "read (XML, one text node)" "$XML" "$CLI" read "$XML"
run "convert --to .CSV (XML, one text node)" "$XML" "$CLI" convert --to .CSV --each --quiet --output-dir "$OUT" "$XML"
run "show (CSV)" "$CSV" "$CLI" show "$CSV"
run "emails (CSV)" "$CSV" "$CLI" emails --quiet "$CSV"

# --- report ------------------------------------------------------------------
echo
echo "Load: $(uptime)"
echo "Peak memory is the highest max RSS of $RUNS run(s); the target is at most twice the input."
echo
printf '%-44s %8s %8s %8s %6s\n' "command" "input MB" "peak MB" "ratio" "<= 2"
for r in "${rows[@]}"; do echo "$r"; done
