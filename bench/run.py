#!/usr/bin/env python3
"""Benchmarks lead-echo against the floor and the naive peer, side by side.

Builds the three programs in Release (build-bench/), generates the inputs,
then for each input prints one row per program: wall time relative to the
floor (hyperfine's median of 40 runs taken in turns, pinned to one core),
user-space instructions per echoed line with start-up subtracted
(callgrind), system calls and writes per line (strace -c, up to 10^5
lines), the average size of a read of the input (strace), and peak memory
(/usr/bin/time). Writes the table to build-bench/results.md as well.

usage: bench/run.py [--tiny]   (--tiny: small inputs and few runs, for CI)
"""
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build-bench"
MIB = 1 << 20
# Every system call stops a process under strace -c: a million of them take
# minutes, and the counts per line are already steady at 10^5 lines.
MAX_LINES_UNDER_STRACE = 10**5

# Tools, and the Debian package of each.
TOOLS = {"hyperfine": "hyperfine", "valgrind": "valgrind", "strace": "strace",
         "/usr/bin/time": "time", "taskset": "util-linux", "cmake": "cmake", "g++": "g++"}


def ensure_tools():
    missing = sorted({pkg for tool, pkg in TOOLS.items() if shutil.which(tool) is None})
    if not missing:
        return
    if os.geteuid() != 0 or shutil.which("apt-get") is None:
        sys.exit(f"missing Debian packages: {' '.join(missing)}")
    print(f"installing: {' '.join(missing)}", flush=True)
    subprocess.run(["apt-get", "update", "-qq"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["apt-get", "install", "-y", "-qq", *missing], check=True,
                   stdout=subprocess.DEVNULL, env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DLEAD_ECHO_BENCH=ON", "-DBUILD_TESTING=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", str(os.cpu_count() or 1)], check=True,
                   stdout=subprocess.DEVNULL)
    return {"floor": BUILD / "bench" / "floor", "lead-echo": BUILD / "lead-echo",
            "naive": BUILD / "bench" / "naive"}


def make_input(name, lines, max_length, huge_line_bytes):
    folder = BUILD / "data" / name
    folder.mkdir(parents=True, exist_ok=True)
    with open(folder / "102.txt", "wb") as out:
        subprocess.run([BUILD / "bench" / "generate_input", str(lines), str(max_length),
                        str(huge_line_bytes)], check=True, stdout=out)
    return folder


def run_quietly(command, folder):
    return subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True).stderr


def wall_medians(programs, folder, rounds, runs_per_round, warmup):
    """Median wall time of each program. The programs take turns, a few runs
    each, for several rounds, so that a slow spell of a shared machine falls
    on all of them alike rather than on whichever ran then."""
    cpu = str(max(os.sched_getaffinity(0)))
    report = folder / "hyperfine.json"
    commands = [f"taskset -c {cpu} {path}" for path in programs.values()]
    times = {name: [] for name in programs}
    for _ in range(rounds):
        run_quietly(["hyperfine", "-N", "--style", "none", "--warmup", str(warmup),
                     "--runs", str(runs_per_round), "--export-json", report, *commands], folder)
        for name, result in zip(programs, json.loads(report.read_text())["results"]):
            times[name] += result["times"]
    return {name: statistics.median(samples) for name, samples in times.items()}


def instructions(path, folder):
    log = run_quietly(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", path], folder)
    return int(re.search(r"Collected : (\d+)", log).group(1))


def syscall_count(path, folder):
    summary = folder / "strace-summary.txt"
    run_quietly(["strace", "-f", "-c", "-o", summary, path], folder)
    total = re.search(r"^100\.00\s+\S+\s+(?:\S+\s+)?(\d+)\s+(?:\d+\s+)?total$",
                      summary.read_text(), re.MULTILINE)
    return int(total.group(1))


def traced_io(path, folder, with_writes):
    """Returns the average size of a read of the input, and the number of
    writes to standard output (None unless `with_writes`)."""
    trace = folder / "strace-io.txt"
    calls = "read,write,writev" if with_writes else "read"
    run_quietly(["strace", "-f", "--seccomp-bpf", "-y", "-e", f"trace={calls}", "-o", trace, path],
                folder)
    text = trace.read_text()
    sizes = [int(m.group(1)) for m in re.finditer(r"read\(\d+<[^>]*102\.txt>.*= (\d+)$", text,
                                                    re.MULTILINE)]
    writes = len(re.findall(r"^(?:\d+ +)?writev?\(1<", text, re.MULTILINE)) if with_writes else None
    return (sum(sizes) / len(sizes) if sizes else 0), writes


def peak_memory_mib(path, folder):
    log = run_quietly(["/usr/bin/time", "-f", "%M", path], folder)
    return int(log.strip().splitlines()[-1]) / 1024


def machine():
    model = "unknown CPU"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    compiler = subprocess.run(["g++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    return f"{model}, {os.cpu_count()} CPUs, Linux {platform.release()}, {compiler}"


def main():
    tiny = "--tiny" in sys.argv[1:]
    ensure_tools()
    programs = build()
    if tiny:
        cases = [("1e3 lines", 10**3, 80, 0), ("1 MiB line", 0, 0, MIB)]
        rounds, runs_per_round, warmup = 1, 3, 1
    else:
        cases = [("1e4 lines", 10**4, 80, 0), ("1e5 lines", 10**5, 80, 0),
                 ("1e6 lines", 10**6, 80, 0), ("256 MiB line", 0, 0, 256 * MIB)]
        rounds, runs_per_round, warmup = 8, 5, 1

    startup_folder = make_input("startup", 0, 0, 0)
    startup = {name: instructions(path, startup_folder) for name, path in programs.items()}

    rows = ["| input | program | wall time (x floor) | instructions / line | system calls / line "
            "| writes to standard output / line | average read of input | peak memory |",
            "|---|---|---|---|---|---|---|---|"]
    for case, lines, max_length, huge_line_bytes in cases:
        print(f"== {case}", flush=True)
        folder = make_input(case.replace(" ", "-"), lines, max_length, huge_line_bytes)
        # The rest of the number's line is echoed first, the huge line last.
        echoed_lines = 1 + lines + (1 if huge_line_bytes else 0)
        walls = wall_medians(programs, folder, rounds, runs_per_round, warmup)
        for name, path in programs.items():
            if huge_line_bytes:
                per_line = "-"  # one line: instructions per line say nothing here
            else:
                per_line = f"{(instructions(path, folder) - startup[name]) / echoed_lines:.0f}"
            counted = lines <= MAX_LINES_UNDER_STRACE
            average_read, writes = traced_io(path, folder, with_writes=counted)
            calls_per_line = f"{syscall_count(path, folder) / echoed_lines:.3f}" if counted else "-"
            writes_per_line = f"{writes / echoed_lines:.3f}" if counted else "-"
            rows.append(f"| {case} | {name} | {walls[name] / walls['floor']:.2f} | {per_line} "
                        f"| {calls_per_line} | {writes_per_line} "
                        f"| {average_read / 1024:.0f} KiB "
                        f"| {peak_memory_mib(path, folder):.1f} MiB |")

    table = "\n".join([f"Machine: {machine()}", "", *rows])
    (BUILD / "results.md").write_text(table + "\n")
    print(table)


if __name__ == "__main__":
    main()
