// Applying the mapper's new texture coordinates to the painted model.
//
// The model's face records are finer than the mapper's polygons; a face-record corner whose vertex is not a
// polygon vertex is a weighted blend of other corners (the corner-weight list). Its new coordinate is the
// same blend of the polygon's new coordinates: the corner-weight list is turned into vertex stencils (each
// vertex as weights over the polygon vertices it was made from), and every corner takes the weighted mean
// of the coordinates that its parent polygon gives those vertices. Corners are shared again where the
// vertex, the second index, the face's orientation in texture space and the coordinate (within 1e-5) agree.
// The corner array, both corner tables and the corner-weight list are rebuilt; the model gets one "Default"
// material, loses its undo history (the records refer to the old corners) and resamples its texel grids.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app_options/OptionsShell.h"
#include "math/IRenderSystem.h"
#include "model/ModelDescriptions.h"
#include "model/PolyMesh.h"
#include "model/RenderCell.h"
#include "platform/win/Assert.h"
#include "tool_framework/UndoStore.h"
#include "tool_framework/TopoSymmetry.h"
#include "uv_tool/UvMapper.h"

namespace {

struct StencilEntry {
  float Weight;
  int32_t Source;  // source vertex
};

struct VertexStencil {
  int32_t Target, Source;
  float Weight;
};

// The corner-weight list as vertex pairs: each (source vertex, target vertex) pair once, first weight kept.
void CollectVertexStencils(PolyMesh& model, std::vector<VertexStencil>& out) {
  out.clear();
  std::unordered_set<uint64_t> seen;
  const int32_t nc = model.Corners.GetAmount();
  for (int32_t i = 0; i < model.CornerParents.GetAmount(); ++i) {
    const CornerParent e = model.CornerParents[i];
    if (e.Corner < 0 || e.Corner >= nc || e.Parent < 0 || e.Parent >= nc) continue;
    const int32_t target = model.Corners.Values[e.Corner].PosIndex;
    const int32_t source = model.Corners.Values[e.Parent].PosIndex;
    if (!seen.insert(uint64_t(uint32_t(source)) << 32 | uint32_t(target)).second) continue;
    out.push_back(VertexStencil{target, source, e.Weight});
  }
}

struct CornerKey {
  int32_t Vertex, Second, Flag;
  bool operator==(const CornerKey& o) const { return Vertex == o.Vertex && Second == o.Second && Flag == o.Flag; }
};
struct CornerKeyHash {
  size_t operator()(const CornerKey& k) const {
    return size_t(uint32_t(k.Vertex)) * 2654435761u ^ size_t(uint32_t(k.Second)) * 40503u ^ size_t(k.Flag);
  }
};

template <class Table>
std::vector<int32_t> ListOf(Table& table, int32_t key) {
  std::vector<int32_t> out;
  ForEachOfKey(table, UniKey1(uint32_t(key)), [&](auto& el) {
    out.push_back(el.value);
    return true;
  });
  return out;
}

}  // namespace

void UvMapper::ApplyUV() {
  OptionsShell& shell = GetOptionsShell();
  if (UVs.GetAmount() == 0) {
    shell.ShowModalDialog("NO_UV_SET_MSG", "UV_SET_WARN", {"Ok"}, 0, nullptr);
    return;
  }
  // Only an explicit "Ok" goes on: the operation cannot be undone, so a dialog closed by the application's
  // end (answer 0) changes nothing either.
  if (shell.ShowModalDialog("UV_NO_UNDO", "UV_SET_WARN", {"Ok", "Cancel"}, 0, nullptr) != 1) return;
  CancelJobResult();
  // No undo past the new layout; the changed work is unsaved all the same.
  ClearUndo();
  DocumentModified = true;

  PolyMesh& model = GetPolyMesh();
  DynArray<int32_t, 15> parentOf;
  BuildFacePolygonTable(model, parentOf);  // compacts the corner-weight list first
  const int32_t faceCount = model.FaceRecords.GetAmount();
  const int32_t nv = model.Vertices.GetAmount();
  auto parent = [&](int32_t f) { return f < parentOf.GetAmount() ? parentOf.Values[f] : -1; };

  // Vertex stencils, expanded through the stencils of their sources (the list runs from coarse to fine).
  std::vector<VertexStencil> pairs;
  CollectVertexStencils(model, pairs);
  std::vector<std::vector<StencilEntry>> stencil(size_t(std::max(nv, 0)));
  int32_t sourceLimit = -1;
  auto stencilOf = [&](int32_t v) -> std::vector<StencilEntry>* {
    return v >= 0 && v < nv ? &stencil[size_t(v)] : nullptr;
  };
  for (const VertexStencil& e : pairs) {
    std::vector<StencilEntry>* p = stencilOf(e.Target);
    std::vector<StencilEntry>* h = stencilOf(e.Source);
    if (!p || !h) continue;
    if (!h->empty()) {
      const std::vector<StencilEntry> from = *h;  // a copy: p may be h itself
      for (const StencilEntry& s : from) {
        auto found = std::find_if(p->begin(), p->end(), [&](const StencilEntry& x) { return x.Source == s.Source; });
        if (found != p->end()) {
          found->Weight += s.Weight * e.Weight;
        } else {
          p->push_back(StencilEntry{s.Weight * e.Weight, s.Source});
          sourceLimit = std::max(sourceLimit, s.Source);
        }
      }
    } else {
      p->push_back(StencilEntry{e.Weight, e.Source});
      sourceLimit = std::max(sourceLimit, e.Source);
    }
  }

  // The coordinate the mapper gives vertex x in polygon P: its first UV record in P's list.
  std::unordered_map<int32_t, std::vector<int32_t>> polygonUvs;
  auto uvList = [&](int32_t P) -> const std::vector<int32_t>& {
    auto it = polygonUvs.find(P);
    if (it == polygonUvs.end()) {
      std::vector<int32_t> list;
      ForEachOfKey(PolyUVs, UniKey1(uint32_t(P)), [&](auto& el) {
        if (el.value >= 0 && el.value < UVs.GetAmount()) list.push_back(el.value);
        return true;
      });
      it = polygonUvs.emplace(P, std::move(list)).first;
    }
    return it->second;
  };
  auto coordinate = [&](int32_t P, int32_t x, float& u, float& v) {
    for (int32_t r : uvList(P))
      if (UVs.Values[r].Vertex == x) {
        u = UVs.Values[r].U;
        v = UVs.Values[r].V;
        return true;
      }
    return false;
  };

  // New corners of every face record.
  DynArray<CornerRecord, 15> made;
  std::unordered_map<CornerKey, std::vector<int32_t>, CornerKeyHash> lookup;
  std::vector<std::vector<int32_t>> faceLists(static_cast<size_t>(faceCount));
  std::vector<CornerRecord> corners;
  const int32_t oldCorners = model.Corners.GetAmount();
  for (int32_t f = 0; f < faceCount; ++f) {
    const int32_t P = parent(f);
    if (P < 0) continue;
    const std::vector<int32_t> old = ListOf(model.Faces, f);
    corners.clear();
    float firstU = 0, firstV = 0;
    const std::vector<int32_t>& own = uvList(P);
    if (!own.empty()) {
      firstU = UVs.Values[own.front()].U;
      firstV = UVs.Values[own.front()].V;
    }
    for (int32_t oc : old) {
      if (oc < 0 || oc >= oldCorners) continue;
      const CornerRecord& o = model.Corners.Values[oc];
      const int32_t A = o.PosIndex;
      double su = 0, sv = 0, sw = 0;
      float u = 0, v = 0;
      const std::vector<StencilEntry>* st = stencilOf(A);
      if (st && !st->empty()) {
        for (const StencilEntry& s : *st)
          if (coordinate(P, s.Source, u, v)) {
            su += double(s.Weight) * u;
            sv += double(s.Weight) * v;
            sw += s.Weight;
          }
      } else {
        // A vertex without a stencil must be one the stencils can name (a polygon vertex).
        if (A > sourceLimit && sourceLimit >= 0) platform::ReportAssertion("n1!=0 || p<=MaxSVert", __FILE__, __LINE__);
        if (coordinate(P, A, u, v)) {
          su = u;
          sv = v;
          sw = 1;
        }
      }
      CornerRecord c;
      c.PosIndex = A;
      c.NIndex = o.NIndex;
      // Weights that sum to nothing (no source has a coordinate in the polygon) give the polygon's first
      // corner coordinate rather than a division by zero.
      if (sw != 0 && std::isfinite(su / sw) && std::isfinite(sv / sw)) {
        c.U = float(su / sw);
        c.V = float(sv / sw);
      } else {
        c.U = firstU;
        c.V = firstV;
      }
      corners.push_back(c);
    }
    const int32_t N = int32_t(corners.size());
    if (N == 0) continue;
    double area = 0;
    for (int32_t k = 2; k + 1 < N; ++k) {
      const CornerRecord &c0 = corners[0], &ck = corners[size_t(k)], &c1 = corners[size_t(k + 1)];
      area += double(ck.U - c0.U) * (c1.V - c0.V) - double(ck.V - c0.V) * (c1.U - c0.U);
    }
    const int32_t flag = area > 0 ? 1 : 0;
    std::vector<int32_t>& list = faceLists[size_t(f)];
    for (int32_t k = 0; k + 1 < N; ++k) {
      const CornerRecord& c = corners[size_t(k)];
      std::vector<int32_t>& same = lookup[CornerKey{c.PosIndex, c.NIndex, flag}];
      int32_t index = -1;
      for (int32_t i : same) {
        const CornerRecord& m = made.Values[i];
        const float du = m.U - c.U, dv = m.V - c.V;
        if (du * du + dv * dv < 1e-10f) {
          index = i;
          break;
        }
      }
      if (index < 0) {
        index = made.Add(c);
        same.push_back(index);
      }
      list.push_back(index);
    }
    if (!list.empty()) list.push_back(list.front());
  }

  // Polygon corner pools: the new corners of each polygon's face records, each once.
  const int32_t polygonCount = CountPolygons(model);
  std::vector<std::vector<int32_t>> pool(size_t(std::max(polygonCount, 0)));
  {
    std::unordered_set<uint64_t> pooled;
    for (int32_t f = 0; f < faceCount; ++f) {
      const int32_t P = parent(f);
      if (P < 0 || P >= polygonCount) continue;
      const std::vector<int32_t>& list = faceLists[size_t(f)];
      for (size_t k = 1; k < list.size(); ++k)
        if (pooled.insert(uint64_t(uint32_t(P)) << 32 | uint32_t(list[k])).second) pool[size_t(P)].push_back(list[k]);
    }
  }
  const int32_t nm = made.GetAmount();
  std::vector<char> usedByPolygons(size_t(nm), 0);
  std::vector<std::vector<int32_t>> polygonLists(size_t(std::max(polygonCount, 0)));
  for (int32_t P = 0; P < polygonCount; ++P) {
    for (int32_t oc : ListOf(model.PolyCorners, P)) {
      if (oc < 0 || oc >= oldCorners) continue;
      const int32_t vertex = model.Corners.Values[oc].PosIndex;
      for (int32_t c : pool[size_t(P)])
        if (made.Values[c].PosIndex == vertex) {
          polygonLists[size_t(P)].push_back(c);
          usedByPolygons[size_t(c)] = 1;
          break;
        }
    }
  }

  // Final order: the corners the polygons use first, then the rest, each in index order.
  std::vector<int32_t> remap(size_t(nm), -1);
  // The corners are all made anew: their tangent frames are zero, as after an import.
  CornerArray ordered;
  ordered.Reserve(nm);
  for (int pass = 1; pass >= 0; --pass)
    for (int32_t c = 0; c < nm; ++c)
      if (usedByPolygons[size_t(c)] == pass) remap[size_t(c)] = ordered.Add(made.Values[c]);
  model.Corners = ordered;
  model.Faces.Clear();
  for (int32_t f = 0; f < faceCount; ++f)
    for (int32_t c : faceLists[size_t(f)]) model.Faces.Add(UniKey1(uint32_t(f)), remap[size_t(c)]);
  model.PolyCorners.Clear();
  for (int32_t P = 0; P < polygonCount; ++P)
    for (int32_t c : polygonLists[size_t(P)]) model.PolyCorners.Add(UniKey1(uint32_t(P)), remap[size_t(c)]);

  {
    decltype(model.RenderCells)::Cursor cur;
    model.RenderCells.FindAll(cur);
    while (RenderCell** cell = model.RenderCells.Next(cur))
      if (*cell) (*cell)->Valid = false;
  }

  model.CornerParents.Free();
  model.Materials.DeleteElements();
  auto* material = new OneMaterial;
  material->Name = "Default";
  material->rtSizeX = model.RenderTexW;
  material->rtSizeY = model.RenderTexH;
  material->SetParent(&model.Materials);
  model.Materials.Add(material);
  model.CurrentMaterial = 0;

  // The corner-weight list of the new corners: each corner as weights over its polygon's corners.
  std::vector<char> done(size_t(model.Corners.GetAmount()), 0);
  std::vector<CornerParent> entries;
  for (int32_t f = 0; f < faceCount; ++f) {
    model.FaceRecords[f].Material = 0;
    const int32_t P = parent(f);
    if (P < 0 || P >= polygonCount) continue;
    const std::vector<int32_t> polygonCorners = ListOf(model.PolyCorners, P);
    ForEachOfKey(model.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      const int32_t c = el.value;
      if (c < 0 || c >= model.Corners.GetAmount() || done[size_t(c)]) return true;
      done[size_t(c)] = 1;
      const std::vector<StencilEntry>* st = stencilOf(model.Corners.Values[c].PosIndex);
      if (!st) return true;
      entries.clear();
      for (const StencilEntry& s : *st) {
        int32_t o = -1;
        for (int32_t pc : polygonCorners)
          if (model.Corners.Values[pc].PosIndex == s.Source) {
            o = pc;
            break;
          }
        if (o < 0) continue;
        auto found = std::find_if(entries.begin(), entries.end(), [&](const CornerParent& e) { return e.Parent == o; });
        if (found != entries.end())
          found->Weight += s.Weight;
        else
          entries.push_back(CornerParent{c, o, s.Weight});
      }
      for (const CornerParent& e : entries) model.CornerParents.Add(e);
      return true;
    });
  }

  // The drawing convention runs v the other way; the imported pair is the new coordinate, as the import's
  // unwrap leaves it (the corners, made anew, hold no pairs of their own).
  for (int32_t i = 0; i < model.Corners.GetAmount(); ++i) {
    CornerRecord& c = model.Corners.Values[i];
    c.V = 1.0f - c.V;
  }

  model.Resize(0, model.RenderTexW, model.RenderTexH);
  model.RebuildCells();
  model.MarkAllFacesDirty();
  if (IRS) model.RefreshCells();
  for (int32_t i = 0; i < model.Vertices.GetAmount(); ++i) model.Vertices[i].ScratchFlag = 0;
  model.ComputeSideMasks();
  model.ClearRenderTargetPair();
  RefreshPending = true;
}
