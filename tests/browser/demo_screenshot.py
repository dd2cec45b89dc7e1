#!/usr/bin/env python3
"""Takes the README's picture of the demo's view, in the browser the browser
tests use: the view at 1280x800, on the heading of kick_watchdog (called
from two banks), with "uart" typed into the search box.

    demo_screenshot.py --page DEMO.html --out docs/images/demo-view.png

scripts/run_browser_tests.sh writes DEMO.html to build/browser-artifacts/.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

from view_test import WIDE, start_browser


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    profile = tempfile.mkdtemp(prefix="ostrak-browser-")
    driver = start_browser(profile)
    try:
        driver.set_window_size(*WIDE)
        driver.get("file://" + os.path.abspath(args.page) + "#F0004F")
        # Typed through the page's own input event: a driver's typing scrolls
        # the box into view, and the page with it.
        driver.execute_script("""
            const q = document.getElementById('q');
            q.value = 'uart'; q.dispatchEvent(new Event('input'));""")
        time.sleep(0.3)
        if not driver.save_screenshot(args.out):
            return 1
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
