#!/usr/bin/env bash
# Measures the annotation checker against the program itself, on the
# generated workloads: `ostrak` (the listing) and `ostrak-check` (the same
# analysis and every check of the annotation file), each a whole process,
# and requires that the checker finds nothing to report on either workload.
#
#   bench/run_check.sh [build-dir]        (default: build-bench)
#
# Environment:
#   RUNS        timed runs of each program per workload (default 40), taken
#               in turns after three warm-up turns; the best counts, the
#               median is shown beside it
#   NO_BUILD=1  use the build as it is
#
# The target: checking the annotated workload takes under 2 times ostrak's
# own run on it. Wall time and CPU time (user and system, of the process)
# are both shown: on a busy machine the CPU time is the steadier.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
runs="${RUNS:-40}"
max_ratio=2

if [[ "${NO_BUILD:-0}" != 1 ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTRAK_BENCH=ON -DOSTRAK_TESTS=OFF \
        >/dev/null
    cmake --build "$build" -j"$(nproc)" --target ostrak ostrak-check ostrak_workloads
fi

workloads="$build/bench/workloads"
results="$build/bench/results"
mkdir -p "$results"

for name in dense annotated; do
    dir="$workloads/$name"
    [[ -f "$dir/FIRMWARE.BIN" ]] || { echo "run_check.sh: no workload in $dir" >&2; exit 1; }
    if ! (cd "$dir" && "$build/ostrak-check" >"$results/$name.check.txt" 2>&1); then
        echo "run_check.sh: $name: ostrak-check reports findings (see $results/$name.check.txt)" >&2
        exit 1
    fi
    echo "$name: ostrak-check has nothing to report" >&2
done

python3 - "$build" "$workloads" "$results" "$runs" "$max_ratio" <<'PY'
import os, statistics, sys, time

build, workloads, results, runs, max_ratio = sys.argv[1:]
runs, max_ratio = int(runs), float(max_ratio)
null = os.open(os.devnull, os.O_WRONLY)


def commands(name):
    return {
        "ostrak": [f"{build}/ostrak"],
        # The listing and the diagnostics (there are none) go to /dev/null.
        "ostrak-check": [f"{build}/ostrak-check"],
    }


def run_once(argv, directory):
    os.chdir(directory)
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"run_check.sh: {' '.join(argv)} failed")
    return wall, usage.ru_utime + usage.ru_stime


lines = []
load = open("/proc/loadavg").read().split()[:3]
lines.append(f"Whole processes, best and median of {runs} runs in turns "
             f"(load average {' '.join(load)} on {os.cpu_count()} CPUs)")
lines.append("")
lines.append("%-10s %-14s %10s %10s %10s %10s %8s %8s" % ("workload", "program", "wall ms", "median",
                                                         "cpu ms", "median", "x wall", "x cpu"))
verdicts = []
for name in ["dense", "annotated"]:
    directory = os.path.join(workloads, name)
    wall = {p: [] for p in commands(name)}
    cpu = {p: [] for p in commands(name)}
    for turn in range(runs + 3):
        for program, argv in commands(name).items():
            w, c = run_once(argv, directory)
            if turn >= 3:
                wall[program].append(w)
                cpu[program].append(c)
    base_wall, base_cpu = min(wall["ostrak"]), min(cpu["ostrak"])
    for program in commands(name):
        best_wall, best_cpu = min(wall[program]), min(cpu[program])
        lines.append("%-10s %-14s %10.2f %10.2f %10.2f %10.2f %8.2f %8.2f" % (
            name, program, best_wall * 1e3, statistics.median(wall[program]) * 1e3, best_cpu * 1e3,
            statistics.median(cpu[program]) * 1e3, best_wall / base_wall, best_cpu / base_cpu))
        if name == "annotated" and program != "ostrak":
            verdicts.append((program, best_wall / base_wall, best_cpu / base_cpu))
lines.append("")
lines.append("Target (annotated workload, best of the runs, against ostrak's own run)")
for program, by_wall, by_cpu in verdicts:
    ok = by_wall < max_ratio
    lines.append("  %-14s %.2f x wall, %.2f x cpu (under %.0f x)  %s"
                 % (program, by_wall, by_cpu, max_ratio, "met" if ok else "MISSED"))
text = "\n".join(lines)
print(text)
open(os.path.join(results, "check_report.txt"), "w").write(text + "\n")
PY
