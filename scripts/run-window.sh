#!/bin/sh
# Opens the korvane window, or explains how to work without a display.
build=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the korvane window cannot open here; use $build/src/cli/korvane-cli analyse|write FILE.ts instead."
  exit 0
fi
if [ ! -x "$build/src/ui/korvane" ]; then
  echo "The window is not built yet; use $build/src/cli/korvane-cli analyse|write FILE.ts instead."
  exit 0
fi
exec "$build/src/ui/korvane"
