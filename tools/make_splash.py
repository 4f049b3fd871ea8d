#!/usr/bin/env python3
"""Writes the start-up splash picture (data/Textures/splash.png): a 442 x 231 picture (the splash dialog's
295 x 142 dialog units at the usual 6 x 13 pixel base units) of a lit sphere with a painted band across it
on a dark gradient, framed by a thin light border. Standard library only."""
import math
import os
import struct
import sys
import zlib

W, H = 442, 231


def pixel(x, y):
    # Background: a vertical gradient from slate blue to near black.
    t = y / (H - 1)
    r, g, b = 38 - 24 * t, 46 - 28 * t, 64 - 34 * t
    # The sphere, lit from the upper left.
    cx, cy, rad = 150.0, 116.0, 78.0
    dx, dy = (x - cx) / rad, (y - cy) / rad
    d2 = dx * dx + dy * dy
    if d2 <= 1.0:
        nz = math.sqrt(1.0 - d2)
        lx, ly, lz = -0.5, -0.6, 0.62
        diffuse = max(0.0, dx * lx + dy * ly + nz * lz)
        spec = max(0.0, nz * 0.95 + (dx * lx + dy * ly) * 0.3) ** 40
        base = (170, 176, 186)
        # A painted band: a wave of warm colour across the surface.
        wave = dy - 0.25 * math.sin(dx * 3.2)
        if abs(wave) < 0.18:
            base = (222, 96, 44)
        shade = 0.18 + 0.82 * diffuse
        r, g, b = (min(255.0, c * shade + 255 * spec * 0.6) for c in base)
    # A stroke of the same colour on the right: the brush.
    sx = (x - 250) / 160.0
    if 0.0 <= sx <= 1.0:
        curve = 150 - 60 * math.sin(sx * math.pi * 0.9)
        width = 3 + 9 * math.sin(sx * math.pi)
        if abs(y - curve) < width:
            r, g, b = 222, 96, 44
    if x < 2 or y < 2 or x >= W - 2 or y >= H - 2:
        r, g, b = 200, 204, 212
    return bytes((int(r), int(g), int(b)))


def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "Textures", "splash.png")
    rows = [b"".join(pixel(x, y) for x in range(W)) for y in range(H)]
    with open(out, "wb") as f:
        f.write(png(W, H, rows))


if __name__ == "__main__":
    main()
