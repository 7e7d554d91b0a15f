#!/usr/bin/env bash
# Builds the seed corpus of fuzz-docx-reader from the Word fixtures: each
# package whole (first byte 0) and its body part alone (first byte 1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: seed-docx.sh CORPUS-FOLDER}
mkdir -p "$out"
for f in "$root"/tests/fixtures/real/docx/*.docx; do
  name=$(basename "$f" .docx)
  { printf '\0'; cat "$f"; } > "$out/$name.pkg"
  { printf '\1'; unzip -p "$f" word/document.xml; } > "$out/$name.xml"
done
