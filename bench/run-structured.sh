#!/usr/bin/env bash
# Times quillmar-cli on structured sources: a JSON array of objects to .CSV
# against Miller, and an XML file of repeated records to .CSV at half and at
# full size.
# Usage: bench/run-structured.sh [BUILD_DIR=build] [MB=50]
# Environment: QUILLMAR_BENCH_DATA overrides the data folder (default bench/data).
# Exits non-zero only when something breaks; missed targets are just reported.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

RUNS=3

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
(( $# <= 2 )) || die "usage: bench/run-structured.sh [BUILD_DIR=build] [MB=50]"

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
MB=${2:-50}
DATA_DIR=${QUILLMAR_BENCH_DATA:-$BENCH_DIR/data}

[[ $MB =~ ^[0-9]+$ ]] && (( MB >= 2 )) || die "MB must be a whole number of at least 2, got '$MB'"
HALF=$(( MB / 2 ))

if [[ $BUILD_DIR != /* ]]; then
  if [[ -d $BUILD_DIR ]]; then BUILD_DIR=$(cd "$BUILD_DIR" && pwd); else BUILD_DIR=$REPO_DIR/$BUILD_DIR; fi
fi

# --- tools -------------------------------------------------------------------
command -v mlr >/dev/null 2>&1 || die "'mlr' not found: install the Debian package 'miller' (apt-get install miller)"
[[ -x /usr/bin/time ]] || die "GNU time not found at /usr/bin/time: install the Debian package 'time'"
command -v awk >/dev/null 2>&1 || die "'awk' not found: install the Debian package 'mawk' or 'gawk'"

CLI=$BUILD_DIR/bin/quillmar-cli
GEN=$BUILD_DIR/bin/quillmar-bench-gen-structured
if [[ ! -x $CLI || ! -x $GEN ]]; then
  command -v cmake >/dev/null 2>&1 || die "'cmake' not found: install the Debian package 'cmake'"
  if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    note "configuring $BUILD_DIR"
    cmake -S "$REPO_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DQUILLMAR_TESTS=OFF >&2 \
      || die "cmake configure of $BUILD_DIR failed"
  fi
  note "building quillmar-cli and quillmar-bench-gen-structured in $BUILD_DIR"
  cmake --build "$BUILD_DIR" --parallel 2 --target quillmar-cli quillmar-bench-gen-structured >&2 \
    || die "build failed (cmake --build \"$BUILD_DIR\" --target quillmar-cli quillmar-bench-gen-structured)"
fi

# --- input data --------------------------------------------------------------
mkdir -p "$DATA_DIR"
DATA_DIR=$(cd "$DATA_DIR" && pwd)
JSON=$DATA_DIR/registros-$MB.json
XML_HALF=$DATA_DIR/registros-$HALF.xml
XML_FULL=$DATA_DIR/registros-$MB.xml
# Made once and reused: the generator writes the same bytes every time.
make_input() {
  local kind=$1 file=$2 mb=$3
  if [[ ! -s $file ]]; then
    note "generating $mb MB of $kind in $file"
    "$GEN" "$kind" "$file.part" "$mb" || die "quillmar-bench-gen-structured failed"
    mv -- "$file.part" "$file"
  fi
}
make_input json "$JSON" "$MB"
make_input xml "$XML_HALF" "$HALF"
make_input xml "$XML_FULL" "$MB"

WORK=$(mktemp -d "$DATA_DIR/run.XXXXXX")
XDG_DATA_HOME=$(mktemp -d)
export XDG_DATA_HOME
cleanup() { rm -rf -- "$WORK" "$XDG_DATA_HOME"; }
trap cleanup EXIT
OUT=$WORK/out
reset_out() { rm -rf -- "$OUT" && mkdir -p -- "$OUT"; }

# One output per source, so each command reads one file and writes one CSV.
# Every run must write its CSV; an empty folder means the reader failed.
written() { [[ -n $(find "$OUT" -name '*.csv' -size +0 -print -quit) ]] || die "$1 wrote no CSV"; }

measure "quillmar json" "$WORK/json.stdout" reset_out "$CLI" convert --to .CSV --each --output-dir "$OUT" --quiet "$JSON"
written "quillmar json"
qm_json=$WALL qm_json_cpu=$CPU qm_json_kib=$PEAK_KIB
measure "mlr json" "$WORK/mlr.csv" reset_out mlr --ijson --ocsv cat "$JSON"
mlr_json=$WALL mlr_json_cpu=$CPU mlr_json_kib=$PEAK_KIB
rm -f -- "$WORK/mlr.csv"
measure "quillmar xml $HALF MB" "$WORK/xml.stdout" reset_out "$CLI" convert --to .CSV --each --output-dir "$OUT" --quiet "$XML_HALF"
written "quillmar xml $HALF MB"
qm_half=$WALL qm_half_cpu=$CPU qm_half_kib=$PEAK_KIB
measure "quillmar xml $MB MB" "$WORK/xml.stdout" reset_out "$CLI" convert --to .CSV --each --output-dir "$OUT" --quiet "$XML_FULL"
written "quillmar xml $MB MB"
qm_full=$WALL qm_full_cpu=$CPU qm_full_kib=$PEAK_KIB

# --- report ------------------------------------------------------------------
r_json=$(ratio "$mlr_json" "$qm_json")
r_xml=$(ratio "$qm_full" "$qm_half")
c_json=$(ratio "$mlr_json_cpu" "$qm_json_cpu")
c_xml=$(ratio "$qm_full_cpu" "$qm_half_cpu")

echo
echo "Load: $(uptime)"
echo "Best wall and cpu (user + system) time of $RUNS runs; peak memory is the highest max RSS of the $RUNS runs."
echo
printf '%-52s %8s %8s %8s\n' "command" "wall s" "cpu s" "peak MB"
printf '%-52s %8s %8s %8s\n' "quillmar-cli convert --to .CSV ($MB MB JSON)" "$qm_json" "$qm_json_cpu" "$(mb "$qm_json_kib")"
printf '%-52s %8s %8s %8s\n' "mlr --ijson --ocsv cat ($MB MB JSON)" "$mlr_json" "$mlr_json_cpu" "$(mb "$mlr_json_kib")"
printf '%-52s %8s %8s %8s\n' "quillmar-cli convert --to .CSV ($HALF MB XML)" "$qm_half" "$qm_half_cpu" "$(mb "$qm_half_kib")"
printf '%-52s %8s %8s %8s\n' "quillmar-cli convert --to .CSV ($MB MB XML)" "$qm_full" "$qm_full_cpu" "$(mb "$qm_full_kib")"
echo
printf '%-44s %8s %8s %6s\n' "ratio" "value" "target" "result"
printf '%-44s %8s %8s %6s\n' "Miller JSON time / quillmar JSON time" "$r_json" ">= 10" "$(verdict "$r_json" ">=" 10)"
printf '%-44s %8s %8s %6s\n' "quillmar XML $MB MB time / $HALF MB time" "$r_xml" "<= 2.2" "$(verdict "$r_xml" "<=" 2.2)"
printf '%-44s %8s %8s %6s\n' "the same, cpu time: Miller / quillmar JSON" "$c_json" ">= 10" "$(verdict "$c_json" ">=" 10)"
printf '%-44s %8s %8s %6s\n' "the same, cpu time: XML $MB MB / $HALF MB" "$c_xml" "<= 2.2" "$(verdict "$c_xml" "<=" 2.2)"
