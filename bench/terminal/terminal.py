"""The run's window against tmux; see run.sh."""
import os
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

answers = []
for _ in range(rounds):
    flag, script = flagged("yes inundacion")
    window = subprocess.Popen([console, "--", "/bin/sh", "-c", script], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: windows_named("inundacion"))
    shown = windows_named("inundacion")[0]
    time.sleep(0.5)  # the flood under way
    subprocess.run(["xdotool", "windowactivate", "--sync", shown], env=env, capture_output=True)
    start = time.monotonic()
    subprocess.run(["xdotool", "key", "--window", shown, "alt+F4"], env=env, capture_output=True)
    wait_until(lambda: windows_named("^Confirm$"), timeout=30)
    answers.append(time.monotonic() - start)
    window.kill()
    window.wait()
    subprocess.run(["pkill", "-KILL", "-f", "yes inundacion"], capture_output=True)
print(f"  close to question during a flood: median {statistics.median(answers):.2f} s "
      f"({min(answers):.2f}-{max(answers):.2f})")
print()
print("aims: window / tmux at most 1.2x; 40 MB line: peak memory under 100 MiB; "
      "close to question under 0.5 s")

openbox.terminate()
subprocess.run(["tmux", "-L", "bench", "kill-server"], capture_output=True)
xvfb.terminate()
