#!/usr/bin/env python3
"""Writes the starter library of the pen, strip and material folders:
  data/Textures/patterns/dots.mclp, scratches.mclp  image pens in the pens' root folder
  data/Textures/patterns/Rocks/rock.mclp            an image pen in the sub-folder "Rocks"
  data/Textures/strips/rope.mclp                    a strip (taller than wide: it repeats along the stroke)
  data/patterns/0001.xml with stone.tga, stone_bump.tga   a painting material: colour in slot 1, depth in 0
  data/patterns/0002.xml with bricks.tga, bricks_bump.tga, bricks_spec.tga   colour, depth and specular (3)
  data/patterns/Organic/0001.xml with moss.tga, moss_bump.tga   a material in the sub-folder "Organic"
Pen files are ".mclp": "PLCM", width, height (u32), then per texel the colour u32 (blue, green, red,
opacity), the height, the specular factor and the erase mask (floats), little-endian. The images are
uncompressed 24-bit TGA files. Everything is computed here, deterministically. Run from the repository
root; the files are committed."""
import math
import os
import struct


def mclp(width, height, texel):
    """texel(x, y) -> (height, opacity 0..1, (r, g, b) 0..255)."""
    out = bytearray(struct.pack('<4sII', b'PLCM', width, height))
    for y in range(height):
        for x in range(width):
            h, a, (r, g, b) = texel(x, y)
            a = max(0, min(255, int(round(a * 255))))
            colour = b | g << 8 | r << 16 | a << 24
            out += struct.pack('<Ifff', colour, h, 1.0, 0.0)
    return bytes(out)


def tga(width, height, pixel):
    """pixel(x, y) -> (r, g, b); rows from the top."""
    out = bytearray(struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0x20))
    for y in range(height):
        for x in range(width):
            r, g, b = pixel(x, y)
            out += bytes((b, g, r))
    return bytes(out)


def bump(d, radius):
    """A smooth bump of height 1 at distance 0, 0 from `radius` on."""
    if d >= radius:
        return 0.0
    t = 1 - d / radius
    return t * t * (3 - 2 * t)


def noise(x, y, seed):
    """Value noise from a small integer hash, smoothly interpolated, in 0..1."""
    def corner(i, j):
        h = (i * 374761393 + j * 668265263 + seed * 144665) & 0xFFFFFFFF
        h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
        return (h & 0xFFFF) / 65535.0
    i, j = math.floor(x), math.floor(y)
    fx, fy = x - i, y - j
    sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    top = corner(i, j) + (corner(i + 1, j) - corner(i, j)) * sx
    bottom = corner(i, j + 1) + (corner(i + 1, j + 1) - corner(i, j + 1)) * sx
    return top + (bottom - top) * sy


def disc(x, y, size):
    """1 inside the pen's disc, fading to 0 at its rim."""
    c = (size - 1) / 2
    return bump(math.hypot(x - c, y - c), size / 2)


def dots(x, y):
    size, h = 32, 0.0
    for cx, cy in ((10, 10), (22, 12), (15, 22), (24, 24), (8, 24)):
        h = max(h, bump(math.hypot(x - cx, y - cy), 5))
    return h, h, (255, 255, 255)


def scratches(x, y):
    size = 32
    h = 0.0
    for k, offset in enumerate((6, 13, 19, 26)):
        d = abs((x - y * 0.3) - offset + 4)
        h = max(h, bump(d, 1.6) * (0.6 + 0.1 * k))
    h *= disc(x, y, size)
    return -h, h, (230, 230, 230)


def rock(x, y):
    size = 32
    n = 0.6 * noise(x / 6, y / 6, 7) + 0.4 * noise(x / 3, y / 3, 11)
    h = n * disc(x, y, size)
    grey = int(110 + 90 * n)
    return h, disc(x, y, size), (grey, grey - 8, grey - 20)


def rope(x, y):
    width, length = 16, 48
    u = (x - (width - 1) / 2) / (width / 2)
    twist = math.sin((y / length) * 2 * math.pi * 3 + u * 2.2)
    h = math.sqrt(max(0.0, 1 - u * u)) * (0.75 + 0.25 * twist)
    return h, 1.0, (190, 160, 110)


def stone_colour(x, y):
    n = 0.6 * noise(x / 5, y / 5, 3) + 0.4 * noise(x / 2.5, y / 2.5, 5)
    return (int(90 + 80 * n), int(85 + 75 * n), int(80 + 60 * n))


def stone_bump(x, y):
    g = int(255 * (0.6 * noise(x / 5, y / 5, 3) + 0.4 * noise(x / 2.5, y / 2.5, 5)))
    return (g, g, g)


MATERIAL = """<>
 <Pattern0>
  <Texture>patterns\\stone_bump.tga</Texture>
  <Enabled>true</Enabled>
 </Pattern0>
 <Pattern1>
  <Texture>patterns\\stone.tga</Texture>
  <Enabled>true</Enabled>
 </Pattern1>
</>
"""


def bricks_mortar(x, y):
    """0 in the mortar lines, 1 on a brick (bricks 16 x 8 texels, every other row shifted by half)."""
    row = y // 8
    bx = (x + (8 if row % 2 else 0)) % 16
    return 0.0 if (y % 8) < 1 or bx < 1 else 1.0


def bricks_colour(x, y):
    b = bricks_mortar(x, y)
    n = noise(x / 3, y / 3, 7)
    return (int(150 + 60 * n * b + 40 * (1 - b)), int(60 + 30 * n * b + 110 * (1 - b)), int(45 + 20 * n * b + 115 * (1 - b)))


def bricks_bump(x, y):
    g = int(40 + 180 * bricks_mortar(x, y) + 30 * noise(x / 3, y / 3, 7))
    return (g, g, g)


def bricks_spec(x, y):
    g = int(30 + 60 * bricks_mortar(x, y))
    return (g, g, g)


def moss_colour(x, y):
    n = noise(x / 4, y / 4, 11)
    return (int(40 + 40 * n), int(90 + 90 * n), int(30 + 30 * n))


def moss_bump(x, y):
    g = int(255 * (0.5 * noise(x / 4, y / 4, 11) + 0.5 * noise(x / 1.5, y / 1.5, 13)))
    return (g, g, g)


def material(slots):
    """slots: (slot, image name) pairs, in slot order, every slot switched on."""
    text = "<>\n"
    for slot, name in slots:
        text += " <Pattern%d>\n  <Texture>%s</Texture>\n  <Enabled>true</Enabled>\n </Pattern%d>\n" % (slot, name, slot)
    return (text + "</>\n").encode()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def main():
    write('data/Textures/patterns/dots.mclp', mclp(32, 32, dots))
    write('data/Textures/patterns/scratches.mclp', mclp(32, 32, scratches))
    write('data/Textures/patterns/Rocks/rock.mclp', mclp(32, 32, rock))
    write('data/Textures/strips/rope.mclp', mclp(16, 48, rope))
    write('data/patterns/stone.tga', tga(32, 32, stone_colour))
    write('data/patterns/stone_bump.tga', tga(32, 32, stone_bump))
    write('data/patterns/0001.xml', MATERIAL.encode())
    write('data/patterns/bricks.tga', tga(32, 32, bricks_colour))
    write('data/patterns/bricks_bump.tga', tga(32, 32, bricks_bump))
    write('data/patterns/bricks_spec.tga', tga(32, 32, bricks_spec))
    write('data/patterns/0002.xml', material([(0, 'patterns\\bricks_bump.tga'), (1, 'patterns\\bricks.tga'),
                                              (3, 'patterns\\bricks_spec.tga')]))
    write('data/patterns/Organic/moss.tga', tga(32, 32, moss_colour))
    write('data/patterns/Organic/moss_bump.tga', tga(32, 32, moss_bump))
    write('data/patterns/Organic/0001.xml', material([(0, 'patterns\\Organic\\moss_bump.tga'),
                                                      (1, 'patterns\\Organic\\moss.tga')]))


if __name__ == '__main__':
    main()
