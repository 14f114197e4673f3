"""End-to-end scenarios of the real launcher under Xvfb.

One body of scenarios, three classes: the native Linux build
(VORNAK_E2E_LINUX_EXE), the 64-bit Windows build under wine64
(VORNAK_E2E_WIN64_EXE) and the 32-bit Windows build, the product, under
32-bit Wine in a 32-bit prefix (VORNAK_E2E_WIN32_EXE); the Windows builds
also hand off through the launcher address. A class whose executable is not
given fails.
Screenshots of failures go to VORNAK_E2E_OUT (default: a temp directory).
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import FRAME_SIZE, poll  # noqa: E402

# Where the panel puts its controls, in frame coordinates.
BUTTONS = {"minimize": (862, 127), "close": (884, 127)}
BUTTON_SIZE = 20
# The browser's window before clipping; nothing under it is checked.
BROWSER = (66, 148, 66 + 868, 148 + 536)
# Until the browser is placed over the centre it stays at its template
# place, whose size in pixels follows the dialog font. Wine has no Windows
# dialog font and makes it wider, past the frame body to the right edge, so
# under Wine nothing right of the frame body's left edge and below the top
# bar is checked.
BROWSER_WINE = (62, 140, 986, 681)
# The buttons with a margin, for choosing picture points they do not cover.
BUTTON_AREA = (855, 120, 910, 155)
# A game address on the loopback where nothing listens: the hand-off needs
# no server, and nothing leaves the machine.
GAME_ADDRESS = "http://127.0.0.1:9/game/?client=1"
GAME_TITLE = "Vornak"

DRAG = (120, 70)
TOL_EXACT = 3     # opaque and fully transparent pixels
TOL_BLEND = 6     # rounding of premultiplication and of the blend
BITMAP_MATCH = 12  # mean absolute difference per channel for "shows this bitmap"


def _inside(x, y, box):
    return box[0] <= x < box[2] and box[1] <= y < box[3]


def _free_of_controls(x, y, browser=BROWSER):
    return not _inside(x, y, browser) and not _inside(x, y, BUTTON_AREA)


def _close(a, b, tol):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


class PicturePoints:
    """Sample points chosen from the frame picture itself."""

    def __init__(self, picture, browser=BROWSER):
        self.picture = picture
        px = picture.load()
        w, h = picture.size

        def uniform(x, y, r, test):
            return all(test(px[x + i, y + j]) for i in range(-r, r + 1) for j in range(-r, r + 1)
                       if 0 <= x + i < w and 0 <= y + j < h)

        self.transparent, self.opaque, self.partial, self.emblem = [], [], [], []
        for y in range(4, h - 4, 23):
            for x in range(4, w - 4, 23):
                if not _free_of_controls(x, y, browser):
                    continue
                a = px[x, y][3]
                if a == 0 and uniform(x, y, 3, lambda p: p[3] == 0):
                    self.transparent.append((x, y))
                elif a == 255 and uniform(x, y, 2, lambda p: p[3] == 255):
                    self.opaque.append((x, y))
                    if y < 88:
                        self.emblem.append((x, y))
        for y in range(2, h - 2, 3):
            for x in range(2, w - 2, 3):
                a = px[x, y][3]
                if 60 <= a <= 200 and _free_of_controls(x, y, browser):
                    self.partial.append((x, y))
        self.transparent = self._spread(self.transparent, 12)
        self.opaque = self._spread(self.opaque, 40)
        self.emblem = self._spread(self.emblem, 12)
        # Above the browser: covered by no control wherever the panel puts it.
        self.top = [p for p in self.opaque if p[1] < BROWSER[1]]
        self.partial = self._spread(self.partial, 12)
        # Drag handle: an opaque point of the top bar left of the title.
        self.handle = next(p for p in self.opaque if 92 <= p[1] <= 140 and p[0] < 340)

    @staticmethod
    def _spread(points, n):
        if len(points) <= n:
            return points
        step = len(points) / n
        return [points[int(i * step)] for i in range(n)]

    def rgba(self, p):
        return self.picture.getpixel(p)


class Scenarios:
    MODE = None
    EXE_ENV = None
    exe = None

    # -- class set-up: one X session (Xvfb, openbox, xcompmgr, click pad)

    @classmethod
    def setUpClass(cls):
        # Without its program a class cannot test anything: that fails.
        cls.exe = os.environ.get(cls.EXE_ENV)
        if not cls.exe or not os.path.isfile(cls.exe):
            raise harness.HarnessError("%s is %r: no such program" % (cls.EXE_ENV, cls.exe))
        cls.out = harness.suite_out(cls.SUITE)
        cls.session = harness.XSession(cls.out, window_manager=cls.WINDOW_MANAGER).start()
        cls.wine = None
        try:
            if cls.MODE == "wine":
                prefix = (os.environ.get("VORNAK_E2E_WINEPREFIX")
                          or os.path.join(os.path.dirname(cls.out), "wineprefix"))
                if cls.WINE_ARCH == "win32":
                    prefix += "32"   # a prefix is made for one machine
                cls.wine = harness.WinePrefix(prefix, cls.WINE_ARCH)
                cls.wine.start(cls.session, cls.out)
            cls.points = PicturePoints(harness.frame_picture(cls.exe),
                                       BROWSER_WINE if cls.MODE == "wine" else BROWSER)
        except Exception:
            cls._stop_class()
            raise

    @classmethod
    def _stop_class(cls):
        if cls.wine:
            cls.wine.stop(cls.session)
        cls.session.stop()

    @classmethod
    def tearDownClass(cls):
        cls._stop_class()

    def setUp(self):
        self.launchers = []
        self.session.pointer_to(3, 3)

    def tearDown(self):
        for l in self.launchers:
            l.stop()
        harness.check_sanitizer_reports(self.launchers)

    # -- helpers

    def fail_shot(self, message, image=None):
        image = image or self.session.screenshot()
        path = self.session.save(image, self.id().split(".")[-1] + "-%d" % len(os.listdir(self.out)))
        self.fail("%s (screenshot: %s)" % (message, path))

    def start(self, exe=None, env=None):
        l = harness.Launcher(self.session, exe or self.exe, self.MODE, wine=self.wine,
                             out_dir=self.out, env=env).start()
        self.launchers.append(l)
        return l

    def launch(self):
        """Starts the launcher and waits until its frame shows the picture."""
        l = self.start()
        wins = l.wait_frame(30)
        if wins == "exited" or not wins:
            self.fail_shot("no %dx%d window appeared (exit code %r, log %s)"
                           % (FRAME_SIZE + (l.proc.poll(), l.log_path)))
        frame = wins[0]
        if not poll(lambda: self.picture_shown(frame.x, frame.y, points=self.points.top), 10, 0.1):
            self.fail_shot("the frame picture is not on screen at %r" % (frame,))
        return l, frame

    def picture_shown(self, fx, fy, shot=None, points=None):
        shot = shot or self.session.screenshot()
        for p in points or self.points.opaque:
            if not _close(shot.getpixel((fx + p[0], fy + p[1])), self.points.rgba(p), TOL_EXACT):
                return False
        return True

    def button_states(self, fx, fy, shot=None):
        """{'minimize': 'normal'|'hover'|None, ...}: which bitmap each button
        shows, allowing the image to sit up to 2 pixels off its place."""
        shot = shot or self.session.screenshot()
        states = {}
        for name, (bx, by) in BUTTONS.items():
            best = (None, 1e9)
            for state in ("normal", "hover"):
                bmp = self.bitmaps[name + "_" + state]
                for dx in range(-2, 3):
                    for dy in range(-2, 3):
                        total = 0
                        # The middle 10 x 10: clear of the rim and of a
                        # focus rectangle the platform may draw.
                        for j in range(5, 15):
                            for i in range(5, 15):
                                s = shot.getpixel((fx + bx + dx + i, fy + by + dy + j))
                                b = bmp.getpixel((i, j))
                                total += abs(s[0] - b[0]) + abs(s[1] - b[1]) + abs(s[2] - b[2])
                        dist = total / (10 * 10 * 3)
                        if dist < best[1]:
                            best = (state, dist)
            states[name] = best[0] if best[1] <= BITMAP_MATCH else None
        return states

    def wait_buttons(self, fx, fy, expected, timeout=3):
        last = {}

        def ok():
            last["shot"] = self.session.screenshot()
            last["states"] = self.button_states(fx, fy, last["shot"])
            return last["states"] == expected
        if not poll(ok, timeout, 0.05):
            self.fail_shot("buttons show %r, expected %r" % (last["states"], expected),
                           last["shot"])

    bitmaps = {n: harness.load_bitmap(n) for n in
               ("minimize_normal", "minimize_hover", "close_normal", "close_hover")}

    def big_windows(self, l):
        return [w for w in l.windows() if w.w >= 400 and w.h >= 300]

    def click(self, x, y):
        self.session.pointer_to(x, y)
        self.session.xdotool("click", 1)

    def center(self, frame, button):
        bx, by = BUTTONS[button]
        return frame.x + bx + BUTTON_SIZE // 2, frame.y + by + BUTTON_SIZE // 2

    def assert_exit(self, l, code, what, timeout=15):
        rc = l.wait_exit(timeout)
        if rc is None:
            self.fail_shot("%s: the launcher is still running after %d s" % (what, timeout))
        self.assertEqual(rc, code, "%s: exit code (log %s)" % (what, l.log_path))

    def assert_running(self, l, what, grace=2.0):
        rc = l.wait_exit(grace)
        if rc is not None:
            self.fail_shot("%s: the launcher ended with code %r (log %s)" % (what, rc, l.log_path))

    # -- scenarios

    def test_frame_size_place_and_panel_over_it(self):
        rects = []
        for run in range(2):
            l, frame = self.launch()
            w, h = 1600, 1000
            self.assertEqual((frame.w, frame.h), FRAME_SIZE)
            self.assertTrue(0 <= frame.x and frame.x + frame.w <= w and
                            0 <= frame.y and frame.y + frame.h <= h,
                            "frame %r is not inside the screen" % (frame,))
            # Centred at the template's size, which is wider than the picture:
            # the picture's left edge lies left of where centring it would put it.
            self.assertLess(frame.x, (w - FRAME_SIZE[0]) // 2,
                            "frame %r looks centred at the picture's size" % (frame,))
            for win in self.big_windows(l):
                self.assertEqual(win.rect, frame.rect, "a launcher window is not on the frame")
            # Outside its controls the panel lets the whole picture show.
            shot = self.session.screenshot()
            for p in self.points.opaque:
                got = shot.getpixel((frame.x + p[0], frame.y + p[1]))
                if not _close(got, self.points.rgba(p), TOL_EXACT):
                    self.fail_shot("picture point %r shows %r, not the picture's %r"
                                   % (p, got, self.points.rgba(p)[:3]), shot)
            self.wait_buttons(frame.x, frame.y, {"minimize": "normal", "close": "normal"})
            rects.append(frame.rect)
            l.stop()
        self.assertEqual(rects[0], rects[1], "the frame's place differs between two runs")

    def test_transparent_pixels_show_and_pass_clicks_to_the_window_below(self):
        l, frame = self.launch()
        bg = self.session.background_rgb
        # Waited for: a moment after the picture first shows, its transparent
        # pixels can still be black (seen once on a loaded machine, the
        # window's own pixels not yet blended or cut to its shape).
        last = {}

        def see_through():
            last["shot"] = shot = self.session.screenshot()
            last["wrong"] = [(p, shot.getpixel((frame.x + p[0], frame.y + p[1])))
                             for p in self.points.transparent]
            last["wrong"] = [(p, got) for p, got in last["wrong"] if not _close(got, bg, TOL_EXACT)]
            return not last["wrong"]
        if not poll(see_through, 5, 0.1):
            p, got = last["wrong"][0]
            self.fail_shot("transparent picture point %r shows %r, not the background %r"
                           % (p, got, bg), last["shot"])
        # An opaque point keeps its click; a transparent one passes it on. The
        # pad gets events in order, so once the second press has arrived the
        # first one would have been there too.
        opaque = self.points.handle
        hole = self.points.transparent[len(self.points.transparent) // 2]
        self.session.clear_presses()
        ox, oy = frame.x + opaque[0], frame.y + opaque[1]
        hx, hy = frame.x + hole[0], frame.y + hole[1]
        self.click(ox, oy)
        self.click(hx, hy)
        if not self.session.wait_press(hx, hy, 5):
            self.fail_shot("a click on transparent point %r did not reach the window below" % (hole,))
        self.assertIsNone(self.session.wait_press(ox, oy, 0),
                          "a click on opaque point %r went through the frame" % (opaque,))
        self.assert_running(l, "after the clicks", 0.5)
        # Partly transparent points last: they need the compositing manager.
        shot = self.session.screenshot()
        for p in self.points.partial:
            r, g, b, a = self.points.rgba(p)
            want = tuple(round(c * a / 255 + k * (255 - a) / 255) for c, k in zip((r, g, b), bg))
            got = shot.getpixel((frame.x + p[0], frame.y + p[1]))
            if not _close(got, want, TOL_BLEND):
                self.fail_shot("partly transparent point %r (rgba %r) shows %r, expected the "
                               "blend %r" % (p, (r, g, b, a), got, want), shot)

    def test_hover_images_follow_the_pointer(self):
        l, frame = self.launch()
        fx, fy = frame.x, frame.y
        steps = [
            (None, {"minimize": "normal", "close": "normal"}),
            ("minimize", {"minimize": "hover", "close": "normal"}),
            ("close", {"minimize": "normal", "close": "hover"}),
            (None, {"minimize": "normal", "close": "normal"}),
        ]
        for target, expected in steps:
            with self.subTest(pointer_on=target):
                if target:
                    self.session.pointer_to(*self.center(frame, target))
                else:
                    # Away from the buttons, on the frame's top bar.
                    self.session.pointer_to(fx + self.points.handle[0], fy + self.points.handle[1])
                # The poll runs every 200 ms; a few periods is plenty.
                self.wait_buttons(fx, fy, expected, timeout=2)

    def test_drag_moves_frame_and_panel_together(self):
        l, frame = self.launch()
        before = self.session.screenshot()
        hx, hy = frame.x + self.points.handle[0], frame.y + self.points.handle[1]
        dx, dy = DRAG
        self.session.pointer_to(hx, hy)
        self.session.xdotool("mousedown", 1)
        # The move starts once the launcher has handled the press and the
        # window manager holds the pointer, which a slow (sanitized) build
        # does later than a hand would move: keep the button down, nudging
        # the first step, until the frame follows.
        nudge = [0]

        def started():
            nudge[0] ^= 1
            self.session.pointer_to(hx + dx // 6 + nudge[0], hy + dy // 6)
            return [w for w in l.frame_windows() if (w.x, w.y) != (frame.x, frame.y)]
        if not poll(started, 5, 0.1):
            self.fail_shot("the frame did not follow the first step of the drag")
        for i in range(2, 7):
            self.session.pointer_to(hx + dx * i // 6, hy + dy * i // 6)
        self.session.xdotool("mouseup", 1)
        want = (frame.x + dx, frame.y + dy, frame.w, frame.h)
        moved = poll(lambda: [w for w in l.frame_windows() if w.rect == want], 5, 0.1)
        if not moved:
            self.fail_shot("frame did not move to %r; launcher windows: %r" % (want, l.windows()))
        if not poll(lambda: self.picture_shown(frame.x + dx, frame.y + dy, points=self.points.top),
                    3, 0.1):
            self.fail_shot("the picture is not shown shifted by %r" % (DRAG,))
        after = self.session.screenshot()
        for p in self.points.opaque:
            old = before.getpixel((frame.x + p[0], frame.y + p[1]))
            new = after.getpixel((frame.x + dx + p[0], frame.y + dy + p[1]))
            if not _close(old, new, TOL_EXACT):
                self.fail_shot("point %r was %r before the drag and is %r after it"
                               % (p, old, new), after)
        for win in self.big_windows(l):
            self.assertEqual(win.rect, want, "a launcher window did not follow the frame")
        self.wait_buttons(frame.x + dx, frame.y + dy, {"minimize": "normal", "close": "normal"})

    def test_minimize_hides_and_restore_brings_frame_and_panel_back(self):
        l, frame = self.launch()
        frame_ids = [w.wid for w in l.frame_windows()]
        self.click(*self.center(frame, "minimize"))
        self.session.pointer_to(3, 3)
        bg = self.session.background_rgb

        def gone():
            shot = self.session.screenshot()
            return not l.frame_windows() and all(
                _close(shot.getpixel((frame.x + p[0], frame.y + p[1])), bg, TOL_EXACT)
                for p in self.points.opaque)
        if not poll(gone, 5, 0.1):
            self.fail_shot("the launcher is still shown after minimize: %r" % (l.windows(),))
        self.assert_running(l, "after minimize", 0.2)

        self.restore(l, frame_ids)
        back = poll(lambda: [w for w in l.frame_windows() if w.rect == frame.rect], 5, 0.1)
        if not back:
            self.fail_shot("the frame did not come back at %r: %r" % (frame.rect, l.windows()))
        if not poll(lambda: self.picture_shown(frame.x, frame.y, points=self.points.top), 3, 0.1):
            self.fail_shot("the restored frame does not show the picture")
        for win in self.big_windows(l):
            self.assertEqual(win.rect, frame.rect, "the panel is not back on the frame")
        self.wait_buttons(frame.x, frame.y, {"minimize": "normal", "close": "normal"})

    def restore(self, l, frame_ids):
        """Restores the minimized launcher the way a user would: through the
        window manager, or under wine through the taskbar's command."""
        if self.MODE == "wine":
            self.assertGreater(self.wine.restore_minimized(self.session, self.out), 0,
                               "no minimized window to restore")
            return
        for wid in frame_ids:
            self.session.xdotool("windowactivate", wid, check=False)

    def test_close_button_ends_with_zero(self):
        l, frame = self.launch()
        self.click(*self.center(frame, "close"))
        self.assert_exit(l, 0, "close button")

    def test_escape_ends_with_zero(self):
        l, frame = self.launch()
        self.focus_launcher(l)
        self.session.xdotool("key", "Escape")
        self.assert_exit(l, 0, "Escape")

    def test_enter_and_escape_on_the_frame_do_nothing(self):
        l, frame = self.launch()
        # A click on the frame's own picture gives the frame the focus.
        self.click(frame.x + self.points.handle[0], frame.y + self.points.handle[1])
        for key in ("Return", "KP_Enter", "Escape"):
            self.session.xdotool("key", key)
            self.assert_running(l, "%s with the frame focused" % key)
        if not self.picture_shown(frame.x, frame.y, points=self.points.top):
            self.fail_shot("the frame picture went away")
        self.click(*self.center(frame, "close"))
        self.assert_exit(l, 0, "close button after the keys")

    def focus_launcher(self, l):
        if self.MODE == "wine":
            return  # Wine gives the focus to the window it activates
        if not self.session.activate(l.windows()[0].wid):
            self.fail_shot("the launcher never became the active window")

    def test_corrupt_picture_shows_nothing_and_crashes_nothing(self):
        # Where the frame goes with its real picture...
        good, frame = self.launch()
        good.stop()
        gone = poll(lambda: self.picture_shown(frame.x, frame.y, points=self.points.emblem) is False,
                    5, 0.1)
        self.assertTrue(gone, "the first launcher's picture stayed on screen")
        # ...and a copy of the same binary whose picture bytes are garbage.
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                               "fixtures", "corrupt.png"), "rb") as f:
            garbage = f.read()
        root, ext = os.path.splitext(self.exe)
        bad = harness.make_corrupt_copy(self.exe, root + "_badpicture" + ext, garbage)
        l = self.start(bad)
        # Up far enough to have made its windows (shown or not), then given
        # time to fall over if it is going to.
        poll(lambda: l.windows(viewable_only=False) or not l.running(), 15, 0.1)
        self.assert_running(l, "with a corrupt picture", 3)
        self.assertEqual(l.frame_windows(), [], "a window has the picture's size")
        shot = self.session.screenshot()
        bg = self.session.background_rgb
        for p in self.points.emblem:
            got = shot.getpixel((frame.x + p[0], frame.y + p[1]))
            if not _close(got, bg, TOL_EXACT):
                self.fail_shot("with a corrupt picture, point %r of the frame shows %r, "
                               "not the background" % (p, got), shot)
        # Where the panel still shows (it is a window of its own on Windows),
        # at the same top-left, its close button still ends the launcher.
        if l.windows():
            self.wait_buttons(frame.x, frame.y, {"minimize": "normal", "close": "normal"})
            self.click(*self.center(frame, "close"))
            self.assert_exit(l, 0, "close button with a corrupt picture")


class WineScenarios(Scenarios):
    """The Windows builds under Wine. Its browser control renders no page,
    but raises BeforeNavigate2 for the launcher address: one that is itself
    a game address hands off at once."""
    MODE = "wine"
    # With Managed=N Wine handles its windows itself; a window manager would
    # only keep the keyboard focus from it.
    WINDOW_MANAGER = False

    def test_handoff_through_the_launcher_address_and_back(self):
        l = self.start(env={"LAUNCHER_PAGE_URL": GAME_ADDRESS})
        games = poll(lambda: [w for w in l.windows() if w.name == GAME_TITLE] or
                     (not l.running() and "exited"), 30, 0.1)
        if games == "exited" or not games:
            self.fail_shot("no %r window appeared (exit code %r, log %s)"
                           % (GAME_TITLE, l.proc.poll(), l.log_path))
        game = games[0]
        w, h = self.session.size
        self.assertTrue(game.x <= 0 and game.y <= 0 and game.x + game.w >= w and
                        game.y + game.h >= h, "the game window %r is not maximized" % (game,))
        # The frame and the panel are hidden while the game runs.
        others = []

        def alone():
            others[:] = [x for x in l.windows() if x.wid != game.wid]
            return not others
        if not poll(alone, 5, 0.1):
            self.fail_shot("beside the game window, the launcher shows %r" % (others,))

        # Closed by its caption's close box, the game window gives the
        # launcher back, which still ends with 0 by its close button.
        box = self.wine.close_box(self.session, self.out, GAME_TITLE)
        if not box:
            self.fail_shot("the game window's close box was not found")
        self.click(*box)
        frames = l.wait_frame(10)
        if frames == "exited" or not frames:
            self.fail_shot("the frame did not come back after the game window closed "
                           "(exit code %r)" % (l.proc.poll(),))
        frame = frames[0]
        self.assertEqual([x for x in l.windows() if x.name == GAME_TITLE], [],
                         "the game window is still shown")
        if not poll(lambda: self.picture_shown(frame.x, frame.y, points=self.points.top), 5, 0.1):
            self.fail_shot("the frame is back without its picture")
        self.wait_buttons(frame.x, frame.y, {"minimize": "normal", "close": "normal"})
        self.click(*self.center(frame, "close"))
        self.assert_exit(l, 0, "close button after the game")


class LinuxLauncherTest(Scenarios, unittest.TestCase):
    MODE = SUITE = "linux"
    WINDOW_MANAGER = True   # GTK needs one to minimize and restore
    EXE_ENV = "VORNAK_E2E_LINUX_EXE"


class WineLauncherTest(WineScenarios, unittest.TestCase):
    SUITE = "wine64"
    WINE_ARCH = "win64"
    EXE_ENV = "VORNAK_E2E_WIN64_EXE"


class Wine32LauncherTest(WineScenarios, unittest.TestCase):
    SUITE = "wine32"
    WINE_ARCH = "win32"
    EXE_ENV = "VORNAK_E2E_WIN32_EXE"


if __name__ == "__main__":
    unittest.main(verbosity=2)
