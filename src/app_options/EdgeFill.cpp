/*
 * Grows covered texels into the empty ones around them and writes pixel or float arrays out as
 * images. Both fill entry points run the same template, which asks DecideFill first whether to go
 * on and with how many passes, then seeds a front of texels and widens it ring by ring. The answer
 * to the save question stays in a global, so a later call can reuse it. SaveFloatImage turns its
 * values into grey pixels and hands them to SaveArgbImage.
 */
#include "app_options/EdgeFill.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"

// Only read here: the caller sets and clears it. Set before any save was decided, it finds
// EdgeFillAnswer still false and the texels stay unfilled.
bool ReuseEdgeFillAnswer = false;
bool EdgeFillAnswer = false;

namespace {

constexpr int kFillBorderFill = 1;
constexpr int kFillBorderNoFill = 2;

// 16-bit coordinates hold any texel because Fill refuses sizes above 32767.
struct Pos {
  int16_t x, y;
};

// The save-time question. False: leave the texels as they are. Otherwise `passes` may have changed.
bool DecideFill(int& passes) {
  // 10 passes run as given, without a look at the options; 11 only marks a save, and the number
  // itself is replaced by BorderEdgesWidth.
  if (passes <= 10) return true;
  // Tested before the mode, so changing the mode in mid-series does not affect the remaining
  // textures.
  if (ReuseEdgeFillAnswer) {
    passes = AppOptions::BorderEdgesWidth;
    return EdgeFillAnswer;
  }
  if (AppOptions::FILL_BORDERS_MODE == kFillBorderNoFill) {
    EdgeFillAnswer = false;
    return false;
  }
  if (AppOptions::FILL_BORDERS_MODE != kFillBorderFill) {  // FILLB_ASK (and any unknown mode) asks
    const int answer = platform::MessageBox(GetLocalText("QUEST_FILL_EDGES_ON_TEXTURE"), GetLocalText("TEXTURE_SAVING"),
                                            MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) {
      EdgeFillAnswer = false;
      return false;
    }
  }
  passes = AppOptions::BorderEdgesWidth;
  EdgeFillAnswer = true;
  return true;
}

template <class T>
void Fill(T* texels, int width, int height, int pitch, T key, int passes, T finalValue) {
  if (!texels || width <= 0 || height <= 0 || width > 32767 || height > 32767) return;
  if (!DecideFill(passes)) return;
  // The pitch is in bytes, the stride in texels: 1024 bytes are 256 texels of 32 bits or 512 of 16
  // bits.
  const int stride = pitch / int(sizeof(T));
  if (stride < width) return;
  // Seeding reads the texels as they were before it: the rows above and at the current one are kept as
  // they were (rows below are not written yet), so no copy of the whole texture is needed.
  std::vector<T> above(texels, texels + width);
  std::vector<T> here(static_cast<size_t>(width));
  std::vector<Pos> front, next;
  for (int y = 1; y < height - 1; ++y) {
    T* row = texels + size_t(y) * stride;
    const T* below = row + stride;
    std::copy(row, row + width, here.begin());
    for (int x = 1; x < width - 1; ++x) {
      if (here[x] != key) continue;
      T v;
      // The first covered neighbour ends the chain and stays in v. Reading the untouched copy
      // keeps seeding to one ring: in a row K K K 5 (K the key) x = 2 becomes 5, while x = 1 still
      // sees K.
      if ((v = here[x - 1]) != key || (v = here[x + 1]) != key || (v = above[x]) != key || (v = below[x]) != key) {
        row[x] = v;
        front.push_back(Pos{int16_t(x), int16_t(y)});
      }
    }
    above.swap(here);
  }
  next.reserve(front.size() * 2);
  for (int pass = 0; pass < passes && !front.empty(); ++pass) {
    for (const Pos p : front) {
      T* t = texels + size_t(p.y) * stride + p.x;
      const T v = *t;
      if (v == key) continue;
      // Writing at once means a texel is queued only once, and the earliest front texel wins.
      // Collecting into `next` holds each pass to one ring.
      auto grow = [&](T* n, int nx, int ny) {
        if (*n != key) return;
        *n = v;
        next.push_back(Pos{int16_t(nx), int16_t(ny)});
      };
      // The edge tests use coordinates, since t - 1 at x = 0 would land in the previous row's
      // memory.
      if (p.x > 0) grow(t - 1, p.x - 1, p.y);
      if (p.x < width - 1) grow(t + 1, p.x + 1, p.y);
      if (p.y > 0) grow(t - stride, p.x, p.y - 1);
      if (p.y < height - 1) grow(t + stride, p.x, p.y + 1);
    }
    front.swap(next);
    next.clear();
  }
  // A declined save returned earlier, so it does not get this replacement either.
  if (finalValue != 0) {
    for (int y = 0; y < height; ++y) {
      T* row = texels + size_t(y) * stride;
      for (int x = 0; x < width; ++x)
        if (row[x] == key) row[x] = finalValue;
    }
  }
}

}  // namespace

void FillTextureEdges(uint32_t* texels, int width, int height, int pitch, uint32_t key, int passes,
                      uint32_t finalValue) {
  Fill<uint32_t>(texels, width, height, pitch, key, passes, finalValue);
}

void FillTextureEdges16(uint16_t* texels, int width, int height, int pitch, uint16_t key, int passes,
                        uint16_t finalValue) {
  Fill<uint16_t>(texels, width, height, pitch, key, passes, finalValue);
}

bool SaveArgbImage(const char* path, const uint32_t* pixels, int width, int height) {
  if (!path || !*path || !pixels || width <= 0 || height <= 0) return false;
  if (!IRS) {
    Logger::Warning("Image %s not saved: no render system", path);
    return false;
  }
  const int id = IRS->CreateTexture(path, width, height, 3, 0, 1, false, 0, false);
  if (id < 0) {
    Logger::Warning("Image %s not saved: the texture could not be created", path);
    return false;
  }
  int pitch = 0;
  auto* bits = static_cast<uint8_t*>(IRS->LockTexture(id, &pitch, 0));
  // A pitch shorter than a row of 4-byte pixels would make the copy below overrun its row. Each
  // exit after creation deletes the texture.
  if (!bits || pitch < width * 4) {
    if (bits) IRS->UnlockTexture(id, 0);
    IRS->DeleteTexture(id);
    Logger::Warning("Image %s not saved: the texture could not be locked", path);
    return false;
  }
  for (int y = 0; y < height; ++y)
    std::memcpy(bits + size_t(y) * size_t(pitch), pixels + size_t(y) * size_t(width), size_t(width) * 4);
  IRS->UnlockTexture(id, 0);
  const bool saved = IRS->SaveTexture(id, path);
  IRS->DeleteTexture(id);
  if (!saved) Logger::Warning("Image %s could not be written", path);
  return saved;
}

bool SaveFloatImage(const char* path, const float* values, int width, int height) {
  if (!values || width <= 0 || height <= 0) return false;
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  for (size_t i = 0; i < pixels.size(); ++i) {
    const float v = values[i];
    // Outside -1..1 the grey level would spill into the neighbouring channels: clamp it.
    const float g = v * 127.0f + 128.0f;
    // NaN becomes middle grey. The inner clamp brings huge values into int range before the
    // conversion: v = -2 gives -126, then -1, then 0, while v = 0.5 gives 191.5, cut to 191.
    const uint32_t level = g != g ? 128u : uint32_t(std::clamp(int(std::clamp(g, -1.0f, 256.0f)), 0, 255));
    pixels[i] = 0xFF000000u + level * 0x010101u;
  }
  return SaveArgbImage(path, pixels.data(), width, height);
}
