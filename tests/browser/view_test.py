#!/usr/bin/env python3
"""The demo's HTML view in a real browser: headless Chromium driven through
ChromeDriver (Debian's chromium, chromium-driver and python3-selenium).

    view_test.py --page DEMO.html --listing LISTING.txt --artifacts DIR

LISTING.txt is what ostrak prints for the same run; the screenshots go to
DIR. The browser is the first of $OSTRAK_CHROMIUM, chromium and
chromium-browser found on the PATH; the driver $OSTRAK_CHROMEDRIVER or
chromedriver. Ends with the line "browser: N passed, N failed".
"""

import argparse
import os
import shutil
import sys
import tempfile
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ARGS = None
WIDE = (1280, 800)
NARROW = (420, 800)


def find_program(variable, names):
    if os.environ.get(variable):
        return os.environ[variable]
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    raise SystemExit("cannot find " + " or ".join(names) + " (set " + variable + ")")


def start_browser(profile):
    options = Options()
    options.binary_location = find_program("OSTRAK_CHROMIUM", ["chromium", "chromium-browser"])
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile,
                 "--window-size=%d,%d" % WIDE, "--hide-scrollbars"]:
        options.add_argument(flag)
    # Chromium refuses to start as root inside its sandbox; other users keep it.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    service = Service(find_program("OSTRAK_CHROMEDRIVER", ["chromedriver"]))
    return webdriver.Chrome(service=service, options=options)


# The same text as the page shows it: the demo's listing is plain ASCII, so
# it is the listing itself.
def expected_listing():
    with open(ARGS.listing, "rb") as f:
        return f.read().decode("utf-8")


LISTING_TEXT = "return [...document.querySelectorAll('pre.l')].map(p => p.textContent).join('')"

# Whether an element (or a text range) lies inside the window below the
# sticky bar.
IN_VIEW = """
const box = arguments[0].getBoundingClientRect();
const bar = document.getElementById('bar').getBoundingClientRect().bottom;
return box.height > 0 && box.top >= bar - 1 && box.bottom <= window.innerHeight + 1;
"""


class view_test(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.profile = tempfile.mkdtemp(prefix="ostrak-browser-")
        cls.driver = start_browser(cls.profile)
        cls.url = "file://" + os.path.abspath(ARGS.page)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        self.driver.set_window_size(*WIDE)
        self.driver.get("about:blank")
        self.driver.get(self.url)
        self.wait = WebDriverWait(self.driver, 10)

    def script(self, text, *args):
        return self.driver.execute_script(text, *args)

    def in_view(self, element):
        return self.script(IN_VIEW, element)

    def test_listing_text_is_ostraks_output_once_unfolded(self):
        runs = self.driver.find_elements(By.CSS_SELECTOR, ".run")
        self.assertGreater(len(runs), 0)
        # Folded, the hidden rows are still the page's text; unfold them all
        # by clicking, as a reader would, and compare again, and compare what
        # a selection of the whole listing copies.
        self.assertEqual(self.script(LISTING_TEXT), expected_listing())
        for fold in self.driver.find_elements(By.CSS_SELECTOR, ".fold"):
            self.script("arguments[0].scrollIntoView({block: 'center'})", fold)
            fold.click()
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, ".run.open")), len(runs))
        self.assertEqual(self.script(LISTING_TEXT), expected_listing())
        copied = self.script("""
            const s = getSelection(); s.removeAllRanges();
            const r = document.createRange();
            r.selectNodeContents(document.getElementById('listing'));
            s.addRange(r); return s.toString();""")
        # Headings and fold marks are not copied; the browser leaves out the
        # very last line feed of a selection.
        self.assertEqual(copied, expected_listing().removesuffix("\n"))

    def test_following_a_jsr_shows_its_target_and_back_returns(self):
        # reset's JSR to clear_memory.
        link = self.driver.find_element(By.XPATH, "//pre//a[@href='#L0045' and text()='L0045']")
        self.script("arguments[0].scrollIntoView({block: 'center'})", link)
        before = self.script("return window.scrollY")
        link.click()
        self.wait.until(lambda d: d.current_url.endswith("#L0045"))
        target = self.driver.find_element(By.ID, "L0045")
        self.assertTrue(self.in_view(target))
        self.assertNotAlmostEqual(self.script("return window.scrollY"), before, delta=50)
        line = self.script("return arguments[0].parentElement.textContent", target)
        self.assertIn("L0045:   CLR R0", line)
        self.driver.back()
        self.wait.until(lambda d: not d.current_url.endswith("#L0045"))
        self.wait.until(lambda d: self.in_view(link))

    def test_following_a_symbol_shows_its_definition_and_uses(self):
        link = self.driver.find_element(By.XPATH, "//pre//a[@class='s' and text()='boot_magic']")
        self.script("arguments[0].scrollIntoView({block: 'center'})", link)
        link.click()
        self.wait.until(lambda d: d.current_url.endswith("#S-boot_magic.0"))
        entry = self.driver.find_element(By.ID, "S-boot_magic.0")
        self.wait.until(lambda d: self.in_view(entry))
        row = entry.find_element(By.XPATH, "..")
        self.assertIn("FIRMWARE.COMMENTS:", row.text)
        # The four stores of the start-up code, each a link to its line.
        uses = row.find_elements(By.XPATH, ".//td[last()]/a")
        self.assertEqual(len(uses), 4)
        uses[0].click()
        self.wait.until(lambda d: "#P" in d.current_url or "#L" in d.current_url)
        fragment = self.driver.current_url.split("#")[1]
        line = self.driver.find_element(By.ID, fragment)
        self.assertTrue(self.in_view(line))
        self.assertIn("STA R0,$boot_magic",
                      self.script("return arguments[0].parentElement.textContent", line))

    def test_search_finds_functions_symbols_labels_and_addresses(self):
        box = self.driver.find_element(By.ID, "q")
        cases = [
            ("uart", "function", "uart_send", "#F0A049"),
            ("rx_c", "symbol", "rx_count", "#S-rx_count.3"),
            ("L004", "label", "L004F", "#L004F"),
            ("3105a", "address", "3105a", "#A-3105a"),
        ]
        for typed, kind, text, href in cases:
            box.clear()
            box.send_keys(typed)
            results = self.wait.until(
                lambda d: d.find_elements(By.CSS_SELECTOR, "#results a"))
            found = [(r.find_element(By.CSS_SELECTOR, ".k").text, r.get_attribute("href"))
                     for r in results]
            self.assertIn((kind, self.url + href), found, typed)
            self.assertIn(text, [r.text for r in results if r.get_attribute("href").endswith(href)][0])
        # Enter follows the first result: the function's heading.
        box.clear()
        box.send_keys("uart_send")
        self.wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#results a.sel"))
        box.send_keys(Keys.ENTER)
        self.wait.until(lambda d: d.current_url.endswith("#F0A049"))
        heading = self.driver.find_element(By.ID, "F0A049")
        self.wait.until(lambda d: self.in_view(heading))
        self.assertIn("uart_send", heading.text)
        self.assertIn("called from (3)", heading.text)
        # An address is found as a line of the listing, and shown.
        box.clear()
        box.send_keys("3105a")
        self.wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#results a.sel"))
        self.driver.find_element(By.CSS_SELECTOR, "#results a[href='#A-3105a']").click()
        self.wait.until(lambda d: d.current_url.endswith("#A-3105a"))
        highlighted = self.script("""
            const h = CSS.highlights.get('line'); if (!h) return null;
            const [r] = h.values(); const box = r.getBoundingClientRect();
            return [r.toString(), box.top, box.bottom, window.innerHeight];""")
        self.assertIsNotNone(highlighted)
        self.assertTrue(highlighted[0].startswith("3105a: e8 11f0"), highlighted[0])
        self.assertTrue(0 < highlighted[1] < highlighted[2] <= highlighted[3])

    def test_a_copy_across_a_folded_run_holds_its_rows(self):
        # From the start of the listing block that holds the first folded
        # run to the end of the run, the run left folded: what Ctrl+C puts
        # on the clipboard is that stretch of the listing, hidden rows and
        # all.
        self.script("""
            window.copied = null;
            addEventListener('copy', e => { copied = e.clipboardData.getData('text/plain'); });
            const run = document.querySelector('.run');
            const r = document.createRange();
            r.setStart(run.closest('pre'), 0); r.setEndAfter(run);
            const s = getSelection(); s.removeAllRanges(); s.addRange(r);""")
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys("c").key_up(Keys.CONTROL).perform()
        self.wait.until(lambda d: self.script("return copied !== null"))
        copied = self.script("return copied")
        run_text = self.script("return document.querySelector('.run').textContent")
        self.assertTrue(copied.rstrip("\n").endswith(run_text.rstrip("\n")), copied[-200:])
        self.assertIn(copied, expected_listing())
        self.assertEqual(self.script("return document.querySelectorAll('.run.open').length"), 0)

    def test_back_returns_to_the_link_followed(self):
        # A call in bank 3 to a function of the low area, followed from a
        # view opened on a function's heading (as a bookmark or a reload
        # opens it) and from one opened plain, at both window sizes: Back
        # puts the link where it was in the window.
        for size in (WIDE, NARROW):
            for opened in ("#F0A049", ""):
                self.driver.set_window_size(*size)
                self.driver.get("about:blank")
                self.driver.get(self.url + opened)
                link = self.driver.find_elements(By.XPATH, "//pre//a[@href='#L004F']")[-1]
                self.script("arguments[0].scrollIntoView({block: 'center'})", link)
                top = self.script("return arguments[0].getBoundingClientRect().top", link)
                link.click()
                self.wait.until(lambda d: d.current_url.endswith("#L004F"))
                self.driver.back()
                self.wait.until(lambda d: d.current_url == self.url + opened)
                where = (size, opened)
                self.wait.until(lambda d: abs(self.script(
                    "return arguments[0].getBoundingClientRect().top", link) - top) < 2, where)

    def test_a_folded_run_unfolds_on_a_click(self):
        run = self.driver.find_element(By.CSS_SELECTOR, ".run")
        more = run.find_element(By.CSS_SELECTOR, ".more")
        fold = run.find_element(By.CSS_SELECTOR, ".fold")
        count = int(fold.get_attribute("data-n"))
        self.assertGreater(count, 2)
        self.assertFalse(more.is_displayed())
        self.script("arguments[0].scrollIntoView({block: 'center'})", fold)
        shown = self.script("return getComputedStyle(arguments[0], '::after').content", fold)
        self.assertIn(str(count) + " identical rows", shown)
        height = run.size["height"]
        fold.click()
        self.assertTrue(more.is_displayed())
        rows = self.script("return arguments[0].textContent", run).split("\n")
        self.assertEqual(len([r for r in rows if r]), count)
        self.assertGreater(run.size["height"], height * (count - 1))
        fold.click()
        self.assertFalse(more.is_displayed())

    def test_an_address_inside_a_folded_run_unfolds_it(self):
        # 0e09 lies in the erased flash of the low area, folded under 00ab.
        self.driver.get(self.url + "#A-0e09")
        self.wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".run.open"))
        text = self.script("""
            const [r] = CSS.highlights.get('line').values();
            const box = r.getBoundingClientRect();
            return [r.toString(), box.top > 0 && box.bottom <= innerHeight];""")
        self.assertTrue(text[0].startswith("0e09: ff ff"), text[0])
        self.assertTrue(text[1])

    def test_function_index_sorts_and_call_graph_nodes_link(self):
        self.driver.get(self.url + "#functions")
        header = self.driver.find_element(By.XPATH, "//section[@id='functions']//th[text()='Callers']")
        header.click()
        header.click()  # descending
        counts = self.script("""
            return [...document.querySelectorAll('#functions tbody tr')]
                   .map(r => Number(r.cells[5].textContent));""")
        self.assertEqual(counts, sorted(counts, reverse=True))
        self.assertEqual(len(counts), len(self.script("return F")))
        # The bank 3 graph has a box for uart_send that leads to it.
        node = self.driver.find_element(By.XPATH, "//*[@id='G3']/following-sibling::div[1]"
                                        "//*[local-name()='a'][.//*[local-name()='title' and text()='uart_send']]")
        self.script("arguments[0].scrollIntoView({block: 'center'})", node)
        node.click()
        self.wait.until(lambda d: d.current_url.endswith("#F0A049"))

    def test_a_malformed_fragment_leaves_the_page_working(self):
        # A fragment that is no escaped UTF-8 (typed, or cut short) names
        # nothing; the search box still answers.
        self.driver.get("about:blank")
        self.driver.get(self.url + "#%E0%A4%A")
        self.script("""
            const q = document.getElementById('q');
            q.value = 'uart'; q.dispatchEvent(new Event('input'));""")
        self.wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#results a[href='#F0A049']"))

    def test_the_page_fetches_nothing(self):
        self.assertEqual(self.script("return performance.getEntriesByType('resource').length"), 0)

    def test_layouts_at_two_window_sizes(self):
        for name, (width, height) in (("wide", WIDE), ("narrow", NARROW)):
            self.driver.set_window_size(width, height)
            self.driver.get(self.url + "#F00006")
            heading = self.driver.find_element(By.ID, "F00006")
            self.wait.until(lambda d: self.in_view(heading))
            # The page itself never scrolls sideways: long listing lines
            # scroll inside their own block.
            overflow = self.script("return document.documentElement.scrollWidth - innerWidth")
            self.assertLessEqual(overflow, 0, name)
            bar = self.driver.find_element(By.ID, "bar")
            self.assertLess(bar.size["height"], height / 4, name)
            path = os.path.join(ARGS.artifacts, "demo-%s-%dx%d.png" % (name, width, height))
            self.assertTrue(self.driver.save_screenshot(path))
            self.assertGreater(os.path.getsize(path), 10000)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--listing", required=True)
    parser.add_argument("--artifacts", required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.artifacts, exist_ok=True)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(view_test)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    failed = len(result.failures) + len(result.errors)
    print("browser: %d passed, %d failed" % (result.testsRun - failed, failed))
    return 0 if failed == 0 and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
