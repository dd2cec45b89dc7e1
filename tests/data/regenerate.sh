#!/bin/sh
# Rewrites every golden file under tests/data from the program as it is now
# built: rebuilds the test binary, runs it once with OSTRAK_UPDATE_GOLDEN=1
# (the listings compared with dump rows folded, support/golden.h) and
# OSTRAK_UPDATE_DEMO_LISTING=1 (the demo's whole listing, byte for byte), so
# that each golden test writes its file, then runs it again normally.
# Review the difference (git diff tests/data) before keeping it.
#
# usage: tests/data/regenerate.sh [BUILD_DIRECTORY]   (default: build)
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target ostrak_tests
tests="$build/tests/ostrak_tests"
# A test that fails in the writing run does not stop the script: the golden
# files are written all the same, and the second run reports what fails.
OSTRAK_UPDATE_GOLDEN=1 OSTRAK_UPDATE_DEMO_LISTING=1 "$tests" --gtest_brief=1 ||
    echo "regenerate.sh: tests failed while writing the golden files; checking again"
"$tests" --gtest_brief=1
git -C "$root" status --short -- tests/data
