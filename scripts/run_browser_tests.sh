#!/usr/bin/env bash
# The HTML view in a real browser: builds ostrak, v8asm and ostrak-html in
# build/, assembles the demo into build/browser-demo/demo, writes ostrak's
# listing and the view of the same run, and runs tests/browser/view_test.py against
# the view in headless Chromium (Debian's chromium, driven through
# chromium-driver by python3-selenium). The screenshots the tests take, and
# the view itself, are kept in build/browser-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure_packages.sh g++ cmake make libgtest-dev chromium chromium-driver python3-selenium
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target ostrak v8asm ostrak-html

demo=build/browser-demo/demo
artifacts=build/browser-artifacts
rm -rf build/browser-demo "$artifacts"
mkdir -p "$demo" "$artifacts"
build/v8asm examples/demo/demo.asm -o "$demo/FIRMWARE.BIN"
cp examples/demo/FIRMWARE.COMMENTS "$demo/"
(cd "$demo" && ../../ostrak >listing.txt)
build/ostrak-html "$demo" -o "$artifacts/demo.html"

# Debian's Python, which python3-selenium is installed for, whatever other
# python3 comes first on the PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" tests/browser/view_test.py --page "$artifacts/demo.html" \
    --listing "$demo/listing.txt" --artifacts "$artifacts"
echo "Screenshots and the view: $artifacts/" >&2
