#!/usr/bin/env bash
# osmira-slurm on a real one-node Slurm cluster started here: ten jobs of a
# list whose paths hold spaces, accents and shell syntax, run as one job array,
# give the same bytes as runs on this machine; failed jobs are reported with
# their input, status and the calculator's own message; the same list runs
# without Slurm through osmira.exe --batch; binary images in and out; --no-wait, a terminal's progress,
# and the errors that stop it before anything is submitted.
#
# Usage: tst_slurm.sh BIN_DIR SAMPLE BUILD_DIR
#   BIN_DIR holds osmira.exe and osmira-slurm; SAMPLE is a text input of many
#   points; the test's files go under BUILD_DIR.
set -euo pipefail

bin=$(cd "$1" && pwd) sample=$2 build=$(cd "$3" && pwd)
source "$(dirname "$0")/../lib/checks.sh"
source "$(dirname "$0")/../lib/slurm.sh"

why=$(slurm_missing)
[ -z "$why" ] || { echo "SKIP: $why"; exit 77; }
need_tools script

tmp=$(mktemp -d "$build/tst_slurm.XXXXXX")
chmod 755 "$tmp"  # munged wants the folders above its socket searchable by all
# slurmctld takes no blank in its configuration's path; the build folder may.
case $tmp in
*[[:space:]]*) cluster=$(mktemp -d) ;;
*) cluster=$tmp/cluster ;;
esac
cleanup() {
    stop_slurm
    rm -rf "$tmp"
    [ "$cluster" = "$tmp/cluster" ] || rm -rf "$cluster"
}
trap cleanup EXIT

if ! start_slurm "$cluster"; then
    echo "SKIP: the one-node cluster did not start here (its logs are above)"
    exit 77
fi
echo "a one-node cluster is up: $SLURM_CONF"

calculator=$bin/osmira.exe
submit=$bin/osmira-slurm

# --- the jobs ------------------------------------------------------------------------
# Ten inputs of different lengths, named with blanks and accents; a list whose
# own name would run a command if a shell ever read it; relative paths (taken
# against the list's folder) and absolute ones; blank and comment lines, so
# that a task's number is not its line's.
data="$tmp/imágenes de prueba"
mkdir -p "$data/salida" "$tmp/work" "$tmp/ref"
points=$(grep -cv '^#' "$sample")
inputs=()
for i in 0 1 2 3 4 5 6 7 8 9; do
    input="$data/escena $i ñandú.txt"
    # One process: a head that ends early would leave grep a SIGPIPE, which
    # pipefail would take for a failure.
    awk -v n=$(((i + 1) * points / 10)) '!/^#/ && n-- > 0' "$sample" >"$input"
    inputs+=("$input")
    "$calculator" -i "$input" -o "$tmp/ref/$i.txt"
done
list="$data/lista \$(touch PWNED) \"q\" 'x';.txt"
{
    echo "# ten scenes"
    for i in 0 1 2 3 4 5 6 7 8 9; do
        [ $i -eq 5 ] && printf '\n   # the second half\n'
        if [ $((i % 2)) -eq 0 ]; then
            printf 'escena %d ñandú.txt\tsalida/ángulos %d.txt\n' "$i" "$i"
        else
            printf '%s\t%s\n' "${inputs[i]}" "$data/salida/ángulos $i.txt"
        fi
    done
} >"$list"

same_as_local() {  # same_as_local FOLDER: each output of FOLDER is the local run's
    local i differ=()
    for i in 0 1 2 3 4 5 6 7 8 9; do
        cmp -s "$1/ángulos $i.txt" "$tmp/ref/$i.txt" || differ+=("$i")
    done
    echo "${differ[*]:-all the same}"
}

# --- ten jobs on the cluster ---------------------------------------------------------------
status=0
(cd "$tmp/work" && "$submit" "$list") >"$tmp/out" 2>"$tmp/err" || status=$?
check "ten jobs: status 0" 0 "$status"
check "ten jobs: nothing said off a terminal" "" "$(cat "$tmp/out" "$tmp/err")"
check "ten jobs: outputs byte-identical to local runs" "all the same" "$(same_as_local "$data/salida")"
check "ten jobs: each task's messages in Slurm's file, in the folder it was submitted from" 10 \
    "$(find "$tmp/work" -name 'slurm-*_*.out' | wc -l)"
check "no name from the list ran as a command" "" "$(find "$tmp" "$bin" -name PWNED)"

# --- binary images on the cluster -----------------------------------------------------------
# An image made by GDAL in, a text out; a text in, an image and its header
# out; an image in, an image out: each the bytes a local run writes.
envi_image() { /usr/bin/python3 "$(dirname "$0")/../calculator/envi_image.py" "$@"; }
if /usr/bin/python3 -c 'import numpy; from osgeo import gdal' 2>/dev/null; then
    images="$tmp/imágenes binarias"
    mkdir -p "$images/ref"
    envi_image make "${inputs[3]}" "$images/escena 3.bin" --interleave bil >/dev/null
    printf 'escena 3.bin	de imagen.txt
%s	de texto.bin
escena 3.bin	de imagen.bin
' \
        "${inputs[4]}" >"$images/lista.txt"
    "$calculator" -i "$images/escena 3.bin" -o "$images/ref/de imagen.txt"
    "$calculator" -i "${inputs[4]}" -o "$images/ref/de texto.bin"
    "$calculator" -i "$images/escena 3.bin" -o "$images/ref/de imagen.bin"
    status=0
    (cd "$tmp/work" && "$submit" "$images/lista.txt") >"$tmp/out" 2>"$tmp/err" || status=$?
    check "images: status 0" 0 "$status"
    differ=()
    for file in "de imagen.txt" "de texto.bin" "de texto.hdr" "de imagen.bin" "de imagen.hdr"; do
        cmp -s "$images/$file" "$images/ref/$file" || differ+=("$file")
    done
    check "images: outputs and headers byte-identical to local runs" "all the same" \
        "${differ[*]:-all the same}"
else
    # scripts/common.sh installs them with the other test packages.
    check "images: GDAL and NumPy for /usr/bin/python3 (python3-gdal, python3-numpy)" yes no
fi

# --- failed jobs ------------------------------------------------------------------------------
# Task 3's input is missing, task 6's has a bad third point; the others are
# the same jobs as above, writing elsewhere.
mkdir "$data/salida2"
cp "${inputs[6]}" "$data/mala.txt"
bad_line=$(grep -n -v '^#' "$data/mala.txt" | sed -n 3p | cut -d: -f1)
sed -i "${bad_line}s/^\([^ ]*\) [^ ]*/\1 95/" "$data/mala.txt"
list2="$data/fallos.txt"
{
    for i in 0 1 2 3 4 5 6 7 8 9; do
        input=${inputs[i]}
        [ $i -eq 3 ] && input="$data/falta ñ.txt"
        [ $i -eq 6 ] && input="$data/mala.txt"
        [ $i -eq 5 ] && echo "# a comment"
        printf '%s\tsalida2/ángulos %d.txt\n' "$input" "$i"
    done
} >"$list2"
line3=$(grep -n 'falta' "$list2" | cut -d: -f1)
line6=$(grep -n 'mala' "$list2" | cut -d: -f1)
message3="$list2:$line3: $data/falta ñ.txt: cannot open: No such file or directory"
message6="$list2:$line6: $data/mala.txt:$bad_line: latitude 95 is outside [-90, 90]"

status=0
(cd "$tmp/work" && "$submit" "$list2") >"$tmp/out" 2>"$tmp/err" || status=$?
check "failed jobs: the worst status, 2" 2 "$status"
job=$(sed -n 's/^osmira-slurm: job \([0-9]*\): .*/\1/p' "$tmp/err")
check "failed jobs: one line for each, then how many" \
    "osmira-slurm: task 3, $data/falta ñ.txt: status 1: $message3
osmira-slurm: task 6, $data/mala.txt: status 2: $message6
osmira-slurm: job $job: 2 of 10 jobs failed" "$(cat "$tmp/err")"
check "failed jobs: the rest are done, as local runs do them" "3 6" "$(same_as_local "$data/salida2")"
check "failed jobs: no output for them" "" \
    "$(find "$data/salida2" -mindepth 1 \( -name 'ángulos [36].txt' -o -name '.*' \))"

# --- the same list without Slurm -----------------------------------------------------------
mv "$data/salida2" "$data/cluster2"
mkdir "$data/salida2"
status=0
(cd "$tmp/work" && "$calculator" --batch "$list2") >"$tmp/out" 2>"$tmp/err" || status=$?
check "--batch here: the worst status, 2" 2 "$status"
check "--batch here: the same messages" "$message3
$message6" "$(cat "$tmp/err")"
check "--batch here: the same outputs as on the cluster" "" \
    "$(diff -r "$data/salida2" "$data/cluster2")"

# --- --no-wait, and the options that go to sbatch -----------------------------------------
cpus=1
[ "$(nproc)" -ge 2 ] && cpus=2
status=0
(cd "$tmp/work" && "$submit" --no-wait "$list" --cpus-per-task "$cpus" --job-name 'mi lista') \
    >"$tmp/out" 2>"$tmp/err" || status=$?
check "--no-wait: status 0, the job id alone" "0 yes" \
    "$status $(grep -qxE '[0-9]+' "$tmp/out" && echo yes)"
job=$(cat "$tmp/out")
all_ended() { [ "$(scontrol show job "$job" | grep -c 'JobState=COMPLETED')" -eq 10 ]; }
check "--no-wait: its ten tasks run to the end" yes "$(wait_for 120 all_ended && echo yes)"
record=$(scontrol show job "$job")
check "--no-wait: the array is 0-9" 10 "$(grep -c 'ArrayTaskId=[0-9]' <<<"$record")"
check "the user's --cpus-per-task reaches each task" 10 "$(grep -c "CPUs/Task=$cpus " <<<"$record")"
check "the user's --job-name wins over osmira-slurm's" 10 "$(grep -c 'JobName=mi lista$' <<<"$record")"

# --- a task Slurm ends ------------------------------------------------------------------
# Its input a FIFO that nothing writes: the task waits there until scancel.
mkfifo "$data/tubería"
list3="$data/cancelar.txt"
printf '%s\tsalida3 a.txt\n%s\tsalida3 b.txt\n' "${inputs[0]}" "$data/tubería" >"$list3"
(cd "$tmp/work" && exec "$submit" "$list3" --job-name=cancelar) >"$tmp/out" 2>"$tmp/err" &
submitter=$!
task_running() { squeue -h -n cancelar -t RUNNING -o %i | grep -q '_1$'; }
check "a task waiting on its input is running" yes "$(wait_for 60 task_running && echo yes)"
scancel "$(squeue -h -n cancelar -t RUNNING -o %i | grep '_1$')"
status=0
wait "$submitter" || status=$?
check "a cancelled task: 128 + SIGTERM" 143 "$status"
check "a cancelled task: said with its state and signal" yes \
    "$(if grep -q "^osmira-slurm: task 1, $data/tubería: state CANCELLED, signal 15" "$tmp/err"; then
           echo yes; else cat "$tmp/err"; fi)"
check "a cancelled task: the other done" yes "$(cmp -s "$data/salida3 a.txt" "$tmp/ref/0.txt" && echo yes)"

# --- on a terminal -------------------------------------------------------------------------
status=0
# shellcheck disable=SC2016 # expanded by the shell script starts, from its environment
(cd "$tmp/work" && OSMIRA_SLURM=$submit LIST=$list script -qefc '"$OSMIRA_SLURM" "$LIST"' /dev/null) \
    >"$tmp/tty" 2>&1 </dev/null || status=$?
check "on a terminal: status 0" 0 "$status"
check "on a terminal: it counts the jobs done" yes \
    "$(grep -q 'osmira-slurm: job [0-9]*: 10 of 10 done' "$tmp/tty" && echo yes)"
check "on a terminal: it ends saying all are done" yes \
    "$(tr '\r' '\n' <"$tmp/tty" | sed 's/\x1b\[K//' | grep -q '^osmira-slurm: job [0-9]*: all 10 jobs done' && echo yes)"

# --- refused before anything is submitted ------------------------------------------------
jobs_before=$(squeue -h -t all | wc -l)
refused() {  # refused DESCRIPTION STATUS PATTERN COMMAND...: one line matching PATTERN
    local status=0
    (cd "$tmp/work" && "${@:4}") >"$tmp/out" 2>"$tmp/err" || status=$?
    check "$1: status $2, one line" "$2 1" "$status $(wc -l <"$tmp/err")"
    check "$1: what it says" yes "$(if grep -qE "$3" "$tmp/err"; then echo yes; else cat "$tmp/err"; fi)"
}
printf '# nothing\n\n' >"$tmp/empty.txt"
refused "a list with no jobs" 2 "^$tmp/empty.txt: no jobs: " "$submit" "$tmp/empty.txt"
printf 'a.txt\tout.txt\nb.txt\t./out.txt\n' >"$tmp/twice.txt"
refused "a list naming one output twice" 2 "^$tmp/twice.txt:2: the output .* is written by line 1 too$" \
    "$submit" "$tmp/twice.txt"
refused "a list that is not there" 1 "^$tmp/gone.txt: cannot open: " "$submit" "$tmp/gone.txt"
refused "no list" 2 "^osmira-slurm: no list given: " "$submit" --no-wait
refused "an sbatch option before the list" 2 "^osmira-slurm: the list comes first: " \
    "$submit" --partition=osmira "$list"
refused "--array of the user's" 2 "^osmira-slurm: osmira-slurm sets --array itself" \
    "$submit" "$list" --array=0-3
# A PATH with every tool it uses but Slurm's.
mkdir "$tmp/path"
for tool in bash readlink dirname mktemp rm awk grep sort wc sleep head tail cat; do
    ln -s "$(command -v "$tool")" "$tmp/path/$tool"
done
refused "no sbatch" 1 "^osmira-slurm: sbatch not found" env PATH="$tmp/path" "$submit" "$list"
check "none of them submitted a job" "$jobs_before" "$(squeue -h -t all | wc -l)"

finish
