#!/usr/bin/env python3
"""Writes the tree generator's textures: data/Textures/RedOakBark.tga (128 x 128, 24-bit, a bark of
vertical ridges and furrows that tiles both ways) and data/Textures/leafs/2-0-composition.dds (128 x 128,
uncompressed 32-bit, a 2 x 2 atlas of leaves with their outline in the alpha channel). Run from the
repository root; the files are committed, so this only needs running again when the looks change."""
import math
import os
import random
import struct

SIZE = 128


def periodic_noise(rng, cells):
    """Smooth noise over the square that tiles: a cells x cells lattice, cosine-interpolated."""
    lattice = [[rng.random() for _ in range(cells)] for _ in range(cells)]

    def sample(x, y):
        fx, fy = x * cells / SIZE, y * cells / SIZE
        ix, iy = int(fx), int(fy)
        tx, ty = fx - ix, fy - iy
        tx = (1 - math.cos(tx * math.pi)) / 2
        ty = (1 - math.cos(ty * math.pi)) / 2
        a = lattice[iy % cells][ix % cells]
        b = lattice[iy % cells][(ix + 1) % cells]
        c = lattice[(iy + 1) % cells][ix % cells]
        d = lattice[(iy + 1) % cells][(ix + 1) % cells]
        return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty
    return sample


def bark():
    rng = random.Random(23)
    coarse = periodic_noise(rng, 8)
    fine = periodic_noise(rng, 32)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            # Ridges along v (down the branch), wandering sideways with the coarse noise.
            ridge = 0.5 + 0.5 * math.cos((x / SIZE * 6 + coarse(x, y) * 1.5) * 2 * math.pi)
            shade = 0.35 + 0.45 * ridge ** 0.6 + 0.2 * fine(x, y)
            r, g, b = 0.42 * shade, 0.31 * shade, 0.22 * shade
            row.append(tuple(max(0, min(255, int(c * 255))) for c in (b, g, r)))
        rows.append(row)
    # TGA: uncompressed true colour, origin at the top left (descriptor bit 5).
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 24, 0x20)
    return header + b''.join(bytes(c for px in row for c in px) for row in rows)


def leaf_alpha(u, v, variant):
    """Alpha of one leaf in its cell (u, v in -1..1): a pointed oval along a tilted midrib."""
    angle = 0.5 + 0.35 * variant
    cu = u * math.cos(angle) - v * math.sin(angle)
    cv = u * math.sin(angle) + v * math.cos(angle)
    width = 0.45 * (1 - cv * cv) ** 0.8 if abs(cv) < 1 else 0
    inside = abs(cu) < width * (0.85 + 0.15 * variant) and abs(cv) < 0.92
    return 255 if inside else 0


def leaves():
    rng = random.Random(7)
    half = SIZE // 2
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            cell = (y // half) * 2 + (x // half)
            u = ((x % half) + 0.5) / half * 2 - 1
            v = ((y % half) + 0.5) / half * 2 - 1
            a = leaf_alpha(u, v, cell / 3)
            vein = abs(u * math.cos(0.5 + 0.35 * cell / 3) - v * math.sin(0.5 + 0.35 * cell / 3)) < 0.03
            g = 150 + cell * 15 + rng.randint(-12, 12)
            r, b = 60 + cell * 12, 40
            if vein:
                r, g, b = r + 40, g + 40, b + 30
            pixels.append((a << 24) | (min(255, r) << 16) | (min(255, g) << 8) | min(255, b))
    header = struct.pack('<4s7I44x', b'DDS ', 124, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000, SIZE, SIZE, SIZE * 4, 0, 1)
    pf = struct.pack('<2I4s5I', 32, 0x40 | 0x1, b'\0\0\0\0', 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    caps = struct.pack('<5I', 0x1000, 0, 0, 0, 0)
    return header + pf + caps + b''.join(struct.pack('<I', p) for p in pixels)


def main():
    textures = os.path.join('data', 'Textures')
    os.makedirs(os.path.join(textures, 'leafs'), exist_ok=True)
    with open(os.path.join(textures, 'RedOakBark.tga'), 'wb') as f:
        f.write(bark())
    with open(os.path.join(textures, 'leafs', '2-0-composition.dds'), 'wb') as f:
        f.write(leaves())


if __name__ == '__main__':
    main()
