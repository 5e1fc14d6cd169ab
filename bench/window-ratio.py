#!/usr/bin/env python3
"""Times the digits of one division with the window open against the same with no display.

Usage: bench/window-ratio.py [--binary build/longdiv] [--places 10000000] [--division 1/7]
                             [--runs 7]

Starts its own Xvfb. Each run types the dividend, the divisor and the number of places, then
times from the Enter after the places to the finishing line in answer.txt (the run: the digit
loop, the page waits, the final wait) and to the end of the process (for the window, closing
it as well). The keys for the page waits and the final wait are typed ahead of them, so that no
wait waits for a key. The window runs get
their keys from xdotool and XTEST, the runs with no display from a pipe. Prints every run, the medians and
their ratio (window / none).
"""
import argparse
import ctypes
import os
import shutil
import statistics
import subprocess
import signal
import sys
import tempfile
import time


def start_xvfb():
    """Starts Xvfb on a free display; returns (process, display name)."""
    if shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
        raise SystemExit("needs Xvfb and xdotool (apt-get install xvfb xdotool)")
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        server.kill()
        raise SystemExit("Xvfb did not start")
    return server, ":" + number


def press_enter(display, times):
    """Presses Enter the given number of times in one burst, through the XTEST extension (one
    xdotool key call sends its keys one by one, slower than the pages come)."""
    try:
        x11 = ctypes.CDLL("libX11.so.6")
        xtest = ctypes.CDLL("libXtst.so.6")
    except OSError:
        xdotool(display, "key", "--delay", "0", *["Return"] * times)
        return
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise SystemExit(f"cannot reach the X server at {display}")
    enter = x11.XKeysymToKeycode(connection, 0xFF0D)  # XK_Return
    for _ in range(times):
        xtest.XTestFakeKeyEvent(connection, enter, 1, 0)
        xtest.XTestFakeKeyEvent(connection, enter, 0, 0)
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)


def xdotool(display, *arguments):
    return subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=display), check=True,
                          capture_output=True, text=True).stdout


def feed_enter(display, times, results):
    """Presses Enter the given number of times, a burst at first and then as the pages pass (a
    page of 500 rows is about 251,000 bytes of answer.txt), never more than the window's key
    buffer (256) can hold ahead."""
    ahead = 150
    sent = min(times, ahead)
    press_enter(display, sent)
    while sent < times:
        try:
            pages = os.path.getsize(results) // 251000
        except FileNotFoundError:
            pages = 0
        more = min(times - sent, pages + ahead - sent)
        if more > 0:
            press_enter(display, more)
            sent += more
        else:
            time.sleep(0.002)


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


def run_once(binary, top, bottom, places, display):
    """One run; display None means no display. Returns the seconds from the last Enter to the
    finishing line in answer.txt, and to the end of the process."""
    # One key for every page of 500 rows of 250 digits, one for the final wait, and spare ones.
    waits = places // 125000 + 3
    with tempfile.TemporaryDirectory(prefix="longdiv-bench-") as directory:
        environment = dict(os.environ, LONGDIV_DISPLAY="window" if display else "none")
        if display:
            environment["DISPLAY"] = display
        results = os.path.join(directory, "answer.txt")
        program = subprocess.Popen([os.path.abspath(binary)], cwd=directory, env=environment,
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        try:
            if display:
                window = xdotool(display, "search", "--sync", "--name", "^longdiv$").split()[0]
                xdotool(display, "windowfocus", "--sync", window)
                for text in (top, bottom):
                    xdotool(display, "type", "--delay", "5", text)
                    xdotool(display, "key", "Return")
                xdotool(display, "type", "--delay", "5", str(places))
                time.sleep(0.3)
                started = time.monotonic()
                feed_enter(display, 1 + waits, results)
            else:
                program.stdin.write(f"{top}\n{bottom}\n{places}".encode())
                program.stdin.flush()
                time.sleep(0.3)
                started = time.monotonic()
                program.stdin.write(b"\n" * (1 + waits))
                program.stdin.flush()
            program.stdin.close()
            deadline = started + 600
            while not finished_line_written(results) and program.poll() is None:
                if time.monotonic() > deadline:
                    raise SystemExit("the run did not finish in 600 s")
                time.sleep(0.001)
            written = time.monotonic()
            status = program.wait(timeout=60)
            ended = time.monotonic()
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
        if status != 0:
            raise SystemExit(f"longdiv failed ({status}): {program.stderr.read().decode()}")
        return written - started, ended - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build/longdiv")
    parser.add_argument("--places", type=int, default=10**7)
    parser.add_argument("--division", default="1/7")
    parser.add_argument("--runs", type=int, default=7)
    arguments = parser.parse_args()
    top, bottom = arguments.division.split("/")
    server, display = start_xvfb()
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(143))
    try:
        runs = {"none": [], "window": []}
        for _ in range(arguments.runs):  # alternated, so that a slow moment of the host hits both
            for name, shown in (("none", None), ("window", display)):
                run, whole = run_once(arguments.binary, top, bottom, arguments.places, shown)
                runs[name].append((run, whole))
                print(f"{name:>7} {arguments.division:>8} {arguments.places:>10} places: "
                      f"run {run:7.3f} s, to the end of the process {whole:7.3f} s")
    finally:
        server.terminate()
        server.wait()
    # The digit loop's own pace differs from one start to the next (with the memory layout), so
    # the fastest runs, where the window's share is the largest, are compared as well.
    for index, span in ((0, "run (Enter to finishing line)"), (1, "to the end of the process")):
        for label, pick in (("fastest", min), ("median", statistics.median)):
            none = pick(run[index] for run in runs["none"])
            shown = pick(run[index] for run in runs["window"])
            print(f"{span}, {label}: none {none:.3f} s, window {shown:.3f} s, "
                  f"ratio window/none {shown / none:.2f}")

if __name__ == "__main__":
    main()
