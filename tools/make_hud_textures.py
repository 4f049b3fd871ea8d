#!/usr/bin/env python3
"""Writes the 3D mouse's head-up display textures into data/Textures as uncompressed 32-bit DDS files:
"SpaceMouse.dds" (128 x 128: the device seen from above, shown while no axis is pushed) and
"3D-Mouse-icons.dds" (512 x 64: six 80-pixel icons side by side, for opacity, depth, radius, focal shift,
rotation and specular; the last 32 columns stay clear). White shapes on a dark translucent disc, so the
display's tint shows through. Run from the repository root; the files are committed."""
import math
import os
import struct


def dds(width, height, pixels):
    # DDSD_CAPS | HEIGHT | WIDTH | PITCH | PIXELFORMAT; DDPF_RGB | ALPHAPIXELS; A8R8G8B8 masks.
    header = struct.pack('<4s7I44x', b'DDS ', 124, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000, height, width, width * 4, 0, 1)
    pf = struct.pack('<2I4s5I', 32, 0x40 | 0x1, b'\0\0\0\0', 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    caps = struct.pack('<5I', 0x1000, 0, 0, 0, 0)
    return header + pf + caps + b''.join(struct.pack('<I', p) for p in pixels)


def argb(v, a):
    c = max(0, min(255, int(round(v))))
    return (max(0, min(255, int(round(a)))) << 24) | (c << 16) | (c << 8) | c


def cover(d):
    """Coverage of a pixel at signed distance d (negative inside) from a shape's edge."""
    return max(0.0, min(1.0, 0.5 - d))


def icon_pixel(kind, x, y):
    """One pixel of an icon in a 64-unit square centred at (32, 32): (grey, alpha)."""
    dx, dy = x - 32, y - 32
    r = math.hypot(dx, dy)
    disc = cover(r - 30)
    shape = 0.0
    if kind == 'opacity':  # a disc, its left half solid, its right half faint
        inside = cover(r - 20)
        shape = inside if dx < 0 else inside * 0.35
        shape = max(shape, cover(abs(r - 20) - 1.5))
    elif kind == 'depth':  # an arrow pointing down onto a line
        shaft = cover(max(abs(dx) - 3, abs(dy + 4) - 12))
        head = cover(max(dy - 14, abs(dx) - (14 - dy) * 0.8)) if dy > 4 else 0.0
        line = cover(max(abs(dx) - 20, abs(dy - 20) - 2))
        shape = max(shaft, head, line)
    elif kind == 'radius':  # a ring with a radius line
        ring = cover(abs(r - 20) - 2)
        spoke = cover(max(abs(dy) - 1.5, abs(dx - 10) - 10))
        shape = max(ring, spoke, cover(r - 3))
    elif kind == 'focal':  # three concentric rings, thinning outward
        shape = max(cover(r - 5), cover(abs(r - 12) - 1.8), cover(abs(r - 20) - 1.2))
    elif kind == 'rotation':  # three quarters of a ring with an arrow head
        angle = math.atan2(dy, dx)
        arc = cover(abs(r - 18) - 2.5) if angle > -math.pi / 2 else 0.0
        hx, hy = dx - 0, dy + 18
        head = cover(max(abs(hy) - (8 - hx) * 0.9, -hx)) if 0 <= hx <= 8 else 0.0
        shape = max(arc, head)
    elif kind == 'specular':  # a four-pointed glint
        star = abs(dx) * abs(dy)
        shape = cover((star - 20) / 6) * cover(r - 22)
    grey = 40 + 215 * shape
    alpha = 255 * max(disc * 0.55, shape)
    return grey, alpha


def icons():
    width, height = 512, 64
    kinds = ['opacity', 'depth', 'radius', 'focal', 'rotation', 'specular']
    pixels = []
    for y in range(height):
        for x in range(width):
            n = x // 80
            if n >= len(kinds):
                pixels.append(0)
                continue
            g, a = icon_pixel(kinds[n], x - n * 80 - 8 + 0.5, y + 0.5)
            pixels.append(argb(g, a))
    return dds(width, height, pixels)


def puck():
    size = 128
    pixels = []
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - 64, y + 0.5 - 64
            r = math.hypot(dx, dy)
            base = cover(r - 60)
            cap = cover(r - 38)
            rim = cover(abs(r - 38) - 2)
            arrows = 0.0
            for ax, ay in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                along = dx * ax + dy * ay
                across = abs(dx * ay - dy * ax)
                if 44 <= along <= 56:
                    arrows = max(arrows, cover(across - (56 - along) * 0.6))
            grey = 60 + 120 * cap + 195 * max(rim, arrows) * (1 - cap)
            alpha = 255 * max(base * 0.5, cap * 0.9, rim, arrows)
            pixels.append(argb(grey, alpha))
    return dds(size, size, pixels)


folder = os.path.join('data', 'Textures')
with open(os.path.join(folder, 'SpaceMouse.dds'), 'wb') as f:
    f.write(puck())
with open(os.path.join(folder, '3D-Mouse-icons.dds'), 'wb') as f:
    f.write(icons())
