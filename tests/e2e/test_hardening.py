"""End-to-end: what the launcher does with hostile pages and unhelpful
desktops, on the native build. Addresses of other schemes than http(s) are
never handed off; no web process outlives the launcher or its game window,
even on a page whose script never ends; the launcher runs on X11 whatever
GDK_BACKEND says, and says so when there is no X display, while what it
opens outside itself gets the player's own GDK_BACKEND; a minimize that
nobody answers brings the panel back.
"""

import functools
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import FRAME_SIZE, poll  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
MINIMIZE, CLOSE = (872, 137), (894, 137)   # the caption buttons' middles in the frame
PAGE_POINT = (400, 400)                    # inside the browser's visible part
PAGE_RGB = (0xd4, 0xa0, 0x17)              # the fixtures' background


class Site:
    """This folder's fixtures on a free loopback port, never cached, with the
    requests it was asked for."""

    def __init__(self):
        requests = self.requests = []

        class Handler(http.server.SimpleHTTPRequestHandler):
            def end_headers(self):
                self.send_header("Cache-Control", "no-store")
                super().end_headers()

            def log_request(self, *args):
                # Not a TLS handshake on this plain port, which has no path.
                if getattr(self, "path", None):
                    requests.append("%s %s" % (self.command, self.path))

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Handler, directory=FIXTURES))
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, path, scheme="http"):
        return "%s://127.0.0.1:%d%s" % (scheme, self.port, path)

    def asked(self, path):
        return any(r.split(" ", 1)[1] == path for r in list(self.requests))

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def descendants(pid):
    """Live processes below pid: {pid: name}."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1: stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] != "Z":
            children.setdefault(int(fields[1]), []).append((int(entry), name))
    found, todo = {}, [pid]
    while todo:
        for child, name in children.get(todo.pop(), []):
            found[child] = name
            todo.append(child)
    return found


def alive(pids):
    out = []
    for p in pids:
        try:
            with open("/proc/%d/stat" % p) as f:
                if f.read().rsplit(")", 1)[1].split()[0] != "Z":
                    out.append(p)
        except OSError:
            pass
    return out


def web_processes(pid):
    return {p for p, name in descendants(pid).items() if name.startswith("WebKitWebProc")}


def cpu_seconds(pids):
    """The processor time the processes have used, in seconds."""
    total = 0
    for p in pids:
        try:
            with open("/proc/%d/stat" % p) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])   # utime, stime
        except (OSError, IndexError, ValueError):
            pass
    return total / os.sysconf("SC_CLK_TCK")


def wait_busy(pids, timeout=20):
    """True once the processes spin: 0.3 s of processor time more than now
    (the busy page's loop starts a moment after it has said it runs)."""
    start = cpu_seconds(pids)
    return poll(lambda: cpu_seconds(pids) - start >= 0.3, timeout, 0.05)


class HardeningTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.exe = os.environ["VORNAK_E2E_LINUX_EXE"]
        cls.out = harness.suite_out("hardening")
        cls.session = harness.XSession(cls.out).start()
        cls.site = Site()

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()
        cls.session.stop()

    def setUp(self):
        # The site serves every test: what it was asked before is not this
        # test's evidence.
        del self.site.requests[:]
        self.launchers = []
        self.sessions = []

    def tearDown(self):
        for l in self.launchers:
            l.stop()
        for s in self.sessions:
            s.stop()
        harness.check_sanitizer_reports(self.launchers)

    # -- helpers

    def fail_shot(self, message, session=None):
        session = session or self.session
        path = session.save(session.screenshot(),
                            "%s-%d" % (self.id().split(".")[-1], int(time.time() * 1000)))
        self.fail("%s (screenshot: %s)" % (message, path))

    def launch(self, page, session=None, env=None):
        session = session or self.session
        l = harness.Launcher(session, self.exe, "linux", out_dir=self.out,
                             env=dict({"LAUNCHER_PAGE_URL": page}, **(env or {}))).start()
        self.launchers.append(l)
        wins = l.wait_frame(30)
        if wins == "exited" or not wins:
            self.fail_shot("no frame appeared (log %s)" % l.log_path, session)
        return l, wins[0]

    def go_page(self, to, how):
        return self.site.url("/go.html?" + urllib.parse.urlencode({"to": to, "how": how}))

    def games(self, l):
        return [w for w in l.windows() if (w.w, w.h) != FRAME_SIZE and w.w > 1000]

    def click(self, session, frame, point):
        session.pointer_to(frame.x + point[0], frame.y + point[1])
        session.xdotool("click", 1)
        session.pointer_to(3, 3)

    def page_shown(self, session, frame):
        px = session.screenshot().getpixel((frame.x + PAGE_POINT[0], frame.y + PAGE_POINT[1]))
        return all(abs(a - b) <= 8 for a, b in zip(px, PAGE_RGB))

    def close_game(self, game):
        # Not a test of the keys: the window manager's close request, once
        # the window is mapped (as the player's Alt+F4 or close button).
        if not poll(lambda: (self.session.window(game.wid) or game).viewable, 10, 0.05):
            self.fail_shot("the game window is not mapped")
        self.session.close_window(game.wid)

    # -- scenarios

    def test_only_http_and_https_addresses_are_handed_off(self):
        game = self.site.url("/busy.html?client=1")   # never requested unless handed off
        on_disk = "file://" + FIXTURES
        # The launcher page, whether its navigation opens the game, and for
        # one that does not, the evidence that the launcher let it go on (a
        # handed-off navigation is cancelled in the view): the new document's
        # request at the server, the launcher page's word that it goes, or
        # the frame's document as the launcher page reads it. (A page's
        # top-level data: navigation is refused by the engine after the
        # launcher let it through, leaving nothing to see: the hand-off
        # rule's unit table has it.)
        def frame_holds(text, at=None):
            def held(l, frame):
                for r in list(self.site.requests):
                    path, _, query = r.split(" ", 1)[1].partition("?")
                    q = urllib.parse.parse_qs(query, keep_blank_values=True)
                    if (path == "/frame" and q.get("text") == [text] and
                            (at is None or q.get("at") == [at])):
                        return True
                return False
            return held
        rows = [
            ("data: frame", self.go_page(
                "data:text/html,<img src='%s'>?client=1" % self.site.url("/data-frame"),
                "frame"), False, lambda l, frame: self.site.asked("/data-frame")),
            ("about: frame", self.go_page("about:blank?client=1", "frame"), False,
             frame_holds("", at="about:blank?client=1")),
            # The engine lets only a page on disk load a file.
            ("file: frame", "%s/go.html?%s" % (on_disk, urllib.parse.urlencode(
                {"to": "%s/ping.html?%s" % (on_disk, urllib.parse.urlencode(
                    {"client": "1", "ping": self.site.url("/file-frame")})),
                 "how": "frame"})), False, lambda l, frame: self.site.asked("/file-frame")),
            # The engine runs it without a navigation decision.
            ("javascript: frame", self.go_page("javascript:'client=1'", "frame"), False,
             frame_holds("client=1")),
            ("about: top", self.go_page("about:blank?client=1", "top"), False,
             lambda l, frame: self.site.asked("/left")),
            ("http frame", self.go_page(game + "&via=frame", "frame"), True, None),
            ("https top", self.go_page(self.site.url("/busy.html?client=1", "https"), "top"),
             True, None),
        ]
        for name, page, handed_off, asked in rows:
            with self.subTest(row=name):
                del self.site.requests[:]
                from_site = page.startswith(self.site.url("/"))
                l, frame = self.launch(page)
                if from_site and not poll(lambda: self.site.requests, 20, 0.1):
                    self.fail_shot("%s: the launcher page was never asked for" % name)
                if handed_off:
                    if not poll(lambda: self.games(l), 20, 0.1):
                        self.fail_shot("%s: no game window" % name)
                    self.assertFalse(l.frame_windows(), "%s: the launcher is still shown" % name)
                else:
                    # The page made its navigation (a frame's page then goes
                    # on), and no game window came meanwhile.
                    if from_site and "how=frame" in page:
                        self.assertTrue(poll(lambda: self.site.asked("/done"), 20, 0.1))
                    if not poll(lambda: asked(l, frame), 20, 0.1):
                        self.fail_shot("%s: no sign that the launcher let it go on (asked: %r)"
                                       % (name, self.site.requests))
                    self.assertEqual([], self.games(l), "%s: a game window opened" % name)
                    self.assertTrue(l.frame_windows(), "%s: the launcher went" % name)
                l.stop()

    def test_launcher_closed_on_a_busy_page_leaves_no_process(self):
        # Without the engine's sandbox (as where bubblewrap is missing), whose
        # process namespace would otherwise end the page with the launcher.
        l, frame = self.launch(self.site.url("/busy.html"),
                               env={"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"})
        if not poll(lambda: self.site.asked("/busy-started"), 20, 0.1):
            self.fail_shot("the busy page never ran")
        self.assertTrue(poll(lambda: web_processes(l.pid), 10, 0.05), descendants(l.pid))
        if not wait_busy(web_processes(l.pid)):
            self.fail_shot("the page's process never got busy")
        procs = descendants(l.pid)
        self.click(self.session, frame, CLOSE)
        self.assertEqual(0, l.wait_exit(10), "the close button did not end the launcher")
        ended = time.monotonic()
        left = poll(lambda: not alive(procs), 2.0, 0.02)
        print("\n  launcher closed on a busy page: its processes gone %.0f ms after it"
              % ((time.monotonic() - ended) * 1000), file=sys.stderr)
        self.assertTrue(left, "still running 2 s after the launcher: %r"
                        % {p: procs[p] for p in alive(procs)})

    def test_game_window_closed_on_a_busy_page_leaves_no_process(self):
        # The panel's web processes are taken before the game can have one:
        # the pointer stays off the page (no process is made ready for the
        # next window) until the click that starts the game.
        self.session.pointer_to(3, 3)
        l, frame = self.launch(self.go_page("/busy.html?client=1", "click"))
        if not poll(lambda: self.site.asked("/armed") and self.page_shown(self.session, frame),
                    20, 0.1):
            self.fail_shot("the launcher page never showed")
        panel = web_processes(l.pid)
        self.assertTrue(panel, "the panel's page has no web process")
        self.click(self.session, frame, PAGE_POINT)
        games = poll(lambda: self.games(l), 20, 0.1)
        if not games:
            self.fail_shot("no game window")
        if not poll(lambda: self.site.asked("/busy-started"), 20, 0.1):
            self.fail_shot("the game's busy page never ran")
        # The page ran, so its process is there.
        game_procs = web_processes(l.pid) - panel
        self.assertEqual(1, len(game_procs), "the game window's web process: %r"
                         % descendants(l.pid))
        if not wait_busy(game_procs):
            self.fail_shot("the game's process never got busy")
        self.close_game(games[0])
        if not poll(lambda: l.frame_windows(), 15, 0.1):
            self.fail_shot("the launcher did not come back")
        closed = time.monotonic()
        gone = poll(lambda: not alive(game_procs), 2.0, 0.02)
        print("\n  game window closed on a busy page: its web process gone %.0f ms after "
              "the launcher came back" % ((time.monotonic() - closed) * 1000), file=sys.stderr)
        self.assertTrue(gone, "the game's web process still runs 2 s later")
        self.assertTrue(l.running())
        self.assertTrue(alive(panel), "the panel's web process went too")

    def test_x11_whatever_gdk_backend_says(self):
        # A Wayland desktop's setting, with an X display (XWayland's): the
        # frame appears.
        l, frame = self.launch(self.site.url("/go.html"), env={"GDK_BACKEND": "wayland"})
        self.assertEqual(FRAME_SIZE, (frame.w, frame.h))
        l.stop()
        # No X display at all: one line on standard error, a failure status.
        base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        for name, env in (("nothing", {}), ("GDK_BACKEND=wayland", {"GDK_BACKEND": "wayland"}),
                          ("a Wayland display only", {"WAYLAND_DISPLAY": "vornak-none-0"}),
                          ("an X display that is not there", {"DISPLAY": ":199"})):
            with self.subTest(environment=name):
                res = subprocess.run([self.exe], env=dict(base, **env), stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, timeout=30)
                self.assertNotEqual(0, res.returncode)
                lines = res.stderr.splitlines()
                self.assertEqual(1, len(lines), res.stderr)
                self.assertIn("X11 display", lines[0])
                self.assertEqual("", res.stdout)

    def test_the_desktop_browser_gets_the_players_own_gdk_backend(self):
        # The page's new window opens in the desktop's browser: a stand-in
        # that writes down the GDK_BACKEND it was started with.
        for name, players in (("wayland", "wayland"), ("none", None)):
            with self.subTest(player=name):
                home = tempfile.mkdtemp(prefix="home-", dir=self.session.tmp)
                env = harness.player_env(home)
                log = os.path.join(home, "outside.log")
                apps = os.path.join(env["XDG_DATA_HOME"], "applications")
                os.makedirs(apps)
                os.makedirs(env["XDG_CONFIG_HOME"])
                browser = os.path.join(home, "browser.sh")
                with open(browser, "w") as f:
                    f.write('#!/bin/sh\necho "${GDK_BACKEND-none} $1" >> %s\n' % log)
                os.chmod(browser, 0o755)
                with open(os.path.join(apps, "test-browser.desktop"), "w") as f:
                    f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                            "Exec=%s %%u\nMimeType=x-scheme-handler/http;\n" % browser)
                with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
                    f.write("[Default Applications]\n"
                            "x-scheme-handler/http=test-browser.desktop\n")
                l = harness.Launcher(self.session, self.exe, "linux", out_dir=self.out,
                                     home=home, env={"LAUNCHER_PAGE_URL":
                                                     self.site.url("/outside.html"),
                                                     "GDK_BACKEND": players}).start()
                self.launchers.append(l)
                wins = l.wait_frame(30)
                if wins == "exited" or not wins:
                    self.fail_shot("no frame appeared (log %s)" % l.log_path)
                frame = wins[0]
                if not poll(lambda: self.page_shown(self.session, frame), 20, 0.1):
                    self.fail_shot("the page never showed")
                self.click(self.session, frame, PAGE_POINT)
                def written():
                    # Whole lines only: the file appears before its line.
                    try:
                        with open(log) as f:
                            text = f.read()
                    except OSError:
                        return None
                    return text if text.endswith("\n") else None
                text = poll(written, 20, 0.1)
                if not text:
                    self.fail_shot("the desktop's browser was not started")
                self.assertEqual("%s %s" % (name, self.site.url("/elsewhere.html")),
                                 text.strip())
                l.stop()

    def test_minimize_nobody_answers_brings_the_panel_back(self):
        # An X display without a window manager: nobody minimizes anything.
        session = harness.XSession(self.out, window_manager=False).start()
        self.sessions.append(session)
        l, frame = self.launch(self.site.url("/go.html"), session=session)
        if not poll(lambda: self.page_shown(session, frame), 20, 0.1):
            self.fail_shot("the page never showed", session)
        self.click(session, frame, MINIMIZE)
        if not poll(lambda: not self.page_shown(session, frame), 3, 0.05):
            self.fail_shot("the minimize button hid nothing", session)
        if not poll(lambda: self.page_shown(session, frame), 5, 0.1):
            self.fail_shot("the panel and its page did not come back", session)
        self.assertEqual([frame.rect], [w.rect for w in l.frame_windows()])
        self.click(session, frame, CLOSE)
        self.assertEqual(0, l.wait_exit(10), "the close button did not end the launcher")


if __name__ == "__main__":
    unittest.main()
