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
build="$(realpath -m "${1:-$root/build-bench}")"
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

"$root/bench/time_against_ostrak.py" --workloads "$workloads" --results "$results" --runs "$runs" \
    --target-workload annotated --max-ratio "$max_ratio" --report "$results/check_report.txt" \
    "ostrak=$build/ostrak" "ostrak-check=$build/ostrak-check"
