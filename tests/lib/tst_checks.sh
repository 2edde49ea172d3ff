#!/usr/bin/env bash
# What every script test leans on in checks.sh: a test stopped by a failing
# command says where, even inside a function, and says nothing for a command
# whose failure is tested; a bounded wait tries until it succeeds, and never
# gives up before its time.
set -uo pipefail

lib=$(cd "$(dirname "$0")" && pwd)/checks.sh
source "$lib"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- the stop on a failing command ----------------------------------------------
# Each script sources checks.sh with set -e; its line 4 is the one that fails.
cat >"$tmp/in-function.sh" <<'SCRIPT'
set -e
source "$1"
inner() {
    grep -q absent /dev/null
}
inner
echo "went on"
SCRIPT
cat >"$tmp/at-top.sh" <<'SCRIPT'
set -e
source "$1"

false
echo "went on"
SCRIPT
cat >"$tmp/tested.sh" <<'SCRIPT'
set -e
source "$1"
quiet() { false; }
if quiet; then :; fi
quiet || true
wait_for 0 false || echo "gave up"
SCRIPT
cat >"$tmp/failed-check.sh" <<'SCRIPT'
set -e
source "$1"
check "one" 1 1 >/dev/null
check "two" 1 2 >/dev/null
finish
SCRIPT
for row in "in-function.sh|1|ERROR: in-function.sh:4: stopped, status 1, on: grep -q absent /dev/null" \
           "at-top.sh|1|ERROR: at-top.sh:4: stopped, status 1, on: false" \
           "tested.sh|0|gave up" \
           "failed-check.sh|1|1 passed, 1 failed"; do
    IFS='|' read -r script expected_status expected_output <<<"$row"
    output=$(bash "$tmp/$script" "$lib" 2>&1) && status=0 || status=$?
    check "$script: status" "$expected_status" "$status"
    check "$script: what it says" "$expected_output" "$output"
done

# --- wait_for ----------------------------------------------------------------------
tries=0
third_try() { tries=$((tries + 1)); [ $tries -ge 3 ]; }
wait_for 5 third_try && waited=succeeded || waited="gave up"
check "wait_for tries again until the command succeeds" "succeeded after 3" "$waited after $tries"

# A second counted in whole seconds can end at once; every try here must last
# its full second.
for try in 1 2 3; do
    start=$((10#${EPOCHREALTIME/[.,]/}))
    wait_for 1 false && waited=succeeded || waited="gave up"
    elapsed=$((10#${EPOCHREALTIME/[.,]/} - start))
    check "wait_for 1 on a command that never succeeds, try $try" "gave up, not early" \
        "$waited, $([ $elapsed -ge 1000000 ] && echo "not early" || echo "after $elapsed µs")"
done

finish
