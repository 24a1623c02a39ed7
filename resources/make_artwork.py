#!/usr/bin/env python3
"""Draws Tesselora's icon (tesselora.ico) and crosshair cursor (crosshair.cur).

Run it after changing the artwork; its results are committed, so a build needs no Python.
The icon: a rounded tile with a blue-to-violet gradient, white capture-frame corners and an
orange marker dot. Every size is drawn from the vector description with 4x4 supersampling.
"""
import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
ICON_SIZES = (16, 20, 24, 32, 40, 48, 64, 96, 128, 256)
SS = 4  # supersampling per axis


def lerp(a, b, t):
    return a + (b - a) * t


def rounded_rect_cover(x, y, x0, y0, x1, y1, r):
    """True when (x, y) lies inside the rounded rectangle."""
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def icon_sample(u, v):
    """Colour (r, g, b, a) in 0..1 of the icon at unit coordinates (u, v)."""
    if not rounded_rect_cover(u, v, 0.04, 0.04, 0.96, 0.96, 0.2):
        return (0.0, 0.0, 0.0, 0.0)
    t = (u + v) / 2
    r, g, b = lerp(0.13, 0.46, t), lerp(0.47, 0.27, t), lerp(0.95, 0.86, t)
    # Capture-frame corners: four L shapes.
    w = 0.085
    a0, a1, arm = 0.22, 0.78, 0.2
    for (cx, cy, dx, dy) in ((a0, a0, 1, 1), (a1, a0, -1, 1), (a0, a1, 1, -1), (a1, a1, -1, -1)):
        in_h = (min(cx, cx + dx * arm) <= u <= max(cx, cx + dx * arm)) and abs(v - cy) <= w / 2
        in_v = (min(cy, cy + dy * arm) <= v <= max(cy, cy + dy * arm)) and abs(u - cx) <= w / 2
        if in_h or in_v:
            return (1.0, 1.0, 1.0, 1.0)
    if (u - 0.5) ** 2 + (v - 0.5) ** 2 <= 0.11 ** 2:
        return (1.0, 0.58, 0.16, 1.0)
    return (r, g, b, 1.0)


CURSOR_SIZES = (32, 40, 48, 56, 64, 80, 96, 128)  # the cursor size at 100 % to 400 %


def cursor_sample(x, y):
    """Crosshair on a 32x32 grid, hotspot (16, 16): white arms with a dark outline, open centre.
    Larger sizes draw the same grid scaled (x and y given in its units)."""
    c = 16.0
    arm_in, arm_out, half = 3.0, 15.0, 0.75
    def arm(px, py, outline):
        h = half + (1.0 if outline else 0.0)
        lo, hi = arm_in - (1.0 if outline else 0.0), arm_out + (1.0 if outline else 0.0)
        dx, dy = abs(px - c), abs(py - c)
        return (dy <= h and lo <= dx <= hi) or (dx <= h and lo <= dy <= hi)
    if arm(x, y, False):
        return (1.0, 1.0, 1.0, 1.0)
    if arm(x, y, True):
        return (0.0, 0.0, 0.0, 1.0)
    return (0.0, 0.0, 0.0, 0.0)


def render(size, sample, unit):
    """Rows of premultiplied-free RGBA bytes, top row first."""
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    fx = (px + (sx + 0.5) / SS)
                    fy = (py + (sy + 0.5) / SS)
                    r, g, b, a = sample(fx / size, fy / size) if unit else sample(fx, fy)
                    acc[0] += r * a; acc[1] += g * a; acc[2] += b * a; acc[3] += a
            n = SS * SS
            a = acc[3] / n
            if a > 0:
                col = [min(255, round(acc[i] / acc[3] * 255)) for i in range(3)]
            else:
                col = [0, 0, 0]
            row += bytes((col[0], col[1], col[2], round(a * 255)))
        rows.append(bytes(row))
    return rows


def png_bytes(size, rows):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib_bytes(size, rows):
    """32-bit BGRA DIB with its AND mask, bottom row first, as icon and cursor files hold it."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for r in reversed(rows):
        for i in range(0, len(r), 4):
            pixels += bytes((r[i + 2], r[i + 1], r[i], r[i + 3]))
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for r in reversed(rows):
        bits = bytearray(stride)
        for x in range(size):
            if r[x * 4 + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def write_group(path, kind, images):
    """images: list of (size, data, hotspot or None). kind 1 = icon, 2 = cursor."""
    out = bytearray(struct.pack("<HHH", 0, kind, len(images)))
    offset = 6 + 16 * len(images)
    for size, data, hotspot in images:
        dim = 0 if size >= 256 else size
        if kind == 1:
            planes, bits = 1, 32
        else:
            planes, bits = hotspot
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, planes, bits, len(data), offset)
        offset += len(data)
    for _, data, _ in images:
        out += data
    path.write_bytes(bytes(out))


def main():
    images = []
    for size in ICON_SIZES:
        rows = render(size, icon_sample, True)
        data = png_bytes(size, rows) if size >= 256 else dib_bytes(size, rows)
        images.append((size, data, None))
    write_group(HERE / "tesselora.ico", 1, images)
    cursors = []
    for size in CURSOR_SIZES:
        scale = size / 32
        rows = render(size, lambda x, y: cursor_sample(x / scale, y / scale), False)
        cursors.append((size, dib_bytes(size, rows), (size // 2, size // 2)))
    write_group(HERE / "crosshair.cur", 2, cursors)


if __name__ == "__main__":
    main()
