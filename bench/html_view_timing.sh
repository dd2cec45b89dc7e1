#!/usr/bin/env bash
# Measures ostrak-html on the generated workloads: the time to write the
# view (best and median of RUNS runs) and, in headless Chromium, the time
# from the start of navigation to the end of the page's load event (best and
# median of LOADS fresh loads, each in a new tab of one browser), with the
# view's size. A measurement, not a test: nothing here fails on a figure.
#
#   bench/html_view_timing.sh [build-dir]        (default: build-bench)
#
# Environment:
#   RUNS        timed runs of ostrak-html per workload (default 20)
#   LOADS       page loads per workload (default 10)
#   WORKLOADS   which workloads (default "dense annotated")
#   NO_BUILD=1  use the build as it is
#
# Needs Debian's chromium, chromium-driver and python3-selenium (installed
# when missing). The views go to <build-dir>/bench/results/<workload>.html.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build-bench}")"
runs="${RUNS:-20}"
loads="${LOADS:-10}"
workloads="${WORKLOADS:-dense annotated}"

"$root/scripts/ensure_packages.sh" chromium chromium-driver python3-selenium
if [[ "${NO_BUILD:-0}" != 1 ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTRAK_BENCH=ON -DOSTRAK_TESTS=OFF \
        >/dev/null
    cmake --build "$build" -j"$(nproc)" --target ostrak-html ostrak_workloads
fi
results="$build/bench/results"
mkdir -p "$results"

python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" - "$build/ostrak-html" "$build/bench/workloads" "$results" "$runs" "$loads" \
    $workloads <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile, time
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

program, workloads, results, runs, loads = sys.argv[1:6]
runs, loads = int(runs), int(loads)
names = sys.argv[6:]

def ms(seconds):
    return "%.1f ms" % (seconds * 1000)

profile = tempfile.mkdtemp(prefix="ostrak-bench-")
options = Options()
options.binary_location = shutil.which("chromium") or shutil.which("chromium-browser")
for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--user-data-dir=" + profile, "--window-size=1280,800"]:
    options.add_argument(flag)
if hasattr(os, "geteuid") and os.geteuid() == 0:
    options.add_argument("--no-sandbox")
driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
try:
    print("%-10s %10s %10s %9s %12s %12s" % ("workload", "listing", "view", "write best",
                                             "load best", "load median"))
    for name in names:
        directory = os.path.join(workloads, name)
        page = os.path.join(results, name + ".html")
        times = []
        for _ in range(runs + 2):
            start = time.perf_counter()
            subprocess.run([program, directory, "-o", page], check=True)
            times.append(time.perf_counter() - start)
        times = times[2:]
        listing = subprocess.run([os.path.join(os.path.dirname(program), "ostrak")],
                                 cwd=directory, capture_output=True).stdout if os.path.exists(
                                     os.path.join(os.path.dirname(program), "ostrak")) else b""
        load_times = []
        for _ in range(loads):
            driver.switch_to.new_window("tab")
            driver.get("file://" + os.path.abspath(page))
            load_times.append(driver.execute_script(
                "const n = performance.getEntriesByType('navigation')[0];"
                "return n.loadEventEnd - n.startTime;") / 1000)
            handles = driver.window_handles
            driver.close()
            driver.switch_to.window(handles[0])
        print("%-10s %9.2fM %9.2fM %10s %12s %12s" % (
            name, len(listing) / 1e6, os.path.getsize(page) / 1e6, ms(min(times)),
            ms(min(load_times)), ms(statistics.median(load_times))))
finally:
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)
PY
