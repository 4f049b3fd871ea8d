#!/usr/bin/env python3
"""Writes the terrain's default textures into data/Textures:
"defground.bmp": 256 x 256, 24-bit, tileable ground: light earthy grey with value noise that wraps at the
edges (a periodic lattice), so the texture repeats once per finest tile without seams.
"pole1.tga": 256 x 256, 32-bit RGBA, top row first: crop blades in the top 32 rows (the strips read
v 0 .. 0.125), tapering from their feet at row 31 to their tips; alpha 255 inside a blade, 0 elsewhere.
Deterministic (fixed seeds). Run from the repository root; the files are committed, so this only needs
running again when they change."""
import math
import os
import random
import struct

SIZE = 256


def bmp24(width, height, pixels):
    # Bottom row first, rows padded to 4 bytes (256 * 3 needs none).
    row_bytes = width * 3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        for x in range(width):
            r, g, b = pixels[y * width + x]
            data += bytes((b, g, r))
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    assert row_bytes % 4 == 0
    return header + info + bytes(data)


def tga32(width, height, pixels):
    # Type 2 (true colour), 32 bits, 8 alpha bits, origin top-left (descriptor bit 5).
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    return header + b''.join(struct.pack('<I', p) for p in pixels)


def periodic_noise(seed, period):
    rng = random.Random(seed)
    lattice = [[rng.random() for _ in range(period)] for _ in range(period)]

    def smooth(t):
        return t * t * (3 - 2 * t)

    def value(x, y):
        x0, y0 = int(math.floor(x)), int(math.floor(y))
        fx, fy = smooth(x - x0), smooth(y - y0)
        a = lattice[y0 % period][x0 % period]
        b = lattice[y0 % period][(x0 + 1) % period]
        c = lattice[(y0 + 1) % period][x0 % period]
        d = lattice[(y0 + 1) % period][(x0 + 1) % period]
        return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy

    return value


def ground():
    octaves = [(periodic_noise(11, 4), 4, 0.5), (periodic_noise(12, 16), 16, 0.3), (periodic_noise(13, 64), 64, 0.2)]
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            n = sum(w * f(x * p / SIZE, y * p / SIZE) for f, p, w in octaves)
            shade = 0.78 + 0.22 * n
            pixels.append((int(214 * shade), int(204 * shade), int(178 * shade)))
    return pixels


def blades():
    rng = random.Random(7)
    alpha = [[0] * SIZE for _ in range(32)]
    colour = [[0] * SIZE for _ in range(32)]
    x = 0.0
    while x < SIZE:
        width = rng.uniform(2.0, 4.0)
        height = rng.randint(20, 31)
        lean = rng.uniform(-3.0, 3.0)
        green = rng.randint(150, 230)
        for row in range(32 - height, 32):
            t = (31 - row) / height  # 0 at the foot, 1 at the tip
            half = width * (1 - t) * 0.5 + 0.3
            centre = x + lean * t
            for col in range(int(centre - half), int(centre + half) + 1):
                if abs(col + 0.5 - centre) <= half:
                    c = col % SIZE
                    alpha[row][c] = 255
                    colour[row][c] = (int(green * 0.55) << 16) | (green << 8) | int(green * 0.3)
        x += rng.uniform(1.5, 3.5)
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            if y < 32 and alpha[y][x]:
                pixels.append(0xFF000000 | colour[y][x])
            else:
                pixels.append(0x00000000)
    return pixels


def main():
    out = os.path.join('data', 'Textures')
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, 'defground.bmp'), 'wb') as f:
        f.write(bmp24(SIZE, SIZE, ground()))
    with open(os.path.join(out, 'pole1.tga'), 'wb') as f:
        f.write(tga32(SIZE, SIZE, blades()))


if __name__ == '__main__':
    main()
