#!/usr/bin/env python3
"""Writes data/Textures/icons/Navigation.dds: the navigation bar's icon sheet, 128 x 64 pixels, 4 x 2 cells of
32 x 32, uncompressed 32-bit DDS. Cells, row by row: 0 centre (a target), 1 orbit (a ring with an arrow
head), 2 pan (a four-way cross), 3 zoom (a magnifier), 4 light direction (a sun with a ray), 5 brightness
(a half-filled disc), 6 ambient (a ring of dots), 7 empty. White shapes with soft edges on transparency,
so that the bar's tint shows. Run from the repository root; the file is committed."""
import math
import os
import struct
import sys

CELL = 32
COLS, ROWS = 4, 2


def dds(width, height, pixels):
    header = struct.pack('<4s7I44x', b'DDS ', 124, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000, height, width, width * 4, 0, 1)
    pf = struct.pack('<2I4s5I', 32, 0x40 | 0x1, b'\0\0\0\0', 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    caps = struct.pack('<5I', 0x1000, 0, 0, 0, 0)
    return header + pf + caps + b''.join(struct.pack('<I', p) for p in pixels)


def cover(d):
    return max(0.0, min(1.0, 0.5 - d))


def ring(x, y, r, w):
    return abs(math.hypot(x, y) - r) - w


def segment(x, y, ax, ay, bx, by, w):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy) - w


def shape(kind, x, y):
    """Signed distance (negative inside) of icon `kind` at cell coordinates centred on 0."""
    if kind == 0:
        return min(ring(x, y, 9, 1.2), math.hypot(x, y) - 2.5)
    if kind == 1:
        arc = ring(x, y, 9, 1.5) if not (x > 0 and y < 0 and x > -y * 0.2) else 9.0
        head = min(segment(x, y, 9, -1, 4, -6, 1.3), segment(x, y, 9, -1, 13, -6, 1.3))
        return min(arc, head)
    if kind == 2:
        d = min(segment(x, y, -11, 0, 11, 0, 1.3), segment(x, y, 0, -11, 0, 11, 1.3))
        for sx, sy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            tx, ty = 11 * sx, 11 * sy
            px, py = -sy, sx
            d = min(d, segment(x, y, tx, ty, tx - 4 * sx + 4 * px, ty - 4 * sy + 4 * py, 1.3),
                    segment(x, y, tx, ty, tx - 4 * sx - 4 * px, ty - 4 * sy - 4 * py, 1.3))
        return d
    if kind == 3:
        return min(ring(x + 3, y + 3, 7, 1.5), segment(x, y, 2, 2, 11, 11, 2.0))
    if kind == 4:
        d = math.hypot(x + 4, y + 4) - 5
        for i in range(8):
            a = i * math.pi / 4
            d = min(d, segment(x, y, -4 + 7 * math.cos(a), -4 + 7 * math.sin(a), -4 + 9 * math.cos(a),
                               -4 + 9 * math.sin(a), 0.8))
        return min(d, segment(x, y, 2, 2, 11, 11, 1.0))
    if kind == 5:
        disc = math.hypot(x, y) - 10
        return min(ring(x, y, 10, 1.0), max(disc, x))
    if kind == 6:
        d = 99.0
        for i in range(8):
            a = i * math.pi / 4
            d = min(d, math.hypot(x - 9 * math.cos(a), y - 9 * math.sin(a)) - 2.2)
        return d
    return 99.0


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data", "Textures", "icons", "Navigation.dds")
    width, height = COLS * CELL, ROWS * CELL
    pixels = []
    for py in range(height):
        for px in range(width):
            kind = (py // CELL) * COLS + px // CELL
            x = px % CELL - CELL / 2 + 0.5
            y = py % CELL - CELL / 2 + 0.5
            a = int(round(255 * cover(shape(kind, x, y))))
            pixels.append((a << 24) | 0xFFFFFF if a else 0)
    with open(out, "wb") as f:
        f.write(dds(width, height, pixels))


if __name__ == "__main__":
    main()
