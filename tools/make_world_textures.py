#!/usr/bin/env python3
"""Writes the world renderer's textures into data/Textures, as uncompressed 32-bit DDS files (A8R8G8B8):
  "ShadowPalette.dds"  256 x 256: 4 x 4 cells of 64 x 64, white, the shadow shapes in alpha; cell 0 a round
                       blob with a soft edge, then ellipses, a soft square, a ring, stripes, a cross and
                       smaller blobs (cell i: column i mod 4, row i div 4).
  "oblaka1.dds"        256 x 256 tileable clouds: white with grey shading over blue, from periodic value
                       noise in five octaves.
  "simplenoise3d.dds"  a 32 x 32 x 32 volume of periodic value noise (grey in r, g, b; alpha 255), read by
                       the water shaders through a 3D sampler.
  "skygradient.dds"    4 x 256 vertical sky gradient, zenith blue at the top row, horizon haze in the
                       middle, a greyer blue haze below the horizon (the ground itself is the terrain's):
                       the sky box samples it by height.
Deterministic (a fixed seed). Run from the repository root; the files are committed, so this only needs
running again when they change."""
import math
import os
import random
import struct


def dds(width, height, pixels, depth=1):
    # DDSD_CAPS | HEIGHT | WIDTH | PITCH | PIXELFORMAT (| DEPTH for a volume); DDPF_RGB | ALPHAPIXELS.
    flags = 0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | (0x800000 if depth > 1 else 0)
    header = struct.pack('<4s7I44x', b'DDS ', 124, flags, height, width, width * 4, depth if depth > 1 else 0, 1)
    pf = struct.pack('<2I4s5I', 32, 0x40 | 0x1, b'\0\0\0\0', 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    # DDSCAPS_TEXTURE (| DDSCAPS_COMPLEX), DDSCAPS2_VOLUME for a volume.
    caps = struct.pack('<5I', 0x1000 | (0x8 if depth > 1 else 0), 0x200000 if depth > 1 else 0, 0, 0, 0)
    return header + pf + caps + b''.join(struct.pack('<I', p) for p in pixels)


def argb(a, r, g, b):
    c = lambda v: max(0, min(255, int(round(v))))
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b)


def smooth(t):
    return t * t * (3 - 2 * t)


class PeriodicNoise:
    """Value noise on a lattice of `period` cells per side that wraps, in 2 or 3 dimensions."""

    def __init__(self, period, dims, rng):
        self.period = period
        self.values = [rng.random() for _ in range(period ** dims)]
        self.dims = dims

    def lattice(self, *ix):
        p = self.period
        index = 0
        for i in ix:
            index = index * p + (i % p)
        return self.values[index]

    def at(self, *x):
        base = [math.floor(v) for v in x]
        frac = [smooth(v - b) for v, b in zip(x, base)]
        total = 0.0
        for corner in range(1 << self.dims):
            w = 1.0
            ix = []
            for d in range(self.dims):
                bit = (corner >> d) & 1
                w *= frac[d] if bit else 1 - frac[d]
                ix.append(base[d] + bit)
            total += w * self.lattice(*ix)
        return total


def fbm(noises, *x):
    total, amp, norm = 0.0, 1.0, 0.0
    for octave, n in enumerate(noises):
        f = 2 ** octave
        total += amp * n.at(*[v * f for v in x])
        norm += amp
        amp *= 0.5
    return total / norm


def shadow_cell_alpha(cell, x, y):
    # x, y in -1..1 across the cell.
    r = math.hypot(x, y)
    soft = lambda d: max(0.0, min(1.0, (1.0 - d) / 0.35))
    if cell == 0:
        return soft(r / 0.9)
    if cell == 1:
        return soft(math.hypot(x / 0.95, y / 0.5))
    if cell == 2:
        return soft(math.hypot(x / 0.5, y / 0.95))
    if cell == 3:
        return soft(max(abs(x), abs(y)) / 0.85)
    if cell == 4:
        return soft(abs(r - 0.6) / 0.25)
    if cell == 5:
        return soft(r / 0.6)
    if cell == 6:
        return soft(r / 0.35)
    if cell == 7:
        return soft(min(abs(x), abs(y)) / 0.25) * soft(max(abs(x), abs(y)) / 0.9)
    if cell == 8:
        return soft(math.hypot(x / 0.9, y / 0.25))
    if cell == 9:
        return soft(abs(math.sin(x * math.pi * 2)) / 0.9) * soft(r / 0.95)
    if cell == 10:
        return soft(math.hypot(x, (y + 0.3) / 0.6) / 0.8)
    if cell == 11:
        return soft(max(abs(x) / 0.9, abs(y) / 0.45))
    # 12-15: blobs shrinking towards a point
    return soft(r / (0.8 - 0.15 * (cell - 12)))


def shadow_palette():
    size, cell_side = 256, 64
    pixels = []
    for y in range(size):
        for x in range(size):
            cell = (y // cell_side) * 4 + x // cell_side
            u = ((x % cell_side) + 0.5) / cell_side * 2 - 1
            v = ((y % cell_side) + 0.5) / cell_side * 2 - 1
            pixels.append(argb(255 * shadow_cell_alpha(cell, u, v), 255, 255, 255))
    return dds(size, size, pixels)


def clouds(rng):
    size, period = 256, 8
    noises = [PeriodicNoise(period * 2 ** o, 2, rng) for o in range(5)]
    pixels = []
    for y in range(size):
        for x in range(size):
            n = fbm(noises, x / size * period, y / size * period)
            cover = max(0.0, min(1.0, (n - 0.45) * 3.0))
            shade = 0.8 + 0.2 * n
            sky = (95, 140, 215)
            r = sky[0] + (255 * shade - sky[0]) * cover
            g = sky[1] + (255 * shade - sky[1]) * cover
            b = sky[2] + (255 * shade - sky[2]) * cover
            pixels.append(argb(255, r, g, b))
    return dds(size, size, pixels)


def noise_volume(rng):
    size, period = 32, 8
    noises = [PeriodicNoise(period * 2 ** o, 3, rng) for o in range(2)]
    pixels = []
    for z in range(size):
        for y in range(size):
            for x in range(size):
                n = fbm(noises, x / size * period, y / size * period, z / size * period)
                g = 255 * n
                pixels.append(argb(255, g, g, g))
    return dds(size, size, pixels, depth=size)


def sky_gradient():
    width, height = 4, 256
    zenith, horizon, ground = (40, 90, 190), (200, 220, 240), (140, 160, 195)
    pixels = []
    for y in range(height):
        t = (y + 0.5) / height  # 0 at the zenith, 0.5 at the horizon, 1 straight down
        if t < 0.5:
            k = (t / 0.5) ** 1.5
            c = [a + (b - a) * k for a, b in zip(zenith, horizon)]
        else:
            k = min(1.0, (t - 0.5) / 0.08)
            c = [a + (b - a) * k for a, b in zip(horizon, ground)]
        pixels.extend([argb(255, *c)] * width)
    return dds(width, height, pixels)


def main():
    out = os.path.join('data', 'Textures')
    os.makedirs(out, exist_ok=True)
    rng = random.Random(61)
    files = {
        'ShadowPalette.dds': shadow_palette(),
        'oblaka1.dds': clouds(rng),
        'simplenoise3d.dds': noise_volume(rng),
        'skygradient.dds': sky_gradient(),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
