#!/usr/bin/env python3
"""Times whole runs of longdiv with no display, writing answer.txt to a local disk.

Usage: bench/whole-run.py [--binary build/longdiv] [--places 1000000 10000000]
                          [--divisions 1/7 0.1/0.3] [--compare] [--bare build/longdiv_bench]
                          [--limit build/longdiv_write_limit] [--repeat N] [--speed-table]

For every division and number of places it prints the wall time as digits a second and the
peak resident memory (from /usr/bin/time -v) of the whole process. --limit measures, right
before each case, the fastest the same file can be written with one write() per 504-byte line
(bench/WriteLimit.cpp), and prints longdiv's speed as a fraction of that limit; and the same
for writes of 1 MiB of whole lines (the page cache's own limit), the second limit column. --compare also
times Python's decimal module and bc on the same divisions (when installed), each writing its
digits once to a file, and prints longdiv's speed as a multiple of theirs. --bare measures the
bare six-step x87 loop in the same run (from the Google Benchmark binary). --repeat takes the
fastest of N runs of longdiv and of the limit (the machine may be shared). --speed-table is the
full table: 10^7 and 10^8 places of 1/7, 22/7, 1/97, 1E17/7, 0.1/0.3, 2/0.7 and 1/3.3 with
--limit and --compare, best of 3, and the peak memory at 10^3 places beside that at 10^8.
--against OTHER times another build (or, with --against-env LONGDIV_WRITER=inline, the same one
without its writer thread) interleaved with longdiv, and prints its rate and longdiv's over it.
--no-compare leaves the other programs out of the speed table. --prefix runs every longdiv
under a command (--prefix taskset -c 5: one processor).
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

DECIMAL_PROGRAM = r"""
import decimal, sys
top, bottom, places = sys.argv[1], sys.argv[2], int(sys.argv[3])
decimal.getcontext().prec = places + 40
text = str(decimal.Decimal(top) / decimal.Decimal(bottom))
point = text.index(".") if "." in text else len(text)
with open("digits.txt", "w") as out:
    out.write(text[: point + 1 + places])
"""

DIGITS_PER_LINE = 250


def timed(command, directory, keys=None, environment=None):
    """Runs a command under /usr/bin/time -v; returns (wall seconds, peak KB). The wall time is
    taken here, to the microsecond (time -v gives hundredths)."""
    os.sync()  # the files of the runs before are on the disk, not written back during this one
    started = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-v"] + command, input=keys, cwd=directory,
                            env=environment, capture_output=True)
    wall = time.perf_counter() - started
    if result.returncode != 0:
        raise SystemExit(f"{command[0]} failed ({result.returncode}): {result.stderr.decode()[-500:]}")
    report = result.stderr.decode()
    peak_kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", report).group(1))
    return wall, peak_kb


def scratch():
    return tempfile.TemporaryDirectory(prefix="longdiv-bench-", dir=os.environ.get("TMPDIR", "/tmp"))


PREFIX = []


def run_longdiv(binary, top, bottom, places, extra_environment=()):
    with scratch() as directory:
        keys = f"{top}\n{bottom}\n{places}\n".encode()
        environment = dict(os.environ, LONGDIV_DISPLAY="none")
        environment.update(entry.split("=", 1) for entry in extra_environment)
        wall, peak = timed(PREFIX + [os.path.abspath(binary)], directory, keys, environment)
        size = os.path.getsize(os.path.join(directory, "answer.txt"))
        return wall, peak, size


def run_limit(binary, places, write_bytes=0):
    """The one-write-per-line limit for a file of this many places (or with write_bytes, the
    limit of writes of that many bytes of whole lines): wall seconds of the whole process, timed
    as longdiv's are."""
    lines = -(-places // DIGITS_PER_LINE)
    options = ["--write-bytes", str(write_bytes)] if write_bytes else []
    with scratch() as directory:
        wall, _ = timed([os.path.abspath(binary)] + options + [str(lines)], directory)
        return wall


def run_decimal(top, bottom, places):
    with scratch() as directory:
        return timed(["python3", "-c", DECIMAL_PROGRAM, top, bottom, str(places)], directory)


def run_bc(top, bottom, places):
    with scratch() as directory:
        script = f"scale={places}; {top}/{bottom}\n".encode()
        out = os.path.join(directory, "digits.txt")
        environment = dict(os.environ, BC_LINE_LENGTH="0")
        return timed(["sh", "-c", f"bc -q > '{out}'"], directory, script, environment)


def bare_loop_rate(bench_binary):
    result = subprocess.run([bench_binary, "--benchmark_filter=^BareSixStepLoop$",
                             "--benchmark_format=json", "--benchmark_repetitions=3"],
                            capture_output=True, check=True)
    runs = [b for b in json.loads(result.stdout)["benchmarks"] if b.get("run_type") == "iteration"]
    return max(b["items_per_second"] for b in runs)


def millions(rate):
    return f"{rate / 1e6:,.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default="build/longdiv")
    parser.add_argument("--places", type=int, nargs="+", default=[10**6, 10**7])
    parser.add_argument("--divisions", nargs="+", default=["1/7", "0.1/0.3"])
    parser.add_argument("--compare", action="store_true")
    parser.add_argument("--bare", metavar="BENCH_BINARY")
    parser.add_argument("--limit", metavar="WRITE_LIMIT_BINARY")
    parser.add_argument("--speed-table", action="store_true")
    parser.add_argument("--no-compare", action="store_true")
    parser.add_argument("--prefix", nargs=argparse.REMAINDER, default=[],
                        help="a command to run longdiv under; the rest of the line")
    parser.add_argument("--against", metavar="OTHER_BINARY")
    parser.add_argument("--against-env", nargs="*", default=[], metavar="NAME=VALUE")
    parser.add_argument("--repeat", type=int, default=1,
                        help="runs of longdiv and of the limit per case; the fastest counts")
    arguments = parser.parse_args()
    PREFIX.extend(arguments.prefix)
    small_places = None
    if arguments.speed_table:
        arguments.places = [10**7, 10**8]
        arguments.divisions = ["1/7", "22/7", "1/97", "1E17/7", "0.1/0.3", "2/0.7", "1/3.3"]
        arguments.compare = not arguments.no_compare
        arguments.limit = arguments.limit or os.path.join(
            os.path.dirname(arguments.binary), "longdiv_write_limit")
        arguments.repeat = max(arguments.repeat, 3)
        small_places = 10**3

    bare = None
    if arguments.bare and os.path.exists(arguments.bare):
        bare = bare_loop_rate(arguments.bare)
        print(f"bare six-step x87 loop: {bare:,.0f} digits/s")
    limit = arguments.limit if arguments.limit and os.path.exists(arguments.limit) else None
    have_bc = arguments.compare and shutil.which("bc") is not None
    print("rates in millions of digits a second; x: longdiv's rate over the other's")
    header = f"{'division':>8} {'places':>10} {'longdiv':>8} {'peak MB':>7}"
    if small_places:
        header += f" {'MB@1e3':>6}"
    if limit:
        header += f" {'limit':>8} {'of limit':>8} {'1MiB lim':>8} {'of 1MiB':>7}"
    if arguments.against:
        header += f" {'against':>8} {'x':>5}"
    if bare:
        header += f" {'of bare':>7}"
    if arguments.compare:
        header += f" {'decimal':>8} {'MB':>5} {'x':>5}"
        if have_bc:
            header += f" {'bc':>8} {'MB':>5} {'x':>5}"
    print(header)
    for division in arguments.divisions:
        top, bottom = division.split("/")
        small_peak = None
        if small_places:
            small_peak = min(run_longdiv(arguments.binary, top, bottom, small_places)[1]
                             for _ in range(arguments.repeat))
        for places in arguments.places:
            # The limit and longdiv alternate, so that both meet the same state of the machine.
            walls, peaks, limits, big_limits, against_walls = [], [], [], [], []
            for _ in range(arguments.repeat):
                if limit:
                    limits.append(run_limit(limit, places))
                    big_limits.append(run_limit(limit, places, 1 << 20))
                wall, peak, _ = run_longdiv(arguments.binary, top, bottom, places)
                walls.append(wall)
                peaks.append(peak)
                if arguments.against:
                    against_walls.append(run_longdiv(arguments.against, top, bottom, places,
                                                     arguments.against_env)[0])
            wall, peak = min(walls), max(peaks)
            rate = places / wall if wall > 0 else float("inf")
            line = f"{division:>8} {places:>10} {millions(rate):>8} {peak / 1024:>7.1f}"
            if small_places:
                line += f" {small_peak / 1024:>6.1f}"
            if limit:
                limit_rate = places / min(limits)
                line += f" {millions(limit_rate):>8} {rate / limit_rate:>8.2f}"
                big_rate = places / min(big_limits)
                line += f" {millions(big_rate):>8} {rate / big_rate:>7.2f}"
            if arguments.against:
                against_rate = places / min(against_walls)
                line += f" {millions(against_rate):>8} {rate / against_rate:>5.2f}"
            if bare:
                line += f" {rate / bare:>7.2f}"
            if arguments.compare:
                dwall, dpeak = run_decimal(top, bottom, places)
                line += f" {millions(places / dwall):>8} {dpeak / 1024:>5.0f} {rate * dwall / places:>5.1f}"
                if have_bc:
                    bwall, bpeak = run_bc(top, bottom, places)
                    line += f" {millions(places / bwall):>8} {bpeak / 1024:>5.0f} {rate * bwall / places:>5.1f}"
            print(line, flush=True)


if __name__ == "__main__":
    main()
