#!/usr/bin/env python3
"""Writes data/Textures/pens/rock.tga: the picture laid over the model at start, a 64 x 64 grey rock-like
noise (a few octaves of smoothed value noise), uncompressed 24-bit TGA, bottom-up rows. Deterministic."""
import os
import random
import struct
import sys

SIZE = 64


def value_noise(size, cells, rng):
    grid = [[rng.random() for _ in range(cells + 1)] for _ in range(cells + 1)]
    for row in grid:
        row[cells] = row[0]
    grid[cells] = grid[0][:]
    out = []
    for y in range(size):
        fy = y * cells / size
        iy, ty = int(fy), fy - int(fy)
        ty = ty * ty * (3 - 2 * ty)
        line = []
        for x in range(size):
            fx = x * cells / size
            ix, tx = int(fx), fx - int(fx)
            tx = tx * tx * (3 - 2 * tx)
            a = grid[iy][ix] * (1 - tx) + grid[iy][ix + 1] * tx
            b = grid[iy + 1][ix] * (1 - tx) + grid[iy + 1][ix + 1] * tx
            line.append(a * (1 - ty) + b * ty)
        out.append(line)
    return out


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data")
    rng = random.Random(1234)
    octaves = [(value_noise(SIZE, c, rng), w) for c, w in ((4, 0.5), (8, 0.25), (16, 0.15), (32, 0.1))]
    pixels = bytearray()
    for y in range(SIZE - 1, -1, -1):
        for x in range(SIZE):
            v = sum(n[y][x] * w for n, w in octaves)
            g = max(0, min(255, int(60 + v * 150)))
            pixels += bytes((g, g, g))
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 24, 0)
    path = os.path.join(root, "Textures", "pens", "rock.tga")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + pixels)


if __name__ == "__main__":
    main()
