#!/usr/bin/env bash
# Measures annotation porting: generates a small and a big firmware pair
# (bench/port/generate_pairs), ports version 1's full annotation to version 2
# with the two baselines and with ostrak-port, scores each port from ostrak's
# listing of version 2 (bench/port/score), does the same for the demo and its
# version 2 (bench/port/score_demo), and times ostrak-port on the big pair.
#
#   bench/port/run_port_bench.sh [build-dir]        (default: build-bench)
#
# Environment:
#   OSTRAK_PORT  the ostrak-port to measure (default: <build-dir>/ostrak-port);
#                when there is none, only the baselines are scored
#   SEED         pair seed (default 1)
#   RUNS         timed runs of ostrak-port on the big pair (default 5)
#   NO_BUILD=1   use the build as it is
#
# Pairs, ported files, scores (JSON) and report.txt go to
# <build-dir>/bench/port.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath -m "${1:-$root/build-bench}")"
seed="${SEED:-1}"
runs="${RUNS:-5}"

if [[ "${NO_BUILD:-0}" != 1 ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTRAK_TESTS=OFF >/dev/null
    cmake --build "$build" -j8 --target ostrak v8asm ostrak-port >&2
fi

ostrak="$build/ostrak"
v8asm="$build/v8asm"
port="${OSTRAK_PORT:-$build/ostrak-port}"
out="$build/bench/port"
[[ -x "$ostrak" ]] || { echo "run_port_bench.sh: no program at $ostrak" >&2; exit 1; }
mkdir -p "$out"
report="$out/report.txt"
: >"$report"

say() { echo "$@" | tee -a "$report"; }

methods=(copy exact)
if [[ -x "$port" ]]; then
    methods+=(ostrak-port)
    say "ostrak-port: $port"
else
    say "ostrak-port: none at $port (set OSTRAK_PORT); scoring the baselines only"
fi

for size in small big; do
    pair="$out/$size"
    echo "== generating the $size pair (seed $seed)" >&2
    "$here/generate_pairs" --ostrak "$ostrak" --v8asm "$v8asm" --out "$pair" --size "$size" --seed "$seed" | tee -a "$report"
    for method in "${methods[@]}"; do
        dir="$pair/port-$method"
        rm -rf "$dir"
        mkdir -p "$dir"
        cp "$pair/v2/FIRMWARE.BIN" "$dir/FIRMWARE.BIN"
        start=$(date +%s%N)
        status=0
        case "$method" in
            copy|exact)
                "$here/baselines" "$method" "$pair/v1" "$pair/v2" -o "$dir/FIRMWARE.COMMENTS" --ostrak "$ostrak" || status=$?
                ;;
            ostrak-port)
                "$port" "$pair/v1" "$pair/v2" -o "$dir/FIRMWARE.COMMENTS" --report "$dir/port-report.txt" \
                    2>"$dir/stderr.txt" || status=$?
                ;;
        esac
        ms=$((($(date +%s%N) - start) / 1000000))
        say ""
        if [[ ! -f "$dir/FIRMWARE.COMMENTS" ]]; then
            say "== $size pair, $method: no file written (exit status $status)"
            continue
        fi
        "$here/score" "$pair/v1" "$dir" "$pair/truth.json" --ostrak "$ostrak" --json "$dir/score.json" \
            --label "$size pair, $method (exit status $status, $ms ms)" | tee -a "$report"
    done
done

# The demo and its version 2: where its blocks belong is known by hand
# (examples/demo-v2/README.md).
demo="$out/demo"
rm -rf "$demo"
mkdir -p "$demo/v1" "$demo/v2"
"$v8asm" "$root/examples/demo/demo.asm" -o "$demo/v1/FIRMWARE.BIN"
cp "$root/examples/demo/FIRMWARE.COMMENTS" "$demo/v1/"
"$v8asm" "$root/examples/demo-v2/demo.asm" -o "$demo/v2/FIRMWARE.BIN"
for method in "${methods[@]}"; do
    dir="$demo/port-$method"
    mkdir -p "$dir"
    cp "$demo/v2/FIRMWARE.BIN" "$dir/"
    status=0
    if [[ "$method" == ostrak-port ]]; then
        "$port" "$demo/v1" "$demo/v2" -o "$dir/FIRMWARE.COMMENTS" 2>"$dir/stderr.txt" || status=$?
    else
        "$here/baselines" "$method" "$demo/v1" "$demo/v2" -o "$dir/FIRMWARE.COMMENTS" --ostrak "$ostrak" || status=$?
    fi
    say ""
    say "== demo, $method (exit status $status)"
    if [[ -f "$dir/FIRMWARE.COMMENTS" ]]; then
        "$here/score_demo" "$dir" --ostrak "$ostrak" | tee -a "$report"
    else
        say "no file written"
    fi
done

if [[ -x "$port" ]]; then
    pair="$out/big"
    say ""
    say "== ostrak-port on the big pair: $runs timed runs"
    python3 - "$port" "$pair" "$runs" <<'PY' | tee -a "$report"
import os, resource, statistics, subprocess, sys, tempfile, time
port, pair, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
times = []
with tempfile.TemporaryDirectory() as scratch:
    target = os.path.join(scratch, "FIRMWARE.COMMENTS")
    for _ in range(runs + 1):
        start = time.perf_counter()
        subprocess.run([port, os.path.join(pair, "v1"), os.path.join(pair, "v2"), "-o", target],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
times = times[1:]  # the first run warms the caches
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print("wall time: best %.1f ms, median %.1f ms; peak RSS %.1f MB" % (min(times) * 1e3, statistics.median(times) * 1e3,
                                                                  peak / 1024.0))
PY
fi
echo "run_port_bench.sh: report in $report" >&2
