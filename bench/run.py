#!/usr/bin/env python3
"""Benchmarks lead-echo against the floor and its peers, side by side.

Installs what it needs first (bench/prerequisites.sh). Builds lead-echo
in Release three times (build-bench/: the default, with the C library
linked in; build-bench-shared/: the distribution build, with shared
libraries; build-bench-musl/: the tarballs' static build on musl), the
floor, the exec floor (a static program that only exits: the cost of
starting any program, timed on the small inputs alone) and the naive peer,
and generates the inputs. The peers are what a
user would reach for instead: `cat` (a raw copy that does not flush per
line, the speed limit of a copy), `grep --line-buffered ^` and
`mawk -W interactive 'NR>1'` (both flush every line); a peer that is not
installed is left out of the table. For each input it prints one row per
program: wall time relative to the floor, to `cat` and to the exec floor
(hyperfine's median over runs taken in turns, pinned to one core),
user-space instructions for the whole run and per echoed line with
start-up (the first input, the number alone) subtracted (callgrind), page
faults (perf stat), system calls and writes per line
(strace -c, on inputs of up to 2 x 10^5 lines), the reads of the input and
their average size (strace), and peak memory (/usr/bin/time). One input is
a named pipe, fed one long line by the generator for every run: there only
wall time and peak memory are measured, the wall time by this script
around each run. A program whose first run on an input is longer than a
minute is not measured further on it. Below the table, the tarballs'
program against the default build on the small file, and a line for each
goal (GOALS below): its value in the run, met or missed. Fails unless each
lead-echo build writes standard output once per line on every file that
strace counts whose lines, their line feeds included, are at most 1 MiB:
what the man page promises.

Prints each row as it is measured, then writes the table, with the date
and the machine, into docs/performance.md between its lines
`<!-- bench:begin -->` and `<!-- bench:end -->`, and draws wall time
against `cat` and peak memory as an SVG chart (bench/chart.py, with
Debian's python3-matplotlib): docs/performance.svg. With --tiny both go to
build-bench/ instead, the page as a copy of docs/performance.md.

usage: bench/run.py [--tiny]   (--tiny: small inputs and few runs, for CI: a
       check of the writes per line and of this script)
"""
import collections
import datetime
import json
import os
import platform
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build-bench"
MIB = 1 << 20
# Every system call stops a process under strace -c: a million of them take
# minutes, and the counts per line are already steady at 10^5 lines, which
# this limit lets through, with the rest of the number's line.
MAX_LINES_UNDER_STRACE = 2 * 10**5
# A program whose first run on an input takes longer than this (mawk's
# handling of one long line grows with the square of its length: about 30 s
# at 16 MiB, hours at 256 MiB) is shown as slower than it and left out of
# that input's other measures.
TIME_LIMIT_SECONDS = 60

# The longest line, its line feed included, that the man page promises goes
# to standard output in one write.
ONE_WRITE_LINE_BYTES = MIB
# The programs that keep that promise: every build of lead-echo.
ONE_WRITE_PROGRAMS = ("lead-echo", "lead-echo, musl", "lead-echo, shared")
# The inputs whose run is mostly start-up, on which the exec floor is timed.
STARTUP_INPUTS = ("the number alone", "small file")

# The interpreter that Debian's python3-matplotlib is installed for, which
# draws the chart.
DEBIAN_PYTHON = "/usr/bin/python3"

PAGE = ROOT / "docs" / "performance.md"
BLOCK_BEGIN = "<!-- bench:begin -->"
BLOCK_END = "<!-- bench:end -->"

# The programs lead-echo is measured against, each with its command line,
# run in the input's folder. `cat` is the reference of the second column.
PEERS = {"cat": ["cat", "102.txt"],
         "grep --line-buffered": ["grep", "--line-buffered", "^", "102.txt"],
         "mawk -W interactive": ["mawk", "-W", "interactive", "NR>1", "102.txt"]}

# The table's columns, in order: each one's heading, and the key of its cell
# in a row's measures. A row shows "-" for a key it has no measure of.
COLUMNS = [("input", "input"), ("program", "program"),
           ("wall time (x floor)", "wall_against_floor"), ("wall time (x cat)", "wall_against_cat"),
           ("wall time (x exec floor)", "wall_against_exec_floor"),
           ("instructions, whole run", "instructions"), ("instructions / line", "instructions_per_line"),
           ("page faults", "page_faults"),
           ("system calls / line", "calls_per_line"),
           ("writes to standard output / line", "writes_per_line"),
           ("reads of input", "reads"), ("average read of input", "average_read"),
           ("peak memory", "peak_memory")]


def install_prerequisites():
    if subprocess.run(["bash", ROOT / "bench" / "prerequisites.sh"]).returncode != 0:
        sys.exit(1)


def cmake_build(folder, *options):
    subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF", *options], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "-j", str(len(os.sched_getaffinity(0)))],
                   check=True, stdout=subprocess.DEVNULL)


def native_architecture():
    """Debian's name of the build machine's architecture, the row of
    cmake/architectures.tsv that the musl build is made for."""
    return subprocess.run(["bash", "-c", "source cmake/architectures.sh && "
                           "architecture_column debian native"], cwd=ROOT, check=True,
                          capture_output=True, text=True).stdout.strip()


def build():
    """Returns each program's command line, run in the input's folder."""
    shared = BUILD.with_name(BUILD.name + "-shared")
    musl = BUILD.with_name(BUILD.name + "-musl")
    cmake_build(BUILD, "-DLEAD_ECHO_BENCH=ON")
    cmake_build(shared, "-DLEAD_ECHO_SHARED_RUNTIME=ON")
    cmake_build(musl, "--toolchain", ROOT / "cmake" / "linux-musl.cmake",
                f"-DLEAD_ECHO_TARGET={native_architecture()}")
    programs = {"floor": [str(BUILD / "bench" / "floor")],
                "exec floor": [str(BUILD / "bench" / "exec_floor")],
                "lead-echo": [str(BUILD / "lead-echo")],
                "lead-echo, musl": [str(musl / "lead-echo")],
                "lead-echo, shared": [str(shared / "lead-echo")],
                "naive": [str(BUILD / "bench" / "naive")]}
    for name, argv in PEERS.items():
        if shutil.which(argv[0]) is None:
            print(f"{argv[0]} is not installed: {name} is left out", flush=True)
        else:
            programs[name] = argv
    return programs


def make_input(name, lines, max_length, huge_line_bytes):
    folder = BUILD / "data" / name
    folder.mkdir(parents=True, exist_ok=True)
    with open(folder / "102.txt", "wb") as out:
        subprocess.run([BUILD / "bench" / "generate_input", str(lines), str(max_length),
                        str(huge_line_bytes)], check=True, stdout=out)
    return folder


def copy_input(name, source):
    folder = BUILD / "data" / name
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(source, folder / "102.txt")
    return folder


def named_pipe_input(name):
    folder = BUILD / "data" / name
    folder.mkdir(parents=True, exist_ok=True)
    fifo = folder / "102.txt"
    if fifo.exists() and not fifo.is_fifo():
        fifo.unlink()
    if not fifo.exists():
        os.mkfifo(fifo)
    return folder


def start_feed(case):
    """Starts the generator writing one long line into the case's named
    pipe; it blocks until the measured program opens the pipe."""
    generator = BUILD / "bench" / "generate_input"
    return subprocess.Popen(["sh", "-c", 'exec "$0" "$@" >102.txt', generator, "0", "0",
                             str(case.fifo_bytes)], cwd=case.folder)


def end_feed(feed):
    """Waits for the generator, which a program that stopped reading early
    leaves blocked on the pipe."""
    try:
        feed.wait(5)
    except subprocess.TimeoutExpired:
        feed.kill()
        feed.wait()


def fed(case, measure):
    """Runs `measure()` while the case's named pipe, if it has one, is fed."""
    if not case.fifo_bytes:
        return measure()
    feed = start_feed(case)
    try:
        return measure()
    finally:
        end_feed(feed)


def drain(stream):
    while stream.read(MIB):
        pass


def run_quietly(command, folder, timeout=None):
    """Runs `command` in `folder` and returns its standard error, or None
    when it ran past `timeout` seconds and was killed. Standard output goes
    into a pipe that is read and discarded, never to /dev/null, where grep,
    for one, writes nothing at all."""
    errors = []
    timed_out = False
    with subprocess.Popen(command, cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE) as child:
        readers = [threading.Thread(target=drain, args=(child.stdout,)),
                   threading.Thread(target=lambda: errors.append(child.stderr.read().decode()))]
        for reader in readers:
            reader.start()
        try:
            child.wait(timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
            child.kill()
            child.wait()
        for reader in readers:
            reader.join()
    if timed_out:
        return None
    if child.returncode != 0:
        raise subprocess.CalledProcessError(child.returncode, command, stderr=errors[0])
    return errors[0]


def within_time_limit(argv, case):
    return fed(case, lambda: run_quietly(["taskset", "-c", pinned_cpu(), *argv], case.folder,
                                         timeout=TIME_LIMIT_SECONDS)) is not None


def pinned_cpu():
    return str(max(os.sched_getaffinity(0)))


def wall_medians(programs, folder, rounds, runs_per_round, warmup):
    """Median wall time of each program. The programs take turns, a few runs
    each, for several rounds, so that a slow spell of a shared machine falls
    on all of them alike rather than on whichever ran then. hyperfine itself
    is pinned, and the programs inherit its core, so that no wrapper's start
    is timed with them."""
    cpu = pinned_cpu()
    report = folder / "hyperfine.json"
    commands = [shlex.join(argv) for argv in programs.values()]
    times = {name: [] for name in programs}
    for _ in range(rounds):
        run_quietly(["taskset", "-c", cpu, "hyperfine", "-N", "--style", "none", "--output=pipe",
                     "--warmup", str(warmup), "--runs", str(runs_per_round), "--export-json", report,
                     *commands], folder)
        for name, result in zip(programs, json.loads(report.read_text())["results"]):
            times[name] += result["times"]
    return {name: statistics.median(samples) for name, samples in times.items()}


def fed_wall_medians(programs, case, rounds, runs_per_round):
    """Median wall time of each program on a named pipe, timed here around
    each run, as hyperfine cannot start the pipe's writer for each run. The
    runs take about a second, which leaves the few milliseconds of starting
    a process out of the picture."""
    cpu = pinned_cpu()
    times = {name: [] for name in programs}
    for _ in range(rounds):
        for name, argv in programs.items():
            for _ in range(runs_per_round):
                feed = start_feed(case)
                start = time.perf_counter()
                run_quietly(["taskset", "-c", cpu, *argv], case.folder)
                times[name].append(time.perf_counter() - start)
                end_feed(feed)
    return {name: statistics.median(samples) for name, samples in times.items()}


def instructions(argv, folder):
    log = run_quietly(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *argv],
                      folder)
    return int(re.search(r"Collected : (\d+)", log).group(1))


def page_faults(argv, folder):
    """The page faults of a run, from its exec on: perf stat's mean of five."""
    counts = folder / "perf-stat.txt"
    run_quietly(["perf", "stat", "-e", "page-faults", "-x", ",", "-r", "5", "-o", counts, "--",
                 *argv], folder)
    return int(re.search(r"^(\d+),[^,]*,page-faults", counts.read_text(), re.MULTILINE).group(1))


def syscall_count(argv, folder):
    summary = folder / "strace-summary.txt"
    run_quietly(["strace", "-f", "-c", "-o", summary, *argv], folder)
    total = re.search(r"^100\.00\s+\S+\s+(?:\S+\s+)?(\d+)\s+(?:\d+\s+)?total$",
                      summary.read_text(), re.MULTILINE)
    return int(total.group(1))


def traced_io(argv, folder, with_writes):
    """Returns the sizes of the reads of the input, the last one's at its
    end among them, and the number of writes to standard output (None
    unless `with_writes`)."""
    trace = folder / "strace-io.txt"
    calls = "read,write,writev" if with_writes else "read"
    run_quietly(["strace", "-f", "--seccomp-bpf", "-y", "-e", f"trace={calls}", "-o", trace, *argv],
                folder)
    text = trace.read_text()
    sizes = [int(m.group(1)) for m in re.finditer(r"read\(\d+<[^>]*102\.txt>.*= (\d+)$", text,
                                                    re.MULTILINE)]
    writes = len(re.findall(r"^(?:\d+ +)?writev?\(1<", text, re.MULTILINE)) if with_writes else None
    return sizes, writes


def kib_or_bytes(size):
    return f"{size / 1024:.0f} KiB" if size >= 1024 else f"{size:.0f} B"


def peak_memory_mib(argv, case):
    log = fed(case, lambda: run_quietly(["/usr/bin/time", "-f", "%M", *argv], case.folder))
    return int(log.strip().splitlines()[-1]) / 1024


def machine():
    model = "unknown CPU"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    compiler = subprocess.run(["g++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    return f"{model}, {os.cpu_count()} CPUs, Linux {platform.release()}, {compiler}"


# An input and how it is measured: `echoed_lines` counts the rest of the
# number's line too; `longest_line` is the longest line's length, its line
# feed included; `per_line` says whether counts per line mean anything (not
# for a few lines, nor for one huge one); `fifo_bytes` is the length of the
# line fed into a named pipe for each run, 0 for a file.
Case = collections.namedtuple(
    "Case", "name folder echoed_lines longest_line per_line rounds runs_per_round fifo_bytes")


def generated(name, lines, max_length, huge_line_bytes, rounds, runs_per_round):
    """The generator's input: the number's line, `lines` lines of up to
    `max_length` letters, and one of `huge_line_bytes`, its line feed
    not counted, when that is not 0."""
    folder = make_input(name.replace(" ", "-"), lines, max_length, huge_line_bytes)
    echoed_lines = 1 + lines + (1 if huge_line_bytes else 0)  # the huge line comes last
    longest_line = max(len("42\n"), max_length + 1 if lines else 0,
                       huge_line_bytes + 1 if huge_line_bytes else 0)
    return Case(name, folder, echoed_lines, longest_line, lines > 0, rounds, runs_per_round, 0)


def fed_line(name, line_bytes, rounds, runs_per_round):
    folder = named_pipe_input(name.replace(" ", "-"))
    return Case(name, folder, 2, line_bytes + 1, False, rounds, runs_per_round, line_bytes)


def small_file(rounds, runs_per_round):
    folder = copy_input("small-file", ROOT / "examples" / "102.txt")
    lines = (folder / "102.txt").read_bytes().split(b"\n")
    return Case("small file", folder, len(lines), max(len(line) + 1 for line in lines), False,
                rounds, runs_per_round, 0)


# The goals, each one checked on the rows of the inputs and programs it
# names: what it measures, that measure of a row (r, a program's measures)
# given the measures of every program on the same input (on), and the
# most that meets it.
Goal = collections.namedtuple("Goal", "inputs programs measure value most")
BUILDS = ("lead-echo", "lead-echo, shared")
GOALS = [
    Goal(("small file",), ("lead-echo",), "wall time against cat",
         lambda r, on: r["wall"] / on["cat"]["wall"], 1.0),
    Goal(("small file",), ("lead-echo",), "instructions against cat's",
         lambda r, on: r["instructions"] / on["cat"]["instructions"], 0.25),
    Goal(("small file",), ("lead-echo, shared",), "wall time against cat",
         lambda r, on: r["wall"] / on["cat"]["wall"], 1.25),
    Goal(("small file",), ("lead-echo, shared",), "instructions against cat's",
         lambda r, on: r["instructions"] / on["cat"]["instructions"], 0.5),
    Goal(("256 MiB line",), BUILDS, "wall time against cat",
         lambda r, on: r["wall"] / on["cat"]["wall"], 1.0),
    Goal(("256 MiB line", "1 GiB line, named pipe"), BUILDS, "peak memory, MiB",
         lambda r, on: r["peak"], 2.5),
    Goal(("1e4 lines", "1e5 lines", "1e6 lines"), BUILDS, "wall time against the floor",
         lambda r, on: r["wall"] / on["floor"]["wall"], 1.03),
    Goal(("small file",), ("lead-echo, musl",), "instructions, thousands",
         lambda r, on: r["instructions"] / 1000, 10),
    Goal(("small file",), ("lead-echo, musl",), "page faults",
         lambda r, on: r["page_faults"], 10),
    Goal(("small file",), ("lead-echo, musl",), "wall time against the default build",
         lambda r, on: r["wall"] / on["lead-echo"]["wall"], 0.9),
]


def goal_lines(results):
    """One line per goal and row measured: its value in this run, and met or
    missed. results holds each input's measures, by program."""
    lines = []
    for goal in GOALS:
        for case in goal.inputs:
            for name in goal.programs:
                if case not in results or name not in results[case]:
                    continue
                try:
                    value = goal.value(results[case][name], results[case])
                except (KeyError, TypeError):
                    lines.append(f"- missed: {case}, `{name}`: {goal.measure} not measured, "
                                 f"at most {goal.most}")
                    continue
                verdict = "met" if value <= goal.most else "missed"
                shown = value if isinstance(value, int) else f"{value:.3f}"
                lines.append(f"- {verdict}: {case}, `{name}`: {goal.measure} {shown}, "
                             f"at most {goal.most}")
    return lines


def table_row(cells):
    return "|" + "|".join(f" {cell} " if cell else " " for cell in cells) + "|"


def table_heading():
    return [table_row(heading for heading, _ in COLUMNS), "|" + "---|" * len(COLUMNS)]


def measures_row(measures):
    return table_row(measures.get(key, "-") for _, key in COLUMNS)


def not_measured_row(case, name):
    """A program over the time limit: its first run's note, and no measure."""
    cells = [case.name, name, f"first run over {TIME_LIMIT_SECONDS} s, not measured"]
    return table_row(cells + [""] * (len(COLUMNS) - len(cells)))


def wall_against(walls, name, reference):
    """The program's wall time over the reference's, or None when the
    reference was not timed (not installed, or over the time limit)."""
    return walls[name] / walls[reference] if reference in walls else None


def measured(case, name, argv, walls, startup_instructions):
    """A row's measures: on a file every one, on a named pipe wall time and
    peak memory only. Returns them with the peak memory in MiB and the
    instructions of the whole run (None on a named pipe)."""
    measures = {"input": case.name, "program": name}
    for reference in ("floor", "cat", "exec floor"):
        ratio = wall_against(walls, name, reference)
        if ratio is not None:
            measures[f"wall_against_{reference.replace(' ', '_')}"] = f"{ratio:.2f}"
    total = None
    if not case.fifo_bytes:
        total = instructions(argv, case.folder)
        measures["instructions"] = f"{total / 1000:,.1f}k" if total < 10**4 else \
            f"{total / 1000:,.0f}k"
        measures["page_faults"] = f"{page_faults(argv, case.folder)}"
        if case.per_line:
            measures["instructions_per_line"] = \
                f"{max(0, total - startup_instructions) / case.echoed_lines:.0f}"
        counted = case.echoed_lines <= MAX_LINES_UNDER_STRACE
        reads, writes = traced_io(argv, case.folder, with_writes=counted)
        if counted:
            measures["calls_per_line"] = \
                f"{syscall_count(argv, case.folder) / case.echoed_lines:.3f}"
            measures["writes_per_line"] = f"{writes / case.echoed_lines:.3f}"
            if (name in ONE_WRITE_PROGRAMS and case.longest_line <= ONE_WRITE_LINE_BYTES
                    and writes != case.echoed_lines):
                sys.exit(f"{name} on {case.name}: {writes} writes to standard output for "
                         f"{case.echoed_lines} lines of at most {case.longest_line} bytes, "
                         "not one a line")
        measures["reads"] = f"{len(reads)}"
        measures["average_read"] = kib_or_bytes(sum(reads) / len(reads) if reads else 0)
    peak = peak_memory_mib(argv, case)
    measures["peak_memory"] = f"{peak:.1f} MiB"
    return measures, peak, total


def with_block(page, block):
    """The page's text with `block` (lines) between its marker lines, which
    it must have once each, in order."""
    lines = page.split("\n")
    if lines.count(BLOCK_BEGIN) != 1 or lines.count(BLOCK_END) != 1 or \
            lines.index(BLOCK_BEGIN) > lines.index(BLOCK_END):
        sys.exit(f"{PAGE.relative_to(ROOT)} has not one line {BLOCK_BEGIN} and, after it, "
                 f"one line {BLOCK_END}, between which the figures go")
    return "\n".join(lines[:lines.index(BLOCK_BEGIN) + 1] + block + lines[lines.index(BLOCK_END):])


def main():
    tiny = "--tiny" in sys.argv[1:]
    install_prerequisites()
    with_block(PAGE.read_text(), [])  # before the measures, which take minutes
    programs = build()
    # The number alone is the start-up that the instructions per line leave
    # out, so it comes first. Its runs and the small file's each take about
    # a millisecond: many of them.
    if tiny:
        cases = [generated("the number alone", 0, 0, 0, 1, 20), small_file(1, 20),
                 generated("1e3 lines", 10**3, 80, 0, 1, 3),
                 generated("1 MiB line", 0, 0, ONE_WRITE_LINE_BYTES - 1, 1, 3),
                 fed_line("4 MiB line, named pipe", 4 * MIB, 1, 1)]
    else:
        cases = [generated("the number alone", 0, 0, 0, 20, 50), small_file(20, 50),
                 generated("1e4 lines", 10**4, 80, 0, 8, 5),
                 generated("1e5 lines", 10**5, 80, 0, 8, 5),
                 generated("1e6 lines", 10**6, 80, 0, 8, 5),
                 generated("256 MiB line", 0, 0, 256 * MIB, 8, 5),
                 fed_line("1 GiB line, named pipe", 1024 * MIB, 3, 3)]

    run = "`python3 bench/run.py --tiny`" if tiny else "`python3 bench/run.py`"
    block = [f"One run of {run} on {datetime.date.today().isoformat()}, each program pinned to "
             "one CPU of this machine:", "", f"Machine: {machine()}", ""]
    rows = table_heading()
    print(*block, *rows, sep="\n", flush=True)
    startup = {}
    chart_points = []
    goal = []
    results = collections.defaultdict(dict)
    for case in cases:
        runs = {name: argv for name, argv in programs.items()
                if name != "exec floor" or case.name in STARTUP_INPUTS}
        timed = {name: argv for name, argv in runs.items() if within_time_limit(argv, case)}
        if case.fifo_bytes:
            walls = fed_wall_medians(timed, case, case.rounds, case.runs_per_round)
        else:
            walls = wall_medians(timed, case.folder, case.rounds, case.runs_per_round, warmup=1)
        for name, argv in runs.items():
            if name not in timed:
                row = not_measured_row(case, name)
                results[case.name][name] = {}
            else:
                measures, peak, total = measured(case, name, argv, walls, startup.get(name))
                results[case.name][name] = {
                    "wall": walls[name], "instructions": total, "peak": peak,
                    "page_faults": int(measures["page_faults"]) if "page_faults" in measures
                    else None}
                if case is cases[0]:
                    startup[name] = total
                row = measures_row(measures)
                if case.name == "small file" and name == "lead-echo, musl":
                    goal = [f"On the small file, the tarballs' program (`lead-echo, musl`) takes "
                            f"{walls[name] / walls['lead-echo']:.2f}x the time of the default "
                            f"build on glibc (`lead-echo`) and "
                            f"{walls[name] / walls['exec floor']:.2f}x the exec floor's, with "
                            f"{measures['instructions']} instructions and "
                            f"{measures['page_faults']} page faults."]
                against_cat = wall_against(walls, name, "cat")
                if against_cat is not None:
                    chart_points.append({"input": case.name, "program": name,
                                         "wall_against_cat": against_cat, "peak_mib": peak})
            rows.append(row)
            print(row, flush=True)
    page = BUILD / "performance.md" if tiny else PAGE
    goals = goal_lines(results)
    print(*goals, sep="\n")
    page.write_text(with_block(PAGE.read_text(), block + rows + [""] + goal + [""] + goals))
    print(f"figures: {page}")
    points = BUILD / "chart-points.json"
    points.write_text(json.dumps(chart_points, indent=1) + "\n")
    chart = BUILD / "performance.svg" if tiny else ROOT / "docs" / "performance.svg"
    subprocess.run([DEBIAN_PYTHON, ROOT / "bench" / "chart.py", points, chart], check=True)
    print(f"chart: {chart}")


if __name__ == "__main__":
    main()
