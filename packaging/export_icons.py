"""Writes every image of a Windows icon as a PNG in the layout of the hicolor
icon theme, at the sizes the icon holds:

    export_icons.py Vornak.ico OUT_DIR NAME   ->   OUT_DIR/48x48/apps/NAME.png

Images stored as PNG are copied; 32-bit images with an alpha channel are
converted. Anything else is refused rather than guessed at. Standard library
only, so the build needs no imaging package.
"""

import os
import shutil
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def dib_to_png(dib):
    """A 32-bit bottom-up BGRA icon image (its mask is not needed) as PNG."""
    header, width, height2, _, bits = struct.unpack_from("<IiiHH", dib, 0)
    compression = struct.unpack_from("<I", dib, 16)[0]
    height = height2 // 2  # the height counts the colour rows and the mask's
    if bits != 32 or compression != 0 or width <= 0 or height <= 0:
        raise ValueError("only 32-bit uncompressed icon images are converted "
                         "(got %d bits, compression %d)" % (bits, compression))
    stride = width * 4
    if len(dib) < header + stride * height:
        raise ValueError("icon image is cut short")
    raw = bytearray()
    for y in range(height):
        start = header + (height - 1 - y) * stride
        row = bytearray(dib[start:start + stride])
        row[0::4], row[2::4] = row[2::4], row[0::4]  # BGRA to RGBA
        raw += b"\0" + row
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = (PNG_SIGNATURE + png_chunk(b"IHDR", ihdr)
           + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b""))
    return png, width, height


def images(ico):
    reserved, kind, count = struct.unpack_from("<HHH", ico, 0)
    if reserved != 0 or kind != 1 or count == 0:
        raise ValueError("not an icon file")
    for i in range(count):
        size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
        blob = ico[offset:offset + size]
        if len(blob) != size:
            raise ValueError("icon image %d lies outside the file" % i)
        if blob.startswith(PNG_SIGNATURE):
            width, height = struct.unpack_from(">II", blob, 16)
            yield blob, width, height
        else:
            yield dib_to_png(blob)


def main(ico_path, out_dir, name):
    with open(ico_path, "rb") as f:
        ico = f.read()
    # Sizes dropped from the icon must not linger in the package.
    shutil.rmtree(out_dir, ignore_errors=True)
    for png, width, height in images(ico):
        folder = os.path.join(out_dir, "%dx%d" % (width, height), "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(png)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    try:
        main(*sys.argv[1:])
    except (OSError, ValueError, struct.error) as e:
        sys.exit("export_icons: %s: %s" % (sys.argv[1], e))
