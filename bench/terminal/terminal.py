"""The run's window against tmux; see run.sh."""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

build, lines, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
console = os.path.join(build, "bin", "osmiraconsola")
work = tempfile.mkdtemp(prefix="bench-terminal-")
env = dict(os.environ, DISPLAY=":97")
xvfb = subprocess.Popen(["Xvfb", ":97", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_until(test, timeout=120):
    deadline = time.monotonic() + timeout
    while not test():
        if time.monotonic() > deadline:
            raise SystemExit("gave up waiting")
        time.sleep(0.002)


wait_until(lambda: subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0)


def flagged(command):
    """A shell command that runs `command` and then leaves a flag."""
    flag = os.path.join(work, "done")
    if os.path.exists(flag):
        os.remove(flag)
    return flag, f"{command}; : > {flag}"


def in_window(command):
    flag, script = flagged(command)
    start = time.monotonic()
    window = subprocess.Popen([console, "--", "/bin/sh", "-c", script], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: os.path.exists(flag))
    took = time.monotonic() - start
    window.terminate()
    window.wait()
    return took


def in_tmux(command):
    flag, script = flagged(command)
    start = time.monotonic()
    subprocess.run(["tmux", "-L", "bench", "new-session", "-d", "-x", "80", "-y", "25", script], env=env,
                   check=True)
    wait_until(lambda: os.path.exists(flag))
    took = time.monotonic() - start
    subprocess.run(["tmux", "-L", "bench", "kill-server"], capture_output=True)
    return took


flood = f"seq {lines}"
window_times, tmux_times, ratios = [], [], []
for _ in range(rounds):
    w = in_window(flood) - in_window("true")
    t = in_tmux(flood) - in_tmux("true")
    window_times.append(w)
    tmux_times.append(t)
    ratios.append(w / t)
print(f"{lines} lines, median of {rounds} rounds (lowest-highest):")
print(f"  window {statistics.median(window_times):.2f} s ({min(window_times):.2f}-{max(window_times):.2f})")
print(f"  tmux   {statistics.median(tmux_times):.2f} s ({min(tmux_times):.2f}-{max(tmux_times):.2f})")
print(f"  window / tmux {statistics.median(ratios):.2f}x ({min(ratios):.2f}-{max(ratios):.2f})")

def child_named(parent, name):
    """The pid of a child of `parent` named `name`; None while there is none."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat_file:
                stat = stat_file.read()
        except OSError:
            continue  # gone meanwhile
        # "pid (comm) state ppid ...": comm may hold anything, so split after ')'.
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        if comm == name and int(stat[stat.rindex(")") + 2:].split()[1]) == parent:
            return int(entry)
    return None


def written(pid):
    """The bytes `pid` has written so far; 0 once it is gone."""
    try:
        with open(f"/proc/{pid}/io") as io:
            for line in io:
                if line.startswith("wchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def windows_named(pattern):
    found = subprocess.run(["xdotool", "search", "--name", pattern], env=env, capture_output=True, text=True)
    return found.stdout.split()


# Peak memory for one line of 40 MB, without a newline. The window has taken
# in all of it once it shows the program's end in its title.
flag, script = flagged("head -c 40000000 /dev/zero | tr '\\0' x")
window = subprocess.Popen(["/usr/bin/time", "-f", "%M", console, "--", "/bin/sh", "-c", script], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
wait_until(lambda: windows_named(r"\[terminado\]$"))
subprocess.run(["pkill", "-TERM", "-f", "osmiraventana.*" + flag.replace("/", ".")])
peak = window.communicate()[1].strip().splitlines()[-1]
print(f"  40 MB line: peak memory {int(peak) / 1024:.1f} MiB")

# Closing the window while a flood goes on: the time until its question
# shows. The window manager sends the close, as for Alt+F4.
openbox = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

# The flood is under way once the program has written this much: the window
# has read all of it but what the terminal holds (far less).
FLOOD_UNDER_WAY = 2 * 1024 * 1024

answers = []
for _ in range(rounds):
    flag, script = flagged("yes inundacion")
    window = subprocess.Popen([console, "--", "/bin/sh", "-c", script], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: windows_named("inundacion"))
    shown = windows_named("inundacion")[0]
    # The window program runs the shell, which runs the flood.
    def flooder():
        shell = child_named(window.pid, "sh")
        return shell and child_named(shell, "yes")
    wait_until(flooder)
    flood_pid = flooder()
    wait_until(lambda: written(flood_pid) >= FLOOD_UNDER_WAY)
    subprocess.run(["xdotool", "windowactivate", "--sync", shown], env=env, capture_output=True)
    start = time.monotonic()
    subprocess.run(["xdotool", "key", "--window", shown, "alt+F4"], env=env, capture_output=True)
    wait_until(lambda: windows_named("^Confirm$"), timeout=30)
    answers.append(time.monotonic() - start)
    window.kill()
    window.wait()
    try:
        os.kill(flood_pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
print(f"  close to question during a flood: median {statistics.median(answers):.2f} s "
      f"({min(answers):.2f}-{max(answers):.2f})")
print()
print("aims: window / tmux at most 1.2x; 40 MB line: peak memory under 100 MiB; "
      "close to question under 0.5 s")

openbox.terminate()
subprocess.run(["tmux", "-L", "bench", "kill-server"], capture_output=True)
xvfb.terminate()
