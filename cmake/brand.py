#!/usr/bin/python3
"""Reads and checks a brand folder, the operator's own launcher in one place:

    brand.py BRAND_DIR OUT.cmake

BRAND_DIR holds brand.ini (UTF-8, "key = value" lines) and the art:
frame.png, close_normal.bmp, close_hover.bmp, minimize_normal.bmp,
minimize_hover.bmp and icon.ico. On success OUT.cmake sets the brand's
values (VORNAK_BRAND_<KEY>) for the build. A brand that cannot work is
refused with one line naming the file and the fault (exit status 1), before
anything is built from it. Standard library only: the check needs no
imaging package.
"""

import base64
import binascii
import configparser
import os
import re
import struct
import sys
import urllib.parse

FRAME_SIZE = (986, 681)
BUTTON_SIZE = (20, 20)
BUTTON_BITS = 24
KEY_COLOUR = (0, 255, 0)
ICON_SIZE = 48
BUTTONS = ("close_normal.bmp", "close_hover.bmp", "minimize_normal.bmp", "minimize_hover.bmp")
REQUIRED = ("id", "name", "company", "copyright", "version", "page",
            "frame_caption", "game_caption", "language")
UPDATE_KEYS = ("update", "update_keys")
OPTIONAL = ("exe",) + UPDATE_KEYS
LANGUAGES = ("zh-CN", "en")
# Characters no Windows file or folder name may hold: the name is the
# install folder's and the shortcuts' name.
NOT_IN_FILE_NAMES = '<>:"/\\|?*'


class Refused(Exception):
    def __init__(self, file, fault):
        super().__init__("%s: %s" % (file, fault))


def read_ini(folder):
    path = os.path.join(folder, "brand.ini")
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise Refused(path, "cannot be read (%s)" % (e.strerror or e))
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError as e:
        raise Refused(path, "is not UTF-8 (byte 0x%02X at offset %d)" % (data[e.start], e.start))
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",),
                                       comment_prefixes=("#", ";"), strict=True)
    parser.optionxform = str
    try:
        parser.read_string("[brand]\n" + text, source=path)
    except configparser.DuplicateOptionError as e:
        raise Refused(path, "the key \"%s\" is given twice (line %d)" % (e.option, e.lineno - 1))
    except configparser.ParsingError as e:
        lineno, line = e.errors[0]
        raise Refused(path, "line %d is not \"key = value\": %s" % (lineno - 1, line.strip()))
    except configparser.Error as e:
        raise Refused(path, "is not a list of \"key = value\" lines (%s)" % str(e).splitlines()[0])
    if parser.sections() != ["brand"]:
        raise Refused(path, "has a section [%s]: the keys stand on their own, without sections"
                      % parser.sections()[1])
    values = dict(parser["brand"])
    for key in values:
        if key not in REQUIRED + OPTIONAL:
            raise Refused(path, "unknown key \"%s\" (the keys are %s)"
                          % (key, ", ".join(REQUIRED + OPTIONAL)))
    for key in REQUIRED:
        if not values.get(key, "").strip():
            raise Refused(path, "the key \"%s\" is missing or empty" % key)
    return path, {k: v.strip() for k, v in values.items()}


def check_values(path, v):
    def refuse(key, fault):
        raise Refused(path, "%s = %s: %s" % (key, v[key], fault))

    for key, value in v.items():
        if any(ord(c) < 32 or ord(c) == 127 for c in value):
            refuse(key, "holds a control character")
    if not re.fullmatch(r"[a-z][a-z0-9-]*", v["id"]):
        refuse("id", "not a file and package name: a small letter, then small letters, "
                     "digits and dashes")
    bad = [c for c in NOT_IN_FILE_NAMES if c in v["name"]]
    if bad or v["name"][-1] in ". ":
        refuse("name", "names the install folder and the shortcuts on Windows, so it cannot hold "
                       "%s nor end in a dot or a space" % " ".join(NOT_IN_FILE_NAMES))
    exe = v.setdefault("exe", v["id"] + ".exe")
    if (not exe.lower().endswith(".exe") or any(c in exe for c in NOT_IN_FILE_NAMES)
            or not exe.isascii()):
        refuse("exe", "not a Windows program's file name (ASCII, ending in .exe)")
    numbers = v["version"].split(".")
    if (len(numbers) > 4 or not all(re.fullmatch(r"[0-9]+", n) for n in numbers)
            or any(int(n) > 65535 for n in numbers)):
        refuse("version", "one to four numbers of 0 to 65535 with dots between, as 1.2.0.0")
    v["version"] = ".".join(str(int(n)) for n in numbers + ["0"] * (4 - len(numbers)))
    page = urllib.parse.urlsplit(v["page"])
    if page.scheme not in ("http", "https") or not page.hostname:
        refuse("page", "not an http or https address with a host")
    if any(c in v["page"] for c in ' "\\<>'):
        refuse("page", "holds a space, a quote, a backslash or an angle bracket: write them "
                       "%-escaped, as an address has them")
    if v["language"] not in LANGUAGES:
        refuse("language", "the launcher speaks %s" % " or ".join(LANGUAGES))


def read_file(folder, name):
    path = os.path.join(folder, name)
    try:
        with open(path, "rb") as f:
            return path, f.read()
    except OSError as e:
        raise Refused(path, "cannot be read (%s)" % (e.strerror or e))


def check_frame(folder):
    path, data = read_file(folder, "frame.png")
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR" or len(data) < 33:
        raise Refused(path, "not a PNG picture")
    width, height, depth, colour = struct.unpack_from(">IIBB", data, 16)
    if (width, height) != FRAME_SIZE:
        raise Refused(path, "%d × %d, must be %d × %d: the launcher's page and buttons are placed "
                            "on the frame at fixed pixels" % ((width, height) + FRAME_SIZE))
    if colour not in (4, 6):
        raise Refused(path, "has no alpha channel: the frame's shape and see-through parts are "
                            "its alpha (RGBA, 8 bits per channel)")


def check_button(folder, name):
    path, data = read_file(folder, name)
    if data[:2] != b"BM" or len(data) < 54:
        raise Refused(path, "not a BMP picture")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if (width, abs(height), bits, compression) != BUTTON_SIZE + (BUTTON_BITS, 0):
        raise Refused(path, "%d × %d at %d bits per pixel%s, must be %d × %d at %d bits, "
                            "uncompressed: the panel's caption buttons are that size, over the "
                            "glyphs painted into the frame"
                      % (width, abs(height), bits, ", compressed" if compression else "",
                         *BUTTON_SIZE, BUTTON_BITS))
    stride = (width * 3 + 3) & ~3
    if len(data) < offset + stride * abs(height):
        raise Refused(path, "is cut short")
    for row in range(abs(height)):
        y = abs(height) - 1 - row if height > 0 else row
        for x in range(width):
            b, g, r = data[offset + row * stride + 3 * x:offset + row * stride + 3 * x + 3]
            if (r, g, b) == KEY_COLOUR:
                raise Refused(path, "the pixel at %d, %d is pure green 0x00FF00, the panel's key "
                                    "colour, which the panel makes see-through and click-through "
                                    "(the button would have a hole)" % (x, y))


def check_icon(folder):
    path, data = read_file(folder, "icon.ico")
    if len(data) < 6 or struct.unpack_from("<HHH", data, 0)[:2] != (0, 1):
        raise Refused(path, "not a Windows icon")
    count, = struct.unpack_from("<H", data, 4)
    sizes = []
    for i in range(count):
        if len(data) < 6 + 16 * (i + 1):
            raise Refused(path, "is cut short")
        w, h, _, _, _, bits, size, at = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        image = data[at:at + size]
        if len(image) != size or size < 40:
            raise Refused(path, "image %d lies outside the file" % (i + 1))
        if not image.startswith(b"\x89PNG") and struct.unpack_from("<H", image, 14)[0] != 32:
            raise Refused(path, "image %d (%d × %d) is not 32 bits with alpha nor PNG: the "
                                "desktop's icons are made from the images with alpha"
                          % (i + 1, w or 256, h or 256))
        sizes.append((w or 256, h or 256))
    if (ICON_SIZE, ICON_SIZE) not in sizes:
        raise Refused(path, "has no %d × %d image (it has %s): Windows shows the program at "
                            "that size, and the desktop's icon theme needs it"
                      % (ICON_SIZE, ICON_SIZE,
                         ", ".join("%d × %d" % s for s in sizes) or "none"))


def cmake_text(value):
    """A CMake bracket argument holding value as it is."""
    eq = "="
    while "]%s]" % eq in value:
        eq += "="
    return "[%s[%s]%s]" % (eq, value, eq)


# The DER of an ECDSA P-256 public key (SubjectPublicKeyInfo) as
# "openssl ec -pubout" writes it, up to the point: the algorithm
# (id-ecPublicKey), the curve (prime256v1), then the point uncompressed
# (04 X Y, 32 bytes each).
P256_SPKI_PREFIX = bytes.fromhex("3059301306072a8648ce3d020106082a8648ce3d030107034200")
P256_P = 2 ** 256 - 2 ** 224 + 2 ** 192 + 2 ** 96 - 1
P256_B = 0x5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B


def check_update_key(folder, name):
    """X||Y (64 bytes) of the update key file name in the brand folder."""
    path = os.path.join(folder, name)
    if os.path.basename(name) != name or name in (".", ".."):
        raise Refused(path, "the update keys are files in the brand folder: a name, no folders")
    path, data = read_file(folder, name)
    text = data.decode("ascii", "replace")
    if "PRIVATE KEY-----" in text:
        raise Refused(path, "is a private key: the brand carries only the public key, which "
                            "\"openssl ec -in KEY -pubout -out KEY.pub\" writes")
    point, fault = p256_point(text)
    if fault:
        raise Refused(path, fault)
    return point


def p256_point(text):
    """(X||Y, None) of a P-256 public key in PEM, or (None, the fault)."""
    found = re.search(r"-----BEGIN PUBLIC KEY-----(.*?)-----END PUBLIC KEY-----", text, re.S)
    der = None
    if found:
        try:
            der = base64.b64decode("".join(found.group(1).split()), validate=True)
        except binascii.Error:
            pass
    if der is None or len(der) != len(P256_SPKI_PREFIX) + 65 or not der.startswith(P256_SPKI_PREFIX) \
            or der[len(P256_SPKI_PREFIX)] != 4:
        return None, ("not an ECDSA P-256 public key in PEM as \"openssl ec -pubout\" writes it "
                      "(-----BEGIN PUBLIC KEY-----, curve prime256v1, the point uncompressed)")
    point = der[len(P256_SPKI_PREFIX) + 1:]
    x, y = int.from_bytes(point[:32], "big"), int.from_bytes(point[32:], "big")
    if x >= P256_P or y >= P256_P or (y * y - x ** 3 + 3 * x - P256_B) % P256_P:
        return None, "its point is not on the P-256 curve: the key is damaged"
    return point, None


def check_update(folder, path, v):
    """The launcher's own updates, both keys or neither: the update folder's
    address (made to end in "/", the feeds are named inside it) and the
    public keys a feed must be signed by. Adds update_points, X||Y of each
    key in hex, for the launcher's built-in settings."""
    given = [key for key in UPDATE_KEYS if key in v]
    if not given:
        return
    if len(given) == 1:
        other = UPDATE_KEYS[1 - UPDATE_KEYS.index(given[0])]
        raise Refused(path, "%s is given without %s: the launcher updates itself only from an "
                            "address with the keys its feed is signed by" % (given[0], other))
    url = urllib.parse.urlsplit(v["update"])
    if url.scheme not in ("http", "https") or not url.hostname:
        raise Refused(path, "update = %s: not an http or https address with a host" % v["update"])
    if url.query or url.fragment or any(c in v["update"] for c in ' "\\<>?#'):
        raise Refused(path, "update = %s: the address of the update folder, without a query or "
                            "fragment, a space, a quote, a backslash or an angle bracket"
                      % v["update"])
    if not v["update"].endswith("/"):
        v["update"] += "/"
    v["update_points"] = ";".join(check_update_key(folder, name).hex()
                                  for name in v["update_keys"].split())


def main(folder, out):
    path, values = read_ini(folder)
    check_values(path, values)
    check_update(folder, path, values)
    check_frame(folder)
    for name in BUTTONS:
        check_button(folder, name)
    check_icon(folder)
    with open(out, "w", encoding="utf-8") as f:
        for key, value in sorted(values.items()):
            f.write("set(VORNAK_BRAND_%s %s)\n" % (key.upper(), cmake_text(value)))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    try:
        main(*sys.argv[1:])
    except Refused as e:
        print("The brand is refused: %s" % e, file=sys.stderr)
        sys.exit(1)
