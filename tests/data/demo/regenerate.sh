#!/bin/sh
# Rewrites expected_listing.txt from the demo in examples/demo and the
# program as it is now built, through the test that compares them.
# Review the difference (git diff) before keeping it.
#
# usage: tests/data/demo/regenerate.sh [BUILD_DIRECTORY]   (default: build)
set -e
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target ostrak_tests
OSTRAK_UPDATE_DEMO_LISTING=1 "$build/tests/ostrak_tests" --gtest_filter='demo.*'
"$build/tests/ostrak_tests" --gtest_filter='demo.*'
