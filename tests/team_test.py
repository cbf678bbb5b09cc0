#!/usr/bin/python3
"""A team's site as the package's nginx template sets it up: one indexing
site that keeps snapshots of the folder's index, two replicas that serve
them and leave downloads to nginx, and Debian's nginx in front, run by the
test as an unprivileged process with its own prefix on loopback ports.
Searches and downloads (whole, in ranges, revalidated) go through nginx; a
new file is found; snapshots swapped while clients search, a damaged one,
and a replica killed with SIGKILL cost no request. Run by ctest:
team_test.py DOCSITE TEMPLATE."""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

from loopback import free_port, wait_until

DOCUMENT = "GB 50016-2014 建筑设计防火规范.pdf"
CONTENT = bytes(range(256)) * 400
FILES = "/library-files/"

args = None


def search_path(query):
    return "/Search" + urllib.parse.quote(query, safe="") + "Type1Page1.htm"


def fetch(url, headers=None):
    """(status, headers, body) of a GET; status 0 where no answer came."""
    request = urllib.request.Request(url, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=20) as answer:
            return answer.status, answer.headers, answer.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()
    except OSError:
        return 0, {}, b""


class Team:
    """An indexing site, two replicas of it and nginx in front of them, from
    the template."""

    def __init__(self, docsite, template):
        self.scratch = tempfile.TemporaryDirectory(prefix="osmerin-team-")
        top = self.scratch.name
        # nginx's workers may run as another account: the folder is readable.
        os.chmod(top, 0o755)
        self.library = os.path.join(top, "标准文件")
        self.snapshots = os.path.join(top, "snapshots")
        os.makedirs(os.path.join(self.library, "sub"))
        with open(os.path.join(self.library, DOCUMENT), "wb") as f:
            f.write(CONTENT)
        with open(os.path.join(self.library, "sub", "HG_T 20202-2016 管道.txt"), "wb") as f:
            f.write(b"pipes")
        environment = dict(os.environ, XDG_CACHE_HOME=os.path.join(top, "cache"))
        self.indexer = subprocess.Popen(
            [docsite, "--port", str(free_port()), "--library", self.library, "--names-only",
             "--snapshot", self.snapshots], env=environment, stderr=subprocess.DEVNULL)
        self.sites = []
        for _ in range(2):
            port = free_port()
            process = subprocess.Popen(
                [docsite, "--port", str(port), "--replica", self.snapshots,
                 "--library", self.library, "--accel-redirect", FILES],
                env=environment, stderr=subprocess.DEVNULL)
            self.sites.append((process, f"http://127.0.0.1:{port}"))
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self.nginx = None
        try:
            for _, site in self.sites:
                if not wait_until(lambda: self.finds(site)):
                    raise RuntimeError(f"the replica {site} did not start")
            self.start_nginx(template)
        except Exception:
            self.stop()
            raise

    def finds(self, base, query="GB 50016"):
        status, _, body = fetch(base + search_path(query))
        return status == 200 and b"doc" in body

    def add(self, name, content=b"new"):
        """A file put in the folder as a copy does: written, then renamed in."""
        partial = os.path.join(self.library, ".incoming")
        with open(partial, "wb") as f:
            f.write(content)
        os.rename(partial, os.path.join(self.library, name))

    def start_nginx(self, template):
        prefix = os.path.join(self.scratch.name, "nginx")
        os.makedirs(os.path.join(prefix, "logs"))
        values = {
            "OSMERIN_LISTEN": f"127.0.0.1:{self.port}",
            "OSMERIN_SERVER_NAME": "localhost",
            "OSMERIN_REPLICA_1": self.sites[0][1].removeprefix("http://"),
            "OSMERIN_REPLICA_2": self.sites[1][1].removeprefix("http://"),
            "OSMERIN_FILES": FILES,
            "OSMERIN_LIBRARY": self.library + "/",
        }
        with open(template, encoding="utf-8") as f:
            rendered = subprocess.run(
                ["envsubst", " ".join("$" + name for name in values)], input=f.read(),
                capture_output=True, text=True, check=True, env=dict(os.environ, **values)).stdout
        with open(os.path.join(prefix, "osmerin.conf"), "w", encoding="utf-8") as f:
            f.write(rendered)
        temp = " ".join(f"{kind}_temp_path {prefix}/{kind};"
                        for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        with open(os.path.join(prefix, "nginx.conf"), "w", encoding="utf-8") as f:
            f.write(f"daemon off; worker_processes 1; pid {prefix}/nginx.pid;\n"
                    f"error_log {prefix}/logs/error.log;\n"
                    "events { worker_connections 256; }\n"
                    f"http {{ access_log off; {temp} include {prefix}/osmerin.conf; }}\n")
        self.nginx = subprocess.Popen(
            ["/usr/sbin/nginx", "-p", prefix, "-e", f"{prefix}/logs/error.log",
             "-c", os.path.join(prefix, "nginx.conf")], stderr=subprocess.PIPE)
        if not wait_until(lambda: self.finds(self.base)):
            raise RuntimeError("nginx did not start: " + self.stop_nginx())

    def stop_nginx(self):
        if self.nginx is None:
            return ""
        self.nginx.terminate()
        _, errors = self.nginx.communicate()
        self.nginx = None
        return errors.decode(errors="replace")

    def kill(self, i):
        process, _ = self.sites[i]
        process.send_signal(signal.SIGKILL)
        process.wait()

    def stop(self):
        self.stop_nginx()
        for process, _ in self.sites + [(self.indexer, None)]:
            if process.poll() is None:
                process.terminate()
                process.wait()
        self.scratch.cleanup()


class ThroughNginx(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.team = Team(args.docsite, args.template)

    @classmethod
    def tearDownClass(cls):
        cls.team.stop()

    def key(self, query):
        status, _, body = fetch(self.team.base + search_path(query))
        self.assertEqual(status, 200)
        page = body.decode("gb2312")
        start = page.index('href="/doc') + len('href="/doc')
        return page[start:page.index(".htm", start)]

    def test_1_searches_and_downloads_go_through_nginx_which_sends_the_files(self):
        key = self.key("GB 50016")
        status, headers, body = fetch(self.team.base + "/library/" + key)
        self.assertEqual(status, 200)
        self.assertEqual(body, CONTENT)
        self.assertEqual(headers["Content-Type"], "application/pdf")
        self.assertTrue(headers["Content-Disposition"].startswith("attachment;"))
        self.assertEqual(headers["X-Accel-Redirect"], None)
        status, headers, body = fetch(self.team.base + "/library/" + key, {"Range": "bytes=10-19"})
        self.assertEqual(status, 206)
        self.assertEqual(body, CONTENT[10:20])
        etag = headers["ETag"]
        status, _, _ = fetch(self.team.base + "/library/" + key, {"If-None-Match": etag})
        self.assertEqual(status, 304)
        # In a subfolder, read in the browser: inline, not sniffed.
        status, headers, body = fetch(self.team.base + "/read/" + self.key("HG/T 20202"))
        self.assertEqual((status, body), (200, b"pipes"))
        self.assertTrue(headers["Content-Disposition"].startswith("inline;"))
        self.assertEqual(headers["X-Content-Type-Options"], "nosniff")

    def search_while(self, action):
        """The statuses of the answers that were not whole while four
        clients searched through nginx and action() ran."""
        failures = []
        answered = []
        searching = threading.Event()
        searching.set()

        def search():
            while searching.is_set():
                status, _, body = fetch(self.team.base + search_path("GB 50016"))
                (answered if status == 200 and b"doc" in body else failures).append(status)

        clients = [threading.Thread(target=search) for _ in range(4)]
        for client in clients:
            client.start()
        try:
            self.assertTrue(wait_until(lambda: len(answered) > 50))
            action()
            done_at = len(answered)
            self.assertTrue(wait_until(lambda: len(answered) > done_at + 200))
        finally:
            searching.clear()
            for client in clients:
                client.join()
        return failures

    def footers(self):
        """Each replica's home page footer, as text."""
        footers = []
        for _, site in self.team.sites:
            _, _, body = fetch(site + "/")
            page = body.decode("gb2312", errors="replace")
            footers.append(page[page.find("<footer"):])
        return footers

    def test_2_a_new_file_is_found_through_nginx(self):
        self.team.add("GB 50009-2012 建筑结构荷载规范.pdf")
        self.assertTrue(wait_until(lambda: self.team.finds(self.team.base, "GB 50009"), 60))
        for _, site in self.team.sites:
            self.assertTrue(wait_until(lambda: self.team.finds(site, "GB 50009"), 60))
        # Each replica says which snapshot it serves, and how old it is.
        for footer in self.footers():
            self.assertIn("所用索引快照 osmerin-", footer)
            self.assertIn("秒前", footer)

    def test_3_snapshots_swapped_while_clients_search_cost_no_request(self):
        def add_files():
            for n in range(1, 6):
                self.team.add(f"JGJ {n}-2020 新规程.pdf")
                for _, site in self.team.sites:
                    self.assertTrue(wait_until(lambda: self.team.finds(site, f"JGJ {n}-2020"), 60))

        self.assertEqual(self.search_while(add_files), [])

    def test_4_a_snapshot_copied_in_part_is_refused_until_it_is_whole(self):
        snapshots = self.team.snapshots
        newest = max(name for name in os.listdir(snapshots) if name.startswith("osmerin-"))
        with open(os.path.join(snapshots, newest), "rb") as f:
            whole = f.read()
        # Copied as cp does, into its place, newer than any the indexer made.
        copy = time.strftime("osmerin-%Y%m%dT%H%M%S.999Z.snapshot", time.gmtime(time.time() + 1))
        path = os.path.join(snapshots, copy)
        with open(path, "wb") as f:
            f.write(whole[:len(whole) // 2])
        self.assertTrue(wait_until(lambda: all(
            "无法使用" in footer and copy in footer for footer in self.footers())))
        for footer in self.footers():
            self.assertIn("所用索引快照 " + newest, footer)
        self.assertTrue(self.team.finds(self.team.base))
        with open(path, "ab") as f:
            f.write(whole[len(whole) // 2:])
        self.assertTrue(wait_until(lambda: all(
            "所用索引快照 " + copy in footer and "无法使用" not in footer
            for footer in self.footers())))

    def test_5_a_replica_killed_while_clients_search_costs_no_request(self):
        self.assertEqual(self.search_while(lambda: self.team.kill(0)), [])
        # Downloads go on through the replica left.
        status, _, body = fetch(self.team.base + "/library/" + self.key("GB 50016"))
        self.assertEqual((status, body), (200, CONTENT))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("docsite")
    parser.add_argument("template")
    args, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
