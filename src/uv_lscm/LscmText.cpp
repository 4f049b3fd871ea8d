// The unwrapper's mesh as ASCII PLY text: positions and triangles, or the uv layout as flat triangles.
//
// The reader takes what the writer writes: a header of 6 words, the vertex count, 11 words, the face count
// and 6 words; then three numbers per vertex and "3 a b c" per face. Every count is checked against the
// bytes that remain before anything is allocated, every index against the vertex count, every number for
// being finite; a word is at most 63 characters.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/Path.h"
#include "platform/win/ReplacementFile.h"
#include "uv_lscm/LscmCluster.h"
#include "uv_lscm/LscmExport.h"
#include "uv_lscm/LscmMesh.h"

namespace {

// "%f" in the C locale.
void PutFloat(std::string& out, float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, double(v), std::chars_format::fixed, 6);
  if (r.ec != std::errc()) {
    out += "nan";
    return;
  }
  out.append(buf, r.ptr);
}

void PutInt(std::string& out, int32_t v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void Header(std::string& out, int32_t vertices, int32_t faces) {
  out += "ply\nformat ascii 1.0\nelement vertex ";
  PutInt(out, vertices);
  out += "\nproperty float32 x\nproperty float32 y\nproperty float32 z\nelement face ";
  PutInt(out, faces);
  out += "\nproperty list uint8 int32 vertex_indices\nend_header\n";
}

// Writes all of `text` to a temporary file beside the path and renames it over the path.
int32_t WriteWhole(const char* path, const std::string& text) {
  if (!path) return 0;
  return platform::ReplaceFileContents(path, text.data(), text.size()) ? 1 : 0;
}

struct Reader {
  const char* p;
  const char* end;
  bool Space() {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
    return p < end;
  }
  bool Word(std::string& w) {
    if (!Space()) return false;
    const char* s = p;
    while (p < end && !(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
    if (p - s > 63) return false;
    w.assign(s, p);
    return true;
  }
  bool Int(int32_t& v) {
    if (!Space()) return false;
    if (*p == '+') ++p;
    auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
    return true;
  }
  bool Float(float& v) {
    if (!Space()) return false;
    if (*p == '+') ++p;
    auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    p = r.ptr;
    return true;
  }
  size_t Left() const { return size_t(end - p); }
};

}  // namespace

int32_t LscmWritePly(const LscmMesh* mesh, const char* path) {
  if (!mesh || (mesh->totvert && !mesh->verts) || (mesh->totface && !mesh->faces)) return 0;
  std::string out;
  Header(out, mesh->totvert, mesh->totface);
  for (int32_t i = 0; i < mesh->totvert; ++i) {
    for (int a = 0; a < 3; ++a) {
      PutFloat(out, mesh->verts[i].co[a]);
      out += a < 2 ? ' ' : '\n';
    }
  }
  for (int32_t f = 0; f < mesh->totface; ++f) {
    out += "3";
    for (int c = 0; c < 3; ++c) {
      out += ' ';
      PutInt(out, mesh->faces[f].v[c]);
    }
    out += '\n';
  }
  return WriteWhole(path, out);
}

int32_t LscmWriteUvPly(const LscmMesh* mesh, const char* path) {
  if (!mesh || (mesh->totface && (!mesh->faces || !mesh->texFaces))) return 0;
  std::string out;
  Header(out, 3 * mesh->totface, mesh->totface);
  for (int32_t f = 0; f < mesh->totface; ++f)
    for (int c = 0; c < 3; ++c) {
      PutFloat(out, mesh->texFaces[f].uv[c][0]);
      out += ' ';
      PutFloat(out, mesh->texFaces[f].uv[c][1]);
      out += " 0\n";
    }
  for (int32_t f = 0; f < mesh->totface; ++f) {
    out += "3 ";
    PutInt(out, 3 * f);
    out += ' ';
    PutInt(out, 3 * f + 1);
    out += ' ';
    PutInt(out, 3 * f + 2);
    out += '\n';
  }
  return WriteWhole(path, out);
}

int32_t LscmReadTextFrom(LscmMesh* mesh, const char* text, size_t size) {
  if (!mesh) return 0;
  LscmFreeArrays(mesh);
  if (!text) return 0;
  Reader r{text, text + size};
  std::string w;
  int32_t nv = 0, nf = 0;
  for (int i = 0; i < 6; ++i)
    if (!r.Word(w)) return 0;
  if (!r.Int(nv)) return 0;
  for (int i = 0; i < 11; ++i)
    if (!r.Word(w)) return 0;
  if (!r.Int(nf)) return 0;
  for (int i = 0; i < 6; ++i)
    if (!r.Word(w)) return 0;
  // The shortest vertex line "0 0 0" and face line "3 0 0 0" take 6 and 8 bytes with their separators.
  if (nv < 0 || nf < 0 || (size_t(nv) * 6 + size_t(nf) * 8) > r.Left() + 2) return 0;
  std::vector<float> co(size_t(nv) * 3);
  for (auto& v : co)
    if (!r.Float(v)) return 0;
  std::vector<int32_t> idx(size_t(nf) * 3);
  for (int32_t f = 0; f < nf; ++f) {
    int32_t count = 0;
    if (!r.Int(count) || count != 3) return 0;
    for (int c = 0; c < 3; ++c) {
      int32_t& v = idx[size_t(f) * 3 + size_t(c)];
      if (!r.Int(v) || v < 0 || v >= nv) return 0;
    }
  }
  if (!LscmAllocArrays(mesh, nv, nf)) return 0;
  for (int32_t i = 0; i < nv; ++i)
    LscmSetVertex(mesh, i, co[size_t(i) * 3], co[size_t(i) * 3 + 1], co[size_t(i) * 3 + 2], 0);
  for (int32_t f = 0; f < nf; ++f)
    LscmSetFacePlain(mesh, f, idx[size_t(f) * 3], idx[size_t(f) * 3 + 1], idx[size_t(f) * 3 + 2], f);
  LscmBuildFaceLinks(mesh);
  LscmSmoothVertices(mesh, 3);
  return 1;
}

int32_t LscmReadText(LscmMesh* mesh, const char* path) {
  if (!mesh || !path) return 0;
  FILE* f = std::fopen(platform::ResolvePath(path).c_str(), "rb");
  if (!f) return 0;
  std::string text;
  char buf[65536];
  size_t n;
  const size_t limit = size_t(1) << 30;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < limit) text.append(buf, n);
  const bool failed = std::ferror(f) != 0 || text.size() >= limit;
  std::fclose(f);
  if (failed) {
    LscmFreeArrays(mesh);
    return 0;
  }
  return LscmReadTextFrom(mesh, text.data(), text.size());
}
