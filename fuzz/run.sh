#!/usr/bin/env bash
# Runs one fuzz target of build-fuzz/ (see fuzz/CMakeLists.txt) for a time,
# seeded from the real fixtures: fuzz/run.sh TARGET [SECONDS], TARGET without
# its fuzz_ prefix (xlsx_reader, docx_reader, html_reader, ...)
# Findings land in build-fuzz/findings/TARGET/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLMAR_FUZZ_DIR:-$root/build-fuzz}
target=$1
seconds=${2:-600}
corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
fixtures=$root/tests/fixtures/real
extra=()
case $target in
  pdf_text)
    # The layout text pdftotext gives for each readable fixture.
    for pdf in "$fixtures"/pdf/*.pdf; do
      pdftotext -layout -enc UTF-8 "$pdf" "$corpus/$(basename "$pdf" .pdf).txt" 2>/dev/null || true
    done
    # Lines are handled one at a time: a few pages find what whole documents find, faster.
    extra=(-max_len=8192)
    ;;
  email_text)
    for pdf in "$fixtures"/pdf/*.pdf; do
      pdftotext -enc UTF-8 "$pdf" "$corpus/$(basename "$pdf" .pdf).txt" 2>/dev/null || true
    done
    find "$fixtures/csv" "$root/tests/cases" -type f \( -name '*.csv' -o -name '*.txt' -o -name '*.md' \) \
      -size -64k -exec cp {} "$corpus/" \;
    # The pattern the scan is checked against goes back over a run of name
    # characters once per character: longer inputs only slow the check.
    extra=(-max_len=16384)
    ;;
  docx_reader)
    # The target's first byte says whether the rest is a package or its body.
    "$root/fuzz/seed-docx.sh" "$corpus"
    extra=(-dict="$root/fuzz/docx.dict")
    ;;
esac
# The seeds the build copied for the target (real files and hand-made ones)
# are read but never written to.
seeds=$build/fuzz/seeds/$target
if [[ $target != docx_reader && -d $seeds ]]; then extra+=("$seeds"); fi
find "$corpus" -size 0 -delete
"$build/bin/fuzz_$target" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}"
