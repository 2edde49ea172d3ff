#!/usr/bin/env bash
# Installs what is missing, builds, and starts the launcher from the folder
# where it was built, beside the calculator and its sample input.
set -euo pipefail
source "$(dirname "$0")/common.sh"

osmira_need "${OSMIRA_BUILD_PACKAGES[@]}"
osmira_build "$OSMIRA_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'MSG'
The launcher is built, but there is no display to show its window on
(neither DISPLAY nor WAYLAND_DISPLAY is set).
Run this from a desktop session, or give it a virtual one:
    apt-get install xvfb xauth && xvfb-run -s '-screen 0 1024x768x24' scripts/run.sh
MSG
    exit 1
fi

cd "$OSMIRA_ROOT/build/bin"
exec ./osmiraproj
