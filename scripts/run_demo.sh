#!/bin/sh
# Builds ostrak and v8asm, assembles the demo firmware into build/demo with
# its annotation file, and prints ostrak's listing of it on standard output.
# Build messages go to standard error.
set -e
cd "$(dirname "$0")/.."
scripts/ensure_packages.sh g++ cmake make libgtest-dev >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build build --parallel --target ostrak v8asm >&2
mkdir -p build/demo
build/v8asm examples/demo/demo.asm -o build/demo/FIRMWARE.BIN
cp examples/demo/FIRMWARE.COMMENTS build/demo/FIRMWARE.COMMENTS
cd build/demo
exec ../ostrak
