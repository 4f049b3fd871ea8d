// Writes the simple widgets' run-time data into a data folder: the skins, backgrounds and icon sheets
// (DDS, A8R8G8B8, drawn here from simple shapes) and the English text table with its language file.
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
Canvas ButtonSkin(bool pushed) {
  Canvas c(64, 64);
  c.Fill(0, 0, 64, 64, [&](int x, int y) {
    const float cx = x < 8 ? 8 : x > 55 ? 55 : float(x), cy = y < 8 ? 8 : y > 55 ? 55 : float(y);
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

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  std::printf("%s\n", path.string().c_str());
  return bool(out);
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
    else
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

  // English: the keys the widgets themselves ask for. Later keys are appended by the program as it runs.
  const std::string english =
      "<ClassArray.TextItem>\n"
      " <TextItem>\n"
      "  <ID>ENCODING</ID>\n"
      "  <Text>CP1252</Text>\n"
      " </TextItem>\n"
      "</ClassArray.TextItem>\n";
  ok &= WriteText(data / "text.xml", english);
  ok &= WriteText(data / "Languages" / "ENGLISH.xml", english);
  return ok ? 0 : 1;
}
