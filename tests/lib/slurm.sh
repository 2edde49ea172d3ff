# A one-node Slurm cluster of a test's own: munged, slurmctld and slurmd, run
# as root in the foreground from here, with every file in one folder and
# nothing under /etc. Sourced after checks.sh, not run.
#
# Debian 12's Slurm on this kind of machine: no systemd and a cgroup
# hierarchy that is not ours, so processes are tracked through /proc and no
# task plugin, accounting or database is used; finished tasks stay visible to
# `scontrol show job` for an hour; the node is "localhost".

slurm_pids=()
# Lines a test adds to the cluster's configuration (a small MaxArraySize...).
slurm_extra_conf=

# slurm_missing: says why no cluster can start here, or nothing.
slurm_missing() {
    local tool
    for tool in munged mungekey slurmctld slurmd sbatch scontrol sinfo; do
        command -v "$tool" >/dev/null 2>&1 || PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null 2>&1 \
            || { echo "$tool is missing (scripts/test.sh installs slurmctld, slurmd, slurm-client and munge)"; return; }
    done
    [ "$(id -u)" -eq 0 ] || echo "slurmd runs each task as its user, which takes root"
}

# A TCP port nobody listens on: the daemons fork before they bind, so a
# taken port would only show as a daemon gone.
free_port() {
    local port hex
    while :; do
        port=$((20000 + RANDOM % 30000))
        printf -v hex '%04X' "$port"
        grep -q ":$hex " /proc/net/tcp /proc/net/tcp6 2>/dev/null || { echo "$port"; return; }
    done
}

# Running, and not a zombie: a daemon just stopped may stay one for a while.
slurm_alive() {  # slurm_alive PID
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

# start_slurm DIR: a cluster in DIR (a path without a blank: slurmctld cannot
# take one; every folder above it searchable by all, as munged wants),
# SLURM_CONF exported; false, with the daemons' logs shown, when it cannot
# start.
start_slurm() {
    local dir=$1 try
    PATH=$PATH:/usr/sbin
    case $dir in *[[:space:]]*) echo "the cluster's folder must hold no blank: $dir"; return 1 ;; esac
    mkdir -p "$dir/munge" "$dir/state" "$dir/spool"
    # The daemons leave the folder they start in.
    dir=$(cd "$dir" && pwd)
    # munged wants its socket's folder searchable by all and nobody but its
    # owner able to write where its files lie.
    chmod 755 "$dir" "$dir/munge"
    mungekey -c -f -k "$dir/munge/munge.key" || return 1
    munged -F --socket="$dir/munge/socket" --key-file="$dir/munge/munge.key" \
        --pid-file="$dir/munge/munged.pid" --log-file="$dir/munge/munged.log" \
        --seed-file="$dir/munge/munged.seed" >"$dir/munge/stdout.log" 2>&1 &
    slurm_pids+=($!)
    wait_for 20 socket_or_gone "$dir/munge/socket" $! || true
    if ! test -S "$dir/munge/socket"; then
        show_log munged "$dir/munge/munged.log"
        show_log "munged's output" "$dir/munge/stdout.log"
        return 1
    fi
    export SLURM_CONF=$dir/slurm.conf
    for try in 1 2 3; do
        write_slurm_conf "$dir" "$(free_port)" "$(free_port)"
        slurmctld -D -f "$SLURM_CONF" >"$dir/slurmctld.stdout" 2>&1 &
        slurm_pids+=($!)
        local controller=$!
        slurmd -D -N localhost -f "$SLURM_CONF" >"$dir/slurmd.stdout" 2>&1 &
        slurm_pids+=($!)
        local node=$!
        # The node is up when the controller sees it idle; a daemon that lost
        # its port to another program is gone by then.
        if wait_for 60 node_idle && slurm_alive "$controller" && slurm_alive "$node"; then
            return 0
        fi
        echo "NOTE: the cluster did not come up (try $try):"
        show_log slurmctld "$dir/slurmctld.log"
        show_log slurmd "$dir/slurmd.log"
        stop_pids "$node" "$controller"
        slurm_pids=("${slurm_pids[0]}")  # munged's
    done
    return 1
}

slurm_gone() { ! slurm_alive "$1"; }
socket_or_gone() { test -S "$1" || slurm_gone "$2"; }  # socket_or_gone SOCKET PID

node_idle() {
    [ "$(sinfo -h -n localhost -o %t 2>/dev/null)" = idle ]
}

write_slurm_conf() {  # write_slurm_conf DIR CONTROLLER_PORT NODE_PORT
    cat >"$1/slurm.conf" <<CONF
ClusterName=osmiratest
SlurmctldHost=localhost
SlurmctldPort=$2
SlurmdPort=$3
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$1/munge/socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$1/state
SlurmdSpoolDir=$1/spool
SlurmctldPidFile=$1/slurmctld.pid
SlurmdPidFile=$1/slurmd.pid
SlurmctldLogFile=$1/slurmctld.log
SlurmdLogFile=$1/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$1/jobcomp.txt
MinJobAge=3600
SchedulerParameters=batch_sched_delay=0
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
NodeName=localhost CPUs=$(nproc) State=UNKNOWN
PartitionName=osmira Nodes=localhost Default=YES MaxTime=INFINITE State=UP
$slurm_extra_conf
CONF
}

# Ends the given processes: TERM, then KILL for one still running after 20 s.
stop_pids() {  # stop_pids PID...
    local pid
    for pid in "$@"; do kill "$pid" 2>/dev/null || true; done
    for pid in "$@"; do
        wait_for 20 slurm_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# Every daemon start_slurm started, the node first and munged last.
stop_slurm() {
    local pids=() i
    for ((i = ${#slurm_pids[@]} - 1; i >= 0; i--)); do pids+=("${slurm_pids[i]}"); done
    [ ${#pids[@]} -eq 0 ] || stop_pids "${pids[@]}"
    slurm_pids=()
}

# slurm_set KEY VALUE: the running cluster's setting changed, as an
# administrator changes it (slurm.conf, then scontrol reconfigure). Some keys
# (MaxArraySize) only take effect when the cluster starts: slurm_extra_conf.
slurm_set() {
    if grep -q "^$1=" "$SLURM_CONF"; then
        sed -i "s|^$1=.*|$1=$2|" "$SLURM_CONF"
    else
        echo "$1=$2" >>"$SLURM_CONF"
    fi
    scontrol reconfigure
}
