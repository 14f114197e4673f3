"""Drives the real launcher from outside, on a private X server.

An XSession owns an Xvfb on a free display number (:70 to :89), optionally a
compositing manager (xcompmgr: per-pixel alpha on X11 needs one) and a window
manager (openbox: minimize and restore need one), and a plain-coloured click
pad window under everything. A Launcher runs the native build, or a Windows
build under Wine (the 64-bit one under wine64, the 32-bit one under 32-bit
Wine, each in a prefix of its machine) on that display and finds its windows
by pid.
Every wait is a bounded poll.
"""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
RES_DIR = os.path.join(REPO, "src", "res", "brand")   # the default brand's art

sys.path.insert(0, HERE)
import xlib  # noqa: E402

DISPLAYS = range(70, 90)
WINE64 = "/usr/lib/wine/wine64"
WINE32 = "/usr/lib/wine/wine"
# A prefix's machine: (its Wine loader and Debian package, the compiler of
# helper programs run in it).
WINE_ARCHES = {"win64": (WINE64, "wine64", "x86_64-w64-mingw32-gcc"),
               "win32": (WINE32, "wine32:i386", "i686-w64-mingw32-gcc")}
PE_MACHINE_I386 = 0x014C
WINESERVER_CANDIDATES = ("/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver",
                         "wineserver64", "wineserver")

FRAME_SIZE = (986, 681)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class HarnessError(AssertionError):
    pass


def poll(predicate, timeout, period=0.05, what="condition"):
    """Calls predicate until it returns something truthy; returns that value,
    or None once `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(period)


def _which(candidates):
    for c in candidates:
        path = c if os.path.isabs(c) else shutil.which(c)
        if path and os.access(path, os.X_OK):
            return path
    return None


# ---------------------------------------------------------------------------
# Pictures


def find_frame_png(data):
    """(offset, length) of the 986 x 681 PNG inside `data`, or None.

    Both builds carry the resource bytes verbatim (the Windows .exe in its
    resource section, the native build as the embedded .res), so the test
    compares the screen with the very picture the binary shows."""
    start = 0
    while True:
        off = data.find(PNG_SIGNATURE, start)
        if off < 0:
            return None
        ihdr = data[off + 8: off + 8 + 25]
        if len(ihdr) == 25 and ihdr[4:8] == b"IHDR":
            w, h = struct.unpack(">II", ihdr[8:16])
            if (w, h) == FRAME_SIZE:
                pos = off + 8
                while pos + 8 <= len(data):
                    length, ctype = struct.unpack(">I4s", data[pos: pos + 8])
                    pos += 12 + length
                    if ctype == b"IEND":
                        return off, pos - off
                return None
        start = off + 1


def frame_picture(exe):
    """The frame picture as an RGBA PIL image: the one embedded in `exe` if it
    can be found there, else the default brand's frame.png."""
    import io
    with open(exe, "rb") as f:
        data = f.read()
    span = find_frame_png(data)
    if span:
        off, length = span
        return Image.open(io.BytesIO(data[off: off + length])).convert("RGBA")
    return Image.open(os.path.join(RES_DIR, "frame.png")).convert("RGBA")


def pe_machine(exe):
    """The machine field of a Windows program's PE header."""
    with open(exe, "rb") as f:
        head = f.read(4096)
    pe = struct.unpack_from("<I", head, 0x3C)[0]
    return struct.unpack_from("<H", head, pe + 4)[0]


def make_corrupt_copy(exe, dest, garbage):
    """Copies `exe` to `dest` with the frame picture's bytes overwritten by
    `garbage` (repeated to the same length, so no resource size changes)."""
    with open(exe, "rb") as f:
        data = bytearray(f.read())
    span = find_frame_png(bytes(data))
    if not span:
        raise HarnessError("no 986x681 PNG found inside %s" % exe)
    off, length = span
    filler = (garbage * (length // len(garbage) + 1))[:length]
    data[off: off + length] = filler
    with open(dest, "wb") as f:
        f.write(data)
    os.chmod(dest, 0o755)
    return dest


def load_bitmap(name):
    return Image.open(os.path.join(RES_DIR, name + ".bmp")).convert("RGB")


# ---------------------------------------------------------------------------
# X session


class Window:
    def __init__(self, wid, x, y, w, h, viewable, name=""):
        self.wid, self.x, self.y, self.w, self.h = wid, x, y, w, h
        self.viewable, self.name = viewable, name

    @property
    def rect(self):
        return (self.x, self.y, self.w, self.h)

    def __repr__(self):
        return "Window(0x%x %r %dx%d+%d+%d %s)" % (
            self.wid, self.name, self.w, self.h, self.x, self.y,
            "viewable" if self.viewable else "unmapped")


class XSession:
    def __init__(self, out_dir, width=1600, height=1000, compositor=True,
                 window_manager=True, background=0x3366CC):
        self.out_dir = out_dir
        self.size = (width, height)
        self.compositor = compositor
        self.window_manager = window_manager
        self.background = background
        self.display = None
        self.procs = []
        self.pad = None
        self.presses = []
        self._lock = threading.Lock()
        self.tmp = tempfile.mkdtemp(prefix="vornak-e2e-x-")

    # -- life

    def start(self):
        os.makedirs(self.out_dir, exist_ok=True)
        last = None
        for n in DISPLAYS:
            if os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
                continue
            log = open(os.path.join(self.out_dir, "xvfb.log"), "wb")
            proc = subprocess.Popen(
                ["Xvfb", ":%d" % n, "-screen", "0", "%dx%dx24" % self.size,
                 "-nolisten", "tcp", "-noreset"],
                stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
            display = ":%d" % n
            ok = poll(lambda: proc.poll() is not None or xlib.can_open(display), 10)
            if ok and proc.poll() is None:
                self.display = display
                self.procs.append(proc)
                break
            last = proc.poll()
            self._stop_proc(proc)
        if not self.display:
            raise HarnessError("no free display in :70-:89 (last Xvfb exit %r)" % last)
        if self.window_manager:
            self._start_wm()
        if self.compositor:
            self._start_compositor()
        self._start_pad()
        return self

    def _spawn(self, args, name, env=None):
        log = open(os.path.join(self.out_dir, name + ".log"), "wb")
        proc = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT,
                                env=env or self.env(), start_new_session=True)
        self.procs.append(proc)
        return proc

    def _start_wm(self):
        conf = os.path.join(self.tmp, "config")
        os.makedirs(conf, exist_ok=True)
        env = self.env()
        env["XDG_CONFIG_HOME"] = conf  # default openbox settings, not the user's
        proc = self._spawn(["openbox", "--sm-disable"], "openbox", env)
        if not poll(lambda: proc.poll() is not None or
                    xlib.selection_owner(self.display, "WM_S0"), 10):
            raise HarnessError("openbox did not take the WM_S0 selection")
        if proc.poll() is not None:
            raise HarnessError("openbox exited with %r" % proc.returncode)

    def _start_compositor(self):
        proc = self._spawn(["xcompmgr"], "xcompmgr")
        if not poll(lambda: proc.poll() is not None or
                    xlib.selection_owner(self.display, "_NET_WM_CM_S0"), 10):
            raise HarnessError("xcompmgr did not take the _NET_WM_CM_S0 selection")
        if proc.poll() is not None:
            raise HarnessError("xcompmgr exited with %r" % proc.returncode)

    def _start_pad(self):
        w, h = self.size
        self.pad = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "xlib.py"), self.display, str(w), str(h),
             "%06x" % self.background],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            start_new_session=True)
        self.procs.append(self.pad)
        first = self.pad.stdout.readline().split()
        if not first or first[0] != "ready":
            raise HarnessError("click pad did not start: %r" % first)
        self.pad_window = int(first[1])

        def reader():
            for line in self.pad.stdout:
                parts = line.split()
                if parts and parts[0] == "press":
                    with self._lock:
                        self.presses.append(tuple(int(p) for p in parts[1:4]))
        threading.Thread(target=reader, daemon=True).start()
        # The pad is painted before anything is put over it.
        if not poll(lambda: self.screenshot().getpixel((w // 2, h // 2)) == self.background_rgb, 10):
            raise HarnessError("click pad never showed its colour")

    @staticmethod
    def _stop_proc(proc):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait(5)

    def stop(self):
        for proc in reversed(self.procs):
            self._stop_proc(proc)
        self.procs = []
        shutil.rmtree(self.tmp, ignore_errors=True)

    # -- helpers

    @property
    def background_rgb(self):
        b = self.background
        return ((b >> 16) & 255, (b >> 8) & 255, b & 255)

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def run(self, args, timeout=15, check=True):
        res = subprocess.run(args, env=self.env(), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, timeout=timeout)
        if check and res.returncode != 0:
            raise HarnessError("%s failed (%d): %s" % (" ".join(args), res.returncode,
                                                        res.stderr.strip()))
        return res.stdout

    def xdotool(self, *args, check=True):
        return self.run(["xdotool"] + [str(a) for a in args], check=check)

    def activate(self, wid, timeout=10):
        """Asks the window manager to activate wid until it is the active
        window (keys go there then); False if it never is."""
        def active():
            self.xdotool("windowactivate", wid, check=False)
            return self.xdotool("getactivewindow", check=False).strip() == str(wid)
        return bool(poll(active, timeout, 0.1))

    def close_window(self, wid):
        """The window manager's close request, as its title bar's close
        button sends it: no focus or key needed."""
        self.run(["wmctrl", "-i", "-c", str(wid)])

    def screenshot(self):
        # ImageMagick rather than xwd: with an ARGB window on screen xwd
        # writes a header that does not match its pixel rows.
        res = subprocess.run(["import", "-display", self.display, "-window", "root",
                              "-depth", "8", "rgb:-"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        w, h = self.size
        if res.returncode != 0 or len(res.stdout) != w * h * 3:
            raise HarnessError("import failed: %s" % res.stderr.decode(errors="replace"))
        return Image.frombytes("RGB", (w, h), res.stdout)

    def save(self, image, name):
        path = os.path.join(self.out_dir, name + ".png")
        image.save(path)
        return path

    def pointer(self):
        out = self.xdotool("getmouselocation", "--shell")
        vals = dict(line.split("=", 1) for line in out.split())
        return int(vals["X"]), int(vals["Y"])

    def pointer_to(self, x, y):
        # Not "mousemove --sync": it waits for ever when the pointer is
        # already there.
        self.xdotool("mousemove", x, y)
        if not poll(lambda: self.pointer() == (x, y), 5):
            raise HarnessError("the pointer did not reach (%d, %d)" % (x, y))

    def clear_presses(self):
        with self._lock:
            self.presses.clear()

    def wait_press(self, x, y, timeout=3):
        def seen():
            with self._lock:
                return any(p[1] == x and p[2] == y for p in self.presses)
        return poll(seen, timeout)

    def window(self, wid):
        out = self.run(["xwininfo", "-id", str(wid)], check=False)
        vals = {}
        name = ""
        for line in out.splitlines():
            # xwininfo: Window id: 0x1200003 "title" (or "(has no name)")
            if "Window id:" in line and line.endswith('"'):
                name = line[line.index('"') + 1:-1]
            elif ":" in line:
                k, _, v = line.strip().partition(":")
                vals[k.strip()] = v.strip()
        try:
            return Window(wid, int(vals["Absolute upper-left X"]),
                          int(vals["Absolute upper-left Y"]), int(vals["Width"]),
                          int(vals["Height"]), vals.get("Map State") == "IsViewable", name)
        except (KeyError, ValueError):
            return None

    def windows_of_pid(self, pid):
        # xdotool's search dies on an X error, printing nothing, when a
        # window of the display goes while it walks the tree (the launcher
        # makes and drops windows as its page starts): that is asked again.
        for _ in range(20):
            res = subprocess.run(["xdotool", "search", "--pid", str(pid)], env=self.env(),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                 timeout=15)
            if "X Error" not in res.stderr:
                break
            time.sleep(0.02)
        out = res.stdout
        wins = []
        for line in out.split():
            w = self.window(int(line))
            if w:
                wins.append(w)
        return wins


# ---------------------------------------------------------------------------
# Wine


class WinePrefix:
    """A private wine prefix with Wine's window management off (Managed=N:
    fast exit, Wine keeps keyboard focus) and a persistent wineserver. `arch`
    "win32" makes a 32-bit prefix run by 32-bit Wine: no 64-bit code near
    the program, as on 32-bit Windows."""

    def __init__(self, path, arch="win64"):
        self.path = path
        self.arch = arch
        self.loader, self.package, self.cc = WINE_ARCHES[arch]
        self.server = _which(WINESERVER_CANDIDATES)
        self.server_proc = None

    def env(self, session):
        env = session.env()
        env["WINEPREFIX"] = self.path
        env["WINEDEBUG"] = "-all"
        env["WINEARCH"] = self.arch
        # No Mono and no Gecko: nothing asks to download them.
        env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
        return env

    def start(self, session, out_dir):
        if not os.access(self.loader, os.X_OK):
            raise HarnessError("%s not found (Debian package %s)" % (self.loader, self.package))
        if not self.server:
            raise HarnessError("wineserver not found")
        os.makedirs(self.path, exist_ok=True)
        env = self.env(session)
        log = open(os.path.join(out_dir, "wineserver.log"), "wb")
        self.server_proc = subprocess.Popen([self.server, "-p", "-f"], env=env, stdout=log,
                                            stderr=subprocess.STDOUT, start_new_session=True)
        if not os.path.exists(os.path.join(self.path, "system.reg")):
            with open(os.path.join(out_dir, "wineboot.log"), "wb") as log:
                subprocess.run([self.loader, "wineboot", "-i"], env=env, timeout=180,
                               stdout=log, stderr=subprocess.STDOUT)
        # A prefix whose making broke off (seen once) has its registry but
        # not Wine's own libraries: say so rather than fail further on.
        if not os.path.exists(os.path.join(self.path, "drive_c", "windows", "system32",
                                           "kernel32.dll")):
            raise HarnessError("the wine prefix %s has no kernel32.dll: its making failed, "
                               "see wineboot.log" % self.path)
        # Never a pipe for wine's output: the service processes it starts
        # inherit it and keep it open, so reading it to the end would hang.
        with open(os.path.join(out_dir, "wine-reg.log"), "wb") as log:
            res = subprocess.run([self.loader, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v",
                                  "Managed", "/t", "REG_SZ", "/d", "N", "/f"], env=env,
                                 timeout=60, stdout=log, stderr=subprocess.STDOUT)
        if res.returncode != 0:
            raise HarnessError("wine reg add failed (%d), see wine-reg.log" % res.returncode)

    def loader_for(self, exe):
        """The Wine that runs `exe` in this prefix in the very process we
        start: 32-bit Wine for a 32-bit program in either prefix (wine64 hands
        one to a second process, whose windows carry another pid). `exe` is a
        path of this machine or one on the prefix's drive C:."""
        if exe[1:3].upper() == ":\\" and exe[0].upper() == "C":
            exe = os.path.join(self.path, "drive_c", *exe[3:].split("\\"))
        return WINE32 if pe_machine(exe) == PE_MACHINE_I386 else self.loader

    def helper(self, session, out_dir, *args):
        """Runs winhelper.c (built here with mingw) in the prefix with args;
        returns its exit code and the words it printed."""
        exe = os.path.join(out_dir, "winhelper-%s.exe" % self.arch)
        if not os.path.exists(exe):
            cc = _which((self.cc,))
            if not cc:
                raise HarnessError("%s is needed to build winhelper.exe" % self.cc)
            subprocess.run([cc, "-O1", "-municode", "-o", exe, os.path.join(HERE, "winhelper.c")],
                           check=True, timeout=120)
        log_path = os.path.join(out_dir, "winhelper.log")
        with open(log_path, "wb") as log:
            code = subprocess.run([self.loader, exe] + list(args), env=self.env(session),
                                  stdout=log, stderr=subprocess.STDOUT, timeout=60).returncode
        with open(log_path) as log:
            return code, log.read().split()

    def restore_minimized(self, session, out_dir):
        """Restores every minimized window of the prefix, as its taskbar
        button would; returns how many."""
        _, words = self.helper(session, out_dir, "restore")
        return int(words[-1]) if words and words[-1].isdigit() else 0

    def close_box(self, session, out_dir, title):
        """The screen point in the middle of the close box of window title,
        from its real frame, or None."""
        code, words = self.helper(session, out_dir, "closebox", title)
        if code != 0 or len(words) != 2:
            return None
        return int(words[0]), int(words[1])

    def stop(self, session):
        if self.server_proc and self.server_proc.poll() is None:
            subprocess.run([self.server, "-k"], env=self.env(session), timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self.server_proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.server_proc.pid, signal.SIGKILL)
                self.server_proc.wait(5)


# ---------------------------------------------------------------------------
# The launcher


SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


def suite_out(name):
    """The folder of one suite's logs and screenshots: under VORNAK_E2E_OUT,
    or a new temporary folder."""
    base = os.environ.get("VORNAK_E2E_OUT") or tempfile.mkdtemp(prefix="vornak-e2e-")
    out = os.path.join(base, name)
    os.makedirs(out, exist_ok=True)
    return out


def check_sanitizer_reports(launchers):
    """Fails with the first sanitizer report of the (stopped) launchers."""
    for l in launchers:
        report = l.sanitizer_report()
        if report:
            raise HarnessError("sanitizer report in %s:\n%s" % (l.log_path, report))


def web_processes(pid, name="WebKitWebProces"):
    """The web processes below pid (WebKit starts them in a sandbox), oldest
    first; or the engine's other processes whose name begins with name (as
    /proc has it: 15 characters at most)."""
    procs = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open("/proc/%s/stat" % d) as f:
                    stat = f.read()
            except OSError:
                continue
            fields = stat[stat.rindex(")") + 2:].split()
            procs[int(d)] = (stat[stat.index("(") + 1: stat.rindex(")")], int(fields[1]),
                             int(fields[19]))
    below, todo = [], [pid]
    while todo:
        parent = todo.pop()
        for p, (comm, ppid, start) in procs.items():
            if ppid == parent:
                todo.append(p)
                if comm.startswith(name):
                    below.append((start, p))
    return [p for _, p in sorted(below)]


def player_env(home):
    """HOME and the XDG base folders of a player whose home is `home`: the
    launcher keeps cookies and page data there, so a run never touches the
    real user's and two runs share only what they are given."""
    return {"HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config")}


class Launcher:
    def __init__(self, session, exe, mode, wine=None, out_dir=None, env=None, home=None):
        """The native build runs with `home` as the player's home, by
        default a new empty one."""
        self.session, self.exe, self.mode, self.wine = session, exe, mode, wine
        self.out_dir = out_dir or session.out_dir
        self.extra_env = env or {}
        self.home = home
        self.proc = None

    def start(self):
        if self.mode == "wine":
            env = self.wine.env(self.session)
            # Wine's own errors reach the launcher's log: a start that Wine
            # ends at once (exit code 1, seen once) then says why.
            env["WINEDEBUG"] = "err+all,fixme-all"
            args = [self.wine.loader_for(self.exe), self.exe]
        else:
            env = self.session.env()
            env.setdefault("NO_AT_BRIDGE", "1")
            env["GDK_BACKEND"] = "x11"
            if not self.home:
                self.home = tempfile.mkdtemp(prefix="home-", dir=self.session.tmp)
            env.update(player_env(self.home))
            args = [self.exe]
        # None takes a variable away.
        for name, value in self.extra_env.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        self.log_path = os.path.join(self.out_dir, "launcher-%d.log" % int(time.time() * 1000))
        log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        return self

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(10)

    def sanitizer_report(self):
        """The start of a sanitizer's report in the launcher's output, or
        None. A sanitized build prints one when it finds a fault, then exits."""
        try:
            with open(self.log_path, "rb") as f:
                text = f.read().decode(errors="replace")
        except (AttributeError, OSError):
            return None
        for mark in SANITIZER_MARKS:
            at = text.find(mark)
            if at >= 0:
                start = text.rfind("\n", 0, at) + 1
                return text[start:start + 2000]
        return None

    def windows(self, viewable_only=True):
        wins = self.session.windows_of_pid(self.pid)
        return [w for w in wins if w.viewable or not viewable_only]

    def frame_windows(self):
        """Viewable windows of the launcher with the frame picture's size."""
        return [w for w in self.windows() if (w.w, w.h) == FRAME_SIZE]

    def wait_frame(self, timeout=30):
        return poll(lambda: self.frame_windows() or (not self.running() and "exited"), timeout,
                    period=0.1)
