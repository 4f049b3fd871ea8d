/*
 * Opens sprite files by mapping them into memory and offering the bytes to a fixed list of
 * creators until one returns a package. That package takes over the mapping, and a scan of the
 * file's tagged chunks then fills in palette positions and interleave. Unload releases the mapping
 * but keeps the object and its path, so a later Map can open the file again.
 */
#include "world/SpritePackage.h"

#include <vector>

#include "engine_base/FilePath.h"
#include "platform/win/FileMapping.h"
#include "platform/win/Path.h"
#include "world/CompressedBlock.h"
#include "world/GP2Package.h"
#include "world/GU2DPackage.h"
#include "world/QuadSpritePackage.h"

// ---- MappedFile ----

void MappedFile::TakeOver(MappedFile& other) {
  // Releases what this object held, then moves the handles across. The view keeps its address, so
  // pointers into it stay valid, and other is cleared so that unmapping it cannot release them.
  Unmap();
  path_ = other.path_;
  file_ = other.file_;
  mapping_ = other.mapping_;
  view_ = other.view_;
  length_ = other.length_;
  other.file_ = INVALID_HANDLE_VALUE;
  other.mapping_ = nullptr;
  other.view_ = nullptr;
}

const uint8_t* MappedFile::Map() {
  // Repeated calls are cheap: an existing view is returned at once.
  if (view_) return view_;
  if (file_ == INVALID_HANDLE_VALUE) {
    file_ = platform::OpenFileForRead(path_.c_str());
    if (file_ == INVALID_HANDLE_VALUE) return nullptr;
    DWORD size = platform::GetFileSize(file_);
    if (size == 0xFFFFFFFF) {
      platform::CloseHandle(file_);
      file_ = INVALID_HANDLE_VALUE;
      return nullptr;
    }
    length_ = size;
  }
  if (!mapping_) mapping_ = platform::CreateFileMappingReadOnly(file_, length_);
  // On Windows a mapping keeps its file open by itself, so the handle is not needed any more. It
  // is also closed when the mapping failed, and the next call opens the file afresh.
  platform::CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  if (!mapping_) return nullptr;
  view_ = platform::MapViewOfFile(mapping_);
  return view_;
}

void MappedFile::Unmap() {
  // Releases in reverse order of creation. path_ is kept because Map needs it to reopen.
  if (view_) platform::UnmapViewOfFile(view_);
  if (mapping_) platform::CloseFileMapping(mapping_);
  if (file_ != INVALID_HANDLE_VALUE) platform::CloseHandle(file_);
  view_ = nullptr;
  mapping_ = nullptr;
  file_ = INVALID_HANDLE_VALUE;
}

int MappedFile::Touch() {
  const uint8_t* p = Map();
  if (!p) return 0;
  uint32_t sum = 0;
  // Reading one byte per 4096-byte page brings the file into memory; 10000 bytes need reads at 0,
  // 4096 and 8192. Returning the sum keeps the reads from being optimised away, and 0 can also be
  // a genuine result.
  for (uint64_t i = 0; i < length_; i += 4096) sum += p[i];
  return int(sum & 0xFF);
}

// ---- SpritePackage ----

SpritePackage::~SpritePackage() {
  file.Unmap();
  // Unbinds this object from the resource manager before its memory goes.
  if (IRM) IRM->UnbindResource(this);
}

bool SpritePackage::Unload() {
  file.Unmap();
  return false;
}

void SpritePackage::GetFrameRect(Rct* out, int frame) {
  if (out) out->Set(0, 0, float(GetFrameWidth(frame)), float(GetFrameHeight(frame)));
}

// The base answers are no hit and no instance; GetFrameInstance passes such a null on to its
// callers.
int SpritePackage::HitTest(const FrameInstance*, float, float, bool) { return 0; }
FrameInstance* SpritePackage::CacheFrame(int, uint32_t, int) { return nullptr; }

int InterleavedFrame(int frame, int frameCount, int interleave) {
  if (interleave < 2) return frame;
  // Maps a frame number to its place in a file that stores every interleave-th frame together.
  // With 12 frames and interleave 4, frame 5 becomes 5/4 + (12/4)*(5%4) = 1 + 3 = 4. An interleave
  // of 0 or 1 means no reordering.
  return frame / interleave + (frameCount / interleave) * (frame % interleave);
}

std::string PathInDataRoot(const char* path) {
  std::string p = path ? path : "";
  // A leading slash or a colon in second place counts as absolute, and such a path is returned
  // unchanged. Otherwise root "C:\Game" and "Cash\a.g16" give "C:\Game\Cash\a.g16".
  bool absolute = !p.empty() && (p[0] == '\\' || p[0] == '/' || (p.size() > 1 && p[1] == ':'));
  if (absolute || !IRM) return p;
  std::string root = IRM->GetRootDir() ? IRM->GetRootDir() : "";
  if (root.empty()) return p;
  if (root.back() != '\\' && root.back() != '/') root += '\\';
  return root + p;
}

// ---- Loaders ----

namespace {

class G18Creator : public IPackageCreator {
 public:
  SpritePackage* Open(const char*, const uint8_t*, uint32_t) override { return nullptr; }
  const char* Description() override { return "G18 Sprite Loader"; }
};

// Compressed packages: the file is unpacked as one compression block (unless a cached copy with the
// extension "g16" exists in "Cash" under the data root) and the result discarded; no package results.
class G17Creator : public IPackageCreator {
 public:
  SpritePackage* Open(const char* fileName, const uint8_t* start, uint32_t length) override {
    PathParts parts = SplitPath(fileName);
    // The extension from SplitPath is compared with its dot. This creator goes by file name,
    // unlike the ones that test the first four bytes.
    if (!platform::SameNameIgnoringCase(parts.ext, ".g17")) return nullptr;
    std::string cached = PathInDataRoot(("Cash\\" + parts.name + ".g16").c_str());
    if (FileExists(cached.c_str())) return nullptr;
    static BlockCodec codec;
    uint8_t* out = nullptr;
    uint32_t size = 0;
    if (DecompressBlock(codec, &out, &size, start, length)) FreeBlockData(out);
    return nullptr;
  }
  const char* Description() override { return "G17 Sprite Loader"; }
};

// Recognises a format by its first four bytes and lets P parse the rest of its own header.
template <class P>
class MagicCreator : public IPackageCreator {
 public:
  MagicCreator(uint32_t magic, const char* description) : magic_(magic), description_(description) {}
  SpritePackage* Open(const char*, const uint8_t* start, uint32_t length) override {
    // The length test comes first, so a file shorter than four bytes is never read past its end.
    if (length < 4 || ReadLE32(start) != magic_) return nullptr;
    P* p = new P;
    if (!p->ReadHeader(start, length)) {
      // A matching tag with a bad header frees the half-built package, and the null lets the
      // search go on.
      delete p;
      return nullptr;
    }
    return p;
  }
  const char* Description() override { return description_; }

 private:
  uint32_t magic_;
  const char* description_;
};

std::vector<IPackageCreator*>& Creators() {
  // Built on first use. The creators are static objects and the list only borrows them, so its
  // pointers must not be deleted. List order is the order in which OpenPackage tries them.
  static std::vector<IPackageCreator*> list = [] {
    std::vector<IPackageCreator*> l;
    static G18Creator g18;
    static G17Creator g17;
    static MagicCreator<GU16Package> gu16(FourCC("GU16"), "Uniform G16 Sprite Loader");
    static MagicCreator<GU15Package> gu15(FourCC("GU15"), "Uniform G16 Sprite Loader");
    static MagicCreator<GN16Package> gn16(FourCC("GN16"), "Non-uniform G16 Sprite Loader");
    static MagicCreator<GU2DPackage> gu2d(FourCC("GU2D"), "G2D Sprite Loader");
    static MagicCreator<GP2Package> gp2(FourCC("GP2D"), "GP2 Sprite Loader");
    l = {&g18, &g17, &gu16, &gu15, &gn16, &gu2d, &gp2};
    return l;
  }();
  return list;
}

}  // namespace

int GetPackageCreatorCount() { return int(Creators().size()); }
IPackageCreator* GetPackageCreator(int i) {
  return i >= 0 && i < GetPackageCreatorCount() ? Creators()[size_t(i)] : nullptr;
}

SpritePackage* OpenPackage(const char* fileName) {
  if (!fileName || !*fileName) return nullptr;
  std::string full = PathInDataRoot(fileName);
  MappedFile mapped;
  mapped.SetPath(full);
  const uint8_t* view = mapped.Map();
  if (!view) return nullptr;
  const uint32_t length = mapped.Length();
  SpritePackage* package = nullptr;
  for (IPackageCreator* c : Creators()) {
    package = c->Open(full.c_str(), view, length);
    if (package) break;
  }
  if (!package) return nullptr;
  package->file.TakeOver(mapped);
  package->name = full;
  package->shortName = SplitPath(full.c_str()).name;
  // Walks the chunks from the start of the file, using the view that the package now owns. The
  // 64-bit position cannot wrap when a huge size is added; it just ends the loop.
  uint64_t pos = 0;
  while (pos + 8 <= length) {
    uint32_t tag = ReadLE32(view + pos);
    uint32_t size = ReadLE32(view + pos + 4);
    // A chunk's size includes its 8-byte header, so a chunk of 40 at position 0 puts the next at
    // 40. A size of 0 would otherwise loop forever.
    if (size < 8) break;
    // The whole 1024-byte table must lie inside the file before its position is recorded.
    if (tag == FourCC("GPAL") && pos + 1058 + 1024 <= length) {
      package->palettePosition = uint32_t(pos + 26);
      package->paletteTablePosition = uint32_t(pos + 1058);
    } else if (tag == FourCC("GINF") && pos + 26 <= length) {
      package->interleave = ReadLE16(view + pos + 24);
    }
    pos += size;
  }
  return package;
}
