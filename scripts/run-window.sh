#!/bin/sh
# Opens the korvane window, or explains how to work without a display.
#   scripts/run-window.sh [BUILD_DIR [korvane's arguments: --trace, recordings]]
build=${1:-build}
[ $# -gt 0 ] && shift
# `make run` builds the window alone; the command line is one target away.
cli="cmake --build $build --target korvane-cli, then $build/src/cli/korvane-cli analyse|write FILE.ts"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the korvane window cannot open here; use the command line instead: $cli"
  exit 0
fi
if [ ! -x "$build/src/ui/korvane" ]; then
  echo "The window is not built yet (cmake --build $build --target korvane); or use the command line: $cli"
  exit 0
fi
exec "$build/src/ui/korvane" "$@"
