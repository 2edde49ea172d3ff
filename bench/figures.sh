# What the benchmarks share: with --figures, what a benchmark prints goes to
# docs/figures/NAME.txt as well, after a header saying how, where and when it
# was taken, so that docs/performance.md shows figures no one typed.
# Sourced after scripts/common.sh, not run.

# bench_arguments "$@": what every benchmark's command line begins with,
# [--figures]. Sets bench_command (the command line as given, for the figures'
# header), bench_figures_wanted (1 with --figures, empty otherwise) and
# bench_rest, what follows. An option it does not know stops the script.
bench_arguments() {
    local self
    self="bench/$(basename "$(dirname "$0")")/run.sh"
    bench_command="$self $*"
    bench_figures_wanted=
    if [ "${1:-}" = --figures ]; then
        bench_figures_wanted=1
        shift
    fi
    case ${1:-} in
    --) ;;
    -*)
        echo "$self: unknown option $1 (its usage is at the head of the script)" >&2
        exit 2
        ;;
    esac
    bench_rest=("$@")
}

# bench_build_argument DEFAULT, after bench_arguments: takes [BUILD_DIR] [--]
# from the front of bench_rest. Sets bench_build to BUILD_DIR, or DEFAULT,
# made absolute; what is left in bench_rest is the benchmark's own.
bench_build_argument() {
    bench_build=$1
    if [ ${#bench_rest[@]} -gt 0 ] && [ "${bench_rest[0]}" != -- ]; then
        bench_build=${bench_rest[0]}
        bench_rest=("${bench_rest[@]:1}")
    fi
    if [ ${#bench_rest[@]} -gt 0 ] && [ "${bench_rest[0]}" = -- ]; then
        bench_rest=("${bench_rest[@]:1}")
    fi
    bench_build=$(realpath -m -s -- "$bench_build")
}

# bench_figures NAME BUILD_DIR COMMAND...: call once the build is done, with the
# command line the benchmark was started with.
bench_figures() {
    local name=$1 build=$2
    shift 2
    local file=$OSMIRA_ROOT/docs/figures/$name.txt
    local type
    type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
    local model memory virt
    model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | sort -u | paste -sd '/')
    memory=$(awk '/^MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)
    virt=$(systemd-detect-virt 2>/dev/null || true)
    mkdir -p "${file%/*}"
    {
        # calculator-images comes from bench/calculator/run.sh too.
        echo "# Written by bench/${name%%-*}/run.sh --figures; not edited by hand."
        echo "command: $*"
        echo "build:   ${type:-unknown} (${build#"$OSMIRA_ROOT"/})"
        echo "machine: $(nproc) cores ($model), $memory, Debian $(cat /etc/debian_version 2>/dev/null)," \
             "Linux $(uname -r)${virt:+, virtual ($virt)}"
        echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
        echo "load:    $(cut -d ' ' -f 1-3 /proc/loadavg) before the run"
        [ -n "${OSMIRA_BENCH_NOTE:-}" ] && echo "note:    $OSMIRA_BENCH_NOTE"
        echo
    } >"$file"
    say "the figures go to ${file#"$OSMIRA_ROOT"/} too"
    exec > >(tee -a "$file")
}
