#!/usr/bin/env bash
# The same images through a one-node Slurm cluster started here (osmira-slurm,
# one task a CPU) and through a local run of the same list (osmira.exe --batch,
# every core): wall time, points per second, and what the cluster adds.
#   bench/slurm/run.sh [--figures] [BUILD_DIR] [-- IMAGES LINES ROUNDS]
# BUILD_DIR defaults to build-bench-calculator (the calculator benchmark's
# Release build); IMAGES (10) images of LINES (1000) lines of 300 points, each
# line an instant of its own; ROUNDS (5) turns of each. Needs root and Debian's
# slurmctld, slurmd, slurm-client and munge, as the tests do. --figures writes
# the output to docs/figures/slurm.txt too (see bench/figures.sh). Then the
# same with images of one line, which shows what the cluster itself costs;
# and how long a task takes to check a list of 5,000 images in one folder.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
source "$(dirname "$0")/../figures.sh"
source "$OSMIRA_ROOT/tests/lib/checks.sh"
source "$OSMIRA_ROOT/tests/lib/slurm.sh"

bench_arguments "$@"
bench_build_argument "$OSMIRA_ROOT/build-bench-calculator"
build=$bench_build
set -- "${bench_rest[@]}"
images=${1:-10} lines=${2:-1000} rounds=${3:-5}

osmira_need "${OSMIRA_BUILD_PACKAGES[@]}" slurmctld slurmd slurm-client munge
why=$(slurm_missing)
[ -z "$why" ] || { echo "no cluster here: $why" >&2; exit 1; }
say "building in $build"
cmake -S "$OSMIRA_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target osmira
bin=$build/bin

# The cluster's folder holds no blank (slurmctld's configuration path cannot);
# the images go beside it.
tmp=$(mktemp -d)
chmod 755 "$tmp"
trap 'stop_slurm; rm -rf "$tmp"' EXIT
start_slurm "$tmp/cluster" >&2 || { echo "the cluster did not start" >&2; exit 1; }
[ -n "$bench_figures_wanted" ] && bench_figures slurm "$build" "$bench_command"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# timed FILE COMMAND...: runs it and writes its wall, user and system seconds
# (its children's included) to FILE.
timed() {
    local file=$1 TIMEFORMAT='%R %U %S'
    shift
    { time "$@" 2>"$tmp/stderr" ; } 2>"$file" || { cat "$tmp/stderr" >&2; exit 1; }
}

# measure LINES: IMAGES images, each the sample's 300 points across the swath
# LINES times, each line at an instant of its own (a thousandth of a second
# apart), through the cluster and here, ROUNDS times in turn.
measure() {
    local lines=$1 i round wall user system
    say "$images images of $lines lines of 300 points"
    rm -rf "$tmp/data"
    mkdir -p "$tmp/data/out" "$tmp/work"
    for ((i = 0; i < images; i++)); do
        grep -v '^#' "$OSMIRA_ROOT/src/calculator/sample/egeo_loc.txt" |
            awk -v lines="$lines" -v second=$((37 + i % 20)) '
                { point[NR] = $0 }
                END {
                    for (l = 0; l < lines; l++)
                        for (p = 1; p <= NR; p++) {
                            line = point[p]
                            sub(/:37\.418Z/, sprintf(":%02d.%03d%03dZ", second, l % 1000, int(l / 1000)), line)
                            print line
                        }
                }' >"$tmp/data/image $i.txt"
        printf 'image %d.txt\tout/angles %d.txt\n' "$i" "$i" >>"$tmp/data/list.txt"
    done
    local points=$((images * lines * 300))

    local local_times=() cluster_times=() cpu_times=()
    for ((round = 1; round <= rounds; round++)); do
        rm -f "$tmp"/data/out/*
        (cd "$tmp/work" && timed "$tmp/time" "$bin/osmira.exe" --batch "$tmp/data/list.txt")
        read -r wall user system <"$tmp/time"
        local_times+=("$wall")
        cpu_times+=("$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')")
        rm -rf "$tmp/local"
        cp -r "$tmp/data/out" "$tmp/local"

        rm -f "$tmp"/data/out/*
        (cd "$tmp/work" && timed "$tmp/time" "$bin/osmira-slurm" "$tmp/data/list.txt" --cpus-per-task=1)
        read -r wall _ <"$tmp/time"
        cluster_times+=("$wall")
        # Every output, not one: a job lost or run twice shows here.
        diff -r "$tmp/data/out" "$tmp/local" >&2 || { echo "the cluster's outputs differ from the local run's" >&2; exit 1; }
        echo "round $round: local ${local_times[-1]} s (CPU ${cpu_times[-1]} s), cluster ${cluster_times[-1]} s"
    done

    local local_s cluster_s cpu_s
    local_s=$(printf '%s\n' "${local_times[@]}" | median)
    cluster_s=$(printf '%s\n' "${cluster_times[@]}" | median)
    cpu_s=$(printf '%s\n' "${cpu_times[@]}" | median)
    echo "$images images of $lines lines, $points points in all, $(nproc) CPUs on the one node; medians of $rounds rounds:"
    awk -v p="$points" -v l="$local_s" -v c="$cluster_s" -v cpu="$cpu_s" -v n="$(nproc)" -v i="$images" 'BEGIN {
        printf "  local, osmira.exe --batch, %d threads:  %6.2f s wall, %.3g M points/s; %.2f s of CPU, %.3g M points per CPU second\n", n, l, p / l / 1e6, cpu, p / cpu / 1e6
        printf "  cluster, osmira-slurm, a CPU a task:   %6.2f s wall, %.3g M points/s\n", c, p / c / 1e6
        printf "  the cluster against here: %+.2f s in all\n", c - l
    }'
    echo
}

measure "$lines"
# The same jobs with next to nothing to compute: what submitting, scheduling,
# starting the tasks and waiting for them cost.
measure 1

# What every task does before its job: checking the whole list again, here
# 5,000 images, their headers beside them, all in one folder.
say "checking a list of 5000 images in one folder"
mkdir -p "$tmp/many/images"
for ((i = 0; i < 5000; i++)); do
    : >"$tmp/many/images/scene $i.bin"
    : >"$tmp/many/images/scene $i.hdr"
    printf 'images/scene %d.bin\tangles/scene %d.bin\n' "$i" "$i"
done >"$tmp/many/list.txt"
checks=()
for ((round = 1; round <= rounds; round++)); do
    timed "$tmp/time" "$bin/osmira.exe" --batch "$tmp/many/list.txt" --dry-run >/dev/null
    read -r wall _ <"$tmp/time"
    checks+=("$wall")
done
echo "a list of 5000 images in one folder, checked as each task checks it: $(printf '%s\n' "${checks[@]}" | median) s (median of $rounds)"
