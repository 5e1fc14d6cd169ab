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
under a command (--prefix taskset -c 5: one processor). --cpus one runs longdiv (and the other
build) on one processor alone, --cpus two-one-busy on two of which one is kept busy by a spinning
process for the whole case (the limits are measured on the same processors), and --cpus
one-and-two-one-busy runs both side by side, alternating, with the spinning process on the
second processor for the whole case (the first processor's runs do not use it), one line each. --open-input gives longdiv its answers as arguments with --no-wait
and standard input a pipe that stays open and silent. --same-bytes checks that the other build
writes the same file (without its two time lines) in every case. --short-periods puts the
fractions whose period no marked state may lie in (1, 2 and 35,036) into the table, at 10^8 and
10^9 places.
"""
import argparse
import hashlib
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
LIMIT_PREFIX = []  # the processors of --cpus: the limit is measured on the same ones


OPEN_INPUT = False


def file_digest(path):
    """The file's bytes without its first and last lines (the start and finishing times)."""
    digest = hashlib.sha1()
    with open(path, "rb") as answer:
        first = answer.readline()
        size = os.path.getsize(path)
        answer.seek(max(len(first), size - 64))
        tail = answer.read()
        end = size - (len(tail) - tail.rstrip(b"\r\n").rfind(b"\n") - 1)
        answer.seek(len(first))
        left = end - len(first)
        while left > 0:
            piece = answer.read(min(left, 1 << 24))
            digest.update(piece)
            left -= len(piece)
    return digest.hexdigest()


def run_longdiv(binary, top, bottom, places, extra_environment=(), digest=False):
    with scratch() as directory:
        keys = f"{top}\n{bottom}\n{places}\n".encode()
        environment = dict(os.environ, LONGDIV_DISPLAY="none")
        environment.update(entry.split("=", 1) for entry in extra_environment)
        command = PREFIX + [os.path.abspath(binary)]
        if OPEN_INPUT:
            command += ["--no-wait", "-q", top, bottom, str(places)]
            wall, peak = timed_open_input(command, directory, environment)
        else:
            wall, peak = timed(command, directory, keys, environment)
        path = os.path.join(directory, "answer.txt")
        size = os.path.getsize(path)
        return wall, peak, (file_digest(path) if digest else size)


def timed_open_input(command, directory, environment):
    """As timed, with standard input a pipe that stays open and silent until the run ends."""
    os.sync()
    started = time.perf_counter()
    process = subprocess.Popen(["/usr/bin/time", "-v"] + command, stdin=subprocess.PIPE,
                               cwd=directory, env=environment, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    report = process.stderr.read().decode()
    process.wait()
    wall = time.perf_counter() - started
    process.stdin.close()
    if process.returncode != 0:
        raise SystemExit(f"{command[0]} failed ({process.returncode}): {report[-500:]}")
    peak_kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", report).group(1))
    return wall, peak_kb


class BusyProcessor:
    """A process spinning on one processor for as long as it is held."""

    def __init__(self, processor):
        self.processor = processor
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen(["taskset", "-c", str(self.processor), "python3", "-c",
                                         "while True: pass"])
        return self

    def __exit__(self, *unused):
        self.process.kill()
        self.process.wait()


def run_limit(binary, places, write_bytes=0):
    """The one-write-per-line limit for a file of this many places (or with write_bytes, the
    limit of writes of that many bytes of whole lines): wall seconds of the whole process, timed
    as longdiv's are."""
    lines = -(-places // DIGITS_PER_LINE)
    options = ["--write-bytes", str(write_bytes)] if write_bytes else []
    with scratch() as directory:
        wall, _ = timed(LIMIT_PREFIX + [os.path.abspath(binary)] + options + [str(lines)],
                        directory)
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
    parser.add_argument("--cpus", choices=["all", "one", "two-one-busy", "one-and-two-one-busy"],
                        default="all")
    parser.add_argument("--processors", default="9,10",
                        help="the processors --cpus takes: the first for one, both for two")
    parser.add_argument("--open-input", action="store_true")
    parser.add_argument("--same-bytes", action="store_true")
    parser.add_argument("--short-periods", action="store_true")
    arguments = parser.parse_args()
    global OPEN_INPUT
    OPEN_INPUT = arguments.open_input
    processors = arguments.processors.split(",")
    # Each mode: its name, longdiv's prefix and the limit's.
    modes = []
    for cpus in (["one", "two-one-busy"] if arguments.cpus == "one-and-two-one-busy"
                 else [arguments.cpus]):
        taken = {"all": [], "one": ["taskset", "-c", processors[0]],
                 "two-one-busy": ["taskset", "-c", ",".join(processors[:2])]}[cpus]
        modes.append((cpus, taken + arguments.prefix, taken))
    PREFIX[:] = modes[0][1]
    LIMIT_PREFIX[:] = modes[0][2]
    spinning = arguments.cpus in ("two-one-busy", "one-and-two-one-busy")
    shown_modes = len(modes) > 1
    small_places = None
    if arguments.speed_table:
        arguments.places = [10**7, 10**8]
        arguments.divisions = ["1/7", "22/7", "1/97", "1E17/7", "0.1/0.3", "2/0.7", "1/3.3"]
        arguments.compare = not arguments.no_compare
        arguments.limit = arguments.limit or os.path.join(
            os.path.dirname(arguments.binary), "longdiv_write_limit")
        arguments.repeat = max(arguments.repeat, 3)
        small_places = 10**3
    if arguments.short_periods:
        arguments.places = [10**8, 10**9]
        arguments.divisions = ["0.124/0.093", "0.0051/0.00561", "9.6/90.4", "1/7"]

    bare = None
    if arguments.bare and os.path.exists(arguments.bare):
        bare = bare_loop_rate(arguments.bare)
        print(f"bare six-step x87 loop: {bare:,.0f} digits/s")
    limit = arguments.limit if arguments.limit and os.path.exists(arguments.limit) else None
    have_bc = arguments.compare and shutil.which("bc") is not None
    print("rates in millions of digits a second; x: longdiv's rate over the other's")
    header = f"{'division':>8} {'places':>10}"
    if shown_modes:
        header += f" {'cpus':>12}"
    header += f" {'longdiv':>8} {'peak MB':>7}"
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
            # The limit and longdiv alternate, so that both meet the same state of the machine;
            # so do the modes of --cpus.
            walls, peaks, limits, big_limits, against_walls = ({m[0]: [] for m in modes}
                                                               for _ in range(5))
            busy = BusyProcessor(processors[1]) if spinning else None
            if busy:
                busy.__enter__()
            for repetition in range(arguments.repeat):
                for mode, prefix, limit_prefix in modes:
                    PREFIX[:] = prefix
                    LIMIT_PREFIX[:] = limit_prefix
                    if limit:
                        limits[mode].append(run_limit(limit, places))
                        big_limits[mode].append(run_limit(limit, places, 1 << 20))
                    digest = arguments.same_bytes and repetition == 0
                    wall, peak, bytes_seen = run_longdiv(arguments.binary, top, bottom, places,
                                                         digest=digest)
                    walls[mode].append(wall)
                    peaks[mode].append(peak)
                    if arguments.against:
                        other = run_longdiv(arguments.against, top, bottom, places,
                                            arguments.against_env, digest=digest)
                        against_walls[mode].append(other[0])
                        if digest and other[2] != bytes_seen:
                            print(f"{division} {places}: the other build wrote other bytes")
            if busy:
                busy.__exit__()
            for mode, _, _ in modes:
                wall, peak = min(walls[mode]), max(peaks[mode])
                rate = places / wall if wall > 0 else float("inf")
                line = f"{division:>8} {places:>10}"
                if shown_modes:
                    line += f" {mode:>12}"
                line += f" {millions(rate):>8} {peak / 1024:>7.1f}"
                if small_places:
                    line += f" {small_peak / 1024:>6.1f}"
                if limit:
                    limit_rate = places / min(limits[mode])
                    line += f" {millions(limit_rate):>8} {rate / limit_rate:>8.2f}"
                    big_rate = places / min(big_limits[mode])
                    line += f" {millions(big_rate):>8} {rate / big_rate:>7.2f}"
                if arguments.against:
                    against_rate = places / min(against_walls[mode])
                    line += f" {millions(against_rate):>8} {rate / against_rate:>5.2f}"
                if bare:
                    line += f" {rate / bare:>7.2f}"
                if mode != modes[-1][0]:
                    print(line, flush=True)
            if arguments.compare:
                dwall, dpeak = run_decimal(top, bottom, places)
                line += f" {millions(places / dwall):>8} {dpeak / 1024:>5.0f} {rate * dwall / places:>5.1f}"
                if have_bc:
                    bwall, bpeak = run_bc(top, bottom, places)
                    line += f" {millions(places / bwall):>8} {bpeak / 1024:>5.0f} {rate * bwall / places:>5.1f}"
            print(line, flush=True)


if __name__ == "__main__":
    main()
