#!/usr/bin/python3
"""The local site's pages in Debian's Chromium, headless, through Selenium:
the search form, a result's download page and its file, a PDF read in the
browser at the page its passage stands on, a second page of results, a
pasted list checked; and every page at a phone's width and a desktop's, in
light and dark, with no request outside the site and no serious finding of
axe-core. Run by ctest with the osmerin-docsite program built from the tree:
browser_test.py DOCSITE [--screenshots FOLDER] [--artefacts FOLDER]. The
screenshots for README go to --screenshots; every page's goes to
--artefacts."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

from loopback import free_port, wait_until

DOCUMENT = "GB／T 1.1-2020 标准化工作导则 第1部分.pdf"
CONTENT = bytes(range(256)) * 40 + "结尾".encode()
MANY = 1200
# A PDF whose third page holds a word no other does.
PAGES = ["GB 4-2000 boiler water", "second page of the standard", "hydrazine limits for boilers"]
AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                   "page_tools", "node_modules", "axe-core", "axe.min.js")
WIDTHS = {"phone": (375, 812), "desktop": (1280, 900)}

args = None


def pdf_of_pages(texts):
    """A PDF of one line of ASCII text a page, in a standard font."""
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    kids = []
    for i, text in enumerate(texts):
        page, content = 4 + 2 * i, 5 + 2 * i
        kids.append(f"{page} 0 R")
        stream = f"BT /F1 18 Tf 72 720 Td ({text}) Tj ET".encode()
        objects[page] = (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                         f"<< /Font << /F1 3 0 R >> >> /Contents {content} 0 R >>").encode()
        objects[content] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream)
    objects[2] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(texts)} >>".encode()
    out = b"%PDF-1.4\n"
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
    xref = len(out)
    count = max(objects) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for number in range(1, count):
        out += b"%010d 00000 n \n" % offsets[number]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    return out


class Site:
    """osmerin-docsite serving a folder of its own on a free loopback port."""

    def __init__(self, program):
        self.scratch = tempfile.TemporaryDirectory(prefix="osmerin-browser-")
        library = os.path.join(self.scratch.name, "标准文件")
        os.makedirs(os.path.join(library, "机械"))
        with open(os.path.join(library, DOCUMENT), "wb") as f:
            f.write(CONTENT)
        for i in range(MANY):
            open(os.path.join(library, "机械", f"JB {20000 + i}-2010.pdf"), "wb").close()
        with open(os.path.join(library, "GB 4-2000 锅炉用水.pdf"), "wb") as f:
            f.write(pdf_of_pages(PAGES))
        with open(os.path.join(library, "readme.zip"), "wb") as f:
            f.write(b"not a document")
        self.port = free_port()
        self.process = subprocess.Popen(
            [program, "--port", str(self.port), "--library", library],
            stderr=subprocess.DEVNULL)
        self.base = f"http://127.0.0.1:{self.port}"
        if not wait_until(self.ready):
            self.stop()
            raise RuntimeError("the site did not start")

    def ready(self):
        try:
            with urllib.request.urlopen(self.base + "/", timeout=20) as answer:
                return answer.status == 200
        except OSError:
            return False

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.scratch.cleanup()


def chromium(scratch):
    downloads = os.path.join(scratch, "downloads")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--no-first-run", "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=720,400", "--lang=zh-CN",
                 "--user-data-dir=" + os.path.join(scratch, "profile")):
        options.add_argument(flag)
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads,
        "download.prompt_for_download": False,
    })
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    return driver


class InChromium(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = Site(args.docsite)
        cls.scratch = tempfile.TemporaryDirectory(prefix="osmerin-chromium-")
        cls.downloads = os.path.join(cls.scratch.name, "downloads")
        os.makedirs(cls.downloads)
        try:
            cls.driver = chromium(cls.scratch.name)
        except Exception:
            cls.site.stop()
            cls.scratch.cleanup()
            raise
        cls.wait = WebDriverWait(cls.driver, 20)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.site.stop()
        cls.scratch.cleanup()

    def search(self, typed, submit):
        self.driver.get(self.site.base + "/")
        field = self.driver.find_element(By.NAME, "q")
        field.clear()
        field.send_keys(typed)
        submit(field)
        self.wait.until(expected_conditions.url_contains("Type1Page1.htm"))

    def test_the_form_finds_a_number_with_enter_and_with_its_button(self):
        ways = {
            "Enter": lambda field: field.send_keys(Keys.ENTER),
            "button": lambda field: self.driver.find_element(
                By.CSS_SELECTOR, "input[type=submit]").click(),
        }
        for way, submit in ways.items():
            with self.subTest(way):
                self.search("GB/T 1.1", submit)
                # The query stands in the address as one path segment.
                self.assertEqual(self.driver.current_url,
                                 self.site.base + "/SearchGB%2FT%201.1Type1Page1.htm")
                links = self.driver.find_elements(By.CSS_SELECTOR, ".g2 a")
                self.assertEqual([link.text for link in links],
                                 ["GB/T 1.1-2020 标准化工作导则 第1部分"])
                self.assertEqual(self.driver.find_element(By.NAME, "q").get_attribute("value"),
                                 "GB/T 1.1")
        # Typed in Chinese, with the characters an address gives meaning to:
        # the page shows the query as typed.
        for typed in ["标准 GB#1?%41", "国标/1"]:
            with self.subTest(typed):
                self.search(typed, ways["Enter"])
                self.assertEqual(self.driver.find_element(By.NAME, "q").get_attribute("value"),
                                 typed)

    def test_a_result_leads_to_its_download_page_and_its_file(self):
        self.search("gb/t 1.1", lambda field: field.send_keys(Keys.ENTER))
        results = self.driver.window_handles
        self.driver.find_element(By.CSS_SELECTOR, ".g2 a").click()  # opens a new tab
        self.wait.until(lambda d: len(d.window_handles) == len(results) + 1)
        self.driver.switch_to.window(self.driver.window_handles[-1])
        self.wait.until(expected_conditions.presence_of_element_located((By.TAG_NAME, "h1")))
        self.assertIn("GB/T 1.1-2020", self.driver.find_element(By.TAG_NAME, "h1").text)
        self.driver.find_element(By.LINK_TEXT, "下载文件").click()
        saved = os.path.join(self.downloads, DOCUMENT)
        self.assertTrue(wait_until(lambda: os.path.exists(saved)),
                        f"downloads hold {os.listdir(self.downloads)}")
        with open(saved, "rb") as f:
            self.assertEqual(f.read(), CONTENT)
        self.driver.close()
        self.driver.switch_to.window(results[0])

    def test_a_long_result_continues_on_its_second_page(self):
        self.driver.get(self.site.base + "/SearchJBType1Page1.htm")
        self.assertIn(f"共 {MANY} 条记录", self.driver.page_source)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, ".g2 a")), 1000)
        self.driver.find_element(By.LINK_TEXT, "下一页").click()
        self.wait.until(expected_conditions.url_contains("Type1Page2.htm"))
        entries = self.driver.find_elements(By.CSS_SELECTOR, ".g2 a")
        self.assertEqual(len(entries), MANY - 1000)
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, ".results .g1").text, "1001.")
        self.assertEqual(self.driver.find_elements(By.LINK_TEXT, "下一页"), [])

    def test_a_pasted_list_is_checked_in_a_table(self):
        self.driver.get(self.site.base + "/check.htm")
        self.driver.find_element(By.NAME, "numbers").send_keys(
            "GB/T 1.1 标准化工作导则\n见附录 A\n\nJB 20000\n")
        self.driver.find_element(By.CSS_SELECTOR, "input[value='查新']").click()
        self.wait.until(expected_conditions.presence_of_element_located((By.TAG_NAME, "table")))
        rows = [[cell.text for cell in row.find_elements(By.TAG_NAME, "td")]
                for row in self.driver.find_elements(By.CSS_SELECTOR, "table tr")[1:]]
        self.assertEqual(rows, [
            ["GB/T 1.1 标准化工作导则", "GB/T 1.1-2020", "状态未知", "", "GB/T 1.1-2020", "否"],
            ["见附录 A", "", "不是标准号", "", "", ""],
            ["JB 20000", "JB 20000-2010", "状态未知", "", "JB 20000-2010", "否"],
        ])
        # The newest edition held leads to its download page.
        self.driver.find_element(By.LINK_TEXT, "JB 20000-2010").click()
        self.wait.until(expected_conditions.presence_of_element_located((By.TAG_NAME, "h1")))
        status = self.driver.find_element(By.XPATH, "//dt[.='状态']/following-sibling::dd[1]")
        self.assertEqual(status.text, "状态未知")

    def test_a_pdf_found_by_its_text_is_read_in_the_browser_at_that_page(self):
        linked = (By.CSS_SELECTOR, ".g2 a[href*='?page=']")

        def found():
            self.driver.get(self.site.base + "/SearchhydrazineType1Page1.htm")
            return self.driver.find_elements(*linked)
        self.assertTrue(wait_until(found, 60), "the PDF's text was not found")
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, ".passage mark").text,
                         "hydrazine")
        page = self.driver.find_element(*linked).get_attribute("href")
        self.assertTrue(page.endswith("?page=3"), page)
        self.driver.get(page)
        reading = self.driver.find_element(By.LINK_TEXT, "在线阅读").get_attribute("href")
        self.assertTrue(reading.endswith("#page=3"), reading)
        self.driver.get(reading)
        # Shown by the browser's own viewer, not saved.
        self.wait.until(lambda d: d.execute_script("return document.contentType")
                        == "application/pdf")
        self.assertTrue(self.driver.current_url.endswith("#page=3"))
        self.assertFalse(any(name.startswith("GB 4-2000") for name in os.listdir(self.downloads)))

    def load_checked_list(self):
        self.driver.get(self.site.base + "/check.htm")
        self.driver.find_element(By.NAME, "numbers").send_keys("GB/T 1.1\n见附录 A\nJB 20000\n")
        self.driver.find_element(By.CSS_SELECTOR, "input[value='查新']").click()
        self.wait.until(expected_conditions.presence_of_element_located((By.TAG_NAME, "table")))

    def emulate(self, width, height, dark):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [
            {"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})

    def serious_findings(self):
        """axe-core's serious and critical violations on the page shown."""
        if not self.driver.execute_script("return typeof axe !== 'undefined'"):
            with open(AXE, encoding="utf-8") as f:
                self.driver.execute_script(f.read())
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "axe.run(document, {resultTypes: ['violations']}).then(r => done(r.violations"
            "  .filter(v => v.impact === 'serious' || v.impact === 'critical')"
            "  .map(v => v.id + ': ' + v.nodes.slice(0, 3).map(n => n.target.join(' '))"
            "  .join(', '))));")

    def test_every_page_reads_well_on_a_phone_and_a_desktop_in_light_and_dark(self):
        self.driver.get(self.site.base + "/SearchGB%2FT%201.1Type1Page1.htm")
        document = self.driver.find_element(By.CSS_SELECTOR, ".g2 a").get_attribute("href")
        pages = {
            "home": lambda: self.driver.get(self.site.base + "/"),
            "search": lambda: self.driver.get(self.site.base + "/SearchGB%2FT%201.1Type1Page1.htm"),
            "document": lambda: self.driver.get(document),
            "check": self.load_checked_list,
            "status": lambda: self.driver.get(self.site.base + "/status.htm"),
            "skipped": lambda: self.driver.get(self.site.base + "/skipped.htm"),
            "unread": lambda: self.driver.get(self.site.base + "/unread.htm"),
        }
        self.driver.set_script_timeout(60)
        try:
            for (name, load), (width_name, (width, height)), dark in (
                    (page, size, dark) for page in pages.items() for size in WIDTHS.items()
                    for dark in (False, True)):
                scheme = "dark" if dark else "light"
                with self.subTest(page=name, width=width, scheme=scheme):
                    self.emulate(width, height, dark)
                    load()
                    self.assertTrue(self.driver.execute_script(
                        "return document.documentElement.scrollWidth <= window.innerWidth"),
                        "the page scrolls sideways")
                    self.assertGreaterEqual(self.driver.execute_script(
                        "return parseFloat(getComputedStyle(document.body).fontSize)"), 14)
                    outside = self.driver.execute_script(
                        "return performance.getEntriesByType('resource').map(e => e.name)"
                        ".filter(n => !n.startsWith(location.origin + '/'))")
                    self.assertEqual(outside, [])
                    self.assertEqual(self.serious_findings(), [])
                    # The keyboard's place shows: the search field, reached by Tab.
                    for _ in range(8):
                        ActionChains(self.driver).send_keys(Keys.TAB).perform()
                        if self.driver.execute_script("return document.activeElement.id") == "q":
                            break
                    self.assertEqual(self.driver.execute_script(
                        "return getComputedStyle(document.activeElement).outlineStyle"), "solid")
                    shot = f"site-{name}-{width_name}-{scheme}.png"
                    if args.artefacts:
                        self.driver.save_screenshot(os.path.join(args.artefacts, shot))
                    if args.screenshots and not dark and name in ("home", "search", "document"):
                        self.driver.save_screenshot(os.path.join(args.screenshots, shot))
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("docsite")
    parser.add_argument("--screenshots")
    parser.add_argument("--artefacts")
    args, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
