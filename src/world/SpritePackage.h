// Sprite package files: the file behind one package, the SpritePackage base of every package kind, the
// chunk chain after the package body, and the loaders that recognise the kinds.
//
// A package file is a chain of chunks: 4-byte tag, u32 size counting the whole chunk. The first chunk is
// the body (tag = the package magic); of the chunks after it "GPAL" (palette: the 256-entry RGBx table at
// chunk offset 1058) and "GINF" (u16 frame interleave at chunk offset 24) are read, the last one of a tag
// winning. A chunk smaller than 8 bytes ends the walk; a chunk whose read would leave the file is ignored.
//
// Package data is reached through MappedFile::Map on every access (an evicted package maps again). Every
// kind checks each count, offset and index it reads against the file length; an operation that cannot read
// what it needs answers its empty value (0, null, an empty rectangle).
//
// Paths are Windows-style and relative ones resolve against the data root (IRM->GetRootDir()).
// Render (user-interface) thread only.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "engine_base/kResourceManager.h"
#include "math/AABoundBox.h"
#include "math/Rct.h"
#include "platform/win/File.h"
#include "world/LittleEndian.h"

struct FrameInstance;

// Copies a mesh part's 3 x triangles little-endian 16-bit indices from `source` (range checked by the caller);
// false when one names a vertex at or beyond `vertices`.
inline bool ReadPartIndices(const uint8_t* source, uint32_t triangles, uint32_t vertices, uint16_t* out) {
  for (uint32_t k = 0; k < 3 * triangles; ++k) {
    out[k] = ReadLE16(source + 2 * k);
    if (out[k] >= vertices) return false;
  }
  return true;
}
constexpr uint32_t FourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { Unmap(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  // Takes over another file's state (open handles and view included); the other is left closed.
  void TakeOver(MappedFile& other);

  void SetPath(const std::string& path) { path_ = path; }
  const std::string& Path() const { return path_; }
  // The start of the whole file's bytes, mapping it first; null when it cannot be opened or read.
  const uint8_t* Map();
  void Unmap();
  // Reads one byte every 4096 from the start; the low byte of their sum, 0 when the file cannot be mapped.
  int Touch();
  // Length taken when the file was opened.
  uint32_t Length() const { return length_; }
  bool IsMapped() const { return view_ != nullptr; }

 private:
  std::string path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  const uint8_t* view_ = nullptr;
  uint32_t length_ = 0;
};

class SpritePackage : public IResource {
 public:
  SpritePackage() = default;
  ~SpritePackage() override;

  bool Reload() override { return false; }
  // Releases the file mapping; the package stays and maps again on its next access.
  bool Unload() override;
  // Reads the kind's header from the file's first `length` bytes; false when it is cut short or names
  // tables that lie outside the file (the loader then refuses the file).
  virtual bool ReadHeader(const uint8_t* fileStart, uint32_t length) {
    (void)fileStart;
    (void)length;
    return true;
  }
  virtual int GetPartCount(int frame) { (void)frame; return 0; }
  virtual int GetFrameWidth(int frame) { (void)frame; return 0; }
  virtual int GetFrameHeight(int frame) { (void)frame; return 0; }
  virtual void GetFrameRect(Rct* out, int frame);
  virtual uint32_t GetDataSize() { return 0; }
  virtual int32_t GetTag() { return -1; }
  // -2 when (x, y) lies on the instance, 0 otherwise.
  virtual int HitTest(const FrameInstance* instance, float x, float y, bool exact);
  // The built instance of the frame (building it and its neighbours as the kind does), null on failure.
  virtual FrameInstance* CacheFrame(int frame, uint32_t colour, int level);

  // Bytes of the file, or null; `Has(offset, n)` tests that n bytes at offset lie inside it.
  const uint8_t* Data() { return file.Map(); }
  uint32_t Length() const { return file.Length(); }
  bool Has(uint64_t offset, uint64_t n) const { return offset + n <= file.Length(); }

  std::string name;
  std::string shortName;
  uint32_t palettePosition = 0;
  uint32_t paletteTablePosition = 0;
  MappedFile file;
  int32_t frameCount = 0;
  int32_t secondCount = 0;
  int32_t slotId = 0;
  int32_t workSize = 0;
  uint16_t interleave = 1;
  bool hasDepth = false;
  bool hasColours = false;
  AABoundBox bounds = AABoundBox::null;
};

// The stored place of frame f under an interleave count (b < 2: f itself).
int InterleavedFrame(int frame, int frameCount, int interleave);

class IPackageCreator {
 public:
  virtual ~IPackageCreator() = default;
  // A new package when the loader takes the file (its header read from fileStart), else null.
  virtual SpritePackage* Open(const char* fileName, const uint8_t* fileStart, uint32_t length) = 0;
  virtual const char* Description() = 0;
};

// The loaders in the order they are tried.
int GetPackageCreatorCount();
IPackageCreator* GetPackageCreator(int i);

// Opens the file (a relative path against the data root), offers it to the loaders in order and walks the
// chunk chain of the package that takes it. Null when the file cannot be read or no loader takes it.
SpritePackage* OpenPackage(const char* fileName);
// A relative Windows-style path joined to the data root; other paths as given.
std::string PathInDataRoot(const char* path);
