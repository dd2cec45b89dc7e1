#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs them.
#
#   scripts/run_fuzz.sh [TARGET|all] SECONDS
#
# TARGET is one of all_targets below; "all" (the default) runs
# every target, all at once, each in a process of its own. Each run starts
# from the seed corpus in fuzz/corpus/TARGET and from what earlier runs kept
# in build-fuzz/corpus/TARGET (new inputs go there, never into fuzz/). A
# crash, a failed check or a slow input (over 60 s) is saved under
# build-fuzz/artifacts/TARGET/ and makes the script fail. At the end each
# target's executions and coverage are printed; the full log is in
# build-fuzz/logs/TARGET.log.
set -euo pipefail
cd "$(dirname "$0")/.."

target=all
if [ $# -eq 2 ]; then
    target=$1
    seconds=$2
elif [ $# -eq 1 ]; then
    seconds=$1
else
    echo "usage: $0 [TARGET|all] SECONDS" >&2
    exit 2
fi

all_targets=(fuzz_whole_run fuzz_annotations fuzz_check fuzz_port fuzz_html_view fuzz_export)
if [ "$target" = all ]; then
    targets=("${all_targets[@]}")
else
    targets=("$target")
fi

scripts/ensure_packages.sh clang libclang-rt-14-dev cmake make
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOSTRAK_FUZZ=ON -DOSTRAK_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# Inputs of the whole run hold an annotation text and the start of an image;
# the annotation readers need room for lines longer than 399 characters.
max_len() {
    case $1 in
        fuzz_whole_run | fuzz_check | fuzz_port | fuzz_html_view) echo 20000 ;;
        *) echo 16384 ;;
    esac
}

run_target() {
    local name=$1
    local corpus="$build/corpus/$name" artifacts="$build/artifacts/$name/" log="$build/logs/$name.log"
    mkdir -p "$corpus" "$artifacts" "$build/logs"
    "$build/fuzz/$name" "$corpus" "fuzz/corpus/$name" -dict=fuzz/annotations.dict \
        -max_total_time="$seconds" -max_len="$(max_len "$name")" -timeout=60 -print_final_stats=1 \
        -artifact_prefix="$artifacts" >"$log" 2>&1
}

pids=()
for name in "${targets[@]}"; do
    run_target "$name" &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    name=${targets[$i]}
    log="$build/logs/$name.log"
    if wait "${pids[$i]}"; then
        verdict=ok
    else
        verdict="FAILED (see $log and $build/artifacts/$name/)"
        status=1
    fi
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    coverage=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*' || true)
    echo "$name: $verdict; ${executions:-?} executions (${rate:-?}/s); ${coverage:-no coverage line}"
done
exit $status
