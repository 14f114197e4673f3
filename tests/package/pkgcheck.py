"""Helpers of the package tests: running a command with its output kept,
Windows file formats read from their bytes, and the check that the launcher's frame shows its picture. The X session,
the wine prefix and the launcher process come from the end-to-end harness.
"""

import lzma
import os
import struct
import http.server
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
BRAND = os.path.join(REPO, "src", "res", "brand")   # the default brand
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import harness  # noqa: E402,F401  (re-exported for the tests)
from harness import FRAME_SIZE, poll  # noqa: E402,F401


class LoopbackServer:
    """An HTTP server of the test's own on 127.0.0.1:port, answering with
    handler in a thread of its own until stop()."""

    def serve(self, port, handler):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def check(args, **kw):
    res = run(args, **kw)
    if res.returncode != 0:
        raise AssertionError("%s failed:\n%s" % (" ".join(args), res.stdout[-4000:]))
    return res


# Machine and optional-header magic of the two Windows builds.
PE_I386 = (0x014C, 0x10B)
PE_AMD64 = (0x8664, 0x20B)
SUBSYSTEM_GUI = 2

# Where the panel's caption buttons sit in the frame; the picture is compared
# in the frame's top band (above the browser) away from them.
BUTTON_AREA = (855, 120, 910, 155)
BROWSER_TOP = 140


def pe_header(data):
    """(machine, optional-header magic, subsystem) of a PE file, or None."""
    if len(data) < 0x40 or data[:2] != b"MZ":
        return None
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if len(data) < pe + 24 + 70 or data[pe:pe + 4] != b"PE\0\0":
        return None
    machine = struct.unpack_from("<H", data, pe + 4)[0]
    magic, = struct.unpack_from("<H", data, pe + 24)
    subsystem, = struct.unpack_from("<H", data, pe + 24 + 68)
    return machine, magic, subsystem


def version_strings(data, keys=("CompanyName", "ProductName", "ProductVersion", "FileVersion")):
    """Values of the version record's text keys found in a PE file's bytes.

    In a version record each key is a UTF-16 string followed by padding to a
    4-byte boundary and then its UTF-16 value."""
    found = {}
    for key in keys:
        at = data.find(key.encode("utf-16-le") + b"\0\0")
        if at < 0:
            continue
        pos = at + 2 * len(key) + 2
        while data[pos:pos + 2] == b"\0\0":
            pos += 2
        end = pos
        while data[end:end + 2] != b"\0\0":
            end += 2
        found[key] = data[pos:end].decode("utf-16-le")
    return found


def nsis_header(data):
    """The script's header of an NSIS installer compressed whole with LZMA
    (SetCompressor /SOLID lzma): its strings, UTF-16 in a Unicode
    installer, are what the pages and the uninstall entry show. After the
    first header ("NullsoftInst", with the header's length) comes one raw
    LZMA stream (5 bytes of properties), which begins with the header's
    length and the header."""
    at = data.find(b"\xef\xbe\xad\xdeNullsoftInst")
    if at < 4:
        raise ValueError("not an NSIS installer")
    length, = struct.unpack_from("<I", data, at + 16)
    props, stream = data[at + 24:at + 29], data[at + 29:]
    lc, lp, pb = props[0] % 9, props[0] // 9 % 5, props[0] // 45
    dict_size, = struct.unpack_from("<I", props, 1)
    filters = [{"id": lzma.FILTER_LZMA1, "lc": lc, "lp": lp, "pb": pb, "dict_size": dict_size}]
    out = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=filters).decompress(
        stream, max_length=length + 4)
    if len(out) != length + 4 or struct.unpack_from("<I", out)[0] != length:
        raise ValueError("the installer's header is not one LZMA stream")
    return out[4:]


def id_list_path(data):
    """The file-system path of a shell link's target ID list as Wine writes
    it: the drive item's "C:\\", then each folder's and file's item with its
    long name in UTF-16 20 bytes into the item's extension, whose offset is
    the item's last 16-bit word. None for anything else."""
    parts = []
    pos = 0
    while True:
        size, = struct.unpack_from("<H", data, pos)
        if size == 0:
            break
        item = data[pos:pos + size]
        kind = item[2] & 0x70
        if kind == 0x20:    # a drive
            parts.append(item[3:item.index(b"\0", 3)].decode("ascii").rstrip("\\"))
        elif kind == 0x30:  # a folder or a file
            ext, = struct.unpack_from("<H", item, size - 2)
            start = ext + 20
            end = start
            while item[end:end + 2] != b"\0\0":
                end += 2
            parts.append(item[start:end].decode("utf-16-le"))
        pos += size
    return "\\".join(parts) if len(parts) > 1 else None


def read_lnk(path):
    """The target, working directory and icon (path, index) of a shell link.
    The target is the ID list's where Wine wrote one: its link information
    holds the path in the ANSI code page, which loses a Chinese name."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x4c\0\0\0":
        raise ValueError("%s is not a shell link" % path)
    flags, = struct.unpack_from("<I", data, 0x14)
    icon_index, = struct.unpack_from("<i", data, 0x38)
    pos = 0x4C
    listed = None
    if flags & 0x01:  # HasLinkTargetIDList
        listed = id_list_path(data[pos + 2:])
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    target = None
    if flags & 0x02:  # HasLinkInfo: the target's local path
        size, header, info_flags, _, base = struct.unpack_from("<IIIII", data, pos)
        if info_flags & 1:
            if header >= 0x24:
                ubase, = struct.unpack_from("<I", data, pos + 0x1C)
                s = pos + ubase
                target = data[s:data.index(b"\0\0", s) + 1].decode("utf-16-le").rstrip("\0")
            else:
                s = pos + base
                target = data[s:data.index(b"\0", s)].decode("latin-1")
        pos += size
    strings = {}
    unicode = flags & 0x80
    for bit, name in ((0x04, "name"), (0x08, "relative"), (0x10, "workdir"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count, = struct.unpack_from("<H", data, pos)
            pos += 2
            n = count * 2 if unicode else count
            # Wine counts the terminating zero too.
            strings[name] = data[pos:pos + n].decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            pos += n
    return {"target": listed or target, "workdir": strings.get("workdir"),
            "icon": (strings.get("icon"), icon_index), "arguments": strings.get("arguments", "")}


def top_band_points(picture):
    """Opaque points of the frame picture above the browser, away from the
    buttons: what any build shows there once the frame is up."""
    px = picture.load()
    w, h = picture.size
    points = []
    for y in range(4, BROWSER_TOP, 11):
        for x in range(4, w - 4, 11):
            if BUTTON_AREA[0] <= x < BUTTON_AREA[2] and BUTTON_AREA[1] <= y < BUTTON_AREA[3]:
                continue
            if all(px[x + i, y + j][3] == 255 for i in (-2, 0, 2) for j in (-2, 0, 2)):
                points.append((x, y))
    return points


def wait_frame_picture(test, session, launcher, exe_file, timeout=60):
    """Waits for the launcher's 986 x 681 window and for its picture on the
    screen; fails the test with a screenshot otherwise. Returns the window."""
    wins = launcher.wait_frame(timeout)
    if not wins or wins == "exited":
        path = session.save(session.screenshot(), "no-frame")
        test.fail("no %dx%d window of the launcher (exit code %r, log %s, screenshot %s)"
                  % (FRAME_SIZE + (launcher.proc.poll(), launcher.log_path, path)))
    frame = wins[0]
    picture = harness.frame_picture(exe_file)
    points = top_band_points(picture)
    test.assertGreater(len(points), 50, "too few opaque points in the frame picture")

    def shown():
        shot = session.screenshot()
        return all(max(abs(a - b) for a, b in zip(shot.getpixel((frame.x + x, frame.y + y)),
                                                   picture.getpixel((x, y))[:3])) <= 3
                   for x, y in points)
    if not poll(shown, 15, 0.2):
        path = session.save(session.screenshot(), "frame-picture")
        test.fail("the frame at %r does not show its picture (screenshot %s)" % (frame, path))
    return frame
