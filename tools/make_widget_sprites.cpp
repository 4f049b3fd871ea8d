// Writes the sprite packages the engine widget GUI draws from into a data folder:
//
//   make_widget_sprites <data folder>
//
//   Scripts/ratchet.g16             uniform quad package (GU16): the numeric boxes' thumb wheel, 4 frames of
//                                   8 x 16, its grooves one pixel further right in each lower frame (dragging
//                                   right counts the frames down, so the grooves follow the mouse).
//   Scripts/kestrune_interface.g16  non-uniform quad package (GN16), frames of their own sizes: the node
//                                   tree's 0 root box (32 x 32), 1 root selection ring (32 x 32), 2 leaf box,
//                                   3 parent box (its arrow at the right end), 4 selection ring (all 83 x 20,
//                                   the tree's default box), 5 an empty place, 6 the combo's drop arrow (7 x 4).
//   Scripts/kestrune_icons.g16      non-uniform quad package (GN16): the node tree's node icons, 16 x 16 white
//                                   glyphs with a dark rim: 0 the icon of every node class without its own (a
//                                   disc), then the particle groups (also the effect editor's palette
//                                   categories): 1 emitter (a burst), 2 renderer (a framed picture), 3
//                                   initialiser (a plus), 4 placer (a ring round a dot), 5 shooter (an arrow
//                                   up and right), 6 motion operator (an arrow to the right), 7 colour
//                                   operator (a drop), 8 size operator (two nested squares), 9 texture
//                                   operator (a checkerboard), 10 trigger (a zigzag bolt), 11 target operator
//                                   (a cross in a ring).
//
// Both live in "Scripts": the combo names its package "Scripts\kestrune_interface", the others are found by
// bare name through the resource manager's registered folders. Pixels are ARGB 4-4-4-4 with even alphas
// only: odd alphas mark the pixels a tint colour recolours, and these sprites keep their colours. The node
// tree's faces, rings and icons are white, so the colour the tree draws them with (the sprite manager's
// vertex colour, which multiplies) is what shows.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "sprites/SpritePackageWriter.h"

namespace {

constexpr uint16_t kOpaque = 0xE000;  // alpha 14
constexpr uint16_t kWhite = 0xEFFF;  // alpha 14, white: shows the colour the sprite is drawn with

uint16_t Grey(int level) {
  const uint16_t g = uint16_t(level < 0 ? 0 : level > 15 ? 15 : level);
  return uint16_t(kOpaque | g << 8 | g << 4 | g);
}

// A frame of width x height pixels from `pixel` (0 = transparent), cut into 8 x 8 quads; quads with no
// visible pixel are left out.
QuadFrameSpec DrawFrame(int width, int height, const std::function<uint16_t(int, int)>& pixel) {
  QuadFrameSpec frame;
  frame.width = width;
  frame.height = height;
  for (int qy = 0; qy < height; qy += 8)
    for (int qx = 0; qx < width; qx += 8) {
      QuadSpec q;
      q.e = 3;
      q.x = qx;
      q.y = qy;
      bool visible = false;
      for (int y = qy; y < qy + 8; ++y)
        for (int x = qx; x < qx + 8; ++x) {
          const uint16_t p = x < width && y < height ? pixel(x, y) : 0;
          visible |= p != 0;
          q.pixels.push_back(p);
        }
      if (visible) frame.quads.push_back(std::move(q));
    }
  return frame;
}

// The thumb wheel seen from the front: a cylinder lit from the middle, dark rims at the top and bottom and a
// dark left edge against the box's text, and a groove every fourth column.
QuadFrameSpec RatchetFrame(int f) {
  static const int kShade[8] = {4, 9, 11, 13, 14, 13, 11, 9};
  return DrawFrame(8, 16, [f](int x, int y) {
    if (x == 0 || y == 0 || y == 15) return Grey(4);
    return Grey((x + f) % 4 == 0 ? kShade[x] - 6 : kShade[x]);
  });
}

// The combo's drop arrow: a black triangle pointing down, 7 wide and 4 high.
QuadFrameSpec DropArrowFrame() {
  return DrawFrame(7, 4, [](int x, int y) { return x >= y && x <= 6 - y ? Grey(0) : uint16_t(0); });
}

// The node tree's boxes: a white face inside a dark rim, corners cut. A parent's box shows a
// small arrow at its right end, in the 10 pixels the tree keeps free of text there.
QuadFrameSpec BoxFrame(int width, int height, bool parent) {
  return DrawFrame(width, height, [=](int x, int y) {
    const bool corner = (x == 0 || x == width - 1) && (y == 0 || y == height - 1);
    if (corner) return uint16_t(0);
    if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return Grey(3);
    const int ax = x - (width - 9), ay = y - height / 2;
    if (parent && ax >= 0 && ax < 4 && ay >= -3 + ax && ay <= 3 - ax) return Grey(2);
    return kWhite;
  });
}

// A selection ring: two white pixels along the box's edge, the inside left clear.
QuadFrameSpec RingFrame(int width, int height) {
  return DrawFrame(width, height, [=](int x, int y) {
    const bool edge = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
    return edge ? kWhite : uint16_t(0);
  });
}

// The default node icon: a white disc of radius 5 with a dark rim, on a 16 x 16 cell.
QuadFrameSpec NodeIconFrame() {
  return DrawFrame(16, 16, [](int x, int y) {
    const int dx = 2 * x - 15, dy = 2 * y - 15;  // doubled offsets from the cell's centre (7.5, 7.5)
    const int d2 = dx * dx + dy * dy;
    if (d2 <= 100) return kWhite;
    if (d2 <= 144) return Grey(2);
    return uint16_t(0);
  });
}

// A 16 x 16 icon whose glyph is the set of pixels `inside` accepts: those white, the pixels touching them
// (eight neighbours) dark, the rest transparent.
QuadFrameSpec GlyphFrame(const std::function<bool(int, int)>& inside) {
  return DrawFrame(16, 16, [&inside](int x, int y) {
    auto in = [&inside](int px, int py) { return px >= 0 && py >= 0 && px < 16 && py < 16 && inside(px, py); };
    if (in(x, y)) return kWhite;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (in(x + dx, y + dy)) return Grey(2);
    return uint16_t(0);
  });
}

// Doubled offsets from the cell's centre (7.5, 7.5), so the arithmetic stays in integers.
int Dx(int x) { return 2 * x - 15; }
int Dy(int y) { return 2 * y - 15; }
int Abs(int v) { return v < 0 ? -v : v; }

// The icons of the particle groups, frames 1 to 11 of the icon package.
std::vector<QuadFrameSpec> ParticleGroupIcons() {
  std::vector<std::function<bool(int, int)>> glyphs = {
      // 1 emitter: a dot with eight rays.
      [](int x, int y) {
        const int dx = Dx(x), dy = Dy(y), d2 = dx * dx + dy * dy;
        return d2 <= 16 || (d2 <= 196 && (Abs(dx) <= 1 || Abs(dy) <= 1 || Abs(Abs(dx) - Abs(dy)) <= 1));
      },
      // 2 renderer: a frame with a mountain inside.
      [](int x, int y) {
        const bool border = (x >= 1 && x <= 14 && (y == 2 || y == 13)) || (y >= 2 && y <= 13 && (x == 1 || x == 14));
        const bool hill = y >= 8 && y <= 12 && Abs(x - 7) <= y - 8;
        return border || hill;
      },
      // 3 initialiser: a plus.
      [](int x, int y) { return (Abs(Dx(x)) <= 3 && y >= 2 && y <= 13) || (Abs(Dy(y)) <= 3 && x >= 2 && x <= 13); },
      // 4 placer: a ring round a dot.
      [](int x, int y) {
        const int d2 = Dx(x) * Dx(x) + Dy(y) * Dy(y);
        return d2 <= 9 || (d2 >= 121 && d2 <= 196);
      },
      // 5 shooter: an arrow from the lower left to the upper right.
      [](int x, int y) {
        const bool shaft = Abs(x + y - 15) <= 1 && x >= 2 && x <= 12;
        const bool head = (y == 2 && x >= 7 && x <= 13) || (x == 13 && y >= 2 && y <= 8);
        return shaft || head;
      },
      // 6 motion operator: an arrow to the right.
      [](int x, int y) {
        const bool shaft = Abs(Dy(y)) <= 1 && x >= 2 && x <= 10;
        const bool head = x >= 9 && x <= 14 && Abs(Dy(y)) <= 2 * (14 - x) + 1;
        return shaft || head;
      },
      // 7 colour operator: a drop.
      [](int x, int y) {
        const int dx = Dx(x), dy = 2 * y - 19;
        return dx * dx + dy * dy <= 64 || (y >= 2 && y <= 9 && Abs(dx) <= (y - 2));
      },
      // 8 size operator: two nested squares.
      [](int x, int y) {
        const bool outer = (x >= 1 && x <= 14 && (y == 1 || y == 14)) || (y >= 1 && y <= 14 && (x == 1 || x == 14));
        const bool inner = x >= 5 && x <= 10 && y >= 5 && y <= 10;
        return outer || inner;
      },
      // 9 texture operator: a checkerboard of 4 x 4 squares.
      [](int x, int y) { return x >= 1 && x <= 14 && y >= 1 && y <= 14 && ((x / 4 + y / 4) % 2 == 0); },
      // 10 trigger: a zigzag bolt.
      [](int x, int y) {
        if (y < 1 || y > 14) return false;
        const int centre = y < 8 ? 10 - y / 2 : 13 - y / 2;
        return Abs(x - centre) <= 1;
      },
      // 11 target operator: a cross in a ring.
      [](int x, int y) {
        const int dx = Dx(x), dy = Dy(y), d2 = dx * dx + dy * dy;
        return (d2 >= 100 && d2 <= 169) || ((Abs(dx) <= 1 || Abs(dy) <= 1) && d2 <= 64);
      },
  };
  std::vector<QuadFrameSpec> frames;
  for (const auto& g : glyphs) frames.push_back(GlyphFrame(g));
  return frames;
}

// Written beside the target and renamed over it, so a failed run leaves the old file whole.
bool Save(const std::filesystem::path& path, const Bytes& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::filesystem::path temp = path.string() + ".tmp";
  if (!WriteFileBytes(temp.string(), bytes)) {
    std::fprintf(stderr, "cannot write %s\n", temp.string().c_str());
    std::filesystem::remove(temp, ec);
    return false;
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::fprintf(stderr, "cannot replace %s: %s\n", path.string().c_str(), ec.message().c_str());
    return false;
  }
  std::printf("%s (%zu bytes)\n", path.string().c_str(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_widget_sprites <data folder>\n");
    return 2;
  }
  const std::filesystem::path scripts = std::filesystem::path(argv[1]) / "Scripts";

  QuadPackageSpec ratchet;
  ratchet.magic = "GU16";
  ratchet.width = 8;
  ratchet.height = 16;
  ratchet.framesPerSegment = 4;
  ratchet.packing = 2;  // LZO1X
  for (int f = 0; f < 4; ++f) ratchet.frames.push_back(RatchetFrame(f));

  QuadPackageSpec pack;
  pack.magic = "GN16";
  pack.packing = 2;
  pack.frames.push_back(BoxFrame(32, 32, false));  // 0 root
  pack.frames.push_back(RingFrame(32, 32));         // 1 root selection
  pack.frames.push_back(BoxFrame(83, 20, false));   // 2 leaf
  pack.frames.push_back(BoxFrame(83, 20, true));    // 3 parent
  pack.frames.push_back(RingFrame(83, 20));         // 4 selection
  pack.frames.resize(6);                            // 5 empty
  pack.frames.push_back(DropArrowFrame());
  pack.segmentFrames = {int(pack.frames.size())};

  QuadPackageSpec icons;
  icons.magic = "GN16";
  icons.packing = 2;
  icons.frames.push_back(NodeIconFrame());
  for (QuadFrameSpec& f : ParticleGroupIcons()) icons.frames.push_back(std::move(f));
  icons.segmentFrames = {int(icons.frames.size())};

  bool ok = Save(scripts / "ratchet.g16", WriteQuadPackage(ratchet));
  ok &= Save(scripts / "kestrune_interface.g16", WriteQuadPackage(pack));
  ok &= Save(scripts / "kestrune_icons.g16", WriteQuadPackage(icons));
  return ok ? 0 : 1;
}
