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
from test_hardening import Site as FixtureSite  # noqa: E402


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

# The keyboard's round with a page of two links (fixtures/links.html), from
# the close button that has it at start: each key and what has the keyboard
# after it. PAGE is the page itself, before any of its links: none of the
# buttons and links. The order is the panel's template order (close,
# minimize, the page); the page hands the keyboard back at its end and at
# its start, and arrows move round the panel's one group of controls.
PAGE, FIRST, SECOND = "the page", "first", "second"
KEY_ROUNDS = [
    ("Tab through the page and back to close, three rounds",
     [("Tab", MINIMIZE), ("Tab", PAGE), ("Tab", FIRST), ("Tab", SECOND), ("Tab", CLOSE)] * 3),
    ("Shift+Tab through the page and back to close, three rounds",
     [("shift+Tab", PAGE), ("shift+Tab", SECOND), ("shift+Tab", FIRST),
      ("shift+Tab", MINIMIZE), ("shift+Tab", CLOSE)] * 3),
    ("arrows round the group both ways, into the page and back by Tab",
     [("Right", MINIMIZE), ("Left", CLOSE), ("Up", PAGE), ("Tab", FIRST), ("Tab", SECOND),
      ("Tab", CLOSE), ("Down", MINIMIZE), ("Down", PAGE), ("shift+Tab", SECOND),
      ("shift+Tab", FIRST), ("shift+Tab", MINIMIZE)]),
]
# Quick keys at the end of a page whose script is busy most of the time, so
# that a key waits for the page while the next is pressed: xdotool's keys
# with the delay between them (ms), on links.html's twin that runs its
# script `busy` ms in every 200.
QUICK_AT_THE_END = [
    ("two Tabs 30 ms apart", ["Tab", "Tab"], 30, 150),
    ("two Tabs 5 ms apart", ["Tab", "Tab"], 5, 150),
    ("two Tabs 100 ms apart", ["Tab", "Tab"], 100, 150),
    ("three Tabs 20 ms apart, busier", ["Tab", "Tab", "Tab"], 20, 190),
    ("Tab then Shift+Tab 30 ms apart", ["Tab", "shift+Tab"], 30, 150),
    ("Tab then Shift+Tab 5 ms apart", ["Tab", "shift+Tab"], 5, 150),
    ("Tab then Shift+Tab 100 ms apart", ["Tab", "shift+Tab"], 100, 190),
]
# Tab's round in the panel's order: what may follow each place. The page is
# entered on itself, or on the link it kept focused while it was left
# (a key that reached it after it had handed the keyboard on).
NEXT_BY_TAB = {CLOSE: (MINIMIZE,), MINIMIZE: (PAGE, FIRST, SECOND), PAGE: (FIRST,), FIRST: (SECOND,),
               SECOND: (CLOSE,)}
# Enter presses the button the keyboard reached, however it got there.
ENTER_AFTER = [
    ("Right", [("Right", MINIMIZE)], MINIMIZE),
    ("Right, Left", [("Right", MINIMIZE), ("Left", CLOSE)], CLOSE),
    ("Shift+Tab out of the page", [("shift+Tab", PAGE), ("shift+Tab", SECOND),
                                   ("shift+Tab", FIRST), ("shift+Tab", MINIMIZE)], MINIMIZE),
    ("Tab out of the page", [("Tab", MINIMIZE), ("Tab", PAGE), ("Tab", FIRST),
                             ("Tab", SECOND), ("Tab", CLOSE)], CLOSE),
]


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
        self.fixtures = FixtureSite()
        self.session.pointer_to(3, 3)

    def tearDown(self):
        for l in self.launchers:
            l.stop()
        self.site.stop()
        self.fixtures.stop()
        harness.check_sanitizer_reports(self.launchers)

    # -- helpers

    def launch(self, page=MAIN, url=None):
        # The bridge is on: the harness turns it off for the other suites.
        l = harness.Launcher(self.session, self.exe, "linux",
                             env={"NO_AT_BRIDGE": None,
                                  "LAUNCHER_PAGE_URL": url or self.site.url(page)})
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

    def wm_caught_up(self, wid):
        """Returns once the window manager has handled a request of ours to
        wid, and so every request it had before (a window of ours kept
        above others for a moment)."""
        def above():
            out = self.session.run(["xprop", "-id", str(wid), "_NET_WM_STATE"], check=False)
            return "_NET_WM_STATE_ABOVE" in out
        self.session.run(["wmctrl", "-i", "-r", str(wid), "-b", "add,above"])
        if not poll(above, 10, 0.05):
            self.fail("the window manager never answered")
        self.session.run(["wmctrl", "-i", "-r", str(wid), "-b", "remove,above"])
        if not poll(lambda: not above(), 10, 0.05):
            self.fail("the window manager never answered")

    def assert_iconic(self, l, how):
        if not poll(lambda: self.iconic(self.frame_wid), 10, 0.1):
            self.fail("%s did not minimize the launcher" % how)
        self.assertTrue(l.running(), "the launcher ended on " + how)

    def assert_exit_zero(self, l, how):
        self.assertEqual(l.wait_exit(15), 0, "%s did not close the launcher with 0" % how)

    def focused(self, buttons):
        return [name for name, b in buttons.items() if has(b, pyatspi.STATE_FOCUSED)]

    def key(self, keys):
        """A key by name, or a list of xdotool's key commands in one go."""
        self.session.xdotool(*(keys if isinstance(keys, list) else ["key", keys]))

    def tab_to(self, buttons, name, keys="Tab"):
        """Presses keys and waits until `name` alone has the focus (none of
        `buttons` for PAGE)."""
        self.key(keys)
        want = [] if name == PAGE else [name]
        if not poll(lambda: self.focused(buttons) == want, 5, 0.05):
            self.fail("%s did not bring the focus to %s: %r" % (keys, name, self.focused(buttons)))

    def launch_on_links(self):
        """The launcher on the page of two links, active, the close button
        with the keyboard; its buttons and the page's links by name."""
        l = self.launch(url=self.fixtures.url("/links.html"))
        nodes = self.buttons(l)
        app = self.app(l)
        for name in (FIRST, SECOND):
            nodes[name] = self.one(app, is_(pyatspi.ROLE_LINK, name), "the page's link " + name, 60)
        self.activate()
        if not poll(lambda: self.focused(nodes) == [CLOSE], 10, 0.05):
            self.fail("the close button does not have the keyboard at start")
        return l, nodes

    def keys_to(self, nodes, steps):
        for keys, name in steps:
            self.tab_to(nodes, name, keys)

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
        before = self.button_pixels(MINIMIZE)
        # Tab after Enter: once it has moved the keyboard on, Enter has been
        # handled, and the panel is still there.
        self.key("Return")
        self.tab_to(b, MINIMIZE)
        self.assertTrue(l.running(), "Enter at start ended the launcher")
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

    def test_keyboard_rounds_in_template_order(self):
        for what, steps in KEY_ROUNDS:
            with self.subTest(what):
                l, nodes = self.launch_on_links()
                self.keys_to(nodes, steps)
                self.assertTrue(l.running())
                l.stop()

    def test_enter_presses_the_button_the_keyboard_reached(self):
        for what, steps, pressed in ENTER_AFTER:
            with self.subTest(what):
                l, nodes = self.launch_on_links()
                self.keys_to(nodes, steps)
                self.key("Return")
                if pressed == MINIMIZE:
                    self.assert_iconic(l, "Enter after " + what)
                else:
                    self.assert_exit_zero(l, "Enter after " + what)
                l.stop()

    def place(self, nodes):
        """Where the keyboard is: a button that has it, else a link that
        has it, else the page itself (a page left by the keyboard may keep
        its own focused link)."""
        f = self.focused(nodes)
        for name in (CLOSE, MINIMIZE, FIRST, SECOND):
            if name in f:
                return name
        return PAGE

    def settled(self, nodes):
        """The place once it has held for a second."""
        seen = []
        def still():
            seen.append(self.place(nodes))
            return len(seen) >= 10 and len(set(seen[-10:])) == 1
        if not poll(still, 20, 0.1):
            self.fail("the keyboard never came to rest: %r" % seen[-10:])
        return seen[-1]

    def round_by_tab(self, nodes, start):
        """Tab from start, each step one the panel's order allows, until the
        keyboard has gone once round: past close, into the page, through
        both its links and on to close again."""
        at, path, passed_close = start, [start], start == CLOSE
        for _ in range(12):
            self.key("Tab")
            allowed = NEXT_BY_TAB[at]
            if not poll(lambda: self.place(nodes) in allowed, 5, 0.05):
                self.fail("Tab after %r went to %s, not %r" % (path, self.place(nodes), allowed))
            at = self.place(nodes)
            path.append(at)
            if at == CLOSE and passed_close:
                return path
            passed_close = passed_close or at == CLOSE
        self.fail("no round: %r" % path)

    def test_quick_keys_at_a_busy_pages_end_leave_the_round_whole(self):
        # After each quick run of keys at the page's last link, the keyboard
        # goes round in the panel's order and enters the page again: every
        # key the page handed back was taken back, none moved the keyboard
        # twice or was left for the page to pass on later.
        for what, keys, delay, busy in QUICK_AT_THE_END:
            with self.subTest(what):
                l = self.launch(url=self.fixtures.url("/busy_links.html?busy=%d" % busy))
                nodes = self.buttons(l)
                app = self.app(l)
                for name in (FIRST, SECOND):
                    nodes[name] = self.one(app, is_(pyatspi.ROLE_LINK, name),
                                           "the page's link " + name, 60)
                self.activate()
                if not poll(lambda: self.focused(nodes) == [CLOSE], 10, 0.05):
                    self.fail("the close button does not have the keyboard at start")
                self.keys_to(nodes, [("Tab", MINIMIZE), ("Tab", PAGE), ("Tab", FIRST),
                                     ("Tab", SECOND)])
                self.key(["key", "--delay", str(delay)] + keys)
                at = self.settled(nodes)
                self.round_by_tab(nodes, at)
                self.round_by_tab(nodes, CLOSE)
                self.assertTrue(l.running())
                l.stop()

    def test_a_held_space_is_let_go_when_the_button_loses_the_keyboard(self):
        # Space down on close, Tab away, Space up; Space down on minimize,
        # Shift+Tab back to close, Space up: neither button is pressed. The
        # key after each round shows that the round was handled before it,
        # by a launcher still shown.
        # A Space let go on a button that had a Space held on it before
        # clicks it if the press was kept: close's is tried by the second
        # round, which lets Space go on close, minimize's by the first round
        # once more, which lets it go on minimize. The window manager has
        # done whatever the launcher asked of it before a request of ours
        # that follows, so a minimize asked for shows by then.
        l, nodes = self.launch_on_links()
        self.tab_to(nodes, MINIMIZE, "keydown space key Tab keyup space".split())
        self.tab_to(nodes, CLOSE, "shift+Tab")
        self.tab_to(nodes, MINIMIZE)
        self.tab_to(nodes, CLOSE, "keydown space key shift+Tab keyup space".split())
        self.tab_to(nodes, MINIMIZE, "keydown space key Tab keyup space".split())
        self.tab_to(nodes, PAGE)
        self.assertTrue(l.running(), "a held Space pressed close")
        self.wm_caught_up(self.frame_wid)
        self.assertFalse(self.iconic(self.frame_wid), "a held Space pressed minimize")

    def test_close_button_does_not_act_while_not_shown(self):
        # Each way the buttons leave the screen, each undone after the close
        # button's accessible action: the launcher is still there, shown,
        # and takes a key. (The accessibility bridge answers an action before
        # it asks the button, so the answer tells nothing.)
        def by_its_button(l, b):
            b[MINIMIZE].queryAction().doAction(0)
            self.assert_iconic(l, "the minimize button's action")
            return lambda: self.session.activate(self.frame_wid)

        def by_the_window_manager(l, b):
            self.session.xdotool("windowminimize", self.frame_wid)
            self.assert_iconic(l, "the window manager")
            return lambda: self.session.activate(self.frame_wid)

        def under_the_game(l, b):
            app = self.app(l)
            link = self.one(app, is_(pyatspi.ROLE_LINK, prefix=PLAY_TEXT), "the play link", 60)
            link.queryAction().doAction(0)
            game = poll(lambda: [w for w in l.windows() if w.name == GAME_NAME], 60, 0.1)
            if not game or not poll(lambda: not l.frame_windows(), 10, 0.1):
                self.fail("the game window did not take the launcher's place")
            return lambda: (self.session.close_window(game[0].wid) or
                            poll(lambda: l.frame_windows(), 15, 0.1))

        for hide in (by_its_button, by_the_window_manager, under_the_game):
            with self.subTest(hide.__name__):
                l = self.launch()
                b = self.buttons(l)
                self.assertTrue(poll(lambda: self.focused(b) == [CLOSE], 10, 0.05),
                                "the close button does not have the keyboard at start")
                bring_back = hide(l, b)
                b[CLOSE].queryAction().doAction(0)
                if not bring_back():
                    self.fail("the launcher did not come back (running: %s)" % l.running())
                b = self.buttons(l)
                self.activate()
                # Back, the panel has lost the keyboard: the first Tab gives
                # it to close; a second Tab shows that keys still act.
                self.key("Tab")
                got = poll(lambda: self.focused(b) if len(self.focused(b)) == 1 else None, 5, 0.05)
                if not got:
                    self.fail("Tab gave no button the keyboard after " + hide.__name__)
                self.tab_to(b, {CLOSE: MINIMIZE, MINIMIZE: PAGE}[got[0]])
                self.assertTrue(l.running())
                self.assertFalse(self.iconic(self.frame_wid))
                l.stop()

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
