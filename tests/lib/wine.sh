# What the tests of the Windows build share: a Wine prefix of the test's own,
# and its end. Sourced after checks.sh, not run.

export PATH=/usr/lib/wine:$PATH # Debian keeps wine64 and wineserver there

# use_wine_prefix FOLDER [DLL_OVERRIDES]: FOLDER, in the Windows build folder,
# is this test's prefix: never the user's nor another test's, since the Wine
# tests may run at the same time and each ends its own server. Without Mono
# and Gecko Wine asks nothing of the network; DLL_OVERRIDES adds to that.
# Makes $tmp and $pids; at the exit, ends the server of this prefix alone
# (WINEPREFIX names it) with whatever runs in it, then what $pids holds.
use_wine_prefix() {
    export WINEPREFIX=$windows_build/$1 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=${2:+;$2}"
    tmp=$(mktemp -d)
    pids=()
    trap end_wine_test EXIT
}

end_wine_test() {
    wineserver -k 2>/dev/null || true
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$tmp"
}

# Made once, on the display (or none) the test has chosen by then.
init_wine_prefix() {
    [ -f "$WINEPREFIX/system.reg" ] || wine64 wineboot --init >/dev/null 2>&1
}

# scattered_instants SAMPLE: the first point of SAMPLE at 6,000 instants
# scattered over ten years, each a day of its own. Every point takes the full
# chain for a new day, some 0.5 ms under Wine, so that this small file keeps a
# run going for seconds, long enough to be interrupted.
scattered_instants() {
    grep -v -m 1 '^#' "$1" | awk '{
        for (k = 0; k < 6000; ++k)
            printf "%d-%02d-%02dT%02d:%02d:%02d.5Z %s %s %s %s %s %s\n", 2012 + k % 10,
                   1 + (k * 7) % 12, 1 + (k * 13) % 28, (k * 5) % 24, (k * 11) % 60, (k * 17) % 60,
                   $2, $3, $4, $5, $6, $7
    }'
}

windows_path() { local path=${1//\//\\}; printf 'Z:%s' "$path"; }  # windows_path UNIX_PATH

# running_in_prefix NAME...: true while a program whose command line holds one
# of the NAMEs runs in this test's prefix (its Linux process carries the
# prefix in its environment), so that a test can see a try's programs gone.
running_in_prefix() {
    local proc name line
    for proc in /proc/[0-9]*; do
        tr '\0' '\n' 2>/dev/null <"$proc/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
        line=$(tr '\0' ' ' 2>/dev/null <"$proc/cmdline") || continue
        for name in "$@"; do
            [[ ${line,,} == *"${name,,}"* ]] && return 0
        done
    done
    return 1
}
