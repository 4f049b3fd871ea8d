// PenImage sampling, pens from ordinary images, the four-layer PSD form, the image pens and their parameter
// files. The ".mclp" file itself is in PenFile.cpp.
#include "tool_framework/PenImage.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <vector>

#include "app_options/OptionsShell.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "imagefiles/psd_Image.h"
#include "platform/win/File.h"
#include "tool_framework/PenState.h"

namespace {

// Turns images into grids of pen texels and reads those grids back as heights and colours for the
// image pens. An ordinary image becomes a grid in LoadFile, which saves it as a pen file at once;
// SavePsd and LoadPsd carry the same grid through four layers matched by position. Pens sample the
// grid with wrapped bilinear filtering after mapping their -1..1 coordinates to 0..1. Texels being
// null is the shared sign of "not loaded", and EnsureLoaded acts on it. Pen parameters live in an
// .xml file beside each pen file.
const char* Text(const _str& s) { return s.buf ? s.buf : ""; }

// Render-system pixel formats a pen can be made from.
constexpr int kFormatARGB8888 = 3;
constexpr int kFormatA8 = 5;
constexpr int kFormatRGB888 = 6;
constexpr int kFormatXRGB8888 = 7;

// trunc(x) as an int; NaN and values beyond the int range give 0 or the nearest end.
int TruncInt(float x) {
  // Only NaN differs from itself. These tests come before the cast because converting an
  // out-of-range float to int is undefined behaviour.
  if (!(x == x)) return 0;
  if (x >= 2147483520.0f) return 2147483647;
  if (x <= -2147483648.0f) return -2147483647 - 1;
  return int(x);
}

// trunc(x * 255) kept within a byte (values of an outside file may lie beyond 0..1).
uint8_t UnitToByte(float x) {
  const int v = TruncInt(x * 255.0f);
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The grey of a height in the PSD height map: the low byte of trunc((h / scale + 0.5) x 255).
uint8_t HeightGrey(float height, float scale) { return uint8_t(TruncInt((height / scale + 0.5f) * 255.0f) & 0xFF); }

// 2 x the largest height magnitude, or 2 when every height is 0.
float HeightScaleOf(const PenTexel* texels, size_t count) {
  // Both extremes start at 0, so a grid with only positive heights still measures from 0. Heights
  // from -0.25 to 0.5 give m = 0.5 and scale 1, which keeps height / scale within -0.5..0.5 for
  // HeightGrey.
  float top = 0, bottom = 0;
  for (size_t i = 0; i < count; ++i) {
    const float h = texels[i].Height;
    if (h > top) top = h;
    if (h < bottom) bottom = h;
  }
  const float m = std::fabs(top) > std::fabs(bottom) ? std::fabs(top) : std::fabs(bottom);
  const float scale = 2 * m;
  // The result is a divisor in HeightGrey, so zero and infinity are both replaced by 2.
  return scale > 0 && std::isfinite(scale) ? scale : 2.0f;
}

int PenListCount() { return PenList.GetAmount(); }
BasicPenShape* PenListAt(int i) { return PenList[i]; }

// The pen list as ForEachPatternPen sees it; BindPatternPenList swaps the two pointers as a pair.
int (*g_penCount)() = &PenListCount;
BasicPenShape* (*g_penAt)(int) = &PenListAt;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// PenImage

PenImage::~PenImage() { FreeTexels(); }

// A load that fails leaves Texels null, so the next call tries the file again.
void PenImage::EnsureLoaded() {
  if (*Text(FileName) && !Texels) Load(Text(FileName));
}

// Clearing the pointer makes a second call harmless, as when ~PatternPen frees the texels before
// ~PenImage does. Width and Height keep their old values, so callers test Texels first.
void PenImage::FreeTexels() {
  delete[] Texels;
  Texels = nullptr;
}

// Without texels both outputs stay as the caller passed them, which is why GetHeight and GetColor
// check for texels themselves.
void PenImage::Sample(float s, float t, Vector4D& colour, Vector4D& extra) const {
  if (!Texels || Width <= 0 || Height <= 0) return;
  if (!std::isfinite(s)) s = 0;
  if (!std::isfinite(t)) t = 0;
  // Keeps the fractional part, so the image repeats: -0.25 becomes 0.75, and exactly 1 becomes 0.
  s -= std::floor(s);
  t -= std::floor(t);
  const float x = s * float(Width), y = t * float(Height);
  const float x0 = std::floor(x), y0 = std::floor(y);
  // A tiny negative s can round up to exactly 1 after the wrap, which makes x equal Width; the
  // remainder brings it back to column 0.
  const int i = int(x0) % Width, j = int(y0) % Height;  // s, t in [0, 1]: never negative
  // The right and lower neighbours wrap too. With Width 4 and s = 0.9, x is 3.6, so columns 3 and
  // 0 are blended with fx = 0.6.
  const int i1 = (i + 1) % Width, j1 = (j + 1) % Height;
  const float fx = x - x0, fy = y - y0;
  const PenTexel& t00 = Texels[size_t(j) * size_t(Width) + size_t(i)];
  const PenTexel& t10 = Texels[size_t(j) * size_t(Width) + size_t(i1)];
  const PenTexel& t01 = Texels[size_t(j1) * size_t(Width) + size_t(i)];
  const PenTexel& t11 = Texels[size_t(j1) * size_t(Width) + size_t(i1)];
  auto mix = [fx, fy](float q00, float q10, float q01, float q11) {
    return q00 + (q10 - q00) * fx + (q01 - q00) * fy + (q11 - q10 - q01 + q00) * fx * fy;
  };
  auto channel = [&](int shift) {
    auto b = [shift](const PenTexel& p) { return float((p.Color >> shift) & 0xFF); };
    return mix(b(t00), b(t10), b(t01), b(t11)) / 255.0f;
  };
  // x takes the lowest byte of Color and w the highest, which is the opacity.
  colour = Vector4D(channel(0), channel(8), channel(16), channel(24));
  extra = Vector4D(mix(t00.Height, t10.Height, t01.Height, t11.Height),
                   mix(t00.Specular, t10.Specular, t01.Specular, t11.Specular),
                   mix(t00.EraseMask, t10.EraseMask, t01.EraseMask, t11.EraseMask), 0);
}

// Load and LoadFile pass names to each other, but both split them by IsPenFileName, so a name
// changes hands at most once.
bool PenImage::LoadFile(const char* name) {
  if (!name || !*name) return false;
  if (IsPenFileName(name)) {
    Load(name);
    return true;
  }
  if (!IRS) return false;
  const int id = IRS->GetTextureID(name);
  if (id == -1) return false;
  int pitch = 0;
  auto* bits = static_cast<const uint8_t*>(IRS->LockTexture(id, &pitch, 0));
  if (!bits) return false;
  const int w = IRS->GetTextureWidth(id), h = IRS->GetTextureHeight(id);
  const int format = IRS->GetTextureFormat(id);
  const int bytesPerPixel = format == kFormatRGB888 ? 3 : format == kFormatA8 ? 1 : 4;
  const bool known = format == kFormatRGB888 || format == kFormatA8 || format == kFormatARGB8888 ||
                     format == kFormatXRGB8888;
  // A pitch shorter than one row of pixels is replaced by that of tightly packed rows.
  if (pitch < w * bytesPerPixel) pitch = w * bytesPerPixel;
  bool made = false;
  if (known && Allocate(w, h)) {
    auto pixel32 = [&](int i, int j) {
      uint32_t p;
      std::memcpy(&p, bits + size_t(i) * size_t(pitch) + size_t(j) * 4, 4);
      return p;
    };
    bool alpha = false;
    // Opacity counts only if some pixel's top byte lies in 2..253. An image holding just 0, 1, 254
    // and 255 there is read by its low byte instead.
    if (format == kFormatARGB8888)
      for (int i = 0; i < h && !alpha; ++i)
        for (int j = 0; j < w && !alpha; ++j) {
          const uint32_t p = pixel32(i, j);
          alpha = p > 0x01FFFFFFu && p < 0xFE000000u;
        }
    // One value per pixel, and the colour below the opacity byte.
    auto value = [&](int i, int j, uint32_t& rgb) -> int {
      if (bytesPerPixel != 4) {
        rgb = 0xFFFFFF;
        return bits[size_t(i) * size_t(pitch) + size_t(j) * size_t(bytesPerPixel)];
      }
      const uint32_t p = pixel32(i, j);
      if (alpha) {
        rgb = p & 0xFFFFFF;
        return int(p >> 24);
      }
      rgb = 0xFFFFFF;
      return int(p & 0xFF);
    };
    uint32_t rgb = 0;
    // The top left pixel sets the background level, which becomes height 0 and opacity 0 wherever
    // it recurs.
    const int background = value(0, 0, rgb);
    for (int i = 0; i < h; ++i)
      for (int j = 0; j < w; ++j) {
        const int v = value(i, j, rgb);
        PenTexel& t = Texels[size_t(i) * size_t(w) + size_t(j)];
        // Opacity is the distance from the background, height the signed difference. On background
        // 255 a value of 55 gives opacity 200 and height -200/255, about -0.78.
        t.Color = rgb | uint32_t(std::abs(v - background)) << 24;
        t.Height = float(v) / 255.0f - float(background) / 255.0f;
        t.Specular = 1;
        t.EraseMask = 0;
      }
    made = true;
  }
  // Reached whether or not a grid was made, so the lock and the texture are released either way.
  IRS->UnlockTexture(id, 0);
  IRS->DeleteTexture(id);
  // An image nothing was made from is not removed either: only a converted image becomes the source.
  if (!made) return false;
  // Must be set before SaveMclp, which deletes the source image once the pen file is written and
  // sets FileName to the new name. If that save fails, the source stays on disk and the texels
  // remain usable in memory.
  SourceImage = name;
  SaveMclp(ReplaceExtension(name, ".mclp").c_str());
  return true;
}

bool PenImage::SavePsd(const char* path) {
  EnsureLoaded();
  if (!Texels || Width <= 0 || Height <= 0) return false;
  psd_Image psd;
  psd.width = Width;
  psd.height = Height;
  psd.colorMode = 3;
  psd.depth = 8;
  psd.channels = 3;
  const size_t n = size_t(Width) * size_t(Height);
  std::vector<uint8_t> buffer;
  // Writes one byte into all three channels; LoadPsd reads back the middle one.
  auto grey = [&](const char* name, auto byteOf) {
    buffer.assign(n * 3, 0);
    for (size_t k = 0; k < n; ++k) buffer[k * 3] = buffer[k * 3 + 1] = buffer[k * 3 + 2] = byteOf(Texels[k]);
    return psd.AddLayerFromChannels(buffer.data(), 3, name);
  };
  // The order of these layers is the format: LoadPsd picks them by index, 0 EraseMask, 1 Specular,
  // 2 HeightMap, 3 Color, and never looks at their names.
  bool ok = grey("EraseMask", [](const PenTexel& t) { return UnitToByte(t.EraseMask); });
  ok = ok && grey("Specular", [](const PenTexel& t) { return UnitToByte(t.Specular); });
  HeightScale = HeightScaleOf(Texels, n);
  const float scale = HeightScale;
  ok = ok && grey("HeightMap", [scale](const PenTexel& t) { return HeightGrey(t.Height, scale); });
  if (ok) {
    buffer.assign(n * 4, 0);
    for (size_t k = 0; k < n; ++k) {
      const uint32_t c = Texels[k].Color;
      buffer[k * 4] = uint8_t(c >> 16);
      buffer[k * 4 + 1] = uint8_t(c >> 8);
      buffer[k * 4 + 2] = uint8_t(c);
      buffer[k * 4 + 3] = uint8_t(c >> 24);
    }
    ok = psd.AddLayerFromChannels(buffer.data(), 4, "Color");
  }
  return ok && psd.Write(path);
}

bool PenImage::LoadPsd(const char* path) {
  // The current texels are needed first: their heights give the scale of the greys and the exact
  // values to keep.
  EnsureLoaded();
  psd_Image psd;
  psd.Read(path);
  if (psd.colorMode != 3 || psd.depth != 8 || psd.layers.GetAmount() != 4 || psd.width <= 0 || psd.height <= 0 ||
      uint64_t(psd.width) * uint64_t(psd.height) >= kMaxPenTexels) {
    GetOptionsShell().ShowModalDialog("INCORRECT_PSD", "READING_PSD", {"Ok"}, 0, nullptr);
    return false;
  }
  // Another size starts from a zeroed grid, whose heights give scale 2. At the same size the old
  // texels stay and are overwritten field by field.
  if (psd.width != Width || psd.height != Height || !Texels) {
    if (!Allocate(psd.width, psd.height)) return false;
    HeightScale = 2;
  }
  const size_t n = size_t(Width) * size_t(Height);
  HeightScale = HeightScaleOf(Texels, n);
  // Takes ownership of the layer's bytes. A layer with an unexpected channel count yields null,
  // and the field it feeds keeps its values.
  auto channels = [&](int index, int wanted) {
    int count = 0;
    std::unique_ptr<uint8_t[]> bytes(psd.GetLayerChannels(count, index));
    if (count != wanted) bytes.reset();
    return bytes;
  };
  if (auto erase = channels(0, 3))
    for (size_t k = 0; k < n; ++k) Texels[k].EraseMask = float(erase[k * 3 + 1]) / 255.0f;
  // Grey 127 stands for height 0. At scale 2 a height of 0.5 is saved as grey 191, which would
  // come back as 64 x 2 / 255, about 0.502, so unchanged greys must not be converted.
  if (auto heights = channels(2, 3))
    for (size_t k = 0; k < n; ++k) {
      const uint8_t g = heights[k * 3 + 1];
      // A grey the editor left alone keeps the exact height it stands for.
      if (HeightGrey(Texels[k].Height, HeightScale) != g) Texels[k].Height = (float(g) - 127) * HeightScale / 255.0f;
    }
  if (auto specular = channels(1, 3))
    for (size_t k = 0; k < n; ++k) Texels[k].Specular = float(specular[k * 3 + 1]) / 255.0f;
  if (auto colour = channels(3, 4))
    for (size_t k = 0; k < n; ++k)
      Texels[k].Color = uint32_t(colour[k * 4]) | uint32_t(colour[k * 4 + 1]) << 8 |
                        uint32_t(colour[k * 4 + 2]) << 16 | uint32_t(colour[k * 4 + 3]) << 24;
  SaveMclp(Text(FileName));
  EnsureLoaded();
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Image pens

PatternPen::~PatternPen() {
  Image.FreeTexels();
  Image.FileName = "";
  Image.SourceImage = "";
}

float PatternPen::GetHeight(float u, float v) {
  if (!Image.Texels) return 0;
  Vector4D colour, extra;
  GetTexel(u, v, colour, extra);
  return extra.x;
}

Vector4D& PatternPen::GetColor(Vector4D& out, float u, float v) {
  if (!Image.Texels) {
    out = Vector4D(1, 1, 1, 0);
    return out;
  }
  Vector4D extra;
  GetTexel(u, v, out, extra);
  return out;
}

// Centre coordinates 0, 0 land on 0.5, 0.5 of the image. An edge at exactly 1 wraps round to the
// first column or row.
void PatternPen::GetTexel(float u, float v, Vector4D& colour, Vector4D& extra) {
  ApplyFocalShift(u, v);
  Image.Sample((u + 1) / 2, (v + 1) / 2, colour, extra);
}

// An ID of -1 means no preview has been made yet. The two kinds use different name prefixes, so
// one pen's relief and colour previews do not share a name.
int PatternPen::GetReliefPreview() {
  if (ReliefPreviewID != -1) return ReliefPreviewID;
  return MakePreview(ReliefPreviewID, std::string("preview__") + Text(Image.FileName), true);
}

int PatternPen::GetColorPreview() {
  if (ColorPreviewID != -1) return ColorPreviewID;
  return MakePreview(ColorPreviewID, std::string("previewBW__") + Text(Image.FileName), false);
}

void PatternPen::DeletePenFiles() {
  // An empty name must stop here, since ReplaceExtension would turn it into the bare path ".xml".
  const std::string name = Text(Image.FileName);
  if (name.empty()) return;
  platform::DeleteFile(name.c_str());
  platform::DeleteFile(ReplaceExtension(name, ".xml").c_str());
}

// Rounds the strip across its width with a half-circle profile: full height at u = 0, 0.8 of it at
// u = 0.6, none at the edges. Clamping u first keeps the square root's argument from going
// negative.
float StripPen::GetHeightClipped(float u, float v) {
  if (u < -1) u = -1;
  if (u > 1) u = 1;
  return GetHeight(u, v) * std::sqrt(1 - u * u);
}

// Height over width, so a 64 x 256 image gives 4; an image whose width is still 0 counts as
// square.
float StripPen::GetAspect() { return Image.Width != 0 ? float(Image.Height) / float(Image.Width) : 1.0f; }

// ---------------------------------------------------------------------------------------------------------
// Names and parameter files

std::string ReplaceExtension(const std::string& path, const char* extension) {
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b/pen" with ".xml" becomes "a.b/pen.xml",
  // not "a.xml".
  const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasDot ? path.substr(0, dot) : path) + extension;
}

// Both functions or neither: a null in either place restores both defaults, because a count from
// one list must not index another.
void BindPatternPenList(int (*count)(), BasicPenShape* (*at)(int)) {
  g_penCount = count && at ? count : &PenListCount;
  g_penAt = count && at ? at : &PenListAt;
}

namespace {

// Visits the image pens that have a file name, passing each its parameter path. The count is read
// once, so a visitor must not shorten the list.
template <class Visit>
void ForEachPatternPen(Visit visit) {
  const int n = g_penCount();
  for (int i = 0; i < n; ++i)
    if (auto* pen = dynamic_cast<PatternPen*>(g_penAt(i)))
      if (*Text(pen->Image.FileName)) visit(pen, ReplaceExtension(Text(pen->Image.FileName), ".xml"));
}

}  // namespace

// A pen whose file cannot be written is logged and the rest are still saved.
void SavePatternPenParams() {
  ForEachPatternPen([](PatternPen* pen, const std::string& xml) {
    if (!pen->WriteToFile(xml.c_str())) Logger::Warning("pen parameters %s: not written", xml.c_str());
  });
}

// Reaches only pens already in the list with their file names set, so the list has to be filled
// first.
void LoadPatternPenParams() {
  ForEachPatternPen([](PatternPen* pen, const std::string& xml) { pen->LoadFromFile(xml.c_str()); });
}
