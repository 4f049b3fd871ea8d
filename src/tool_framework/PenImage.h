// Image pens: PenImage, the grid of pen texels an image pen samples, and the pens over it, PatternPen and
// StripPen.
//
// A PenImage lives on disk as a ".mclp" pen file (little-endian, no version, no padding):
//   0   4          magic, the bytes 50 4C 43 4D ("PLCM"), the u32 0x4D434C50
//   4   4          width W (u32)
//   8   4          height H (u32)
//   12  16 W H     PenTexel records row by row: colour u32 (byte 0 blue .. byte 3 opacity), then the floats
//                  height, specular factor and erase mask
// so a 2 x 2 pen is 76 bytes. A file is read only when W and H are above 0, W x H is below 0x10000000 (the
// texel block's size fits 32 bits) and the file holds all 16 W H texel bytes; any other file leaves the
// image without texels.
//
// Other images (TGA, BMP, PNG ... whatever the render system loads) become pens by their grey or alpha
// values (LoadFile) and are written as a ".mclp" beside them; the source image is removed only after the pen
// file is safely in place.
//
// For an external image editor a pen travels as a four-layer PSD: "EraseMask", "Specular", "HeightMap"
// (grey = (height / HeightScale + 0.5) x 255) and "Color" (red, green, blue, opacity). A height whose grey
// the editor left unchanged keeps its exact value on the way back.
//
// Sampling is bilinear with wrap-around and no half-texel offset: (s, t) in [0, 1) spans the image once.
#pragma once
#include <cstdint>
#include <string>

#include "ClassEngine/ValueTypes.h"
#include "tool_framework/PenShapes.h"

struct PenTexel {
  uint32_t Color = 0;  // byte 0 blue, 1 green, 2 red, 3 opacity
  float Height = 0;    // signed: the depth the pen paints
  float Specular = 0;  // 0..1
  float EraseMask = 0; // 0..1
};
static_assert(sizeof(PenTexel) == 16, "a pen texel is 16 bytes in the pen file");

// W x H limit of a pen image: the texel block's size in bytes must fit 32 bits.
constexpr uint32_t kMaxPenTexels = 0x10000000;
constexpr uint32_t kMclpMagic = 0x4D434C50;

class PenImage {
 public:
  PenTexel* Texels = nullptr;  // Width x Height, row by row; null while not loaded
  int Width = 0;
  int Height = 0;
  _str FileName;     // the pen file the image was loaded from or last saved to
  _str SourceImage;  // the image a pen was converted from (removed once the pen file is written)
  float HeightScale = 2.0f;

  PenImage() = default;
  ~PenImage();
  PenImage(const PenImage&) = delete;
  PenImage& operator=(const PenImage&) = delete;

  // Loads FileName when named and not loaded.
  void EnsureLoaded();
  // Frees the texels; Width and Height stay.
  void FreeTexels();
  // Bilinear sample with wrap-around; leaves the outputs as they were without texels. colour: blue, green,
  // red, opacity in 0..1; extra: (height, specular, erase mask, 0).
  void Sample(float s, float t, Vector4D& colour, Vector4D& extra) const;
  // Reads a ".mclp" file (by name, letters in any case); other names go to LoadFile.
  void Load(const char* name);
  // Makes a pen from any image the render system loads, then writes it as name.mclp; true when a pen was
  // made. ".mclp" names are read as pen files.
  bool LoadFile(const char* name);
  // Writes the texels to `name` (temporary file + rename) and names the image after it; then removes the
  // source image it was converted from. False when there are no texels or the file could not be written.
  bool SaveMclp(const char* name);
  // The four-layer PSD; false when it could not be written.
  bool SavePsd(const char* path);
  // Reads the four-layer PSD back and rewrites the pen file; a PSD of the wrong kind shows "INCORRECT_PSD"
  // and leaves the pen as it was (false).
  bool LoadPsd(const char* path);

  // Replaces the texels by a new zeroed w x h grid; false (nothing changed) for a size out of range or
  // when memory runs out.
  bool Allocate(int w, int h);
};

// A pen that samples a PenImage at ((u + 1) / 2, (v + 1) / 2) after the focal shift. Without texels it
// answers height 0 and transparent white, and GetTexel leaves the caller's values as they were.
class PatternPen : public BasicPenShape {
 public:
  PenImage Image;

  PatternPen() = default;
  ~PatternPen() override;

  float GetHeight(float u, float v) override;
  Vector4D& GetColor(Vector4D& out, float u, float v) override;
  void GetTexel(float u, float v, Vector4D& colour, Vector4D& extra) override;
  int GetReliefPreview() override;
  int GetColorPreview() override;
  // Removes the pen file and its parameter file (same path, ".xml").
  void DeletePenFiles() override;
  void LoadImage() override { Image.EnsureLoaded(); }
  void FreeImage() override { Image.FreeTexels(); }
};

// A pattern pen laid along the stroke: u across the strip, v along it (repeating).
class StripPen : public PatternPen {
 public:
  // u clamped to [-1, 1]; GetHeight times sqrt(1 - u^2), a half-round profile across the strip.
  float GetHeightClipped(float u, float v) override;
  // Height / Width of the image; 1 while the width is 0.
  float GetAspect() override;
};

// The name is a pen file's: it contains ".mclp" in any letter case.
bool IsPenFileName(const char* name);
// `path` with its extension (after the last dot of the last path component) replaced by `extension`
// (".mclp", ".xml"); appended when the name has none.
std::string ReplaceExtension(const std::string& path, const char* extension);

// The pens whose parameter files SavePatternPenParams and LoadPatternPenParams walk: the pen state's
// PenList, or a list bound in its place as a count and an accessor (null binds PenList again).
void BindPatternPenList(int (*count)(), BasicPenShape* (*at)(int index));
// Writes every pattern pen of the list as XML to its file name with the extension ".xml".
void SavePatternPenParams();
// Reads every pattern pen's parameter file into it (a missing file leaves the pen's members).
void LoadPatternPenParams();
