#!/usr/bin/env bash
# Measures the program on the two generated workloads (dense and annotated):
# wall time, peak memory, listing size and, from a callgrind profile of the
# whole process, instructions per listing byte and the share of each pass.
# Then checks the figures against the targets below.
#
#   bench/run_workloads.sh [build-dir]        (default: build-bench)
#
# Environment:
#   BUILD_TYPE  Release (default, built with -g for the profile) or
#               RelWithDebInfo
#   RUNS        timed runs per workload (default 40), the two workloads in
#               turns; the best one counts, the median is shown beside it
#   SEED        workload seed (default 7)
#   NO_BUILD=1  use the build as it is
#   LINE_PROFILE=1  also write a per-line profile (<workload>.lines.txt)
#
# Results, listings and profiles go to <build-dir>/bench/results.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build-bench}")"
build_type="${BUILD_TYPE:-Release}"
runs="${RUNS:-40}"
seed="${SEED:-7}"

# Targets.
max_time_ratio=1.3          # annotated wall time / dense wall time
max_instructions_per_byte=40
max_annotated_rss_kb=$((32 * 1024))

if [[ "${NO_BUILD:-0}" != 1 ]]; then
    flags=()
    if [[ "$build_type" == Release ]]; then flags+=("-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g"); fi
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="$build_type" "${flags[@]}" \
        -DOSTRAK_BENCH=ON -DOSTRAK_TESTS=OFF -DOSTRAK_WORKLOAD_SEED="$seed" >/dev/null
    cmake --build "$build" -j"$(nproc)" --target ostrak ostrak_workloads
fi

ostrak="$build/ostrak"
workloads="$build/bench/workloads"
results="$build/bench/results"
mkdir -p "$results"
[[ -x "$ostrak" ]] || { echo "run_workloads.sh: no program at $ostrak" >&2; exit 1; }

# Best and median wall time in seconds of each workload over $runs runs,
# taken in turns (dense, annotated, dense, ...) after three warm-up turns, so
# that whatever else the machine does weighs on both alike. Prints one line
# per workload: name, best, median.
timed_runs() {
    python3 - "$ostrak" "$runs" "$@" <<'PY'
import os, statistics, sys, time
program, runs, dirs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
null = os.open(os.devnull, os.O_WRONLY)
times = {d: [] for d in dirs}
for turn in range(runs + 3):
    for d in dirs:
        os.chdir(d)
        start = time.perf_counter()
        pid = os.posix_spawn(program, [program], os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
        os.waitpid(pid, 0)
        if turn >= 3:
            times[d].append(time.perf_counter() - start)
for d in dirs:
    print(os.path.basename(d), "%.6f" % min(times[d]), "%.6f" % statistics.median(times[d]))
PY
}

# Peak resident set size in KB, the largest of three runs.
peak_rss_kb() {
    local dir="$1" peak=0 kb i
    for i in 1 2 3; do
        if [[ -x /usr/bin/time ]]; then
            kb=$(cd "$dir" && /usr/bin/time -v "$ostrak" 2>&1 >/dev/null |
                awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}')
        else
            kb=$(cd "$dir" && python3 -c '
import resource, subprocess, sys
subprocess.run([sys.argv[1]], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$ostrak")
        fi
        ((kb > peak)) && peak=$kb
    done
    echo "$peak"
}

summary="$results/summary.txt"
: >"$summary"
for name in dense annotated; do
    [[ -f "$workloads/$name/FIRMWARE.BIN" ]] ||
        { echo "run_workloads.sh: no workload in $workloads/$name" >&2; exit 1; }
done
echo "== timing: $runs turns of both workloads" >&2
timed_runs "$workloads/dense" "$workloads/annotated" >"$results/times.txt"
for name in dense annotated; do
    dir="$workloads/$name"
    [[ -f "$dir/FIRMWARE.BIN" ]] || { echo "run_workloads.sh: no workload in $dir" >&2; exit 1; }
    echo "== $name: listing, timing, memory, profile" >&2
    (cd "$dir" && "$ostrak" >"$results/$name.listing")
    bytes=$(stat -c %s "$results/$name.listing")
    read -r seconds median < <(awk -v n="$name" '$1 == n {print $2, $3}' "$results/times.txt")
    rss=$(peak_rss_kb "$dir")
    # The profile runs a copy without debug information, so that every
    # instruction counts for the function it was compiled into, inlined
    # helpers included; LINE_PROFILE=1 also profiles the build itself, for
    # callgrind_annotate's per-line view.
    profiled="$results/ostrak.profiled"
    objcopy --strip-debug "$ostrak" "$profiled" 2>/dev/null || cp "$ostrak" "$profiled"
    (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$results/$name.callgrind.out" \
        "$profiled" >/dev/null 2>"$results/$name.callgrind.log")
    callgrind_annotate --inclusive=yes --threshold=100 "$results/$name.callgrind.out" \
        >"$results/$name.inclusive.txt"
    callgrind_annotate --threshold=100 "$results/$name.callgrind.out" >"$results/$name.exclusive.txt"
    if [[ "${LINE_PROFILE:-0}" == 1 ]]; then
        (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$results/$name.lines.out" \
            "$ostrak" >/dev/null 2>/dev/null)
        callgrind_annotate --auto=yes "$results/$name.lines.out" >"$results/$name.lines.txt"
    fi
    instructions=$(awk '/^totals:/ {print $2}' "$results/$name.callgrind.out")
    echo "$name $seconds $rss $bytes $instructions $median" >>"$summary"
done

load=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo "?")
python3 - "$results" "$summary" "$max_time_ratio" "$max_instructions_per_byte" "$max_annotated_rss_kb" \
    "$load" "$(nproc)" <<'EOF'
import re
import sys

results, summary, max_ratio, max_ipb, max_rss, load, cpus = sys.argv[1:]
max_ratio, max_ipb, max_rss = float(max_ratio), float(max_ipb), int(max_rss)
figures = {}
for line in open(summary):
    name, seconds, rss, size, instructions, median = line.split()
    figures[name] = dict(seconds=float(seconds), rss=int(rss), bytes=int(size), ir=int(instructions),
                         median=float(median))

entry = re.compile(r"^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*?)(?: \[[^\]]*\])?$")


def profile(path):
    """Costs by function from callgrind_annotate's table of functions."""
    by_function = {}
    in_table = False
    for line in open(path):
        if line.startswith("Ir ") and "file:function" in line:
            in_table = True
            continue
        if not in_table:
            continue
        m = entry.match(line)
        if not m:
            if by_function and not line.strip():
                break
            continue
        cost = int(m.group(1).replace(",", ""))
        where = m.group(2)
        function = where.split(":", 1)[1] if ":" in where else where
        by_function[function] = by_function.get(function, 0) + cost
    return by_function


def cost_of(by_function, name):
    return sum(c for f, c in by_function.items() if f.startswith(name + "("))


steps = [
    ("start-up (banner, blocks, CRC)", None),
    ("reading FIRMWARE.COMMENTS and its model", ["ostrak::load_annotations"]),
    ("seeding", ["ostrak::seed_from_annotations"]),
    ("exploration", ["ostrak::explore_code"]),
    ("signatures", ["ostrak::compute_function_crcs"]),
    ("settling the function starts", ["ostrak::settle_function_starts"]),
    ("listing", ["ostrak::print_listing"]),
]

out = []
out.append("Workload figures (best and median of the timed runs, taken in turns; load average %s on %s CPUs)"
           % (load, cpus))
out.append("")
out.append("%-10s %10s %10s %12s %14s %16s %10s" % ("workload", "wall ms", "median ms", "peak RSS MB",
                                                    "listing bytes", "instructions", "instr/byte"))
for name, f in figures.items():
    out.append("%-10s %10.2f %10.2f %12.1f %14d %16d %10.1f"
               % (name, f["seconds"] * 1e3, f["median"] * 1e3, f["rss"] / 1024.0, f["bytes"], f["ir"],
                  f["ir"] / f["bytes"]))
out.append("")
for name, f in figures.items():
    by_function = profile("%s/%s.inclusive.txt" % (results, name))
    total = f["ir"]
    program = cost_of(by_function, "ostrak::run_program")
    out.append("%s: share of the whole process's %d instructions" % (name, total))
    accounted = 0
    rows = []
    for label, names in steps[1:]:
        cost = sum(cost_of(by_function, n) for n in names)
        accounted += cost
        rows.append((label, cost))
    rows.insert(0, (steps[0][0], program - accounted))
    rows.append(("outside run_program (loader, exit)", total - program))
    for label, cost in rows:
        out.append("  %-42s %14d  %5.1f%%  %6.2f instr/listing byte" % (label, cost, 100.0 * cost / total,
                                                                        cost / f["bytes"]))
    self_by_function = profile("%s/%s.exclusive.txt" % (results, name))
    out.append("  top functions by own instructions (inlined code counted in the function it is inlined into):")
    for function, cost in sorted(self_by_function.items(), key=lambda x: -x[1])[:20]:
        out.append("    %12d  %5.1f%%  %5.2f/byte  %s" % (cost, 100.0 * cost / total, cost / f["bytes"],
                                                        function[:100]))
    out.append("")

dense, annotated = figures["dense"], figures["annotated"]
ratio = annotated["seconds"] / dense["seconds"]
median_ratio = annotated["median"] / dense["median"]


def verdict(ok):
    return "met" if ok else "MISSED"


out.append("Targets")
out.append("  annotated/dense wall time        %.2f (at most %.2f)  %s   (of the medians: %.2f)"
           % (ratio, max_ratio, verdict(ratio <= max_ratio), median_ratio))
for name, f in figures.items():
    ipb = f["ir"] / f["bytes"]
    out.append("  %-9s instructions per byte   %.1f (at most %.0f)  %s" % (name, ipb, max_ipb, verdict(ipb <= max_ipb)))
out.append("  annotated peak memory            %.1f MB (at most %.0f MB)  %s"
           % (annotated["rss"] / 1024.0, max_rss / 1024.0, verdict(annotated["rss"] <= max_rss)))
text = "\n".join(out)
print(text)
open("%s/report.txt" % results, "w").write(text + "\n")
EOF
