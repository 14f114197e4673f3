"""End-to-end: the launcher as a player with a screen reader or only a
keyboard meets it, on the native build. The real launcher under Xvfb with
openbox, its accessibility tree read through the accessibility bus
(pyatspi), keys given through XTest. The suite must run on a session bus of
its own (run_e2e.py starts it under dbus-run-session): the launcher's
accessibility bridge and the reader meet on that bus's accessibility bus.
"""

import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import poll  # noqa: E402
from test_handoff import MAIN, Site  # noqa: E402


def private_accessibility_bus():
    """The accessibility bus that this session bus starts on demand keeps its
    socket in the user's runtime folder (~/.cache/at-spi without one), which
    every other session of the user shares and removes when its own bus
    ends: this session's gets a folder of its own. Before anything asks for
    the bus. (The session must start without DISPLAY, or the bus would mark
    that display as its own.)"""
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS") or os.environ.get("DISPLAY"):
        raise harness.HarnessError("run the suite under dbus-run-session, without DISPLAY")
    runtime = tempfile.mkdtemp(prefix="vornak-e2e-runtime-")
    atexit.register(shutil.rmtree, runtime, True)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    subprocess.run(["dbus-update-activation-environment", "XDG_RUNTIME_DIR=" + runtime],
                   check=True, timeout=30)


private_accessibility_bus()
import pyatspi  # noqa: E402

FRAME_NAME = "Vornak游戏登陆器"
GAME_NAME = "Vornak"
MINIMIZE, CLOSE = "最小化", "关闭"
PLAY_TEXT = "开始游戏"   # the demo page's play link starts so


def states(node):
    try:
        return node.getState()
    except Exception:
        return None


def has(node, state):
    s = states(node)
    return bool(s) and s.contains(state)


def find_all(node, pred, depth=14):
    """The nodes under node (itself included) that pred accepts, breadth
    first; nodes that go while they are read are passed over."""
    found, level = [], [node]
    for _ in range(depth):
        below = []
        for n in level:
            try:
                if pred(n):
                    found.append(n)
                below.extend(c for c in n if c is not None)
            except Exception:
                continue
        if not below:
            break
        level = below
    return found


def is_(role, name=None, prefix=None):
    def pred(n):
        if n.getRole() != role:
            return False
        return (name is None or n.name == name) and (prefix is None or n.name.startswith(prefix))
    return pred


class AccessTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.exe = os.environ["VORNAK_E2E_LINUX_EXE"]
        cls.out = harness.suite_out("access")
        cls.session = harness.XSession(cls.out).start()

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

    def launch(self, page=MAIN):
        # The bridge is on: the harness turns it off for the other suites.
        l = harness.Launcher(self.session, self.exe, "linux",
                             env={"NO_AT_BRIDGE": None, "LAUNCHER_PAGE_URL": self.site.url(page)})
        self.launchers.append(l.start())
        if l.wait_frame() in (None, "exited"):
            self.fail("no launcher frame (log %s)" % l.log_path)
        self.frame_wid = l.frame_windows()[0].wid
        return l

    def app(self, l):
        def found():
            for app in pyatspi.Registry.getDesktop(0):
                try:
                    if app is not None and app.get_process_id() == l.pid:
                        return app
                except Exception:
                    continue
            return None
        app = poll(found, 30, 0.2)
        if not app:
            self.fail("the launcher never reached the accessibility tree")
        return app

    def one(self, root, pred, what, timeout=30):
        got = poll(lambda: find_all(root, pred), timeout, 0.2)
        if not got:
            self.fail("not in the accessibility tree: %s" % what)
        return got[0]

    def buttons(self, l):
        """The launcher's frame, its panel, and its two caption buttons found
        by role and name, each checked for the states a player relies on."""
        app = self.app(l)
        frame = self.one(app, is_(pyatspi.ROLE_FRAME, FRAME_NAME), "the frame")
        panel = self.one(frame, is_(pyatspi.ROLE_PANEL, FRAME_NAME), "the named panel")
        found = {}
        for name in (MINIMIZE, CLOSE):
            b = self.one(panel, is_(pyatspi.ROLE_PUSH_BUTTON, name), "push button " + name)
            for state in (pyatspi.STATE_SHOWING, pyatspi.STATE_ENABLED, pyatspi.STATE_FOCUSABLE):
                self.assertTrue(poll(lambda: has(b, state), 10, 0.1),
                                "%s is not %s" % (name, pyatspi.stateToString(state)))
            action = b.queryAction()
            self.assertEqual(action.nActions, 1, name)
            self.assertEqual(action.getName(0), "click", name)
            found[name] = b
        return found

    def iconic(self, wid):
        out = self.session.run(["xprop", "-id", str(wid), "WM_STATE"], check=False)
        return "Iconic" in out

    def assert_iconic(self, l, how):
        if not poll(lambda: self.iconic(self.frame_wid), 10, 0.1):
            self.fail("%s did not minimize the launcher" % how)
        self.assertTrue(l.running(), "the launcher ended on " + how)

    def assert_exit_zero(self, l, how):
        self.assertEqual(l.wait_exit(15), 0, "%s did not close the launcher with 0" % how)

    def focused(self, buttons):
        return [name for name, b in buttons.items() if has(b, pyatspi.STATE_FOCUSED)]

    def key(self, name):
        self.session.xdotool("key", name)

    def tab_to(self, buttons, name, keys="Tab"):
        """Presses keys and waits until `name` alone has the focus."""
        self.key(keys)
        if not poll(lambda: self.focused(buttons) == [name], 5, 0.05):
            self.fail("%s did not bring the focus to %s: %r" % (keys, name, self.focused(buttons)))

    def activate(self):
        if not self.session.activate(self.frame_wid):
            self.fail("the launcher never became the active window")

    def button_pixels(self, name):
        # The buttons' places in the frame (the panel's initialisation).
        x, y = {MINIMIZE: (862, 127), CLOSE: (884, 127)}[name]
        f = self.session.window(self.frame_wid)
        shot = self.session.screenshot()
        return shot.crop((f.x + x, f.y + y, f.x + x + 20, f.y + y + 20)).tobytes()

    # -- tests

    def test_caption_buttons_by_role_and_name_and_their_actions(self):
        l = self.launch()
        self.buttons(l)[MINIMIZE].queryAction().doAction(0)
        self.assert_iconic(l, "the minimize button's action")

        # Restored, the close button's action ends the launcher.
        if not self.session.activate(self.frame_wid):
            self.fail("the launcher could not be restored")
        self.buttons(l)[CLOSE].queryAction().doAction(0)
        self.assert_exit_zero(l, "the close button's action")

    def test_keyboard_presses_the_caption_buttons(self):
        # As the dialog manager has it: the first tab stop, the close button,
        # has the keyboard at start without being the default button, so
        # Enter does nothing yet; Tab goes on in the template's order and
        # makes the button it reaches the default one; the focused button
        # shows it once the keyboard is used; Space presses it.
        l = self.launch()
        b = self.buttons(l)
        self.assertTrue(poll(lambda: self.focused(b) == [CLOSE], 10, 0.05),
                        "the close button does not have the keyboard at start")
        self.activate()
        self.key("Return")
        self.assertIsNone(l.wait_exit(1), "Enter at start ended the launcher")
        before = self.button_pixels(MINIMIZE)
        self.tab_to(b, MINIMIZE)
        if not poll(lambda: self.button_pixels(MINIMIZE) != before, 5, 0.1):
            self.fail("the focused minimize button does not show the focus")
        self.key("space")
        self.assert_iconic(l, "Space on the minimize button")

        # Back from minimize by Shift+Tab: Enter on the close button ends it.
        l = self.launch()
        b = self.buttons(l)
        self.activate()
        self.tab_to(b, MINIMIZE)
        self.tab_to(b, CLOSE, "shift+Tab")
        self.key("Return")
        self.assert_exit_zero(l, "Enter on the close button")

    def test_play_link_opens_the_named_game_window_and_alt_f4_brings_the_launcher_back(self):
        l = self.launch()
        app = self.app(l)
        link = self.one(app, is_(pyatspi.ROLE_LINK, prefix=PLAY_TEXT), "the page's play link", 60)
        link.queryAction().doAction(0)
        game = self.one(app, is_(pyatspi.ROLE_FRAME, GAME_NAME), "the game window", 60)
        self.one(game, lambda n: n.getRole() == pyatspi.ROLE_DOCUMENT_WEB and
                 has(n, pyatspi.STATE_SHOWING), "the game page", 60)
        if not poll(lambda: not l.frame_windows(), 10, 0.1):
            self.fail("the launcher stayed shown with the game window")

        wins = poll(lambda: [w for w in l.windows() if w.name == GAME_NAME], 10, 0.1)
        if not wins or not self.session.activate(wins[0].wid):
            self.fail("the game window never became the active window")
        self.key("alt+F4")
        if not poll(lambda: l.frame_windows(), 15, 0.1):
            self.fail("Alt+F4 on the game window did not bring the launcher back")
        self.assertTrue(poll(lambda: not find_all(app, is_(pyatspi.ROLE_FRAME, GAME_NAME)), 15,
                             0.2), "the game window stayed in the tree")
        self.assertTrue(l.running())
        self.buttons(l)   # shown again


if __name__ == "__main__":
    unittest.main()
