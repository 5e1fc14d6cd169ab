#!/usr/bin/env python3
"""Times the digits of one division shown in a terminal against the same with no display.

Usage: bench/terminal-ratio.py [--binary build/longdiv] [--places 10000000] [--division 1/7]
                               [--runs 7] [--no-wait]

The terminal is a tmux pane of 100 x 40 on a server of its own. Each run types the dividend,
the divisor and the number of places, then times from the Enter after the places to the
finishing line in answer.txt (the digit loop with its frames, the page waits, the final wait)
and to the end of the process (for the terminal, giving it back as well). The keys for every
page wait and the final wait are typed together with that Enter, so that no wait waits for a
key. The runs with no display get their keys from a pipe. Prints every run, the medians and
their ratio (terminal / none).

With --no-wait, each run is `longdiv -q --no-wait TOP BOTTOM PLACES` instead, its waits going
on by themselves, timed by a shell around the program from its start to its end, in the pane
for the terminal and with standard input on /dev/null for no display.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def finished_line_written(path):
    """True once answer.txt ends with its finishing line."""
    try:
        with open(path, "rb") as results:
            results.seek(0, os.SEEK_END)
            size = results.tell()
            results.seek(max(0, size - 40))
            tail = results.read()
    except FileNotFoundError:
        return False
    return tail.endswith(b"\r\n") and b"Time Finished" in tail


def tmux(socket, *arguments):
    environment = {name: value for name, value in os.environ.items() if name != "TMUX"}
    return subprocess.run(["tmux", "-L", socket, *arguments], env=environment, check=True,
                          capture_output=True, text=True).stdout


def run_once(binary, top, bottom, places, in_terminal):
    """One run. Returns the seconds from the last Enter to the finishing line in answer.txt,
    and to the end of the process."""
    waits = places // 125000 + 3  # a key for every page, one for the final wait, spare ones
    with tempfile.TemporaryDirectory(prefix="longdiv-bench-") as directory:
        results = os.path.join(directory, "answer.txt")
        ended_marker = os.path.join(directory, "ended")
        if in_terminal:
            socket = f"longdiv-bench-{os.getpid()}"
            command = (f"cd '{directory}' && COLORTERM=truecolor LONGDIV_DISPLAY=terminal "
                       f"'{os.path.abspath(binary)}'; echo $? > ended; sleep 600")
            tmux(socket, "-f", "/dev/null", "new-session", "-d", "-x", "100", "-y", "40", command)
            try:
                while "Top #:" not in tmux(socket, "capture-pane", "-p"):
                    time.sleep(0.01)
                tmux(socket, "send-keys", top, "Enter", bottom, "Enter", str(places))
                time.sleep(0.3)
                started = time.monotonic()
                tmux(socket, "send-keys", *["Enter"] * (1 + waits))
                deadline = started + 600
                while not finished_line_written(results):
                    if time.monotonic() > deadline:
                        raise SystemExit("the run did not finish in 600 s")
                    time.sleep(0.001)
                written = time.monotonic()
                while not os.path.exists(ended_marker):
                    time.sleep(0.001)
                ended = time.monotonic()
                with open(ended_marker) as marker:
                    status = int(marker.read().strip() or "-1")
            finally:
                tmux(socket, "kill-server")
        else:
            environment = dict(os.environ, LONGDIV_DISPLAY="none")
            program = subprocess.Popen([os.path.abspath(binary)], cwd=directory, env=environment,
                                       stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            program.stdin.write(f"{top}\n{bottom}\n{places}".encode())
            program.stdin.flush()
            time.sleep(0.3)
            started = time.monotonic()
            program.stdin.write(b"\n" * (1 + waits))
            program.stdin.close()
            while not finished_line_written(results) and program.poll() is None:
                time.sleep(0.001)
            written = time.monotonic()
            status = program.wait(timeout=60)
            ended = time.monotonic()
        if status != 0:
            raise SystemExit(f"longdiv failed with status {status}")
        return written - started, ended - started


def run_no_wait(binary, top, bottom, places, in_terminal):
    """One --no-wait run, from the program's start to its end as the shell around it times it.
    Returns the seconds twice, as run_once does."""
    with tempfile.TemporaryDirectory(prefix="longdiv-bench-") as directory:
        display = "terminal" if in_terminal else "none"
        script = os.path.join(directory, "run.sh")
        with open(script, "w") as out:
            out.write(f"cd '{directory}'\n"
                      f"start=$(date +%s%N)\n"
                      f"COLORTERM=truecolor LONGDIV_DISPLAY={display} '{os.path.abspath(binary)}' "
                      f"-q --no-wait {top} {bottom} {places} {'' if in_terminal else '</dev/null'}\n"
                      f"status=$?\n"
                      f"end=$(date +%s%N)\n"
                      f"echo $status $start $end > times.new && mv times.new times\n")
        times = os.path.join(directory, "times")
        if in_terminal:
            socket = f"longdiv-bench-{os.getpid()}"
            tmux(socket, "-f", "/dev/null", "new-session", "-d", "-x", "100", "-y", "40",
                 f"sh '{script}'; sleep 600")
            try:
                deadline = time.monotonic() + 600
                while not os.path.exists(times):
                    if time.monotonic() > deadline:
                        raise SystemExit("the run did not finish in 600 s")
                    time.sleep(0.005)
            finally:
                tmux(socket, "kill-server")
        else:
            subprocess.run(["sh", script], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           check=True)
        with open(times) as measured:
            status, start, end = (int(field) for field in measured.read().split())
        if status != 0:
            raise SystemExit(f"longdiv failed with status {status}")
        return (end - start) / 1e9, (end - start) / 1e9


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build/longdiv")
    parser.add_argument("--places", type=int, default=10**7)
    parser.add_argument("--division", default="1/7")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--no-wait", action="store_true",
                        help="the answers on the command line, every wait going on by itself")
    arguments = parser.parse_args()
    if shutil.which("tmux") is None:
        raise SystemExit("needs tmux (apt-get install tmux)")
    top, bottom = arguments.division.split("/")
    runs = {"none": [], "terminal": []}
    for _ in range(arguments.runs):  # alternated, so that a slow moment of the host hits both
        for name in ("none", "terminal"):
            timed = run_no_wait if arguments.no_wait else run_once
            run, whole = timed(arguments.binary, top, bottom, arguments.places, name == "terminal")
            runs[name].append((run, whole))
            print(f"{name:>8} {arguments.division:>8} {arguments.places:>10} places: "
                  f"run {run:7.3f} s, to the end of the process {whole:7.3f} s")
    spans = ((0, "run (Enter to finishing line)"), (1, "to the end of the process"))
    if arguments.no_wait:
        spans = ((1, "--no-wait, start to end of the process"),)
    for index, span in spans:
        for label, pick in (("fastest", min), ("median", statistics.median)):
            none = pick(run[index] for run in runs["none"])
            shown = pick(run[index] for run in runs["terminal"])
            print(f"{span}, {label}: none {none:.3f} s, terminal {shown:.3f} s, "
                  f"ratio terminal/none {shown / none:.2f}")


if __name__ == "__main__":
    main()
