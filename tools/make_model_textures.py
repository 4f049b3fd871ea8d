#!/usr/bin/env python3
"""Writes the painted model's textures into data/Textures as 64 x 64 uncompressed 32-bit DDS files:
"white.dds" (flat white), "chess.dds" (the checker shown where nothing is painted), "sky.dds" (a sky
gradient) and "WaterSample.dds" (a soft wave pattern). Run from the repository root; the files are
committed, so this only needs running again when the looks change."""
import math
import os
import struct

SIZE = 64


def dds(pixels):
    # DDSD_CAPS | HEIGHT | WIDTH | PITCH | PIXELFORMAT; DDPF_RGB | ALPHAPIXELS; A8R8G8B8 masks.
    header = struct.pack('<4s7I44x', b'DDS ', 124, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000, SIZE, SIZE, SIZE * 4, 0, 1)
    pf = struct.pack('<2I4s5I', 32, 0x40 | 0x1, b'\0\0\0\0', 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    caps = struct.pack('<5I', 0x1000, 0, 0, 0, 0)
    body = b''.join(struct.pack('<I', p) for p in pixels)
    return header + pf + caps + body


def argb(r, g, b, a=255):
    clamp = lambda v: max(0, min(255, int(round(v))))
    return (clamp(a) << 24) | (clamp(r) << 16) | (clamp(g) << 8) | clamp(b)


def make(name, fn):
    pixels = [fn(x, y) for y in range(SIZE) for x in range(SIZE)]
    with open(os.path.join('data', 'Textures', name), 'wb') as f:
        f.write(dds(pixels))


make('white.dds', lambda x, y: argb(255, 255, 255))
make('chess.dds', lambda x, y: argb(200, 200, 200) if ((x // 8) + (y // 8)) % 2 == 0 else argb(150, 150, 150))
make('sky.dds', lambda x, y: argb(90 + 100 * (1 - y / SIZE), 130 + 90 * (1 - y / SIZE), 200 + 50 * (1 - y / SIZE)))
make('WaterSample.dds',
     lambda x, y: argb(40, 90 + 30 * math.sin(x / 5.0 + math.cos(y / 7.0)), 140 + 40 * math.cos(y / 6.0)))
