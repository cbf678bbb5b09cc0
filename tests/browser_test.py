#!/usr/bin/python3
"""The local site's pages in Debian's Chromium, headless, through Selenium:
the search form, a result's download page and its file, a second page of
results, and a pasted list checked. Run by ctest with the osmerin-docsite program built from the
tree: browser_test.py DOCSITE [--screenshots FOLDER]."""

import argparse
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

DOCUMENT = "GB／T 1.1-2020 标准化工作导则 第1部分.pdf"
CONTENT = bytes(range(256)) * 40 + "结尾".encode()
MANY = 1200

args = None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(condition, seconds=20):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        if condition():
            return True
        time.sleep(0.05)
    return False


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
        if args.screenshots:
            self.driver.save_screenshot(os.path.join(args.screenshots, "site-search.png"))
        results = self.driver.window_handles
        self.driver.find_element(By.CSS_SELECTOR, ".g2 a").click()  # opens a new tab
        self.wait.until(lambda d: len(d.window_handles) == len(results) + 1)
        self.driver.switch_to.window(self.driver.window_handles[-1])
        self.wait.until(expected_conditions.presence_of_element_located((By.TAG_NAME, "h1")))
        self.assertIn("GB/T 1.1-2020", self.driver.find_element(By.TAG_NAME, "h1").text)
        if args.screenshots:
            self.driver.save_screenshot(os.path.join(args.screenshots, "site-download.png"))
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


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("docsite")
    parser.add_argument("--screenshots")
    args, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
