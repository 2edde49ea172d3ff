#!/usr/bin/env bash
# Installs what is missing, builds the Windows programs (scripts/windows.sh),
# builds with warnings as errors and runs every test, the Windows ones under
# Wine among them; then does it again in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, libvterm among what is instrumented. --fast skips
# the second pass.
set -euo pipefail
source "$(dirname "$0")/common.sh"

osmira_need "${OSMIRA_BUILD_PACKAGES[@]}" "${OSMIRA_TEST_PACKAGES[@]}"

run_tests() {
    ctest --test-dir "$1" --output-on-failure -j "$(nproc)"
}

# The Linux tests of the Windows build (tst_*_wine) find it in build-windows.
"$OSMIRA_ROOT/scripts/windows.sh" "$OSMIRA_ROOT/build-windows"

osmira_build "$OSMIRA_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSMIRA_WERROR=ON
run_tests "$OSMIRA_ROOT/build"

if [ "${1:-}" != --fast ]; then
    # The terminal's libvterm instrumented too (scripts/libvterm.sh).
    "$OSMIRA_ROOT/scripts/libvterm.sh" "$OSMIRA_ROOT/build-sanitize/libvterm"
    osmira_build "$OSMIRA_ROOT/build-sanitize" -DCMAKE_BUILD_TYPE=Debug \
        -DOSMIRA_WERROR=ON -DOSMIRA_SANITIZE=ON \
        -DOSMIRA_VTERM_DIR="$OSMIRA_ROOT/build-sanitize/libvterm"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS=suppressions=$OSMIRA_ROOT/tests/lsan.supp:print_suppressions=0
    run_tests "$OSMIRA_ROOT/build-sanitize"
fi
