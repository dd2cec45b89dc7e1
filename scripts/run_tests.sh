#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

# groff-base and mandoc lint the manual pages; python3 generates the bench
# workload that ostrak-check's tests read.
scripts/ensure_packages.sh g++ cmake make libgtest-dev groff-base mandoc python3
# Tests on, whatever an earlier configure of build/ chose.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTRAK_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
