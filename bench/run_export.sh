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
build="$(realpath -m "${1:-$root/build-bench}")"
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

"$root/bench/time_against_ostrak.py" --workloads "$workloads" --results "$results" --runs "$runs" \
    --target-workload dense --max-ratio "$max_ratio" --report "$results/export_report.txt" \
    "ostrak=$build/ostrak" "ostrak-export=$build/ostrak-export" \
    "v8asm=$build/v8asm $results/{name}.asm -o $results/{name}.timed.bin"
