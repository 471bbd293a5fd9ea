#!/bin/sh
# Installs the Debian packages korvane needs, only those that are missing.
set -eu

# clang-14 is the compiler the fuzz build names, and libclang-rt-14-dev its
# libFuzzer and sanitizer runtimes: one version for both. strace holds a
# program at a system call for the tests that kill it there.
packages="build-essential cmake ninja-build pkg-config clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-qpa-plugins qt6-l10n-tools qt6-translations-l10n libcli11-dev nlohmann-json3-dev
  libaribb24-dev
  ffmpeg libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  fonts-ipafont-gothic xvfb xauth openbox
  dpkg-dev man-db groff-base desktop-file-utils appstream
  strace xfsprogs e2fsprogs"

missing=""
for p in $packages; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $p" ;;
  esac
done

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing
