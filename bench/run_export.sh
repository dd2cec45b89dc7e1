#!/usr/bin/env bash
# Measures the source export against the program itself, on the generated
# workloads: `ostrak` (the listing), `ostrak-export` (the source) and
# `v8asm` (the source assembled back), each a whole process, and checks
# that the source assembles to the workload's image.
#
#   bench/run_export.sh [build-dir]        (default: build-bench)
#
# Environment:
#   RUNS        timed runs of each program per workload (default 40), taken
#               in turns after three warm-up turns; the best counts, the
#               median is shown beside it
#   NO_BUILD=1  use the build as it is
#
# The target: exporting and assembling back each take under 3 times
# ostrak's own run. Wall time and CPU time (user and system, of the
# process) are both shown: on a busy machine the CPU time is the steadier.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
runs="${RUNS:-40}"
max_ratio=3

if [[ "${NO_BUILD:-0}" != 1 ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTRAK_BENCH=ON -DOSTRAK_TESTS=OFF \
        >/dev/null
    cmake --build "$build" -j"$(nproc)" --target ostrak ostrak-export v8asm ostrak_workloads
fi

workloads="$build/bench/workloads"
results="$build/bench/results"
mkdir -p "$results"

for name in dense annotated; do
    dir="$workloads/$name"
    [[ -f "$dir/FIRMWARE.BIN" ]] || { echo "run_export.sh: no workload in $dir" >&2; exit 1; }
    # The workloads hold no patches: the analysed image is FIRMWARE.BIN.
    (cd "$dir" && "$build/ostrak-export" -o "$results/$name.asm")
    "$build/v8asm" "$results/$name.asm" -o "$results/$name.bin"
    cmp -s "$results/$name.bin" "$dir/FIRMWARE.BIN" ||
        { echo "run_export.sh: $name: the source does not assemble back to FIRMWARE.BIN" >&2; exit 1; }
    echo "$name: the source ($(wc -l <"$results/$name.asm") lines) assembles back to FIRMWARE.BIN" >&2
done

python3 - "$build" "$workloads" "$results" "$runs" "$max_ratio" <<'PY'
import os, statistics, sys, time

build, workloads, results, runs, max_ratio = sys.argv[1:]
runs, max_ratio = int(runs), float(max_ratio)
null = os.open(os.devnull, os.O_WRONLY)


def commands(name):
    return {
        "ostrak": [f"{build}/ostrak"],
        # Both texts go to /dev/null; v8asm writes its image to a file.
        "ostrak-export": [f"{build}/ostrak-export"],
        "v8asm": [f"{build}/v8asm", f"{results}/{name}.asm", "-o", f"{results}/{name}.timed.bin"],
    }


def run_once(argv, directory):
    os.chdir(directory)
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"run_export.sh: {' '.join(argv)} failed")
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
        if name == "dense" and program != "ostrak":
            verdicts.append((program, best_wall / base_wall, best_cpu / base_cpu))
lines.append("")
lines.append("Targets (dense workload, best of the runs, against ostrak's own run)")
for program, by_wall, by_cpu in verdicts:
    ok = by_wall < max_ratio
    lines.append("  %-14s %.2f x wall, %.2f x cpu (under %.0f x)  %s"
                 % (program, by_wall, by_cpu, max_ratio, "met" if ok else "MISSED"))
text = "\n".join(lines)
print(text)
open(os.path.join(results, "export_report.txt"), "w").write(text + "\n")
PY
