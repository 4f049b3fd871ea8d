// Wavefront OBJ reader and writer, with the MTL diffuse-map lookup and the MTL writer.
//
// Index rules of a face corner (p, t, n as written): p > 0 is OBJ vertex p - 1, p < 0 counts back from the
// last "v" line read, p = 0 is refused. t > 0 is t - 1, t < 0 counts back from the last "vt" line, t = 0 is
// 0 (an empty field, as in "1//3"); an absent field reads as -1, i.e. the last texture coordinate read so
// far, or -1 (none) when there is none. Normals follow the same rule. An index that points before the first
// or after the last element read so far ends the read.
//
// Position merging: a "v" line whose three floats equal (==) those of an earlier "v" line of the same group
// reuses that position. Equality is tested only among positions whose bucket (the sum of the three bit
// patterns, wrapping at 32 bits, modulo 3517) is the same, so 0.0 and -0.0 merge only when their bit sums
// agree; NaN never merges.
#include "comms/cMeshObj.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "comms/cFile.h"
#include "comms/cMesh.h"
#include "comms/cMessage.h"
#include "comms/cText.h"

namespace comms {

namespace {

constexpr uint32_t kWeldBuckets = 3517;

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

bool HasNaN(const cVec3& p) { return p.x != p.x || p.y != p.y || p.z != p.z; }

// Exact-position index of one merge scope, over the mesh's own position list. A slot holds a position's
// index and a tag from its hash; a lookup matches a position of the scope that compares equal (==) and has
// the same 3517-bucket. A new scope only moves the first index that counts: entries of earlier positions
// read as free slots, and since every entry of the scope was placed behind entries of the same scope, a
// probe may stop at the first free or earlier slot.
class PositionWeld {
 public:
  PositionWeld() { Rebuild(nullptr, 0, 0); }

  // A new scope: positions from `next` on.
  void Clear(int32_t next) { first_ = next; }

  static uint64_t Hash(const cVec3& p) {
    // -0.0 hashes as 0.0: the two compare equal.
    const uint64_t x = Canonical(Bits(p.x)), y = Canonical(Bits(p.y)), z = Canonical(Bits(p.z));
    uint64_t h = (x | (y << 32)) * 0x9E3779B97F4A7C15ull;
    h ^= (z + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
  }

  // The index of the merged position, or -1. `positions` is the mesh's list.
  int32_t Find(const cVec3* positions, const cVec3& p, uint64_t hash) const {
    if (HasNaN(p)) return -1;
    const uint32_t tag = static_cast<uint32_t>(hash >> 32);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot s = slots_[i];
      if (s.index1 == 0 || static_cast<int32_t>(s.index1 - 1) < first_) return -1;
      if (s.tag == tag && Same(positions[s.index1 - 1], p)) return static_cast<int32_t>(s.index1 - 1);
    }
  }

  void Prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

  // Enters position `index` (already in the list, which holds `index` + 1 positions and has room for
  // `expected`).
  void Insert(const cVec3* positions, int32_t index, uint64_t hash, int32_t expected) {
    if (HasNaN(positions[index])) return;
    if ((used_ + 1) * 2 > slots_.size()) Rebuild(positions, index, expected);
    Place(index, hash);
  }

 private:
  struct Slot {
    uint32_t index1 = 0;  // position index + 1; 0 = free
    uint32_t tag = 0;
  };

  static uint32_t Canonical(uint32_t b) { return b == 0x80000000u ? 0u : b; }
  static bool Same(const cVec3& a, const cVec3& p) {
    if (!(a.x == p.x && a.y == p.y && a.z == p.z)) return false;
    const uint32_t ax = Bits(a.x), ay = Bits(a.y), az = Bits(a.z);
    const uint32_t px = Bits(p.x), py = Bits(p.y), pz = Bits(p.z);
    if (ax == px && ay == py && az == pz) return true;
    // Equal values with different bits are zeros of both signs: their buckets decide.
    return (ax + ay + az) % kWeldBuckets == (px + py + pz) % kWeldBuckets;
  }
  void Place(int32_t index, uint64_t hash) {
    size_t i = hash & mask_;
    for (;; i = (i + 1) & mask_) {
      const Slot s = slots_[i];
      if (s.index1 == 0) {
        ++used_;
        break;
      }
      if (static_cast<int32_t>(s.index1 - 1) < first_) break;
    }
    slots_[i] = Slot{static_cast<uint32_t>(index) + 1, static_cast<uint32_t>(hash >> 32)};
  }
  // A table for the scope's positions before `end`, with room for as many again and for the `expected`
  // count of the list.
  void Rebuild(const cVec3* positions, int32_t end, int32_t expected) {
    const size_t live = end > first_ ? static_cast<size_t>(end - first_) : 0;
    const size_t more = expected > first_ ? static_cast<size_t>(expected - first_) : 0;
    size_t size = 1024;
    while (size < 4 * (live + 1) || size < 2 * more + 2) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    used_ = 0;
    for (int32_t i = first_; i < end; ++i)
      if (!HasNaN(positions[i])) Place(i, Hash(positions[i]));
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t used_ = 0;
  int32_t first_ = 0;
};

// Character classes of the line scanner: tokens are runs of text; '#' and a zero byte end a line's tokens
// (a zero byte ends the line as read, the comment the tokens); CR and LF end the line in the file.
enum : uint8_t { kText = 0, kBlank = 1, kStop = 2, kBreak = 3 };
struct CharClasses {
  uint8_t of[256];
  constexpr CharClasses() : of{} {
    of[uint8_t(' ')] = of[uint8_t('\t')] = kBlank;
    of[uint8_t('#')] = of[0] = kStop;
    of[uint8_t('\r')] = of[uint8_t('\n')] = kBreak;
  }
};
constexpr CharClasses kClasses;
inline uint8_t ClassOf(char c) { return kClasses.of[static_cast<uint8_t>(c)]; }

// The text of a line as messages quote it: up to its end or a zero byte.
cStr LineText(const char* line) {
  const char* e = line;
  while (*e && *e != '\r' && *e != '\n') ++e;
  cStr text;
  text.AppendN(line, static_cast<int>(e - line));
  return text;
}

}  // namespace

// Where the OBJ text comes from.
class cObjTextSource {
 public:
  virtual ~cObjTextSource() = default;
  // Up to n bytes; 0 at the end.
  virtual int Read(char* destination, int n) = 0;
  int64_t total = 0;  // bytes in all, for sizing the lists
};

namespace {

class MemorySource : public cObjTextSource {
 public:
  MemorySource(const byte* data, int size) : data_(data), size_(size) { total = size; }
  int Read(char* destination, int n) override {
    const int k = n < size_ - at_ ? n : size_ - at_;
    if (k <= 0) return 0;
    std::memcpy(destination, data_ + at_, static_cast<size_t>(k));
    at_ += k;
    return k;
  }

 private:
  const byte* data_;
  int size_;
  int at_ = 0;
};

class FileReaderSource : public cObjTextSource {
 public:
  explicit FileReaderSource(cFileReader& in) : in_(in) { total = in.size; }
  int Read(char* destination, int n) override { return in_.Read(destination, n); }

 private:
  cFileReader& in_;
};

// A window of whole lines over the text, refilled in large blocks. The byte after the data is always an LF,
// so a scan for a line break never needs a bound, and the last line needs no break of its own. kSlack zero
// bytes follow the LF, so that eight bytes can be loaded at once anywhere up to the LF.
class TextWindow {
 public:
  static constexpr int kSlack = 16;

  TextWindow(cObjTextSource& source, int block) : source_(source), block_(block < 1 ? 1 : block) {}
  ~TextWindow() { delete[] buffer_; }
  TextWindow(const TextWindow&) = delete;
  TextWindow& operator=(const TextWindow&) = delete;

  // Makes the window hold the whole line at p (null before the first line); false at the end of the text
  // (or when no memory is left for a line).
  bool Next(const char*& p) {
    if (buffer_ && p < safeEnd_) return true;
    for (;;) {
      if (eof_) return false;
      const int keep = buffer_ && p < end_ ? static_cast<int>(end_ - p) : 0;
      if (buffer_) base_ += (p < end_ ? p : end_) - buffer_;
      if (!buffer_ || static_cast<int64_t>(keep) + block_ + 1 > capacity_) {
        const int64_t want = std::max<int64_t>(static_cast<int64_t>(capacity_) * 2, int64_t(keep) + block_ + 1);
        if (want > 0x7FFFFFFF) return false;
        char* bigger = new (std::nothrow) char[static_cast<size_t>(want) + kSlack];
        if (!bigger) return false;
        if (keep) std::memcpy(bigger, p, static_cast<size_t>(keep));
        delete[] buffer_;
        buffer_ = bigger;
        capacity_ = static_cast<int>(want);
      } else if (keep) {
        std::memmove(buffer_, p, static_cast<size_t>(keep));
      }
      int filled = keep;
      while (filled < capacity_ - 1) {
        const int got = source_.Read(buffer_ + filled, capacity_ - 1 - filled);
        if (got <= 0) {
          eof_ = true;
          break;
        }
        filled += got;
      }
      buffer_[filled] = '\n';
      std::memset(buffer_ + filled + 1, 0, kSlack);
      end_ = buffer_ + filled;
      p = buffer_;
      if (eof_) {
        safeEnd_ = end_;
        return p < end_;
      }
      // Whole lines end at the last CR or LF; a CR in the last byte may have its LF in the next block.
      const char* q = end_;
      if (q > buffer_ && q[-1] == '\r') --q;
      while (q > buffer_ && ClassOf(q[-1]) != kBreak) --q;
      safeEnd_ = q;
      if (safeEnd_ > p) return true;
    }
  }

  // Bytes of the text before p.
  int64_t Offset(const char* p) const { return base_ + (p - buffer_); }

 private:
  cObjTextSource& source_;
  int block_;
  char* buffer_ = nullptr;
  int capacity_ = 0;
  const char* end_ = nullptr;
  const char* safeEnd_ = nullptr;
  bool eof_ = false;
  int64_t base_ = 0;
};

// Grows a list to hold `need` elements: to what the rest of the text is likely to hold, judged by how many
// bytes its lines took so far, so that a large file ends with few and nearly exact allocations.
template <class T>
bool Grow(cList<T>& list, int64_t need, int64_t bytesSoFar, int64_t bytesLeft) {
  int64_t want = need + need / 4 + 64;
  if (bytesSoFar > 0 && bytesLeft > 0) {
    const double perByte = static_cast<double>(list.count) / static_cast<double>(bytesSoFar);
    const int64_t guess = need + static_cast<int64_t>(perByte * static_cast<double>(bytesLeft) * 1.02) + 64;
    want = std::max(want, std::min(guess, need * 16 + 1024));
  }
  want = std::min<int64_t>(want, 0x7FFFFFFF);
  if (want < need) return false;
  list.ResizeForFill(static_cast<int>(want));
  return list.capacity >= need;
}

// Room for one more element.
template <class T>
inline bool Room(cList<T>& list, int64_t bytesSoFar, int64_t bytesLeft) {
  return list.count < list.capacity || Grow(list, static_cast<int64_t>(list.count) + 1, bytesSoFar, bytesLeft);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The folder part of a path, separator included ("" when there is none).
cStr FolderOf(const char* path) {
  int cut = -1;
  for (int i = 0; path[i]; ++i)
    if (path[i] == '/' || path[i] == '\\') cut = i;
  cStr folder;
  if (cut >= 0) folder.AppendN(path, cut + 1);
  return folder;
}

// The file name of a path without its last extension.
cStr BaseNameOf(const char* path) {
  int start = 0;
  for (int i = 0; path[i]; ++i)
    if (path[i] == '/' || path[i] == '\\') start = i + 1;
  int end = static_cast<int>(std::strlen(path));
  for (int i = end - 1; i >= start; --i)
    if (path[i] == '.') {
      end = i;
      break;
    }
  cStr base;
  base.AppendN(path + start, end - start);
  return base;
}

// A map path as found from the OBJ: a relative map name is below the OBJ's folder; an absolute one (a
// leading separator, or a drive letter and colon, as the model export writes its colour map) stands as it
// is, since the folder before it would name a file that is nowhere.
cStr MapBesideObj(const cStr& folder, const cStr& map) {
  const char* v = map.c_str();
  const bool absolute = v[0] == '/' || v[0] == '\\' ||
                        (((v[0] | 0x20) >= 'a' && (v[0] | 0x20) <= 'z') && v[1] == ':');
  return absolute ? map : cStrf("%s%s", folder.c_str(), v);
}

cFile* OpenWhole(const char* path) {
  cFolder plain("");
  return plain.Open(path);
}

}  // namespace

bool cMeshObj::FindDiffuseMap(const char* text, int size, const char* name, cStr& value) {
  bool inBlock = false;
  int i = 0;
  while (i < size) {
    int end = i;
    while (end < size && text[end] != '\r' && text[end] != '\n') ++end;
    int p = i;
    while (p < end && IsBlank(text[p])) ++p;
    auto keyword = [&](const char* word) {
      const int n = static_cast<int>(std::strlen(word));
      return end - p > n && std::memcmp(text + p, word, static_cast<size_t>(n)) == 0 && IsBlank(text[p + n]);
    };
    if (keyword("newmtl")) {
      if (inBlock) return false;
      int a = p + 6;
      while (a < end && IsBlank(text[a])) ++a;
      int b = end;
      while (b > a && IsBlank(text[b - 1])) --b;
      const int n = static_cast<int>(std::strlen(name));
      inBlock = b - a == n && std::memcmp(text + a, name, static_cast<size_t>(n)) == 0;
    } else if (inBlock && keyword("map_Kd")) {
      // "map_Kd" with nothing after it (as written for a material without a map) names no map.
      int a = p + 7;
      while (a < end && IsBlank(text[a])) ++a;
      if (a == end) return false;
      value = "";
      value.AppendN(text + p + 7, end - (p + 7));
      return true;
    }
    i = end;
    if (i < size && text[i] == '\r') ++i;
    if (i < size && text[i] == '\n') ++i;
  }
  return false;
}

// State of one read.
struct cMeshObj::Reader {
  cStr path;                 // the OBJ file's name
  cList<int32_t> remap{32};  // per "v" line, its index in Positions
  PositionWeld weld;
  cList<cStr> libraries{32};  // candidate names of the material library
  cStr loadedLibrary;         // the library whose text is cached
  cFile* mtl = nullptr;       // its text (null when it could not be read)
  bool mtlTried = false;
  // Bytes of the lines of each kind read so far ("v", "vt", "vn", "f"), for sizing the lists.
  int64_t lineBytes[4] = {0, 0, 0, 0};
  int64_t total = 0;  // bytes of the whole text
  int64_t left = 0;   // bytes from the start of the current line to the end of the text
  // The last positions read, oldest first, until they are merged (a ring of kPending).
  static constexpr int kPending = 16;
  struct Pending {
    cVec3 position;
    uint64_t hash = 0;
  } pending[kPending];
  int pendingFirst = 0;
  int pendingCount = 0;

  ~Reader() { delete mtl; }

  // The diffuse map of a material from the first library that holds the material.
  bool Lookup(const char* name, cStr& out) {
    for (const cStr& lib : libraries) {
      const cStr mtlPath = cStrf("%s%s", FolderOf(path.c_str()).c_str(), lib.c_str());
      if (!mtlTried || std::strcmp(loadedLibrary.c_str(), mtlPath.c_str()) != 0) {
        delete mtl;
        mtl = OpenWhole(mtlPath.c_str());
        loadedLibrary = mtlPath;
        mtlTried = true;
      }
      if (!mtl) continue;
      cStr value;
      if (cMeshObj::FindDiffuseMap(reinterpret_cast<const char*>(mtl->data.items), mtl->data.count, name, value)) {
        out = MapBesideObj(FolderOf(path.c_str()), value);
        return true;
      }
    }
    return false;
  }
};

// ---- Reading ----

int cMeshObj::ReadBlock = 1 << 20;

cMesh* cMeshObj::Decode(cFile* file) {
  if (!file || file->position >= file->data.count) return nullptr;
  cMesh* mesh = new cMesh;
  mesh->Name = file->name;
  if (!DecodeObj(*file, *mesh)) {
    delete mesh;
    return nullptr;
  }
  return mesh;
}

cMesh* cMeshObj::DecodeReader(cFileReader& in) {
  cMesh* mesh = new cMesh;
  mesh->Name = in.name;
  FileReaderSource source(in);
  if (!Parse(source, in.name.c_str(), *mesh)) {
    delete mesh;
    return nullptr;
  }
  return mesh;
}

void cMeshObj::Tokenize() {
  Tokens.Clear();
  const char* s = Line.c_str();
  int i = 0;
  for (;;) {
    while (IsBlank(s[i])) ++i;
    if (!s[i] || s[i] == '#') break;
    const int start = i;
    while (s[i] && s[i] != '#' && !IsBlank(s[i])) ++i;
    // Reuse the token slots of earlier lines: their buffers stay allocated.
    if (Tokens.count < Tokens.capacity) {
      ++Tokens.count;
    } else if (Tokens.Add(cStr()) < 0) {
      break;
    }
    cStr& token = Tokens.items[Tokens.count - 1];
    token = "";
    token.AppendN(s + start, i - start);
  }
}

int cMeshObj::ReadLine(cFile& file) {
  if (!file.ReadLine(Line)) return -1;
  Tokenize();
  return Tokens.count > 0 ? 1 : 0;
}

void cMeshObj::ParseCorner(const char* token, int32_t& position, int32_t& texCoord, int32_t& normal) {
  const char* first = std::strchr(token, '/');
  position = cStrToInt(token);
  if (!first) {
    texCoord = -1;
    normal = -1;
    return;
  }
  texCoord = cStrToInt(first + 1);
  const char* last = std::strrchr(token, '/');
  normal = last == first ? -1 : cStrToInt(last + 1);
}

bool cMeshObj::DecodeMtl(const char* objPath, const char* library, const char* name, cStr& out, bool prefix) {
  if (!objPath || !library || !name) return false;
  const cStr folder = FolderOf(objPath);
  const cStr mtlPath = cStrf("%s%s", folder.c_str(), library);
  cFile* mtl = OpenWhole(mtlPath.c_str());
  if (!mtl) return false;
  cStr value;
  const bool found =
      cMeshObj::FindDiffuseMap(reinterpret_cast<const char*>(mtl->data.items), mtl->data.count, name, value);
  delete mtl;
  if (!found) return false;
  out = prefix ? MapBesideObj(folder, value) : value;
  return true;
}

namespace {

// An OBJ index resolved against `count` elements read so far: -1 when it points outside them.
int64_t Resolve(int64_t i, int64_t count) {
  const int64_t r = i > 0 ? i - 1 : count + i;
  return r >= 0 && r < count ? r : -1;
}

// cStrToInt at a field of a corner (never at a blank), moving p to where its scan stops. Up to nine digits
// cannot reach the 32-bit limit and are read in a plain loop; longer numbers go the general way.
inline int32_t ReadIndex(const char*& p) {
  const char* q = p;
  const bool negative = *q == '-';
  if (*q == '+' || *q == '-') ++q;
  uint32_t d = static_cast<uint32_t>(static_cast<uint8_t>(*q)) - '0';
  if (d > 9) {
    p = q;
    return 0;
  }
  uint32_t v = d;
  const char* last = q + 9;
  for (++q; q < last && (d = static_cast<uint32_t>(static_cast<uint8_t>(*q)) - '0') <= 9; ++q) v = v * 10 + d;
  if (q == last && static_cast<uint32_t>(static_cast<uint8_t>(*q)) - '0' <= 9) return cStrToInt(p, nullptr, &p);
  p = q;
  return negative ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
}

inline bool IsDigitChar(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The fold F = (digit + F) x 0.1 (in float, from F = 0) of every fraction tail of one to four digits, by
// length and value: the fold of a fraction's last four digits is looked up, the digits before them folded
// on from it, so the result is the fold of the whole fraction step by step.
struct FractionTails {
  float of[5][10000];
  FractionTails() {
    for (int length = 1; length <= 4; ++length) {
      int limit = 1;
      for (int i = 0; i < length; ++i) limit *= 10;
      for (int value = 0; value < limit; ++value) {
        float f = 0;
        for (int i = 0, rest = value; i < length; ++i, rest /= 10) f = (static_cast<float>(rest % 10) + f) * 0.1f;
        of[length][value] = f;
      }
    }
  }
};

const FractionTails& Tails() {
  static const FractionTails tails;
  return tails;
}

float FoldFraction(const char* begin, const char* end) {
  const FractionTails& tails = Tails();
  const int length = end - begin < 4 ? static_cast<int>(end - begin) : 4;
  int value = 0;
  for (const char* q = end - length; q < end; ++q) value = value * 10 + (*q - '0');
  float f = tails.of[length][value];
  for (end -= length; end > begin;) f = (static_cast<float>(*--end - '0') + f) * 0.1f;
  return f;
}

// Past the digits at p. The first eight bytes are tested at once (the text window keeps them readable): in
// the word less '0' in every byte, the first non-digit is the first byte above 9 (borrows and carries only
// move towards later bytes, past it).
inline const char* SkipDigits(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  const uint64_t t = w - 0x3030303030303030ull;
  const uint64_t other = ((t + 0x7676767676767676ull) | t) & 0x8080808080808080ull;
  if (other) return p + (__builtin_ctzll(other) >> 3);
  for (p += 8; IsDigitChar(*p);) ++p;
  return p;
}

// FoldFraction of the n (1 to 8) digits at begin, trailing zeros included, without a branch on the digits:
// the eight bytes are loaded as one word (the text window keeps them readable), the last nonzero digit found
// from the word, the last four digits before it looked up and the up to four before those folded on.
inline float FoldShortFraction(const char* begin, int n) {
  uint64_t digits;
  std::memcpy(&digits, begin, 8);
  // Digit values in the low n bytes (the first digit lowest), zero bytes above them.
  digits = (digits - 0x3030303030303030ull) & (n >= 8 ? ~0ull : (uint64_t(1) << (8 * n)) - 1);
  // A high bit in every byte that holds a nonzero digit (no byte exceeds 9, so nothing carries).
  const uint64_t nonzero = (digits + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull;
  if (!nonzero) return 0.0f;
  const int length = ((63 - __builtin_clzll(nonzero)) >> 3) + 1;  // without the trailing zeros
  const int tail = length < 4 ? length : 4;
  const int head = length - tail;
  // The tail's value: its digits moved to the top of a four-byte word, pairs, then the whole.
  uint32_t t = static_cast<uint32_t>(digits >> (8 * head)) << (8 * (4 - tail));
  t = t * 10 + (t >> 8);
  const int value = static_cast<int>((t & 0xFF) * 100 + ((t >> 16) & 0xFF));
  float f = Tails().of[tail][value];
  for (int i = 3; i >= 0; --i) {
    const float next = (static_cast<float>(static_cast<int>((digits >> (8 * i)) & 0xFF)) + f) * 0.1f;
    f = i < head ? next : f;
  }
  return f;
}

// cStrToFloat of the token at p, moving p to its end. The usual form (sign, digits, '.', digits) is read in
// one pass with cStrToFloat's own steps; any other token (',' as the point, an exponent, other characters)
// is scanned to its end and read by cStrToFloat.
inline float ReadFloat(const char*& p) {
  const char* token = p;
  const char* q = p;
  float sign = 1.0f;
  if (*q == '-' || *q == '+') sign = *q++ == '-' ? -1.0f : 1.0f;
  if (IsDigitChar(*q)) {
    double integer = *q++ - '0';
    while (IsDigitChar(*q)) integer = integer * 10 + (*q++ - '0');
    const char* fractionBegin = q;
    const char* fractionEnd = q;
    if (*q == '.') {
      fractionBegin = ++q;
      q = SkipDigits(q);
      fractionEnd = q;
    }
    if (ClassOf(*q) != kText) {
      p = q;
      // The fraction digits folded from the last, trailing zeros skipped (they fold into +0 exactly).
      const int digits = static_cast<int>(fractionEnd - fractionBegin);
      if (digits > 0 && digits <= 8)
        return (static_cast<float>(integer) + FoldShortFraction(fractionBegin, digits)) * sign;
      while (fractionEnd > fractionBegin && fractionEnd[-1] == '0') --fractionEnd;
      const float f = fractionEnd > fractionBegin ? FoldFraction(fractionBegin, fractionEnd) : 0.0f;
      return (static_cast<float>(integer) + f) * sign;
    }
  }
  while (ClassOf(*q) == kText) ++q;
  p = q;
  return cStrToFloat(token, q);
}

// Up to n numbers from the tokens after the key; the count read (fewer when the line has fewer tokens).
int ReadFloats(const char*& p, float* out, int n) {
  int k = 0;
  for (; k < n; ++k) {
    while (ClassOf(*p) == kBlank) ++p;
    if (ClassOf(*p) != kText) break;
    out[k] = ReadFloat(p);
  }
  return k;
}

enum LineKind { kPositionLine, kTexCoordLine, kNormalLine, kFaceLine };

}  // namespace

bool cMeshObj::DecodeObj(cFile& file, cMesh& mesh) {
  const int from = file.position < 0 ? 0 : file.position;
  MemorySource source(file.data.items + from, file.data.count > from ? file.data.count - from : 0);
  const bool ok = Parse(source, file.name.c_str(), mesh);
  file.position = file.data.count;
  return ok;
}

bool cMeshObj::Parse(cObjTextSource& source, const char* name, cMesh& mesh) {
  Reader r;
  r.path = name;
  r.total = source.total;
  int material = 0;
  int node = -1;
  // Merges the positions that wait, oldest first; with `keep`, leaves the newest kPending - 1 waiting.
  auto weldPending = [&](bool keep = false) -> bool {
    const int64_t left = r.left;
    while (r.pendingCount > (keep ? Reader::kPending - 1 : 0)) {
      const Reader::Pending& w = r.pending[r.pendingFirst];
      r.pendingFirst = (r.pendingFirst + 1) % Reader::kPending;
      --r.pendingCount;
      int32_t index = r.weld.Find(mesh.Positions.items, w.position, w.hash);
      if (index < 0) {
        if (!Room(mesh.Positions, r.lineBytes[kPositionLine], left)) return false;
        index = mesh.Positions.count;
        mesh.Positions.items[mesh.Positions.count++] = w.position;
        r.weld.Insert(mesh.Positions.items, index, w.hash, mesh.Positions.capacity);
      }
      if (!Room(r.remap, r.lineBytes[kPositionLine], left)) return false;
      r.remap.items[r.remap.count++] = index;
    }
    return true;
  };
  TextWindow window(source, ReadBlock);
  const char* p = nullptr;
  while (window.Next(p)) {
    const char* line = p;
    while (ClassOf(*p) == kBlank) ++p;
    const char* key = p;
    while (ClassOf(*p) == kText) ++p;
    const size_t keyLength = static_cast<size_t>(p - key);
    const int64_t left = r.left = r.total - window.Offset(line);
    int kind = -1;
    if (keyLength == 1 && key[0] == 'v') {
      kind = kPositionLine;
      float v[3];
      if (ReadFloats(p, v, 3) < 3) {
        Line = LineText(line);
        cWarning("cMeshObj::DecodeObj(): Too few position coordinates: \"%s\".", Line.c_str());
        return false;
      }
      // Positions are merged some "v" lines later, so the weld slots they need are fetched meanwhile.
      const cVec3 position(v[0], v[1], v[2]);
      const uint64_t hash = PositionWeld::Hash(position);
      r.weld.Prefetch(hash);
      if (!weldPending(true)) return false;
      r.pending[(r.pendingFirst + r.pendingCount) % Reader::kPending] = Reader::Pending{position, hash};
      ++r.pendingCount;
    } else if (keyLength == 2 && key[0] == 'v' && key[1] == 't') {
      kind = kTexCoordLine;
      float v[2];
      if (ReadFloats(p, v, 2) < 2) {
        Line = LineText(line);
        cWarning("cMeshObj::DecodeObj(): Too few texture coordinates: \"%s\".", Line.c_str());
        return false;
      }
      if (!Room(mesh.TexCoords, r.lineBytes[kTexCoordLine], left)) return false;
      mesh.TexCoords.items[mesh.TexCoords.count++] = cVec2(v[0], v[1]);
    } else if (keyLength == 2 && key[0] == 'v' && key[1] == 'n') {
      kind = kNormalLine;
      float v[3];
      if (ReadFloats(p, v, 3) < 3) {
        Line = LineText(line);
        cWarning("cMeshObj::DecodeObj(): Too few normal coordinates: \"%s\".", Line.c_str());
        return false;
      }
      if (!Room(mesh.Normals, r.lineBytes[kNormalLine], left)) return false;
      mesh.Normals.items[mesh.Normals.count++] = cVec3(v[0], v[1], v[2]);
    } else if (keyLength == 1 && key[0] == 'f') {
      kind = kFaceLine;
      if (!weldPending()) return false;
      if (node < 0) node = mesh.Nodes.Add(cMeshNode("default"));
      if (!AddFace(r, mesh, p, line, material, node, left)) return false;
    } else if ((keyLength == 1 && key[0] == 'g') ||
               (keyLength == 6 && (std::memcmp(key, "usemtl", 6) == 0 || std::memcmp(key, "mtllib", 6) == 0))) {
      if (!weldPending()) return false;
      Line = LineText(line);
      Tokenize();
      if (!OtherLine(r, mesh, material, node)) return false;
    }
    // On to the next line: past the rest of this one (a zero byte hides the rest, it does not end it).
    while (ClassOf(*p) != kBreak) ++p;
    p += p[0] == '\r' && p[1] == '\n' ? 2 : 1;
    if (kind >= 0) r.lineBytes[kind] += p - line;
  }
  if (!weldPending()) return false;
  if (mesh.Materials.count == 0) {
    cMaterial m;
    m.Name = "default";
    mesh.Materials.Add(m);
  }
  return true;
}

bool cMeshObj::AddFace(Reader& r, cMesh& mesh, const char*& p, const char* line, int material, int node,
                       int64_t left) {
  cList<cPolyRecord>& s = mesh.Polygons;
  const int64_t bytes = r.lineBytes[kFaceLine];
  if (!Room(s, bytes, left)) return false;
  const int header = s.count;
  s.items[s.count++] = cPolyRecord(0, material, node);
  // The stream's end and the remap list in locals: stores into the stream cannot change them.
  cPolyRecord* out = s.items + s.count;
  cPolyRecord* outEnd = s.items + s.capacity;
  const int32_t* remap = r.remap.items;
  const int64_t vertexCount = r.remap.count;
  const int64_t uvCount = mesh.TexCoords.count;
  const int64_t normalCount = mesh.Normals.count;
  enum { kGood, kZero, kRange } fault = kGood;
  int degree = 0;
  for (;;) {
    while (ClassOf(*p) == kBlank) ++p;
    if (ClassOf(*p) != kText) break;
    // One corner "p", "p/t", "p//n", "p/t/n": the texture coordinate after the first '/', the normal
    // after the last one when there are two or more. The usual forms are read in one pass; anything else
    // (more fields, other characters) is scanned first and then read field by field.
    const char* token = p;
    int32_t pi, ti = -1, ni = -1;
    pi = ReadIndex(p);
    if (*p == '/') {
      ++p;
      if (*p == '/' || ClassOf(*p) != kText)
        ti = 0;
      else
        ti = ReadIndex(p);
      if (*p == '/') {
        ++p;
        ni = ClassOf(*p) != kText ? 0 : ReadIndex(p);
      }
    }
    if (ClassOf(*p) == kText) {
      const char* first = nullptr;
      const char* last = nullptr;
      for (p = token; ClassOf(*p) == kText; ++p)
        if (*p == '/') {
          if (!first) first = p;
          last = p;
        }
      pi = cStrToInt(token, p);
      ti = first ? cStrToInt(first + 1, p) : -1;
      ni = first && last != first ? cStrToInt(last + 1, p) : -1;
    }
    ++degree;
    if (fault != kGood) continue;  // the rest of the line is only counted
    if (pi == 0) {
      fault = kZero;
      continue;
    }
    const int64_t position = Resolve(pi, vertexCount);
    // t = 0 stands for the first texture coordinate (an empty field); -1 with none read means "none".
    const int64_t uv = ti == 0 ? 0 : (ti == -1 && uvCount == 0) ? -1 : Resolve(ti, uvCount);
    const int64_t normal = ni == 0 ? 0 : (ni == -1 && normalCount == 0) ? -1 : Resolve(ni, normalCount);
    const bool uvBad = uv < 0 && !(ti == -1 && uvCount == 0);
    const bool normalBad = normal < 0 && !(ni == -1 && normalCount == 0);
    if (position < 0 || uvBad || normalBad) {
      fault = kRange;
      continue;
    }
    if (out == outEnd) {
      s.count = static_cast<int32_t>(out - s.items);
      if (!Room(s, bytes, left)) return false;
      out = s.items + s.count;
      outEnd = s.items + s.capacity;
    }
    *out++ = cPolyRecord(remap[position], static_cast<int32_t>(uv), static_cast<int32_t>(normal));
  }
  s.count = static_cast<int32_t>(out - s.items);
  s.items[header].Degree = degree;
  if (degree < 3) {
    Line = LineText(line);
    cWarning("cMeshObj::DecodeObj(): Too few face indices: \"%s\".", Line.c_str());
    return false;
  }
  if (fault == kZero) {
    Line = LineText(line);
    cWarning("cMeshObj: Zero indices not allowed: \"%s\".", Line.c_str());
    return false;
  }
  if (fault == kRange) {
    Line = LineText(line);
    cWarning("cMeshObj: Index out of range: \"%s\".", Line.c_str());
    return false;
  }
  return true;
}

bool cMeshObj::OtherLine(Reader& r, cMesh& mesh, int& material, int& node) {
  const char* key = Tokens.items[0].c_str();
  const int n = Tokens.count;
  if (std::strcmp(key, "g") == 0) {
    if (n < 2) return true;
    r.weld.Clear(mesh.Positions.count);
    const char* name = Tokens.items[1].c_str();
    node = -1;
    for (int i = 0; i < mesh.Nodes.count; ++i)
      if (std::strcmp(mesh.Nodes.items[i].Name.c_str(), name) == 0) {
        node = i;
        break;
      }
    if (node < 0) node = mesh.Nodes.Add(cMeshNode(name));
  } else if (std::strcmp(key, "mtllib") == 0) {
    if (n < 2) return true;
    // The whole rest of the line first (a library name may hold blanks), then each name on it.
    r.libraries.Clear();
    const char* rest = Line.c_str();
    while (IsBlank(*rest)) ++rest;
    rest += 6;
    while (IsBlank(*rest)) ++rest;
    cStr whole;
    int len = 0;
    while (rest[len] && rest[len] != '#') ++len;
    while (len > 0 && IsBlank(rest[len - 1])) --len;
    whole.AppendN(rest, len);
    r.libraries.Add(whole);
    if (n > 2)
      for (int i = 1; i < n; ++i) r.libraries.Add(Tokens.items[i]);
  } else if (std::strcmp(key, "usemtl") == 0) {
    if (n < 2) return true;
    const char* name = Tokens.items[1].c_str();
    material = -1;
    for (int i = 0; i < mesh.Materials.count; ++i)
      if (std::strcmp(mesh.Materials.items[i].Name.c_str(), name) == 0) {
        material = i;
        break;
      }
    if (material < 0) {
      cMaterial m;
      m.Name = name;
      cStr map;
      if (r.Lookup(name, map)) m.Textures[0].Name = map;
      material = mesh.Materials.Add(m);
      if (material < 0) return false;
    }
  }
  return true;
}

// ---- Writing ----

namespace {

// Text built in memory, then inserted into the file in one piece.
class TextOut {
 public:
  void Put(const char* s) { bytes_.InsertBytes(bytes_.count, reinterpret_cast<const byte*>(s), int(std::strlen(s))); }
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    if (n < static_cast<int>(sizeof buffer)) {
      bytes_.InsertBytes(bytes_.count, reinterpret_cast<const byte*>(buffer), n);
      return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    bytes_.InsertBytes(bytes_.count, reinterpret_cast<const byte*>(big.data()), n);
  }
  const cList<byte>& Bytes() const { return bytes_; }

 private:
  cList<byte> bytes_{1 << 16};
};

const char* NameOr(const cList<cMaterial>& list, int i) {
  return i >= 0 && i < list.count ? list.items[i].Name.c_str() : nullptr;
}

}  // namespace

bool cMeshObj::Encode(const cMesh* mesh, cFile* file) {
  if (!file || !mesh) return false;
  TextOut out;
  out.Put("# Wavefront Obj file\n");
  out.Printf("# %s\n", mesh->Name.c_str());
  out.Printf("# verts: %d uv-s: %d\n", mesh->Positions.count, mesh->TexCoords.count);

  // The MTL file beside the target: "<folder><base>.mtl".
  const char* target = file->name.c_str();
  const cStr base = BaseNameOf(target);
  const cStr mtlShort = cStrf("%s.mtl", base.c_str());
  const cStr mtlPath = cStrf("%s%s.mtl", FolderOf(target).c_str(), base.c_str());
  {
    TextOut mtl;
    for (const cMaterial& m : mesh->Materials)
      mtl.Printf(
          "newmtl %s\r\nNs 100.000\r\nd 1.00000\r\nillum 2\r\nKd 1.00000 1.00000 1.00000\r\n"
          "Ka 0.00000 0.00000 0.00000\r\nKs 1.00000 1.00000 1.00000\r\nKe 0.00000e+0 0.00000e+0 0.00000e+0\r\n"
          "map_Kd %s\r\n\r\n",
          m.Name.c_str(), m.Textures[0].Name.c_str());
    cFile mtlFile(mtlPath.c_str());
    mtlFile.Write(mtl.Bytes().items, mtl.Bytes().count);
    cFolder plain("");
    plain.Save(&mtlFile, mtlPath.c_str());  // a companion that cannot be written is left out
  }
  out.Printf("mtllib %s\n", mtlShort.c_str());

  for (const cVec3& p : mesh->Positions) out.Printf("\r\nv %f %f %f", p.x, p.y, p.z);
  out.Printf("\r\n# %d positions\r\n", mesh->Positions.count);
  for (const cVec2& t : mesh->TexCoords) out.Printf("\r\nvt %f %f", t.x, t.y);
  out.Printf("\r\n# %d texture coordinates\r\n", mesh->TexCoords.count);
  for (const cVec3& n : mesh->Normals) out.Printf("\r\nvn %f %f %f", n.x, n.y, n.z);
  out.Printf("\r\n# %d normals\r\n", mesh->Normals.count);

  const bool hasUv = mesh->TexCoords.count > 0, hasNormals = mesh->Normals.count > 0;
  int lastMaterial = -1, lastNode = -1, faces = 0;
  const cList<cPolyRecord>& s = mesh->Polygons;
  for (int h = 0; h < s.count;) {
    const cPolyRecord& header = s.items[h];
    const int degree = header.Degree;
    // A stream whose header claims more corners than follow, or a negative count, ends the faces.
    if (degree < 0 || static_cast<int64_t>(h) + degree >= s.count) break;
    if (header.Material != lastMaterial) {
      lastMaterial = header.Material;
      if (const char* name = NameOr(mesh->Materials, lastMaterial)) out.Printf("\nusemtl %s\n", name);
    }
    if (header.Node != lastNode) {
      lastNode = header.Node;
      if (lastNode >= 0 && lastNode < mesh->Nodes.count)
        out.Printf("\ng %s\n", mesh->Nodes.items[lastNode].Name.c_str());
    }
    out.Put("f");
    for (int c = 1; c <= degree; ++c) {
      const cPolyRecord& k = s.items[h + c];
      if (!hasUv && !hasNormals)
        out.Printf(" %d", k.Position + 1);
      else if (!hasUv)
        out.Printf(" %d//%d", k.Position + 1, k.Normal + 1);
      else if (!hasNormals)
        out.Printf(" %d/%d", k.Position + 1, k.TexCoord + 1);
      else
        out.Printf(" %d/%d/%d", k.Position + 1, k.TexCoord + 1, k.Normal + 1);
    }
    out.Put("\n");
    ++faces;
    h += degree + 1;
  }
  out.Printf("\r\n# %d faces\r\n", faces);
  file->Write(out.Bytes().items, out.Bytes().count);
  return true;
}

}  // namespace comms
