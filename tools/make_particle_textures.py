#!/usr/bin/env python3
"""Writes the particle renderers' default textures into data/Textures: "particle.tga" (64 x 64, white, alpha
255 at the centre falling linearly to 0 at radius 32, as an uncompressed 32-bit TGA stored top row first)
"grey2x2.dds" (2 x 2 uncompressed 32-bit DDS, every texel 0xFF808080: the second stage's neutral alpha) and
"ray.tga" (64 x 16, the chain renderer's default: white, alpha 255 on the two middle rows falling linearly to
0 at the top and bottom edges).
Run from the repository root; the files are committed, so this only needs running again when they change."""
import math
import os
import struct

SIZE = 64


def tga(width, height, pixels):
    # Type 2 (true colour), 32 bits, 8 alpha bits, origin top-left (descriptor bit 5).
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    return header + b''.join(struct.pack('<I', p) for p in pixels)


def dds(width, height, pixels):
    # DDSD_CAPS | HEIGHT | WIDTH | PITCH | PIXELFORMAT; DDPF_RGB | ALPHAPIXELS; A8R8G8B8 masks.
    header = struct.pack('<4s7I44x', b'DDS ', 124, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000, height, width, width * 4, 0, 1)
    pf = struct.pack('<2I4s5I', 32, 0x40 | 0x1, b'\0\0\0\0', 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    caps = struct.pack('<5I', 0x1000, 0, 0, 0, 0)
    return header + pf + caps + b''.join(struct.pack('<I', p) for p in pixels)


def particle_alpha(x, y):
    r = math.hypot(x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2)
    return max(0, min(255, int(round(255 * (1 - r / (SIZE / 2))))))


RAY_WIDTH, RAY_HEIGHT = 64, 16


def ray_alpha(y):
    # Rows 7 and 8 are the middle; rows 0 and 15 the edges.
    d = (RAY_HEIGHT / 2 - 1) - y if y < RAY_HEIGHT / 2 else y - RAY_HEIGHT / 2
    return int(round(255 * (1 - d / (RAY_HEIGHT / 2 - 1))))


def main():
    out = os.path.join('data', 'Textures')
    os.makedirs(out, exist_ok=True)
    pixels = [(particle_alpha(x, y) << 24) | 0xFFFFFF for y in range(SIZE) for x in range(SIZE)]
    with open(os.path.join(out, 'particle.tga'), 'wb') as f:
        f.write(tga(SIZE, SIZE, pixels))
    with open(os.path.join(out, 'grey2x2.dds'), 'wb') as f:
        f.write(dds(2, 2, [0xFF808080] * 4))
    ray = [(ray_alpha(y) << 24) | 0xFFFFFF for y in range(RAY_HEIGHT) for x in range(RAY_WIDTH)]
    with open(os.path.join(out, 'ray.tga'), 'wb') as f:
        f.write(tga(RAY_WIDTH, RAY_HEIGHT, ray))


if __name__ == '__main__':
    main()
