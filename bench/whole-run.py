#!/usr/bin/env python3
"""Times whole runs of longdiv with no display, writing answer.txt to a local disk.

Usage: bench/whole-run.py [--binary build/longdiv] [--places 1000000 10000000]
                          [--divisions 1/7 0.1/0.3]

For every division and number of places it prints the wall time, the digits a second and the
peak resident memory (from /usr/bin/time -v) of the whole process.
"""
import argparse
import os
import re
import subprocess
import tempfile


def run_once(binary, top, bottom, places):
    with tempfile.TemporaryDirectory(prefix="longdiv-bench-", dir=os.environ.get("TMPDIR", "/tmp")) as directory:
        keys = f"{top}\n{bottom}\n{places}\n".encode()
        environment = dict(os.environ, LONGDIV_DISPLAY="none")
        result = subprocess.run(["/usr/bin/time", "-v", os.path.abspath(binary)], input=keys,
                                cwd=directory, env=environment, capture_output=True)
        if result.returncode != 0:
            raise SystemExit(f"longdiv failed ({result.returncode}): {result.stderr.decode()}")
        report = result.stderr.decode()
        clock = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", report)
        hours, minutes, seconds = clock.groups()
        wall = int(hours or 0) * 3600 + int(minutes) * 60 + float(seconds)
        peak_kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", report).group(1))
        size = os.path.getsize(os.path.join(directory, "answer.txt"))
        return wall, peak_kb, size


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build/longdiv")
    parser.add_argument("--places", type=int, nargs="+", default=[10**6, 10**7])
    parser.add_argument("--divisions", nargs="+", default=["1/7", "0.1/0.3"])
    arguments = parser.parse_args()
    print(f"{'division':>10} {'places':>12} {'seconds':>9} {'digits/s':>14} {'peak MB':>8} {'file MB':>8}")
    for division in arguments.divisions:
        top, bottom = division.split("/")
        for places in arguments.places:
            wall, peak_kb, size = run_once(arguments.binary, top, bottom, places)
            rate = places / wall if wall > 0 else float("inf")
            print(f"{division:>10} {places:>12} {wall:>9.3f} {rate:>14,.0f} {peak_kb / 1024:>8.1f} {size / 1e6:>8.1f}")


if __name__ == "__main__":
    main()
