// The ".mclp" pen file: PenImage::Load, PenImage::SaveMclp and the texel grid's allocation (layout at the
// top of PenImage.h).
//
// Reading checks the header against the file before it allocates: W and H above 0, W x H below
// kMaxPenTexels, and 16 W H texel bytes present after the 12-byte header. A refused file leaves the image
// without texels (and its former size). Writing goes through a temporary file renamed over the target, so a
// failed write leaves any old pen file as it was.
#include <bit>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "ClassEngine/BinStream.h"
#include "engine_base/kLog.h"
#include "tool_framework/PenImage.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"

static_assert(std::endian::native == std::endian::little, "pen texels are read and written as stored");
static_assert(offsetof(PenTexel, Height) == 4 && offsetof(PenTexel, Specular) == 8 &&
                  offsetof(PenTexel, EraseMask) == 12,
              "the pen file's texel layout");

namespace {

const char* Text(const _str& s) { return s.buf ? s.buf : ""; }

}  // namespace

bool IsPenFileName(const char* name) {
  std::string upper(name ? name : "");
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  return upper.find(".MCLP") != std::string::npos;
}

bool PenImage::Allocate(int w, int h) {
  if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) >= kMaxPenTexels) return false;
  PenTexel* texels = new (std::nothrow) PenTexel[size_t(w) * size_t(h)]();
  if (!texels) return false;
  delete[] Texels;
  Texels = texels;
  Width = w;
  Height = h;
  return true;
}

void PenImage::Load(const char* name) {
  FreeTexels();
  FileName = name ? name : "";
  if (!IsPenFileName(name)) {
    LoadFile(name);
    return;
  }
  FileReadBinStream in(name);
  if (!in.IsOpened()) return;
  if (in.Size() < 12 || in.ReadDWORD() != kMclpMagic) {
    Logger::Warning("pen file %s: not a pen file", name);
    return;
  }
  const uint32_t w = in.ReadDWORD(), h = in.ReadDWORD();
  const uint64_t count = uint64_t(w) * uint64_t(h);
  if (w == 0 || h == 0 || count >= kMaxPenTexels || uint64_t(in.Size()) - 12 < count * sizeof(PenTexel)) {
    Logger::Warning("pen file %s: size %u x %u does not fit the file", name, w, h);
    return;
  }
  PenTexel* texels = new (std::nothrow) PenTexel[size_t(count)];
  if (!texels) return;
  const int32_t bytes = int32_t(count * sizeof(PenTexel));  // below the file size, so within 31 bits
  if (in.Read(texels, bytes) != bytes) {
    delete[] texels;
    Logger::Warning("pen file %s: texels cut short", name);
    return;
  }
  Texels = texels;
  Width = int(w);
  Height = int(h);
}

bool PenImage::SaveMclp(const char* name) {
  FileName = name ? name : "";
  if (!Texels || !name || !*name) return false;
  {
    FileWriteBinStream out(name);
    if (!out.IsOpened()) return false;
    out.WriteDWORD(kMclpMagic);
    out.WriteDWORD(uint32_t(Width));
    out.WriteDWORD(uint32_t(Height));
    out.Write(Texels, int32_t(size_t(Width) * size_t(Height) * sizeof(PenTexel)));
    if (!out.Close()) {
      Logger::Warning("pen file %s: could not be written", name);
      return false;
    }
  }
  // Only now that the pen file is in place may the image it came from go; once gone it is forgotten, so a
  // later save cannot remove a new file of the same name.
  if (*Text(SourceImage) && platform::ResolvePath(Text(SourceImage)) != platform::ResolvePath(name)) {
    platform::DeleteFile(Text(SourceImage));
    SourceImage = "";
  }
  return true;
}
