#!/usr/bin/env python3
"""Writes the user manual data/morvane-manual.pdf: a short PDF of plain text pages (Helvetica), opened by
the Help menu's READ_MANUAL item.

Usage: tools/make_manual.py [output path]
"""
import sys

PAGES = [
    [
        ("title", "Morvane - user manual"),
        ("text", "Morvane paints and sculpts textured 3D models in real time."),
        ("head", "Starting"),
        ("text", "File > Import mesh (Ctrl+Shift+O) brings in a model; File > Open (Ctrl+O) opens a saved document."),
        ("text", "File > Save (Ctrl+S) and Save as (Ctrl+Alt+S) keep the work; Export model writes the mesh with its maps."),
        ("head", "Painting"),
        ("text", "Choose a tool with the tool button or Space, a pen shape with T and a material with M."),
        ("text", "G opens the quick panel of pen sliders, B the colour picker and X swaps the two colours."),
        ("text", "Ctrl+Z undoes the last step."),
        ("head", "Viewing"),
        ("text", "Keys 1 to 7 choose the shading and the wire overlay; 6 cycles the low-poly display."),
        ("text", "Keypad 5 switches the orthographic view; keypad 1, 2, 4, 6, 7 and 8 look along the axes."),
        ("head", "Symmetry and layers"),
        ("text", "S opens the symmetry list at the cursor; Tab with symmetry on moves the mirror planes."),
        ("text", "L opens the layers panel at the cursor."),
    ],
]

SIZES = {"title": 20, "head": 14, "text": 11}


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def page_stream(lines):
    out = ["BT"]
    y = 800
    for kind, text in lines:
        size = SIZES[kind]
        y -= size + (14 if kind == "head" else 6)
        out.append("/F1 %d Tf 1 0 0 1 56 %d Tm (%s) Tj" % (size, y, escape(text)))
    out.append("ET")
    return "\n".join(out).encode("latin-1")


def build():
    objects = []  # bodies; object n is objects[n - 1]
    objects.append(b"<< /Type /Catalog /Pages 2 0 R >>")
    objects.append(None)  # the page tree, filled below
    objects.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    kids = []
    for lines in PAGES:
        stream = page_stream(lines)
        objects.append(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        content = len(objects)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                       b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % content)
        kids.append(len(objects))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    data = bytearray(b"%PDF-1.4\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        data += b"%010d 00000 n \n" % o
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(data)


if __name__ == "__main__":
    path = sys.argv[1] if len(sys.argv) > 1 else "data/morvane-manual.pdf"
    with open(path, "wb") as f:
        f.write(build())
