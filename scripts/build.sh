#!/usr/bin/env bash
# Configures (once) and builds Quillmar into build/ (or $QUILLMAR_BUILD_DIR).
# QUILLMAR_CMAKE_ARGS adds options to that first configure, for example
# "-DQUILLMAR_SANITIZE=ON" for a separate checking build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLMAR_BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  # shellcheck disable=SC2086 # the options are words on purpose
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${QUILLMAR_CMAKE_ARGS:-}
fi
cmake --build "$build" -j "$(nproc)"
