#!/bin/sh
# Runs one test case as an unprivileged user (uid and gid 65534) when the test
# run is root's. Root passes every file and folder permission check, so the
# cases about unreadable files and read-only folders skip under root in their
# ordinary entries and run here instead.
#
#   run_unprivileged.sh [--stage VAR=FILE]... PROGRAM [ARG]...
#
# PROGRAM and each FILE are copied into a fresh folder that the user can
# enter, since the build tree may sit under a folder only root can; VAR names
# FILE's copy in the program's environment. TMPDIR, HOME and XDG_RUNTIME_DIR
# point at folders the user owns there. Run by anyone but root this exits 77,
# ctest's skip: the ordinary entry already runs the case as that user.
set -eu

user=65534

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the ordinary entry runs this case unprivileged"
  exit 77
fi
if ! command -v setpriv >/dev/null 2>&1; then
  echo "run_unprivileged.sh: setpriv (util-linux) is not installed" >&2
  exit 1
fi

stage=$(mktemp -d /tmp/korvane-unprivileged-XXXXXX)
trap 'rm -rf "$stage"' EXIT
chmod 0755 "$stage"
mkdir -m 0700 "$stage/home" "$stage/runtime"
chown "$user:$user" "$stage/home" "$stage/runtime"

while [ "${1:-}" = "--stage" ]; do
  var=${2%%=*}
  file=${2#*=}
  cp "$file" "$stage/"
  export "$var=$stage/$(basename "$file")"
  shift 2
done
program="$stage/$(basename "$1")"
cp "$1" "$program"
shift

cd "$stage"
status=0
HOME="$stage/home" TMPDIR="$stage/home" XDG_RUNTIME_DIR="$stage/runtime" \
  setpriv --reuid="$user" --regid="$user" --clear-groups "$program" "$@" || status=$?
exit "$status"
