#!/usr/bin/env bash
# Installs what is missing, builds, and runs quillmar-cli's main job on the
# bundled samples: every sample merged into one CSV file, recorded as a
# project in the data folder. The paths of the files written are printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${QUILLMAR_BUILD_DIR:-$root/build}
cli="$build/bin/quillmar-cli"

echo
echo "== Merging the samples into one file =="
"$cli" convert --to .CSV --merge amostras "$root"/samples/*
echo
echo "== One HTML page per sample =="
"$cli" convert --to .HTML --each "$root"/samples/*
echo
echo "== Projects recorded so far =="
# sed reads to the end: with head, a long list would end the listing with
# SIGPIPE and fail the script under pipefail.
"$cli" projects | sed -n '1,5p'
