"""End-to-end: the launcher page in the panel and the hand-off to the game
window, on the native build, against the demo site served on the loopback
with a request log. The real launcher under Xvfb with xcompmgr and openbox,
driven by X11 input and checked by screenshots, window geometry and the log.
"""

import json
import os
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import FRAME_SIZE, poll  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SERVE = os.path.join(REPO, "demo-site", "serve.py")
PYTHON = "/usr/bin/python3"

# The browser's window in frame coordinates, and the part the clip leaves.
VIEW = (66, 148, 868, 536)
CLIP = (68, 151, 914, 664)   # left, top, right, bottom (exclusive)
MAIN = "/embed/3301/"
GAME_OPEN = (1200, 800)

# Each way the demo page starts the game: element id -> the address the game
# window opens (a POST form's game window opens the bare address with GET).
WAYS = {
    "play": "/game/?client=1&server=1",
    "form-get-go": "/game/?server=1&client=1",
    "form-post-go": "/game/?client=1&via=post",
    "script-go": "/game/?client=1&via=script",
    "frame/frame-go": "/game/?client=1&via=frame",
    "ten-link": "/game/?client=10&via=ten",
}


def web_processes(pid):
    return set(harness.web_processes(pid))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Site:
    """demo-site/serve.py on a free loopback port, logging every request."""

    def __init__(self, out_dir, log=True, port=None):
        self.port = port or free_port()
        self.log = os.path.join(out_dir, "site-%d.log" % self.port) if log else None
        self.cookie_log = os.path.join(out_dir, "cookies-%d.log" % self.port)
        args = [PYTHON, SERVE, "--port", str(self.port)] + (["--log", self.log] if log else [])
        args += ["--cookie-log", self.cookie_log]
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not poll(self._up, 10):
            raise harness.HarnessError("the demo site did not start")

    def _up(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), 0.2).close()
            return True
        except OSError:
            return False

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def lines(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                return [line.strip() for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def count(self, line):
        return self.lines().count(line)

    def cookies(self, request):
        """The Cookie headers that came with `request` ("GET /path"), in order."""
        try:
            with open(self.cookie_log, encoding="utf-8") as f:
                pairs = [line.rstrip("\n").split("\t", 1) for line in f]
        except FileNotFoundError:
            return []
        return [p[1] for p in pairs if len(p) == 2 and p[0] == request]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class HandoffTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.exe = os.environ["VORNAK_E2E_LINUX_EXE"]
        cls.out = harness.suite_out("handoff")
        cls.session = harness.XSession(cls.out).start()
        try:
            # Where the page puts its controls, measured by the same engine
            # at the view's size, from a server whose requests are not
            # counted.
            probe_site = Site(cls.out, log=False)
            try:
                out = cls.session.run([PYTHON, os.path.join(HERE, "layout_probe.py"),
                                       probe_site.url(MAIN), str(VIEW[2]), str(VIEW[3])]
                                      + list(WAYS) + ["news-link", "caps-link"], timeout=60)
            finally:
                probe_site.stop()
            cls.layout = json.loads(out)
            missing = [i for i in list(WAYS) + ["news-link", "caps-link"] if i not in cls.layout]
            if missing:
                raise harness.HarnessError("the demo page has no %s" % missing)
        except Exception:
            cls.session.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def setUp(self):
        self.launchers = []
        self.site = Site(self.out)
        self.session.pointer_to(3, 3)

    def tearDown(self):
        for l in self.launchers:
            l.stop()
        self.site.stop()
        harness.check_sanitizer_reports(self.launchers)

    # -- helpers

    def fail_shot(self, message):
        path = self.session.save(self.session.screenshot(),
                                 "%s-%d" % (self.id().split(".")[-1], int(time.time() * 1000)))
        self.fail("%s (screenshot: %s)" % (message, path))

    def launch(self, path=MAIN, env=None):
        env = dict(env or {}, LAUNCHER_PAGE_URL=self.site.url(path))
        l = harness.Launcher(self.session, self.exe, "linux", out_dir=self.out, env=env).start()
        self.launchers.append(l)
        wins = l.wait_frame(30)
        if wins == "exited" or not wins:
            self.fail_shot("no frame appeared (log %s)" % l.log_path)
        return l, wins[0]

    def page_loaded(self, frame):
        if not poll(lambda: self.site.count("GET " + MAIN) >= 1, 20, 0.1):
            self.fail_shot("the page %s was never requested" % MAIN)
        # Drawn once the play button's gold is on the screen and the news
        # link's box is painted (not the view's white) and holds still.
        x, y, w, h = self.layout["play"]
        point = (frame.x + VIEW[0] + x + w // 2, frame.y + VIEW[1] + y + 8)
        box = self.element_box(frame, "news-link")
        last = []

        def drawn():
            shot = self.session.screenshot()
            news = list(shot.crop(box).getdata())
            white = sum(1 for p in news if min(p[:3]) >= 250)
            still = last == [news]
            last[:] = [news]
            return shot.getpixel(point)[0] > 180 and white * 2 < len(news) and still
        if not poll(drawn, 20, 0.2):
            self.fail_shot("the page was never drawn")

    def element_box(self, frame, element_id):
        x, y, w, h = self.layout[element_id]
        return (frame.x + VIEW[0] + x, frame.y + VIEW[1] + y,
                frame.x + VIEW[0] + x + w, frame.y + VIEW[1] + y + h)

    def click_element(self, frame, element_id):
        x, y, w, h = self.layout[element_id]
        sx, sy = frame.x + VIEW[0] + x + w // 2, frame.y + VIEW[1] + y + h // 2
        self.assertTrue(CLIP[0] <= sx - frame.x < CLIP[2] and CLIP[1] <= sy - frame.y < CLIP[3],
                        "%s lies outside the visible part of the page" % element_id)
        self.session.pointer_to(sx, sy)
        self.session.xdotool("click", 1)

    def other_windows(self, l):
        """Viewable windows of the launcher that are not its frame."""
        return [w for w in l.windows() if (w.w, w.h) != FRAME_SIZE]

    def wait_game(self, l, timeout=15):
        wins = poll(lambda: [w for w in self.other_windows(l) if w.w > 1000], timeout, 0.1)
        if not wins:
            self.fail_shot("no game window appeared")
        return wins

    def net_wm_state(self, wid):
        return self.session.run(["xprop", "-id", str(wid), "_NET_WM_STATE"], check=False)

    def close_game(self, game):
        self.session.close_window(game.wid)

    def wait_back(self, l, frame):
        back = poll(lambda: l.frame_windows(), 15, 0.1)
        if not back:
            self.fail_shot("the launcher did not come back")
        self.assertEqual((frame.x, frame.y), (back[0].x, back[0].y), "the frame moved")
        return back[0]

    def assert_gone(self, l):
        if not poll(lambda: not self.other_windows(l), 10, 0.1):
            self.fail_shot("the game window is still there: %r" % self.other_windows(l))

    # -- scenarios

    def test_page_shows_inside_the_clip_without_scrolling(self):
        l, frame = self.launch()
        self.page_loaded(frame)
        self.assertEqual(1, self.site.count("GET " + MAIN))
        shot = self.session.screenshot()
        # The play button's gold is on screen where the page puts it ...
        x, y, w, h = self.layout["play"]
        px = shot.getpixel((frame.x + VIEW[0] + x + w // 2, frame.y + VIEW[1] + y + 8))
        self.assertGreater(px[0], 180, "no page at the play button: %r" % (px,))
        # ... and the frame picture, not the page, just outside the clip.
        picture = harness.frame_picture(self.exe)
        for fx, fy in ((CLIP[0] - 1, 300), (400, CLIP[1] - 1), (CLIP[2], 300), (400, CLIP[3])):
            want = picture.getpixel((fx, fy))
            if want[3] == 255:
                got = shot.getpixel((frame.x + fx, frame.y + fy))
                self.assertTrue(all(abs(a - b) <= 3 for a, b in zip(got, want[:3])),
                                "page drawn outside its clip at (%d, %d): %r" % (fx, fy, got))
        # The wheel does not move a page taller than the view.
        box = self.element_box(frame, "news-link")
        before = shot.crop(box)
        self.session.pointer_to(frame.x + 300, frame.y + 400)
        for _ in range(5):
            self.session.xdotool("click", 5)
        time.sleep(1.0)
        after = self.session.screenshot().crop(box)
        self.assertEqual(list(before.getdata()), list(after.getdata()), "the page scrolled")
        self.assertEqual(1, self.site.count("GET " + MAIN), "the page was loaded again")

    def test_page_loads_with_the_pointer_over_the_frame(self):
        # The browser engine comes up after the frame shows, while the
        # pointer already sends it events.
        w, h = self.session.size
        self.session.pointer_to(w // 2, h // 2)
        l, frame = self.launch()
        self.page_loaded(frame)
        self.assertTrue(l.running())

    def test_each_way_of_starting_the_game_hands_off(self):
        l, frame = self.launch()
        self.page_loaded(frame)
        for element_id, address in WAYS.items():
            with self.subTest(way=element_id):
                lines_before = len(self.site.lines())
                self.click_element(frame, element_id)
                games = self.wait_game(l)
                self.assertEqual(1, len(games), "more than one game window: %r" % games)
                game = games[0]
                self.assertFalse(l.frame_windows(), "the launcher frame is still shown")
                self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", self.net_wm_state(game.wid))
                new = self.site.lines()[lines_before:]
                if not poll(lambda: "GET " + address in self.site.lines()[lines_before:], 10):
                    self.fail_shot("the game window never asked for %s: %r" % (address, new))
                new = self.site.lines()[lines_before:]
                self.assertEqual(1, new.count("GET " + address), new)
                self.assertFalse([n for n in new if n.startswith("POST")], new)
                # Enter does not close the game window: F5 after it, which
                # reloads the game page, shows the window survived Enter
                # (whether the page saw Enter is not shown here).
                if not self.session.activate(game.wid):
                    self.fail_shot("the game window never became active")
                self.session.xdotool("key", "Return", "F5")
                if not poll(lambda: self.site.lines()[lines_before:].count("GET " + address) == 2,
                            10):
                    self.fail_shot("F5 after Enter did not reload the game page")
                self.assertTrue(self.other_windows(l), "Enter closed the game window")
                self.close_game(game)
                frame = self.wait_back(l, frame)
                self.assert_gone(l)
                time.sleep(0.5)
                # Back on the page it showed, not reloaded.
                self.assertEqual(1, self.site.count("GET " + MAIN))
        self.assertTrue(l.running())

    def test_capital_client_loads_in_the_panel(self):
        l, frame = self.launch()
        self.page_loaded(frame)
        self.click_element(frame, "caps-link")
        self.assertTrue(poll(lambda: self.site.count("GET /game/?Client=1&via=caps"), 10))
        time.sleep(1.0)
        self.assertFalse(self.other_windows(l), "a game window opened")
        self.assertTrue(l.frame_windows())

    def test_game_window_geometry_and_close_button(self):
        l, frame = self.launch()
        self.page_loaded(frame)
        self.click_element(frame, "play")
        game = self.wait_game(l)[0]
        # Un-maximized it is the centred 1200 x 800 client area.
        self.session.run(["wmctrl", "-i", "-r", str(game.wid), "-b",
                          "remove,maximized_vert,maximized_horz"])
        restored = poll(lambda: [w for w in self.other_windows(l)
                                 if (w.w, w.h) == GAME_OPEN], 10, 0.1)
        if not restored:
            self.fail_shot("un-maximized, the game window is not 1200 x 800: %r"
                           % self.other_windows(l))
        w = restored[0]
        sw, sh = self.session.size
        self.assertLessEqual(abs((w.x + w.w // 2) - sw // 2), 2 + 1)
        self.assertLessEqual(abs((w.y + w.h // 2) - sh // 2), 30)
        # The title bar's close button ends it.
        self.session.pointer_to(w.x + w.w - 10, w.y - 10)
        self.session.xdotool("click", 1)
        self.wait_back(l, frame)
        self.assert_gone(l)

    def test_hidden_page_opens_no_second_game(self):
        # The page keeps going to a game address every 700 ms, also while
        # the game window runs and the launcher keeps it hidden.
        path = "/embed/3301/later.html?ms=500&repeat=700"
        l, frame = self.launch(path)
        target = "GET /game/?client=1&via=later"
        game = self.wait_game(l, 20)
        time.sleep(3.0)
        self.assertEqual(1, len(self.other_windows(l)), self.other_windows(l))
        self.assertEqual(1, self.site.count(target))
        self.close_game(game[0])
        # Once it is closed the launcher is back, and the page's next
        # attempt hands off again: one new game window.
        if not poll(lambda: self.site.count(target) == 2, 15, 0.1):
            self.fail_shot("no second hand-off after the first game window closed")
        games = self.wait_game(l, 10)
        self.assertEqual(1, len(games))
        self.assertNotEqual(game[0].wid, games[0].wid)

    def test_panel_shows_no_dialog_but_the_game_page_does(self):
        # The alert pages tell the server when their dialog is gone: at once
        # when none is shown, only when the player closes one otherwise.
        l, _ = self.launch("/embed/3301/alert.html")
        self.assertTrue(poll(lambda: self.site.count("GET /embed/3301/alert-done"), 15),
                        "the panel's page waited on a dialog")
        self.assertEqual([], self.other_windows(l), "a window appeared")
        l.stop()
        # A page that cannot be loaded at all leaves no dialog either.
        env_url = "http://127.0.0.1:%d/embed/3301/" % free_port()
        l = harness.Launcher(self.session, self.exe, "linux", out_dir=self.out,
                             env={"LAUNCHER_PAGE_URL": env_url}).start()
        self.launchers.append(l)
        self.assertTrue(l.wait_frame(30))
        time.sleep(2.0)
        self.assertEqual([], self.other_windows(l), "a window appeared")
        l.stop()
        # The game window's browser is not silent: its page's alert waits
        # for the player.
        l, _ = self.launch("/embed/3301/later.html?ms=300&to=/game/alert.html%3Fclient%3D1")
        game = self.wait_game(l, 20)[0]
        self.assertTrue(poll(lambda: self.site.count("GET /game/alert.html?client=1"), 10))
        time.sleep(2.0)
        self.assertEqual(0, self.site.count("GET /game/alert-done"), "no dialog held the page")
        if not self.session.activate(game.wid):
            self.fail_shot("the game window never became active")
        self.session.xdotool("key", "Return")
        if not poll(lambda: self.site.count("GET /game/alert-done"), 10):
            self.fail_shot("the game page's dialog did not go with Enter")

    def test_prepared_web_process_serves_the_game_and_lapses(self):
        # With the pointer away, the launcher runs its page's web process
        # alone. The pointer over the page makes a web process ready for
        # the next game window; the game page loads in it (no process
        # starts after the click), and it ends with the game window. Once
        # the pointer has left, the next one goes after the lapse (3 s here).
        l, frame = self.launch(env={"VORNAK_SPARE_LAPSE_MS": "3000"})
        self.page_loaded(frame)
        if not poll(lambda: len(web_processes(l.pid)) == 1, 10, 0.1):
            self.fail("not one web process with the pointer away: %r" % web_processes(l.pid))
        panel = web_processes(l.pid)
        time.sleep(1.0)
        self.assertEqual(panel, web_processes(l.pid), "a process started without a sign")

        self.session.pointer_to(frame.x + CLIP[0] + 20, frame.y + CLIP[1] + 20)
        if not poll(lambda: len(web_processes(l.pid)) == 2, 10, 0.1):
            self.fail_shot("no process made ready with the pointer over the page")
        ready = web_processes(l.pid)
        spare = ready - panel
        lines_before = len(self.site.lines())
        self.click_element(frame, "play")
        game = self.wait_game(l)[0]
        if not poll(lambda: "GET " + WAYS["play"] in self.site.lines()[lines_before:], 10):
            self.fail_shot("the game window never asked for its page")
        # Its page came from a web process: that one was there before.
        self.assertEqual(ready, web_processes(l.pid),
                         "the game page did not load in the process made ready")
        self.close_game(game)
        frame = self.wait_back(l, frame)
        self.assert_gone(l)
        if not poll(lambda: not (web_processes(l.pid) & spare), 5, 0.05):
            self.fail("the game window's process outlived it")
        self.assertTrue(panel <= web_processes(l.pid), "the page's process went too")

        # The launcher back under the pointer: ready again; the pointer
        # away: gone after the lapse, not before.
        if not poll(lambda: len(web_processes(l.pid)) == 2, 10, 0.1):
            self.fail_shot("no process made ready with the pointer over the page again")
        self.session.pointer_to(3, 3)
        time.sleep(1.0)
        self.assertEqual(2, len(web_processes(l.pid)), "gone before the lapse")
        if not poll(lambda: web_processes(l.pid) == panel, 10, 0.1):
            self.fail("still there after the lapse: %r" % web_processes(l.pid))
        self.assertEqual(1, self.site.count("GET " + MAIN), "the page was loaded again")
        self.assertTrue(l.running())

    def test_keyboard_entering_the_page_prepares_the_game_process(self):
        # A keyboard player's sign, the pointer away all along: the keyboard
        # moving between the buttons starts nothing; entering the page by
        # Tab makes a web process ready, and Enter on the page's first link
        # (the frame's game link) loads the game page in it.
        l, frame = self.launch(env={"VORNAK_SPARE_LAPSE_MS": "3000"})
        self.page_loaded(frame)
        if not poll(lambda: len(web_processes(l.pid)) == 1, 10, 0.1):
            self.fail("not one web process with the pointer away: %r" % web_processes(l.pid))
        panel = web_processes(l.pid)
        if not self.session.activate(frame.wid):
            self.fail_shot("the launcher never became the active window")
        self.session.xdotool("key", "Tab")   # close -> minimize
        time.sleep(1.0)
        self.assertEqual(panel, web_processes(l.pid), "a process started without a sign")
        self.session.xdotool("key", "Tab")   # minimize -> the page
        if not poll(lambda: len(web_processes(l.pid)) == 2, 10, 0.1):
            self.fail_shot("no process made ready with the keyboard in the page")
        ready = web_processes(l.pid)
        lines_before = len(self.site.lines())
        self.session.xdotool("key", "Tab", "Return")
        game = self.wait_game(l)[0]
        address = WAYS["frame/frame-go"]
        if not poll(lambda: "GET " + address in self.site.lines()[lines_before:], 10):
            self.fail_shot("the game window never asked for %s" % address)
        self.assertEqual(ready, web_processes(l.pid),
                         "the game page did not load in the process made ready")
        self.close_game(game)
        self.wait_back(l, frame)
        self.assert_gone(l)
        self.assertTrue(l.running())


if __name__ == "__main__":
    unittest.main()
