#!/usr/bin/env python3
"""Writes the sample models offered on a fresh start and their pictures:
data/Samples/<name>.obj (positions, texture coordinates, quads and triangles) and
data/Textures/thumbnails/<name>.dds (64 x 64, uncompressed 32-bit), each picture drawn from its own mesh by
the small flat-shaded rasteriser below (orthographic, turned 30 degrees about each of two axes). The name
"plane1x1" makes the image plane instead of an import. The meshes are built in the painted model's axes
(z up), where every face lists its corners clockwise seen from outside: the model takes that side as the
front (its normals point there, and the pens leave the other side alone). The files are written as mesh
files are, y up and counter-clockwise: y and z exchanged, which the import exchanges back. Run from the
repository root; the files are committed."""
import math
import os
import struct

SIZE = 64


def dds(width, height, pixels):
    # DDSD_CAPS | HEIGHT | WIDTH | PITCH | PIXELFORMAT; DDPF_RGB | ALPHAPIXELS; A8R8G8B8 masks.
    header = struct.pack('<4s7I44x', b'DDS ', 124, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000, height, width, width * 4, 0, 1)
    pf = struct.pack('<2I4s5I', 32, 0x40 | 0x1, b'\0\0\0\0', 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    caps = struct.pack('<5I', 0x1000, 0, 0, 0, 0)
    return header + pf + caps + b''.join(struct.pack('<I', p) for p in pixels)


def grid(nu, nv, point, wrap_u=False):
    """Vertices and quads of a (nu x nv)-cell grid over point(s, t), s and t in 0..1; uv = (s, t)."""
    verts, uvs, faces = [], [], []
    for j in range(nv + 1):
        for i in range(nu + 1):
            s, t = i / nu, j / nv
            verts.append(point(s, t))
            uvs.append((s, t))
    row = nu + 1
    for j in range(nv):
        for i in range(nu):
            a = j * row + i
            faces.append([a, a + 1, a + 1 + row, a + row])
    return verts, uvs, faces


def plane():
    return grid(1, 1, lambda s, t: (s - 0.5, 0.0, t - 0.5))


# The cube's six sides lie in a 3 x 2 grid of the texture, each inside its cell with a gutter of this share
# of the cell on every side: sides next to each other in the texture are not next to each other on the
# cube, and the texture-space pass pushes every side's border two pixels out across its seams, which would
# otherwise write into the neighbouring side's edge and draw a crack along it.
CUBE_GUTTER = 1 / 32


def cube():
    verts, uvs, faces = [], [], []
    sides = [((1, 0, 0), (0, 1, 0), (0, 0, 1)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
             ((0, 1, 0), (0, 0, 1), (1, 0, 0)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
             ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (0, 1, 0), (1, 0, 0))]
    for k, (n, a, b) in enumerate(sides):
        base = len(verts)
        for (s, t) in ((0, 0), (1, 0), (1, 1), (0, 1)):
            verts.append(tuple(0.5 * n[c] + (s - 0.5) * a[c] + (t - 0.5) * b[c] for c in range(3)))
            inside = lambda x: CUBE_GUTTER + x * (1 - 2 * CUBE_GUTTER)
            uvs.append(((k % 3 + inside(s)) / 3, (k // 3 + inside(t)) / 2))
        faces.append([base, base + 3, base + 2, base + 1])
    return verts, uvs, faces


def sphere():
    def p(s, t):
        phi, theta = 2 * math.pi * s, math.pi * t
        return (0.5 * math.sin(theta) * math.cos(phi), 0.5 * math.cos(theta), 0.5 * math.sin(theta) * math.sin(phi))
    verts, uvs, faces = grid(16, 8, p)
    # The angle from the top runs downwards: the grid's own order would face inwards. The rows at the poles
    # meet in one point: their faces are triangles (a quad there would have two corners in one place).
    def at_pole(i):
        return abs(abs(verts[i][1]) - 0.5) < 1e-9
    out = []
    for face in faces:
        face = face[::-1]
        pole = [i for i in face if at_pole(i)]
        if len(pole) > 1:
            face = [i for i in face if i != pole[1]]
        out.append(face)
    return verts, uvs, out


def cylinder():
    return grid(16, 2, lambda s, t: (0.4 * math.cos(2 * math.pi * s), t - 0.5, 0.4 * math.sin(2 * math.pi * s)))


def torus():
    def p(s, t):
        a, b = 2 * math.pi * s, 2 * math.pi * t
        r = 0.35 + 0.15 * math.cos(b)
        return (r * math.cos(a), 0.15 * math.sin(b), r * math.sin(a))
    return grid(16, 8, p)


def write_obj(path, verts, uvs, faces):
    with open(path, 'w', newline='\n') as f:
        for (x, y, z) in verts:
            f.write('v %.5f %.5f %.5f\n' % (x, z, y))
        for t in uvs:
            f.write('vt %.5f %.5f\n' % t)
        for face in faces:
            f.write('f ' + ' '.join('%d/%d' % (i + 1, i + 1) for i in face) + '\n')


def render(verts, faces):
    ca, sa = math.cos(math.radians(30)), math.sin(math.radians(30))

    def view(v):
        x, y, z = v
        x, z = x * ca - z * sa, x * sa + z * ca      # about the vertical axis
        y, z = y * ca - z * sa, y * sa + z * ca      # then tilted towards the viewer
        return (x, y, z)
    pts = [view(v) for v in verts]
    depth = [[1e9] * SIZE for _ in range(SIZE)]
    pixels = [0xFF303840] * (SIZE * SIZE)
    light = (0.4, 0.7, -0.6)
    ln = math.sqrt(sum(c * c for c in light))
    for face in faces:
        for k in range(1, len(face) - 1):
            tri = [pts[face[0]], pts[face[k]], pts[face[k + 1]]]
            e1 = [tri[1][c] - tri[0][c] for c in range(3)]
            e2 = [tri[2][c] - tri[0][c] for c in range(3)]
            n = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0])
            nl = math.sqrt(sum(c * c for c in n)) or 1.0
            shade = abs(sum(n[c] * light[c] for c in range(3))) / (nl * ln)
            grey = int(60 + 180 * shade)
            colour = 0xFF000000 | (grey << 16) | (grey << 8) | min(255, grey + 20)
            sx = [(p[0] + 0.75) * SIZE / 1.5 for p in tri]
            sy = [(0.75 - p[1]) * SIZE / 1.5 for p in tri]
            area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0])
            if abs(area) < 1e-9:
                continue
            for py in range(max(0, int(min(sy))), min(SIZE, int(max(sy)) + 1)):
                for px in range(max(0, int(min(sx))), min(SIZE, int(max(sx)) + 1)):
                    x, y = px + 0.5, py + 0.5
                    w0 = ((sx[1] - x) * (sy[2] - y) - (sx[2] - x) * (sy[1] - y)) / area
                    w1 = ((sx[2] - x) * (sy[0] - y) - (sx[0] - x) * (sy[2] - y)) / area
                    w2 = 1 - w0 - w1
                    if min(w0, w1, w2) < 0:
                        continue
                    z = w0 * tri[0][2] + w1 * tri[1][2] + w2 * tri[2][2]
                    if z < depth[py][px]:
                        depth[py][px] = z
                        pixels[py * SIZE + px] = colour
    return pixels


def main():
    samples = {'plane1x1': plane, 'cube': cube, 'sphere': sphere, 'cylinder': cylinder, 'torus': torus}
    os.makedirs('data/Samples', exist_ok=True)
    os.makedirs('data/Textures/thumbnails', exist_ok=True)
    for name, make in samples.items():
        verts, uvs, faces = make()
        write_obj('data/Samples/%s.obj' % name, verts, uvs, faces)
        with open('data/Textures/thumbnails/%s.dds' % name, 'wb') as f:
            f.write(dds(SIZE, SIZE, render(verts, faces)))


if __name__ == '__main__':
    main()
