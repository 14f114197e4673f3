#!/usr/bin/python3
"""Reads and checks a brand folder, the operator's own launcher in one place:

    brand.py BRAND_DIR OUT.cmake

BRAND_DIR holds brand.ini (UTF-8, "key = value" lines) and the art:
frame.png, close_normal.bmp, close_hover.bmp, minimize_normal.bmp,
minimize_hover.bmp and icon.ico; brand.ini may name the operator's apt
repository (apt) with its OpenPGP public key, a file in the folder
(apt_key). On success OUT.cmake sets the brand's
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
OPTIONAL = ("exe",)
# The operator's apt repository and its OpenPGP public key: both or neither.
APT_KEYS = ("apt", "apt_key")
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
        if key not in REQUIRED + OPTIONAL + APT_KEYS:
            raise Refused(path, "unknown key \"%s\" (the keys are %s)"
                          % (key, ", ".join(REQUIRED + OPTIONAL + APT_KEYS)))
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

# OpenPGP packet tags (RFC 4880, 4.3).
PUBLIC_KEY, SECRET_KEY, SECRET_SUBKEY = 6, 5, 7
ARMOUR_PUBLIC = "-----BEGIN PGP PUBLIC KEY BLOCK-----"
ARMOUR_PRIVATE = "-----BEGIN PGP PRIVATE KEY BLOCK-----"


def openpgp_packets(data):
    """The tags of the OpenPGP packets that make up data, or None where the
    bytes are not a run of whole packets."""
    tags = []
    at = 0
    while at < len(data):
        head = data[at]
        if not head & 0x80:
            return None
        if head & 0x40:                      # new format
            tag = head & 0x3F
            if at + 1 >= len(data):
                return None
            first = data[at + 1]
            if first < 192:
                size, at = first, at + 2
            elif first < 224 and at + 2 < len(data):
                size, at = ((first - 192) << 8) + data[at + 2] + 192, at + 3
            elif first == 255 and at + 5 < len(data):
                size, at = struct.unpack_from(">I", data, at + 2)[0], at + 6
            else:                            # partial lengths: never in a key
                return None
        else:                                # old format
            tag = (head >> 2) & 0x0F
            width = (1, 2, 4, None)[head & 3]
            if width is None or at + width >= len(data):
                return None
            size = int.from_bytes(data[at + 1:at + 1 + width], "big")
            at += 1 + width
        if at + size > len(data):
            return None
        tags.append(tag)
        at += size
    return tags


def crc24(data):
    crc = 0xB704CE
    for byte in data:
        crc ^= byte << 16
        for _ in range(8):
            crc <<= 1
            if crc & 0x1000000:
                crc ^= 0x1864CFB
    return crc & 0xFFFFFF


def dearmour(text):
    """The bytes of the first ASCII-armoured public key block in text, or
    None where it is not a whole, unbroken one."""
    lines = [line.strip() for line in text.splitlines()]
    try:
        start = lines.index(ARMOUR_PUBLIC) + 1
        end = lines.index(ARMOUR_PUBLIC.replace("BEGIN", "END"), start)
    except ValueError:
        return None
    body = lines[start:end]
    while body and ":" in body[0]:           # armour headers ("Comment: ...")
        body.pop(0)
    checksum = None
    if body and body[-1].startswith("="):
        checksum = body.pop()[1:]
    try:
        data = base64.b64decode("".join(body), validate=True)
        if checksum is not None and base64.b64decode(checksum, validate=True) != \
                crc24(data).to_bytes(3, "big"):
            return None
    except (binascii.Error, ValueError):
        return None
    return data


def check_apt(folder, path, v):
    """The operator's apt repository: its address and the OpenPGP public key
    the package installs for it. Sets apt_key_armoured for the build."""
    given = [key for key in APT_KEYS if key in v]
    if not given:
        return
    if len(given) == 1:
        other = APT_KEYS[1 - APT_KEYS.index(given[0])]
        raise Refused(path, "%s = %s: needs %s too (the repository's address and the key that "
                            "signs it go together)" % (given[0], v[given[0]], other))
    address = urllib.parse.urlsplit(v["apt"])
    if address.scheme not in ("http", "https") or not address.hostname:
        raise Refused(path, "apt = %s: not an http or https address with a host" % v["apt"])
    if any(c in v["apt"] for c in ' "\\<>?#'):
        raise Refused(path, "apt = %s: holds a space, a quote, a backslash, an angle bracket, "
                            "\"?\" or \"#\": apt adds the repository's file names to the "
                            "address" % v["apt"])
    if not v["apt"].endswith("/"):
        v["apt"] += "/"
    name = v["apt_key"]
    if name in (".", "..") or "/" in name or "\\" in name:
        raise Refused(path, "apt_key = %s: not the name of a file in the brand folder" % name)
    key_path, data = read_file(folder, name)
    armoured = data.lstrip().startswith(b"-----BEGIN PGP ")
    if armoured:
        text = data.decode("ascii", "replace")
        if ARMOUR_PRIVATE in text:
            data = None
            tags = [SECRET_KEY]
        else:
            data = dearmour(text)
            tags = openpgp_packets(data) if data else None
    else:
        tags = openpgp_packets(data)
    if tags and (SECRET_KEY in tags or SECRET_SUBKEY in tags):
        raise Refused(key_path, "holds a secret key, which the package would give to every "
                                "player: export the public key (gpg --export KEY)")
    if not tags or tags[0] != PUBLIC_KEY:
        raise Refused(key_path, "not an OpenPGP public key (binary, or ASCII-armoured as "
                                "gpg --export --armor writes it)")
    v["apt_key_armoured"] = "ON" if armoured else "OFF"


def cmake_text(value):
    """A CMake bracket argument holding value as it is."""
    eq = "="
    while "]%s]" % eq in value:
        eq += "="
    return "[%s[%s]%s]" % (eq, value, eq)


def main(folder, out):
    path, values = read_ini(folder)
    check_values(path, values)
    check_frame(folder)
    for name in BUTTONS:
        check_button(folder, name)
    check_icon(folder)
    check_apt(folder, path, values)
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
