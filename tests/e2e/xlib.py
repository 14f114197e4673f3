"""The few Xlib calls the harness needs, through ctypes (no extra package).

Run as a script it is the click pad: a plain-coloured override-redirect window
under everything else that prints each button press it receives, so a test can
tell whether a click went through the launcher to the window below.
"""

import ctypes
import ctypes.util
import sys

_libx11 = None


def _lib():
    global _libx11
    if _libx11 is None:
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        lib = ctypes.CDLL(name)
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XGetSelectionOwner.restype = ctypes.c_ulong
        lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XCreateWindow.restype = ctypes.c_ulong
        lib.XCreateWindow.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
            ctypes.c_uint, ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        lib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XLowerWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        _libx11 = lib
    return _libx11


def selection_owner(display, selection):
    """Window id owning `selection` on `display`, 0 for none, None if the
    display cannot be opened."""
    lib = _lib()
    dpy = lib.XOpenDisplay(display.encode())
    if not dpy:
        return None
    try:
        atom = lib.XInternAtom(dpy, selection.encode(), 0)
        return lib.XGetSelectionOwner(dpy, atom)
    finally:
        lib.XCloseDisplay(dpy)


def can_open(display):
    lib = _lib()
    dpy = lib.XOpenDisplay(display.encode())
    if dpy:
        lib.XCloseDisplay(dpy)
        return True
    return False


class _SetWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("background_pixmap", ctypes.c_ulong),
        ("background_pixel", ctypes.c_ulong),
        ("border_pixmap", ctypes.c_ulong),
        ("border_pixel", ctypes.c_ulong),
        ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int),
        ("event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int),
        ("colormap", ctypes.c_ulong),
        ("cursor", ctypes.c_ulong),
    ]


class _ButtonEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("root", ctypes.c_ulong),
        ("subwindow", ctypes.c_ulong),
        ("time", ctypes.c_ulong),
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("x_root", ctypes.c_int),
        ("y_root", ctypes.c_int),
        ("state", ctypes.c_uint),
        ("button", ctypes.c_uint),
    ]


_BUTTON_PRESS = 4
_CW_BACK_PIXEL = 1 << 1
_CW_OVERRIDE_REDIRECT = 1 << 9
_CW_EVENT_MASK = 1 << 11
_BUTTON_PRESS_MASK = 1 << 2


def run_click_pad(display, width, height, rgb):
    lib = _lib()
    dpy = lib.XOpenDisplay(display.encode())
    if not dpy:
        print("error cannot open display", flush=True)
        return 1
    root = lib.XDefaultRootWindow(dpy)
    attrs = _SetWindowAttributes()
    attrs.background_pixel = rgb  # 24-bit TrueColor: the pixel is 0xRRGGBB
    attrs.override_redirect = 1   # no window manager frame, stays where put
    attrs.event_mask = _BUTTON_PRESS_MASK
    win = lib.XCreateWindow(dpy, root, 0, 0, width, height, 0, 0, 1, None,
                            _CW_BACK_PIXEL | _CW_OVERRIDE_REDIRECT | _CW_EVENT_MASK,
                            ctypes.byref(attrs))
    lib.XMapWindow(dpy, win)
    lib.XLowerWindow(dpy, win)
    lib.XSync(dpy, 0)
    print("ready %d" % win, flush=True)
    event = (ctypes.c_long * 24)()  # sizeof(XEvent)
    while True:
        lib.XNextEvent(dpy, ctypes.byref(event))
        ev = ctypes.cast(ctypes.byref(event), ctypes.POINTER(_ButtonEvent)).contents
        if ev.type == _BUTTON_PRESS:
            print("press %d %d %d" % (ev.button, ev.x_root, ev.y_root), flush=True)


if __name__ == "__main__":
    # xlib.py DISPLAY WIDTH HEIGHT RRGGBB
    sys.exit(run_click_pad(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]),
                           int(sys.argv[4], 16)))
