"""What the benchmarks see of the X server, through ctypes (no extra package).

Run as a script it listens for the root window's children being mapped and
unmapped (SubstructureNotify on the root) and prints one line per event, with
the time it arrived on the monotonic clock (the same clock as Python's
time.monotonic in any process on this machine):

    map   TIME ROOTCHILD CLIENT PID WIDTH HEIGHT
    unmap TIME ROOTCHILD

With "damage" after the display it prints instead each rectangle of the
screen that drawing changed (the Damage extension on the root window):

    damage TIME X Y WIDTH HEIGHT

CLIENT is the window at or under ROOTCHILD that carries _NET_WM_PID (a
window manager maps its frame, not the program's window), and WIDTH x HEIGHT
is that client's size. The event is timed as it arrives; the lookup follows.

XTest is the click: its time is taken just before the press is sent.
"""

import ctypes
import ctypes.util
import sys
import time

_CREATE_NOTIFY, _UNMAP_NOTIFY, _MAP_NOTIFY = 16, 18, 19
_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
_XA_CARDINAL = 6

_x11 = None
_xtst = None
# Kept alive for as long as Xlib may call it.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
    lambda dpy, err: 0)


def _lib():
    global _x11
    if _x11 is None:
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XStringToKeysym.restype = ctypes.c_ulong
        lib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        lib.XKeysymToKeycode.restype = ctypes.c_ubyte
        lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        lib.XQueryTree.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
            ctypes.POINTER(ctypes.c_uint)]
        lib.XGetGeometry.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint),
            ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint)]
        lib.XTranslateCoordinates.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        # A window can vanish between its event and our look at it.
        lib.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, ctypes.c_void_p))
        _x11 = lib
    return _x11


class _MapEvent(ctypes.Structure):
    # XMapEvent and XUnmapEvent share this head.
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class Display:
    def __init__(self, name):
        self.lib = _lib()
        self.dpy = self.lib.XOpenDisplay(name.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display %s" % name)
        self.root = self.lib.XDefaultRootWindow(self.dpy)
        self.pid_atom = self.lib.XInternAtom(self.dpy, b"_NET_WM_PID", 0)

    def close(self):
        self.lib.XCloseDisplay(self.dpy)

    def pid_of(self, win):
        actual, fmt = ctypes.c_ulong(), ctypes.c_int()
        n, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        ok = self.lib.XGetWindowProperty(self.dpy, win, self.pid_atom, 0, 1, 0, _XA_CARDINAL,
                                         ctypes.byref(actual), ctypes.byref(fmt),
                                         ctypes.byref(n), ctypes.byref(after),
                                         ctypes.byref(data))
        pid = None
        if ok == 0 and data.value:
            if n.value == 1 and fmt.value == 32:
                pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0]
            self.lib.XFree(data)
        return pid

    def children(self, win):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.lib.XQueryTree(self.dpy, win, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(kids), ctypes.byref(n)):
            return []
        out = [kids[i] for i in range(n.value)]
        if kids:
            self.lib.XFree(kids)
        return out

    def client(self, win, depth=4):
        """(window, pid) of the first window at or under `win` with a pid."""
        pid = self.pid_of(win)
        if pid is not None:
            return win, pid
        if depth > 0:
            for kid in self.children(win):
                found = self.client(kid, depth - 1)
                if found:
                    return found
        return None

    def geometry(self, win):
        """(x, y, width, height) of `win` on the root window, or None."""
        root, depth, border = ctypes.c_ulong(), ctypes.c_uint(), ctypes.c_uint()
        x, y, w, h = ctypes.c_int(), ctypes.c_int(), ctypes.c_uint(), ctypes.c_uint()
        if not self.lib.XGetGeometry(self.dpy, win, ctypes.byref(root), ctypes.byref(x),
                                     ctypes.byref(y), ctypes.byref(w), ctypes.byref(h),
                                     ctypes.byref(border), ctypes.byref(depth)):
            return None
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self.lib.XTranslateCoordinates(self.dpy, win, self.root, 0, 0, ctypes.byref(rx),
                                              ctypes.byref(ry), ctypes.byref(child)):
            return None
        return rx.value, ry.value, w.value, h.value

    def watch(self, out):
        lib = self.lib
        lib.XSelectInput(self.dpy, self.root, _SUBSTRUCTURE_NOTIFY_MASK)
        lib.XSync(self.dpy, 0)
        out.write("ready\n")
        out.flush()
        event = (ctypes.c_long * 24)()   # sizeof(XEvent)
        head = ctypes.cast(ctypes.byref(event), ctypes.POINTER(_MapEvent)).contents
        while True:
            lib.XNextEvent(self.dpy, ctypes.byref(event))
            t = time.monotonic()
            if head.event != self.root:
                continue
            if head.type == _MAP_NOTIFY:
                win = head.window
                found = self.client(win)
                geo = self.geometry(found[0]) if found else None
                if found and geo:
                    out.write("map %.6f %d %d %d %d %d\n" % (t, win, found[0], found[1],
                                                            geo[2], geo[3]))
                else:
                    out.write("map %.6f %d 0 0 0 0\n" % (t, win))
            elif head.type == _UNMAP_NOTIFY:
                out.write("unmap %.6f %d\n" % (t, head.window))
            else:
                continue
            out.flush()


class _XImageHead(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """The screen as shown, read from the root window, where the compositor
    draws: a window's first paint is when its pixels there change (a mapped
    window that has not painted yet shows what was under it)."""

    def __init__(self, display_name):
        self.x = Display(display_name)
        lib = self.x.lib
        lib.XGetImage.restype = ctypes.POINTER(_XImageHead)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]

    def grab(self, x, y, w, h):
        """(bytes, bytes per line) of the rectangle, or None."""
        img = self.x.lib.XGetImage(self.x.dpy, self.x.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return None
        head = img.contents
        data = ctypes.string_at(head.data, head.bytes_per_line * head.height)
        stride = head.bytes_per_line
        self.x.lib.XFree(head.data)
        self.x.lib.XFree(img)
        return data, stride

    def wait_change(self, before, x, y, deadline, size=2):
        """The time the size x size square at (x, y) first differs from the
        same square of `before` (a grab of the whole screen), or None."""
        data, stride = before
        old = b"".join(data[(y + j) * stride + x * 4:(y + j) * stride + (x + size) * 4]
                       for j in range(size))
        while time.monotonic() < deadline:
            now = self.grab(x, y, size, size)
            t = time.monotonic()
            if now and b"".join(now[0][j * now[1]:j * now[1] + size * 4]
                                for j in range(size)) != old:
                return t
            time.sleep(0.002)
        return None


class _XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class _DamageNotifyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int),
                ("timestamp", ctypes.c_ulong), ("area", _XRectangle),
                ("geometry", _XRectangle)]


def watch_damage(display, out):
    d = Display(display)
    lib = d.lib
    xd = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
    xd.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_int)]
    xd.XDamageCreate.restype = ctypes.c_ulong
    xd.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    base, err = ctypes.c_int(), ctypes.c_int()
    if not xd.XDamageQueryExtension(d.dpy, ctypes.byref(base), ctypes.byref(err)):
        out.write("error no Damage extension\n")
        out.flush()
        return 1
    xd.XDamageCreate(d.dpy, d.root, 0)   # XDamageReportRawRectangles
    lib.XSync(d.dpy, 0)
    out.write("ready\n")
    out.flush()
    event = (ctypes.c_long * 24)()
    ev = ctypes.cast(ctypes.byref(event), ctypes.POINTER(_DamageNotifyEvent)).contents
    while True:
        lib.XNextEvent(d.dpy, ctypes.byref(event))
        t = time.monotonic()
        if ev.type == base.value:   # XDamageNotify
            a = ev.area
            out.write("damage %.6f %d %d %d %d\n" % (t, a.x, a.y, a.width, a.height))
            out.flush()


class XTest:
    """Pointer and button through XTest on a connection of our own."""

    def __init__(self, display_name):
        global _xtst
        self.x = Display(display_name)
        if _xtst is None:
            _xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
            _xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
            _xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
            _xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.xtst = _xtst

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.x.dpy, -1, x, y, 0)
        self.x.lib.XSync(self.x.dpy, 0)

    def key(self, name):
        """Presses and releases the key of that keysym name ("Tab",
        "Return"); returns the time of the press."""
        code = self.x.lib.XKeysymToKeycode(self.x.dpy, self.x.lib.XStringToKeysym(name.encode()))
        if not code:
            raise RuntimeError("no key for %s" % name)
        t = time.monotonic()
        self.xtst.XTestFakeKeyEvent(self.x.dpy, code, 1, 0)
        self.x.lib.XFlush(self.x.dpy)
        self.xtst.XTestFakeKeyEvent(self.x.dpy, code, 0, 0)
        self.x.lib.XSync(self.x.dpy, 0)
        return t

    def click(self):
        """Presses and releases button 1; returns the time of the press."""
        t = time.monotonic()
        self.xtst.XTestFakeButtonEvent(self.x.dpy, 1, 1, 0)
        self.x.lib.XFlush(self.x.dpy)
        self.xtst.XTestFakeButtonEvent(self.x.dpy, 1, 0, 0)
        self.x.lib.XSync(self.x.dpy, 0)
        return t


if __name__ == "__main__":
    # xwatch.py DISPLAY [damage]
    if sys.argv[2:] == ["damage"]:
        sys.exit(watch_damage(sys.argv[1], sys.stdout))
    Display(sys.argv[1]).watch(sys.stdout)
