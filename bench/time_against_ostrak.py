#!/usr/bin/env python3
"""Times companion programs against ostrak itself, as whole processes.

    time_against_ostrak.py --workloads DIR --results DIR --runs N \
        --target-workload NAME --max-ratio R --report FILE \
        PROGRAM=ARGV [PROGRAM=ARGV ...]

Each ARGV is a command line split at blanks, run in the workload's
directory; "{name}" in it stands for the workload's name. The first
PROGRAM is the base (ostrak). Standard output and standard error go to
/dev/null. Every workload (dense, then annotated) takes RUNS turns of all
programs, after three warm-up turns; the best and median wall and CPU
(user and system) times are printed with their ratios to the base's, and
the ratios on the target workload are checked against the limit. The
table goes to standard output and to FILE.
"""
import argparse
import os
import statistics
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--workloads", required=True)
parser.add_argument("--results", required=True)
parser.add_argument("--runs", type=int, default=40)
parser.add_argument("--target-workload", required=True)
parser.add_argument("--max-ratio", type=float, required=True)
parser.add_argument("--report", required=True)
parser.add_argument("programs", nargs="+")
args = parser.parse_args()

programs = []
for item in args.programs:
    name, _, command = item.partition("=")
    programs.append((name, command.split()))
base = programs[0][0]
null = os.open(os.devnull, os.O_WRONLY)


def run_once(argv, directory):
    os.chdir(directory)
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"time_against_ostrak.py: {' '.join(argv)} failed")
    return wall, usage.ru_utime + usage.ru_stime


lines = []
load = open("/proc/loadavg").read().split()[:3]
lines.append(f"Whole processes, best and median of {args.runs} runs in turns "
             f"(load average {' '.join(load)} on {os.cpu_count()} CPUs)")
lines.append("")
lines.append("%-10s %-14s %10s %10s %10s %10s %8s %8s" % ("workload", "program", "wall ms", "median",
                                                         "cpu ms", "median", "x wall", "x cpu"))
verdicts = []
for workload in ["dense", "annotated"]:
    directory = os.path.join(args.workloads, workload)
    commands = [(p, [word.replace("{name}", workload) for word in argv]) for p, argv in programs]
    wall = {p: [] for p, _ in commands}
    cpu = {p: [] for p, _ in commands}
    for turn in range(args.runs + 3):
        for program, argv in commands:
            w, c = run_once(argv, directory)
            if turn >= 3:
                wall[program].append(w)
                cpu[program].append(c)
    base_wall, base_cpu = min(wall[base]), min(cpu[base])
    for program, _ in commands:
        best_wall, best_cpu = min(wall[program]), min(cpu[program])
        lines.append("%-10s %-14s %10.2f %10.2f %10.2f %10.2f %8.2f %8.2f" % (
            workload, program, best_wall * 1e3, statistics.median(wall[program]) * 1e3,
            best_cpu * 1e3, statistics.median(cpu[program]) * 1e3, best_wall / base_wall,
            best_cpu / base_cpu))
        if workload == args.target_workload and program != base:
            verdicts.append((program, best_wall / base_wall, best_cpu / base_cpu))
lines.append("")
lines.append(f"Target ({args.target_workload} workload, best of the runs, against {base}'s own run)")
for program, by_wall, by_cpu in verdicts:
    ok = by_wall < args.max_ratio
    lines.append("  %-14s %.2f x wall, %.2f x cpu (under %g x)  %s"
                 % (program, by_wall, by_cpu, args.max_ratio, "met" if ok else "MISSED"))
text = "\n".join(lines)
print(text)
with open(args.report, "w") as report:
    report.write(text + "\n")
