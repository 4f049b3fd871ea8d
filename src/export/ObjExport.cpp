// OBJ and MTL export of the painted model; see ObjExport.h.
#include "export/ObjExport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "app_options/EdgeFill.h"
#include "engine_base/FilePath.h"
#include "engine_base/kLog.h"
#include "export/TextureMaps.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "platform/win/File.h"
#include "platform/win/ReplacementFile.h"
#include "platform/win/MessageBox.h"

// Makes a material or sub-object name usable as part of a file name. The same result goes into the
// newmtl and usemtl lines and the texture names, so they keep matching.
std::string SafeExportName(const char* name) {
  std::string s = name ? name : "";
  for (char& c : s) {
    // Where char is signed, bytes from 0x80 up would be negative and fall under the 0x20 test; the
    // cast keeps the letters of multi-byte names.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) c = '_';
  }
  // Each pass removes two dots, so the loop ends: "a..b" becomes "a__b" and "..." becomes "__.";
  // single dots stay.
  for (size_t at; (at = s.find("..")) != std::string::npos;) s.replace(at, 2, "__");
  return s;
}

bool WriteTextFileSafely(const char* path, const std::string& text) {
  if (!platform::ReplaceFileContents(path, text.data(), text.size())) {
    Logger::Warning("Cannot write %s", path);
    return false;
  }
  return true;
}

namespace {
// The attribute lets the compiler check the arguments of every call against its format string.
void Appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string& out, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would need, not what it stored. A line needing 1500
  // characters is therefore appended as the 1023 that fit, and a negative result appends nothing.
  if (n > 0) out.append(buffer, size_t(std::min(n, int(sizeof buffer) - 1)));
}

// Takes the material name and the texture name. The map_Kd line has to stay last, because WriteMtl
// cuts the text from there when the texture was not saved.
const char* kMtlBlock =
    "newmtl %s\nNs 100.000\nd 1.00000\nillum 2\nKd 1.00000 1.00000 1.00000\nKa 1.00000 1.00000 1.00000\n"
    "Ks 1.00000 1.00000 1.00000\nKe 0.00000e+0 0.00000e+0 0.00000e+0\nmap_Kd %s\n\n";

std::string MaterialName(PolyMesh& m, int32_t i) {
  if (i < 0 || i >= m.Materials.GetAmount() || !m.Materials[i]) return std::string();
  return SafeExportName(m.Materials[i]->Name.c_str());
}

std::string SubObjectName(PolyMesh& m, int32_t i) {
  if (i < 0 || i >= m.SubObjects.GetAmount() || !m.SubObjects[i]) return std::string();
  return SafeExportName(m.SubObjects[i]->Name.c_str());
}

// Shows the one message of an export whose texture maps were not all written.
void ReportMissingMaps(const char* path) {
  ModelHost& host = GetModelHost();
  std::string text = host.GetLocalText("EXPORT_MAPS_NOT_SAVED");
  text += "\n";
  text += path;
  platform::MessageBox(text.c_str(), host.GetLocalText("TextureSaveError"), MB_OK | MB_ICONERROR);
}

void ReportWriteFailure(const char* path) { platform::MessageBox(path, "Unable to write file!", MB_OK | MB_ICONERROR); }
}  // namespace

// Lists the materials with a texture size and the file each one gets: "head.obj" with material
// "skin" and extension ".tga" gives "head_skin.tga". An empty or null extension falls back to the
// one in the path. Skipped materials make list positions differ from material numbers, so each
// entry carries its own.
void BuildMtlList(const char* path, const char* extension, ClassArray<OneMtl>& list) {
  PolyMesh& m = GetPolyMesh();
  const PathParts p = SplitPath(path);
  const std::string ext = extension && *extension ? extension : p.ext;
  for (int32_t i = 0; i < m.Materials.GetAmount(); ++i) {
    if (!m.Materials[i] || m.Materials[i]->rtSizeX == 0) continue;
    auto* e = new OneMtl;
    e->Material = i;
    e->TextureFile = (p.drive + p.dir + p.name + "_" + MaterialName(m, i) + ext).c_str();
    list.Add(e);
  }
}

// Saves the colour textures and writes the material file beside the mesh. mtlName is set before
// anything can fail, so the caller can name the file in any case. It ends in ".mtl", and both
// exporters cut those four characters to get the name of the single material.
bool WriteMtl(PolyMesh& model, const char* path, std::string& mtlName, bool sourceUV) {
  const PathParts p = SplitPath(path);
  mtlName = p.name + ".mtl";
  const std::string mtlPath = p.drive + p.dir + p.name + ".mtl";
  std::string text;
  bool mapsOk = true;
  if (sourceUV) {
    ClassArray<OneMtl> list;
    // Built from this model (the list helper reads the global one).
    for (int32_t i = 0; i < model.Materials.GetAmount(); ++i) {
      if (!model.Materials[i] || model.Materials[i]->rtSizeX == 0) continue;
      auto* e = new OneMtl;
      e->Material = i;
      e->TextureFile = (p.drive + p.dir + p.name + "_" + MaterialName(model, i) + ".tga").c_str();
      list.Add(e);
    }
    const bool reuse = ReuseEdgeFillAnswer;
    for (int32_t k = 0; k < list.GetAmount(); ++k) {
      const OneMtl& e = *list[k];
      // The first texture runs with the caller's setting, the later ones with the flag set; the
      // old value is restored after the loop.
      if (k > 0) ReuseEdgeFillAnswer = true;
      const std::string name = MaterialName(model, e.Material);
      const int32_t w = model.RenderTexW, h = model.RenderTexH;
      model.CurrentMaterial = e.Material;
      // SaveColorTexture takes no size, so the model's render size is switched to the material's
      // own for this one call and put back straight after.
      model.RenderTexW = model.Materials[e.Material]->rtSizeX;
      model.RenderTexH = model.Materials[e.Material]->rtSizeY;
      const bool saved = SaveColorTexture(model, e.TextureFile.c_str(), true);
      model.RenderTexW = w;
      model.RenderTexH = h;
      // Only a texture that exists is named.
      Appendf(text, kMtlBlock, name.c_str(), saved ? (p.name + "_" + name + ".tga").c_str() : "");
      if (!saved) {
        // Searching from the end finds the line of the block just appended, so the blocks of
        // earlier materials keep theirs. The added newline restores the blank line between blocks.
        text.erase(text.rfind("map_Kd"));
        text += "\n";
        mapsOk = false;
      }
    }
    ReuseEdgeFillAnswer = reuse;
  } else {
    const std::string tex = p.drive + p.dir + p.name + "_diffuse.tga";
    const bool saved = SaveColorTexture(model, tex.c_str(), false);
    Appendf(text, kMtlBlock, p.name.c_str(), (p.name + "_diffuse.tga").c_str());
    if (!saved) {
      text.erase(text.rfind("map_Kd"));
      text += "\n";
      mapsOk = false;
    }
  }
  // The file is written even when a texture failed; the result is then still false, so that the
  // exporter can report it.
  const bool written = WriteTextFileSafely(mtlPath.c_str(), text);
  // The loop above leaves CurrentMaterial on the last entry it saved, so a material is selected
  // anew once all textures are done.
  model.SelectFirstTexturedMaterial();
  return written && mapsOk;
}

namespace {
// Identifies a point on an edge by the edge's two end indices, smaller first, and the position t
// in eighths from a. Faces on both sides of the edge thus arrive at the same key.
struct EdgeNodeKey {
  uint32_t a, b, t;
  bool operator==(const EdgeNodeKey&) const = default;
};
struct EdgeNodeHash {
  size_t operator()(const EdgeNodeKey& k) const {
    // t stays below 8, so it fits the four low bits freed by the factor 16. Very large indices may
    // lose high bits in the product, which only costs collisions, as equality compares all three
    // fields.
    return std::hash<uint64_t>()((uint64_t(k.a) << 32 | k.b) * 16 + k.t);
  }
};
using EdgeNodeMap = std::unordered_map<EdgeNodeKey, int32_t, EdgeNodeHash>;

// Neighbouring faces may run along a shared edge in opposite directions, so swapping the ends also
// mirrors t: (9, 4, 2) and (4, 9, 6) both give {4, 9, 6}.
EdgeNodeKey MakeKey(int32_t a, int32_t b, int32_t t) {
  if (a <= b) return {uint32_t(a), uint32_t(b), uint32_t(t)};
  return {uint32_t(b), uint32_t(a), uint32_t(8 - t)};
}

// An edge node of a face: grid point (x, y), the two corner slots (0..3) at its ends and its position t
// from the first slot.
struct EdgeNode {
  int32_t x, y, from, to, t;
};

// The edge nodes of one face in writing order: (0, t) on 0-3 and (8, t) on 1-2 for each t, then (t, 0) on
// 0-1 and (t, 8) on 3-2.
std::vector<EdgeNode> FaceEdgeNodes(int32_t s) {
  std::vector<EdgeNode> out;
  for (int32_t t = s; t <= 8 - s; t += s) {
    out.push_back({0, t, 0, 3, t});
    out.push_back({8, t, 1, 2, t});
  }
  for (int32_t t = s; t <= 8 - s; t += s) {
    out.push_back({t, 0, 0, 1, t});
    out.push_back({t, 8, 3, 2, t});
  }
  return out;
}

struct ObjProgress {
  int64_t counter = 0, shown = 0, total = 1;
  std::string text;
  void Line() {
    // Reports once more than 10000 lines have passed since the last report. The total is an
    // estimate, so the counter is held to it.
    if (++counter - shown > 10000) {
      ShowProgress(int32_t(std::min(counter, total)), int32_t(total), text.c_str());
      shown = counter;
    }
  }
};
}  // namespace

// Writes every quad as a grid of smaller quads. Positions are numbered as the model's vertices,
// then the inner grid points of all faces, then the edge nodes; texture coordinates run the same
// way but start with the corners. Normals reuse the position numbers, so the passes must write
// their lines in matching order.
bool ExportObj(PolyMesh& model, const char* path, int32_t level, bool sourceUV) {
  if (level < 0 || level > 2) level = 0;
  // s is the step in eighths, m the cells per side and mi the inner points per side: level 0 gives
  // 1, 8, 7, level 1 gives 2, 4, 3 and level 2 gives 4, 2, 1.
  const int32_t s = 1 << level, m = 8 / s, mi = m - 1;
  const int32_t nV = model.Vertices.GetAmount(), nC = model.Corners.GetAmount(), nF = model.FaceRecords.GetAmount();
  // Faces that are left out count here too, so a face's inner points start at f x mi x mi without
  // a lookup table.
  const int64_t nI = int64_t(mi) * mi * nF;
  ObjProgress progress;
  progress.total = std::max<int64_t>(1, int64_t(4) * m * m * nF);
  progress.text = GetModelHost().GetLocalText("EXPORT_PROGRESS");

  // Corners of every face; faces that are not quads are left out of the face lines (and logged).
  std::vector<std::array<int32_t, 4>> corners(static_cast<size_t>(nF));
  std::vector<uint8_t> quad(static_cast<size_t>(nF), 0);
  int32_t skipped = 0;
  for (int32_t f = 0; f < nF; ++f) {
    if (model.CountFaceEntries(f) != 5) {
      ++skipped;
      continue;
    }
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
      corners[size_t(f)][size_t(k)] = model.FaceEntry(f, k);
      ok = ok && corners[size_t(f)][size_t(k)] >= 0 && corners[size_t(f)][size_t(k)] < nC &&
           model.Corners[corners[size_t(f)][size_t(k)]].PosIndex >= 0 &&
           model.Corners[corners[size_t(f)][size_t(k)]].PosIndex < nV;
    }
    if (ok)
      quad[size_t(f)] = 1;
    else
      ++skipped;
  }
  if (skipped) Logger::Warning("Hi-poly export of %s: %d faces that are not quads left out", path, skipped);
  auto pos = [&](int32_t f, int k) { return model.Corners[corners[size_t(f)][size_t(k)]].PosIndex; };
  auto uvOf = [&](int32_t c) {
    const CornerUV uv = model.Corners.UVOf(c, sourceUV);
    return std::pair<float, float>(uv.U, uv.V);
  };
  const std::vector<EdgeNode> edges = FaceEdgeNodes(s);

  std::string out;
  std::string mtlName;
  // Comes first because it supplies the name for the mtllib line. A failure here does not stop the
  // mesh; it only shows in the result.
  const bool mtlOk = WriteMtl(model, path, mtlName, sourceUV);
  Appendf(out, "mtllib %s\n", mtlName.c_str());
  // Without the source mapping there is one material, named after the file; otherwise usemtl lines
  // are written among the faces.
  if (!sourceUV) Appendf(out, "usemtl %s\n", mtlName.substr(0, mtlName.size() - 4).c_str());

  auto v3 = [&](const char* tag, const Vector3D& p) {
    // The second and third coordinates change places, for positions and normals alike.
    Appendf(out, "%s %f %f %f\n", tag, p.x, p.z, p.y);
    progress.Line();
  };
  // Positions.
  EdgeNodeMap posKeys, uvKeys;
  for (int32_t i = 0; i < nV; ++i) v3("v", model.Vertices[i].Pos);
  // Runs over the left-out faces as well, since the numbering reserves their inner points.
  for (int32_t f = 0; f < nF; ++f)
    for (int32_t y = s; y <= 8 - s; y += s)
      for (int32_t x = s; x <= 8 - s; x += s) v3("v", model.GetGridPoint(f, float(x) / 8, float(y) / 8));
  // The first number after vertices and inner points, counted from 0: 100 vertices and 10 faces at
  // level 2 give 110.
  int32_t next = int32_t(nV + nI);
  for (int32_t f = 0; f < nF; ++f) {
    if (!quad[size_t(f)]) continue;
    for (const EdgeNode& e : edges) {
      // Only the first face to reach a node inserts it and writes its position; a neighbour finds
      // the key taken and shares the number, so the grid has no cracks along shared edges.
      if (posKeys.emplace(MakeKey(pos(f, e.from), pos(f, e.to), e.t), next).second) {
        ++next;
        v3("v", model.GetGridPoint(f, float(e.x) / 8, float(e.y) / 8));
      }
    }
  }
  // Texture coordinates; the corner normals are summed per vertex on the way.
  std::vector<Vector3D> vertexNormals(static_cast<size_t>(nV));
  auto vt = [&](float u, float v) {
    Appendf(out, "vt %f %f\n", u, v);
    progress.Line();
  };
  // One entry per corner rather than per vertex, so corners that share a position may still differ
  // in texture coordinates.
  for (int32_t c = 0; c < nC; ++c) vt(uvOf(c).first, uvOf(c).second);
  for (int32_t f = 0; f < nF; ++f) {
    // Stays all zero for a left-out face, whose inner points are then written as 0 0 to keep the
    // count.
    std::pair<float, float> q[4];
    if (quad[size_t(f)])
      for (int k = 0; k < 4; ++k) q[k] = uvOf(corners[size_t(f)][size_t(k)]);
    for (int32_t y = s; y <= 8 - s; y += s)
      for (int32_t x = s; x <= 8 - s; x += s) {
        const float a = float(x) / 8, b = float(y) / 8;
        // Bilinear blend of the four corners; at a = b = 0.5 each one contributes a quarter.
        vt(q[0].first + (q[1].first - q[0].first) * a + (q[3].first - q[0].first) * b +
               (q[0].first - q[1].first + q[2].first - q[3].first) * a * b,
           q[0].second + (q[1].second - q[0].second) * a + (q[3].second - q[0].second) * b +
               (q[0].second - q[1].second + q[2].second - q[3].second) * a * b);
      }
    if (!quad[size_t(f)]) continue;
    const float cu[4] = {0, 1, 1, 0}, cv[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k) vertexNormals[size_t(pos(f, k))] += model.GetGridNormal(f, cu[k], cv[k]);
  }
  next = int32_t(nC + nI);
  for (int32_t f = 0; f < nF; ++f) {
    if (!quad[size_t(f)]) continue;
    for (const EdgeNode& e : edges) {
      const int32_t a = corners[size_t(f)][size_t(e.from)], b = corners[size_t(f)][size_t(e.to)];
      // Keyed by corners, not by vertices as for the positions: where two faces share an edge but
      // not its corners, each gets its own coordinates and a texture seam survives.
      if (uvKeys.emplace(MakeKey(a, b, e.t), next).second) {
        ++next;
        const auto ua = uvOf(a), ub = uvOf(b);
        const float t = float(e.t) / 8;
        vt(ua.first + (ub.first - ua.first) * t, ua.second + (ub.second - ua.second) * t);
      }
    }
  }
  // Normals, with the indices of the positions.
  for (Vector3D n : vertexNormals) {
    // A vertex that no quad uses has a zero sum and is written as it is, because its line is
    // needed for the numbering.
    if (n.norm2() > 0) n.normalize();
    v3("vn", n);
  }
  for (int32_t f = 0; f < nF; ++f)
    for (int32_t y = s; y <= 8 - s; y += s)
      for (int32_t x = s; x <= 8 - s; x += s) v3("vn", model.GetGridNormal(f, float(x) / 8, float(y) / 8));
  {
    // Must visit faces and edges exactly as the position pass did, since a node's normal is found
    // by its position number. The stored 0 is never read; only the first-time test counts.
    EdgeNodeMap seen;
    for (int32_t f = 0; f < nF; ++f) {
      if (!quad[size_t(f)]) continue;
      for (const EdgeNode& e : edges)
        if (seen.emplace(MakeKey(pos(f, e.from), pos(f, e.to), e.t), 0).second)
          v3("vn", model.GetGridNormal(f, float(e.x) / 8, float(e.y) / 8));
    }
  }
  // Faces.
  int32_t lastMaterial = -1, lastGroup = -1;
  for (int32_t f = 0; f < nF; ++f) {
    if (!quad[size_t(f)]) continue;
    const FaceRecord& r = model.FaceRecords[f];
    // Turns a grid point into its position and texture numbers, both counted from 0: corners
    // first, then inner points by formula, then edge nodes by lookup.
    auto node = [&](int32_t x, int32_t y, int32_t& P, int32_t& T) {
      const int cornerAt = (x == 0 && y == 0) ? 0 : (x == 8 && y == 0) ? 1 : (x == 8 && y == 8) ? 2 : (x == 0 && y == 8) ? 3 : -1;
      if (cornerAt >= 0) {
        P = pos(f, cornerAt);
        T = corners[size_t(f)][size_t(cornerAt)];
        return;
      }
      if (x > 0 && x < 8 && y > 0 && y < 8) {
        // At s = 2 (mi = 3), point (4, 2) of face 1 gives 9 + 0 + 1 = 10.
        const int64_t i = int64_t(f) * mi * mi + (y / s - 1) * mi + (x / s - 1);
        P = int32_t(nV + i);
        T = int32_t(nC + i);
        return;
      }
      int from, to, t;
      // The slots and directions must agree with FaceEdgeNodes. The map's [] would insert 0 for a
      // key it does not hold and so silently point at the first vertex.
      if (x == 0) from = 0, to = 3, t = y;
      else if (x == 8) from = 1, to = 2, t = y;
      else if (y == 0) from = 0, to = 1, t = x;
      else from = 3, to = 2, t = x;
      P = posKeys[MakeKey(pos(f, from), pos(f, to), t)];
      T = uvKeys[MakeKey(corners[size_t(f)][size_t(from)], corners[size_t(f)][size_t(to)], t)];
    };
    for (int32_t y = 0; y <= 8 - s; y += s)
      for (int32_t x = 0; x <= 8 - s; x += s) {
        if (sourceUV) {
          if (r.Material != lastMaterial) {
            Appendf(out, "usemtl %s\n", MaterialName(model, r.Material).c_str());
            lastMaterial = r.Material;
          }
          if (r.SubObject != lastGroup) {
            Appendf(out, "g %s\n", SubObjectName(model, r.SubObject).c_str());
            lastGroup = r.SubObject;
          }
        }
        out += "f ";
        const int32_t nx[4] = {x, x + s, x + s, x}, ny[4] = {y, y, y + s, y + s};
        for (int k = 0; k < 4; ++k) {
          int32_t P = 0, T = 0;
          node(nx[k], ny[k], P, T);
          // OBJ counts from 1, hence the + 1. The third number repeats the position because the
          // normals share its numbering.
          Appendf(out, "%d/%d/%d ", P + 1, T + 1, P + 1);
        }
        out += "\n";
        progress.Line();
      }
  }
  if (!WriteTextFileSafely(path, out)) {
    ReportWriteFailure(path);
    return false;
  }
  // The mesh file is already in place here; false then means only that the material file or a
  // texture is lacking.
  if (!mtlOk) ReportMissingMaps(path);
  return mtlOk;
}

// Writes the model's own polygons without subdividing them, each loop as one face of any corner
// count. Records are written up to the highest index in use, gaps included, so indices in the file
// are the model's plus 1.
bool WriteObj(PolyMesh& model, const char* path, bool sourceUV, bool useSourcePositions) {
  const int32_t nF = model.FaceRecords.GetAmount();
  int32_t positions = 0, normals = 0, uvs = 0, faces = 0;
  std::vector<std::vector<int32_t>> loops(static_cast<size_t>(nF));
  for (int32_t f = 0; f < nF; ++f) {
    ForEachOfKey(model.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      loops[size_t(f)].push_back(el.value);
      return true;
    });
    // The counts end as one past the highest index a valid corner names, so unused records at the
    // end are not written.
    for (int32_t c : loops[size_t(f)]) {
      if (c < 0 || c >= model.Corners.GetAmount()) continue;
      positions = std::max(positions, model.Corners[c].PosIndex + 1);
      normals = std::max(normals, model.Corners[c].NIndex + 1);
      uvs = std::max(uvs, c + 1);
      faces = std::max(faces, f + 1);
    }
  }
  std::string out;
  Appendf(out, "# %d position verts, %d normal verts, %d uv-verts %d faces\n", positions, normals, uvs, faces);
  std::string mtlName;
  const bool mtlOk = WriteMtl(model, path, mtlName, sourceUV);
  Appendf(out, "mtllib %s\n", mtlName.c_str());
  if (!sourceUV) Appendf(out, "usemtl %s\n", mtlName.substr(0, mtlName.size() - 4).c_str());
  for (int32_t i = 0; i < positions; ++i) {
    // An index beyond the available positions writes 0 0 0, so that the lines after it keep their
    // numbers.
    Vector3D p;
    if (useSourcePositions && i < model.OrigPositions.GetAmount())
      p = model.OrigPositions[i];
    else if (i < model.Vertices.GetAmount())
      p = model.Vertices[i].Pos + model.Origin;
    Appendf(out, "v %f %f %f\n", p.x, p.z, p.y);
  }
  for (int32_t c = 0; c < uvs; ++c) {
    const CornerUV uv = model.Corners.UVOf(c, sourceUV);
    Appendf(out, "vt %f %f\n", uv.U, uv.V);
  }
  for (int32_t i = 0; i < normals; ++i) {
    const Vector3D n = i < model.Normals.GetAmount() ? model.Normals[i] : Vector3D();
    Appendf(out, "vn %f %f %f\n", n.x, n.z, n.y);
  }
  int32_t lastMaterial = -1, lastGroup = -1;
  // At least one pass, so a model without sub-objects still writes its faces.
  const int32_t groups = std::max<int32_t>(model.SubObjects.GetAmount(), 1);
  for (int32_t g = 0; g < groups; ++g)
    for (int32_t f = 0; f < nF; ++f) {
      const FaceRecord& r = model.FaceRecords[f];
      // Faces of a sub-object index beyond the list go with the first group so that none is lost.
      const int32_t own = r.SubObject < groups ? r.SubObject : 0;
      if (own != g || loops[size_t(f)].empty()) continue;
      if (sourceUV) {
        if (r.Material != lastMaterial) {
          Appendf(out, "usemtl %s\n", MaterialName(model, r.Material).c_str());
          lastMaterial = r.Material;
        }
        if (r.SubObject != lastGroup) {
          Appendf(out, "g %s\n", SubObjectName(model, r.SubObject).c_str());
          lastGroup = r.SubObject;
        }
      }
      out += "f";
      const std::vector<int32_t>& L = loops[size_t(f)];
      for (size_t k = 0; k < L.size(); ++k) {
        // Leaves out the closing repeat, since OBJ closes polygons by itself: 4, 7, 9, 4 is
        // written as three corners.
        if (k > 0 && L[k] == L[0]) continue;
        if (L[k] < 0 || L[k] >= model.Corners.GetAmount()) continue;
        Appendf(out, " %d/%d/%d", model.Corners[L[k]].PosIndex + 1, L[k] + 1, model.Corners[L[k]].NIndex + 1);
      }
      out += "\n";
    }
  if (!WriteTextFileSafely(path, out)) {
    ReportWriteFailure(path);
    return false;
  }
  if (!mtlOk) ReportMissingMaps(path);
  return mtlOk;
}
