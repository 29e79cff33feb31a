#!/usr/bin/env python3
"""Draws the desktop shell's bitmap assets into assets/.

The pin, "more" and copy icons and the four built-in chat backgrounds are our
own drawings, rasterised here with signed-distance shapes (no image library
needed). Run again only to change them; the PNGs are kept in the repository.
"""
import math
import os
import random
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# --- PNG output --------------------------------------------------------------

def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, pixels, alpha):
    """pixels: list of rows of (r, g, b[, a]) floats in 0..1."""
    channels = 4 if alpha else 3
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for px in row:
            for c in range(channels):
                raw.append(max(0, min(255, int(round(px[c] * 255)))))
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) \
        + png_chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


# --- shapes as signed distances ----------------------------------------------

def sd_circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def sd_segment(x, y, ax, ay, bx, by, r):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    h = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * h, py - dy * h) - r


def sd_round_rect(x, y, cx, cy, hw, hh, r):
    qx = abs(x - cx) - hw + r
    qy = abs(y - cy) - hh + r
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def coverage(d, aa=0.75):
    return max(0.0, min(1.0, 0.5 - d / aa))


def icon(size, shapes):
    """shapes: list of (sdf(x, y) -> distance, (r, g, b, a)); later shapes paint over earlier ones."""
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            r = g = b = a = 0.0
            # 4 x 4 supersampling keeps the small icons smooth
            for sj in range(4):
                for si in range(4):
                    x = i + (si + 0.5) / 4
                    y = j + (sj + 0.5) / 4
                    sr = sg = sb = sa = 0.0
                    for fn, (cr, cg, cb, ca) in shapes:
                        cov = 1.0 if fn(x, y) <= 0 else 0.0
                        k = cov * ca
                        sr = cr * k + sr * (1 - k)
                        sg = cg * k + sg * (1 - k)
                        sb = cb * k + sb * (1 - k)
                        sa = k + sa * (1 - k)
                    r += sr
                    g += sg
                    b += sb
                    a += sa
            a /= 16
            if a > 0:
                row.append((r / 16 / a, g / 16 / a, b / 16 / a, a))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def hexcolor(text, alpha=1.0):
    v = int(text, 16)
    return ((v >> 16 & 255) / 255, (v >> 8 & 255) / 255, (v & 255) / 255, alpha)


# --- icons -------------------------------------------------------------------

def pin(color, size=36):
    s = size / 24.0
    c = hexcolor(color)

    def head(x, y):  # a tilted pin head: rounded body rotated 45 degrees
        u, v = (x - 13.5 * s + y - 10.5 * s) / math.sqrt(2), (y - 10.5 * s - (x - 13.5 * s)) / math.sqrt(2)
        return sd_round_rect(u, v, 0, 0, 3.2 * s, 6.2 * s, 1.6 * s)

    def collar(x, y):
        u, v = (x - 11.0 * s + y - 13.0 * s) / math.sqrt(2), (y - 13.0 * s - (x - 11.0 * s)) / math.sqrt(2)
        return sd_round_rect(u, v, 0, 0, 6.8 * s, 1.3 * s, 1.0 * s)

    def needle(x, y):
        return sd_segment(x, y, 10.5 * s, 13.5 * s, 4.5 * s, 19.5 * s, 1.0 * s)

    return icon(size, [(head, c), (collar, c), (needle, c)])


def more_three(size=48):
    c = hexcolor("5F6368")
    s = size / 24.0
    return icon(size, [(lambda x, y, cx=cx: sd_circle(x, y, cx * s, 12 * s, 2.0 * s), c) for cx in (5, 12, 19)])


def copy_icon(size=28):
    c = hexcolor("737373")
    s = size / 14.0

    def back(x, y):
        return abs(sd_round_rect(x, y, 5.2 * s, 5.2 * s, 3.6 * s, 3.6 * s, 1.2 * s)) - 0.55 * s

    def front_fill(x, y):
        return sd_round_rect(x, y, 8.8 * s, 8.8 * s, 3.9 * s, 3.9 * s, 1.3 * s)

    def front(x, y):
        return abs(sd_round_rect(x, y, 8.8 * s, 8.8 * s, 3.6 * s, 3.6 * s, 1.2 * s)) - 0.55 * s

    white = (1, 1, 1, 1)
    return icon(size, [(back, c), (front_fill, white), (front, c)])


# --- backgrounds ---------------------------------------------------------------

W, H = 800, 600


def lock_badge(size=136):
    """The lock screen's picture: a padlock on a pale blue disc."""
    s = size / 136.0
    disc = hexcolor("E8F0FF")
    blue = hexcolor("1E6FFF")
    white = hexcolor("FFFFFF")
    cx = 68 * s

    def shackle(x, y):  # an arch of stroke 8 above the body, open at the bottom
        r = 20 * s
        top = 58 * s
        if y <= top:
            d = abs(math.hypot(x - cx, y - top) - r)
        else:
            d = min(abs(x - (cx - r)), abs(x - (cx + r))) if y <= 76 * s else 1e9
        return d - 4.5 * s

    def body(x, y):
        return sd_round_rect(x, y, cx, 84 * s, 30 * s, 22 * s, 7 * s)

    def keyhole(x, y):
        return min(sd_circle(x, y, cx, 80 * s, 5.5 * s), sd_round_rect(x, y, cx, 90 * s, 2.6 * s, 8 * s, 2.4 * s))

    return icon(size, [(lambda x, y: sd_circle(x, y, cx, cx, 66 * s), disc), (shackle, blue), (body, blue),
                       (keyhole, white)])


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def blank(top, bottom):
    return [[mix(top, bottom, j / (H - 1))] * W for j in range(H)]


def paint(img, sdf, color, alpha, box, soft=0.75):
    x0, y0, x1, y1 = (max(0, int(box[0])), max(0, int(box[1])), min(W, int(box[2]) + 1), min(H, int(box[3]) + 1))
    for j in range(y0, y1):
        row = img[j]
        if isinstance(row, list) and len(row) == W and row is not None:
            pass
        new_row = list(row)
        for i in range(x0, x1):
            k = coverage(sdf(i + 0.5, j + 0.5), soft) * alpha
            if k > 0:
                new_row[i] = mix(new_row[i], color, k)
        img[j] = new_row


def rgb(text):
    return hexcolor(text)[:3]


def sky_doodle():
    rnd = random.Random(11)
    img = blank(rgb("BFE0FB"), rgb("EEF7FF"))
    for cx, cy, r in [(140, 120, 46), (190, 105, 60), (250, 125, 44), (560, 210, 38), (610, 190, 54), (665, 214, 36),
                      (330, 430, 40), (380, 410, 56), (440, 436, 40)]:
        paint(img, lambda x, y, cx=cx, cy=cy, r=r: sd_circle(x, y, cx, cy, r), (1, 1, 1), 0.85,
              (cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2), soft=6)
    for _ in range(26):  # little doodled rings and crosses
        cx, cy, r = rnd.uniform(20, W - 20), rnd.uniform(20, H - 20), rnd.uniform(5, 11)
        if rnd.random() < 0.5:
            paint(img, lambda x, y, cx=cx, cy=cy, r=r: abs(sd_circle(x, y, cx, cy, r)) - 1.1, (1, 1, 1), 0.7,
                  (cx - r - 3, cy - r - 3, cx + r + 3, cy + r + 3))
        else:
            for a, b in (((-r, 0), (r, 0)), ((0, -r), (0, r))):
                paint(img, lambda x, y, cx=cx, cy=cy, a=a, b=b: sd_segment(x, y, cx + a[0], cy + a[1], cx + b[0],
                                                                            cy + b[1], 1.1),
                      (1, 1, 1), 0.7, (cx - r - 3, cy - r - 3, cx + r + 3, cy + r + 3))
    return img


def mountains_lake():
    img = blank(rgb("F6D9B8"), rgb("CFE3EF"))
    horizon = 360
    ridges = [(rgb("8FB3C9"), 250, 60, 0.011, 1.3), (rgb("5E8FA8"), 290, 48, 0.017, 0.4), (rgb("3F6F86"), 320, 30, 0.029, 2.2)]
    for color, base, amp, freq, phase in ridges:
        def height(x, base=base, amp=amp, freq=freq, phase=phase):
            return base - amp * (math.sin(x * freq + phase) * 0.7 + math.sin(x * freq * 2.3 + phase * 1.7) * 0.3)
        for j in range(0, horizon):
            row = list(img[j])
            for i in range(W):
                d = height(i) - j
                k = max(0.0, min(1.0, 0.5 - d))
                if k > 0:
                    row[i] = mix(row[i], color, k)
            img[j] = row
    water_top, water_bottom = rgb("A9C8D8"), rgb("6E98AE")
    for j in range(horizon, H):
        mirror = img[max(0, 2 * horizon - j - 1)]
        t = (j - horizon) / (H - horizon)
        row = []
        for i in range(W):
            ripple = 0.08 * math.sin(j * 0.9 + i * 0.02)
            base = mix(water_top, water_bottom, t)
            row.append(mix(base, mirror[i], max(0.0, 0.45 - 0.35 * t + ripple)))
        img[j] = row
    return img


def rain_window():
    rnd = random.Random(7)
    img = blank(rgb("2F3B4C"), rgb("4A5A6E"))
    for _ in range(40):  # soft lights behind the glass
        cx, cy, r = rnd.uniform(0, W), rnd.uniform(0, H), rnd.uniform(14, 40)
        color = rnd.choice([rgb("F2C46D"), rgb("9FC3E7"), rgb("E89A7A")])
        paint(img, lambda x, y, cx=cx, cy=cy, r=r: sd_circle(x, y, cx, cy, r), color, 0.16,
              (cx - r - 8, cy - r - 8, cx + r + 8, cy + r + 8), soft=10)
    for _ in range(260):  # rain streaks
        x, y, length = rnd.uniform(0, W), rnd.uniform(0, H), rnd.uniform(14, 46)
        dx = length * 0.18
        paint(img, lambda px, py, x=x, y=y, dx=dx, length=length: sd_segment(px, py, x, y, x - dx, y + length, 0.6),
              rgb("C9D6E3"), 0.35, (x - dx - 3, y - 3, x + 3, y + length + 3))
    for _ in range(70):  # drops on the pane
        cx, cy, r = rnd.uniform(0, W), rnd.uniform(0, H), rnd.uniform(2, 5)
        paint(img, lambda x, y, cx=cx, cy=cy, r=r: sd_circle(x, y, cx, cy, r), rgb("DDE6EF"), 0.45,
              (cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2), soft=1.5)
    return img


def star_sea():
    rnd = random.Random(3)
    img = blank(rgb("0B1330"), rgb("1E2F5C"))
    horizon = 400
    for j in range(horizon - 60, horizon + 20):  # glow over the horizon
        t = 1 - abs(j - horizon) / 60
        img[j] = [mix(px, rgb("4B5FA0"), 0.35 * max(0.0, t)) for px in img[j]]
    for j in range(horizon, H):
        t = (j - horizon) / (H - horizon)
        img[j] = [mix(rgb("18264D"), rgb("0A1128"), t)] * W
    for _ in range(220):
        cx, cy, r = rnd.uniform(0, W), rnd.uniform(0, horizon - 10), rnd.uniform(0.5, 1.8)
        paint(img, lambda x, y, cx=cx, cy=cy, r=r: sd_circle(x, y, cx, cy, r), (1, 1, 1), rnd.uniform(0.5, 1.0),
              (cx - 3, cy - 3, cx + 3, cy + 3))
        if cy < horizon - 40 and rnd.random() < 0.5:  # its shimmer on the water
            my = 2 * horizon - cy
            if my < H:
                paint(img, lambda x, y, cx=cx, my=my: sd_segment(x, y, cx - 3, my, cx + 3, my, 0.5), (1, 1, 1), 0.25,
                      (cx - 5, my - 2, cx + 5, my + 2))
    # a small boat on the water
    bx, by = 520, horizon + 70
    paint(img, lambda x, y: max(sd_round_rect(x, y, bx, by, 46, 9, 8), -(y - by + 0.0) - 9), rgb("05091A"), 1.0,
          (bx - 50, by - 12, bx + 50, by + 12))
    paint(img, lambda x, y: sd_segment(x, y, bx, by - 8, bx, by - 62, 1.2), rgb("05091A"), 1.0, (bx - 3, by - 64, bx + 3, by - 6))
    paint(img, lambda x, y: max(x - bx - 30 * (1 - (by - 10 - y) / 50) if y <= by - 10 else 1e9, bx + 2 - x,
                                by - 60 - y), rgb("C8D2F0"), 0.85, (bx, by - 62, bx + 32, by - 8))
    return img


def main():
    write_png(os.path.join(ROOT, "assets/icons/pin_default.png"), 36, 36, pin("8A8A8F"), True)
    write_png(os.path.join(ROOT, "assets/icons/pin_activate.png"), 36, 36, pin("3D8FED"), True)
    write_png(os.path.join(ROOT, "assets/icons/more_three.png"), 48, 48, more_three(), True)
    write_png(os.path.join(ROOT, "assets/images/profile/copy.png"), 28, 28, copy_icon(), True)
    write_png(os.path.join(ROOT, "assets/icons/setting_lock.png"), 136, 136, lock_badge(), True)
    write_png(os.path.join(ROOT, "assets/icons/desktop/chat_bg.png"), W, H, sky_doodle(), False)
    write_png(os.path.join(ROOT, "assets/images/chat_bg/chat-bg2.png"), W, H, mountains_lake(), False)
    write_png(os.path.join(ROOT, "assets/images/chat_bg/chat-bg3.png"), W, H, rain_window(), False)
    write_png(os.path.join(ROOT, "assets/images/chat_bg/chat-bg4.png"), W, H, star_sea(), False)


if __name__ == "__main__":
    main()
