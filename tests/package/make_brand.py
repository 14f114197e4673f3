"""A second brand for the tests, made from outside the tree: small art drawn
here and a brand.ini with the awkward values operators meet (Chinese, a
single quote, a space, "&" and "%" in the name; a quote, "$", "&" and a
closing "]=" in the company; ";" in the copyright; "$" in the program's
name; a fragment with ";" in the page; "&" in the maintainer and the
homepage), language en, and no AppStream id of its own.

    make_brand.py FOLDER PORT   writes FOLDER/brand.ini and the art, with its
                                page at http://127.0.0.1:PORT/embed/3301/#...
"""

import os
import sys

from PIL import Image, ImageDraw

NAME = "星河'传说 & 100% Online"
EXE = "xinghe$legend.exe"
VALUES = {
    "id": "xinghe-legend",
    "exe": EXE,
    "name": NAME,
    "company": '星河"互娱" & Co. [$x]=',
    "copyright": "© 2026 星河互娱 ($1 edition); all rights reserved",
    "version": "2.3",
    "frame_caption": "星河'传说 登录器",
    "game_caption": "星河'传说",
    "language": "en",
    "maintainer": "星河互娱 & Co. <ops@xinghe.example>",
    "homepage": "https://xinghe.example/?from=launcher&lang=zh",
    "screenshot": "https://xinghe.example/launcher.png",
}
VERSION = "2.3.0.0"
# The AppStream id it gets without one of its own.
APPSTREAM_ID = "example.vornak.xinghe_legend"
FRAME_SIZE = (986, 681)
# The browser's dark centre and the caption buttons' places, as the launcher
# puts them on every brand's frame.
CENTRE = (69, 152, 916, 675)
GLYPHS = ((863, 126), (885, 126))


def page(port):
    return "http://127.0.0.1:%d/embed/3301/#/news;tab=1" % port


def frame():
    """A blue frame with light diagonal stripes, its corners cut away by
    the alpha channel and a soft see-through rim."""
    img = Image.new("RGBA", FRAME_SIZE, (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((10, 30, 975, 680), 40, fill=(40, 110, 190, 120))
    d.rounded_rectangle((16, 36, 969, 674), 36, fill=(22, 70, 140, 255))
    for x in range(-700, 986, 24):
        d.line((x, 680, x + 650, 30), fill=(90, 160, 230, 255), width=5)
    d.rounded_rectangle((16, 36, 969, 674), 36, outline=(22, 70, 140, 255), width=14)
    d.rectangle(CENTRE, fill=(0, 0, 0, 255))
    for x, y in GLYPHS:
        d.rectangle((x, y, x + 19, y + 19), fill=(10, 30, 70, 255))
    return img


def button(cross, hover):
    img = Image.new("RGB", (20, 20), (30, 60, 120) if not hover else (60, 110, 200))
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, 19, 19), outline=(200, 220, 255))
    ink = (250, 250, 250)
    if cross:
        d.line((5, 5, 14, 14), fill=ink, width=2)
        d.line((5, 14, 14, 5), fill=ink, width=2)
    else:
        d.line((5, 13, 14, 13), fill=ink, width=2)
    return img


def icon():
    img = Image.new("RGBA", (256, 256), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.ellipse((8, 8, 248, 248), fill=(22, 70, 140, 255), outline=(200, 220, 255, 255), width=12)
    d.polygon(((128, 40), (150, 110), (220, 110), (164, 150), (186, 220), (128, 178),
               (70, 220), (92, 150), (36, 110), (106, 110)), fill=(250, 210, 80, 255))
    return img


def main(folder, port):
    os.makedirs(folder, exist_ok=True)
    values = dict(VALUES, page=page(int(port)))
    with open(os.path.join(folder, "brand.ini"), "w", encoding="utf-8") as f:
        f.write("# A test brand\n")
        for key, value in values.items():
            f.write("%s = %s\n" % (key, value))
    frame().save(os.path.join(folder, "frame.png"))
    for kind in ("close", "minimize"):
        for state in ("normal", "hover"):
            button(kind == "close", state == "hover").save(
                os.path.join(folder, "%s_%s.bmp" % (kind, state)))
    icon().save(os.path.join(folder, "icon.ico"), sizes=[(16, 16), (32, 32), (48, 48), (256, 256)])


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
