/*
 * Converts between the bytes of a swatch file and packed colours through a memory buffer. The
 * parser walks the loaded bytes with a bounded reader and collects into a local list, which
 * replaces the destination only after the last entry. Writing builds the complete byte image first
 * and saves it in one call.
 */
#include "ui/AcoPalette.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "comms/LwoNode.h"
#include "ClassEngine/BinStream.h"

DynArray<uint32_t> PaletteColors;

namespace {

// The most colours one file counts.
constexpr int32_t kMaxAcoColors = 65535;

// A bounded reader of big-endian words: reading past the end fails instead of reading garbage.
struct WordReader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool Read(uint16_t& v) {
    // pos never passes size, so the unsigned difference cannot wrap; with one byte left nothing is
    // consumed.
    if (size - pos < 2) return false;
    uint16_t raw;
    std::memcpy(&raw, data + pos, 2);
    v = comms::SwapBytes16(raw);
    pos += 2;
    return true;
  }
  bool Skip(size_t n) {
    if (size - pos < n) return false;
    pos += n;
    return true;
  }
};

// Ink colours of the CMYK model, 0 .. 255.
constexpr float kInks[4][3] = {{0, 174, 239}, {236, 0, 140}, {255, 242, 0}, {34, 30, 31}};

}  // namespace

uint32_t CmykToRgb(int c, int m, int y, int k) {
  const int amounts[4] = {c, m, y, k};
  float t[3] = {1.0f, 1.0f, 1.0f};
  // An ink scales a channel by 1 at amount 0 and by the ink's own share of it at 255. Full c and m
  // alone give red 0, green 0 and blue 239 * 140 / 255 = 131.2, hence 0xFF000083.
  for (int i = 0; i < 4; ++i) {
    const float a = float(amounts[i]) / 255.0f;
    for (int j = 0; j < 3; ++j) t[j] *= 1.0f - a * (1.0f - kInks[i][j] * 0.003921569f);
  }
  uint32_t rgb[3];
  for (int j = 0; j < 3; ++j) {
    const float v = t[j] * 255.0f;
    rgb[j] = v <= 0.0f ? 0u : v >= 255.0f ? 255u : uint32_t(v);
  }
  return 0xFF000000u + rgb[0] * 65536u + rgb[1] * 256u + rgb[2];
}

bool ParseAcoPalette(const uint8_t* data, size_t size, DynArray<uint32_t>& out, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  WordReader r{data, size};
  uint16_t version = 0, count = 0;
  if (!r.Read(version)) return fail("the file is too short for a swatch file");
  if (version > 2) return fail("the file is not a colour swatch file (unknown version)");
  if (!r.Read(count)) return fail("the file is too short for its colour count");
  DynArray<uint32_t> colors;
  for (int i = 0; i < count; ++i) {
    // The whole entry, name included, is consumed before its space is looked at, so a dropped
    // colour still leaves the reader at the next entry. The result can therefore hold fewer
    // colours than count.
    uint16_t space, w, x, y, z;
    if (!r.Read(space) || !r.Read(w) || !r.Read(x) || !r.Read(y) || !r.Read(z))
      return fail("the file ends before its last colour");
    if (version == 2) {
      uint16_t high, chars;
      if (!r.Read(high) || !r.Read(chars) || !r.Skip(size_t(chars) * 2))
        return fail("the file ends inside a colour name");
    }
    switch (space) {
      case 0:
        colors.Add(0xFF000000u + uint32_t(w >> 8) * 65536u + uint32_t(x >> 8) * 256u + uint32_t(y >> 8));
        break;
      case 2:
        colors.Add(CmykToRgb(255 - (w >> 8), 255 - (x >> 8), 255 - (y >> 8), 255 - (z >> 8)));
        break;
      case 8: {
        // 10000 / 39.0625 is 256, one too many for a byte, hence the limit; 5000 gives 128 and so
        // grey level 127.
        const uint32_t v = 255u - std::min(uint32_t(double(w) / 39.0625), 255u);
        colors.Add(0xFF000000u + v * 65536u + v * 256u + v);
        break;
      }
      default:
        break;  // Lab, HSB and the rest are not converted
    }
  }
  out = std::move(colors);
  return true;
}

bool ReadAcoPalette(const char* path, std::string* error) {
  MemoryBinStream in;
  in.LoadFromFile(path);
  if (in.Size() <= 0) {
    if (error) *error = "the file is missing or empty";
    return false;
  }
  return ParseAcoPalette(in.GetData(), size_t(in.Size()), PaletteColors, error);
}

bool WriteAcoPalette(const char* path) {
  // The count is one 16-bit word: 65536 colours would be announced as 0.
  const int32_t n = std::min(PaletteColors.GetAmount(), kMaxAcoColors);
  MemoryBinStream out;
  auto word = [&](uint32_t v) {
    const uint16_t be = comms::SwapBytes16(uint16_t(v));
    out.Write(&be, 2);
  };
  word(1);
  word(uint32_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t c = PaletteColors[i];
    word(0);
    // Times 257 repeats the byte in both halves, 0x80 becoming 0x8080, so the high byte taken on
    // reading is the original.
    word(((c >> 16) & 0xFF) * 257u);
    word(((c >> 8) & 0xFF) * 257u);
    word((c & 0xFF) * 257u);
    word(0);
  }
  return out.SaveToFile(path);
}
