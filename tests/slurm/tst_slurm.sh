#!/usr/bin/env bash
# osmira-slurm on a real one-node Slurm cluster started here, set up as a
# shared cluster is where it matters (arrays of at most 5 tasks; finished jobs
# forgotten after a while): ten jobs of a list whose paths hold spaces,
# accents and shell syntax, run as job arrays, give the same bytes as runs on
# this machine; failed jobs are reported with their input, status and the
# calculator's own message; the same list runs without Slurm through
# osmira.exe --batch; binary images in and out; --no-wait, a terminal's
# progress; every way a task can end (cancelled running or waiting, never
# started, its node drained); the list frozen at submission; --wait after
# Slurm forgot the job; --rerun; --max-running; and the errors that stop it
# before anything is submitted.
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

# A list of ten jobs needs two arrays here, as one of thousands does on a
# cluster of MaxArraySize=1001.
slurm_extra_conf=MaxArraySize=5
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
# A % too, which Slurm would read in a file name as one of its patterns.
list="$data/lista 100% \$(touch PWNED) \"q\" 'x';.txt"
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
record="$list.osmira-slurm/1"
ids=$(sed -n '1s/^osmira-slurm: jobs \([0-9]*, [0-9]*\): .*/\1/p' "$tmp/err")
check "ten jobs: off a terminal, the job ids at submission and the summary at the end" \
    "osmira-slurm: jobs $ids: 10 jobs submitted; kept in $record
osmira-slurm: jobs $ids: all 10 jobs done" "$(cat "$tmp/out" "$tmp/err")"
check "ten jobs: outputs byte-identical to local runs" "all the same" "$(same_as_local "$data/salida")"
check "ten jobs: each task's log in the record" 10 "$(find "$record/log" -name '*.txt' | wc -l)"
check "ten jobs: nothing left in the folder it was submitted from" "" "$(ls -A "$tmp/work")"
check "ten jobs: the status table, a task a line, each ended well" \
    "task input output ending node message
0 $data/escena 0 ñandú.txt $data/salida/ángulos 0.txt 0 localhost
9 ${inputs[9]} $data/salida/ángulos 9.txt 0 localhost" \
    "$(awk -F '\t' 'NR == 1 || NR == 2 || NR == 11 { print $1, $2, $3, $4, $6, $7 }' "$record/status.tsv" | sed 's/ $//')"
check "ten jobs: two arrays, of at most MaxArraySize tasks" "0 0-4
5 0-4" "$(cut -f 2,3 "$record/arrays" | tr '\t' ' ')"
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

# One Slurm output file for every task, as many users write: each message
# still comes from its own task.
status=0
(cd "$tmp/work" && "$submit" "$list2" --output="$tmp/todas.out") >"$tmp/out" 2>"$tmp/err" || status=$?
check "failed jobs: the worst status, 2" 2 "$status"
record2="$list2.osmira-slurm/1"
ids=$(sed -n '1s/^osmira-slurm: jobs \([0-9]*, [0-9]*\): .*/\1/p' "$tmp/err")
check "failed jobs: one line for each, with the calculator's own words, then how many" \
    "osmira-slurm: jobs $ids: 10 jobs submitted; kept in $record2
osmira-slurm: task 3, $data/falta ñ.txt: status 1: ${message3#"$list2:$line3: "}
osmira-slurm: task 6, $data/mala.txt: status 2: ${message6#"$list2:$line6: "}
osmira-slurm: jobs $ids: 2 of 10 jobs did not end well; their logs are in $record2/log" "$(cat "$tmp/err")"
check "failed jobs: each task's log holds its own message" "$record2/jobs.txt:4: ${message3#"$list2:$line3: "}
$record2/jobs.txt:7: ${message6#"$list2:$line6: "}" "$(cat "$record2/log/3.txt" "$record2/log/6.txt")"
check "failed jobs: the status table says how each ended" "0 0 0 1 0 0 2 0 0 0" \
    "$(awk -F '\t' 'NR > 1 { printf "%s%s", sep, $4; sep = " " }' "$record2/status.tsv")"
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

# --- --rerun: only the jobs that did not end well --------------------------------------------
# Their inputs mended; the eight good outputs must not be touched.
cp "${inputs[3]}" "$data/falta ñ.txt"
cp "${inputs[6]}" "$data/mala.txt"
good_outputs() {
    local i
    for i in 0 1 2 4 5 7 8 9; do stat -c '%i %y' "$data/salida2/ángulos $i.txt"; done
}
before=$(good_outputs)
status=0
(cd "$tmp/work" && "$submit" --max-running 1 --rerun "$list2" --job-name=otra) >"$tmp/out" 2>"$tmp/err" || status=$?
check "--rerun: status 0" 0 "$status"
rerun="$list2.osmira-slurm/2"
check "--rerun: tasks 3 and 6 alone, with their own numbers" "3 6" "$(cut -f 1 "$rerun/tasks" | paste -sd ' ')"
check "--rerun: their outputs are now the local runs'" yes \
    "$(cmp -s "$data/salida2/ángulos 3.txt" "$tmp/ref/3.txt" && cmp -s "$data/salida2/ángulos 6.txt" "$tmp/ref/6.txt" && echo yes)"
check "--rerun: no good output touched" "$before" "$(good_outputs)"
# Task 3 is in the first array of ten, task 6 in the second: two arrays of
# one task, the second after the first, so that at most one runs.
read -r first second < <(cut -f 1 "$rerun/arrays" | paste -sd ' ')
record=$(scontrol show job "$first"; scontrol show job "$second")
check "--rerun: the same split, each task at its index" "0 3
5 1" "$(cut -f 2,3 "$rerun/arrays" | tr '\t' ' ')"
check "--max-running 1: Slurm's record of each array says so" 2 "$(grep -c 'ArrayTaskThrottle=1 ' <<<"$record")"
check "--max-running 1: the second task started once the first had ended" yes \
    "$(awk '$1 == "end" { end = $2 } $1 == "start" && FILENAME ~ /6$/ { print ($2 >= end ? "yes" : "no: " $2 " < " end) }' \
           "$rerun/runs/3" "$rerun/runs/6")"
check "--rerun: the options given now win over the first submission's" 2 "$(grep -c 'JobName=otra$' <<<"$record")"
check "--rerun: says the ids and that all is done" "osmira-slurm: jobs $first, $second: 2 jobs submitted; kept in $rerun
osmira-slurm: jobs $first, $second: all 2 jobs done" "$(cat "$tmp/err")"
status=0
(cd "$tmp/work" && "$submit" --rerun "$list2") >"$tmp/out" 2>"$tmp/err" || status=$?
check "--rerun once all ended well: status 0, nothing submitted" \
    "0 osmira-slurm: jobs $first, $second: all its jobs ended well; nothing to run again no" \
    "$status $(cat "$tmp/err") $([ -e "$list2.osmira-slurm/3" ] && echo yes || echo no)"

# --- --no-wait, and the options that go to sbatch -----------------------------------------
cpus=1
[ "$(nproc)" -ge 2 ] && cpus=2
status=0
(cd "$tmp/work" && "$submit" --no-wait "$list" --cpus-per-task "$cpus" --job-name 'mi lista') \
    >"$tmp/out" 2>"$tmp/err" || status=$?
check "--no-wait: status 0, the job ids alone, on one line" "0 yes" \
    "$status $(grep -qxE '[0-9]+ [0-9]+' "$tmp/out" && echo yes)"
jobs=$(cat "$tmp/out")
records() {  # Slurm's records of every task of $jobs
    local job
    for job in $jobs; do scontrol show job "$job"; done
}
all_ended() { [ "$(records | grep -cE 'JobState=(COMPLETED|FAILED)')" -eq "$1" ]; }
check "--no-wait: its ten tasks run to the end" yes "$(wait_for 120 all_ended 10 && echo yes)"
record=$(records)
check "--no-wait: ten tasks" 10 "$(grep -c 'ArrayTaskId=[0-9]' <<<"$record")"
check "the user's --cpus-per-task reaches each task" 10 "$(grep -c "CPUs/Task=$cpus " <<<"$record")"
check "the user's --job-name wins over osmira-slurm's" 10 "$(grep -c 'JobName=mi lista$' <<<"$record")"
status=0
"$submit" --wait "$list" >"$tmp/out" 2>"$tmp/err" || status=$?
check "--wait: back to the last submission, which ended well" "0 osmira-slurm: jobs ${jobs/ /, }: all 10 jobs done" \
    "$status $(tail -n 1 "$tmp/err")"

# --- a task Slurm ends ------------------------------------------------------------------
# Its input a FIFO that nothing writes: the task waits there until scancel.
mkfifo "$data/tubería"
list3="$data/cancelar.txt"
printf '%s\tsalida3 a.txt\n%s\tsalida3 b.txt\n' "${inputs[0]}" "$data/tubería" >"$list3"
(cd "$tmp/work" && exec "$submit" "$list3" --job-name=cancelar) >"$tmp/out" 2>"$tmp/err" &
submitter=$!
task_running() { squeue -h -n cancelar -t RUNNING -o %i | grep -q '_1$'; }
check "a task waiting on its input is running" yes "$(wait_for 60 task_running && echo yes)"
# Put back in the queue, as after a node failure: it runs again, and the
# submitter says so.
scontrol requeue "$(squeue -h -n cancelar -t RUNNING -o %i | grep '_1$')"
requeue_said() { grep -q "^osmira-slurm: task 1, $data/tubería: requeued by Slurm" "$tmp/err"; }
check "a requeued task: said" yes "$(if wait_for 60 requeue_said; then echo yes; else cat "$tmp/err"; fi)"
# Slurm holds a requeued job back for two minutes: not here.
run_now() {
    local id
    id=$(squeue -h -n cancelar -t PENDING -o '%i %r' | awk '/_1 BeginTime$/ { print $1 }')
    [ -z "$id" ] || scontrol update JobId="$id" StartTime=now
    task_running
}
check "a requeued task: running again" yes \
    "$(if wait_for 60 run_now; then echo yes; else squeue -n cancelar -o '%i %t %r'; fi)"
scancel "$(squeue -h -n cancelar -t RUNNING -o %i | grep '_1$')"
status=0
wait "$submitter" || status=$?
check "a cancelled task: 128 + SIGTERM" 143 "$status"
check "a cancelled task: said so, with how long it ran and where" yes \
    "$(if grep -qE "^osmira-slurm: task 1, $data/tubería: cancelled after [0-9]+ s on localhost$" "$tmp/err"; then
           echo yes; else cat "$tmp/err"; fi)"
check "a cancelled task: the other done" yes "$(cmp -s "$data/salida3 a.txt" "$tmp/ref/0.txt" && echo yes)"

# --- a task past its time limit -----------------------------------------------------------
# Slurm's shortest limit is a minute, and it looks every half minute or so.
mkfifo "$data/sin fin"
list8="$data/tiempo.txt"
printf '%s\tsalida8.txt\n' "$data/sin fin" >"$list8"
status=0
(cd "$tmp/work" && "$submit" "$list8" --time=1) >"$tmp/out" 2>"$tmp/err" || status=$?
check "timed out: 128 + SIGTERM" 143 "$status"
check "timed out: said so, with how long it ran and where" yes \
    "$(if grep -qE "^osmira-slurm: task 0, $data/sin fin: timed out after [0-9]+ s on localhost \(its --time\)$" "$tmp/err"; then
           echo yes; else cat "$tmp/err"; fi)"
check "timed out: the status table says TIMEOUT" TIMEOUT "$(awk -F '\t' 'NR == 2 { print $4 }' "$list8.osmira-slurm/1/status.tsv")"

# --- tasks cancelled while they wait ----------------------------------------------------------
# Six jobs on FIFOs that nothing writes, in two arrays: two run, a CPU each,
# and four wait. The waiting ones of the first array are cancelled by their
# indices, the second array whole, then the running ones.
list4="$data/espera.txt"
for i in 0 1 2 3 4 5; do
    mkfifo "$data/espera $i"
    printf '%s\tsalida4/%d.txt\n' "$data/espera $i" "$i"
done >"$list4"
(cd "$tmp/work" && exec "$submit" "$list4" --job-name=espera) >"$tmp/out" 2>"$tmp/err" &
submitter=$!
two_running() {
    [ "$(squeue -h -n espera -t RUNNING | wc -l)" -eq 2 ] \
        && [ "$(cat "$list4.osmira-slurm/1/arrays" 2>/dev/null | wc -l)" -eq 2 ]
}
check "waiting tasks: two run, four wait" yes "$(wait_for 60 two_running && echo yes)"
read -r first second < <(cut -f 1 "$list4.osmira-slurm/1/arrays" | paste -sd ' ')
scancel "${first}_[2-4]"
scancel "$second"
scancel "$first"
check "waiting tasks: the submitter ends, without a hang" yes "$(wait_for 60 slurm_gone "$submitter" && echo yes)"
status=0
wait "$submitter" || status=$?
check "waiting tasks: 128 + SIGTERM" 143 "$status"
check "waiting tasks: every job named, running or waiting" \
    "osmira-slurm: task 0, $data/espera 0: cancelled after # s on localhost
osmira-slurm: task 1, $data/espera 1: cancelled after # s on localhost
osmira-slurm: task 2, $data/espera 2: cancelled while waiting
osmira-slurm: task 3, $data/espera 3: cancelled while waiting
osmira-slurm: task 4, $data/espera 4: cancelled while waiting
osmira-slurm: task 5, $data/espera 5: cancelled while waiting
osmira-slurm: jobs $first, $second: 6 of 6 jobs did not end well; their logs are in $list4.osmira-slurm/1/log" \
    "$(sed '1d; s/after [0-9]* s/after # s/' "$tmp/err")"

# --- the list is frozen at submission --------------------------------------------------------
# Submitted held; the list edited (a job put before the others, one's output
# renamed); released: the jobs as submitted run.
list5="$data/congelada.txt"
printf '%s\tsalida5/%d.txt\n' "${inputs[0]}" 0 "${inputs[1]}" 1 "${inputs[2]}" 2 >"$list5"
mkdir "$data/salida5"
(cd "$tmp/work" && "$submit" --no-wait "$list5" --hold) >"$tmp/out" 2>"$tmp/err"
job=$(cat "$tmp/out")
check "frozen list: the array is held" 1 "$(scontrol show job "$job" | grep -c 'Reason=JobHeldUser')"
printf '%s\tsalida5/intrusa.txt\n%s\tsalida5/0.txt\n%s\tsalida5/1.txt\n%s\tsalida5/otra.txt\n' \
    "${inputs[9]}" "${inputs[0]}" "${inputs[1]}" "${inputs[2]}" >"$list5"
scontrol release "$job"
status=0
"$submit" --wait "$list5" >"$tmp/out" 2>"$tmp/err" || status=$?
check "frozen list: status 0" 0 "$status"
check "frozen list: the jobs as submitted ran, and only they" "0.txt 1.txt 2.txt same" \
    "$(ls "$data/salida5" | paste -sd ' ') $(for i in 0 1 2; do cmp -s "$data/salida5/$i.txt" "$tmp/ref/$i.txt" || echo "$i differs"; done; echo same)"

# --- a task that never starts ---------------------------------------------------------------
# Its log in a folder that does not exist, named with Slurm's %u so that only
# Slurm finds out.
list6="$data/sin registro.txt"
printf '%s\tsalida6.txt\n' "${inputs[0]}" >"$list6"
status=0
(cd "$tmp/work" && "$submit" "$list6" --output="$tmp/falta_%u/%a.txt") >"$tmp/out" 2>"$tmp/err" || status=$?
check "never started: status 1" 1 "$status"
check "never started: said, with the folder missing" yes \
    "$(if grep -qE "^osmira-slurm: task 0, ${inputs[0]}: never started: state FAILED \(JobLaunchFailure\): its log's folder, $tmp/falta_[a-z]+, does not exist$" "$tmp/err"; then
           echo yes; else cat "$tmp/err"; fi)"

# --- a drained node ----------------------------------------------------------------------
# The waiting tasks' reason and the node's, said once; SIGTERM leaves the
# array to Slurm, and --wait comes back to it.
scontrol update nodename=localhost state=drain reason="disco cambiado"
(cd "$tmp/work" && exec "$submit" "$list6") >"$tmp/out" 2>"$tmp/err" &
submitter=$!
reason_said() { grep -q ': 1 task waits: .*DRAINED.* (localhost drained: disco cambiado)$' "$tmp/err"; }
check "drained node: the reason said" yes "$(if wait_for 60 reason_said; then echo yes; else cat "$tmp/err"; fi)"
kill -TERM "$submitter"
status=0
wait "$submitter" || status=$?
job=$(cut -f 1 "$list6.osmira-slurm/2/arrays")
check "drained node: SIGTERM while waiting leaves the job to Slurm" \
    "143 osmira-slurm: job $job: goes on without me: osmira-slurm --wait $(printf %q "$list6") comes back to it, scancel $job stops it" \
    "$status $(tail -n 1 "$tmp/err")"
scontrol update nodename=localhost state=resume
status=0
"$submit" --wait "$list6" >"$tmp/out" 2>"$tmp/err" || status=$?
check "drained node: --wait once it is back" "0 osmira-slurm: job $job: 1 job done" "$status $(tail -n 1 "$tmp/err")"

# --- interrupted once the job has ended ------------------------------------------------------
# The job cancelled between two of the submitter's questions to Slurm, then
# the submitter stopped: it must not say the job goes on. Its scontrol is
# Slurm's, behind a gate the test holds shut for that moment.
mkdir "$tmp/gate"
cat >"$tmp/gate/scontrol" <<'GATE'
#!/bin/bash
if [ "$1 $2" = "show job" ] && [ -e "$GATE/shut" ]; then
    : >"$GATE/waiting"
    while [ -e "$GATE/shut" ]; do sleep 0.05; done
fi
exec "$SCONTROL" "$@"
GATE
chmod +x "$tmp/gate/scontrol"
(cd "$tmp/work" && GATE=$tmp/gate SCONTROL=$(command -v scontrol) PATH=$tmp/gate:$PATH \
    exec "$submit" "$list6" --hold) >"$tmp/out" 2>"$tmp/err" &
submitter=$!
held_said() { grep -q ': 1 task waits: JobHeldUser$' "$tmp/err"; }
check "a held job: the reason said" yes "$(if wait_for 60 held_said; then echo yes; else cat "$tmp/err"; fi)"
: >"$tmp/gate/shut"
check "a held job: the submitter asks Slurm again" yes "$(wait_for 60 test -e "$tmp/gate/waiting" && echo yes)"
job=$(cut -f 1 "$list6.osmira-slurm/3/arrays")
scancel "$job"
kill -TERM "$submitter"
rm "$tmp/gate/shut"
status=0
wait "$submitter" || status=$?
check "interrupted once the job has ended: said so, not that it goes on" \
    "143 osmira-slurm: job $job: ended; osmira-slurm --wait $(printf %q "$list6") reports on it" \
    "$status $(tail -n 1 "$tmp/err")"

# --- after Slurm has forgotten the job -------------------------------------------------------
# Submitted without waiting; Slurm forgets finished jobs after MinJobAge (a
# few seconds here, five minutes on many clusters); --wait still reports.
list7="$data/olvido.txt"
printf '%s\tsalida7/0.txt\n%s\tsalida7/1.txt\n' "${inputs[0]}" "$data/no está.txt" >"$list7"
mkdir "$data/salida7"
(cd "$tmp/work" && "$submit" --no-wait "$list7") >"$tmp/out" 2>"$tmp/err"
jobs=$(cat "$tmp/out")
check "forgotten: both tasks end" yes "$(wait_for 120 all_ended 2 && echo yes)"
slurm_set MinJobAge 2 >/dev/null
forgotten() { ! scontrol show job "$jobs" >/dev/null 2>&1; }
check "forgotten: Slurm forgets the job" yes "$(wait_for 180 forgotten && echo yes)"
slurm_set MinJobAge 3600 >/dev/null
status=0
"$submit" --wait "$list7" >"$tmp/out" 2>"$tmp/err" || status=$?
check "forgotten: --wait reports from the record" "osmira-slurm: job $jobs: waiting for its 2 jobs
osmira-slurm: task 1, $data/no está.txt: status 1: $data/no está.txt: cannot open: No such file or directory
osmira-slurm: job $jobs: 1 of 2 jobs did not end well; their logs are in $list7.osmira-slurm/1/log
status 1" "$(cat "$tmp/err"; echo "status $status")"

# --- on a terminal -------------------------------------------------------------------------
status=0
# shellcheck disable=SC2016 # expanded by the shell script starts, from its environment
(cd "$tmp/work" && OSMIRA_SLURM=$submit LIST=$list script -qefc '"$OSMIRA_SLURM" "$LIST"' /dev/null) \
    >"$tmp/tty" 2>&1 </dev/null || status=$?
check "on a terminal: status 0" 0 "$status"
check "on a terminal: it counts the jobs done" yes \
    "$(grep -q 'osmira-slurm: jobs [0-9]*, [0-9]*: 10 of 10 done' "$tmp/tty" && echo yes)"
check "on a terminal: it ends saying all are done" yes \
    "$(tr '\r' '\n' <"$tmp/tty" | sed 's/\x1b\[K//' | grep -q '^osmira-slurm: jobs [0-9]*, [0-9]*: all 10 jobs done' && echo yes)"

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
# Jobs that clash however the paths are spelt: the list is refused whole,
# before anything is submitted.
mkdir -p "$tmp/sub" "$tmp/otra"
ln -s "$tmp/otra" "$tmp/enlace"
printf 'a.txt\tout.txt\nb.txt\tsub/../out.txt\n' >"$tmp/clash1.txt"
printf 'a.txt\totra/out.txt\nb.txt\tenlace/out.txt\n' >"$tmp/clash2.txt"
printf 'a.txt\tb.txt\nb.txt\tc.txt\n' >"$tmp/clash3.txt"
refused "an output named twice through .." 2 "^$tmp/clash1.txt:2: " "$submit" "$tmp/clash1.txt"
refused "an output named twice through a link to its folder" 2 "^$tmp/clash2.txt:2: " "$submit" "$tmp/clash2.txt"
refused "an output that is another job's input" 2 "^$tmp/clash3.txt:2: " "$submit" "$tmp/clash3.txt"
# Its record made by another user, or a link to a folder of theirs: they
# could change what the tasks run.
mkdir "$tmp/ajena.txt.osmira-slurm"
chown nobody "$tmp/ajena.txt.osmira-slurm"
cp "$list" "$tmp/ajena.txt"
ln -s "$tmp/otra" "$tmp/enlazada.txt.osmira-slurm"
cp "$list" "$tmp/enlazada.txt"
refused "a record that is another user's" 1 "^osmira-slurm: $tmp/ajena.txt.osmira-slurm is not a folder of yours" \
    "$submit" "$tmp/ajena.txt"
refused "a record that is a link" 1 "^osmira-slurm: $tmp/enlazada.txt.osmira-slurm is not a folder of yours" \
    "$submit" "$tmp/enlazada.txt"
refused "a list that is not there" 1 "^$tmp/gone.txt: cannot open: " "$submit" "$tmp/gone.txt"
refused "no list" 2 "^osmira-slurm: no list given: " "$submit" --no-wait
refused "an sbatch option before the list" 2 "^osmira-slurm: the list comes first: " \
    "$submit" --partition=osmira "$list"
refused "--array of the user's" 2 "^osmira-slurm: osmira-slurm sets --array itself" \
    "$submit" "$list" --array=0-3
refused "an option of its own after the list" 2 "^osmira-slurm: --no-wait is osmira-slurm's own: it goes before the list$" \
    "$submit" "$list" --no-wait
refused "--max-running 0" 2 "^osmira-slurm: --max-running 0: not a number of tasks" \
    "$submit" --max-running 0 "$list"
refused "--wait with sbatch options" 2 "^osmira-slurm: --wait takes no sbatch options" \
    "$submit" --wait "$list" --time=10
refused "--wait on a list never submitted" 2 "^osmira-slurm: $tmp/twice.txt: nothing submitted to wait for" \
    "$submit" --wait "$tmp/twice.txt"
refused "--rerun on a list never submitted" 2 "^osmira-slurm: $tmp/twice.txt: nothing submitted to run again" \
    "$submit" --rerun "$tmp/twice.txt"
refused "a log folder that does not exist" 2 "^osmira-slurm: the folder of the tasks' log $tmp/nowhere/%a.txt does not exist" \
    "$submit" "$list" --output "$tmp/nowhere/%a.txt"
refused "a relative log folder that does not exist" 2 "^osmira-slurm: the folder of the tasks' log nowhere/%a.txt does not exist" \
    "$submit" "$list" -onowhere/%a.txt
# An option sbatch itself refuses: its message, then ours; nothing kept.
submissions_before=$(ls "$list.osmira-slurm")
status=0
(cd "$tmp/work" && "$submit" "$list" --partition=ninguna) >"$tmp/out" 2>"$tmp/err" || status=$?
check "an option sbatch refuses: status 2, sbatch's words and then ours" \
    "2 osmira-slurm: sbatch refused the array (its message is above)" "$status $(tail -n 1 "$tmp/err")"
check "an option sbatch refuses: sbatch's words" yes "$(grep -q '^sbatch: error: .*partition' "$tmp/err" && echo yes)"
check "an option sbatch refuses: no submission kept" "$submissions_before" "$(ls "$list.osmira-slurm")"
# A PATH with every tool it uses but Slurm's.
mkdir "$tmp/path"
for tool in bash readlink dirname mktemp rm awk grep sort wc sleep head tail cat sed cut paste xargs mkdir mv cp; do
    ln -s "$(command -v "$tool")" "$tmp/path/$tool"
done
refused "no sbatch" 1 "^osmira-slurm: sbatch not found" env PATH="$tmp/path" "$submit" "$list"
check "none of them submitted a job" "$jobs_before" "$(squeue -h -t all | wc -l)"

finish
