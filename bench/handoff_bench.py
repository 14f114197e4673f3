#!/usr/bin/env python3
"""The launcher against a bare GtkWindow with a WebKitWebView, on a private
Xvfb with xcompmgr and openbox. Prints figures and ratios; never fails on
time.

  handoff_bench.py --exe build/linux/Vornak --bare build/linux/bench/bench_bare_webview
  handoff_bench.py --exe build/linux/Vornak --runs 0 --cycles 200 --marks 50,100,150

Three programs run in turn, in alternating order, for --runs runs each: the
launcher, and the bare program whose play-link click opens a second window
with a new view ("bare new") or with a view related to the first ("bare
related"); with --exe-before, also the launcher of an earlier build
("launcher before"), for "no slower than before". Each is pointed at the same page of our own loopback server
(bench/beacon_site.py), whose pages report their load event to it. Each run:

  start -> first map of the frame (launcher) or the window (bare), seen by an
           X client listening on the root window (bench/xwatch.py)
  start -> the page's load event (the launcher's top-level DocumentComplete;
           the bare view's load finished), seen by the server
  idle    from --quiet seconds after the load: CPU of the whole process
          tree from the scheduler's counters (utime + stime), over
          --idle-samples samples of --idle-period seconds, pointer away:
          their mean (and their range)
  memory  then the proportional set size (Pss) of the whole process tree
  keyboard the pointer away, the window activated, Tab (XTest) every
           --tab-pace seconds (or once the page has told of the focus, if
           later) until the page says its play link has the focus (the
           launcher's keyboard starts on its close button), Enter 0.3 s
           later: -> the game /
           second window's first map, and -> the game page's load event;
           closed as below
  at once: the pointer from far away onto "play" and a click at once (XTest):
           -> the game / second window's first map, and -> the game page's
           load event; closing it (wmctrl -c) -> the launcher's frame mapped
           again, or the bare second window unmapped
  sign     then the pointer over the page (away from its links) for
           --sign-wait seconds, the tree's memory meanwhile, then onto
           "play" and a click: the same times, and the tree's memory during
           that game run (the launcher makes the next game window's web
           process ready while the pointer is over its page; the bare
           programs do nothing with it)

Then one launcher drives --cycles hand-offs (click, game mapped and loaded,
close, frame back), and each bare program opens and closes its second window
--bare-cycles times the same way; each prints its tree's memory after
hand-offs 1, 10, those of --marks and the last (and each process's share:
the interface process, the launcher page's web process, the other web
processes, the network process), and the spread of the cycle times (each
cycle's click comes 0.3 s after the pointer reached "play", and the pointer
stays over the page between cycles). Finally the targets, each with its
ratio and whether it was met, and whether other programs' WebKit
processes ran meanwhile (they share library pages with ours and so lower
every Pss figure).
"""
import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True   # no __pycache__ in the tree
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, HERE)
import harness  # noqa: E402
import xwatch  # noqa: E402

PAGE = "/embed/3301/"
GAME = "/game/?client=1&server=1"    # where the demo page's play link goes
FRAME_SIZE = (986, 681)
VIEW = (66, 148, 868, 536)           # the launcher's browser, frame coordinates
CLIP = (68, 151, 914, 664)           # the part of it that shows
FRAME_POINT = (493, 20)               # light and opaque in the frame's picture
REST = (24, 24)                      # a point of the page, in view pixels, off its links
SYSTEM_PYTHON = "/usr/bin/python3"   # has the GObject bindings the layout probe needs


# ---------------------------------------------------------------------------
# Processes


def children_map():
    kids = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open("/proc/%s/stat" % d) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                kids.setdefault(ppid, []).append(int(d))
            except (OSError, IndexError, ValueError):
                pass
    return kids


def tree(pid):
    kids, out, todo = children_map(), [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(kids.get(p, []))
    return out


def pss_bytes(pids):
    """Summed Pss of `pids`, its anonymous part (Pss_Anon, which no other
    program's processes share), and how many could not be read."""
    total, anon, unread = 0, 0, 0
    for p in pids:
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1]) * 1024
                    elif line.startswith("Pss_Anon:"):
                        anon += int(line.split()[1]) * 1024
        except (OSError, ValueError):
            unread += 1
    return total, anon, unread


def comm_and_start(pid):
    """The process's name and its start time (clock ticks after boot)."""
    with open("/proc/%d/stat" % pid) as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2:].split()
    return stat[stat.index("(") + 1: stat.rindex(")")], int(fields[19])


ROLES = ("interface", "web: launcher page", "web: others", "network", "other")


def pss_by_role(program_pid, pids):
    """Pss and its anonymous part of each role in the tree: the program's own
    (interface) process, its oldest web process (the launcher page's), the
    other web processes (a spare made ready, a game window's), the network
    process, and the rest (the sandbox's helpers)."""
    web, out = [], {r: [0, 0] for r in ROLES}
    for p in pids:
        try:
            comm, start = comm_and_start(p)
        except (OSError, ValueError, IndexError):
            continue
        if p == program_pid:
            role = "interface"
        elif comm.startswith("WebKitWebProces"):
            web.append((start, p))
            continue
        elif comm.startswith("WebKitNetwork"):
            role = "network"
        else:
            role = "other"
        total, anon, _ = pss_bytes([p])
        out[role][0] += total
        out[role][1] += anon
    for i, (_, p) in enumerate(sorted(web)):
        total, anon, _ = pss_bytes([p])
        role = "web: launcher page" if i == 0 else "web: others"
        out[role][0] += total
        out[role][1] += anon
    return out


TICK_NS = 1e9 / os.sysconf("SC_CLK_TCK")


def cpu_ns(pids):
    """Time on CPU of `pids` from the scheduler's counters (utime + stime,
    which keep the time of threads that have ended)."""
    total = 0
    for p in pids:
        try:
            with open("/proc/%d/stat" % p) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return total * TICK_NS


def foreign_webkit(mine):
    """How many WebKit processes outside `mine` run: they share library pages
    with ours and so lower our Pss."""
    count = 0
    for d in os.listdir("/proc"):
        if d.isdigit() and int(d) not in mine:
            try:
                with open("/proc/%s/comm" % d) as f:
                    count += f.read().startswith("WebKit")
            except OSError:
                pass
    return count


def alive(pid):
    return os.path.exists("/proc/%d" % pid)


def machine_load():
    compiles = subprocess.run(["pgrep", "-c", "cc1plus"], stdout=subprocess.PIPE,
                              text=True).stdout.strip() or "0"
    return ("load average %.2f %.2f %.2f, %s compiler processes (cc1plus), "
            "%d WebKit processes of others" % (os.getloadavg() + (compiles, foreign_webkit(()))))


class Feed:
    """A helper process whose output lines are collected, split, as they come;
    with `stamp`, each line starts with its time of arrival (monotonic)."""

    def __init__(self, args, env=None, stamp=False, handshake=True):
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True, env=env, start_new_session=True)
        self.first = self.proc.stdout.readline().split() if handshake else None
        self.stamp = stamp
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            words = line.split()
            if self.stamp:
                words.insert(0, "%.6f" % time.monotonic())
            with self.lock:
                self.lines.append(words)

    def mark(self):
        with self.lock:
            return len(self.lines)

    def wait(self, match, since, timeout):
        """The first line after `since` for which match(line) holds, or None."""
        def found():
            with self.lock:
                for line in self.lines[since:]:
                    if match(line):
                        return line
            return None
        return harness.poll(found, timeout, period=0.005)

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(10)


class Program:
    def __init__(self, name, args, kind):
        self.name, self.args, self.kind = name, args, kind   # kind: launcher / bare
        self.proc = None
        self.home = None

    def start(self, session, env, out_dir):
        full = session.env()
        full.update({"NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11"})
        # A home of its own, kept from run to run as a player's is: the
        # programs keep cookies and page data there, not in the user's.
        if not self.home:
            self.home = tempfile.mkdtemp(prefix="home-", dir=out_dir)
        full.update(harness.player_env(self.home))
        full.update(env)
        self.log_path = os.path.join(out_dir, "%s-%d.log" % (
            self.name.replace(" ", "-"), int(time.time() * 1000)))
        log = open(self.log_path, "wb")
        t0 = time.monotonic()
        self.proc = subprocess.Popen(self.args, env=full, stdout=log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        log.close()
        return t0

    @property
    def pid(self):
        return self.proc.pid

    def tree(self):
        return tree(self.proc.pid) if self.proc.poll() is None else []

    def stop(self):
        """Ends the program and waits until its whole tree has gone, so that
        the next one starts on a quiet machine."""
        if not self.proc:
            return
        pids = self.tree()
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.proc.wait(10)
        if not harness.poll(lambda: not any(alive(p) for p in pids[1:]), 10):
            for p in pids[1:]:
                try:
                    os.kill(p, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.proc = None


# ---------------------------------------------------------------------------
# The measurements


class Bench:
    def __init__(self, args, out_dir):
        self.args = args
        self.out = out_dir
        self.session = harness.XSession(out_dir).start()
        self.site = None
        self.watch = None
        self.foreign = self.last_foreign = self.last_anon = 0
        self.foreign_readings = []   # WebKit processes of others at each memory reading
        try:
            self.site = Feed([sys.executable, os.path.join(HERE, "beacon_site.py")])
            if self.site.first[:1] != ["port"]:
                raise harness.HarnessError("the benchmark site did not start: %r" % self.site.first)
            self.port = int(self.site.first[1])
            self.watch = Feed([sys.executable, os.path.join(HERE, "xwatch.py"),
                               self.session.display])
            if self.watch.first != ["ready"]:
                raise harness.HarnessError("the X watcher did not start: %r" % self.watch.first)
            self.x = xwatch.XTest(self.session.display)
            self.screen = xwatch.Screen(self.session.display)
            self.play = self.probe_play()
        except Exception:
            self.close()
            raise

    def close(self):
        for feed in (self.watch, self.site):
            if feed:
                feed.stop()
        self.session.stop()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def probe_play(self):
        """The play link's centre in view pixels, measured by the same engine
        at the launcher's view size (the bare view has that size too)."""
        out = self.session.run([SYSTEM_PYTHON, os.path.join(ROOT, "tests", "e2e", "layout_probe.py"),
                                self.url(PAGE), str(VIEW[2]), str(VIEW[3]), "play"], timeout=60)
        x, y, w, h = json.loads(out)["play"]
        return x + w // 2, y + h // 2

    # -- events

    def wait_map(self, pid, since, timeout, size=None, wider_than=None):
        def match(e):
            return (e[0] == "map" and int(e[4]) == pid and
                    (size is None or (int(e[5]), int(e[6])) == size) and
                    (wider_than is None or int(e[5]) > wider_than))
        e = self.watch.wait(match, since, timeout)
        # time, the program's window, the window on the root (a manager's frame)
        return (float(e[1]), int(e[3]), int(e[2])) if e else (None, None, None)

    def wait_paint(self, program, client, before, t_map):
        """When the window's first pixels show: at a light, opaque point of
        the frame's picture (its top edge), or the bare window's centre."""
        geo = self.screen.x.geometry(client) if before else None
        if not geo:
            return None
        x, y, w, h = geo
        px, py = (x + FRAME_POINT[0], y + FRAME_POINT[1]) if program.kind == "launcher" \
            else (x + w // 2, y + h // 2)
        if not (0 <= px < self.session.size[0] - 2 and 0 <= py < self.session.size[1] - 2):
            return None
        return self.screen.wait_change(before, px, py, t_map + 10)

    def wait_beacon(self, page, since, timeout):
        e = self.site.wait(lambda e: e[0] == "beacon" and e[2] == page, since, timeout)
        return float(e[1]) if e else None

    def pss(self, program):
        """The tree's Pss; keeps its anonymous part in last_anon, and notes
        WebKit processes of others running meanwhile."""
        pids = program.tree()
        pss, self.last_anon, unread = pss_bytes(pids)
        if unread:
            print("    (%d processes of %s could not be read)" % (unread, program.name))
        self.last_foreign = foreign_webkit(pids)
        self.foreign = max(self.foreign, self.last_foreign)
        self.foreign_readings.append(self.last_foreign)
        return pss

    def settle_pss(self, program):
        time.sleep(self.args.settle)
        return self.pss(program)

    def idle_cpu(self, program):
        """CPU share of the tree per sample, pointer away from every window."""
        self.x.move(3, 3)
        shares = []
        for _ in range(self.args.idle_samples):
            pids = program.tree()
            c0, t0 = cpu_ns(pids), time.monotonic()
            time.sleep(self.args.idle_period)
            # A process that ends within the sample is not counted.
            c1, t1 = cpu_ns(program.tree()), time.monotonic()
            shares.append(max(0, c1 - c0) / 1e9 / (t1 - t0))
        return shares

    def to_view(self, program, client, point):
        """A point of the page (view pixels) on the screen."""
        x, y, _, _ = self.geometry(client)
        px, py = point
        if program.kind == "launcher":
            px, py = px + VIEW[0], py + VIEW[1]
            if not (CLIP[0] <= px < CLIP[2] and CLIP[1] <= py < CLIP[3]):
                raise harness.HarnessError("the point %r lies outside the clip" % (point,))
        return x + px, y + py

    def click_play(self, program, client, hover=0.3):
        """Clicks the page's play link `hover` seconds after the pointer
        reached it (0: at once); returns the time of the press."""
        self.x.move(*self.to_view(program, client, self.play))
        if hover:
            time.sleep(hover)   # the page sees the pointer arrive first, as with a player
        return self.x.click()

    def enter_play(self, program, client):
        """A keyboard player, the pointer away: the window active, Tab until
        the page's play link has the focus (the launcher's keyboard starts
        on its close button and enters the page by Tab), then Enter 0.3 s
        later, as a click comes after the pointer's arrival; returns the
        time of Enter, or None when Tab never reached the link."""
        self.x.move(3, 3)
        if not self.session.activate(client):
            return None
        for _ in range(20):
            f = self.site.mark()
            t = self.x.key("Tab")
            e = self.site.wait(lambda e: e[0] == "focus", f, 0.6)
            if e and e[2] == "play":
                time.sleep(0.3)
                return self.x.key("Return")
            # The next key at a player's pace at the fastest.
            time.sleep(max(0.0, t + self.args.tab_pace - time.monotonic()))
        return None

    def sign(self, program, client):
        """The pointer over the page, off its links, for --sign-wait
        seconds; returns the tree's Pss at the end."""
        self.x.move(*self.to_view(program, client, REST))
        time.sleep(self.args.sign_wait)
        return self.pss(program)

    def geometry(self, client):
        geo = self.x.x.geometry(client)
        if not geo:
            raise harness.HarnessError("window 0x%x has gone" % client)
        return geo

    def close_window(self, client):
        self.session.run(["wmctrl", "-i", "-c", "0x%x" % client], check=False)

    # -- one run of one program

    def run_once(self, program):
        r = {}
        self.foreign = 0
        env = {"LAUNCHER_PAGE_URL": self.url(PAGE)}
        self.x.move(3, 3)   # every start alike, the pointer away from the windows
        before = self.screen.grab(0, 0, *self.session.size)
        m, s = self.watch.mark(), self.site.mark()
        t0 = program.start(self.session, env, self.out)
        try:
            size = FRAME_SIZE if program.kind == "launcher" else None
            t_map, client, _ = self.wait_map(program.pid, m, 60, size=size)
            t_paint = self.wait_paint(program, client, before, t_map) if t_map else None
            if t_paint is not None:
                r["paint"] = t_paint - t0
            t_page = self.wait_beacon(PAGE, s, 60)
            if t_map is None or t_page is None:
                print("  %s: %s (log %s)" % (program.name, "no window" if t_map is None
                                              else "the page never loaded", program.log_path))
                return None
            r["map"], r["page"] = t_map - t0, t_page - t0
            # The first seconds after a load still paint and collect.
            time.sleep(max(0.0, t_page + self.args.quiet - time.monotonic()))
            r["idle"] = self.idle_cpu(program)
            r["pss"] = self.pss(program)
            # Tab-and-Enter, the pointer away all along.
            kbd = {}
            client = self.hand_off(program, client, kbd, settle=False,
                                   press=lambda: self.enter_play(program, client))
            if client is None:
                return None
            r["kbd_map"], r["kbd_page"] = kbd["click_map"], kbd["click_page"]
            # At once, from far away: nothing told of the click before it.
            self.x.move(3, 3)
            now = {}
            client = self.hand_off(program, client, now, settle=False, hover=0)
            if client is None:
                return None
            r["now_map"], r["now_page"] = now["click_map"], now["click_page"]
            # After the sign.
            r["sign_pss"] = self.sign(program, client)
            self.hand_off(program, client, r)
            r["foreign"] = self.foreign
        finally:
            program.stop()
        return r

    def hand_off(self, program, client, r, settle=True, hover=0.3, press=None):
        """One click on play (or what `press` does, returning its time)
        through to the game window closed: fills r and returns the window to
        click next time, or None."""
        m, s = self.watch.mark(), self.site.mark()
        t_click = press() if press else self.click_play(program, client, hover)
        if t_click is None:
            print("  %s: the keyboard never reached the play link (log %s)" % (
                program.name, program.log_path))
            return None
        t_gmap, game, game_top = self.wait_map(program.pid, m, 30, wider_than=1000)
        t_gpage = self.wait_beacon(GAME, s, 30)
        if t_gmap is None or t_gpage is None:
            print("  %s: %s after the click (log %s)" % (
                program.name, "no game window" if t_gmap is None else "no game page",
                program.log_path))
            if game:
                self.close_window(game)
            return None
        r["click_map"], r["click_page"] = t_gmap - t_click, t_gpage - t_click
        if settle:
            r["game_pss"] = self.settle_pss(program)
        # Closed: the launcher's frame maps again; the bare second window goes.
        m = self.watch.mark()
        t_close = time.monotonic()
        self.close_window(game)
        if program.kind == "launcher":
            t_back, client, _ = self.wait_map(program.pid, m, 30, size=FRAME_SIZE)
        else:
            e = self.watch.wait(lambda e: e[0] == "unmap" and int(e[2]) == game_top, m, 30)
            t_back = float(e[1]) if e else None
        if t_back is None:
            print("  %s: no %s after the close (log %s)" % (
                program.name, "frame" if program.kind == "launcher" else "unmap",
                program.log_path))
            return None
        r["back"] = t_back - t_close
        return client

    def cycles(self, program, count, marks=()):
        """Drives `count` hand-offs on one program; returns the tree's Pss
        after hand-offs 1, 10, each of `marks` and the last (with each
        role's share, see pss_by_role), and each cycle's times."""
        env = {"LAUNCHER_PAGE_URL": self.url(PAGE)}
        self.x.move(3, 3)
        m, s = self.watch.mark(), self.site.mark()
        program.start(self.session, env, self.out)
        pss, times = {}, []
        self.foreign = 0
        try:
            size = FRAME_SIZE if program.kind == "launcher" else None
            _, client, _ = self.wait_map(program.pid, m, 60, size=size)
            if client is None or self.wait_beacon(PAGE, s, 60) is None:
                print("  %s: did not come up (log %s)" % (program.name, program.log_path))
                return pss, times
            time.sleep(1.0)
            for i in range(1, count + 1):
                r = {}
                client = self.hand_off(program, client, r, settle=False)
                if client is None:
                    print("  %s: hand-off %d failed" % (program.name, i))
                    break
                times.append(r)
                if i in (1, 10, count) or i in marks:
                    total = self.settle_pss(program)
                    pss[i] = (total, self.last_anon, self.last_foreign,
                              pss_by_role(program.pid, program.tree()))
                    print("  %s: after hand-off %d, tree Pss %s" % (program.name, i,
                                                                    mb(total).strip()))
                    sys.stdout.flush()
                else:
                    time.sleep(0.3)
            if self.foreign:
                print("  %s: %d WebKit processes of others ran during the hand-offs"
                      % (program.name, self.foreign))
        finally:
            program.stop()
        return pss, times


# ---------------------------------------------------------------------------
# Report


def med(values):
    return statistics.median(values) if values else None


def ms(v):
    return "%6.0f ms" % (1000 * v) if v is not None else "     - ms"


def mb(v):
    return "%6.1f MB" % (v / 1e6) if v is not None else "     - MB"


def print_roles(pss):
    """Each process's Pss (anonymous part in brackets) at each reading, and
    its change per hand-off from the second reading (hand-off 10 unless a mark
    comes earlier: the first hand-offs still fill caches) to the last."""
    if not pss:
        return
    print("  by process, Pss (anonymous) after each reading:")
    print("    %-20s" % "hand-off" + "".join("%22d" % k for k in sorted(pss)))
    for role in ROLES:
        row = ["%7.1f MB (%6.1f MB)" % (v[3][role][0] / 1e6, v[3][role][1] / 1e6)
               for _, v in sorted(pss.items())]
        print("    %-20s" % role + "".join("%22s" % c for c in row))
    keys = sorted(pss)
    if len(keys) >= 3:
        first, last = keys[1], keys[-1]
        print("  per hand-off from %d to %d: " % (first, last) + ", ".join(
            "%s %+.1f KB (anonymous %+.1f KB)" % (
                role, (pss[last][3][role][0] - pss[first][3][role][0]) / 1e3 / (last - first),
                (pss[last][3][role][1] - pss[first][3][role][1]) / 1e3 / (last - first))
            for role in ROLES))


def ratio_line(what, num, den, target, lower_is_better=True):
    if num is None or den is None or den == 0:
        print("  %-58s ratio  -    (target %s; not measured)" % (what, target))
        return
    r = num / den
    limit = float(target.split()[-1].rstrip("x"))
    met = r <= limit if lower_is_better else r >= limit
    print("  %-58s ratio %.2f (target %s: %s)" % (what, r, target, "met" if met else "NOT met"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--exe", help="the native launcher (without it, only the bare programs run)")
    ap.add_argument("--bare", help="bench_bare_webview (without it, only the launcher runs)")
    ap.add_argument("--exe-before", help="the launcher of an earlier build, run beside the others")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cycles", type=int, default=50, help="hand-offs on one launcher (0: none)")
    ap.add_argument("--marks", default="",
                    help="more hand-offs after which the cycles read memory, e.g. 50,100,150 "
                         "(1, 10 and the last always)")
    ap.add_argument("--bare-cycles", type=int, default=20,
                    help="second windows opened and closed on each bare program (0: none)")
    ap.add_argument("--settle", type=float, default=2.0,
                    help="seconds to wait before reading memory")
    ap.add_argument("--quiet", type=float, default=10.0,
                    help="seconds after the page's load before idle CPU and memory are read")
    ap.add_argument("--sign-wait", type=float, default=2.0,
                    help="seconds the pointer rests over the page before the click after the sign")
    ap.add_argument("--tab-pace", type=float, default=0.3,
                    help="seconds from one Tab to the next at the fastest, as a player's keys come")
    ap.add_argument("--idle-samples", type=int, default=5)
    ap.add_argument("--idle-period", type=float, default=2.0)
    ap.add_argument("--out", help="directory for logs (default: a new temporary one)")
    args = ap.parse_args()
    out = args.out or tempfile.mkdtemp(prefix="vornak-bench-")
    os.makedirs(out, exist_ok=True)

    marks = {int(m) for m in args.marks.split(",") if m.strip()}
    programs = []
    if args.exe:
        programs.append(Program("launcher", [os.path.abspath(args.exe)], "launcher"))
    if args.bare:
        programs += [Program("bare new", [os.path.abspath(args.bare), "--second", "new"], "bare"),
                     Program("bare related", [os.path.abspath(args.bare), "--second", "related"],
                             "bare")]
    if args.exe_before:
        programs.append(Program("launcher before", [os.path.abspath(args.exe_before)],
                                "launcher"))
    print("before: %s" % machine_load())
    bench = Bench(args, out)
    results = {p.name: [] for p in programs}
    try:
        for run in range(args.runs):
            order = programs if run % 2 == 0 else programs[::-1]
            for p in order:
                r = bench.run_once(p)
                if r:
                    results[p.name].append(r)
                    print("  run %d %-15s map %s paint %s page %s pss %s idle %4.1f %% (%.1f-%.1f)  "
                          "Tab-and-Enter: enter->page %s; "
                          "at once: click->page %s; sign pss %s, then click->map %s "
                          "click->page %s game pss %s%s%s" % (
                              run + 1, p.name, ms(r["map"]), ms(r.get("paint")), ms(r["page"]),
                              mb(r["pss"]),
                              100 * statistics.mean(r["idle"]), 100 * min(r["idle"]),
                              100 * max(r["idle"]), ms(r.get("kbd_page")), ms(r.get("now_page")),
                              mb(r.get("sign_pss")), ms(r.get("click_map")),
                              ms(r.get("click_page")), mb(r.get("game_pss")),
                              ("  close->back %s" % ms(r["back"])) if "back" in r else "",
                              ("  [%d WebKit processes of others ran]" % r["foreign"])
                              if r["foreign"] else ""))
                    sys.stdout.flush()
        cycles = {}
        for p in programs:
            if p.name == "launcher before":
                continue
            count = args.cycles if p.kind == "launcher" else args.bare_cycles
            if count > 0:
                cycles[p.name] = bench.cycles(p, count, marks)
    finally:
        bench.close()
    print("after: %s" % machine_load())

    def pick(name, key):
        return [r[key] for r in results.get(name, []) if r.get(key) is not None]

    def pick_bare(key):
        return pick("bare new", key) + pick("bare related", key)

    if args.runs:
        print("\n%d runs each, alternating order; medians (logs in %s):" % (args.runs, out))
        print("  %-15s %-9s %-9s %-9s %-9s %-9s %-6s %-9s %-10s %-10s %-9s %-9s %-9s" % (
            "", "first map", "1st paint", "page load", "Pss idle", "Pss sign", "idle", "kbd>page",
            "now>page", "click>map", "click>page", "pair Pss", "close>back"))
        for p in programs:
            n = p.name
            idle = [statistics.mean(r["idle"]) for r in results[n]]
            print("  %-15s %s %s %s %s %s %5.1f%% %s %s %s %s %s %s" % (
                n, ms(med(pick(n, "map"))), ms(med(pick(n, "paint"))), ms(med(pick(n, "page"))), mb(med(pick(n, "pss"))),
                mb(med(pick(n, "sign_pss"))), 100 * med(idle) if idle else float("nan"),
                ms(med(pick(n, "kbd_page"))), ms(med(pick(n, "now_page"))), ms(med(pick(n, "click_map"))),
                ms(med(pick(n, "click_page"))), mb(med(pick(n, "game_pss"))),
                ms(med(pick(n, "back")))))
        print("  (first map: the launcher's frame, the bare window; 1st paint: its first pixels "
              "on the screen; Pss idle: pointer away; Pss "
              "sign: the pointer %.1f s over the page; kbd>page: Enter 0.3 s after Tab reached "
              "the play link, the pointer away -> game page; now>page: click at once on the pointer's "
              "arrival -> game page; click>map, click>page: the click after the sign; pair Pss: "
              "the launcher's tree during a game run, the bare tree with both windows; close>back: "
              "to the frame mapped again, or the bare second window gone)" % args.sign_wait)

    for n, (pss, times) in cycles.items():
        if not times:
            continue
        cm = [r["click_map"] for r in times]
        cp = [r["click_page"] for r in times]
        cb = [r["back"] for r in times]
        slow = [i + 1 for i, v in enumerate(cp) if v > 2 * med(cp)]
        print("\n%s, %d hand-offs in one run: click->map median %s (min %s, max %s); "
              "click->page median %s (min %s, max %s); close->%s median %s; "
              "cycles slower than twice the median: %s" % (
                  n, len(times), ms(med(cm)).strip(), ms(min(cm)).strip(),
                  ms(max(cm)).strip(), ms(med(cp)).strip(), ms(min(cp)).strip(),
                  ms(max(cp)).strip(), "back" if n == "launcher" else "gone",
                  ms(med(cb)).strip(), slow or "none"))
        print("  tree Pss after hand-off " + ", ".join(
            "%d: %s (anonymous %s)%s" % (k, mb(v).strip(), mb(a).strip(),
                                         " [WebKit of others ran]" if f else "")
            for k, (v, a, f, _) in sorted(pss.items())))
        print_roles(pss)

    print("\nTargets (bare = both bare programs, which are alike until the click):")
    if args.runs:
        bare_map, bare_pss = med(pick_bare("map")), med(pick_bare("pss"))
        ratio_line("frame visible / bare window's first map", med(pick("launcher", "map")),
                   bare_map, "<= 0.4x")
        ratio_line("frame painted / bare window's first paint", med(pick("launcher", "paint")),
                   med(pick_bare("paint")), "<= 0.4x")
        ratio_line("page loaded / bare view's load finished", med(pick("launcher", "page")),
                   med(pick_bare("page")), "<= 1.0x")
        ratio_line("tree Pss, pointer away / bare tree Pss", med(pick("launcher", "pss")), bare_pss,
                   "<= 1.05x")
        print("  %-58s %s (no target; a web process made ready)" % (
            "tree Pss, pointer over the page / pointer away",
            "ratio %.2f" % (med(pick("launcher", "sign_pss")) / med(pick("launcher", "pss")))
            if pick("launcher", "sign_pss") and pick("launcher", "pss") else "ratio  -"))
        ratio_line("click after the sign->game page / bare new second window's",
                   med(pick("launcher", "click_page")), med(pick("bare new", "click_page")),
                   "<= 0.5x")
        ratio_line("Tab-and-Enter->game page / bare new second window's",
                   med(pick("launcher", "kbd_page")), med(pick("bare new", "kbd_page")),
                   "<= 0.5x")
        ratio_line("click at once->game page / bare new second window's",
                   med(pick("launcher", "now_page")), med(pick("bare new", "now_page")), "<= 1.0x")
        if args.exe_before:
            ratio_line("click at once->game page / the earlier build's",
                       med(pick("launcher", "now_page")), med(pick("launcher before", "now_page")),
                       "<= 1.0x")
        ratio_line("Pss during a game run / bare new pair",
                   med(pick("launcher", "game_pss")), med(pick("bare new", "game_pss")), "<= 1.0x")
    pss = cycles.get("launcher", ({}, []))[0]
    if 10 in pss and args.cycles in pss and args.cycles > 10:
        last, ten = pss[args.cycles], pss[10]
        ratio_line("Pss after hand-off %d / after hand-off 10 (2%% for noise)" % args.cycles,
                   last[0], ten[0], "<= 1.02x")
        ratio_line("  the same, anonymous part only", last[1], ten[1], "<= 1.02x")
    else:
        print("  no growth from hand-off 10 to 50: not measured")
    readings = bench.foreign_readings
    busy = [f for f in readings if f]
    print("\nWebKit processes of other programs: %s" % (
        "present at %d of %d memory readings (up to %d at once); they lower every Pss figure"
        % (len(busy), len(readings), max(busy)) if busy
        else "none at any of the %d memory readings" % len(readings)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
