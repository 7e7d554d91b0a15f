#!/usr/bin/env bash
# Times quillmar-cli's Word writer (CSV -> .docx) and Word reader (.docx ->
# CSV) against pandoc, docx2txt and LibreOffice on the same files.
# Usage: bench/run-word.sh [BUILD_DIR=build] [MB=5]
# Environment: QUILLMAR_BENCH_DATA overrides the data folder (default bench/data);
# QUILLMAR_BENCH_SOFFICE_LIMIT the seconds LibreOffice may take (default 300).
# Exits non-zero only when something breaks; the figures are a report.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

RUNS=3
SOFFICE_LIMIT=${QUILLMAR_BENCH_SOFFICE_LIMIT:-300}

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
(( $# <= 2 )) || die "usage: bench/run-word.sh [BUILD_DIR=build] [MB=5]"

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
MB=${2:-5}
DATA_DIR=${QUILLMAR_BENCH_DATA:-$BENCH_DIR/data}/word
[[ $MB =~ ^[0-9]+$ ]] && (( MB > 0 )) || die "MB must be a whole number above 0, got '$MB'"
[[ $BUILD_DIR == /* ]] || BUILD_DIR=$REPO_DIR/$BUILD_DIR

for tool in pandoc docx2txt soffice unzip; do
  command -v $tool >/dev/null 2>&1 || die "'$tool' not found: apt-get install pandoc docx2txt libreoffice-writer-nogui unzip"
done
[[ -x /usr/bin/time ]] || die "GNU time not found at /usr/bin/time: apt-get install time"
CLI=$BUILD_DIR/bin/quillmar-cli
GEN=$BUILD_DIR/bin/quillmar-bench-gen
[[ -x $CLI && -x $GEN ]] || die "build quillmar-cli and quillmar-bench-gen in $BUILD_DIR first (scripts/build.sh)"

mkdir -p "$DATA_DIR"
SOURCE=$DATA_DIR/source1.csv
want=$(( MB * 1048576 ))
if [[ ! -f $SOURCE ]] || (( $(stat -c %s "$SOURCE") < want || $(stat -c %s "$SOURCE") > want + 65536 )); then
  note "generating $MB MB of CSV in $DATA_DIR"
  "$GEN" "$DATA_DIR" "$MB" >&2
fi

WORK=$(mktemp -d "$DATA_DIR/run.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME=$WORK/home

reset_out() { rm -rf -- "$WORK/out" && mkdir -p -- "$WORK/out"; }
# One line of the report: the best wall seconds and the highest peak over the runs.
report() {
  local label=$1
  shift
  measure "$label" /dev/null reset_out "$@"
  printf '%-44s %8s s %8s MB\n' "$label" "$WALL" "$(mb "$PEAK_KIB")"
}

note "load: $(uptime)"
printf 'input: %s (%s MB)\n\n' "$SOURCE" "$MB"

printf '== CSV -> .docx\n'
report "quillmar-cli convert --to .docx" "$CLI" convert --to .docx --each --quiet --output-dir "$WORK/out" "$SOURCE"
report "pandoc -f csv -t docx" pandoc -f csv -t docx -o "$WORK/out/ref.docx" "$SOURCE"

# The document read below is the one quillmar wrote.
rm -rf "$WORK/doc" && mkdir -p "$WORK/doc"
"$CLI" convert --to .docx --each --quiet --output-dir "$WORK/doc" "$SOURCE" >/dev/null 2>&1 || die "writing the document failed"
DOCX=$WORK/doc/source1.docx
[[ -f $DOCX ]] || die "$DOCX was not written"
printf '\n== .docx (%s MB; body part %s MB) -> text\n' \
  "$(awk -v b="$(stat -c %s "$DOCX")" 'BEGIN { printf "%.1f", b / 1048576 }')" \
  "$(unzip -p "$DOCX" word/document.xml | wc -c | awk '{ printf "%.1f", $1 / 1048576 }')"
report "quillmar-cli convert --to .CSV" "$CLI" convert --to .CSV --each --quiet --output-dir "$WORK/out" "$DOCX"
report "unzip -p (inflating the body, the floor)" sh -c "unzip -p '$DOCX' word/document.xml > /dev/null"
report "docx2txt" docx2txt "$DOCX" "$WORK/out/ref.txt"
report "pandoc -t plain" pandoc -t plain -o "$WORK/out/ref.txt" "$DOCX"
# LibreOffice lays the whole document out: on large tables it can take many
# minutes, so it gets one run and a time limit.
reset_out
if /usr/bin/time -o "$WORK/time" -f '%e %M' timeout "$SOFFICE_LIMIT" soffice --headless \
  "-env:UserInstallation=file://$WORK/profile" --convert-to "txt:Text (encoded):UTF8" --outdir "$WORK/out" "$DOCX" \
  >/dev/null 2>&1; then
  read -r secs kb < <(tail -1 "$WORK/time")
  printf '%-44s %8s s %8.1f MB\n' "soffice --convert-to txt (1 run)" "$secs" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
else
  printf '%-44s not done in %s s\n' "soffice --convert-to txt (1 run)" "$SOFFICE_LIMIT"
fi
note "load: $(uptime)"
