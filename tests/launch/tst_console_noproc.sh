#!/usr/bin/env bash
# The console finds its window program beside itself through /proc/self/exe.
# Where that cannot be read (/proc mounted nowhere, as in some containers), it
# says so, naming it, and starts nothing: it must not take a window program
# of the same name from the current folder.
#
# Usage: tst_console_noproc.sh CONSOLE
set -euo pipefail
source "$(dirname "$0")/../lib/checks.sh"

console=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# /proc is hidden in a mount namespace of the test's own.
hidden() { unshare --mount --propagation private sh -c 'mount -t tmpfs none /proc && exec "$@"' sh "$@"; }
if [ "$(id -u)" != 0 ] || ! hidden true 2>/dev/null; then
    echo "SKIP: hiding /proc takes root and a mount namespace of the test's own"
    exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
printf '#!/bin/sh\ntouch window-started\n' >osmiraventana
chmod +x osmiraventana

# A sanitizer's own run-time reads /proc too: its leak check, which cannot
# work here, is off, and its warnings (lines of its own, "==PID==...") are
# not the console's.
status=0
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
    hidden "$console" -- /bin/sh -c 'touch "$0"' "$tmp/program-started" >"$tmp/said" 2>&1 || status=$?
said=$(grep -v '^==[0-9]*==' "$tmp/said" || true)
check "the console fails" 1 "$status"
check "naming what it could not read, and why" "/proc/self/exe: $(perl -MPOSIX -e 'print strerror(ENOENT)')" "$said"
check "nothing was started" "osmiraventana said" "$(ls | xargs)"
finish
