#!/usr/bin/python3
"""Draws the images stored in the game: the main atlas, the title atlas, the
player trail strip and the dashed line, as 8-bit RGBA PNG files in assets/art/.

    /usr/bin/python3 tools/make-art.py --font LeagueGothic_400Regular.ttf [--out DIR]

The title lettering is League Gothic, read only here (the font file is not
part of the repository); everything else is drawn from geometry. The output is
the same bytes on every run. PNG pixels are straight (not premultiplied)
alpha; fully transparent pixels are stored as 0, 0, 0, 0.
"""

import argparse
import math
import os
import struct
import sys
import zlib

# [SECTION] Coverage masks

# A mask is a flat list of floats in [0, 1], row by row, with its size.


class Mask:
    def __init__(self, w, h, data=None):
        self.w = w
        self.h = h
        self.data = data if data is not None else [0.0] * (w * h)

    def combine(self, other, op):
        return Mask(self.w, self.h, [op(a, b) for a, b in zip(self.data, other.data)])

    def union(self, other):
        return self.combine(other, max)

    def shifted(self, dx, dy):
        """Moved by whole pixels; what leaves the canvas is lost."""
        out = [0.0] * (self.w * self.h)
        for y in range(self.h):
            sy = y - dy
            if 0 <= sy < self.h:
                for x in range(self.w):
                    sx = x - dx
                    if 0 <= sx < self.w:
                        out[y * self.w + x] = self.data[sy * self.w + sx]
        return Mask(self.w, self.h, out)

    def blurred(self, radius):
        """Box blur of the given radius, run twice (close to a soft Gaussian)."""
        d = self.data
        for _ in range(2):
            d = _box_pass(d, self.w, self.h, radius, True)
            d = _box_pass(d, self.w, self.h, radius, False)
        return Mask(self.w, self.h, d)


def _box_pass(d, w, h, r, horizontal):
    out = [0.0] * (w * h)
    n = 2 * r + 1
    lines, length = (h, w) if horizontal else (w, h)
    for line in range(lines):
        if horizontal:
            idx = [line * w + i for i in range(length)]
        else:
            idx = [i * w + line for i in range(length)]
        vals = [d[i] for i in idx]
        acc = 0.0
        pref = [0.0]
        for v in vals:
            acc += v
            pref.append(acc)
        for i in range(length):
            lo = max(0, i - r)
            hi = min(length, i + r + 1)
            out[idx[i]] = (pref[hi] - pref[lo]) / n
    return out


def fill(w, h, polygons):
    """Exact-area anti-aliased coverage of closed polygons: the signed area
    each contour sweeps is summed, so holes run the other way round and
    overlapping contours of the same direction saturate at 1. Polygons are
    lists of (x, y) in pixel units with x inside [0, w]; y may leave [0, h]."""
    stride = w + 2
    acc = [0.0] * (stride * h + 2)
    for poly in polygons:
        n = len(poly)
        for i in range(n):
            _accumulate_line(acc, stride, w, h, poly[i], poly[(i + 1) % n])
    data = [0.0] * (w * h)
    for y in range(h):
        s = 0.0
        row = y * stride
        for x in range(w):
            s += acc[row + x]
            a = abs(s)
            data[y * w + x] = 1.0 if a > 1.0 else a
    return Mask(w, h, data)


def _accumulate_line(acc, stride, w, h, p0, p1):
    x0, y0 = p0
    x1, y1 = p1
    if not (-1e-6 <= x0 <= w + 1e-6 and -1e-6 <= x1 <= w + 1e-6):
        raise ValueError("shape leaves the canvas: x %.3f, %.3f of width %d" % (x0, x1, w))
    x0 = min(max(x0, 0.0), float(w))
    x1 = min(max(x1, 0.0), float(w))
    if y0 == y1:
        return
    if y0 < y1:
        direction = 1.0
    else:
        direction = -1.0
        x0, y0, x1, y1 = x1, y1, x0, y0
    dxdy = (x1 - x0) / (y1 - y0)
    x = x0
    if y0 < 0.0:
        x -= y0 * dxdy
    for y in range(max(int(math.floor(y0)), 0), min(h, int(math.ceil(y1)))):
        row = y * stride
        dy = min(y + 1.0, y1) - max(float(y), y0)
        xnext = x + dxdy * dy
        d = dy * direction
        xa, xb = (x, xnext) if x < xnext else (xnext, x)
        xa_floor = math.floor(xa)
        xai = int(xa_floor)
        xbi = int(math.ceil(xb))
        if xbi <= xai + 1:
            xmf = 0.5 * (x + xnext) - xa_floor
            acc[row + xai] += d - d * xmf
            acc[row + xai + 1] += d * xmf
        else:
            s = 1.0 / (xb - xa)
            xaf = xa - xa_floor
            a0 = 0.5 * s * (1.0 - xaf) ** 2
            xbf = xb - xbi + 1.0
            am = 0.5 * s * xbf * xbf
            acc[row + xai] += d * a0
            if xbi == xai + 2:
                acc[row + xai + 1] += d * (1.0 - a0 - am)
            else:
                a1 = s * (1.5 - xaf)
                acc[row + xai + 1] += d * (a1 - a0)
                for xi in range(xai + 2, xbi - 1):
                    acc[row + xi] += d * s
                a2 = a1 + (xbi - xai - 3) * s
                acc[row + xbi - 1] += d * (1.0 - a2 - am)
            acc[row + xbi] += d * am
        x = xnext


# [SECTION] Shapes

def arc(cx, cy, rx, ry, a0, a1, steps=None):
    """Points on an elliptic arc from angle a0 to a1 (radians, y down)."""
    if steps is None:
        steps = max(8, int(abs(a1 - a0) * max(rx, ry) * 1.5))
    return [(cx + rx * math.cos(a0 + (a1 - a0) * i / steps),
             cy + ry * math.sin(a0 + (a1 - a0) * i / steps)) for i in range(steps + 1)]


def ellipse(cx, cy, rx, ry):
    return arc(cx, cy, rx, ry, 0.0, 2.0 * math.pi)[:-1]


def circle(cx, cy, r):
    return ellipse(cx, cy, r, r)


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def rounded_rect(x0, y0, x1, y1, r):
    h = math.pi / 2
    pts = []
    pts += arc(x1 - r, y0 + r, r, r, -h, 0.0)
    pts += arc(x1 - r, y1 - r, r, r, 0.0, h)
    pts += arc(x0 + r, y1 - r, r, r, h, 2 * h)
    pts += arc(x0 + r, y0 + r, r, r, 2 * h, 3 * h)
    return pts


def quad_bezier(p0, p1, p2, t):
    u = 1.0 - t
    return (u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
            u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1])


def tongue(base, ctrl, tip, width, steps=40, power=0.85):
    """A flame tongue: a band along a quadratic curve from base to tip whose
    half-width falls from `width` at the base to nothing at the tip."""
    left, right = [], []
    for i in range(steps + 1):
        t = i / steps
        p = quad_bezier(base, ctrl, tip, t)
        q = quad_bezier(base, ctrl, tip, min(1.0, t + 1e-3))
        r = quad_bezier(base, ctrl, tip, max(0.0, t - 1e-3))
        tx, ty = q[0] - r[0], q[1] - r[1]
        ln = math.hypot(tx, ty) or 1.0
        nx, ny = -ty / ln, tx / ln
        hw = width * (1.0 - t) ** power
        left.append((p[0] + nx * hw, p[1] + ny * hw))
        right.append((p[0] - nx * hw, p[1] - ny * hw))
    return left + right[::-1]


# [SECTION] Canvas

class Canvas:
    """Premultiplied float RGBA; painting composites source-over."""

    def __init__(self, w, h):
        self.w = w
        self.h = h
        self.px = [(0.0, 0.0, 0.0, 0.0)] * (w * h)

    def paint(self, mask, colour):
        """colour: (r, g, b, a) or a function (x, y) -> (r, g, b, a), evaluated
        at pixel centres, in straight alpha."""
        const = not callable(colour)
        for y in range(self.h):
            for x in range(self.w):
                i = y * self.w + x
                m = mask.data[i]
                if m <= 0.0:
                    continue
                r, g, b, a = colour if const else colour(x + 0.5, y + 0.5)
                a *= m
                if a <= 0.0:
                    continue
                dr, dg, db, da = self.px[i]
                k = 1.0 - a
                self.px[i] = (r * a + dr * k, g * a + dg * k, b * a + db * k, a + da * k)

    def blit(self, src, ox, oy):
        for y in range(src.h):
            row = (oy + y) * self.w + ox
            self.px[row:row + src.w] = src.px[y * src.w:(y + 1) * src.w]

    def rgba_bytes(self):
        out = bytearray()
        for r, g, b, a in self.px:
            a8 = _q(a)
            if a8 == 0:
                out += b"\0\0\0\0"
                continue
            inv = 1.0 / a
            out += bytes((_q(r * inv), _q(g * inv), _q(b * inv), a8))
        return bytes(out)


def _q(v):
    v = int(round(v * 255.0))
    return 0 if v < 0 else 255 if v > 255 else v


def lerp(a, b, t):
    return a + (b - a) * t


def lerp3(c0, c1, t):
    return tuple(lerp(a, b, t) for a, b in zip(c0, c1))


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def smoothstep(e0, e1, v):
    t = clamp01((v - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def grey(v, a=1.0):
    return (v, v, v, a)


# [SECTION] PNG

def write_png(path, w, h, rgba):
    """8-bit RGBA, no ancillary chunks, deterministic. Every row unfiltered
    and the data deflated at level 1: the game decodes these at start-up,
    and this decodes about ten times faster than per-row filters at level 9
    for twice the bytes."""
    stride = w * 4
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        raw += rgba[y * stride:(y + 1) * stride]

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 1))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)
    return len(png)


# [SECTION] Main atlas art

YELLOW = (1.0, 0.88, 0.16)
ORANGE = (1.0, 0.52, 0.08)
RED = (0.92, 0.10, 0.06)


def warm_gradient(t):
    """Yellow through orange to red, t in [0, 1]."""
    t = clamp01(t)
    if t < 0.5:
        return lerp3(YELLOW, ORANGE, t * 2.0)
    return lerp3(ORANGE, RED, (t - 0.5) * 2.0)


WEDGE_THIN = 7.0   # height of the power-bar wedge at its left end


def wedge_top(w, h, x):
    """The wedge's flat bottom is the image's bottom; its top edge rises from
    WEDGE_THIN high at the left to the full height at the right."""
    return (h - WEDGE_THIN) * (1.0 - x / w)


def wedge(w, h):
    return fill(w, h, [[(0.0, wedge_top(w, h, 0.0)), (w, 0.0), (w, h), (0.0, h)]])


def power_bar(w, h, shade):
    """shade(x) -> base rgb; a light band along the top edge and a darker
    lower part make the wedge read as a bevelled bar."""
    c = Canvas(w, h)

    def colour(x, y):
        top = wedge_top(w, h, x)
        depth = max(0.0, y - top)
        lift = 0.28 * (1.0 - smoothstep(0.0, 3.5, depth))
        k = 1.0 - 0.22 * smoothstep(0.55, 1.0, depth / max(h - top, 1.0))
        r, g, b = shade(x)
        return (clamp01(r * k + lift), clamp01(g * k + lift), clamp01(b * k + lift), 1.0)

    c.paint(wedge(w, h), colour)
    return c


def power_bar_shadow(w, h):
    c = Canvas(w, h)
    c.paint(wedge(w, h), grey(0.055))
    return c


def pickup_text_lines(w, h):
    c = Canvas(w, h)
    slant = math.tan(math.radians(12.0))
    bar_h = 19.0
    tops = [2.0, 29.0, 56.0, 83.0]
    lefts = [44.0, 12.0, 28.0, 60.0]   # left end of each bar at its bottom
    right = 116.0                       # right end of each bar at its bottom
    bars = []
    for top, left in zip(tops, lefts):
        bottom = top + bar_h
        dx = bar_h * slant
        bars.append([(left + dx, top), (right + dx, top), (right, bottom), (left, bottom)])
    shape = fill(w, h, bars)
    shadow = shape.shifted(4, 4).blurred(1)
    c.paint(shadow, (0.0, 0.0, 0.0, 0.8))

    # A little shading across each bar: lighter at its top.
    def colour(x, y):
        for top in tops:
            if top - 1.0 <= y <= top + bar_h + 1.0:
                v = 1.0 - 0.16 * clamp01((y - top) / bar_h)
                return grey(v)
        return grey(1.0)

    c.paint(shape, colour)
    return c


# Flame frames: one teardrop of fire around the player (the round part sits
# on the player, 31 pixels above the bottom edge) with licking tongues
# towards the top. Each frame varies sway and tongue lengths.
FLAME_FRAMES = {
    # name: (height, sway, left tongue tip, right tongue tip, core height)
    "PlayerFlame": (104, 0.0, (12.0, 18.0), (49.0, 10.0), 0.55),
    "PlayerFlame1": (100, 3.0, (9.0, 22.0), (52.0, 16.0), 0.52),
    "PlayerFlame2": (95, -3.0, (13.0, 14.0), (50.0, 22.0), 0.50),
    "PlayerFlame3": (89, 4.5, (8.0, 16.0), (54.0, 12.0), 0.47),
}


def flame(w, h, name):
    height, sway, ltip, rtip, core_frac = FLAME_FRAMES[name]
    assert height == h
    c = Canvas(w, h)
    cx, cy = w / 2.0, h - 31.0
    radius = 29.5
    tip = (cx + sway, 1.0)
    outer_polys = [
        circle(cx, cy, radius),
        tongue((cx, cy), (cx - sway * 2.5, cy * 0.55), tip, radius * 0.92, power=1.1),
        tongue((cx - 13.0, cy - 6.0), (cx - 27.0, (cy + ltip[1]) * 0.5), ltip, 10.0),
        tongue((cx + 13.0, cy - 6.0), (cx + 27.0, (cy + rtip[1]) * 0.5), rtip, 10.0),
    ]
    outer = None
    for p in outer_polys:
        m = fill(w, h, [p])
        outer = m if outer is None else outer.union(m)
    core_tip = (cx + sway * 0.6, cy - (cy - 1.0) * core_frac - 8.0)
    core = fill(w, h, [circle(cx, cy + 1.0, 20.0)]).union(
        fill(w, h, [tongue((cx, cy), (cx - sway * 1.5, (cy + core_tip[1]) * 0.5), core_tip, 18.0, power=1.0)]))
    core = core.blurred(2)

    def colour(x, y):
        # Fade out gently towards the very tip of the flame.
        fade = smoothstep(0.0, 22.0, y)
        k = core.data[min(int(y), h - 1) * w + min(int(x), w - 1)]
        v = lerp(1.0, 0.62, k)
        return (v, v, v, 0.55 + 0.45 * fade)

    c.paint(outer, colour)
    return c


def goal_line(w, h):
    c = Canvas(w, h)
    hp = math.pi / 2
    pts = [(44.0, 0.0), (22.0, 0.0)]
    pts += arc(22.0, 22.0, 22.0, 22.0, -hp, -2 * hp)[1:]
    pts += arc(22.0, h - 22.0, 22.0, 22.0, 2 * hp, hp)
    pts += [(44.0, h), (44.0, h - 4.0), (22.0, h - 4.0)]
    pts += arc(22.0, h - 22.0, 18.0, 18.0, hp, 2 * hp)[1:]
    pts += arc(22.0, 22.0, 18.0, 18.0, 2 * hp, 3 * hp)
    pts += [(44.0, 4.0)]
    c.paint(fill(w, h, [pts]), grey(1.0))
    return c


def goal_gradient(w, h):
    c = Canvas(w, h)
    full = fill(w, h, [rect(0.0, 0.0, w, h)])
    c.paint(full, lambda x, y: (1.0, 1.0, 1.0, (1.0 - x / w) ** 1.6))
    return c


def blob(w, h):
    c = Canvas(w, h)
    full = fill(w, h, [rect(0.0, 0.0, w, h)])
    cx, cy = w / 2.0, h / 2.0

    def colour(x, y):
        r = math.hypot(x - cx, y - cy)
        return (1.0, 1.0, 1.0, 1.0 - smoothstep(4.0, 15.5, r))

    c.paint(full, colour)
    return c


def ray_exit(poly, cx, cy, dx, dy):
    """Distance from (cx, cy) along the unit direction to where it leaves the
    polygon (the farthest crossing)."""
    best = 0.0
    n = len(poly)
    for i in range(n):
        ax, ay = poly[i]
        bx, by = poly[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        den = dx * ey - dy * ex
        if abs(den) < 1e-12:
            continue
        t = ((ax - cx) * ey - (ay - cy) * ex) / den
        u = ((ax - cx) * dy - (ay - cy) * dx) / den
        if t > 0.0 and 0.0 <= u <= 1.0:
            best = max(best, t)
    return best


def tube_shade(x, y, cx, cy, r_in, r_out, light, base=0.5, relief=0.3, facing_amount=0.2):
    """Brightness of a white tube bent round (cx, cy): a rounded profile
    across the tube between r_in and r_out and a brighter side towards
    `light` (a unit vector)."""
    dx, dy = x - cx, y - cy
    r = math.hypot(dx, dy) or 1.0
    u = clamp01((r - r_in) / max(r_out - r_in, 1e-6))
    across = math.sin(math.pi * (0.12 + 0.76 * u))
    facing = (dx * light[0] + dy * light[1]) / r
    return clamp01(base + relief * across + facing_amount * facing)


def unit(x, y):
    ln = math.hypot(x, y)
    return (x / ln, y / ln)


BODY_CENTRE = (14.0, 13.0)
BODY_RADIUS = 13.0
BODY_HOLE = 9.25


def player_body_top(w, h):
    """A ring whose outer edge runs out to a point at the bottom: the
    player's front (the body faces +y)."""
    c = Canvas(w, h)
    cx, cy = BODY_CENTRE
    r = BODY_RADIUS
    tip = (14.0, 29.7)
    theta = math.acos(r / (tip[1] - cy))
    down = math.pi / 2
    outer = arc(cx, cy, r, r, down + theta, down - theta + 2 * math.pi, 96) + [tip]
    inner = circle(cx, cy, BODY_HOLE)[::-1]
    shape = fill(w, h, [outer, inner])
    light = unit(-0.35, -1.0)

    def colour(x, y):
        dx, dy = unit(x - cx, y - cy)
        r_out = ray_exit(outer, cx, cy, dx, dy)
        return grey(tube_shade(x, y, cx, cy, BODY_HOLE, r_out, light, 0.5, 0.32, 0.2))

    c.paint(shape, colour)
    return c


def player_body_bottom(w, h):
    c = Canvas(w, h)
    cx, cy = BODY_CENTRE
    c.paint(fill(w, h, [circle(cx, cy, BODY_HOLE + 1.75)]), grey(0.24))
    return c


def arm_top(w, h, light_x):
    """An oval ring lit from above and from the side light_x points to."""
    c = Canvas(w, h)
    cx, cy = w / 2.0, h / 2.0
    rx, ry = 12.0, 9.0
    shape = fill(w, h, [ellipse(cx, cy, rx, ry), ellipse(cx, cy, 8.5, 5.5)[::-1]])
    light = unit(light_x, -0.7)

    def colour(x, y):
        # Shade on the oval squeezed onto a circle, so it reads as a bent tube.
        return grey(tube_shade(cx + (x - cx) / rx, cy + (y - cy) / ry, cx, cy,
                               0.64, 1.0, light, 0.48, 0.3, 0.26))

    c.paint(shape, colour)
    return c


def arm_bottom(w, h):
    c = Canvas(w, h)
    c.paint(fill(w, h, [ellipse(w / 2.0, h / 2.0, 10.0, 7.0)]), grey(0.24))
    return c


def arena_corner_back(w, h):
    c = Canvas(w, h)
    hp = math.pi / 2
    pts = [(0.0, 0.0), (w, 0.0), (w, 4.0)]
    pts += arc(w, h, 20.0, 20.0, -hp, -2 * hp)[1:-1]
    pts += [(4.0, h), (0.0, h)]
    c.paint(fill(w, h, [pts]), grey(1.0))
    return c


def arena_corner_line(w, h):
    c = Canvas(w, h)
    hp = math.pi / 2
    pts = arc(w, h, 22.0, 22.0, -hp, -2 * hp)
    pts += arc(w, h, 18.0, 18.0, -2 * hp, -hp)
    c.paint(fill(w, h, [pts]), grey(1.0))
    return c


def ball(w, h):
    c = Canvas(w, h)
    cx, cy, r = w / 2.0, h / 2.0, 11.5
    disc = fill(w, h, [circle(cx, cy, r)])
    light = (-0.45, -0.6, 0.66)
    ln = math.sqrt(sum(v * v for v in light))
    light = tuple(v / ln for v in light)

    def colour(x, y):
        nx, ny = (x - cx) / r, (y - cy) / r
        q = nx * nx + ny * ny
        nz = math.sqrt(1.0 - q) if q < 1.0 else 0.0
        diffuse = max(0.0, nx * light[0] + ny * light[1] + nz * light[2])
        # Reflection of the light about the normal, against the viewer (0, 0, 1).
        rz = 2.0 * diffuse * nz - light[2]
        shine = max(0.0, rz) ** 18
        v = 0.30 + 0.55 * diffuse + 0.35 * shine
        return grey(clamp01(v))

    c.paint(disc, colour)
    return c


MAIN_REGIONS = [
    ("PowerBarFront", 0, 0, 259, 41),
    ("PowerBarBack", 260, 0, 259, 41),
    ("PowerBarShadow", 520, 0, 259, 41),
    ("PickupTextLines", 780, 0, 125, 107),
    ("PlayerFlame1", 906, 0, 62, 100),
    ("PlayerFlame2", 0, 129, 62, 95),
    ("PlayerFlame", 63, 129, 62, 104),
    ("PlayerFlame3", 126, 129, 62, 89),
    ("GoalLine", 969, 0, 44, 128),
    ("GoalGradient", 189, 129, 40, 124),
    ("Blob", 230, 129, 32, 32),
    ("PlayerBodyTop", 263, 129, 28, 30),
    ("PlayerBodyBottom", 292, 129, 28, 30),
    ("PlayerLeftArmTop", 321, 129, 25, 19),
    ("PlayerRightArmTop", 347, 129, 25, 19),
    ("PlayerArmBottom", 373, 129, 25, 19),
    ("ArenaCornerBack", 399, 129, 24, 24),
    ("Ball", 424, 129, 24, 24),
    ("ArenaCornerLine", 449, 129, 22, 22),
]

MAIN_ART = {
    "PowerBarFront": lambda w, h: power_bar(w, h, lambda x: warm_gradient(x / w)),
    "PowerBarBack": lambda w, h: power_bar(w, h, lambda x: (0.3, 0.3, 0.31)),
    "PowerBarShadow": power_bar_shadow,
    "PickupTextLines": pickup_text_lines,
    "PlayerFlame": lambda w, h: flame(w, h, "PlayerFlame"),
    "PlayerFlame1": lambda w, h: flame(w, h, "PlayerFlame1"),
    "PlayerFlame2": lambda w, h: flame(w, h, "PlayerFlame2"),
    "PlayerFlame3": lambda w, h: flame(w, h, "PlayerFlame3"),
    "GoalLine": goal_line,
    "GoalGradient": goal_gradient,
    "Blob": blob,
    "PlayerBodyTop": player_body_top,
    "PlayerBodyBottom": player_body_bottom,
    # The left arm sits on the +x side of the body, the right arm on the -x
    # side; each is lit from its outer side.
    "PlayerLeftArmTop": lambda w, h: arm_top(w, h, 0.6),
    "PlayerRightArmTop": lambda w, h: arm_top(w, h, -0.6),
    "PlayerArmBottom": arm_bottom,
    "ArenaCornerBack": arena_corner_back,
    "Ball": ball,
    "ArenaCornerLine": arena_corner_line,
}


def main_atlas():
    atlas = Canvas(1024, 256)
    for name, x, y, w, h in MAIN_REGIONS:
        atlas.blit(MAIN_ART[name](w, h), x, y)
    return atlas


# [SECTION] Title atlas art

TITLE_REGIONS = [
    ("TitleText0", 0, 0, 586, 192, "Vyrant"),
    ("TitleText1", 0, 193, 529, 155, "Quorrel"),
]
# Where the title screen draws each word; the colour gradient runs over both
# words as they appear together on screen.
TITLE_SCREEN_POS = [(71, 38), (684, 38)]
TITLE_SCALE = 0.091           # pixels per font unit
TITLE_BASELINE = 137.0        # from the top of each region
TITLE_TRACKING = 30.0         # extra font units between letters
SHADOW_OFFSET = 5
SHADOW_COLOUR = (0.06, 0.02, 0.03, 0.85)


class TitleFont:
    def __init__(self, path):
        from fontTools.ttLib import TTFont
        self.font = TTFont(path, recalcTimestamp=False)
        self.glyphs = self.font.getGlyphSet()
        self.cmap = self.font.getBestCmap()
        self.kerning = self._read_kerning()

    def _read_kerning(self):
        """Pair adjustments (x advance of the first glyph) of the 'kern'
        feature, formats 1 and 2."""
        pairs = {}
        if "GPOS" not in self.font:
            return pairs
        gpos = self.font["GPOS"].table
        lookups = set()
        for fr in gpos.FeatureList.FeatureRecord:
            if fr.FeatureTag == "kern":
                lookups.update(fr.Feature.LookupListIndex)
        order = self.font.getGlyphOrder()
        for li in sorted(lookups):
            lookup = gpos.LookupList.Lookup[li]
            for st in lookup.SubTable:
                kind = lookup.LookupType
                if kind == 9:           # extension: the real subtable inside
                    kind, st = st.ExtensionLookupType, st.ExtSubTable
                if kind != 2:
                    continue
                cov = st.Coverage.glyphs
                if st.Format == 1:
                    for first, ps in zip(cov, st.PairSet):
                        for rec in ps.PairValueRecord:
                            v = getattr(rec.Value1, "XAdvance", 0) if rec.Value1 else 0
                            pairs.setdefault((first, rec.SecondGlyph), v)
                elif st.Format == 2:
                    cd1 = st.ClassDef1.classDefs
                    cd2 = st.ClassDef2.classDefs
                    for first in cov:
                        c1 = cd1.get(first, 0)
                        row = st.Class1Record[c1].Class2Record
                        for second in order:
                            c2 = cd2.get(second, 0)
                            v1 = row[c2].Value1
                            v = getattr(v1, "XAdvance", 0) if v1 else 0
                            if v:
                                pairs.setdefault((first, second), v)
        return pairs

    def outline(self, text, scale, x0, baseline):
        """Flattened contours of the text in pixel coordinates (y down)."""
        from fontTools.pens.recordingPen import DecomposingRecordingPen
        polys = []
        pen_x = 0.0
        names = [self.cmap[ord(ch)] for ch in text]
        for i, name in enumerate(names):
            rec = DecomposingRecordingPen(self.glyphs)
            self.glyphs[name].draw(rec)
            polys += _flatten(rec.value, lambda px, py, ox=pen_x:
                              (x0 + (ox + px) * scale, baseline - py * scale))
            pen_x += self.glyphs[name].width + TITLE_TRACKING
            if i + 1 < len(names):
                pen_x += self.kerning.get((name, names[i + 1]), 0)
        return polys

    def extent(self, text):
        """Ink box of the laid-out text in font units (y up): left, bottom,
        right, top."""
        from fontTools.pens.boundsPen import BoundsPen
        names = [self.cmap[ord(ch)] for ch in text]
        pen_x, box = 0.0, None
        for i, name in enumerate(names):
            bp = BoundsPen(self.glyphs)
            self.glyphs[name].draw(bp)
            if bp.bounds:
                b = (pen_x + bp.bounds[0], bp.bounds[1], pen_x + bp.bounds[2], bp.bounds[3])
                box = b if box is None else (min(box[0], b[0]), min(box[1], b[1]),
                                             max(box[2], b[2]), max(box[3], b[3]))
            pen_x += self.glyphs[name].width + TITLE_TRACKING
            if i + 1 < len(names):
                pen_x += self.kerning.get((name, names[i + 1]), 0)
        return box


def _flatten(ops, tf, steps=12):
    """Recording-pen operations to polygons; curves become short lines."""
    polys, cur, start = [], [], None
    last = None
    for op, args in ops:
        if op == "moveTo":
            if cur:
                polys.append(cur)
            last = args[0]
            start = last
            cur = [tf(*last)]
        elif op == "lineTo":
            last = args[0]
            cur.append(tf(*last))
        elif op == "qCurveTo":
            pts = list(args)
            if pts[-1] is None:           # a closed contour of only off-curve points
                pts = pts[:-1]
                implied = ((pts[-1][0] + pts[0][0]) / 2, (pts[-1][1] + pts[0][1]) / 2)
                last = implied
                cur = [tf(*implied)]
                pts.append(implied)
            on = pts[-1]
            offs = pts[:-1]
            for j, off in enumerate(offs):
                if j + 1 < len(offs):
                    nxt = ((off[0] + offs[j + 1][0]) / 2, (off[1] + offs[j + 1][1]) / 2)
                else:
                    nxt = on
                for k in range(1, steps + 1):
                    cur.append(tf(*quad_bezier(last, off, nxt, k / steps)))
                last = nxt
        elif op == "curveTo":
            p1, p2, p3 = args
            for k in range(1, steps + 1):
                t = k / steps
                u = 1 - t
                x = u ** 3 * last[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t ** 3 * p3[0]
                y = u ** 3 * last[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t ** 3 * p3[1]
                cur.append(tf(x, y))
            last = p3
        elif op in ("closePath", "endPath"):
            if cur:
                polys.append(cur)
            cur = []
            last = start
    if cur:
        polys.append(cur)
    return polys


def title_atlas(font_path):
    font = TitleFont(font_path)
    atlas = Canvas(1024, 512)
    words = []
    top = bottom = left = right = None   # screen-space ink box of both words
    for (name, rx, ry, w, h, text), (sx, sy) in zip(TITLE_REGIONS, TITLE_SCREEN_POS):
        lo, ink_bottom, hi, ink_top = font.extent(text)
        ink_w = (hi - lo) * TITLE_SCALE
        # Lettering and its blurred shadow must stay inside the region.
        if (TITLE_BASELINE - ink_top * TITLE_SCALE < 0.0
                or TITLE_BASELINE - ink_bottom * TITLE_SCALE + SHADOW_OFFSET + 2 > h):
            raise ValueError("%s does not fit its region" % text)
        # The words read as one line across the gap between the regions:
        # the first hugs the right side of its region, the second the left.
        if name == "TitleText0":
            x0 = w - SHADOW_OFFSET - 3.0 - ink_w
        else:
            x0 = 3.0
        x0 -= lo * TITLE_SCALE
        x0 = round(x0)
        words.append((name, rx, ry, w, h, text, sx, sy, x0))
        # The gradient runs from the letters' top to the baseline; descenders
        # and the tail of the Q carry on into the red.
        box = (sx + x0 + lo * TITLE_SCALE, sy + TITLE_BASELINE - ink_top * TITLE_SCALE,
               sx + x0 + hi * TITLE_SCALE, sy + TITLE_BASELINE)
        if top is None:
            left, top, right, bottom = box
        else:
            left, top = min(left, box[0]), min(top, box[1])
            right, bottom = max(right, box[2]), max(bottom, box[3])

    for name, rx, ry, w, h, text, sx, sy, x0 in words:
        c = Canvas(w, h)
        shape = fill(w, h, font.outline(text, TITLE_SCALE, x0, TITLE_BASELINE))
        shadow = shape.shifted(SHADOW_OFFSET, SHADOW_OFFSET).blurred(1)
        c.paint(shadow, SHADOW_COLOUR)

        def colour(x, y, sx=sx, sy=sy):
            u = (x + sx - left) / (right - left)
            v = (y + sy - top) / (bottom - top)
            t = 0.78 * u + 0.22 * v
            r, g, b = warm_gradient(t)
            # A faint sheen: the upper part of each letter a little lighter.
            lift = 0.10 * (1.0 - clamp01(v * 1.4))
            return (clamp01(r + lift), clamp01(g + lift), clamp01(b + lift), 1.0)

        c.paint(shape, colour)
        atlas.blit(c, rx, ry)
    return atlas


# [SECTION] Single images

def player_trail():
    w, h = 64, 8
    c = Canvas(w, h)
    edge = {0: 0.0, 1: 1.0 / 3.0, 2: 2.0 / 3.0}
    for y in range(h):
        for x in range(w):
            a = edge.get(min(x, w - 1 - x), 1.0)
            if a > 0.0:
                c.px[y * w + x] = (a, a, a, a)
    return c


def vert_line():
    w, h = 4, 16
    c = Canvas(w, h)
    c.paint(fill(w, h, [rounded_rect(0.0, 0.0, 4.0, 8.0, 1.5)]), grey(1.0))
    return c


# [SECTION] Entry

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--font", required=True, help="LeagueGothic_400Regular.ttf")
    ap.add_argument("--out", default=os.path.join(here, "..", "assets", "art"))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    images = [
        ("MainAtlas.png", main_atlas),
        ("TitleAtlas.png", lambda: title_atlas(args.font)),
        ("PlayerTrail.png", player_trail),
        ("VertLine.png", vert_line),
    ]
    for file_name, make in images:
        canvas = make()
        size = write_png(os.path.join(args.out, file_name), canvas.w, canvas.h, canvas.rgba_bytes())
        print("%-16s %4d x %-4d %6d bytes" % (file_name, canvas.w, canvas.h, size))
    return 0


if __name__ == "__main__":
    sys.exit(main())
