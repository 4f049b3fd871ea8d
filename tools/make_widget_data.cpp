// Writes the simple widgets' run-time data into a data folder: the skins, backgrounds and icon sheets
// (DDS, A8R8G8B8, drawn here from simple shapes). The text tables are data of their own, kept by hand.
//
//   make_widget_data <data folder>
//
// Skins are drawn light (near white) so that the widget colour that multiplies them shows as chosen;
// backgrounds are near white gradients for the same reason.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/d3d/Dds.h"

namespace {

using platform::d3d::CpuImage;

struct Canvas {
  int w, h;
  std::vector<uint32_t> px;
  Canvas(int width, int height, uint32_t fill = 0) : w(width), h(height), px(size_t(width) * height, fill) {}
  uint32_t& At(int x, int y) { return px[size_t(y) * w + x]; }
  void Fill(int x0, int y0, int x1, int y1, const std::function<uint32_t(int, int)>& f) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) At(x, y) = f(x, y);
  }
};

uint32_t Grey(int v, int a = 255) {
  v = v < 0 ? 0 : v > 255 ? 255 : v;
  return uint32_t(a) << 24 | uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v);
}

bool Save(const Canvas& c, const std::filesystem::path& path) {
  CpuImage image;
  image.format = D3DFMT_A8R8G8B8;
  image.width = UINT(c.w);
  image.height = UINT(c.h);
  if (!platform::d3d::AllocateImage(image)) return false;
  auto& s = image.surfaces[0];
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const uint32_t p = c.px[size_t(y) * c.w + x];
      uint8_t* d = s.bytes.data() + size_t(y) * s.rowPitch + size_t(x) * 4;
      d[0] = uint8_t(p), d[1] = uint8_t(p >> 8), d[2] = uint8_t(p >> 16), d[3] = uint8_t(p >> 24);
    }
  const std::vector<uint8_t> bytes = platform::d3d::WriteDds(image);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::printf("%s (%d x %d)\n", path.string().c_str(), c.w, c.h);
  return bool(out);
}

// A 64 x 64 button skin: a rounded frame two texels wide, a bevel, a vertical gradient inside. Raised: light
// top and left, dark bottom and right; pushed: the reverse and a darker fill.
// The skin's corner pieces are a quarter of the texture with their origins at their middles, which the
// drawing puts on the widget's rectangle: the frame's outline runs through those middles (texels 8 and 56)
// and the outer eighth stays transparent, so a frame covers its own rectangle and not its neighbours'.
Canvas ButtonSkin(bool pushed) {
  Canvas c(64, 64);
  c.Fill(0, 0, 64, 64, [&](int x, int y) {
    const float cx = x < 16 ? 16 : x > 48 ? 48 : float(x), cy = y < 16 ? 16 : y > 48 ? 48 : float(y);
    const float d = std::hypot(float(x) - cx, float(y) - cy);  // distance beyond the inner square
    if (d > 8.0f) return 0u;
    const int alpha = d > 7.0f ? int(255 * (8.0f - d)) : 255;
    if (d > 6.0f) return Grey(pushed ? 70 : 90, alpha);
    const bool topLeft = x + y < 64;
    if (d > 4.5f) return Grey((topLeft != pushed) ? 255 : 150, alpha);
    const int shade = pushed ? 190 - y / 4 : 255 - y / 3;
    return Grey(shade, alpha);
  });
  return c;
}

Canvas Background(const std::function<int(int, int)>& shade) {
  Canvas c(64, 64);
  c.Fill(0, 0, 64, 64, [&](int x, int y) { return Grey(shade(x, y)); });
  return c;
}

// Shapes of the icon cells, drawn white on transparent into a cell of size s at (ox, oy).
void Triangle(Canvas& c, int ox, int oy, int s, bool down) {
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      const float fy = (float(y) + 0.5f) / float(s), fx = (float(x) + 0.5f) / float(s);
      const float t = down ? (fy - 0.25f) / 0.5f : (0.75f - fy) / 0.5f;  // 0 at the base, 1 at the tip
      if (t < 0 || t > 1) continue;
      if (std::fabs(fx - 0.5f) <= 0.35f * (1 - t)) c.At(ox + x, oy + y) = 0xFFFFFFFF;
    }
}

void Tick(Canvas& c, int ox, int oy, int s) {
  auto stroke = [&](float x0, float y0, float x1, float y1) {
    for (int i = 0; i <= 200; ++i) {
      const float t = float(i) / 200, x = (x0 + (x1 - x0) * t) * float(s), y = (y0 + (y1 - y0) * t) * float(s);
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
          const int px = int(x) + dx, py = int(y) + dy;
          if (px >= 0 && py >= 0 && px < s && py < s && dx * dx + dy * dy <= 9) c.At(ox + px, oy + py) = 0xFFFFFFFF;
        }
    }
  };
  stroke(0.18f, 0.52f, 0.42f, 0.78f);
  stroke(0.42f, 0.78f, 0.84f, 0.22f);
}

void Shape(Canvas& c, int ox, int oy, int s, int kind) {
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      const float fx = (float(x) + 0.5f) / float(s) - 0.5f, fy = (float(y) + 0.5f) / float(s) - 0.5f;
      const float r = std::hypot(fx, fy);
      bool on = false;
      switch (kind % 6) {
        case 0: on = r < 0.32f; break;                                          // disc
        case 1: on = r < 0.34f && r > 0.22f; break;                             // ring
        case 2: on = std::fabs(fx) < 0.28f && std::fabs(fy) < 0.28f; break;    // square
        case 3: on = std::fabs(fx) + std::fabs(fy) < 0.34f; break;              // diamond
        case 4: on = (std::fabs(fx) < 0.06f || std::fabs(fy) < 0.06f) && r < 0.36f; break;  // cross
        default: on = fy > -0.3f && fy < 0.3f && std::fabs(fx) < (fy + 0.3f) * 0.55f; break;  // triangle
      }
      if (on) c.At(ox + x, oy + y) = Grey(255 - 8 * (kind / 6));
    }
}

// Pictograms of the tool cells of the base sheet, drawn white on transparent into a 64 x 64 cell. Coordinates
// are fractions of the cell.
struct Pictogram {
  Canvas& c;
  int ox, oy;
  static constexpr int s = 64;
  void Plot(int x, int y) {
    if (x >= 0 && y >= 0 && x < s && y < s) c.At(ox + x, oy + y) = 0xFFFFFFFF;
  }
  // A round-ended stroke of the given width in pixels.
  void Line(float x0, float y0, float x1, float y1, float width) {
    const float ax = x0 * s, ay = y0 * s, bx = x1 * s, by = y1 * s, r = width / 2;
    const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    for (int y = 0; y < s; ++y)
      for (int x = 0; x < s; ++x) {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        float t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        if (std::hypot(px - (ax + t * dx), py - (ay + t * dy)) <= r) Plot(x, y);
      }
  }
  void Disc(float cx, float cy, float radius) { Ring(cx, cy, radius, radius); }
  // A ring of the given outer radius and thickness (fractions of the cell).
  void Ring(float cx, float cy, float radius, float thickness) {
    for (int y = 0; y < s; ++y)
      for (int x = 0; x < s; ++x) {
        const float d = std::hypot((float(x) + 0.5f) / s - cx, (float(y) + 0.5f) / s - cy);
        if (d <= radius && d >= radius - thickness) Plot(x, y);
      }
  }
  void Box(float x0, float y0, float x1, float y1) {
    for (int y = int(y0 * s); y < int(y1 * s); ++y)
      for (int x = int(x0 * s); x < int(x1 * s); ++x) Plot(x, y);
  }
  void Frame(float x0, float y0, float x1, float y1, float width) {
    Line(x0, y0, x1, y0, width);
    Line(x1, y0, x1, y1, width);
    Line(x1, y1, x0, y1, width);
    Line(x0, y1, x0, y0, width);
  }
};

// The cells of the tools' and the colour operations' icons; false for any other cell.
bool ToolPictogram(Canvas& c, int ox, int oy, int cell) {
  Pictogram p{c, ox, oy};
  switch (cell) {
    case 0:  // texture bake: a sheet under rising heat
      p.Frame(0.2f, 0.55f, 0.8f, 0.85f, 4);
      for (float x : {0.32f, 0.5f, 0.68f}) p.Line(x, 0.45f, x + 0.05f, 0.15f, 4);
      return true;
    case 5:  // text
      p.Line(0.2f, 0.2f, 0.8f, 0.2f, 8);
      p.Line(0.5f, 0.2f, 0.5f, 0.82f, 8);
      return true;
    case 7:  // topological symmetry: a mirror axis between two mirrored shapes
      for (float y = 0.1f; y < 0.9f; y += 0.16f) p.Line(0.5f, y, 0.5f, y + 0.08f, 3);
      p.Line(0.4f, 0.3f, 0.12f, 0.5f, 5);
      p.Line(0.12f, 0.5f, 0.4f, 0.7f, 5);
      p.Line(0.6f, 0.3f, 0.88f, 0.5f, 5);
      p.Line(0.88f, 0.5f, 0.6f, 0.7f, 5);
      return true;
    case 10:  // standard pen: a pen with its tip
      p.Line(0.3f, 0.7f, 0.78f, 0.22f, 9);
      p.Line(0.2f, 0.8f, 0.3f, 0.7f, 4);
      return true;
    case 11:  // airbrush: a nozzle and a cloud of dots
      p.Line(0.62f, 0.62f, 0.85f, 0.85f, 9);
      for (int i = 0; i < 9; ++i) {
        const float row = float(i / 3), column = float(i % 3);
        p.Disc(0.18f + 0.09f * column + 0.04f * row, 0.18f + 0.1f * row + 0.03f * column, 0.04f);
      }
      return true;
    case 12:  // pick: a pipette
      p.Line(0.28f, 0.72f, 0.62f, 0.38f, 6);
      p.Disc(0.72f, 0.28f, 0.13f);
      p.Disc(0.22f, 0.78f, 0.05f);
      return true;
    case 13:  // fill: a bucket and a drop
      p.Line(0.2f, 0.35f, 0.3f, 0.85f, 5);
      p.Line(0.3f, 0.85f, 0.65f, 0.85f, 5);
      p.Line(0.65f, 0.85f, 0.72f, 0.35f, 5);
      p.Line(0.2f, 0.35f, 0.72f, 0.35f, 5);
      p.Disc(0.85f, 0.62f, 0.07f);
      return true;
    case 18:  // curves: a bent stroke between two control points
      for (int i = 0; i < 24; ++i) {
        const float t0 = float(i) / 24, t1 = float(i + 1) / 24;
        auto bx = [](float t) { return 0.15f + 0.7f * t; };
        auto by = [](float t) { return 0.5f + 0.3f * std::sin(t * 6.2832f); };
        p.Line(bx(t0), by(t0), bx(t1), by(t1), 4);
      }
      p.Disc(0.15f, 0.5f, 0.07f);
      p.Disc(0.85f, 0.5f, 0.07f);
      return true;
    case 19:  // freeze: a snow crystal
      for (int k = 0; k < 3; ++k) {
        const float a = 3.14159f * float(k) / 3;
        const float dx = 0.36f * std::cos(a), dy = 0.36f * std::sin(a);
        p.Line(0.5f - dx, 0.5f - dy, 0.5f + dx, 0.5f + dy, 5);
      }
      return true;
    case 27:  // plane: a flat tilted plate
      p.Line(0.1f, 0.62f, 0.42f, 0.42f, 5);
      p.Line(0.42f, 0.42f, 0.9f, 0.42f, 5);
      p.Line(0.9f, 0.42f, 0.58f, 0.62f, 5);
      p.Line(0.58f, 0.62f, 0.1f, 0.62f, 5);
      return true;
    case 30:  // colour change: three overlapping rings
      p.Ring(0.38f, 0.38f, 0.22f, 0.06f);
      p.Ring(0.62f, 0.38f, 0.22f, 0.06f);
      p.Ring(0.5f, 0.6f, 0.22f, 0.06f);
      return true;
    case 31:  // desaturate: a disc fading from full to empty
      p.Ring(0.5f, 0.5f, 0.36f, 0.05f);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          if (std::hypot((float(x) + 0.5f) / 64 - 0.5f, (float(y) + 0.5f) / 64 - 0.5f) < 0.36f && (x + y) % (1 + x / 11) == 0)
            p.Plot(x, y);
      return true;
    case 32:  // colorize: a drop over a stroke
      p.Disc(0.5f, 0.58f, 0.2f);
      p.Line(0.5f, 0.12f, 0.34f, 0.5f, 6);
      p.Line(0.5f, 0.12f, 0.66f, 0.5f, 6);
      p.Line(0.15f, 0.9f, 0.85f, 0.9f, 4);
      return true;
    case 33:  // darken: a crescent moon
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const float fx = (float(x) + 0.5f) / 64, fy = (float(y) + 0.5f) / 64;
          if (std::hypot(fx - 0.5f, fy - 0.5f) < 0.34f && std::hypot(fx - 0.64f, fy - 0.4f) > 0.28f) p.Plot(x, y);
        }
      return true;
    case 34:  // lighten: a sun with rays
      p.Disc(0.5f, 0.5f, 0.18f);
      for (int k = 0; k < 8; ++k) {
        const float a = 3.14159f * float(k) / 4, c = std::cos(a), sn = std::sin(a);
        p.Line(0.5f + 0.27f * c, 0.5f + 0.27f * sn, 0.5f + 0.4f * c, 0.5f + 0.4f * sn, 4);
      }
      return true;
    case 35:  // sculpt: a dome on a base line
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const float fx = (float(x) + 0.5f) / 64 - 0.5f, fy = (float(y) + 0.5f) / 64 - 0.72f;
          if (fy < 0 && std::hypot(fx, fy) < 0.34f) p.Plot(x, y);
        }
      p.Line(0.1f, 0.8f, 0.9f, 0.8f, 4);
      return true;
    case 40:  // clone: a stamp over its copy
      p.Frame(0.16f, 0.16f, 0.58f, 0.58f, 4);
      p.Box(0.42f, 0.42f, 0.84f, 0.84f);
      return true;
    case 45:  // eraser: a tilted block
      p.Line(0.3f, 0.7f, 0.7f, 0.3f, 22);
      p.Line(0.15f, 0.88f, 0.85f, 0.88f, 3);
      return true;
    case 48:  // transform: a rectangle with corner handles
      p.Frame(0.22f, 0.22f, 0.78f, 0.78f, 3);
      for (float x : {0.22f, 0.78f})
        for (float y : {0.22f, 0.78f}) p.Box(x - 0.08f, y - 0.08f, x + 0.08f, y + 0.08f);
      return true;
    case 52:  // copy and paste: two sheets
      p.Frame(0.14f, 0.12f, 0.56f, 0.64f, 4);
      p.Box(0.42f, 0.36f, 0.86f, 0.88f);
      return true;
    case 56:  // occlusion: a ball shaded on one side
      p.Ring(0.5f, 0.5f, 0.36f, 0.05f);
      for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
          if (std::hypot((float(x) + 0.5f) / 64 - 0.5f, (float(y) + 0.5f) / 64 - 0.5f) < 0.36f) p.Plot(x, y);
      return true;
    case 60:  // resizing and texture coordinates: a grid with a corner arrow
      p.Frame(0.14f, 0.14f, 0.7f, 0.7f, 3);
      p.Line(0.42f, 0.14f, 0.42f, 0.7f, 3);
      p.Line(0.14f, 0.42f, 0.7f, 0.42f, 3);
      p.Line(0.56f, 0.56f, 0.88f, 0.88f, 5);
      p.Line(0.88f, 0.88f, 0.88f, 0.66f, 5);
      p.Line(0.88f, 0.88f, 0.66f, 0.88f, 5);
      return true;
    case 62:  // hide faces: a face crossed out
      p.Frame(0.2f, 0.2f, 0.8f, 0.8f, 4);
      p.Line(0.12f, 0.12f, 0.88f, 0.88f, 6);
      return true;
    case 63:  // height change: an arrow up from the surface
      p.Line(0.1f, 0.85f, 0.9f, 0.85f, 4);
      p.Line(0.5f, 0.75f, 0.5f, 0.15f, 7);
      p.Line(0.5f, 0.15f, 0.28f, 0.38f, 7);
      p.Line(0.5f, 0.15f, 0.72f, 0.38f, 7);
      return true;
    default:
      return false;
  }
}

// A pin: unpinned leans, pinned stands upright with its head filled.
void Pin(Canvas& c, int ox, int oy, int s, bool pinned) {
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      float fx = (float(x) + 0.5f) / float(s) - 0.5f, fy = (float(y) + 0.5f) / float(s) - 0.5f;
      if (!pinned) {
        const float a = 0.6f, rx = fx * std::cos(a) - fy * std::sin(a), ry = fx * std::sin(a) + fy * std::cos(a);
        fx = rx, fy = ry;
      }
      const float head = std::hypot(fx, fy + 0.18f);
      const bool inHead = pinned ? head < 0.2f : (head < 0.2f && head > 0.12f);
      const bool on = inHead || (std::fabs(fx) < 0.04f && fy > 0 && fy < 0.4f);
      if (on) c.At(ox + x, oy + y) = 0xFFFFFFFF;
    }
}

// The layers panel's eye: open, an almond outline with a filled pupil; closed, the lower lid with lashes.
void Eye(Canvas& c, int ox, int oy, bool open) {
  Pictogram p{c, ox, oy};
  if (open) {
    p.Line(0.1f, 0.5f, 0.3f, 0.32f, 5);
    p.Line(0.3f, 0.32f, 0.7f, 0.32f, 5);
    p.Line(0.7f, 0.32f, 0.9f, 0.5f, 5);
    p.Line(0.1f, 0.5f, 0.3f, 0.68f, 5);
    p.Line(0.3f, 0.68f, 0.7f, 0.68f, 5);
    p.Line(0.7f, 0.68f, 0.9f, 0.5f, 5);
    p.Disc(0.5f, 0.5f, 0.14f);
  } else {
    p.Line(0.1f, 0.45f, 0.3f, 0.6f, 5);
    p.Line(0.3f, 0.6f, 0.7f, 0.6f, 5);
    p.Line(0.7f, 0.6f, 0.9f, 0.45f, 5);
    for (float x : {0.3f, 0.5f, 0.7f}) p.Line(x, 0.6f, x + (x - 0.5f) * 0.3f, 0.78f, 4);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_widget_data <data folder>\n");
    return 2;
  }
  const std::filesystem::path data = argv[1], textures = data / "Textures";
  bool ok = true;
  ok &= Save(ButtonSkin(false), textures / "stdbutton.dds");
  ok &= Save(ButtonSkin(true), textures / "stdbutton2.dds");
  ok &= Save(Background([](int, int) { return 235; }), textures / "grey.dds");
  ok &= Save(Background([](int, int y) { return 255 - (y < 32 ? y / 4 : 12 + (y - 32) / 2); }), textures / "vista.dds");
  ok &= Save(Background([](int, int y) { return 200 + y * 55 / 63; }), textures / "grad2.dds");

  Canvas base(256, 1024);
  for (int i = 0; i < 64; ++i) {
    const int ox = (i % 4) * 64, oy = (i / 4) * 64;
    if (i == 55)
      Tick(base, ox, oy, 64);
    else if (i == 42 || i == 43)
      Eye(base, ox, oy, i == 42);
    else if (!ToolPictogram(base, ox, oy, i))
      Shape(base, ox + 8, oy + 8, 48, i);
  }
  ok &= Save(base, textures / "icons" / "baseicons.dds");

  Canvas small(128, 128);
  Triangle(small, 0, 0, 32, true);
  Triangle(small, 32, 0, 32, false);
  for (int i = 2; i < 16; ++i) Shape(small, (i % 4) * 32 + 4, (i / 4) * 32 + 4, 24, i);
  ok &= Save(small, textures / "icons" / "smallicons.dds");

  Canvas arrows(32, 16);
  Triangle(arrows, 0, 0, 16, false);
  Triangle(arrows, 16, 0, 16, true);
  ok &= Save(arrows, textures / "smallicons.dds");

  Canvas pins(64, 32);
  Pin(pins, 0, 0, 32, false);
  Pin(pins, 32, 0, 32, true);
  ok &= Save(pins, textures / "2knopki.dds");

  return ok ? 0 : 1;
}
