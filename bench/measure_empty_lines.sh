#!/usr/bin/env bash
# Peak memory of the program on annotation files made of empty lines only,
# the densest a table of line starts can be: one line per byte.
#
#   bench/measure_empty_lines.sh [build-dir] [MiB...]
#
# build-dir defaults to build-bench (built with its ostrak target unless
# NO_BUILD=1); the sizes default to 0 10 100 258 (258 MiB is past the
# 256 MiB the program reads). Each size is run three times with
# /usr/bin/time -v and the largest peak resident set size counts. Prints,
# per size, the peak, the peak over the file's size, and the peak less that
# of the run on an empty file over the size of what was read.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build-bench}")"
shift || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(0 10 100 258)

"$root/scripts/ensure_packages.sh" time

if [[ "${NO_BUILD:-0}" != 1 ]]; then
    [[ -f "$build/CMakeCache.txt" ]] ||
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTRAK_TESTS=OFF >/dev/null
    cmake --build "$build" -j8 --target ostrak >/dev/null
fi
ostrak="$build/ostrak"
[[ -x "$ostrak" ]] || { echo "measure_empty_lines.sh: no program at $ostrak" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
head -c 131072 /dev/zero >"$work/FIRMWARE.BIN"

peak_kb() {
    local peak=0 kb i
    for i in 1 2 3; do
        kb=$(cd "$work" && /usr/bin/time -v "$ostrak" 2>&1 >/dev/null |
            awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}')
        ((kb > peak)) && peak=$kb
    done
    echo "$peak"
}

: >"$work/FIRMWARE.COMMENTS"
base=$(peak_kb)
limit_kb=$((256 * 1024))
printf '%-10s %12s %14s %24s\n' "file MiB" "peak MiB" "peak / file" "(peak - empty) / read"
for mib in "${sizes[@]}"; do
    head -c $((mib << 20)) /dev/zero | tr '\0' '\n' >"$work/FIRMWARE.COMMENTS"
    kb=$(peak_kb)
    read_kb=$((mib * 1024 < limit_kb ? mib * 1024 : limit_kb))
    awk -v mib="$mib" -v kb="$kb" -v base="$base" -v read_kb="$read_kb" 'BEGIN {
        if (mib == 0) printf "%-10s %12.1f %14s %24s\n", mib, kb / 1024, "-", "-"
        else printf "%-10s %12.1f %14.2f %24.2f\n", mib, kb / 1024, kb / (mib * 1024),
            (kb - base) / read_kb
    }'
done
