#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window program quillmar.
# It needs a display (an X or Wayland session, or Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${QUILLMAR_BUILD_DIR:-$root/build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "run.sh: start it from a desktop session, or under Xvfb: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
exec "$build/bin/quillmar" "$@"
