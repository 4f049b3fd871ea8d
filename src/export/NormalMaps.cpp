// Tangent frames of the painted model's corners, the tangent-space normal-map image of the export, and the
// distances of the painted surface from bicubic patches through the exported vertices.
#include <cmath>
#include <cstring>
#include <vector>

#include "app_options/EdgeFill.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "export/DisplacementMaps.h"
#include "export/ExportDriver.h"
#include "export/NormalMaps.h"
#include "export/ObjExport.h"
#include "export/TextureMaps.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "tool_geometry/BezierPatch.h"

namespace {
// The loops of the model's own face table (each closed by a repeat of its first corner).
std::vector<std::vector<int32_t>> OwnLoops(PolyMesh& m) {
  // A face without entries keeps an empty loop, so a loop's index is always its face's index;
  // RebuildCornerFrames relies on that.
  std::vector<std::vector<int32_t>> loops(static_cast<size_t>(m.FaceRecords.GetAmount()));
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      loops[size_t(f)].push_back(el.value);
      return true;
    });
  return loops;
}

// The corners of a loop without its closing repeat.
size_t CornerCount(const std::vector<int32_t>& loop) {
  // The loop 4, 7, 9, 4 has 3 corners; a loop that does not end on its first corner is counted
  // whole.
  return loop.size() >= 2 && loop.back() == loop.front() ? loop.size() - 1 : loop.size();
}

// Row vector r with r.e1 = a, r.e2 = b, r.m = 0 for the columns e1, e2, m (m = e1 x e2).
Vector3D SolveRow(const Vector3D& e1, const Vector3D& e2, const Vector3D& m, float a, float b) {
  // r = a * (e2 x m) / det + b * (m x e1) / det, det = e1 . (e2 x m).
  const Vector3D c1 = Cross(e2, m), c2 = Cross(m, e1);
  // With m = e1 x e2 this equals the squared length of m, so it is zero for a triangle without
  // area, which then adds nothing. For e1 = (1,0,0), e2 = (0,1,0), a = 1, b = 0 the result is
  // (1,0,0).
  const float det = e1.dot(c1);
  if (det == 0) return Vector3D();
  return (c1 * a + c2 * b) * (1.0f / det);
}

bool Valid(PolyMesh& m, int32_t c) { return c >= 0 && c < m.Corners.GetAmount(); }
}  // namespace

// Works in two passes: each face adds its area-weighted tangent and binormal to its corners, then
// each corner's sums are projected off its normal and normalised. The normal records must
// therefore be up to date before the call.
void ComputeTangentFrames(PolyMesh& model, const std::vector<std::vector<int32_t>>& table, bool sourceUV) {
  int32_t d = 0;
  for (const auto& loop : table)
    for (int32_t c : loop) d = std::max(d, c + 1);
  // d is one past the highest corner the table names, held to the corner count; the loops below
  // reset and finish only the frames under it.
  d = std::min(d, model.Corners.GetAmount());
  if (d <= 0) return;
  CornerFrame* frames = model.Corners.HoldFrames();
  // The faces add to the frames with +=, so sums left from an earlier call would leak into the new
  // ones.
  for (int32_t i = 0; i < d; ++i) frames[i] = CornerFrame();
  auto uv = [&](int32_t c, float& u, float& v) {
    const CornerUV uv = model.Corners.UVOf(c, sourceUV);
    u = uv.U;
    v = uv.V;
  };
  auto pos = [&](int32_t c) {
    const int32_t p = model.Corners[c].PosIndex;
    return p >= 0 && p < model.Vertices.GetAmount() ? model.Vertices[p].Pos : Vector3D();
  };
  for (const auto& loop : table) {
    const size_t n = CornerCount(loop);
    bool ok = n >= 2;
    // One bad corner drops the whole face, because the centre K is taken over all of its corners.
    for (size_t k = 0; k < n && ok; ++k) ok = Valid(model, loop[k]);
    if (!ok) continue;
    Vector3D K;
    float uK = 0, vK = 0;
    for (size_t k = 0; k < n; ++k) {
      K += pos(loop[k]);
      float u, v;
      uv(loop[k], u, v);
      uK += u;
      vK += v;
    }
    K = K * (1.0f / float(n));
    uK /= float(n);
    vK /= float(n);
    Vector3D ns, ts, bs;
    // Each triangle is formed by one loop edge and the face centre K. SolveRow gives the direction
    // in its plane along which u (for ts) or v (for bs) grows, which also works for faces that are
    // not flat.
    for (size_t k = 1; k < n; ++k) {
      const int32_t a = loop[k - 1], b = loop[k];
      const Vector3D A = pos(a), e1 = pos(b) - A, e2 = K - A, mm = Cross(e1, e2);
      float ua, va, ub, vb;
      uv(a, ua, va);
      uv(b, ub, vb);
      ns += mm;
      ts += SolveRow(e1, e2, mm, ub - ua, uK - ua);
      bs += SolveRow(e1, e2, mm, vb - va, vK - va);
    }
    // The summed cross products grow with the face's area. Scaling ts and bs to that length lets
    // large faces weigh more at shared corners, while the density of the texture mapping has no
    // influence.
    const float size = ns.norm();
    if (ts.norm2() > 0) ts = Normalized(ts) * size;
    if (bs.norm2() > 0) bs = Normalized(bs) * size;
    for (size_t k = 0; k < n; ++k) {
      frames[loop[k]].Tangent += ts;
      frames[loop[k]].Binormal += bs;
    }
  }
  for (int32_t i = 0; i < d; ++i) {
    const CornerRecord& c = model.Corners[i];
    CornerFrame& f = frames[i];
    const Vector3D N = c.NIndex >= 0 && c.NIndex < model.Normals.GetAmount() ? model.Normals[c.NIndex] : Vector3D();
    // Removes the part along N, which is exact only for a unit normal. A corner without a valid
    // normal record has N = 0 and keeps its sums as they are.
    f.Tangent -= N * N.dot(f.Tangent);
    f.Binormal -= N * N.dot(f.Binormal);
    if (f.Tangent.norm2() > 0) f.Tangent.normalize();
    if (f.Binormal.norm2() > 0) f.Binormal.normalize();
  }
  model.Corners.DropZeroFrames();  // a model without texture area keeps no frames
}

// The normals are written first because ComputeTangentFrames makes the frames orthogonal to them.
void RebuildCornerFrames(PolyMesh& model, bool sourceUV) {
  const auto loops = OwnLoops(model);
  // Face parameters of the corner slots: slot 0 at (0,0), 1 at (1,0), 2 at (1,1), 3 at (0,1).
  const float fu[4] = {0, 1, 1, 0}, fv[4] = {0, 0, 1, 1};
  for (int32_t f = 0; f < int32_t(loops.size()); ++f)
    for (size_t k = 0; k < std::min<size_t>(4, loops[size_t(f)].size()); ++k) {
      const int32_t c = loops[size_t(f)][k];
      if (!Valid(model, c)) continue;
      const int32_t ni = model.Corners[c].NIndex;
      // A normal record shared by several corners keeps the value written last; nothing is
      // averaged here.
      if (ni >= 0 && ni < model.Normals.GetAmount()) model.Normals[ni] = model.InterpolateNormal(f, fu[k], fv[k]);
    }
  ComputeTangentFrames(model, loops, sourceUV);
}

uint32_t* MakeNormalMapImage(PolyMesh& model, const std::vector<std::vector<int32_t>>& exported, bool sourceUV) {
  size_t faces = 0;
  for (size_t f = 0; f < exported.size(); ++f)
    if (!exported[f].empty()) faces = f + 1;
  ComputeTangentFrames(model, OwnLoops(model), sourceUV);
  // UseBaseNormal is a global switch; it is put back right after the save, whether that succeeded
  // or not, so that later callers see their own setting.
  const bool saved = UseBaseNormal;
  // A coarser exported mesh: the frames follow the painted samples' base normals.
  if (faces < size_t(model.FaceRecords.GetAmount())) UseBaseNormal = true;
  const bool made = SaveNormalTexture(model, "", true, sourceUV);
  UseBaseNormal = saved;
  if (!made || !IRS) return nullptr;
  // The save is given an empty file name, and its result is fetched as the texture registered
  // under this name.
  const int id = IRS->GetTextureID(kTempMapTexture);
  if (id < 0) return nullptr;
  const int W = model.RenderTexW, H = model.RenderTexH;
  int pitch = 0;
  auto* bits = static_cast<const uint8_t*>(IRS->LockTexture(id, &pitch, 0));
  uint32_t* image = nullptr;
  // A locked row may be longer than the picture row, hence the copy row by row: with W = 1000 and
  // a pitch of 4096, 96 bytes are skipped per row.
  if (bits && pitch >= W * 4) {
    image = new uint32_t[size_t(W) * size_t(H)];
    for (int y = 0; y < H; ++y) std::memcpy(image + size_t(y) * size_t(W), bits + size_t(y) * size_t(pitch), size_t(W) * 4);
    FillTextureEdges(image, W, H, W * 4, kEmptyTexel, 64, 0xFF808080u);
  }
  if (bits) IRS->UnlockTexture(id, 0);
  // Reached with or without an image, so the temporary texture does not outlive the call. The
  // image itself belongs to the caller, who frees it with delete[].
  IRS->DeleteTexture(id);
  return image;
}

bool SaveNormalMapFile(PolyMesh& model, const char* path, const std::vector<std::vector<int32_t>>& exported,
                       bool sourceUV) {
  uint32_t* image = MakeNormalMapImage(model, exported, sourceUV);
  if (!image) {
    Logger::Warning("Normal map %s could not be made", path);
    return false;
  }
  const bool ok = SaveArgbImage(path, image, model.RenderTexW, model.RenderTexH);
  delete[] image;
  return ok;
}

void ComputeSmoothedNormals(PolyMesh& model, const std::vector<Vector3D>& positions, std::vector<Vector3D>& normals) {
  const int32_t nV = int32_t(positions.size());
  // Loops include their closing repeat, so every edge is seen. An edge shared by two faces is
  // entered twice and so weighs double in the mean against a border edge.
  std::vector<std::vector<int32_t>> neighbours(static_cast<size_t>(nV));
  const auto loops = OwnLoops(model);
  auto vertexOf = [&](int32_t c) { return Valid(model, c) ? model.Corners[c].PosIndex : -1; };
  for (const auto& loop : loops)
    for (size_t k = 1; k < loop.size(); ++k) {
      const int32_t a = vertexOf(loop[k - 1]), b = vertexOf(loop[k]);
      if (a < 0 || b < 0 || a >= nV || b >= nV) continue;
      neighbours[size_t(a)].push_back(b);
      neighbours[size_t(b)].push_back(a);
    }
  std::vector<Vector3D> S(static_cast<size_t>(nV));
  for (int32_t v = 0; v < nV; ++v) {
    const auto& L = neighbours[size_t(v)];
    if (L.empty()) continue;
    Vector3D sum;
    for (int32_t q : L) sum += positions[size_t(q)];
    // S is the mean of the vertex's neighbours; a vertex without any keeps the zero vector.
    S[size_t(v)] = sum * (1.0f / float(L.size()));
  }
  normals.assign(static_cast<size_t>(std::max(0, model.Normals.GetAmount())), Vector3D());
  for (const auto& loop : loops) {
    const size_t n = CornerCount(loop);
    for (size_t k = 0; k < n; ++k) {
      // Wraps round the loop: for n = 4 and k = 0 the previous corner is slot 3 and the next is
      // slot 1.
      const int32_t c = loop[k], prev = loop[(k + n - 1) % n], next = loop[(k + 1) % n];
      const int32_t v = vertexOf(c), vp = vertexOf(prev), vn = vertexOf(next);
      if (v < 0 || vp < 0 || vn < 0 || v >= nV || vp >= nV || vn >= nV) continue;
      const int32_t ni = model.Corners[c].NIndex;
      if (ni < 0 || ni >= int32_t(normals.size())) continue;
      // The two arms start at the neighbours' mean instead of the vertex itself, so a single spike
      // does not tilt its own normal. Normalising x makes each face count equally, whatever its
      // size.
      Vector3D x = Cross(positions[size_t(vp)] - S[size_t(v)], positions[size_t(vn)] - S[size_t(v)]);
      if (x.norm2() > 0) x.normalize();
      normals[size_t(ni)] += x;
    }
  }
  for (Vector3D& n : normals)
    if (n.norm2() > 0) n.normalize();
}

void ComputePatchDisplacement(PolyMesh& model, const std::vector<Vector3D>& positions) {
  std::vector<Vector3D> normals;
  ComputeSmoothedNormals(model, positions, normals);
  const int32_t F = model.FaceRecords.GetAmount();
  auto& store = PatchDistances();
  // Drops the distances of an earlier run. Faces skipped below keep an empty list, so a reader
  // must check the size before indexing.
  store.assign(static_cast<size_t>(F), {});
  const char* text = GetModelHost().GetLocalText("Interpolating");
  for (int32_t f = 0; f < F; ++f) {
    // First shown at face 1024 and then every 2048 faces; 3f of 5F means this stage fills at most
    // 60 percent of the bar.
    if (f % 2048 == 1024) ShowProgress(3 * f, 5 * F, text);
    // Five entries are four corners plus the closing repeat; other faces get no patch.
    if (model.CountFaceEntries(f) != 5) continue;
    FaceRecord& r = model.FaceRecords[f];
    if (!r.Samples) continue;
    int32_t c[4];
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
      c[k] = model.FaceEntry(f, k);
      ok = ok && Valid(model, c[k]) && model.Corners[c[k]].PosIndex >= 0 &&
           model.Corners[c[k]].PosIndex < int32_t(positions.size()) &&
           model.Corners[c[k]].NIndex >= 0 && model.Corners[c[k]].NIndex < int32_t(normals.size());
    }
    if (!ok) continue;
    auto P = [&](int k) { return positions[size_t(model.Corners[c[k]].PosIndex)]; };
    auto N = [&](int k) { return normals[size_t(model.Corners[c[k]].NIndex)]; };
    BezierPatch patch;
    // The corners go in as 0, 1, 3, 2, that is row by row: (0,0), (1,0), (0,1), (1,1), not round
    // the loop.
    patch.Build(P(0), N(0), P(1), N(1), P(3), N(3), P(2), N(2));
    const int32_t w = r.GridW, h = r.GridH;
    auto& d = store[size_t(f)];
    d.resize(size_t(w) * size_t(h));
    for (int32_t j = 0; j < h; ++j)
      for (int32_t i = 0; i < w; ++i) {
        const SurfaceSample& s = r.Samples[i + j * w];
        // Samples sit at cell centres: with w = 8, column 0 is evaluated at 0.0625 and column 7 at
        // 0.9375.
        const Vector3D Q = patch.Evaluate((i + 0.5f) / float(w), (j + 0.5f) / float(h));
        // A signed distance along the base normal, positive where the painted surface lies on the
        // side the normal points to; any sideways offset is lost.
        d[size_t(i + j * w)] = (s.Pos - Q).dot(BaseNormalAt(r, i + j * w));
      }
  }
}

bool ExportMeshFile(PolyMesh& model, const char* path, int32_t, bool sourceUV) {
  std::string upper = path ? path : "";
  // Only this copy is upper-cased, for a test that ignores case; the writers receive the path as
  // given. The cast matters because toupper is undefined for negative char values.
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  if (upper.find(".LWO") != std::string::npos) return ExportModel(model, path);
  return WriteObj(model, path, sourceUV, false);
}
