"""End-to-end: the browser a player lives in, on the native build. Logins
kept across runs, pages that come back after their web process dies or the
server was down, and downloads that ask. The real launcher under Xvfb with
xcompmgr and openbox, each run with a temporary home, against the demo site
on the loopback with request and cookie logs.
"""

import json
import os
import signal
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import FRAME_SIZE, poll, web_processes  # noqa: E402
from test_handoff import CLIP, HERE, MAIN, PYTHON, VIEW, Site, free_port  # noqa: E402

REMEMBER = "/embed/3301/remember.html"   # sets cookies and local storage, then reports
SEEN = "GET /embed/3301/remember-seen?storage="
CLOSE_BUTTON = (894, 137)                # the close button's centre, frame coordinates
DOWNLOAD_BODY = b"Vornak demo download.\n"


def later(to, ms=300):
    """The demo page that goes to `to` (an address on the site) after ms."""
    return "/embed/3301/later.html?ms=%d&to=%s" % (ms, urllib.parse.quote(to, safe="/"))


def kill(pids):
    for p in pids:
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass


def files_named(root, *prefixes):
    found = []
    for d, _, names in os.walk(root):
        found += [os.path.join(d, n) for n in names if n.startswith(prefixes)]
    return found


class PlayerTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.exe = os.environ["VORNAK_E2E_LINUX_EXE"]
        cls.out = harness.suite_out("player")
        cls.session = harness.XSession(cls.out).start()

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def setUp(self):
        self.launchers = []
        self.sites = [Site(self.out)]
        self.site = self.sites[0]
        self.session.pointer_to(3, 3)

    def tearDown(self):
        for l in self.launchers:
            l.stop()
        for s in self.sites:
            s.stop()
        harness.check_sanitizer_reports(self.launchers)

    # -- helpers

    def fail_shot(self, message):
        path = self.session.save(self.session.screenshot(),
                                 "%s-%d" % (self.id().split(".")[-1], int(time.time() * 1000)))
        self.fail("%s (screenshot: %s)" % (message, path))

    def launch(self, url, home=None):
        if url.startswith("/"):
            url = self.site.url(url)
        l = harness.Launcher(self.session, self.exe, "linux", out_dir=self.out, home=home,
                             env={"LAUNCHER_PAGE_URL": url}).start()
        self.launchers.append(l)
        wins = l.wait_frame(30)
        if wins == "exited" or not wins:
            self.fail_shot("no frame appeared (log %s)" % l.log_path)
        return l, wins[0]

    def wait_count(self, line, n, timeout=20, what=None):
        if not poll(lambda: self.site.count(line) >= n, timeout, 0.05):
            self.fail_shot("%s: %r seen %d times, not %d" % (what or "request", line,
                                                            self.site.count(line), n))

    def seen(self):
        """How many times remember.html's script has reported."""
        return len([line for line in self.site.lines() if line.startswith(SEEN)])

    def wait_seen(self, n, what):
        if not poll(lambda: self.seen() >= n, 20, 0.05):
            self.fail_shot("%s: the page's script reported %d times, not %d"
                           % (what, self.seen(), n))

    def other_windows(self, l):
        return [w for w in l.windows() if (w.w, w.h) != FRAME_SIZE]

    def wait_game(self, l, timeout=20):
        wins = poll(lambda: [w for w in self.other_windows(l) if w.w > 1000], timeout, 0.1)
        if not wins:
            self.fail_shot("no game window appeared")
        return wins[0]

    def title(self, wid):
        out = self.session.run(["xprop", "-id", str(wid), "_NET_WM_NAME"], check=False)
        return out.partition("=")[2].strip().strip('"')

    def wait_dialog(self, l, timeout=15):
        wins = poll(lambda: [w for w in l.windows() if self.title(w.wid) == "保存文件"],
                    timeout, 0.1)
        if not wins:
            self.fail_shot("no save dialog appeared")
        return wins[0]

    def close_game_then_launcher(self, l, g):
        """The game window closed, then the launcher by its button: it exits."""
        self.session.close_window(g.wid)
        back = poll(lambda: l.frame_windows(), 15, 0.1)
        self.assertTrue(back, "the launcher did not come back")
        self.session.pointer_to(back[0].x + CLOSE_BUTTON[0], back[0].y + CLOSE_BUTTON[1])
        self.session.xdotool("click", 1)
        self.assertEqual(0, l.wait_exit(15))

    def transient_for(self, wid):
        return self.session.run(["xprop", "-id", str(wid), "WM_TRANSIENT_FOR"], check=False)

    def key_to(self, window, key):
        """Presses key in window, once the window manager has made it the
        active window."""
        if not self.session.activate(window.wid):
            self.fail_shot("%r never became the active window" % (window,))
        self.session.xdotool("key", key)

    def view_box(self, frame):
        return (frame.x + CLIP[0], frame.y + CLIP[1], frame.x + CLIP[2], frame.y + CLIP[3])

    def dark_page_with_text(self, frame):
        """The visible part of the panel's page is dark, with some bright
        text on it: the launcher's error page, not the engine's white one."""
        part = self.session.screenshot().crop(self.view_box(frame)).convert("L")
        hist = part.histogram()
        total = sum(hist)
        dark = sum(hist[:40]) / total
        bright = sum(hist[150:]) / total
        return dark > 0.85 and bright > 0.002

    def focus_page(self, frame):
        if not self.session.activate(frame.wid):
            self.fail_shot("the launcher never became the active window")
        # The page's left margin, where nothing can be clicked.
        self.session.pointer_to(frame.x + CLIP[0] + 4, frame.y + CLIP[1] + 200)
        self.session.xdotool("click", 1)

    # -- scenarios

    def test_logins_and_page_data_are_kept_but_session_cookies_end(self):
        home = tempfile.mkdtemp(prefix="home-", dir=self.session.tmp)
        game = "/game/?client=1&via=remember"
        l, frame = self.launch(REMEMBER + "?to=" + urllib.parse.quote(game), home)
        self.wait_count(SEEN + "none", 1)
        g = self.wait_game(l)
        self.wait_count("GET " + game, 1)
        # The game page's request carries what the launcher page set.
        cookies = self.site.cookies("GET " + game)
        self.assertEqual(1, len(cookies), cookies)
        self.assertIn("remember=yes", cookies[0])
        self.assertIn("visit=now", cookies[0])
        for folder in (".local/share/vornak-launcher", ".cache/vornak-launcher"):
            mode = os.stat(os.path.join(home, folder)).st_mode & 0o777
            self.assertEqual(0o700, mode, "%s is %o" % (folder, mode))
        # Game closed, launcher closed by its button: a player's day ends.
        self.close_game_then_launcher(l, g)

        # The next run: the login is known, the visit is not.
        l, frame = self.launch(REMEMBER, home)
        self.wait_count(SEEN + "yes", 1)
        cookies = self.site.cookies("GET " + REMEMBER)
        self.assertEqual(1, len(cookies), cookies)   # the first run's page had none
        self.assertIn("remember=yes", cookies[0])
        self.assertNotIn("visit=", cookies[0])

    def test_unwritable_data_folder_still_gives_a_working_launcher(self):
        home = tempfile.mkdtemp(prefix="home-", dir=self.session.tmp)
        # A file where the folder should be: not even root can make it.
        data = os.path.join(home, ".local", "share")
        os.makedirs(data)
        with open(os.path.join(data, "vornak-launcher"), "w") as f:
            f.write("in the way\n")
        game = "/game/?client=1&via=unwritable"
        l, frame = self.launch(REMEMBER + "?to=" + urllib.parse.quote(game), home)
        self.wait_count(SEEN + "none", 1)
        self.wait_game(l)
        self.wait_count("GET " + game, 1)
        self.assertIn("visit=now", self.site.cookies("GET " + game)[0])
        with open(l.log_path, encoding="utf-8", errors="replace") as f:
            said = [line for line in f if "vornak-launcher" in line]
        self.assertEqual(1, len(said), said)
        self.assertTrue(l.running())

    def test_damaged_cookie_store_is_moved_aside_and_logins_kept_again(self):
        home = tempfile.mkdtemp(prefix="home-", dir=self.session.tmp)
        data = os.path.join(home, ".local", "share", "vornak-launcher")
        os.makedirs(data, mode=0o700)
        store = os.path.join(data, "cookies.sqlite")
        # What a power cut in mid-write can leave: bytes that are no database.
        garbage = bytes(range(256)) * 64
        with open(store, "wb") as f:
            f.write(garbage)
        os.chmod(store, 0o600)
        l, frame = self.launch(REMEMBER, home)
        self.wait_count(SEEN + "none", 1)
        self.session.pointer_to(frame.x + CLOSE_BUTTON[0], frame.y + CLOSE_BUTTON[1])
        self.session.xdotool("click", 1)
        self.assertEqual(0, l.wait_exit(15))

        # The next run: the login made over the damaged store is known.
        self.launch(REMEMBER, home)
        self.wait_count(SEEN + "yes", 1)
        cookies = self.site.cookies("GET " + REMEMBER)
        self.assertEqual(1, len(cookies), cookies)   # the first run's page had none
        self.assertIn("remember=yes", cookies[0])
        # The damaged file kept aside as it was, and said once, by the first run.
        aside = files_named(data, "cookies.sqlite.damaged-")
        self.assertEqual(1, len(aside), aside)
        with open(aside[0], "rb") as f:
            self.assertEqual(garbage, f.read())
        with open(l.log_path, encoding="utf-8", errors="replace") as f:
            said = [line for line in f if "cookies.sqlite" in line]
        self.assertEqual(1, len(said), said)
        self.assertIn(aside[0], said[0])

    def test_killed_web_process_brings_the_page_back(self):
        # The panel: its page is asked for again and its script runs.
        l, frame = self.launch(REMEMBER)
        self.wait_seen(1, "first load")
        time.sleep(0.5)
        procs = web_processes(l.pid)
        self.assertTrue(procs, "no web process found")
        kill(procs)
        self.wait_count("GET " + REMEMBER, 2, what="the panel's page after its process died")
        self.wait_seen(2, "the panel's page after the reload")
        l.stop()

        # The game window: its game address again; the panel's page stays.
        game = REMEMBER + "?client=1"
        panel = later(game)
        l, frame = self.launch(panel)
        self.wait_game(l)
        self.wait_count("GET " + game, 1)
        self.wait_seen(3, "the game page")
        time.sleep(0.5)
        kill(web_processes(l.pid)[-1:])   # the newest: the game window's
        self.wait_count("GET " + game, 2, what="the game page after its process died")
        self.wait_seen(4, "the game page after the reload")
        self.assertEqual(1, self.site.count("GET " + panel))
        self.assertEqual(1, len([w for w in self.other_windows(l) if w.w > 1000]))

    def test_page_that_always_crashes_ends_on_the_error_page(self):
        l, frame = self.launch(REMEMBER)
        page = "GET " + REMEMBER
        stop = threading.Event()

        def crash_each_load():
            handled = 0
            while not stop.is_set():
                n = self.site.count(page)
                if n > handled:
                    time.sleep(0.3)   # loading by now
                    kill(web_processes(l.pid))
                    handled = n
                time.sleep(0.05)

        killer = threading.Thread(target=crash_each_load, daemon=True)
        killer.start()
        try:
            self.wait_count(page, 3)
            time.sleep(8.0)   # longer than any retry would wait
            self.assertEqual(3, self.site.count(page), "the page is reloaded in a loop")
        finally:
            stop.set()
            killer.join(5)
        if not poll(lambda: self.dark_page_with_text(frame), 5, 0.2):
            self.fail_shot("the error page is not shown")
        self.session.save(self.session.screenshot().crop(self.view_box(frame)),
                          "error-page-after-crashes")
        # It waits for the player, whose F5 loads the page again.
        seen = self.seen()
        self.focus_page(frame)
        self.session.xdotool("key", "F5")
        self.wait_count(page, 4, what="the page after F5 on the error page")
        self.wait_seen(seen + 1, "the page after F5")

    def test_server_down_at_start_then_up_shows_the_page_by_itself(self):
        port = free_port()
        url = "http://127.0.0.1:%d%s" % (port, MAIN)
        l, frame = self.launch(url)
        if not poll(lambda: self.dark_page_with_text(frame), 15, 0.2):
            self.fail_shot("no dark error page while the server is down")
        error_page = self.session.screenshot().crop(self.view_box(frame))
        self.session.save(error_page, "error-page-server-down")
        site = Site(self.out, port=port)
        self.sites.append(site)
        self.site = site
        # No input: the retry finds the server.
        self.wait_count("GET " + MAIN, 1, timeout=15, what="the launcher page once the server is up")
        self.wait_count("GET /embed/3301/frame.html", 1)   # the page, not the error page
        def changed():
            now = self.session.screenshot().crop(self.view_box(frame))
            differ = sum(1 for a, b in zip(now.getdata(), error_page.getdata()) if a != b)
            return differ > 0.2 * now.width * now.height
        if not poll(changed, 5, 0.2):
            self.fail_shot("the error page stayed")
        # Scrolling is off on the page that came back, as after any load: the
        # wheel leaves the news list where it is, once it holds still.
        news = (frame.x + CLIP[0], frame.y + 500, frame.x + 600, frame.y + CLIP[3])
        shots = []
        def still():
            shots.append(list(self.session.screenshot().crop(news).getdata()))
            return len(shots) > 1 and shots[-1] == shots[-2]
        if not poll(still, 10, 0.2):
            self.fail_shot("the news list never held still")
        before = self.session.screenshot().crop(news)
        self.session.pointer_to(frame.x + 300, frame.y + 400)
        for _ in range(5):
            self.session.xdotool("click", 5)
        # The wheel has been handled once the page has gone on drawing its
        # own change, the seconds it counts at its top right, twice: the view
        # hands the page one wheel step after another as the page takes
        # each, long before a second has passed, and a scroll would show in
        # the frame drawn with it.
        clock = (frame.x + CLIP[0] + 420, frame.y + CLIP[1], frame.x + CLIP[2],
                 frame.y + CLIP[1] + 45)
        ticks = [list(self.session.screenshot().crop(clock).getdata())]
        def ticked():
            now = list(self.session.screenshot().crop(clock).getdata())
            if now != ticks[-1]:
                ticks.append(now)
            return len(ticks) > 2
        waited = poll(ticked, 10, 0.1)
        after = self.session.screenshot().crop(news)
        if list(before.getdata()) != list(after.getdata()):
            self.fail_shot("the page scrolled")
        if not waited:   # a scroll would have taken the clock from its place too
            self.fail_shot("the page's clock stood still after the wheel")
        # F5 reloads the page shown.
        self.focus_page(frame)
        self.session.xdotool("key", "F5")
        self.wait_count("GET " + MAIN, 2, what="the launcher page after F5")
        self.assertTrue(l.running())
        self.assertFalse(self.other_windows(l), "a window appeared")

    def test_download_asks_and_writes_only_what_is_accepted(self):
        home = tempfile.mkdtemp(prefix="home-", dir=self.session.tmp)
        game = later("/download", 300) + "&client=1"
        l, frame = self.launch(later(game), home)
        g = self.wait_game(l)
        self.wait_count("GET /download", 1)
        dialog = self.wait_dialog(l)
        self.assertIn(hex(g.wid), self.transient_for(dialog.wid),
                      "the dialog does not belong to the game window")
        time.sleep(1.0)
        self.assertEqual([], files_named(home, "demo", "cut"), "written before the player chose")
        # Cancel: the dialog goes, nothing is written.
        self.key_to(dialog, "Escape")
        if not poll(lambda: not [w for w in l.windows() if w.wid == dialog.wid], 10, 0.1):
            self.fail_shot("Escape left the save dialog")
        time.sleep(1.0)
        self.assertEqual([], files_named(home, "demo", "cut"), "written after cancel")

        # F5 in the game window loads its page again, which downloads again;
        # accepted, the file holds the server's bytes under its own name.
        if not self.session.activate(g.wid):
            self.fail_shot("the game window never became the active window")
        self.session.pointer_to(g.x + 40, g.y + g.h // 2)
        self.session.xdotool("click", 1)
        self.session.xdotool("key", "F5")
        self.wait_count("GET " + game, 2, what="the game page after F5")
        self.wait_count("GET /download", 2)
        dialog = self.wait_dialog(l)
        self.key_to(dialog, "Return")
        # WebKit may first place an empty file under the chosen name and
        # write into a temporary name beside it; the transfer is done once
        # the file under its own name is all there is and holds the bytes.
        saved = os.path.join(home, "demo.txt")
        def read_saved():
            try:
                with open(saved, "rb") as f:
                    return f.read()
            except OSError:
                return None
        if not poll(lambda: files_named(home, "demo") == [saved]
                    and read_saved() == DOWNLOAD_BODY, 20, 0.1):
            self.fail_shot("not saved as demo.txt alone with the server's bytes: %r holds %r"
                           % (files_named(home, "demo"), read_saved()))
        l.stop()

        # A transfer that breaks off, over a file of the player's whose
        # replacement the player confirms. The server holds the transfer
        # open after its first 64 KB: a partial file is written beside the
        # player's, which stays as it was; once the server cuts the
        # connection the partial file goes and the player's file is still
        # there, unchanged.
        mine = os.path.join(home, "cut.bin")
        with open(mine, "wb") as f:
            f.write(b"the player's own file\n")
        def player_file():
            try:
                with open(mine, "rb") as f:
                    return f.read()
            except OSError:
                return None
        game = later("/download-cut", 300) + "&client=1"
        l, frame = self.launch(later(game), home)
        self.wait_game(l)
        dialog = self.wait_dialog(l)
        self.key_to(dialog, "Return")
        # The file is there: the dialog asks before replacing it, in a
        # window of its own that belongs to the dialog.
        question = poll(lambda: [w for w in l.windows() if w.wid != dialog.wid and
                                 hex(dialog.wid) in self.transient_for(w.wid)], 10, 0.1)
        if not question:
            self.fail_shot("no question before replacing cut.bin")
        self.key_to(question[0], "Return")
        if not poll(lambda: not [w for w in l.windows() if w.wid in (dialog.wid, question[0].wid)],
                    10, 0.1):
            self.fail_shot("Return left the save dialog")
        partial = lambda: [f for f in files_named(home, "cut") if f != mine]
        if not poll(partial, 15, 0.05):
            self.fail_shot("no partial file appeared while the transfer was held: %r"
                           % files_named(home, "cut"))
        self.assertEqual(b"the player's own file\n", player_file(),
                         "the player's file was touched during the transfer (%r)" % partial())
        with urllib.request.urlopen(self.site.url("/download-cut/release"), timeout=10) as cut:
            self.assertEqual(204, cut.status)
        if not poll(lambda: not partial(), 15, 0.05):
            self.fail_shot("the partial file stayed after the cut: %r" % partial())
        self.assertEqual([mine], files_named(home, "cut"))
        self.assertEqual(b"the player's own file\n", player_file(), "the player's file changed")
        self.assertTrue(l.running())

    def test_a_download_running_at_exit_leaves_nothing_behind(self):
        # The server holds the transfer open after its first 64 KB; the
        # player closes the game and then the launcher meanwhile. Nothing
        # is left once the launcher has exited, whatever the engine's
        # network process does: it is held (SIGSTOP) until then.
        home = tempfile.mkdtemp(prefix="home-", dir=self.session.tmp)
        game = later("/download-cut", 300) + "&client=1"
        l, frame = self.launch(later(game), home)
        g = self.wait_game(l)
        dialog = self.wait_dialog(l)
        self.key_to(dialog, "Return")
        if not poll(lambda: files_named(home, "cut"), 15, 0.05):
            self.fail_shot("no partial file appeared while the transfer was held")
        network = web_processes(l.pid, "WebKitNetworkPr")
        self.assertEqual(1, len(network), "the engine's network process")
        os.kill(network[0], signal.SIGSTOP)
        try:
            self.close_game_then_launcher(l, g)
            self.assertEqual([], files_named(home, "cut"), "left behind")
        finally:
            os.kill(network[0], signal.SIGCONT)
            kill(network)
        with urllib.request.urlopen(self.site.url("/download-cut/release"), timeout=10) as cut:
            self.assertEqual(204, cut.status)


if __name__ == "__main__":
    unittest.main()
