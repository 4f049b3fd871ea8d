// The import's "REMAIN_CLUSTERS": the islands of the model's own texture mapping packed anew into one atlas.
//
// Islands: face records joined through a shared pair of corner records (the same corners, not merely the
// same vertices), so a vertex-only touch or a seam of the imported mapping keeps islands apart. Each island
// keeps its imported coordinates (times its material's texture size over the model's texture size, when the
// material has a loaded texture), all islands divided by their summed doubled texture area T, then packed.
//
// The model is rebuilt island by island: one new corner per island vertex (texture coordinate = the packed
// one, second coordinate pair = the imported one), face record t taking the outline, material field and
// second field of the face record it now stands for; face records past the last one re-added keep no corner.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app_services/TexImage.h"
#include "model/PolyMesh.h"
#include "uv_tool/PolygonOutline.h"
#include "uv_tool/UnWrapper.h"

namespace {

UniKey1 Key1(int32_t k) { return UniKey1(uint32_t(k)); }

std::vector<int32_t> CornersOf(PolyMesh& model, int32_t face) {
  std::vector<int32_t> out;
  ForEachOfKey(model.Faces, Key1(face), [&](auto& el) {
    out.push_back(el.value);
    return true;
  });
  return out;
}

}  // namespace

bool ClusterSet::BuildAndPack(PolyMesh& model, bool flag) {
  if (!flag) return true;
  Clear();
  const int32_t F = model.FaceRecords.GetAmount();
  const int32_t nc = model.Corners.GetAmount();
  std::vector<std::vector<int32_t>> lists(static_cast<size_t>(F));
  for (int32_t f = 0; f < F; ++f) lists[size_t(f)] = CornersOf(model, f);

  std::vector<int32_t> label(static_cast<size_t>(F));
  for (int32_t f = 0; f < F; ++f) label[size_t(f)] = f;
  {
    UniHash<UniKey2<>, int32_t, 3517> pairs;
    for (bool changed = true; changed;) {
      changed = false;
      for (int32_t f = 0; f < F; ++f) {
        const std::vector<int32_t>& c = lists[size_t(f)];
        for (size_t k = 1; k < c.size(); ++k) {
          const int32_t a = std::min(c[k - 1], c[k]), b = std::max(c[k - 1], c[k]);
          const UniKey2<> key{uint32_t(a), uint32_t(b)};
          int32_t* entry = pairs.Find(key);
          if (!entry) {
            pairs.Add(key, label[size_t(f)]);
            continue;
          }
          if (*entry == label[size_t(f)]) continue;
          const int32_t least = std::min(*entry, label[size_t(f)]);
          *entry = least;
          label[size_t(f)] = least;
          changed = true;
        }
      }
    }
  }

  // Islands in the order of their first face record; each island's face records in index order.
  std::vector<int32_t> islandOf(static_cast<size_t>(F), -1);
  std::vector<std::vector<int32_t>> members;
  {
    UniHash<UniKey1, int32_t, 3517> slot;
    for (int32_t f = 0; f < F; ++f) {
      int32_t* k = slot.Find(Key1(label[size_t(f)]));
      if (!k) {
        k = slot.Add(Key1(label[size_t(f)]), int32_t(members.size()));
        members.emplace_back();
      }
      members[size_t(*k)].push_back(f);
    }
  }
  const float modelW = float(model.RenderTexW), modelH = float(model.RenderTexH);
  double T = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    auto* island = new OneCluster;
    const int32_t index = Clusters.Add(island);
    UniHash<UniKey1, int32_t, 3517> vertexOf;  // corner -> island vertex
    for (int32_t k : members[i]) {
      float su = 1, sv = 1;
      const int32_t mat = model.FaceRecords[k].Material;
      if (mat < model.Materials.GetAmount() && model.Materials.Values[mat] && model.Materials.Values[mat]->Image) {
        const TexImage* image = model.Materials.Values[mat]->Image;
        // A model without a texture size of its own keeps the coordinates unscaled.
        if (image->GetWidth() > 0 && modelW > 0 && modelH > 0) {
          su = float(image->GetWidth()) / modelW;
          sv = float(image->GetHeight()) / modelH;
        }
      }
      int32_t first = -1, previous = -1, before = -1;
      for (int32_t corner : lists[size_t(k)]) {
        if (corner < 0 || corner >= nc) continue;
        int32_t* iv = vertexOf.Find(Key1(corner));
        if (!iv) {
          const CornerRecord& c = model.Corners.Values[corner];
          ClusterVertex v;
          v.SourceVertex = c.PosIndex;
          v.SourceTexCoord = c.NIndex;
          v.ImportedU = c.U;
          v.ImportedV = c.V;
          v.U = c.U * su;
          v.V = c.V * sv;
          if (c.PosIndex >= 0 && c.PosIndex < model.Vertices.GetAmount()) v.Pos = model.Vertices.Values[c.PosIndex].Pos;
          iv = vertexOf.Add(Key1(corner), island->AddVertex(v));
        }
        if (previous != -1 && before != -1 && previous != first && before != first) {
          ClusterTriangle t;
          t.V[0] = first;
          t.V[1] = before;
          t.V[2] = previous;
          t.Cluster = index;
          t.SourcePolygon = k;
          island->AddTriangle(t);
          const ClusterVertex &a = island->Vertices.Values[first], &b = island->Vertices.Values[before],
                              &c = island->Vertices.Values[previous];
          T += std::fabs(double(b.U - a.U) * double(c.V - a.V) - double(b.V - a.V) * double(c.U - a.U));
        }
        before = previous;
        previous = *iv;
        if (first == -1) first = *iv;
      }
      label[size_t(k)] = -1;
    }
  }
  // Islands without texture area (every coordinate on one line or point) keep their coordinates.
  if (T > 0) {
    for (int32_t i = 0; i < Clusters.GetAmount(); ++i) {
      OneCluster& island = *Clusters.Values[i];
      for (int32_t k = 0; k < island.Vertices.GetAmount(); ++k) {
        island.Vertices.Values[k].U = float(island.Vertices.Values[k].U / T);
        island.Vertices.Values[k].V = float(island.Vertices.Values[k].V / T);
      }
    }
  }
  GridW = GridH = 512;
  // Islands placed at no scale have no coordinates worth keeping: the model keeps its own.
  if (!Pack()) return false;

  std::vector<uint16_t> material(static_cast<size_t>(F)), second(static_cast<size_t>(F));
  for (int32_t f = 0; f < F; ++f) {
    material[size_t(f)] = model.FaceRecords[f].Material;
    second[size_t(f)] = model.FaceRecords[f].SubObject;
  }
  model.Faces.Clear();
  model.Corners.Free();
  model.EdgeFaces.Clear();
  model.PolyCorners.Clear();

  float U = 0, V = 0;
  for (int32_t i = 0; i < Clusters.GetAmount(); ++i) {
    const OneCluster& island = *Clusters.Values[i];
    for (int32_t k = 0; k < island.Vertices.GetAmount(); ++k) {
      U = std::max(U, island.Vertices.Values[k].PlacedU);
      V = std::max(V, island.Vertices.Values[k].PlacedV);
    }
  }
  U += 0.01f;
  V += 0.01f;
  int32_t offset = 0, t = 0;
  std::vector<int32_t> order, corners;
  for (int32_t i = 0; i < Clusters.GetAmount(); ++i) {
    const OneCluster& island = *Clusters.Values[i];
    const int32_t nv = island.Vertices.GetAmount();
    for (int32_t k = 0; k < nv; ++k) {
      const ClusterVertex& v = island.Vertices.Values[k];
      CornerRecord c;
      c.PosIndex = v.SourceVertex;
      c.NIndex = v.SourceTexCoord;
      c.U = v.PlacedU / U;
      c.V = v.PlacedV / V;
      // The coordinates the model came with stay its imported ones.
      model.Corners.Add(c, CornerFrame(), CornerUV{v.ImportedU, v.ImportedV});
    }
    order.clear();
    std::vector<std::vector<int32_t>> byFace;
    UniHash<UniKey1, int32_t, 3517> slot;
    for (int32_t k = 0; k < island.Triangles.GetAmount(); ++k) {
      const int32_t f = island.Triangles.Values[k].SourcePolygon;
      int32_t* s = slot.Find(Key1(f));
      if (!s) {
        s = slot.Add(Key1(f), int32_t(byFace.size()));
        byFace.emplace_back();
        order.push_back(f);
      }
      byFace[size_t(*s)].push_back(k);
    }
    for (size_t g = 0; g < order.size(); ++g) {
      corners.clear();
      for (int32_t k : byFace[g])
        for (int e = 0; e < 3; ++e) corners.push_back(island.Triangles.Values[k].V[e]);
      const std::vector<int32_t> outline = BuildPolygonOutline(corners, [](int32_t c) { return c; });
      if (outline.empty() || t >= F) continue;
      for (int32_t c : outline) {
        model.AddFaceCorner(t, c + offset);
        model.PolyCorners.Add(Key1(t), c + offset);
      }
      model.AddFaceCorner(t, outline.front() + offset);
      model.PolyCorners.Add(Key1(t), outline.front() + offset);
      const int32_t source = order[g];
      model.FaceRecords[t].Material = material[size_t(source)];
      model.FaceRecords[t].SubObject = second[size_t(source)];
      model.AddFaceEdges(t);
      ++t;
    }
    offset += nv;
  }
  return true;
}
