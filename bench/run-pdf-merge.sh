#!/usr/bin/env bash
# Times quillmar-cli's PDF merge of ten PDFs against qpdf alone joining the
# same files (qpdf --empty --pages FILE... -- OUT): the merge must take at
# most 1.2 times as long.
# Usage: bench/run-pdf-merge.sh [BUILD_DIR=build] [PAGES=100]
# Environment: QUILLMAR_BENCH_DATA overrides the data folder (default bench/data).
# Exits non-zero only when something breaks; the figures are a report.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

RUNS=5
TARGET=1.2

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,8p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
(( $# <= 2 )) || die "usage: bench/run-pdf-merge.sh [BUILD_DIR=build] [PAGES=100]"

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$BENCH_DIR")
BUILD_DIR=${1:-build}
PAGES=${2:-100}
DATA_DIR=${QUILLMAR_BENCH_DATA:-$BENCH_DIR/data}/pdf-merge
[[ $PAGES =~ ^[0-9]+$ ]] && (( PAGES > 0 )) || die "PAGES must be a whole number above 0, got '$PAGES'"
[[ $BUILD_DIR == /* ]] || BUILD_DIR=$REPO_DIR/$BUILD_DIR

command -v qpdf >/dev/null 2>&1 || die "'qpdf' not found: apt-get install qpdf (scripts/install-deps.sh)"
[[ -x /usr/bin/time ]] || die "GNU time not found at /usr/bin/time: apt-get install time"
CLI=$BUILD_DIR/bin/quillmar-cli
[[ -x $CLI ]] || die "build quillmar-cli in $BUILD_DIR first (scripts/build.sh)"

# make_pdf FILE PAGES TAG: a PDF of PAGES pages, each with forty lines of
# Helvetica text, its cross-reference table at the right byte offsets.
make_pdf() {
  local file=$1 pages=$2 tag=$3 LC_ALL=C
  local -a offsets=()
  local at=0 kids="" i l n chunk content
  # Appends an object and remembers where it starts.
  pdf_object() {
    offsets+=("$at")
    chunk="$(( ${#offsets[@]} )) 0 obj"$'\n'"$1"$'\n'"endobj"$'\n'
    printf '%s' "$chunk" >&3
    at=$(( at + ${#chunk} ))
  }
  exec 3>"$file"
  chunk="%PDF-1.4"$'\n'
  printf '%s' "$chunk" >&3
  at=${#chunk}
  pdf_object "<< /Type /Catalog /Pages 2 0 R >>"
  for (( i = 0; i < pages; i++ )); do kids+="$(( 4 + 2 * i )) 0 R "; done
  pdf_object "<< /Type /Pages /Kids [$kids] /Count $pages >>"
  pdf_object "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
  for (( i = 0; i < pages; i++ )); do
    pdf_object "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents $(( 5 + 2 * i )) 0 R >>"
    content="BT /F1 10 Tf 12 TL 56 760 Td"$'\n'
    for (( l = 1; l <= 40; l++ )); do
      content+="($tag page $(( i + 1 )) line $l: the quick brown fox jumps over the lazy dog 0123456789) Tj T*"$'\n'
    done
    content+="ET"$'\n'
    pdf_object "<< /Length ${#content} >>"$'\n'"stream"$'\n'"${content}endstream"
  done
  n=${#offsets[@]}
  {
    printf 'xref\n0 %d\n0000000000 65535 f \n' "$(( n + 1 ))"
    printf '%010d 00000 n \n' "${offsets[@]}"
    printf 'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' "$(( n + 1 ))" "$at"
  } >&3
  exec 3>&-
}

mkdir -p "$DATA_DIR"
PDFS=()
for k in 01 02 03 04 05 06 07 08 09 10; do PDFS+=("$DATA_DIR/source$k.pdf"); done
if [[ $(cat "$DATA_DIR/.complete" 2>/dev/null || true) != "$PAGES" ]]; then
  note "generating 10 PDFs of $PAGES pages in $DATA_DIR"
  for k in "${!PDFS[@]}"; do make_pdf "${PDFS[k]}" "$PAGES" "source$(( k + 1 ))"; done
  for f in "${PDFS[@]}"; do
    [[ $(qpdf --show-npages "$f") == "$PAGES" ]] || die "$f is not a PDF of $PAGES pages"
  done
  echo "$PAGES" >"$DATA_DIR/.complete"
else
  note "reusing the PDFs in $DATA_DIR"
fi

WORK=$(mktemp -d "$DATA_DIR/run.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME=$WORK/home

# The merge never replaces a file: every run starts from an empty folder.
reset_out() { rm -rf -- "$WORK/out" && mkdir -p -- "$WORK/out"; }

note "load: $(uptime)"
printf 'input: 10 PDFs of %s pages (%s MB in all)\n\n' "$PAGES" \
  "$(du -cb "${PDFS[@]}" | tail -n 1 | awk '{ printf "%.1f", $1 / 1048576 }')"

# The project database exists before the timed runs, as it does for a user.
reset_out
"$CLI" merge --quiet --name warm --output-dir "$WORK/out" "${PDFS[@]}" >/dev/null || die "the first merge failed"
[[ $(qpdf --show-npages "$WORK/out/warm.pdf") == "$(( 10 * PAGES ))" ]] || die "the merged file lacks pages"

# The two commands run in turn, so that a machine whose speed drifts
# disturbs both alike; the ratio is taken run by run and its median kept.
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
QPDF_WALL="" QPDF_CPU="" CLI_WALL="" CLI_CPU="" QPDF_PEAK=0 CLI_PEAK=0
ratios=()
total_runs=$RUNS
RUNS=1
for (( run = 1; run <= total_runs; run++ )); do
  measure "qpdf --empty --pages" /dev/null reset_out qpdf --empty --pages "${PDFS[@]}" -- "$WORK/out/ref.pdf"
  qw=$WALL
  QPDF_WALL=$(best "$WALL" "$QPDF_WALL") QPDF_CPU=$(best "$CPU" "$QPDF_CPU")
  (( PEAK_KIB > QPDF_PEAK )) && QPDF_PEAK=$PEAK_KIB
  measure "quillmar-cli merge" /dev/null reset_out "$CLI" merge --quiet --name merged --output-dir "$WORK/out" "${PDFS[@]}"
  [[ -f $WORK/out/merged.pdf ]] || die "quillmar-cli merge wrote no merged.pdf"
  CLI_WALL=$(best "$WALL" "$CLI_WALL") CLI_CPU=$(best "$CPU" "$CLI_CPU")
  (( PEAK_KIB > CLI_PEAK )) && CLI_PEAK=$PEAK_KIB
  ratios+=("$(ratio "$WALL" "$qw")")
done
median_ratio=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ r[NR] = $1 } END { print (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }')

printf '%-36s %8s s  cpu %6s s %8s MB\n' "qpdf --empty --pages FILE... --" "$QPDF_WALL" "$QPDF_CPU" "$(mb "$QPDF_PEAK")"
printf '%-36s %8s s  cpu %6s s %8s MB\n' "quillmar-cli merge FILE..." "$CLI_WALL" "$CLI_CPU" "$(mb "$CLI_PEAK")"
cpu_ratio=$(ratio "$CLI_CPU" "$QPDF_CPU")
printf '\nmerge / qpdf: wall %sx (median of %s paired runs: %s), cpu %sx (target: wall <= %sx) %s\n' \
  "$median_ratio" "$total_runs" "${ratios[*]}" "$cpu_ratio" "$TARGET" "$(verdict "$median_ratio" "<=" "$TARGET")"
note "load: $(uptime)"
