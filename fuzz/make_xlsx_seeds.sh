#!/usr/bin/env bash
# Makes the seeds of fuzz_xlsx_reader in the fuzzer's own form (the parts of
# a package, separated by "=====" lines) from the real workbooks of the tests;
# the packages themselves are seeds as they are (see CMakeLists.txt).
# Usage: fuzz/make_xlsx_seeds.sh [OUT_DIR=fuzz/seeds/xlsx]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/fuzz/seeds/xlsx}
mkdir -p "$out"
for f in "$root"/tests/fixtures/real/xlsx/*.xlsx; do
  name=$(basename "$f" .xlsx)
  {
    first=1
    for part in xl/worksheets/sheet1.xml xl/sharedStrings.xml xl/styles.xml xl/workbook.xml xl/_rels/workbook.xml.rels; do
      (( first )) || printf '\n=====\n'
      first=0
      unzip -p "$f" "$part" 2>/dev/null | head -c 8192 || true
    done
  } > "$out/$name.parts"
done
