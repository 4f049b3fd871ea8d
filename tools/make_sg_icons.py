#!/usr/bin/env python3
"""Writes data/Textures/sgIcons.tga: the 256 x 256 icon font of the widget GUIs (16 x 16 cells of 16 x 16
pixels, 32-bit BGRA, top-left origin, run-length encoded so the mostly empty sheet stays small). The cells
are transparent except the slider thumb, a 9 x 9 knob at pixel (40, 247), drawn white with a dark rim so
that the slider's colour tints it; the palette badge, an 83 x 24 rounded plate at (173, 232) that the class's
colour tints; and cell 63, the badge's class glyph (a white diamond)."""
import os
import struct
import sys

SIZE = 256
THUMB_X, THUMB_Y, THUMB = 40, 247, 9
BADGE_X, BADGE_Y, BADGE_W, BADGE_H = 173, 232, 83, 24
GLYPH = 63


def thumb_pixel(x, y):
    # A rounded square: the four corners are left out, the outer ring is the rim.
    corner = (x in (0, THUMB - 1)) and (y in (0, THUMB - 1))
    if corner:
        return (0, 0, 0, 0)
    rim = x in (0, THUMB - 1) or y in (0, THUMB - 1)
    if rim:
        return (0x40, 0x40, 0x40, 0xFF)
    shade = 0xFF if y < THUMB // 2 else 0xE0
    return (shade, shade, shade, 0xFF)


def badge_pixel(x, y):
    # A plate with cut corners and a one-pixel rim, lighter at the top.
    cut = min(x, BADGE_W - 1 - x) + min(y, BADGE_H - 1 - y) < 2
    if cut:
        return (0, 0, 0, 0)
    rim = x in (0, BADGE_W - 1) or y in (0, BADGE_H - 1)
    if rim:
        return (0x30, 0x30, 0x30, 0xFF)
    shade = 0xFF if y < BADGE_H // 2 else 0xD8
    return (shade, shade, shade, 0xFF)


def glyph_pixel(x, y):
    # A diamond of radius 6 around the cell's centre.
    return (0xFF, 0xFF, 0xFF, 0xFF) if abs(x - 7.5) + abs(y - 7.5) <= 6 else (0, 0, 0, 0)


def put(pixels, ox, oy, w, h, fn):
    for y in range(h):
        for x in range(w):
            i = ((oy + y) * SIZE + ox + x) * 4
            pixels[i:i + 4] = bytes(fn(x, y))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data", "Textures", "sgIcons.tga")
    pixels = bytearray(SIZE * SIZE * 4)
    for y in range(THUMB):
        for x in range(THUMB):
            b, g, r, a = thumb_pixel(x, y)
            i = ((THUMB_Y + y) * SIZE + THUMB_X + x) * 4
            pixels[i:i + 4] = bytes((b, g, r, a))
    put(pixels, BADGE_X, BADGE_Y, BADGE_W, BADGE_H, badge_pixel)
    put(pixels, (GLYPH % 16) * 16, (GLYPH // 16) * 16, 16, 16, glyph_pixel)
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 0x28)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "wb") as f:
        f.write(header + rle(pixels))


def rle(pixels):
    """TGA run-length packets, never crossing a scan line: runs of one pixel, raw packets otherwise."""
    out = bytearray()
    for row in range(SIZE):
        line = [bytes(pixels[(row * SIZE + x) * 4:(row * SIZE + x) * 4 + 4]) for x in range(SIZE)]
        x = 0
        while x < SIZE:
            run = 1
            while x + run < SIZE and run < 128 and line[x + run] == line[x]:
                run += 1
            if run > 1:
                out += bytes((0x80 | (run - 1),)) + line[x]
                x += run
                continue
            raw = 1
            while x + raw < SIZE and raw < 128 and (x + raw + 1 >= SIZE or line[x + raw] != line[x + raw + 1]):
                raw += 1
            out += bytes((raw - 1,)) + b"".join(line[x:x + raw])
            x += raw
    return bytes(out)


if __name__ == "__main__":
    main()
