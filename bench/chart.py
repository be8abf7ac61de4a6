#!/usr/bin/python3
"""Draws the benchmark's figures as one SVG chart: for each input, the wall
time of each program against `cat`'s, and its peak memory, both on a log
scale. Reads the points that bench/run.py writes (a JSON list of input,
program, wall_against_cat and peak_mib), and needs Debian's
python3-matplotlib. The same points always give the same bytes.

usage: bench/chart.py POINTS.json CHART.svg
"""
import json
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402  (after the back end is chosen)


def grouped_bars(axes, points, inputs, programs, key, label):
    width = 0.8 / len(programs)
    for i, program in enumerate(programs):
        values = {p["input"]: p[key] for p in points if p["program"] == program}
        xs = [j + (i - (len(programs) - 1) / 2) * width for j, name in enumerate(inputs)
              if name in values]
        axes.bar(xs, [values[name] for name in inputs if name in values], width, label=program)
    axes.set_yscale("log")
    axes.set_ylabel(label)
    axes.set_xticks(range(len(inputs)), inputs, rotation=15, ha="right")
    axes.grid(axis="y", which="both", linewidth=0.3)


def main():
    points_path, chart_path = sys.argv[1:3]
    with open(points_path) as points_file:
        points = json.load(points_file)
    inputs = list(dict.fromkeys(p["input"] for p in points))
    programs = list(dict.fromkeys(p["program"] for p in points))

    plt.rcParams["svg.hashsalt"] = "lead-echo"  # fixed ids, so the file is reproducible
    figure, (wall, memory) = plt.subplots(2, 1, figsize=(11, 9), constrained_layout=True)
    grouped_bars(wall, points, inputs, programs, "wall_against_cat", "wall time, x cat")
    wall.axhline(1.0, color="black", linewidth=0.8)
    wall.set_title("Wall time against cat (lower is faster)")
    grouped_bars(memory, points, inputs, programs, "peak_mib", "peak resident memory, MiB")
    memory.set_title("Peak memory")
    wall.legend(ncol=4, fontsize="small")
    figure.savefig(chart_path, metadata={"Date": None})


if __name__ == "__main__":
    main()
