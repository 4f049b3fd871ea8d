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
#include "3dlib/kestrune/comms/cMeshObj.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "3dlib/kestrune/comms/cFile.h"
#include "3dlib/kestrune/comms/cMesh.h"
#include "3dlib/kestrune/comms/cMessage.h"
#include "3dlib/kestrune/comms/cText.h"

namespace comms {

namespace {

constexpr uint32_t kWeldBuckets = 3517;

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Exact-position index of one merge scope. Entries are keyed by their bit patterns with -0.0 read as 0.0;
// a lookup matches an entry with the same key and the same 3517-bucket.
class PositionWeld {
 public:
  PositionWeld() { slots_.resize(1024); }

  void Clear() {
    ++generation_;
    used_ = 0;
  }

  // The index of the merged position, or -1.
  int32_t Find(const cVec3& p) const {
    if (p.x != p.x || p.y != p.y || p.z != p.z) return -1;
    const Key k = MakeKey(p);
    const size_t mask = slots_.size() - 1;
    for (size_t i = k.hash & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.generation != generation_) return -1;
      if (s.x == k.x && s.y == k.y && s.z == k.z && s.bucket == k.bucket) return s.index;
    }
  }

  void Insert(const cVec3& p, int32_t index) {
    if (p.x != p.x || p.y != p.y || p.z != p.z) return;
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    Place(MakeKey(p), index);
  }

 private:
  struct Key {
    uint32_t x, y, z, bucket;
    size_t hash;
  };
  struct Slot {
    uint32_t x = 0, y = 0, z = 0, bucket = 0;
    int32_t index = 0;
    uint32_t generation = 0;
  };

  static uint32_t Canonical(uint32_t b) { return b == 0x80000000u ? 0u : b; }
  static Key MakeKey(const cVec3& p) {
    Key k;
    const uint32_t bx = Bits(p.x), by = Bits(p.y), bz = Bits(p.z);
    k.bucket = (bx + by + bz) % kWeldBuckets;
    k.x = Canonical(bx);
    k.y = Canonical(by);
    k.z = Canonical(bz);
    uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) ^ (k.y * 0xC2B2AE3D27D4EB4Full);
    h ^= (h >> 31) ^ (k.z * 0x165667B19E3779F9ull);
    h ^= h >> 32;
    k.hash = static_cast<size_t>(h);
    return k;
  }
  void Place(const Key& k, int32_t index) {
    const size_t mask = slots_.size() - 1;
    size_t i = k.hash & mask;
    while (slots_[i].generation == generation_) i = (i + 1) & mask;
    slots_[i] = Slot{k.x, k.y, k.z, k.bucket, index, generation_};
    ++used_;
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, Slot{});
    const uint32_t oldGeneration = generation_;
    generation_ = 1;
    used_ = 0;
    for (const Slot& s : old) {
      if (s.generation != oldGeneration) continue;
      Key k;
      k.x = s.x;
      k.y = s.y;
      k.z = s.z;
      k.bucket = s.bucket;
      cVec3 p;
      std::memcpy(&p.x, &s.x, 4);
      std::memcpy(&p.y, &s.y, 4);
      std::memcpy(&p.z, &s.z, 4);
      k.hash = MakeKey(p).hash;
      Place(k, s.index);
    }
  }

  std::vector<Slot> slots_;
  uint32_t generation_ = 1;
  size_t used_ = 0;
};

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
        out = cStrf("%s%s", FolderOf(path.c_str()).c_str(), value.c_str());
        return true;
      }
    }
    return false;
  }
};

// ---- Reading ----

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

int cMeshObj::ReadLine(cFile& file) {
  if (!file.ReadLine(Line)) return -1;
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
  out = prefix ? cStrf("%s%s", folder.c_str(), value.c_str()) : value;
  return true;
}

namespace {

// An OBJ index resolved against `count` elements read so far: -1 when it points outside them.
int64_t Resolve(int64_t i, int64_t count) {
  const int64_t r = i > 0 ? i - 1 : count + i;
  return r >= 0 && r < count ? r : -1;
}

}  // namespace

bool cMeshObj::AddFace(Reader& r, cMesh& mesh, int material, int node) {
  const int degree = Tokens.count - 1;
  mesh.Polygons.Add(cPolyRecord(degree, material, node));
  const int64_t vertexCount = r.remap.count;
  const int64_t uvCount = mesh.TexCoords.count;
  const int64_t normalCount = mesh.Normals.count;
  for (int c = 1; c <= degree; ++c) {
    int32_t p, t, n;
    ParseCorner(Tokens.items[c].c_str(), p, t, n);
    if (p == 0) {
      cWarning("cMeshObj: Zero indices not allowed: \"%s\".", Line.c_str());
      return false;
    }
    const int64_t position = Resolve(p, vertexCount);
    // t = 0 stands for the first texture coordinate (an empty field); -1 with none read means "none".
    const int64_t uv = t == 0 ? 0 : (t == -1 && uvCount == 0) ? -1 : Resolve(t, uvCount);
    const int64_t normal = n == 0 ? 0 : (n == -1 && normalCount == 0) ? -1 : Resolve(n, normalCount);
    const bool uvBad = uv < 0 && !(t == -1 && uvCount == 0);
    const bool normalBad = normal < 0 && !(n == -1 && normalCount == 0);
    if (position < 0 || uvBad || normalBad) {
      cWarning("cMeshObj: Index out of range: \"%s\".", Line.c_str());
      return false;
    }
    mesh.Polygons.Add(cPolyRecord(r.remap.items[position], static_cast<int32_t>(uv), static_cast<int32_t>(normal)));
  }
  return true;
}

bool cMeshObj::DecodeObj(cFile& file, cMesh& mesh) {
  Reader r;
  r.path = file.name;
  int material = 0;
  int node = -1;
  for (;;) {
    const int got = ReadLine(file);
    if (got < 0) break;
    if (got == 0) continue;
    const char* key = Tokens.items[0].c_str();
    const int n = Tokens.count;
    if (std::strcmp(key, "v") == 0) {
      if (n < 4) {
        cWarning("cMeshObj::DecodeObj(): Too few position coordinates: \"%s\".", Line.c_str());
        return false;
      }
      const cVec3 p(cStrToFloat(Tokens.items[1].c_str()), cStrToFloat(Tokens.items[2].c_str()),
                    cStrToFloat(Tokens.items[3].c_str()));
      int32_t index = r.weld.Find(p);
      if (index < 0) {
        index = mesh.Positions.Add(p);
        if (index < 0) return false;
        r.weld.Insert(p, index);
      }
      r.remap.Add(index);
    } else if (std::strcmp(key, "vt") == 0) {
      if (n < 3) {
        cWarning("cMeshObj::DecodeObj(): Too few texture coordinates: \"%s\".", Line.c_str());
        return false;
      }
      mesh.TexCoords.Add(cVec2(cStrToFloat(Tokens.items[1].c_str()), cStrToFloat(Tokens.items[2].c_str())));
    } else if (std::strcmp(key, "vn") == 0) {
      if (n < 4) {
        cWarning("cMeshObj::DecodeObj(): Too few normal coordinates: \"%s\".", Line.c_str());
        return false;
      }
      mesh.Normals.Add(cVec3(cStrToFloat(Tokens.items[1].c_str()), cStrToFloat(Tokens.items[2].c_str()),
                             cStrToFloat(Tokens.items[3].c_str())));
    } else if (std::strcmp(key, "f") == 0) {
      if (n < 4) {
        cWarning("cMeshObj::DecodeObj(): Too few face indices: \"%s\".", Line.c_str());
        return false;
      }
      if (node < 0) node = mesh.Nodes.Add(cMeshNode("default"));
      if (!AddFace(r, mesh, material, node)) return false;
    } else if (std::strcmp(key, "g") == 0) {
      if (n < 2) continue;
      r.weld.Clear();
      const char* name = Tokens.items[1].c_str();
      node = -1;
      for (int i = 0; i < mesh.Nodes.count; ++i)
        if (std::strcmp(mesh.Nodes.items[i].Name.c_str(), name) == 0) {
          node = i;
          break;
        }
      if (node < 0) node = mesh.Nodes.Add(cMeshNode(name));
    } else if (std::strcmp(key, "mtllib") == 0) {
      if (n < 2) continue;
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
      if (n < 2) continue;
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
  }
  if (mesh.Materials.count == 0) {
    cMaterial m;
    m.Name = "default";
    mesh.Materials.Add(m);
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
