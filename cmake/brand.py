#!/usr/bin/python3
"""Reads and checks a brand folder, the operator's own launcher in one place:

    brand.py BRAND_DIR OUT_DIR

BRAND_DIR holds brand.ini (UTF-8, "key = value" lines) and the art:
frame.png, close_normal.bmp, close_hover.bmp, minimize_normal.bmp,
minimize_hover.bmp and icon.ico; brand.ini may name the operator's apt
repository (apt) with its OpenPGP public key, a file in the folder
(apt_key). On success OUT_DIR gets the brand's
values, each in the form of the file that takes it, so that no value reaches
a tool unescaped:

    brand.cmake     VORNAK_BRAND_<KEY>, the value as it is, and its forms
                    VORNAK_RC_<KEY> (a resource-script string),
                    VORNAK_DESKTOP_<KEY> (a desktop entry's value),
                    VORNAK_XML_<KEY> (XML text) and VORNAK_C_<KEY> (inside
                    a C string, for sources the build generates)
    brand.nsh       the installer's !define lines, NSIS strings
    vornak_brand.h  the values the program itself needs, C strings

A brand that cannot work is refused with one line naming the file and the
fault (exit status 1), before anything is built from it. Standard library
only: the check needs no imaging package.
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
# Keys a brand may leave out: each with its value then, from the others
# (None: the key stays unset, and the build goes without it). The default
# brand gives the four of its Debian package and AppStream
# entry itself; another brand's own AppStream id keeps its metainfo file
# apart from every other brand's.
OPTIONAL = {
    "exe": lambda v: v["id"] + ".exe",
    "appstream_id": lambda v: "example.vornak." + v["id"].replace("-", "_"),
    "maintainer": lambda v: "Vornak <launcher@vornak.example>",
    "homepage": lambda v: "https://vornak.example/",
    "screenshot": lambda v: "https://vornak.example/launcher.png",
    # The operator's apt repository and its OpenPGP public key: both or
    # neither (check_apt).
    "apt": lambda v: None,
    "apt_key": lambda v: None,
    # The launcher's own updates on Windows: the update folder's address
    # and the public keys its feed is signed by, both or neither
    # (check_update).
    "update": lambda v: None,
    "update_keys": lambda v: None,
}
APT_KEYS = ("apt", "apt_key")
UPDATE_KEYS = ("update", "update_keys")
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
        if key not in REQUIRED + tuple(OPTIONAL):
            raise Refused(path, "unknown key \"%s\" (the keys are %s)"
                          % (key, ", ".join(REQUIRED + tuple(OPTIONAL))))
    for key in REQUIRED:
        if not values.get(key, "").strip():
            raise Refused(path, "the key \"%s\" is missing or empty" % key)
    # An optional key left empty takes its value from the others.
    return path, {k: v.strip() for k, v in values.items() if v.strip() or k in REQUIRED}


def address_fault(value):
    address = urllib.parse.urlsplit(value)
    if address.scheme not in ("http", "https") or not address.hostname:
        return "not an http or https address with a host"
    if any(c in value for c in ' "\\<>'):
        return ("holds a space, a quote, a backslash or an angle bracket: write them "
                "%-escaped, as an address has them")
    return None


def id_fault(value):
    if not re.fullmatch(r"[a-z][a-z0-9-]*", value):
        return "not a file and package name: a small letter, then small letters, digits and dashes"
    if len(value) < 2:
        return "names the Debian package, and Debian takes no package name of one letter"
    return None


def name_fault(value):
    if version_record_fault(value):
        return version_record_fault(value)
    if any(c in value for c in NOT_IN_FILE_NAMES) or value[-1] in ". ":
        return ("names the install folder and the shortcuts on Windows, so it cannot hold %s "
                "nor end in a dot or a space" % " ".join(NOT_IN_FILE_NAMES))
    return None


def version_record_fault(value):
    if "${" in value:
        return ("holds \"${\", which the installer's compiler takes for one of its own "
                "definitions in the installer's version record")
    return None


def exe_fault(value):
    if (not value.lower().endswith(".exe") or any(c in value for c in NOT_IN_FILE_NAMES)
            or not value.isascii()):
        return "not a Windows program's file name (ASCII, ending in .exe)"
    return None


def version_fault(value):
    numbers = value.split(".")
    if (len(numbers) > 4 or not all(re.fullmatch(r"[0-9]+", n) for n in numbers)
            or any(int(n) > 65535 for n in numbers)):
        return "one to four numbers of 0 to 65535 with dots between, as 1.2.0.0"
    return None


def appstream_id_fault(value):
    if not re.fullmatch(r"[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_]*){2,}", value):
        return ("not an AppStream id: the operator's domain reversed and the program's name, "
                "as com.example.Launcher (letters, digits and _, a letter first in each part)")
    return None


def maintainer_fault(value):
    if not re.fullmatch(r"[^<>,]*[^<>,\s] <[^<>@\s]+@[^<>@\s]+>", value):
        return "not a Debian package's maintainer: a name and an e-mail, as Name <name@example.com>"
    return None


def language_fault(value):
    if value not in LANGUAGES:
        return "the launcher speaks %s" % " or ".join(LANGUAGES)
    return None


# Each key's check: None, or the fault. A value that no file of the
# build can hold is refused here; every other is written in each file's own
# form (FORMS), so it needs no check of its own.
CHECKS = {
    "id": id_fault,
    "name": name_fault,
    "company": version_record_fault,
    "copyright": version_record_fault,
    "exe": exe_fault,
    "version": version_fault,
    "page": address_fault,
    "language": language_fault,
    "appstream_id": appstream_id_fault,
    "maintainer": maintainer_fault,
    "homepage": address_fault,
    "screenshot": address_fault,
}


def check_values(path, v):
    for key, value in list(v.items()):
        if any(ord(c) < 32 or ord(c) == 127 for c in value):
            raise Refused(path, "%s = %s: holds a control character" % (key, value))
    if id_fault(v["id"]) is None:
        for key, default in OPTIONAL.items():
            if key not in v and default(v) is not None:
                v[key] = default(v)
    for key, check in CHECKS.items():
        fault = check(v[key]) if key in v else None
        if fault:
            raise Refused(path, "%s = %s: %s" % (key, v[key], fault))
    numbers = v["version"].split(".")
    v["version"] = ".".join(str(int(n)) for n in numbers + ["0"] * (4 - len(numbers)))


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


# -- the values in each file's form

def cmake_text(value):
    """A CMake bracket argument holding value as it is: its closing bracket
    is one that the value does not hold, nor begin at its end."""
    eq = ""
    while (value + "]%s]" % eq).find("]%s]" % eq) != len(value):
        eq += "="
    return "[%s[%s]%s]" % (eq, value, eq)


def rc_text(value):
    """Inside a resource script's string (through the C preprocessor): a
    quote doubled, a backslash escaped."""
    return value.replace("\\", "\\\\").replace('"', '""')


def desktop_text(value):
    """A desktop entry's string value: a backslash escaped (the values hold
    no control characters, and are trimmed)."""
    return value.replace("\\", "\\\\")


def xml_text(value):
    return value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def nsis_text(value):
    """Inside an NSIS string in double quotes: "$" doubled (no variable, no
    define), a quote escaped."""
    return value.replace("$", "$$").replace('"', '$\\"')


def nsis_version_text(value):
    """Inside an NSIS string that VIAddVersionKey takes: it reads "$\\"" as a
    quote but leaves "$$" doubled, so "$" stays single (name_fault refuses
    the "${" that NSIS would take for a define)."""
    return value.replace('"', '$\\"')


def nsis_label(value):
    """An NSIS string that a page draws as a label, where "&" would
    underline the next letter: "&" doubled."""
    return nsis_text(value).replace("&", "&&")


def c_text(value):
    """Inside a C or C++ string literal, in ASCII: what is not printable
    ASCII as a universal character name, "?" escaped (no trigraph)."""
    out = []
    for c in value:
        if c in '\\"?':
            out.append("\\" + c)
        elif 32 <= ord(c) < 127:
            out.append(c)
        else:
            out.append("\\U%08X" % ord(c))
    return "".join(out)


# The forms brand.cmake gives each value in, beside the value itself
# (VORNAK_BRAND_<KEY>): VORNAK_<FORM>_<KEY>, for the files CMake configures.
FORMS = {"RC": rc_text, "DESKTOP": desktop_text, "XML": xml_text, "C": c_text}

# The installer's defines (packaging/vornak.nsi): name, key, form.
NSIS_DEFINES = (
    ("PRODUCT_NAME", "name", nsis_text),
    ("PRODUCT_LABEL", "name", nsis_label),
    ("COMPANY_NAME", "company", nsis_text),
    ("COPYRIGHT", "copyright", nsis_text),
    ("VI_PRODUCT_NAME", "name", nsis_version_text),
    ("VI_COMPANY_NAME", "company", nsis_version_text),
    ("VI_COPYRIGHT", "copyright", nsis_version_text),
    ("EXE_NAME", "exe", nsis_text),
    ("VERSION", "version", nsis_text),
)

# The program's own: macro, key, "L" for a wide string.
C_DEFINES = (
    ("LAUNCHER_PAGE_URL_DEFAULT", "page", "L"),
    ("VORNAK_BRAND_ID", "id", ""),
)


def write(path, lines):
    """Writes the file unless it holds the text already: what includes it is
    not made again at each configure."""
    text = "".join(line + "\n" for line in lines).encode("utf-8")
    try:
        with open(path, "rb") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(text)


def main(folder, out):
    path, values = read_ini(folder)
    check_values(path, values)
    check_frame(folder)
    for name in BUTTONS:
        check_button(folder, name)
    check_icon(folder)
    check_update(folder, path, values)
    check_apt(folder, path, values)
    os.makedirs(out, exist_ok=True)
    made = "Made by cmake/brand.py from the brand folder: the brand's values"
    write(os.path.join(out, "brand.nsh"), [
        "; %s, as NSIS strings." % made
    ] + ['!define %s "%s"' % (name, form(values[key])) for name, key, form in NSIS_DEFINES])
    write(os.path.join(out, "vornak_brand.h"), [
        "// %s that the program needs." % made,
        "#pragma once",
    ] + ['#define %s %s"%s"' % (name, prefix, c_text(values[key]))
         for name, key, prefix in C_DEFINES])
    # Last: the build takes the brand by this file, so it comes only once
    # the others are there.
    lines = ["# %s." % made]
    for key, value in sorted(values.items()):
        lines.append("set(VORNAK_BRAND_%s %s)" % (key.upper(), cmake_text(value)))
        for form, text in sorted(FORMS.items()):
            lines.append("set(VORNAK_%s_%s %s)" % (form, key.upper(), cmake_text(text(value))))
    write(os.path.join(out, "brand.cmake"), lines)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    try:
        main(*sys.argv[1:])
    except Refused as e:
        print("The brand is refused: %s" % e, file=sys.stderr)
        sys.exit(1)
