#!/usr/bin/python3
"""Generator for the launcher's art.

Run from anywhere:   /usr/bin/python3 src/res/art/make_art.py [--check]

Rewrites, byte for byte the same on every run:
  src/res/brand/frame.png            the window frame, shaped by its alpha channel
  src/res/brand/close_normal.bmp     title-bar buttons (24-bit BMP, bottom-up)
  src/res/brand/close_hover.bmp
  src/res/brand/minimize_normal.bmp
  src/res/brand/minimize_hover.bmp
  src/res/brand/icon.ico             the application icon (one 48x48 32-bit DIB)
  src/res/sample.png           the sample card picture
  src/res/strip.png            the dark red strip

Needs Debian's python3-pil and, as its only extra requirement, the brush-style
font package fonts-arphic-ukai (apt-get install fonts-arphic-ukai).
The build never runs this script; it uses the committed outputs.

Everything is drawn at SS times the final size and box-reduced, which gives
the soft anti-aliased edges. Random texture comes from seeded generators and
PNGs are written without metadata, so the output never changes between runs.
"""

import math
import os
import random
import struct
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.dirname(HERE)
BRAND = os.path.join(RES, "brand")    # the default brand's art

KAI = "/usr/share/fonts/truetype/arphic/ukai.ttc"

W, H = 986, 681          # frame picture
SS = 3                   # supersampling factor
MID = W / 2              # the frame is mirror-symmetric about this line

# Fixed places the launcher's code relies on (final pixel coordinates).
BODY = (62, 140, 923, 680)          # carved body, inclusive
BAND = (69, 152, 916, 190)          # brown band, inclusive
CENTRE = (69, 191, 916, 675)        # black area under the browser, inclusive
CORNER = 58                         # carved corner pieces stay in this square
BAR = (0, 90, 985, 150)             # top bar
EMBLEM_X = (356, 629)               # title emblem, the only thing above the bar
GLYPH_MIN = (863, 126)
GLYPH_CLOSE = (885, 126)
GLYPH = 20

# Palette
LACQUER_DARK = (26, 11, 7)
LACQUER = (58, 24, 14)
GOLD_HI = (255, 232, 150)
GOLD = (222, 164, 58)
GOLD_LO = (120, 66, 18)
RED = (176, 26, 18)
RED_DARK = (92, 8, 6)
BAND_BROWN = (86, 50, 27)
ORANGE = (240, 132, 36)


# --------------------------------------------------------------------------
# small helpers

def s(v):
    """Final coordinate -> supersampled coordinate."""
    return int(round(v * SS))


def sp(pts):
    return [(x * SS, y * SS) for x, y in pts]


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(int(round(lerp(a, b, t))) for a, b in zip(c1, c2))


def ramp(stops, t):
    """Colour at t (0..1) along [(pos, colour), ...]."""
    t = min(1.0, max(0.0, t))
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return mix(c0, c1, 0 if p1 == p0 else (t - p0) / (p1 - p0))
    return stops[-1][1]


def vgrad(size, stops):
    """RGB image with a vertical colour ramp."""
    w, h = size
    col = Image.new("RGB", (1, h))
    px = col.load()
    for y in range(h):
        px[0, y] = ramp(stops, y / max(1, h - 1))
    return col.resize((w, h), Image.NEAREST)


def lut_map(gray, stops):
    """Colour an L image through a colour ramp (0 -> first stop)."""
    luts = [[ramp(stops, i / 255)[c] for i in range(256)] for c in range(3)]
    return Image.merge("RGB", [gray.point(l) for l in luts])


def radial(size, stops, power=1.0):
    """RGB image coloured by the distance from its centre (0 centre, 1 rim)."""
    g = Image.radial_gradient("L").resize(size, Image.BILINEAR)
    # radial_gradient grows by sqrt(2) per pixel: the inscribed circle is 181
    g = g.point(lambda v: min(255, int(255 * (min(1.0, v / 181.0) ** power))))
    return lut_map(g, stops)


def falloff(size, peak, power=2.0):
    """L image: a soft elliptical glow, peak at the centre, 0 at the rim."""
    g = Image.radial_gradient("L").resize(size, Image.BILINEAR)
    return g.point(lambda v: int(peak * max(0.0, 1 - v / 181.0) ** power))


def noise(size, seed, cell=(1, 1)):
    """Smooth value noise from a seeded generator (0..255)."""
    w, h = size
    cw, ch = max(1, w // cell[0] + 2), max(1, h // cell[1] + 2)
    rng = random.Random(seed)
    small = Image.frombytes("L", (cw, ch), rng.randbytes(cw * ch))
    return small.resize((cw * cell[0], ch * cell[1]), Image.BICUBIC).crop((0, 0, w, h))


def new_mask(size):
    return Image.new("L", size, 0)


def bbox_pad(mask, pad):
    bb = mask.getbbox()
    if bb is None:
        return None
    w, h = mask.size
    return (max(0, bb[0] - pad), max(0, bb[1] - pad), min(w, bb[2] + pad), min(h, bb[3] + pad))


def as_fill(fill, size, box):
    if isinstance(fill, tuple):
        return Image.new("RGB", size, fill[:3])
    return fill.crop(box).convert("RGB")


def paint(canvas, mask, fill, opacity=1.0):
    """Composite fill (colour or full-size image) through mask onto canvas."""
    box = bbox_pad(mask, 0)
    if box is None:
        return
    m = mask.crop(box)
    if opacity < 1.0:
        m = m.point(lambda v: int(v * opacity))
    layer = as_fill(fill, m.size, box).convert("RGBA")
    layer.putalpha(m)
    canvas.alpha_composite(layer, dest=box[:2])


def relief(canvas, mask, fill, depth=1.5, soft=1.2, gain=2.2, sunk=False, opacity=1.0):
    """Paint mask with fill, lit from the upper left as raised (or sunk) carving."""
    pad = int(s(depth + soft * 3) + 4)
    box = bbox_pad(mask, pad)
    if box is None:
        return
    m = mask.crop(box)
    hgt = m.filter(ImageFilter.GaussianBlur(s(soft)))
    d = max(1, int(s(depth) / 2))
    a, b = ImageChops.offset(hgt, -d, -d), ImageChops.offset(hgt, d, d)
    if sunk:
        a, b = b, a
    shade = ImageChops.subtract(a, b, scale=1.0 / gain, offset=128)
    # keep the highlights golden rather than blown out to white
    shade = shade.point(lambda v: 40 + v * 0.62 if v < 128 else min(208, v))
    col = ImageChops.hard_light(as_fill(fill, m.size, box), Image.merge("RGB", (shade,) * 3))
    layer = col.convert("RGBA")
    if opacity < 1.0:
        m = m.point(lambda v: int(v * opacity))
    layer.putalpha(m)
    canvas.alpha_composite(layer, dest=box[:2])


def mirror_into(canvas, layer):
    """Composite a left-half layer and its mirror image onto canvas."""
    both = layer.copy()
    both.alpha_composite(layer.transpose(Image.FLIP_LEFT_RIGHT))
    canvas.alpha_composite(both)


def catmull(points, n=24):
    """Smooth curve through the control points."""
    pts = [points[0]] + list(points) + [points[-1]]
    out = []
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[i + 1], pts[i + 2]
        for k in range(n):
            t = k / n
            t2, t3 = t * t, t * t * t
            out.append(tuple(
                0.5 * (2 * p1[c] + (-p0[c] + p2[c]) * t + (2 * p0[c] - 5 * p1[c] + 4 * p2[c] - p3[c]) * t2
                       + (-p0[c] + 3 * p1[c] - 3 * p2[c] + p3[c]) * t3) for c in range(2)))
    out.append(points[-1])
    return out


def stroke(draw, pts, w0, w1, fill=255):
    """Tapering stroke along a polyline (widths in final pixels)."""
    n = len(pts)
    left, right = [], []
    for i, (x, y) in enumerate(pts):
        a = pts[max(0, i - 1)]
        b = pts[min(n - 1, i + 1)]
        tx, ty = b[0] - a[0], b[1] - a[1]
        ln = math.hypot(tx, ty) or 1.0
        nx, ny = -ty / ln, tx / ln
        r = lerp(w0, w1, i / max(1, n - 1)) / 2
        left.append((x + nx * r, y + ny * r))
        right.append((x - nx * r, y - ny * r))
    draw.polygon(sp(left + right[::-1]), fill=fill)


def ellipse(draw, cx, cy, rx, ry, **kw):
    draw.ellipse([s(cx - rx), s(cy - ry), s(cx + rx), s(cy + ry)], **kw)


def gold_fill(size, y0, y1):
    """Polished gold: bright top, warm middle, deep bottom over rows y0..y1."""
    w, h = size
    stops = [(0.0, GOLD_LO), (max(0.0, y0 / h), GOLD_HI), (min(1.0, lerp(y0, y1, 0.45) / h), GOLD),
             (min(1.0, y1 / h), GOLD_LO), (1.0, GOLD_LO)]
    return vgrad(size, stops)


# --------------------------------------------------------------------------
# dragons

def dragon(size, spine, r_max, head, up):
    """Draw one stylised dragon on its own layer.

    spine: control points from tail to neck (final coordinates).
    up:    +1 or -1, which side of the body carries the fins and mane.
    head:  head size unit in final pixels.
    """
    layer = Image.new("RGBA", size, (0, 0, 0, 0))
    pts = catmull(spine, 20)
    n = len(pts)

    def frame_at(i):
        a, b = pts[max(0, i - 1)], pts[min(n - 1, i + 1)]
        tx, ty = b[0] - a[0], b[1] - a[1]
        ln = math.hypot(tx, ty) or 1.0
        tx, ty = tx / ln, ty / ln
        return tx, ty, -ty * up, tx * up

    def radius(i):
        t = i / (n - 1)
        return r_max * (0.18 + 0.82 * math.sin(min(1.0, t * 1.25) * math.pi / 2)) * (1 - 0.15 * t)

    body = new_mask(size)
    fins = new_mask(size)
    marks = new_mask(size)
    belly = new_mask(size)
    db, df, dm, dl = (ImageDraw.Draw(x) for x in (body, fins, marks, belly))

    top, bot, bel = [], [], []
    for i, (x, y) in enumerate(pts):
        tx, ty, nx, ny = frame_at(i)
        r = radius(i)
        top.append((x + nx * r, y + ny * r))
        bot.append((x - nx * r, y - ny * r))
        bel.append((x - nx * r * 0.3, y - ny * r * 0.3))
    db.polygon(sp(top + bot[::-1]), fill=255)
    dl.polygon(sp(bel + bot[::-1]), fill=255)

    # dorsal fins leaning back towards the tail
    step = max(3, n // 16)
    for i in range(step, n - 2, step):
        tx, ty, nx, ny = frame_at(i)
        x, y = pts[i]
        r = radius(i)
        fl = r * 1.25 + 1.0
        base_a = (x + nx * r * 0.7 + tx * r * 0.6, y + ny * r * 0.7 + ty * r * 0.6)
        base_b = (x + nx * r * 0.7 - tx * r * 0.6, y + ny * r * 0.7 - ty * r * 0.6)
        tip = (x + nx * (r + fl) - tx * fl * 0.8, y + ny * (r + fl) - ty * fl * 0.8)
        df.polygon(sp([base_a, tip, base_b]), fill=255)

    # scales: rows of small arcs opening towards the head
    k = 0
    for i in range(2, n - 2, 2):
        tx, ty, nx, ny = frame_at(i)
        x, y = pts[i]
        r = radius(i)
        cr = max(0.9, r * 0.33)
        for v in (-0.05, 0.5) if (k % 2) else (0.22, 0.75):
            cx, cy = x + nx * r * v, y + ny * r * v
            ang = math.degrees(math.atan2(ty, tx))
            dm.arc([s(cx - cr), s(cy - cr), s(cx + cr), s(cy + cr)], ang + 100, ang + 260,
                   fill=255, width=max(1, int(SS * 0.7)))
        k += 1
    # belly plates
    for i in range(1, n - 1, 3):
        tx, ty, nx, ny = frame_at(i)
        x, y = pts[i]
        r = radius(i)
        a = (x - nx * r * 0.3, y - ny * r * 0.3)
        b = (x - nx * r, y - ny * r)
        dm.line(sp([a, b]), fill=255, width=max(1, int(SS * 0.6)))
    marks = ImageChops.multiply(marks, body)

    # two legs with claws, on the belly side
    for t in (0.38, 0.72):
        i = int(t * (n - 1))
        tx, ty, nx, ny = frame_at(i)
        x, y = pts[i]
        r = radius(i)
        knee = (x - nx * r * 1.6 - tx * r * 0.6, y - ny * r * 1.6 - ty * r * 0.6)
        foot = (knee[0] + tx * r * 1.1 - nx * r * 0.4, knee[1] + ty * r * 1.1 - ny * r * 0.4)
        stroke(db, [(x, y), knee], r * 0.9, r * 0.6)
        stroke(db, [knee, foot], r * 0.6, r * 0.45)
        for c in (-0.6, 0.0, 0.6):
            cx = foot[0] + (tx + (-nx) * c) * r * 0.8
            cy = foot[1] + (ty + (-ny) * c) * r * 0.8
            stroke(df, [foot, (cx, cy)], r * 0.35, 0.05)
        # flame tuft at the elbow
        tuft = (x - nx * r * 0.9 - tx * r * 1.8, y - ny * r * 0.9 - ty * r * 1.8)
        stroke(df, [(x - nx * r * 0.5, y - ny * r * 0.5), tuft], r * 0.6, 0.1)

    # head, in a local frame: u forward along the neck, v towards the fins
    hx, hy = pts[-1]
    tx, ty, nx, ny = frame_at(n - 1)

    def L(u, v):
        return (hx + (tx * u + nx * v) * head, hy + (ty * u + ny * v) * head)

    skull = [(-0.4, 0.85), (0.3, 1.1), (1.0, 0.95), (1.5, 0.75), (2.2, 0.62), (2.65, 0.45),
             (2.8, 0.15), (2.5, -0.02), (1.4, 0.02), (0.95, -0.12), (1.5, -0.42), (2.1, -0.55),
             (2.2, -0.78), (1.2, -0.95), (0.2, -0.95), (-0.5, -0.7)]
    hm = new_mask(size)
    dh = ImageDraw.Draw(hm)
    dh.polygon(sp([L(u, v) for u, v in skull]), fill=255)
    # horns sweeping back
    stroke(dh, [L(*p) for p in catmull([(0.5, 0.9), (-0.3, 1.5), (-1.2, 1.85), (-1.8, 1.7)], 8)],
           head * 0.42, head * 0.08)
    stroke(dh, [L(*p) for p in catmull([(0.9, 0.85), (0.3, 1.6), (-0.4, 2.05)], 8)],
           head * 0.3, head * 0.06)
    # mane: flame locks behind the head
    for j, (a, b) in enumerate([((-0.2, 0.6), (-1.6, 0.9)), ((-0.3, 0.1), (-1.9, 0.1)),
                                ((-0.2, -0.4), (-1.6, -0.8)), ((0.3, -0.8), (-0.8, -1.5))]):
        mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2 + 0.25)
        stroke(df, [L(*p) for p in catmull([a, mid, b], 6)], head * 0.55, head * 0.05)
    # whiskers trailing from the snout
    wh = new_mask(size)
    dw = ImageDraw.Draw(wh)
    stroke(dw, [L(*p) for p in catmull([(2.55, 0.2), (2.9, -0.5), (2.2, -1.3), (1.0, -1.6), (0.2, -2.1)], 10)],
           head * 0.16, head * 0.03)
    stroke(dw, [L(*p) for p in catmull([(2.6, 0.55), (3.0, 1.1), (2.6, 1.6), (1.8, 1.75)], 10)],
           head * 0.14, head * 0.03)

    base = gold_fill(size, min(p[1] for p in pts) * SS, max(p[1] for p in pts) * SS)
    fin_col = RED
    belly_col = (250, 214, 120)

    relief(layer, fins, fin_col, depth=1.0, soft=0.6, gain=2.0)
    relief(layer, wh, GOLD, depth=0.6, soft=0.4, gain=1.5)
    relief(layer, body, base, depth=1.6, soft=1.0, gain=2.4)
    paint(layer, ImageChops.multiply(belly, body), belly_col, opacity=0.55)
    paint(layer, marks, GOLD_LO, opacity=0.85)
    relief(layer, hm, base, depth=1.6, soft=0.9, gain=2.4)

    # face details: eye, brow, nostril, teeth, mouth line
    det = ImageDraw.Draw(layer)
    ex, ey = L(1.25, 0.45)
    er = head * 0.26
    det.ellipse([s(ex - er), s(ey - er), s(ex + er), s(ey + er)], fill=RED_DARK)
    er2 = er * 0.72
    det.ellipse([s(ex - er2), s(ey - er2), s(ex + er2), s(ey + er2)], fill=(255, 238, 190))
    er3 = er * 0.38
    det.ellipse([s(ex + er * 0.15 - er3), s(ey - er3), s(ex + er * 0.15 + er3), s(ey + er3)], fill=(10, 4, 2))
    brow = [L(*p) for p in catmull([(0.7, 0.7), (1.3, 0.9), (1.9, 0.72)], 6)]
    det.line(sp(brow), fill=GOLD_LO, width=max(1, int(SS * head * 0.12)))
    nx_, ny_ = L(2.5, 0.35)
    nr = head * 0.1
    det.ellipse([s(nx_ - nr), s(ny_ - nr), s(nx_ + nr), s(ny_ + nr)], fill=GOLD_LO)
    det.line(sp([L(2.5, -0.02), L(1.4, 0.02), L(0.95, -0.12), L(1.5, -0.42), L(2.1, -0.55)]),
             fill=RED_DARK, width=max(1, int(SS * head * 0.12)))
    for u in (1.7, 2.05, 2.35):
        det.polygon(sp([L(u - 0.1, 0.0), L(u + 0.1, 0.0), L(u, -0.2)]), fill=(250, 246, 230))
    return layer


# --------------------------------------------------------------------------
# the frame picture

def wood(size, seed, base=LACQUER_DARK, light=LACQUER):
    """Dark lacquered wood: long grain with a little fine texture."""
    w, h = size
    grain = noise(size, seed, (160, 2))
    fine = noise(size, seed + 1, (9, 3))
    g = ImageChops.blend(grain, fine, 0.35)
    g = g.point(lambda v: max(0, min(255, int((v - 128) * 2.2 + 110))))
    return lut_map(g, [(0.0, base), (0.6, light), (1.0, mix(light, (120, 60, 30), 0.5))])


def cloud_scroll(draw, cx, cy, r, flip=1):
    """A carved cloud curl (spiral) made of shrinking arcs."""
    w = max(1, int(SS * 1.2))
    for k, rr in enumerate((r, r * 0.66, r * 0.36)):
        a0, a1 = (200, 520) if flip > 0 else (20, 340)
        off = (r - rr) * 0.45 * flip
        draw.arc([s(cx + off - rr), s(cy - rr), s(cx + off + rr), s(cy + rr)], a0 - k * 30, a1 - k * 60,
                 fill=255, width=w)


def draw_lantern_left(bg, cx):
    """Cord, red paper lantern and tassel; returns nothing, draws into bg."""
    size = bg.size
    top, y0, y1 = 214, 224, 316
    rx = 21
    cy = (y0 + y1) / 2
    ry = (y1 - y0) / 2 + 2

    # glow first, under everything
    glow = new_mask(size)
    gw, gh = 35, 88
    g = falloff((s(2 * gw), s(2 * gh)), 215, 1.15)
    glow.paste(g, (s(cx - gw), s(cy - gh)))
    paint(bg, glow, (255, 160, 70))

    m = new_mask(size)
    d = ImageDraw.Draw(m)
    # cord from the bar down, with a knot
    d.rectangle([s(cx - 1), s(149), s(cx + 1), s(top)], fill=255)
    ellipse(d, cx, 198, 3, 4, fill=255)
    relief(bg, m, (200, 40, 24), depth=0.8, soft=0.5, gain=2.0)

    # body: red paper, lit from inside
    body = new_mask(size)
    ellipse(ImageDraw.Draw(body), cx, cy, rx, ry, fill=255)
    fill = Image.new("RGB", size, RED)
    glowfill = radial((s(2 * rx), s(2 * ry)), [(0.0, (255, 196, 110)), (0.45, (238, 86, 40)),
                                                (0.85, (176, 24, 16)), (1.0, (96, 8, 6))], 1.2)
    fill.paste(glowfill, (s(cx - rx), s(cy - ry)))
    relief(bg, body, fill, depth=1.2, soft=1.5, gain=1.6)
    # paper ribs
    ribs = new_mask(size)
    dr = ImageDraw.Draw(ribs)
    for f in (0.33, 0.7):
        ellipse(dr, cx, cy, rx * f, ry, outline=255, width=max(1, int(SS * 0.9)))
    dr.line([s(cx), s(cy - ry), s(cx), s(cy + ry)], fill=255, width=max(1, int(SS * 0.9)))
    paint(bg, ImageChops.multiply(ribs, body), (120, 14, 10), opacity=0.6)

    # gold caps and the tassel
    caps = new_mask(size)
    dc = ImageDraw.Draw(caps)
    dc.polygon(sp([(cx - 9, top), (cx + 9, top), (cx + 14, y0 + 2), (cx - 14, y0 + 2)]), fill=255)
    dc.polygon(sp([(cx - 14, y1 - 2), (cx + 14, y1 - 2), (cx + 9, y1 + 9), (cx - 9, y1 + 9)]), fill=255)
    relief(bg, caps, gold_fill(size, s(top), s(y1 + 9)), depth=1.0, soft=0.6, gain=2.2)
    band = new_mask(size)
    db = ImageDraw.Draw(band)
    db.rectangle([s(cx - 13), s(y0 + 2), s(cx + 13), s(y0 + 4)], fill=255)
    db.rectangle([s(cx - 13), s(y1 - 4), s(cx + 13), s(y1 - 2)], fill=255)
    paint(bg, ImageChops.multiply(band, body), GOLD)

    tas = new_mask(size)
    dt = ImageDraw.Draw(tas)
    ellipse(dt, cx, y1 + 13, 3.5, 3.5, fill=255)
    dt.polygon(sp([(cx - 3, y1 + 16), (cx + 3, y1 + 16), (cx + 7, y1 + 50), (cx - 7, y1 + 50)]), fill=255)
    relief(bg, tas, (190, 30, 22), depth=0.8, soft=0.6, gain=1.8)
    strands = new_mask(size)
    ds = ImageDraw.Draw(strands)
    for k in range(-3, 4):
        ds.line(sp([(cx + k * 0.6, y1 + 18), (cx + k * 1.7, y1 + 49)]), fill=255, width=max(1, SS // 2))
    paint(bg, strands, (110, 10, 8), opacity=0.7)
    bead = new_mask(size)
    ellipse(ImageDraw.Draw(bead), cx, y1 + 19, 3, 2.5, fill=255)
    relief(bg, bead, GOLD, depth=0.6, soft=0.4)


def draw_candle_left(bg, cx):
    size = bg.size
    flame_y = 452
    glow = new_mask(size)
    gr = 38
    glow.paste(falloff((s(2 * gr), s(2 * gr + 10)), 230, 1.3), (s(cx - gr), s(flame_y - gr - 2)))
    paint(bg, glow, (255, 176, 80))
    low = new_mask(size)
    low.paste(falloff((s(64), s(120)), 90, 1.2), (s(cx - 32), s(530)))
    paint(bg, low, (255, 150, 60))

    m = new_mask(size)
    d = ImageDraw.Draw(m)
    # base with three splayed feet
    d.polygon(sp([(cx - 20, 636), (cx - 14, 622), (cx - 7, 616), (cx + 7, 616), (cx + 14, 622),
                  (cx + 20, 636), (cx + 15, 638), (cx + 9, 628), (cx + 3, 630), (cx, 638),
                  (cx - 3, 630), (cx - 9, 628), (cx - 15, 638)]), fill=255)
    ellipse(d, cx, 612, 11, 5, fill=255)
    # stem with knops
    d.rectangle([s(cx - 2.5), s(520), s(cx + 2.5), s(612)], fill=255)
    for ky, kr in ((546, 6), (578, 7.5), (600, 5)):
        ellipse(d, cx, ky, kr, kr * 0.6, fill=255)
    # drip pan
    d.polygon(sp([(cx - 17, 508), (cx + 17, 508), (cx + 8, 518), (cx - 8, 518)]), fill=255)
    ellipse(d, cx, 520, 4, 3, fill=255)
    bronze = vgrad(size, [(0.0, (90, 56, 22)), (0.72, (214, 160, 80)), (0.8, (150, 100, 44)),
                          (0.95, (70, 42, 18)), (1.0, (70, 42, 18))])
    relief(bg, m, bronze, depth=1.4, soft=0.8, gain=2.4)

    # red candle with wax drips
    c = new_mask(size)
    dc = ImageDraw.Draw(c)
    dc.rectangle([s(cx - 6), s(468), s(cx + 6), s(508)], fill=255)
    ellipse(dc, cx, 468, 6, 2, fill=255)
    for dx, dl in ((-4, 10), (2, 16), (5, 7)):
        dc.rounded_rectangle([s(cx + dx - 1), s(468), s(cx + dx + 1.2), s(468 + dl)], radius=SS, fill=255)
    cfill = Image.new("RGB", size, (196, 30, 24))
    side = Image.linear_gradient("L").rotate(90).resize((s(13), s(42)))
    cfill.paste(lut_map(side, [(0.0, (120, 10, 8)), (0.35, (232, 70, 50)), (0.55, (200, 34, 26)),
                               (1.0, (110, 8, 6))]), (s(cx - 6), s(467)))
    relief(bg, c, cfill, depth=0.8, soft=0.6, gain=1.6)
    top_lit = new_mask(size)
    ellipse(ImageDraw.Draw(top_lit), cx, 468, 5, 1.6, fill=255)
    paint(bg, top_lit, (255, 170, 120), opacity=0.8)

    # wick and flame
    f = ImageDraw.Draw(bg)
    f.line(sp([(cx, 468), (cx, 462)]), fill=(30, 20, 16, 255), width=SS)
    outer = new_mask(size)
    do = ImageDraw.Draw(outer)
    do.polygon(sp([(cx, flame_y - 13), (cx + 3.5, flame_y - 4), (cx + 5, flame_y + 3), (cx + 3, flame_y + 9),
                   (cx, flame_y + 10), (cx - 3, flame_y + 9), (cx - 5, flame_y + 3), (cx - 3.5, flame_y - 4)]),
               fill=255)
    outer = outer.filter(ImageFilter.GaussianBlur(SS * 0.6))
    paint(bg, outer, (255, 150, 40))
    inner = new_mask(size)
    ellipse(ImageDraw.Draw(inner), cx, flame_y + 3, 2.6, 5, fill=255)
    inner = inner.filter(ImageFilter.GaussianBlur(SS * 0.8))
    paint(bg, inner, (255, 250, 220))


def draw_frame():
    size = (s(W), s(H))
    canvas = Image.new("RGBA", size, (0, 0, 0, 0))

    # ---- lanterns and candle stands, outside the carved body
    side = Image.new("RGBA", size, (0, 0, 0, 0))
    draw_lantern_left(side, 26)
    draw_candle_left(side, 29)
    mirror_into(canvas, side)

    # ---- carved body and top bar
    timber = wood(size, 11)
    sil = new_mask(size)
    d = ImageDraw.Draw(sil)
    x0, y0, x1, y1 = BODY
    d.rounded_rectangle([s(x0), s(y0), s(x1 + 1) - 1, s(y1 + 1) - 1], radius=s(6), fill=255)
    relief(canvas, sil, timber, depth=2.0, soft=1.2, gain=2.0)

    bar = new_mask(size)
    db = ImageDraw.Draw(bar)
    bx0, by0, bx1, by1 = BAR
    db.rounded_rectangle([s(bx0), s(by0), s(bx1 + 1) - 1, s(by1 + 1) - 1], radius=s(5), fill=255)
    bar_wood = wood(size, 23, (20, 8, 5), (52, 20, 12))
    relief(canvas, bar, bar_wood, depth=2.4, soft=1.6, gain=2.0)

    # gold rails along the bar and round the body's inner edge
    rails = new_mask(size)
    dr = ImageDraw.Draw(rails)
    dr.rounded_rectangle([s(2), s(93), s(983) + SS - 1, s(147) + SS - 1], radius=s(4),
                         outline=255, width=s(1.5))
    dr.rectangle([s(66), s(148), s(919) + SS - 1, s(676) + SS - 1], outline=255, width=s(1) + 1)
    relief(canvas, rails, (214, 156, 62), depth=0.8, soft=0.4, gain=2.0)

    # sunken panel inside the rails, carved with a row of cloud scrolls
    panel = new_mask(size)
    dp = ImageDraw.Draw(panel)
    dp.rounded_rectangle([s(60), s(98), s(925), s(142)], radius=s(3), fill=255)
    relief(canvas, panel, (22, 9, 6), depth=1.6, soft=1.0, gain=2.2, sunk=True)
    clouds = new_mask(size)
    dcl = ImageDraw.Draw(clouds)
    for i, cx in enumerate(range(72, 480, 22)):
        cloud_scroll(dcl, cx, 120 + (5 if i % 2 else -5), 6, 1 if i % 2 else -1)
    clouds_l = clouds.crop((0, 0, s(MID), size[1]))
    clouds.paste(clouds_l.transpose(Image.FLIP_LEFT_RIGHT), (size[0] - clouds_l.size[0], 0))
    relief(canvas, clouds, (70, 34, 18), depth=0.8, soft=0.5, gain=1.6)

    # ---- bar ornaments: end bosses and a dragon on each side
    orn = Image.new("RGBA", size, (0, 0, 0, 0))
    boss = new_mask(size)
    dbs = ImageDraw.Draw(boss)
    ellipse(dbs, 27, 120, 23, 23, fill=255)
    relief(orn, boss, gold_fill(size, s(97), s(143)), depth=2.0, soft=1.2, gain=2.4)
    inner = new_mask(size)
    di = ImageDraw.Draw(inner)
    ellipse(di, 27, 120, 17, 17, fill=255)
    relief(orn, inner, (40, 16, 8), depth=1.4, soft=0.8, gain=2.0, sunk=True)
    curl = new_mask(size)
    dcu = ImageDraw.Draw(curl)
    for k, rr in enumerate((13, 9.5, 6, 2.8)):
        dcu.arc([s(27 - rr), s(120 - rr), s(27 + rr), s(120 + rr)], 40 + k * 90, 40 + k * 90 + 290,
                fill=255, width=s(1.6))
    relief(orn, curl, gold_fill(size, s(105), s(135)), depth=0.8, soft=0.4, gain=2.0)

    bar_dragon = dragon(size, [(62, 126), (110, 110), (160, 128), (210, 110), (262, 126), (300, 118),
                               (324, 112)], 6.2, 6.4, -1)
    orn.alpha_composite(bar_dragon)
    mirror_into(canvas, orn)

    # ---- brown band and the black centre
    band = Image.new("RGBA", size, (0, 0, 0, 0))
    bx0, by0, bx1, by1 = BAND
    bandfill = vgrad((s(bx1 - bx0 + 1), s(by1 - by0 + 1)),
                     [(0.0, (70, 40, 21)), (0.12, BAND_BROWN), (0.9, BAND_BROWN), (1.0, (62, 35, 18))])
    band.paste(bandfill.convert("RGBA"), (s(bx0), s(by0)))
    cx0, cy0, cx1, cy1 = CENTRE
    ImageDraw.Draw(band).rectangle([s(cx0), s(cy0), s(cx1 + 1) - 1, s(cy1 + 1) - 1], fill=(0, 0, 0, 255))
    canvas.alpha_composite(band)

    # ---- carved corner brackets reaching into the black centre
    corner = Image.new("RGBA", size, (0, 0, 0, 0))
    cm = new_mask(size)
    dcm = ImageDraw.Draw(cm)
    cxa, cyb = CENTRE[0], CENTRE[3] + 1
    dcm.polygon(sp([(cxa, cyb - CORNER + 2), (cxa, cyb), (cxa + CORNER - 2, cyb)]), fill=255)
    # a concave sweep cut from the triangle, then round lobes at its ends
    cut = new_mask(size)
    ellipse(ImageDraw.Draw(cut), cxa + 58, cyb - 58, 50, 50, fill=255)
    cm = ImageChops.subtract(cm, cut)
    dcm = ImageDraw.Draw(cm)
    for ax, ay, rr in ((cxa + 6, cyb - 50, 5), (cxa + 50, cyb - 6, 5), (cxa + 15, cyb - 15, 10)):
        ellipse(dcm, ax, ay, rr, rr, fill=255)
    relief(corner, cm, timber, depth=2.0, soft=1.0, gain=2.2)
    edge = cm.filter(ImageFilter.MaxFilter(3)).point(lambda v: 255 if v > 0 else 0)
    edge = ImageChops.subtract(edge, cm.filter(ImageFilter.MinFilter(3 + 2 * SS)))
    edge = ImageChops.multiply(edge, cm)
    relief(corner, edge, gold_fill(size, s(615), s(676)), depth=0.6, soft=0.4)
    cc = new_mask(size)
    dcc = ImageDraw.Draw(cc)
    for k, rr in enumerate((7, 4.5, 2)):
        dcc.arc([s(cxa + 15 - rr), s(cyb - 15 - rr), s(cxa + 15 + rr), s(cyb - 15 + rr)],
                180 + k * 80, 180 + k * 80 + 280, fill=255, width=s(1.2))
    for ax, ay in ((cxa + 6, cyb - 50), (cxa + 50, cyb - 6)):
        dcc.arc([s(ax - 3), s(ay - 3), s(ax + 3), s(ay + 3)], 0, 300, fill=255, width=s(1))
    relief(corner, cc, GOLD, depth=0.6, soft=0.3)
    mirror_into(canvas, corner)

    # ---- the title emblem
    draw_emblem(canvas)
    return canvas


def draw_emblem(canvas):
    size = canvas.size
    cx = MID
    em = Image.new("RGBA", size, (0, 0, 0, 0))

    # dragons on both sides, heads turned to the pearl
    left = dragon(size, [(406, 176), (380, 164), (372, 136), (384, 104), (371, 76), (377, 46),
                         (395, 30), (414, 26)], 7.0, 9.0, -1)
    mirror_into(em, left)

    # plaque with a cloud-arch crest
    plaque = new_mask(size)
    dp = ImageDraw.Draw(plaque)
    dp.rounded_rectangle([s(cx - 104), s(56), s(cx + 104), s(146)], radius=s(10), fill=255)
    crest = catmull([(cx - 104, 62), (cx - 80, 52), (cx - 52, 54), (cx - 28, 40), (cx, 34),
                     (cx + 28, 40), (cx + 52, 54), (cx + 80, 52), (cx + 104, 62)], 10)
    dp.polygon(sp(crest + [(cx + 104, 80), (cx - 104, 80)]), fill=255)
    for side in (-1, 1):
        ellipse(dp, cx + side * 104, 62, 9, 9, fill=255)
        ellipse(dp, cx + side * 104, 140, 9, 9, fill=255)
    relief(em, plaque, gold_fill(size, s(34), s(150)), depth=2.2, soft=1.2, gain=2.6)

    inner = new_mask(size)
    di = ImageDraw.Draw(inner)
    di.rounded_rectangle([s(cx - 94), s(64), s(cx + 94), s(138)], radius=s(7), fill=255)
    crest_in = catmull([(cx - 94, 68), (cx - 70, 60), (cx - 46, 62), (cx - 24, 50), (cx, 45),
                        (cx + 24, 50), (cx + 46, 62), (cx + 70, 60), (cx + 94, 68)], 10)
    di.polygon(sp(crest_in + [(cx + 94, 84), (cx - 94, 84)]), fill=255)
    lac = radial((s(220), s(110)), [(0.0, (96, 14, 10)), (0.6, (54, 8, 6)), (1.0, (24, 4, 3))], 1.3)
    lacfill = Image.new("RGB", size, (30, 5, 4))
    lacfill.paste(lac, (s(cx - 110), s(44)))
    relief(em, inner, lacfill, depth=1.8, soft=1.0, gain=2.2, sunk=True)

    # corner studs
    studs = new_mask(size)
    ds = ImageDraw.Draw(studs)
    for sx in (-1, 1):
        for sy in (62, 140):
            ellipse(ds, cx + sx * 104, sy, 5, 5, fill=255)
    relief(em, studs, (250, 220, 140), depth=1.2, soft=0.6, gain=2.4)

    # ribbon under the plaque, swallow-tailed ends
    rib = new_mask(size)
    dr = ImageDraw.Draw(rib)
    for side in (-1, 1):
        tail = [(cx + side * 100, 146), (cx + side * 136, 146), (cx + side * 124, 156),
                (cx + side * 136, 167), (cx + side * 100, 167)]
        dr.polygon(sp(tail), fill=255)
    dr.rounded_rectangle([s(cx - 112), s(140), s(cx + 112), s(164)], radius=s(3), fill=255)
    ribfill = vgrad(size, [(0.0, RED), (140 / H, (214, 46, 30)), (152 / H, RED), (166 / H, RED_DARK),
                           (1.0, RED_DARK)])
    relief(em, rib, ribfill, depth=1.6, soft=1.0, gain=2.2)
    folds = new_mask(size)
    df = ImageDraw.Draw(folds)
    for side in (-1, 1):
        df.line(sp([(cx + side * 112, 141), (cx + side * 112, 164)]), fill=255, width=s(1))
    paint(em, folds, RED_DARK, opacity=0.8)
    edge = new_mask(size)
    de = ImageDraw.Draw(edge)
    de.line(sp([(cx - 110, 142.5), (cx + 110, 142.5)]), fill=255, width=s(1))
    de.line(sp([(cx - 110, 162), (cx + 110, 162)]), fill=255, width=s(1))
    paint(em, edge, GOLD, opacity=0.9)

    # pendant: jade disc and tassel
    pen = new_mask(size)
    dpn = ImageDraw.Draw(pen)
    dpn.polygon(sp([(cx - 2.5, 170), (cx + 2.5, 170), (cx + 6, 187), (cx - 6, 187)]), fill=255)
    relief(em, pen, (196, 30, 22), depth=0.8, soft=0.5)
    disc = new_mask(size)
    dd = ImageDraw.Draw(disc)
    ellipse(dd, cx, 168, 6.5, 5, fill=255)
    ellipse(dd, cx, 168, 2, 1.5, fill=0)
    relief(em, disc, gold_fill(size, s(162), s(174)), depth=0.8, soft=0.5)

    # flaming pearl on the crest
    flames = new_mask(size)
    dfl = ImageDraw.Draw(flames)
    pts = []
    for k in range(22):
        a = -math.pi / 2 + k * 2 * math.pi / 22
        rr = 19.5 if k % 2 == 0 else 11
        pts.append((cx + math.cos(a) * rr, 20 + math.sin(a) * rr * 1.02))
    dfl.polygon(sp(pts), fill=255)
    flames = flames.filter(ImageFilter.GaussianBlur(SS * 0.5)).point(lambda v: min(255, v * 2))
    paint(em, flames, (236, 92, 28))
    core = new_mask(size)
    ellipse(ImageDraw.Draw(core), cx, 20, 14, 14, fill=255)
    paint(em, core.filter(ImageFilter.GaussianBlur(SS * 1.5)), (255, 196, 70))
    pearl = new_mask(size)
    ellipse(ImageDraw.Draw(pearl), cx, 20, 9.5, 9.5, fill=255)
    pf = Image.new("RGB", size, (240, 230, 220))
    pf.paste(radial((s(19), s(19)), [(0.0, (255, 255, 250)), (0.5, (250, 222, 214)), (1.0, (214, 120, 110))]),
             (s(cx - 9.5) - s(1.5), s(20 - 9.5) - s(1.5)))
    relief(em, pearl, pf, depth=1.0, soft=1.0, gain=1.8)

    # calligraphy title
    title = new_mask(size)
    dt = ImageDraw.Draw(title)
    font = ImageFont.truetype(KAI, s(54), index=0)
    # a slight stroke fattens the brush lines so they hold the gold bevel
    dt.text((s(cx), s(100)), "沃纳克", font=font, anchor="mm", fill=255, stroke_width=SS, stroke_fill=255)
    halo = title.filter(ImageFilter.MaxFilter(2 * SS + 1))
    halo = halo.filter(ImageFilter.MaxFilter(SS + 1 if SS % 2 == 0 else SS))
    shadow = ImageChops.offset(halo, s(1), s(2)).filter(ImageFilter.GaussianBlur(SS))
    paint(em, shadow, (0, 0, 0), opacity=0.8)
    paint(em, halo, (150, 16, 10))
    relief(em, title, gold_fill(size, s(74), s(126)), depth=1.2, soft=0.6, gain=2.6)

    latin = new_mask(size)
    dl = ImageDraw.Draw(latin)
    lfont = ImageFont.truetype(KAI, s(21), index=0)
    x = cx - 56
    letters = "VORNAK"
    widths = [dl.textlength(ch, font=lfont) / SS for ch in letters]
    track = 6.0
    total = sum(widths) + track * (len(letters) - 1)
    x = cx - total / 2
    for ch, w in zip(letters, widths):
        dl.text((s(x), s(153)), ch, font=lfont, anchor="lm", fill=255, stroke_width=int(SS * 0.5),
                stroke_fill=255)
        x += w + track
    lh = latin.filter(ImageFilter.MaxFilter(SS + 2 if SS % 2 else SS + 1))
    paint(em, lh, RED_DARK)
    relief(em, latin, gold_fill(size, s(145), s(161)), depth=0.8, soft=0.4, gain=2.4)

    # thin dark outline so the emblem reads on any desktop
    a = em.getchannel("A")
    ring = a.filter(ImageFilter.MaxFilter(SS if SS % 2 else SS + 1))
    ring = ImageChops.subtract(ring, a)
    outline = Image.new("RGBA", size, (14, 6, 4, 0))
    outline.putalpha(ring.point(lambda v: int(v * 0.8)))
    canvas.alpha_composite(outline)
    canvas.alpha_composite(em)


def draw_glyph(img, x0, y0, kind):
    """Window buttons painted into the frame: dark square, orange sign."""
    px = img.load()
    for y in range(GLYPH):
        for x in range(GLYPH):
            edge = x in (0, GLYPH - 1) or y in (0, GLYPH - 1)
            inner_hi = x == 1 or y == 1
            t = y / (GLYPH - 1)
            c = mix((44, 22, 12), (18, 8, 5), t)
            if edge:
                c = (96, 60, 26)
            elif inner_hi:
                c = (58, 30, 16)
            px[x0 + x, y0 + y] = c + (255,)
    sub = Image.new("L", (GLYPH * 4, GLYPH * 4), 0)
    d = ImageDraw.Draw(sub)
    if kind == "min":
        d.rectangle([22, 36, 57, 43], fill=255)
    else:
        d.line([(24, 24), (55, 55)], fill=255, width=8)
        d.line([(24, 55), (55, 24)], fill=255, width=8)
    cov = sub.reduce(4).load()
    for y in range(GLYPH):
        for x in range(GLYPH):
            a = cov[x, y] / 255
            if a > 0:
                r, g, b, _ = px[x0 + x, y0 + y]
                px[x0 + x, y0 + y] = mix((r, g, b), ORANGE, a) + (255,)


def finish_frame(big):
    img = big.reduce(SS)
    px = img.load()
    cx0, cy0, cx1, cy1 = CENTRE
    for y in range(H):
        for x in range(W):
            r, g, b, a = px[x, y]
            if a <= 3:
                px[x, y] = (0, 0, 0, 0)
            elif a >= 252:
                px[x, y] = (r, g, b, 255)
    # the band and centre are exact: browser area black, band opaque
    for y in range(BAND[1], BAND[3] + 1):
        for x in range(BAND[0], BAND[2] + 1):
            r, g, b, a = px[x, y]
            px[x, y] = (r, g, b, 255)
    for y in range(cy0, cy1 + 1):
        for x in range(cx0, cx1 + 1):
            in_corner = y > cy1 - CORNER and (x < cx0 + CORNER or x > cx1 - CORNER)
            if not in_corner:
                px[x, y] = (0, 0, 0, 255)
            else:
                r, g, b, a = px[x, y]
                px[x, y] = (r, g, b, 255)
    draw_glyph(img, *GLYPH_MIN, "min")
    draw_glyph(img, *GLYPH_CLOSE, "close")
    return img


# --------------------------------------------------------------------------
# buttons, icon, small pictures

def write_bmp24(path, img):
    """Uncompressed 24-bit bottom-up BMP with a BITMAPINFOHEADER."""
    img = img.convert("RGB")
    w, h = img.size
    row = (w * 3 + 3) & ~3
    px = img.load()
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = px[x, y]
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def button(kind, hover):
    k = 8
    n = 20 * k
    base = (198, 112, 40) if not hover else (246, 160, 70)
    rim = (92, 44, 14) if not hover else (132, 70, 24)
    sign = (255, 200, 60) if not hover else (255, 246, 170)
    img = Image.new("RGB", (n, n), rim)
    d = ImageDraw.Draw(img)
    face = vgrad((n - 2 * k, n - 2 * k), [(0.0, mix(base, (255, 255, 255), 0.28)), (0.45, base),
                                          (1.0, mix(base, (0, 0, 0), 0.28))])
    img.paste(face, (k, k))
    d.rectangle([k, k, n - k - 1, n - k - 1], outline=mix(base, (255, 230, 180), 0.4), width=k // 2)
    shadow = mix(base, (0, 0, 0), 0.45)
    if kind == "min":
        d.rectangle([5 * k, 11 * k, 15 * k - 1, 13 * k - 1], fill=shadow)
        d.rectangle([5 * k, 10 * k, 15 * k - 1, 12 * k - 1], fill=sign)
    else:
        for off, col in ((k, shadow), (0, sign)):
            d.line([(5.5 * k, 5.5 * k + off), (14.5 * k, 14.5 * k + off)], fill=col, width=int(2.3 * k))
            d.line([(5.5 * k, 14.5 * k + off), (14.5 * k, 5.5 * k + off)], fill=col, width=int(2.3 * k))
    return img.reduce(k)


def icon_image():
    k = 8
    n = 48 * k
    img = Image.new("RGB", (n, n), (16, 7, 4))
    bg = radial((n, n), [(0.0, (84, 30, 16)), (0.7, (36, 13, 7)), (1.0, (14, 6, 3))], 1.0)
    img.paste(bg)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([1 * k, 1 * k, n - 1 * k - 1, n - 1 * k - 1], radius=6 * k, outline=(200, 148, 60),
                        width=int(1.5 * k))
    d.rounded_rectangle([int(3.2 * k), int(3.2 * k), n - int(3.2 * k) - 1, n - int(3.2 * k) - 1],
                        radius=4 * k, outline=(110, 64, 22), width=k // 2)
    # title characters in gold with a red edge
    m = Image.new("L", (n, n), 0)
    font = ImageFont.truetype(KAI, int(13.5 * k), index=0)
    ImageDraw.Draw(m).text((n // 2, int(18 * k)), "沃纳克", font=font, anchor="mm", fill=255,
                           stroke_width=int(0.55 * k), stroke_fill=255)
    halo = m.filter(ImageFilter.MaxFilter(k + 1))
    img.paste(Image.new("RGB", (n, n), (120, 12, 6)), mask=halo)
    img.paste(vgrad((n, n), [(0.0, (255, 236, 150)), (0.3, (255, 214, 90)), (0.5, (232, 164, 40)),
                             (1.0, (150, 80, 20))]), mask=m)
    # red band with a yellow caption
    d.rectangle([0, 32 * k, n - 1, n - 1], fill=(176, 22, 16))
    d.rectangle([0, 32 * k, n - 1, 33 * k - 1], fill=(236, 176, 64))
    d.rectangle([0, n - k, n - 1, n - 1], fill=(100, 8, 6))
    cap = ImageFont.truetype(KAI, int(11 * k), index=0)
    d.text((n // 2, int(40.3 * k)), "ONLINE", font=cap, anchor="mm", fill=(255, 226, 60),
           stroke_width=int(0.6 * k), stroke_fill=(255, 226, 60))
    return img.reduce(k)


def write_ico(path, img):
    """ICO with one 32-bit DIB image (BGRA bottom-up) and an all-clear AND mask."""
    img = img.convert("RGBA")
    w, h = img.size
    px = img.load()
    xor = bytearray()
    for y in range(h - 1, -1, -1):
        for x in range(w):
            r, g, b, a = px[x, y]
            xor += bytes((b, g, r, 255))
    mask_row = ((w + 31) // 32) * 4
    andmask = bytes(mask_row * h)
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(andmask), 0, 0, 0, 0)
    res = info + bytes(xor) + andmask
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", w, h, 0, 0, 1, 32, len(res), 6 + 16)
    with open(path, "wb") as f:
        f.write(head + entry + res)


def sample_image():
    k = 3
    w, h = 556, 397
    big = Image.new("RGBA", (w * k, h * k), (0, 0, 0, 0))
    card = (18, 14, 536, 375)
    sh = Image.new("L", big.size, 0)
    ImageDraw.Draw(sh).rounded_rectangle([(card[0] + 2) * k, (card[1] + 6) * k, (card[2] + 2) * k,
                                          (card[3] + 8) * k], radius=22 * k, fill=110)
    sh = sh.filter(ImageFilter.GaussianBlur(7 * k))
    shadow = Image.new("RGBA", big.size, (20, 28, 46, 0))
    shadow.putalpha(sh)
    big.alpha_composite(shadow)
    cm = Image.new("L", big.size, 0)
    ImageDraw.Draw(cm).rounded_rectangle([c * k for c in card], radius=22 * k, fill=255)
    paint(big, cm, vgrad(big.size, [(0.0, (255, 255, 255)), (0.8, (250, 251, 253)), (1.0, (240, 243, 248))]))

    # glossy blue emblem: a rounded diamond with a white highlight
    ex, ey, er = 118, 150, 64
    emb = Image.new("RGBA", (2 * er * k, 2 * er * k), (0, 0, 0, 0))
    em = Image.new("L", emb.size, 0)
    de = ImageDraw.Draw(em)
    de.rounded_rectangle([8 * k, 8 * k, (2 * er - 8) * k, (2 * er - 8) * k], radius=26 * k, fill=255)
    emfill = radial(emb.size, [(0.0, (92, 170, 255)), (0.55, (30, 104, 220)), (1.0, (8, 40, 120))], 1.1)
    body = emfill.convert("RGBA")
    body.putalpha(em)
    emb.alpha_composite(body)
    sym = Image.new("L", emb.size, 0)
    ds = ImageDraw.Draw(sym)
    c = er * k
    ds.polygon([(c, c - 34 * k), (c + 26 * k, c), (c, c + 34 * k), (c - 26 * k, c)], fill=255)
    ds.polygon([(c, c - 18 * k), (c + 13 * k, c), (c, c + 18 * k), (c - 13 * k, c)], fill=0)
    white = Image.new("RGBA", emb.size, (255, 255, 255, 0))
    white.putalpha(sym.point(lambda v: int(v * 0.95)))
    emb.alpha_composite(white)
    gloss = Image.new("L", emb.size, 0)
    ImageDraw.Draw(gloss).ellipse([-10 * k, -60 * k, (2 * er + 10) * k, 58 * k], fill=255)
    gloss = ImageChops.multiply(gloss, em)
    gl = Image.linear_gradient("L").resize(emb.size).point(lambda v: int(max(0, 150 - v * 1.2)))
    gloss = ImageChops.multiply(gloss, gl)
    gw = Image.new("RGBA", emb.size, (255, 255, 255, 0))
    gw.putalpha(gloss)
    emb.alpha_composite(gw)
    big.alpha_composite(emb, ((ex - er) * k, (ey - er) * k))
    # reflection: flipped, fading out downwards
    ref = emb.transpose(Image.FLIP_TOP_BOTTOM)
    fade = Image.linear_gradient("L").resize(ref.size).point(lambda v: int(max(0, 90 - v * 0.75)))
    ra = ImageChops.multiply(ref.getchannel("A"), fade)
    ref.putalpha(ra)
    big.alpha_composite(ref, ((ex - er) * k, (ey + er - 4) * k))
    # a few grey lines of placeholder text on the right
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([230 * k, 104 * k, 470 * k, 118 * k], radius=7 * k, fill=(200, 208, 222, 255))
    for i, ln in enumerate((270, 250, 280, 210, 260)):
        y = 140 + i * 24
        d.rounded_rectangle([230 * k, y * k, (230 + ln) * k, (y + 8) * k], radius=4 * k,
                            fill=(226, 230, 238, 255))
    return big.reduce(k)


# --------------------------------------------------------------------------

def save_png(img, path):
    img.save(path, format="PNG", optimize=False, compress_level=9)


def build():
    frame = finish_frame(draw_frame())
    save_png(frame, os.path.join(BRAND, "frame.png"))
    for kind in ("close", "minimize"):
        for state in ("normal", "hover"):
            write_bmp24(os.path.join(BRAND, "%s_%s.bmp" % (kind, state)),
                        button("min" if kind == "minimize" else "close", state == "hover"))
    write_ico(os.path.join(BRAND, "icon.ico"), icon_image())
    save_png(sample_image(), os.path.join(RES, "sample.png"))
    save_png(Image.new("RGB", (94, 27), (79, 8, 11)), os.path.join(RES, "strip.png"))


def luminance(img):
    px = list(img.convert("RGB").getdata())
    return sum(0.2126 * r + 0.7152 * g + 0.0722 * b for r, g, b in px) / len(px)


def check():
    """Verify the written files; prints figures, exits non-zero on a failure."""
    bad = []

    def need(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            bad.append(what)

    f = Image.open(os.path.join(BRAND, "frame.png"))
    need(f.size == (W, H) and f.mode == "RGBA" and not f.info.get("interlace"), "frame.png 986x681 RGBA")
    px = f.load()
    zero = part = 0
    dirty = 0
    above = 0
    centre_bad = 0
    for y in range(H):
        for x in range(W):
            r, g, b, a = px[x, y]
            if a == 0:
                zero += 1
                dirty += (r or g or b) and 1
            elif a < 255:
                part += 1
            if y < 90 and a > 0 and not (EMBLEM_X[0] - 1 <= x <= EMBLEM_X[1] + 1):
                above += 1
    cx0, cy0, cx1, cy1 = CENTRE
    for y in range(cy0, cy1 + 1):
        for x in range(cx0, cx1 + 1):
            in_corner = y > cy1 - CORNER and (x < cx0 + CORNER or x > cx1 - CORNER)
            if not in_corner and px[x, y] != (0, 0, 0, 255):
                centre_bad += 1
            if in_corner and px[x, y][3] != 255:
                centre_bad += 1
    need(100000 <= zero <= 110000, "fully transparent pixels: %d" % zero)
    need(24000 <= part <= 32000, "partly transparent pixels: %d" % part)
    need(dirty == 0, "transparent pixels with colour: %d" % dirty)
    need(above == 0, "visible pixels above y 90 outside the emblem: %d" % above)
    need(centre_bad == 0, "centre pixels not black/opaque: %d" % centre_bad)
    band_ok = all(px[x, y][3] == 255 for y in range(BAND[1], BAND[3] + 1) for x in range(BAND[0], BAND[2] + 1))
    need(band_ok, "brown band opaque")
    for name, (gx, gy) in (("minimize", GLYPH_MIN), ("close", GLYPH_CLOSE)):
        ok = all(px[x, y][3] == 255 for y in range(gy, gy + GLYPH) for x in range(gx, gx + GLYPH))
        need(ok, "%s glyph square opaque" % name)
    emblem_top = sum(1 for y in range(0, 90) for x in range(EMBLEM_X[0], EMBLEM_X[1] + 1) if px[x, y][3] == 255)
    need(emblem_top > 5000, "opaque emblem pixels above y 90: %d" % emblem_top)
    for side, xs in (("left", range(0, 53)), ("right", range(933, 986))):
        n = sum(1 for y in range(200, 371) for x in xs if 0 < px[x, y][3] < 255)
        need(n > 1000, "%s lantern glow pixels: %d" % (side, n))

    lum = {}
    for kind in ("close", "minimize"):
        for state in ("normal", "hover"):
            p = os.path.join(BRAND, "%s_%s.bmp" % (kind, state))
            raw = open(p, "rb").read()
            bf, = struct.unpack_from("<2s", raw, 0)
            hsz, bw, bh, planes, bits, comp = struct.unpack_from("<IiiHHI", raw, 14)
            need(bf == b"BM" and hsz == 40 and (bw, bh) == (20, 20) and bits == 24 and comp == 0,
                 "%s: BM, 40-byte header, 20x+20, 24 bpp, BI_RGB" % os.path.basename(p))
            im = Image.open(p)
            need((0, 255, 0) not in set(im.convert("RGB").getdata()), "%s has no key green" % os.path.basename(p))
            lum[kind, state] = luminance(im)
    for kind in ("close", "minimize"):
        ratio = lum[kind, "hover"] / lum[kind, "normal"]
        need(ratio >= 1.25, "%s hover/normal luminance %.2f" % (kind, ratio))

    raw = open(os.path.join(BRAND, "icon.ico"), "rb").read()
    _, typ, count = struct.unpack_from("<HHH", raw, 0)
    iw, ih, _, _, planes, bits, size, off = struct.unpack_from("<BBBBHHII", raw, 6)
    hsz, dw, dh, _, dbits, comp = struct.unpack_from("<IiiHHI", raw, off)
    alphas = raw[off + 40 + 3: off + 40 + 48 * 48 * 4: 4]
    need(typ == 1 and count == 1 and (iw, ih, bits) == (48, 48, 32) and hsz == 40 and (dw, dh) == (48, 96)
         and dbits == 32 and comp == 0 and size == 40 + 48 * 48 * 4 + 8 * 48,
         "icon.ico: one 48x48 32-bit DIB with AND mask")
    need(set(alphas) == {255}, "icon fully opaque")

    s_ = Image.open(os.path.join(RES, "sample.png"))
    need(s_.size == (556, 397) and s_.mode == "RGBA", "sample.png 556x397 RGBA")
    t = Image.open(os.path.join(RES, "strip.png"))
    need(t.size == (94, 27) and t.mode == "RGB" and t.getcolors() == [(94 * 27, (79, 8, 11))],
         "strip.png 94x27 RGB, even (79, 8, 11)")
    return 1 if bad else 0


if __name__ == "__main__":
    if "--check" in sys.argv[1:]:
        sys.exit(check())
    build()
    sys.exit(check())
