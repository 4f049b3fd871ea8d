#!/usr/bin/env python3
"""Writes the lens flare's element textures into data/Textures/flares as 64 x 64 uncompressed 32-bit DDS
files, white with the shape in the alpha channel (the element's colour tints them): "flare1.dds" (a soft
disc), "flare2.dds" (a thin ring), "flare3.dds" (a hexagon with a bright rim) and "flare5.dds" (the sun's
glow with rays). Run from the repository root; the files are committed, so this only needs running again
when the looks change."""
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


def white(alpha):
    a = max(0, min(255, int(round(alpha * 255))))
    return (a << 24) | 0xFFFFFF


def polar(x, y):
    dx = (x + 0.5) / SIZE * 2 - 1
    dy = (y + 0.5) / SIZE * 2 - 1
    return math.hypot(dx, dy), math.atan2(dy, dx)


def disc(x, y):
    r, _ = polar(x, y)
    return white(max(0.0, 1 - r) ** 1.5)


def ring(x, y):
    r, _ = polar(x, y)
    return white(max(0.0, 1 - abs(r - 0.8) / 0.12) * 0.9)


def hexagon(x, y):
    r, a = polar(x, y)
    # Distance to the edge of a regular hexagon of circumradius 0.9.
    sector = (a % (math.pi / 3)) - math.pi / 6
    edge = 0.9 * math.cos(math.pi / 6) / math.cos(sector)
    if r > edge:
        return white(0)
    return white(0.25 + 0.55 * (r / edge) ** 4)


def glow(x, y):
    r, a = polar(x, y)
    rays = 0.25 * max(0.0, math.cos(a * 6)) ** 8 * max(0.0, 1 - r)
    return white(min(1.0, max(0.0, 1 - r) ** 2 + rays))


def main():
    folder = os.path.join('data', 'Textures', 'flares')
    os.makedirs(folder, exist_ok=True)
    for name, fn in (('flare1.dds', disc), ('flare2.dds', ring), ('flare3.dds', hexagon), ('flare5.dds', glow)):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(dds([fn(x, y) for y in range(SIZE) for x in range(SIZE)]))


if __name__ == '__main__':
    main()
