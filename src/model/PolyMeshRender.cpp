// Model rendering, in two stages.
//
// Texture space (`Render`): every dirty face's grid of W x H samples is drawn as (W + 1) x (H + 1) quads
// whose corners sit at the sample centres, one sample beyond the face on every side (the border samples come
// from the neighbours through GetCellSamples) and two pixels further out along a texture seam. Vertices are
// format 15 (32 bytes): the colour word at byte 16 (alpha = coverage), the packed normal at byte 20 (byte 3
// the specular), the texture position at 24. "obj_render_both" draws into "NormalsRT" and "ColorsRT" at once
// where the device draws into two targets; elsewhere "obj_render_normals" draws into "NormalsRT", then
// "obj_render_color" into "ColorsRT". The vertex shader puts a vertex at its texture position with V upwards. The batch holds
// 64000 vertices and 120000 16-bit indices; a face too large for one batch is drawn in bands of rows.
//
// Geometry (`DrawCells`): the render cells of 8 x 8 x 8 spatial cells, each a static buffer pair of cell
// vertices (position, normal, u, 1 - v); high quality adds a centre vertex per face (n triangles per face),
// low quality draws fans (n - 2). A render cell whose vertex count would pass 16-bit indices is split into
// several buffer pairs (`RenderCell::Extra`). Shaders by view mode; "ColorsRT" on stage 0, "NormalsRT" on
// stage 1, "chess.dds" on stage 2.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "math/IRenderSystem.h"
#include "math/Matrix4D.h"
#include "math/Primitive.h"
#include "math/Rct.h"
#include "math/rsDraw.h"
#include "model/FaceChunks.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/StrokeSlots.h"
#include "model/RenderCell.h"
#include "platform/ParallelFor.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/MessageBox.h"

ModelView& GetModelView() {
  static ModelView view;
  return view;
}

namespace {
constexpr int kBatchVertices = 64000;
constexpr int kBatchIndices = 120000;

struct CellVertex {
  Vector3D pos;
  Vector3D normal;
  float u, v;
};
static_assert(sizeof(CellVertex) == 32, "cell vertices are 32 bytes");

struct TexVertex {
  uint8_t unused[16];
  uint32_t color;
  uint32_t normal;
  float x, y;
};
static_assert(sizeof(TexVertex) == 32, "texture-space vertices are 32 bytes");

int g_meshCounter = 0;

// std::nearbyint in the current rounding mode without a library call: below 2^23 adding and taking away
// 2^23 leaves the rounded value (the sum has no fraction bits); anything else goes to the library.
inline float NearbyInt(float x) {
  constexpr float k = 8388608.0f;
  if (std::fabs(x) < k) return x >= 0 ? (x + k) - k : (x - k) + k;
  return std::nearbyint(x);
}
}  // namespace

bool CellMesh::Create(int32_t vertices, int32_t indices) {
  Release();
  if (!IRS) return false;
  char name[40];
  ++g_meshCounter;
  std::snprintf(name, sizeof name, "StaticMeshVB%02d", g_meshCounter);
  VB = IRS->CreateVB(name, vertices * 32, 3, false);
  std::snprintf(name, sizeof name, "StaticMeshIB%02d", g_meshCounter);
  IB = IRS->CreateIB(name, indices * 2, 0, false);
  return VB != -1 && IB != -1;
}

void CellMesh::Release() {
  if (IRS) {
    if (VB != -1) IRS->DeleteVB(VB);
    if (IB != -1) IRS->DeleteIB(IB);
  }
  VB = IB = -1;
  NVert = NInd = NPri = 0;
}

void CellMesh::Draw() {
  if (!IRS || VB == -1 || IB == -1 || NInd == 0) return;
  // Bound for this draw only: a stage texture would be bound again before every later draw of the frame
  // (widgets, text), which would then show the model's colour target.
  for (int s = 0; s < 4; ++s)
    if (Textures[s] != -1) IRS->BindTexture(Textures[s], s, 0);
  IRS->SetVB(VB, 3, 0, 0);
  IRS->SetIB(IB);
  const int passes = std::max(1, Shader != -1 ? IRS->GetShaderNumPasses(Shader) : 1);
  for (int p = 0; p < passes; ++p) {
    if (Shader != -1) IRS->SetShader(Shader, p);
    IRS->CommitShaderParams(false);
    IRS->DrawPrimitive(0, NVert, 0, NInd, 4);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Render cells

void PolyMesh::UpdatePendingCells() {
  decltype(RenderCells)::Cursor c;
  RenderCells.FindAll(c);
  while (RenderCell** cell = RenderCells.Next(c)) {
    if ((*cell)->Valid) continue;
    UpdateCell(*cell);
    (*cell)->Valid = true;
  }
}

namespace {
CellVertex CornerVertex(PolyMesh& m, int32_t c) {
  const CornerRecord& cr = m.Corners[c];
  return CellVertex{m.Vertices[cr.PosIndex].Pos, m.Normals[cr.NIndex], cr.U, 1.0f - cr.V};
}

// Uploads one piece of a render cell (at most 65535 vertices).
bool UploadPiece(CellMesh& mesh, const CellVertex* verts, size_t nv, const uint16_t* indices, size_t ni, int shader,
                 int colors, int normals) {
  if (ni == 0) return false;
  if (!IRS || !mesh.Create(int32_t(nv), int32_t(ni))) return false;
  int stamp = 0;
  if (void* v = IRS->LockVB(mesh.VB, 0, int(nv), &stamp)) {
    std::memcpy(v, verts, nv * sizeof(CellVertex));
    IRS->UnlockVB(mesh.VB);
  }
  if (void* i = IRS->LockIB(mesh.IB, 0, int(ni), &stamp)) {
    std::memcpy(i, indices, ni * 2);
    IRS->UnlockIB(mesh.IB);
  }
  mesh.NVert = int32_t(nv);
  mesh.NInd = int32_t(ni);
  mesh.NPri = mesh.NInd / 3;
  mesh.Shader = shader;
  mesh.Textures[0] = colors;
  mesh.Textures[1] = normals;
  return true;
}

// A render cell's vertices, indices and their sources before any of it reaches the device: pieces of at most
// 65535 vertices, in the order the cell's faces list them, one after the other in the same buffers.
//
// Cells are gathered on every core into these, one per cell of a batch. Every buffer is made on the calling
// thread, large enough for the largest cell of the run when its faces are quads (others may grow them), and
// kept while a later batch uses them: the cores only write into them. (Memory a pool thread allocates and frees stays
// with that thread's heap and would raise the model's peak later on.)
struct CellGather {
  std::vector<CellVertex> verts;
  std::vector<uint16_t> indices;
  std::vector<int32_t> sources;
  std::vector<int32_t> pieceVertices, pieceIndices;  // per piece: its vertices and indices
  std::vector<int32_t> cellFaces;  // the cell's faces
  std::vector<int32_t> faceCorners;
  // The piece's corners and their vertex numbers: open addressing over twice the most vertices of a piece,
  // emptied through `used` when the piece ends.
  static constexpr uint32_t kSlots = 1u << 17;
  std::vector<int64_t> map;
  std::vector<uint32_t> used;

  // Room for a cell of `faces` quads (five entries each with the closing repeat: at most a vertex per
  // entry and one more per face, three indices per entry). The map's slots are only reserved here: the
  // core that first uses them fills them.
  void Prepare(int64_t faces) {
    const size_t vertices = size_t(6 * faces);
    verts.reserve(vertices);
    sources.reserve(vertices);
    indices.reserve(size_t(15 * faces));
    pieceVertices.reserve(vertices / 32768 + 2);
    pieceIndices.reserve(vertices / 32768 + 2);
    cellFaces.reserve(size_t(faces));
    faceCorners.reserve(16);
    map.reserve(kSlots);
    used.reserve(65536);
  }
  void Clear() {
    if (map.empty()) map.assign(kSlots, -1);
    verts.clear();
    indices.clear();
    sources.clear();
    pieceVertices.clear();
    pieceIndices.clear();
  }
  // The vertex number of corner c in the current piece, -1 when it has none yet; `slot` is where it goes.
  int32_t Find(int32_t c, uint32_t& slot) const {
    for (slot = (uint32_t(c) * 0x9E3779B1u) >> 15;; slot = (slot + 1) & (kSlots - 1)) {
      const int64_t e = map[slot];
      if (e < 0) return -1;
      if (int32_t(e >> 32) == c) return int32_t(e & 0xFFFFFFFF);
    }
  }
  void Put(uint32_t slot, int32_t c, int32_t local) {
    map[slot] = int64_t(uint64_t(uint32_t(c)) << 32 | uint32_t(local));
    used.push_back(slot);
  }
  void EmptyMap() {
    for (const uint32_t slot : used) map[slot] = -1;
    used.clear();
  }
};

// The faces render cell K lists, whatever their visibility.
int64_t CellFaceCount(PolyMesh& m, const CellKeyT& K) { return m.RenderCellFaces.Count(K); }

// The pieces of render cell K, from the model alone (reads only: cells are gathered on every core).
void GatherCellPieces(PolyMesh& m, const CellKeyT& K, bool high, CellGather& g) {
  g.Clear();
  std::vector<CellVertex>& verts = g.verts;
  std::vector<uint16_t>& indices = g.indices;
  std::vector<int32_t>& sources = g.sources;
  size_t pieceVerts = 0, pieceIndices = 0;  // where the current piece starts
  auto flush = [&]() {
    if (indices.size() > pieceIndices) {
      g.pieceVertices.push_back(int32_t(verts.size() - pieceVerts));
      g.pieceIndices.push_back(int32_t(indices.size() - pieceIndices));
    } else {
      // A piece without triangles is dropped with its vertices.
      verts.resize(pieceVerts);
      sources.resize(pieceVerts);
    }
    pieceVerts = verts.size();
    pieceIndices = indices.size();
    g.EmptyMap();
  };
  std::vector<int32_t>& faceCorners = g.faceCorners;
  m.RenderCellFaces.FacesOf(K, g.cellFaces);
  for (const int32_t f : g.cellFaces) {
    if (f < 0 || f >= m.FaceRecords.GetAmount() || !m.FaceRecords[f].IsVisible()) continue;
    faceCorners.clear();
    ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      faceCorners.push_back(el.value);
      return true;
    });
    const int32_t nc = int32_t(faceCorners.size());
    // A face whose vertices would not fit the 16-bit indices of this piece starts a new piece.
    if (verts.size() - pieceVerts + size_t(nc) + 1 > 65535) flush();
    auto vertexOf = [&](int32_t c) {
      uint32_t slot = 0;
      const int32_t found = g.Find(c, slot);
      if (found >= 0) return found;
      const int32_t l = int32_t(verts.size() - pieceVerts);
      verts.push_back(CornerVertex(m, c));
      sources.push_back(c);
      g.Put(slot, c, l);
      return l;
    };
    auto vertex = [&](int32_t l) -> CellVertex& { return verts[pieceVerts + size_t(l)]; };
    if (high) {
      const int32_t E = int32_t(verts.size() - pieceVerts);
      verts.push_back(CellVertex{Vector3D(), Vector3D(), 0, 0});
      sources.push_back(~f);
      int32_t prev = -1, count = 0;
      Vector3D ps, ns;
      float us = 0, vs = 0;
      for (int32_t i = 0; i < nc; ++i) {
        int32_t l = vertexOf(faceCorners[size_t(i)]);
        if (prev >= 0) {
          indices.push_back(uint16_t(E));
          indices.push_back(uint16_t(prev));
          indices.push_back(uint16_t(l));
          ps += vertex(l).pos;
          ns += vertex(l).normal;
          us += vertex(l).u;
          vs += vertex(l).v;
          ++count;
        }
        prev = l;
      }
      if (count) {
        float k = 1.0f / float(count);
        vertex(E) = CellVertex{ps * k, ns * k, us * k, vs * k};
      }
    } else {
      int32_t first = -1, prev = -1, accepted = 0;
      for (int32_t i = 0; i < nc; ++i) {
        int32_t c = faceCorners[size_t(i)];
        if (accepted > 0 && c == first) continue;
        if (accepted == 0) first = c;
        int32_t l = vertexOf(c);
        if (accepted >= 2) {
          indices.push_back(uint16_t(vertexOf(first)));
          indices.push_back(uint16_t(prev));
          indices.push_back(uint16_t(l));
        }
        prev = l;
        ++accepted;
      }
    }
  }
  flush();
}

// Render cell K made from its gathered pieces and listed in RenderCells (none for a cell without a piece).
void AddCellMesh(PolyMesh& m, const CellKeyT& K, const CellGather& g, int shader) {
  if (g.pieceVertices.empty()) return;
  auto* cell = new RenderCell;
  cell->Valid = true;
  // Sized to what the cell holds: a model keeps a source per cell vertex, millions of them.
  cell->VertexSources.ReserveExactly(int32_t(g.sources.size()));
  size_t v0 = 0, i0 = 0;
  for (size_t p = 0; p < g.pieceVertices.size(); ++p) {
    const size_t nv = size_t(g.pieceVertices[p]), ni = size_t(g.pieceIndices[p]);
    CellMesh* mesh = &cell->Mesh;
    if (!cell->PieceVertices.empty()) {
      cell->Extra.emplace_back();
      mesh = &cell->Extra.back();
    }
    UploadPiece(*mesh, g.verts.data() + v0, nv, g.indices.data() + i0, ni, shader, m.ColorsRT, m.NormalsRT);
    for (size_t k = v0; k < v0 + nv; ++k) cell->VertexSources.Add(g.sources[k]);
    cell->PieceVertices.push_back(int32_t(nv));
    v0 += nv;
    i0 += ni;
  }
  m.RenderCells.Add(K, cell);
}

// The render cells of `keys`, in their order: gathered on every core a batch at a time, then handed to the
// device and listed on this thread, in order.
void BuildCellMeshes(PolyMesh& m, const CellKeyT* keys, int32_t count) {
  if (count <= 0) return;
  const bool high = GetModelView().MeshViewQuality == 1;
  const int shader = IRS ? IRS->GetShaderID("obj") : -1;
  // A face's corners are walked through the face table's key index: made here, before the cores read it.
  (void)m.Faces.Count(UniKey1(0));
  std::vector<int64_t> faces(static_cast<size_t>(count));
  ForFaceChunks(
      count, 1,
      [&](int32_t begin, int32_t end) {
        for (int32_t i = begin; i < end; ++i) faces[size_t(i)] = CellFaceCount(m, keys[i]);
      },
      [](int32_t) {});
  const int64_t most = *std::max_element(faces.begin(), faces.end());
  // One gather per core: the cells are of much the same size, and every gather of a batch is resident at
  // once on top of the device's copies of the cells before it (at a million triangles the last batch's
  // gathers, two per core, stood some 35 MB above what the model keeps once the open is done).
  const int32_t batchSize = std::min(count, platform::ParallelWorkerCount(count, 1, 16));
  std::vector<CellGather> batch(static_cast<size_t>(batchSize));
  for (CellGather& g : batch) g.Prepare(most);
  for (int32_t first = 0; first < count; first += batchSize) {
    const int32_t n = std::min(batchSize, count - first);
    ForFaceChunks(
        n, 1,
        [&](int32_t begin, int32_t end) {
          for (int32_t i = begin; i < end; ++i) GatherCellPieces(m, keys[first + i], high, batch[size_t(i)]);
        },
        [](int32_t) {});
    for (int32_t i = 0; i < n; ++i) {
      AddCellMesh(m, keys[first + i], batch[size_t(i)], shader);
      // A gather no later batch uses goes now: the device's copies of the cells still to come are made in
      // its memory instead of on top of it (at the run's end the device holds every cell).
      if (first + batchSize + i >= count) batch[size_t(i)] = CellGather();
    }
  }
}
}  // namespace

void PolyMesh::RefreshCells() {
  GetModelHost().NotifyToolsCellsChanged();
  DynArray<CellKeyT, 15> stale;
  {
    decltype(RenderCells)::Cursor c;
    RenderCells.FindAll(c);
    for (int32_t i; (i = RenderCells.NextIndex(c)) >= 0;) {
      auto* el = RenderCells.GetElement(i);
      if (!el->value->Valid) stale.Add(el->key);
    }
  }
  for (int32_t i = 0; i < stale.GetAmount(); ++i) {
    if (RenderCell** cell = RenderCells.Find(stale.Values[i])) delete *cell;
    RenderCells.Remove(stale.Values[i]);
  }
  DynArray<CellKeyT, 15> missing;
  {
    decltype(RenderCellKeys)::Cursor c;
    RenderCellKeys.FindAll(c);
    for (int32_t i; (i = RenderCellKeys.NextIndex(c)) >= 0;) {
      auto* el = RenderCellKeys.GetElement(i);
      if (!RenderCells.Find(el->key)) missing.Add(el->key);
    }
  }
  BuildCellMeshes(*this, missing.Values, missing.GetAmount());
}

void PolyMesh::BuildCellMesh(const CellKeyT& K) { BuildCellMeshes(*this, &K, 1); }

void PolyMesh::UpdateCell(RenderCell* cell) {
  if (!cell || !IRS) return;
  const bool sculpting = GetModelHost().IsSculptTool();
  int32_t base = 0;
  for (size_t p = 0; p < cell->PieceVertices.size(); ++p) {
    CellMesh& mesh = p == 0 ? cell->Mesh : cell->Extra[p - 1];
    const int32_t n = cell->PieceVertices[p];
    int stamp = 0;
    auto* v = static_cast<CellVertex*>(IRS->LockVB(mesh.VB, 0, n, &stamp));
    if (v) {
      for (int32_t i = 0; i < n; ++i) {
        const int32_t s = cell->VertexSources[base + i];
        if (s >= 0) {
          v[i] = CornerVertex(*this, s);
          continue;
        }
        const int32_t f = ~s;
        if (sculpting) {
          Vector3D ps, ns;
          int32_t count = 0;
          bool first = true;
          ForEachOfKey(Faces, UniKey1(uint32_t(f)), [&](auto& el) {
            if (!first) {
              ps += Vertices[Corners[el.value].PosIndex].Pos;
              ns += Normals[Corners[el.value].NIndex];
              ++count;
            }
            first = false;
            return true;
          });
          if (count >= 2) {
            v[i].pos = ps * (1.0f / float(count));
            v[i].normal = Normalized(ns);
          }
        } else {
          InterpolatePoint(f, 0.5f, 0.5f, v[i].pos, v[i].normal);
        }
      }
      IRS->UnlockVB(mesh.VB);
    }
    base += n;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Shaders and drawing

int BindModelChessTexture() {
  static int chess = -2;
  if (chess == -2) chess = IRS->GetTextureID("chess.dds");
  IRS->BindTexture(chess, 2, 0);
  return chess;
}

int SelectMeshShader() {
  if (!IRS) return -1;
  ModelView& view = GetModelView();
  PolyMesh& m = GetPolyMesh();
  IRS->SetShaderVariant(view.LowShadersQuality ? 1 : 0);
  const bool sculpting = GetModelHost().IsSculptTool();
  const int w = m.RenderTexW > 0 ? m.RenderTexW : 2048, h = m.RenderTexH > 0 ? m.RenderTexH : 2048;
  IRS->SetColorConst((65536 / h) * 256 + 65536 / w);
  static int ids[2][7] = {{-2}};
  if (ids[0][0] == -2) {
    const char* names[2][7] = {
        {"obj_sel", "obj_sky", "obj_low", "obj_noshade", "obj_specular", "obj_relief", "obj"},
        {"obj_sel_v", "obj_sky_v", "obj_low_v", "obj_noshade", "obj_specular_v", "obj_relief_v", "obj_v"}};
    for (int p = 0; p < 2; ++p)
      for (int k = 0; k < 7; ++k) ids[p][k] = IRS->GetShaderID(names[p][k]);
  }
  const int pair = sculpting ? 1 : 0;
  int choice;
  switch (view.ViewMode) {
    case 1: choice = 1; break;
    case 2: choice = 2; break;
    case 3: choice = 3; break;
    case 4: choice = 4; break;
    case 5: choice = 5; break;
    default: choice = 0; break;
  }
  if (!view.ViewModeShading) choice = 6;
  const int shader = ids[pair][choice];
  if (shader == -1) return -1;
  IRS->SetShader(shader, 0);
  Vector3D dir = Normalized(view.Light0);
  Vector4D ldir(dir.x, dir.y, dir.z, 1.0f);
  int p = IRS->FindShaderParam(shader, "LDir");
  if (p >= 0) IRS->SetShaderVectorA(shader, p, &ldir);
  p = IRS->FindShaderParam(shader, "LDiffuse");
  if (p >= 0) IRS->SetShaderFloat(shader, p, view.Light0.norm());
  p = IRS->FindShaderParam(shader, "LAmbient");
  if (p >= 0) IRS->SetShaderFloat(shader, p, view.LightAmbient);
  return shader;
}

void PolyMesh::DrawCells() {
  if (!IRS) return;
  Matrix4D world;
  world.scaling(ViewScale);
  IRS->SetWorldTM(world);
  const int chess = BindModelChessTexture();
  const int shader = SelectMeshShader();
  decltype(RenderCells)::Cursor c;
  RenderCells.FindAll(c);
  while (RenderCell** cell = RenderCells.Next(c)) {
    RenderCell& rc = **cell;
    auto drawOne = [&](CellMesh& mesh) {
      mesh.Textures[0] = ColorsRT;
      mesh.Textures[1] = NormalsRT;
      mesh.Textures[2] = chess;
      if (shader != -1) mesh.Shader = shader;
      mesh.Draw();
    };
    drawOne(rc.Mesh);
    for (CellMesh& extra : rc.Extra) drawOne(extra);
  }
  if (GetModelView().ShowPolyEdges) {
    rsRestoreShader();
    rsEnableZ(true);
    for (int32_t f = 0; f < FaceRecords.GetAmount(); ++f) {
      int32_t prev = -1;
      ForEachOfKey(Faces, UniKey1(uint32_t(f)), [&](auto& el) {
        if (prev >= 0 && prev < el.value) {
          // Lines in model space, which the world matrix scales as it does the cells.
          rsLine(Vertices[Corners[prev].PosIndex].Pos, Vertices[Corners[el.value].PosIndex].Pos, 0x60FFFF00,
                 0x60FFFF00);
        }
        prev = el.value;
        return true;
      });
    }
    rsFlush(true);
  }
}

bool PolyMesh::CreateRenderTargets() {
  if (!IRS) return false;
  if (NormalsRT != -1) IRS->DeleteTexture(NormalsRT);
  if (ColorsRT != -1) IRS->DeleteTexture(ColorsRT);
  NormalsRT = ColorsRT = -1;
  int w = RenderTexW > 0 ? RenderTexW : 2048, h = RenderTexH > 0 ? RenderTexH : 2048;
  // A target the device cannot make is asked for again at half the size while above 256.
  for (;;) {
    NormalsRT = IRS->CreateTexture("NormalsRT", w, h, 3, 1, 2, true, 0, false);
    ColorsRT = NormalsRT != -1 ? IRS->CreateTexture("ColorsRT", w, h, 3, 1, 2, true, 0, false) : -1;
    if (NormalsRT != -1 && ColorsRT != -1) break;
    if (NormalsRT != -1) IRS->DeleteTexture(NormalsRT);
    NormalsRT = ColorsRT = -1;
    if (w <= 256 && h <= 256) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "Unable to create render target %dx%d. It is possible to lack of video-memory.", w, h);
      platform::MessageBox(text, "Critical error.", MB_OK | MB_ICONERROR);
      return false;
    }
    w = std::max(256, w / 2);
    h = std::max(256, h / 2);
  }
  for (int t : {NormalsRT, ColorsRT}) {
    IRS->SetRenderTarget(t, -1);
    IRS->ClearDevice(0, true, false, false);
    IRS->RestoreRenderTarget();
  }
  RenderTexW = IRS->GetTextureWidth(ColorsRT);
  RenderTexH = IRS->GetTextureHeight(ColorsRT);
  return true;
}

void PolyMesh::ClearRenderTargetPair() {
  if (!IRS) return;
  for (int t : {NormalsRT, ColorsRT}) {
    if (t == -1) continue;
    IRS->SetRenderTarget(t, -1);
    IRS->ClearDevice(0, true, false, false);
    IRS->RestoreRenderTarget();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Texture-space pass

namespace {
// A face's first four `Faces` entries; false unless it has exactly five (a quad).
bool QuadCorners(PolyMesh& m, int32_t f, int32_t corners[4]) {
  int32_t n = 0;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
    if (n < 4) corners[n] = el.value;
    ++n;
    return true;
  });
  return n == 5;
}

// Writes face f's (W + 2) x (H + 2) vertices at `out` and 6 (W + 1) (H + 1) indices at `idx`, numbered from
// `base`; the face is a quad with a grid and samples, its corners as QuadCorners gives them.
void WriteFaceTexels(PolyMesh& m, int32_t f, const int32_t corners[4], TexVertex* out, uint16_t* idx,
                     int32_t base) {
  const FaceRecord& fr = m.FaceRecords[f];
  const int32_t w = fr.GridW, h = fr.GridH;
  const float tw = float(m.RenderTexW > 0 ? m.RenderTexW : 2048), th = float(m.RenderTexH > 0 ? m.RenderTexH : 2048);
  const float du = 0.5f / tw, dv = -0.5f / th;
  float U[4], V[4];
  for (int k = 0; k < 4; ++k) {
    U[k] = m.Corners[corners[k]].U - du;
    V[k] = m.Corners[corners[k]].V - dv;
  }
  auto d2 = [&](int a, int b) { return (U[a] - U[b]) * (U[a] - U[b]) + (V[a] - V[b]) * (V[a] - V[b]); };
  const bool flip = d2(0, 2) < d2(1, 3);
  float ps = std::max(std::sqrt(d2(1, 0)), std::sqrt(d2(2, 3))) / float(w) * tw;
  float pt = std::max(std::sqrt(d2(3, 0)), std::sqrt(d2(2, 1))) / float(h) * th;
  if (ps == 0) ps = 2;
  if (pt == 0) pt = 2;
  const float es = 2 / ps, et = 2 / pt;
  const uint8_t mask = fr.SideMask();
  // Frozen samples draw darker: the face's values, and those of the faces across its sides.
  const float* faceFreeze = m.FreezeValues.Of(f);
  for (int32_t r = -1; r <= h; ++r) {
    for (int32_t qi = 0; qi < w + 2; ++qi) {
      const int32_t q = flip ? w - qi : qi - 1;
      float s = float(q) + 0.5f, t = float(r) + 0.5f;
      if ((mask & 8) && q == -1) s -= es;
      if ((mask & 2) && q == w) s += es;
      if ((mask & 1) && r == -1) t -= et;
      if ((mask & 4) && r == h) t += et;
      const float a = s / float(w), b = t / float(h);
      TexVertex tv;
      std::memset(tv.unused, 0, sizeof tv.unused);
      tv.x = U[0] + (U[1] - U[0]) * a + (U[3] - U[0]) * b + (U[0] + U[2] - U[1] - U[3]) * a * b;
      tv.y = V[0] + (V[1] - V[0]) * a + (V[3] - V[0]) * b + (V[0] + V[2] - V[1] - V[3]) * a * b;
      // Inside the grid the sample is the face's own; the border ring is resolved across the sides.
      const bool own = q >= 0 && q < w && r >= 0 && r < h;
      const SampleRef across = own ? SampleRef{} : m.GetCellSamples(f, q, r);
      const SurfaceSample& smp = own ? fr.Samples[r * w + q] : *across.Sample;
      const float freeze = own ? faceFreeze ? faceFreeze[r * w + q] : 0.0f : FreezeOfRef(m, across);
      // As RoundDownHalf: value - 0.49999999999 rounded to nearest.
      const uint32_t A = uint32_t(std::clamp(int32_t(NearbyInt(smp.Alpha * 255.0f - 0.49999999999f)), 0, 255));
      tv.color = (smp.Color & 0x00FFFFFFu) | (A << 24);
      Vector3D nn = smp.Normal * (1.0f - 0.7f * freeze);
      Vector3D mm = (nn * 0.5f + Vector3D(0.5f, 0.5f, 0.5f)) * 255.0f;
      auto rnd = [](float x) { return uint32_t(std::clamp(int(NearbyInt(x)), 0, 255)); };
      tv.normal = (rnd(mm.x) + rnd(mm.y) * 256u + rnd(mm.z) * 65536u) | (smp.Color & 0xFF000000u);
      *out++ = tv;
    }
  }
  for (int32_t j = 0; j <= h; ++j) {
    for (int32_t k = 0; k <= w; ++k) {
      const int32_t i = base + j * (w + 2) + k;
      const uint16_t a = uint16_t(i), b = uint16_t(i + 1), c = uint16_t(i + w + 2), d = uint16_t(i + w + 3);
      *idx++ = a;
      *idx++ = b;
      *idx++ = c;
      *idx++ = b;
      *idx++ = d;
      *idx++ = c;
    }
  }
}
}  // namespace

bool PolyMesh::BuildFaceTexels(int32_t f, DynArray<uint8_t, 15>& vbytes, DynArray<uint16_t, 15>& indices,
                               int32_t& vertexCount) {
  const FaceRecord& fr = FaceRecords[f];
  const int32_t w = fr.GridW, h = fr.GridH;
  if (w <= 0 || h <= 0 || !fr.Samples) return false;
  int32_t corners[4];
  if (!QuadCorners(*this, f, corners)) return false;
  const int32_t startBytes = vbytes.GetAmount();
  const int32_t nv = (w + 2) * (h + 2);
  vbytes.Reserve(startBytes + nv * 32);
  vbytes.NValues = startBytes + nv * 32;
  const int32_t firstIndex = indices.GetAmount();
  indices.Reserve(firstIndex + 6 * (w + 1) * (h + 1));
  indices.NValues = firstIndex + 6 * (w + 1) * (h + 1);
  WriteFaceTexels(*this, f, corners, reinterpret_cast<TexVertex*>(vbytes.Values + startBytes),
                  indices.Values + firstIndex, vertexCount);
  vertexCount += nv;
  return true;
}

namespace {
struct TexBatch {
  DynArray<uint8_t, 15> vertices;
  DynArray<uint16_t, 15> indices;
  int32_t count = 0;
  void Empty() {
    vertices.NValues = 0;
    indices.NValues = 0;
    count = 0;
  }
};

// Where a pass draws: into the normal target alone (already set), into both targets at once (the pair
// already set), or into each in turn, every batch twice (a device that draws into one target at a time).
enum class TexelTargets { NormalsOnly, Both, EachInTurn };

struct TexelShaders {
  int normals = -2, color = -2, both = -2;
};

TexelShaders& TexelShaderIds() {
  static TexelShaders ids;
  if (ids.normals == -2 && IRS) {
    ids.normals = IRS->GetShaderID("obj_render_normals");
    ids.color = IRS->GetShaderID("obj_render_color");
    ids.both = IRS->GetShaderID("obj_render_both");
  }
  return ids;
}

void DrawBatch(PolyMesh& m, TexBatch& batch, TexelTargets targets) {
  if (batch.indices.GetAmount() == 0 || !IRS) return;
  static BaseMesh mesh;
  const TexelShaders& shaders = TexelShaderIds();
  if (mesh.getMaxInd() < kBatchIndices)  // made once and kept
    mesh.create(kBatchVertices, kBatchIndices, VertexFormat::VertexTS, PrimitiveType::TriangleList);
  std::memcpy(mesh.getVertexData(), batch.vertices.Values, size_t(batch.vertices.GetAmount()));
  std::memcpy(mesh.getIndices(), batch.indices.Values, size_t(batch.indices.GetAmount()) * 2);
  mesh.setNVert(batch.count);
  mesh.setNInd(batch.indices.GetAmount());
  mesh.setNPri(batch.indices.GetAmount() / 3);
  auto draw = [&](int shader) {
    mesh.setShader(shader);
    DrawBM(mesh);
  };
  switch (targets) {
    case TexelTargets::NormalsOnly:
      draw(shaders.normals);
      break;
    case TexelTargets::Both:
      draw(shaders.both);
      break;
    case TexelTargets::EachInTurn:
      IRS->SetRenderTarget(m.NormalsRT, -1);
      draw(shaders.normals);
      IRS->RestoreRenderTarget();
      IRS->SetRenderTarget(m.ColorsRT, -1);
      draw(shaders.color);
      IRS->RestoreRenderTarget();
      break;
  }
  // Submitted batch by batch: a driver keeps a queued draw's vertices until its commands are sent, and a
  // pass over every face queues hundreds of megabytes of them.
  platform::d3d::SubmitQueuedDraws();
}

// The faces of one batch, placed before they are written: each face's grid goes to its own stretch of the
// batch's vertices and indices, so the faces are written on every core, each face reading the model only.
struct BatchFace {
  int32_t face;
  int32_t corners[4];
  int32_t vertex, index;  // first vertex and first index in the batch
};

// The indices the placed faces take.
int32_t BatchIndices(PolyMesh& m, const std::vector<BatchFace>& faces) {
  if (faces.empty()) return 0;
  const FaceRecord& last = m.FaceRecords[faces.back().face];
  return faces.back().index + 6 * (last.GridW + 1) * (last.GridH + 1);
}

// Sizes the batch for its placed faces (on the calling thread, before any face is written).
void SizeBatch(PolyMesh& m, TexBatch& batch, const std::vector<BatchFace>& faces) {
  batch.vertices.Reserve(batch.count * 32);
  batch.vertices.NValues = batch.count * 32;
  const int32_t indexCount = BatchIndices(m, faces);
  batch.indices.Reserve(indexCount);
  batch.indices.NValues = indexCount;
}

// Writes placed faces begin .. end - 1 into their stretches of the sized batch.
void WriteBatchFaces(PolyMesh& m, TexBatch& batch, const std::vector<BatchFace>& faces, int32_t begin, int32_t end) {
  auto* vertices = reinterpret_cast<TexVertex*>(batch.vertices.Values);
  for (int32_t i = begin; i < end; ++i) {
    const BatchFace& bf = faces[size_t(i)];
    WriteFaceTexels(m, bf.face, bf.corners, vertices + bf.vertex, batch.indices.Values + bf.index, bf.vertex);
  }
}
}  // namespace

void PolyMesh::Render(bool normalsOnly) { RenderFaces(normalsOnly, false); }

void PolyMesh::RenderEveryFace() { RenderFaces(false, true); }

void PolyMesh::RenderFaces(bool normalsOnly, bool everyFace) {
  if (!IRS || NormalsRT == -1 || ColorsRT == -1) {
    DirtyFaces.Clear();
    ++DirtyFacesEpoch;
    return;
  }
  Rct viewport = IRS->GetViewport();
  IRS->SetViewport(&viewport, 0, 1, false);
  IRS->ResetWorldTM();
  // Both targets at once where the device can: every batch is sent and drawn once instead of twice.
  TexelTargets targets = TexelTargets::EachInTurn;
  if (normalsOnly) {
    IRS->SetRenderTarget(NormalsRT, -1);
    targets = TexelTargets::NormalsOnly;
  } else if (TexelShaderIds().both != -1 && IRS->SetRenderTargetPair(NormalsRT, ColorsRT, -1)) {
    targets = TexelTargets::Both;
  }
  // The dirty faces in table order, a window at a time: their corners are found on every core, then they
  // are placed into batches in that order on this thread. Two batches take turns: while the pool's threads
  // write one, this thread draws the one written before it (the driver's vertex work is done on the calling
  // thread), so writing and drawing overlap; the batches are drawn in the order they were placed.
  static TexBatch batches[2];
  static std::vector<BatchFace> placed[2];
  static TexBatch band;
  static std::vector<int32_t> window;
  static std::vector<uint8_t> isQuad;
  static std::vector<std::array<int32_t, 4>> windowCorners;
  constexpr size_t kWindow = 16384;
  int current = 0;   // the batch faces are placed into
  int written = -1;  // a batch written and not drawn yet, or -1
  for (int k = 0; k < 2; ++k) {
    batches[k].Empty();
    placed[k].clear();
  }
  TexBatch face;
  auto drawWritten = [&]() {
    if (written < 0) return;
    DrawBatch(*this, batches[written], targets);
    batches[written].Empty();
    placed[written].clear();
    written = -1;
  };
  auto flush = [&]() {
    TexBatch& batch = batches[current];
    const std::vector<BatchFace>& faces = placed[current];
    if (faces.empty()) {
      batch.Empty();
      return;
    }
    SizeBatch(*this, batch, faces);
    auto work = [&](int32_t, int32_t begin, int32_t end) { WriteBatchFaces(*this, batch, faces, begin, end); };
    platform::ParallelTask writing;
    const int32_t n = int32_t(faces.size());
    writing.Start(n, 64, platform::ParallelWorkerCount(n, 1, 16), work);
    drawWritten();
    writing.Wait();
    written = current;
    current ^= 1;
  };
  (void)Faces.Find(UniKey1(0));  // makes the face table's key index here: the walks below only read it
  decltype(DirtyFaces)::Cursor c;
  DirtyFaces.FindAll(c);
  // Every face: in the order a walk of the dirty list holds them after each face was added to the empty
  // list in turn (bucket by bucket, each bucket's faces in increasing order).
  constexpr int32_t kBuckets = decltype(DirtyFaces)::kBuckets;
  const int32_t faceCount = FaceRecords.GetAmount();
  int32_t nextFace = 0;
  auto next = [&]() -> const int32_t* {
    if (!everyFace) return DirtyFaces.Next(c);
    if (nextFace >= faceCount) return nullptr;
    return &nextFace;
  };
  auto advance = [&]() {
    if (!everyFace) return;
    if (int64_t(nextFace) + kBuckets < faceCount) {
      nextFace += kBuckets;
      return;
    }
    nextFace = nextFace % kBuckets + 1;  // the next bucket's first face
    if (nextFace >= kBuckets || nextFace >= faceCount) nextFace = faceCount;
  };
  bool more = true;
  while (more) {
    window.clear();
    while (window.size() < kWindow) {
      const int32_t* fp = next();
      if (!fp) {
        more = false;
        break;
      }
      const int32_t f = *fp;
      advance();
      if (f < 0 || f >= FaceRecords.GetAmount()) continue;
      const FaceRecord& fr = FaceRecords[f];
      if (fr.GridW == 0 || fr.GridH == 0) continue;
      window.push_back(f);
    }
    isQuad.assign(window.size(), 0);
    windowCorners.resize(window.size());
    ForFaceChunks(
        int32_t(window.size()), 256,
        [&](int32_t begin, int32_t end) {
          for (int32_t i = begin; i < end; ++i) {
            const FaceRecord& fr = FaceRecords[window[size_t(i)]];
            isQuad[size_t(i)] = fr.GridW > 0 && fr.GridH > 0 && fr.Samples &&
                                QuadCorners(*this, window[size_t(i)], windowCorners[size_t(i)].data());
          }
        },
        [](int32_t) {});
    for (size_t i = 0; i < window.size(); ++i) {
      const int32_t f = window[i];
      const FaceRecord& fr = FaceRecords[f];
      const int64_t nv = int64_t(fr.GridW + 2) * (fr.GridH + 2), ni = 6 * int64_t(fr.GridW + 1) * (fr.GridH + 1);
      if (nv > kBatchVertices || ni > kBatchIndices) {
        // Too large for one batch: drawn alone, in bands of rows that each fit.
        flush();
        drawWritten();
        face.Empty();
        if (!BuildFaceTexels(f, face.vertices, face.indices, face.count)) continue;
        const int32_t rowVerts = fr.GridW + 2, rowQuads = fr.GridW + 1;
        const int32_t rowsPerBand =
            std::max(1, std::min(kBatchVertices / rowVerts - 1, kBatchIndices / (6 * rowQuads)));
        for (int32_t row = 0; row <= fr.GridH; row += rowsPerBand) {
          const int32_t rows = std::min(rowsPerBand, fr.GridH + 1 - row);
          band.Empty();
          const int32_t firstVertex = row * rowVerts;
          band.vertices.AddRepeat(0, (rows + 1) * rowVerts * 32);
          std::memcpy(band.vertices.Values, face.vertices.Values + size_t(firstVertex) * 32,
                      size_t(rows + 1) * rowVerts * 32);
          for (int32_t k = row * rowQuads * 6; k < (row + rows) * rowQuads * 6; ++k)
            band.indices.Add(uint16_t(int32_t(face.indices.Values[k]) - firstVertex));
          band.count = (rows + 1) * rowVerts;
          DrawBatch(*this, band, targets);
        }
        band.Empty();
        continue;
      }
      TexBatch* batch = &batches[current];
      if (batch->count + nv > kBatchVertices || BatchIndices(*this, placed[current]) + ni > kBatchIndices) {
        flush();
        batch = &batches[current];
      }
      if (!isQuad[i]) continue;
      std::vector<BatchFace>& faces = placed[current];
      BatchFace bf;
      bf.face = f;
      std::copy(windowCorners[i].begin(), windowCorners[i].end(), bf.corners);
      bf.vertex = batch->count;
      bf.index = BatchIndices(*this, faces);
      faces.push_back(bf);
      batch->count += int32_t(nv);
    }
  }
  flush();
  drawWritten();
  DirtyFaces.Clear();
  ++DirtyFacesEpoch;
  if (targets != TexelTargets::EachInTurn) IRS->RestoreRenderTarget();
  IRS->SetViewport(&viewport, 0, 1, true);
}

void PolyMesh::UpdateFaceNormals(int32_t f, bool copyToBase) {
  if (f < 0 || f >= FaceRecords.GetAmount() || !FaceRecords[f].Samples) return;
  DynArray<int32_t, 15> corners;
  ForEachOfKey(Faces, UniKey1(uint32_t(f)), [&](auto& el) {
    corners.Add(el.value);
    return true;
  });
  UpdateFaceNormals(f, copyToBase, corners.Values, corners.GetAmount());
}

void PolyMesh::UpdateFaceNormals(int32_t f, bool copyToBase, const int32_t* corners, int32_t n) {
  UpdateFaceNormals(f, copyToBase, corners, n, nullptr, nullptr);
}

void PolyMesh::UpdateFaceNormals(int32_t f, bool copyToBase, const int32_t* corners, int32_t n,
                                 const int32_t* vertices, const int32_t* normals) {
  FaceNormalSums sums;
  UpdateFaceSampleNormals(f, copyToBase, sums);
  AddFaceNormalSums(sums, corners, n, vertices, normals);
}

void PolyMesh::UpdateFaceSampleNormals(int32_t f, bool copyToBase, FaceNormalSums& sums, StrokeFaceSlot* slot) {
  sums = FaceNormalSums();
  if (f < 0 || f >= FaceRecords.GetAmount()) return;
  FaceRecord& fr = FaceRecords[f];
  if (!fr.Samples) return;
  sums.Valid = true;
  const int32_t W = fr.GridW, H = fr.GridH, hw = W / 2, hh = H / 2;
  // The rim of the slot: the samples UpdateSampleNormal would find beyond the sides (null: none, the
  // sample itself stands in).
  const SurfaceSample* const* rim = nullptr;
  const SurfaceSample* rimSamples[StrokeFaceSlot::kRim];
  if (slot && slot->Face == f && W > 0 && H > 0 && 2 * (W + H) <= StrokeFaceSlot::kRim) {
    // The slot keeps each rim sample as its distance from the face's first one in units of a sample's
    // alignment (a neighbour's samples need not lie a whole number of samples away: the face buffers between
    // them hold texels and lists too); a rim that distance cannot hold (samples of another allocation far
    // away) is looked up every time instead.
    constexpr intptr_t kUnit = alignof(SurfaceSample);
    const intptr_t base = reinterpret_cast<intptr_t>(fr.Samples);
    const int32_t n = 2 * (W + H);
    if (slot->RimKnown == 1) {
      for (int32_t i = 0; i < n; ++i)
        rimSamples[i] = slot->Rim[i] == StrokeFaceSlot::kNoRim
                            ? nullptr
                            : reinterpret_cast<const SurfaceSample*>(
                                  base + intptr_t(slot->Rim[i]) * kUnit);
    } else {
      for (int32_t y = 0; y < H; ++y) {
        rimSamples[y] = GetCellSamples(f, -1, y, true).Sample;
        rimSamples[H + y] = GetCellSamples(f, W, y, true).Sample;
      }
      for (int32_t x = 0; x < W; ++x) {
        rimSamples[2 * H + x] = GetCellSamples(f, x, -1, true).Sample;
        rimSamples[2 * H + W + x] = GetCellSamples(f, x, H, true).Sample;
      }
      if (!slot->RimKnown) {
        slot->RimKnown = 1;
        for (int32_t i = 0; i < n && slot->RimKnown == 1; ++i) {
          if (!rimSamples[i]) {
            slot->Rim[i] = StrokeFaceSlot::kNoRim;
            continue;
          }
          const intptr_t bytes = reinterpret_cast<intptr_t>(rimSamples[i]) - base;
          const intptr_t d = bytes / kUnit;
          if (bytes % kUnit != 0 || d <= StrokeFaceSlot::kNoRim || d > INT32_MAX)
            slot->RimKnown = 2;
          else
            slot->Rim[i] = int32_t(d);
        }
      }
    }
    rim = rimSamples;
  }
  // Without a copy to the base, a face whose base normals are its normals is watched: the first normal that
  // moves gives the face base normals of its own. Other faces run the loop without the watch.
  auto updateAll = [&](auto watching) {
    for (int32_t y = 0; y < H; ++y) {
      for (int32_t x = 0; x < W; ++x) {
        SurfaceSample& s = fr.Samples[y * W + x];
        Vector3D before;
        if constexpr (decltype(watching)::value) before = s.Normal;
        if (rim) {
          auto at = [&](const SurfaceSample* p) { return p ? p : &s; };
          const SurfaceSample* a = x > 0 ? &fr.Samples[y * W + x - 1] : at(rim[y]);
          const SurfaceSample* b = x < W - 1 ? &fr.Samples[y * W + x + 1] : at(rim[H + y]);
          const SurfaceSample* c = y > 0 ? &fr.Samples[(y - 1) * W + x] : at(rim[2 * H + x]);
          const SurfaceSample* d = y < H - 1 ? &fr.Samples[(y + 1) * W + x] : at(rim[2 * H + W + x]);
          s.Normal = Normalized(Cross(d->Pos - c->Pos, b->Pos - a->Pos));
        } else {
          SampleRef r;
          r.Sample = &s;
          r.X = x;
          r.Y = y;
          r.Face = f;
          r.W = W;
          r.H = H;
          UpdateSampleNormal(r);
        }
        if constexpr (decltype(watching)::value) KeepBaseNormal(fr, y * W + x, before);
        const int quadrant = y < hh ? (x < hw ? 0 : 1) : (x >= hw ? 2 : 3);
        if ((x == 0 || x == W - 1) && (y == 0 || y == H - 1)) sums.Pos[quadrant] += s.Pos;
        sums.Normal[quadrant] += s.Normal;
      }
    }
  };
  if (!copyToBase && !fr.BaseNormalSlot())
    updateAll(std::true_type());
  else
    updateAll(std::false_type());
  if (copyToBase)
    JoinBaseNormals(fr);
  else
    JoinEqualBaseNormals(fr);
}

void PolyMesh::UpdateSampleNormals(int32_t f, bool copyToBase) {
  FaceNormalSums unused;
  UpdateFaceSampleNormals(f, copyToBase, unused);
}

// The quadrant sums of a face whose sample normals are already up to date, added in the same order as
// UpdateFaceSampleNormals adds them (so the vertices get the same bits either way).
void PolyMesh::AddFaceToCorners(int32_t f, const int32_t* corners, int32_t n, const int32_t* vertices,
                                const int32_t* normals) {
  if (f < 0 || f >= FaceRecords.GetAmount()) return;
  const FaceRecord& fr = FaceRecords[f];
  if (!fr.Samples) return;
  FaceNormalSums sums;
  sums.Valid = true;
  const int32_t W = fr.GridW, H = fr.GridH, hw = W / 2, hh = H / 2;
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const SurfaceSample& s = fr.Samples[y * W + x];
      const int quadrant = y < hh ? (x < hw ? 0 : 1) : (x >= hw ? 2 : 3);
      if ((x == 0 || x == W - 1) && (y == 0 || y == H - 1)) sums.Pos[quadrant] += s.Pos;
      sums.Normal[quadrant] += s.Normal;
    }
  }
  AddFaceNormalSums(sums, corners, n, vertices, normals);
}

void PolyMesh::AddFaceNormalSums(const StrokeFaceSlot& slot, const FaceNormalSums& sums) {
  AddFaceNormalSums(sums, FaceSlots->EntriesOf(slot), slot.EntryCount, slot.Vertex, slot.Normal);
}

void PolyMesh::AddFaceNormalSums(const FaceNormalSums& sums, const int32_t* corners, int32_t n,
                                 const int32_t* vertices, const int32_t* normals) {
  if (!sums.Valid) return;
  int32_t k = 0, first = -1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t corner = corners[i];
    if (k > 0 && corner == first) continue;
    if (k == 0) first = corner;
    if (k < 4) {
      // Entry i's vertex and normal, from the lists given for the first four entries.
      const bool given = vertices && i < 4;
      const int32_t pos = given ? vertices[i] : Corners[corner].PosIndex;
      VertexRecord& v = Vertices[pos];
      if (v.ScratchFlag) {
        v.Pos += sums.Pos[k] * 1000.0f;
        v.W += 1000.0f;
        Normals[given ? normals[i] : Corners[corner].NIndex] += sums.Normal[k] * 16384.0f;
      }
    }
    ++k;
  }
}
