// Texel grid construction: every quad gets a grid of samples sized from its share of the texture-coordinate
// area, so that the model holds about the requested number of samples, and the first two layers.
//
// Grid of a quad c0..c3: s runs from c0 to c1 (GridW columns), t from c0 to c3 (GridH rows); sample (x, y)
// sits at s = (x + 0.5) / W, t = (y + 0.5) / H. At least 2 per side; a grid above 16000 samples is reduced
// keeping its proportion (a column first). Sides are held in 32 bits and capped at 65535 (the document's
// u16). Layer 0 (base) holds the sample positions and the base colour ("grey.dds" at the imported texture
// coordinates, or white under a textured material); layer 1 holds the material textures' colours with their
// alpha as weight. Afterwards each vertex moves to the weighted mean of itself (1) and the corner samples of
// its faces (1000 each), and each corner normal follows its quadrants' sample normals.
//
// Threads: grid sizes, seam sides and neighbours are found on the calling thread; the samples, the first
// layers' texels, the composition and the sample normals are then made face by face on every core
// (FaceChunks.h), each face from its own corners alone (the normals from the positions all faces have by
// then), so the model is the same whatever the number of threads; the sums into the vertices follow in
// face order on the calling thread.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "model/FaceBuffers.h"
#include "model/FaceChunks.h"
#include "model/LayerDisplacements.h"
#include "model/ModelHost.h"
#include "model/ModelOps.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "app_services/TexImage.h"

namespace {
float Dist(float u0, float v0, float u1, float v1) { return std::sqrt((u0 - u1) * (u0 - u1) + (v0 - v1) * (v0 - v1)); }

Vector3D Tangential(const Vector3D& E, const Vector3D& N) { return Cross(N, Cross(E, N)); }

float H00(float x) { return 2 * x * x * x - 3 * x * x + 1; }
float H01(float x) { return 3 * x * x - 2 * x * x * x; }
float H10(float x) { return x * x * x - 2 * x * x + x; }
float H11(float x) { return x * x * x - x * x; }
}  // namespace

void GridSizeFor(float sideS, float sideT, float spacing, int32_t& W, int32_t& H) {
  const double w = std::trunc(double(sideS) / spacing), h = std::trunc(double(sideT) / spacing);
  W = int32_t(std::clamp(w, 0.0, 1e9));
  H = int32_t(std::clamp(h, 0.0, 1e9));
  if (W < 2) W = 2;
  if (H < 2) H = 2;
  if (int64_t(W) * H > 16000) {
    const int64_t W0 = W, H0 = H;
    int64_t e = 0;
    int64_t w64 = W, h64 = H;
    while (w64 * h64 > 16000 && w64 > 0 && h64 > 0) {
      if (e >= 0) {
        e -= H0;
        --w64;
      } else {
        e += W0;
        --h64;
      }
    }
    W = int32_t(w64);
    H = int32_t(h64);
    if (W < 2) W = 2;
    if (H < 2) H = 2;
  }
  W = std::min(W, 65535);
  H = std::min(H, 65535);
}

void PolyMesh::BuildTexelGrids(int32_t targetSamples, bool smooth, bool dropEdgeIndex) {
  DropStrokeSlots();  // the faces' grids, corners or layer records change
  FreezeValues.Clear();  // every face's samples are made anew, unfrozen
  ModelHost& host = GetModelHost();
  // Texture-coordinate seams per vertex.
  for (int32_t i = 0; i < Vertices.GetAmount(); ++i) Vertices[i].ScratchFlag = 0;
  {
    const size_t nv = static_cast<size_t>(Vertices.GetAmount());
    std::vector<float> firstU(nv), firstV(nv);
    for (int32_t i = 0; i < Corners.GetAmount(); ++i) {
      const CornerRecord& c = Corners[i];
      if (c.PosIndex < 0 || c.PosIndex >= Vertices.GetAmount()) continue;
      VertexRecord& v = Vertices[c.PosIndex];
      if (v.ScratchFlag == 0) {
        firstU[size_t(c.PosIndex)] = c.U;
        firstV[size_t(c.PosIndex)] = c.V;
        v.ScratchFlag = 1;
      } else {
        float du = c.U - firstU[size_t(c.PosIndex)], dv = c.V - firstV[size_t(c.PosIndex)];
        if (du * du + dv * dv > 1e-20f && v.ScratchFlag < 255) ++v.ScratchFlag;
      }
    }
  }
  NewLayer(true);
  // The layers panel shows the painted model: a model built beside it (a copy, a model being read) leaves
  // the panel's layer, and with it the painted model's layers, alone.
  if (this == &GetPolyMesh()) host.SelectLayer(0);
  CurrentLayerID = 0;

  const int32_t F = FaceRecords.GetAmount();
  std::vector<int32_t> loops(static_cast<size_t>(F) * 4, -1);
  double area = 0;
  FaceCornerLists lists;
  GatherFaceCorners(lists, F);
  for (int32_t f = 0; f < F; ++f) {
    const int32_t n = lists.Count(f);
    for (int32_t i = 0; i < n && i < 4; ++i) loops[size_t(f) * 4 + size_t(i)] = lists.Of(f)[i];
    if (n != 5) {
      loops[size_t(f) * 4] = -1;
      continue;
    }
    const CornerRecord* c[4];
    for (int k = 0; k < 4; ++k) c[k] = &Corners[loops[size_t(f) * 4 + size_t(k)]];
    area += double((Dist(c[0]->U, c[0]->V, c[1]->U, c[1]->V) + Dist(c[2]->U, c[2]->V, c[3]->U, c[3]->V)) / 2) *
            double((Dist(c[1]->U, c[1]->V, c[2]->U, c[2]->V) + Dist(c[0]->U, c[0]->V, c[3]->U, c[3]->V)) / 2);
  }
  float S = targetSamples > 0 ? float(std::sqrt(area / double(targetSamples))) : 0.0f;
  if (!(S > 0) || !std::isfinite(S)) S = 1.0f;

  TotalSamples = 0;
  NewLayer(false);
  CurrentLayerID = 0;
  const char* caption = host.GetLocalText("LOAD_PROGRESS");
  // First: grid sizes, seam sides and neighbours, face by face on every core (a face writes its own record
  // only; the edge table is only read, its key index made here first). The sample total is a sum of whole
  // numbers, the same in any order. Then the samples and the first layers' texels, face by face on every core.
  std::atomic<int64_t> sampleTotal{0};
  std::atomic<bool> anyTextured{false};
  (void)EdgeFaces.Count(UniKey2<>(0, 0));  // makes the edge table's key index: the walks below only read it
  auto sizeFace = [&](int32_t f, int64_t& samples, bool& textured) {
    FaceRecord& r = FaceRecords[f];
    if (loops[size_t(f) * 4] < 0) {
      ReleaseSamplesOf(r);
      r.GridW = r.GridH = 0;
      r.NbrU0 = r.NbrU1 = r.NbrV0 = r.NbrV1 = f;
      return;
    }
    const CornerRecord* c[4];
    for (int k = 0; k < 4; ++k) c[k] = &Corners[loops[size_t(f) * 4 + size_t(k)]];
    int32_t W, H;
    GridSizeFor((Dist(c[0]->U, c[0]->V, c[1]->U, c[1]->V) + Dist(c[2]->U, c[2]->V, c[3]->U, c[3]->V)) / 2,
                (Dist(c[1]->U, c[1]->V, c[2]->U, c[2]->V) + Dist(c[0]->U, c[0]->V, c[3]->U, c[3]->V)) / 2, S, W, H);
    samples += int64_t(W) * H;
    if (int64_t(r.GridW) * r.GridH != int64_t(W) * H) {
      // The face's layer records hold texels for its old grid: a grid of another size starts without them
      // (they are made anew at its size below), rather than being written past their end.
      for (int32_t k = 0; k < r.Layers.GetAmount(); ++k) ReleaseLayerTexels(r.Layers[k].Texels);
      r.Layers.NValues = 0;
    }
    r.GridW = uint16_t(W);
    r.GridH = uint16_t(H);
    textured = textured || (r.Material < Materials.GetAmount() && Materials.Values[r.Material]->Image);
    uint8_t sides = 0;
    for (int k = 0; k < 4; ++k)
      if (Vertices[c[k]->PosIndex].ScratchFlag > 1 && Vertices[c[(k + 1) % 4]->PosIndex].ScratchFlag > 1)
        sides |= uint8_t(1 << k);
    r.SetSideMask(sides);
    // The side's first two faces, as Find (edge, 0) and Find (edge, 1) give them (one walk of the edge's key).
    auto neighbour = [&](int a, int b) {
      EdgeKey e = EdgeKey::Make(uint32_t(c[a]->PosIndex), uint32_t(c[b]->PosIndex));
      return EdgeFaces.Visit([&](auto& edges) -> int32_t {
        typename std::remove_reference_t<decltype(edges)>::ValueSlot* two[2];
        if (edges.FindValues(UniKey2<>(e.a, e.b), two, 2) < 2) return -1;
        return *two[0] == f ? *two[1] : *two[0];
      });
    };
    r.NbrV0 = neighbour(0, 1);
    r.NbrV1 = neighbour(2, 3);
    r.NbrU0 = neighbour(0, 3);
    r.NbrU1 = neighbour(1, 2);
  };
  ForFaceChunks(
      F, 2048,
      [&](int32_t begin, int32_t end) {
        int64_t samples = 0;
        bool textured = false;
        for (int32_t f = begin; f < end; ++f) sizeFace(f, samples, textured);
        sampleTotal += samples;
        if (textured) anyTextured = true;
      },
      [](int32_t) {});
  TotalSamples = int32_t(std::min<int64_t>(sampleTotal.load(), INT32_MAX));
  const bool textured = anyTextured.load();
  // The edge table is not read again here: let go now (or at least its key index freed), it is not held
  // beside the samples and texels made next (a peak of the open).
  if (dropEdgeIndex && !EdgeFaces.LetGo()) EdgeFaces.DropKeyIndex();

  // The layers the faces get records of exist before the faces are shared out: looking them up is then a read.
  FindOrAddLayer(CurrentLayerID);
  if (textured) FindOrAddLayer(1);
  // A face's new buffers (its samples, the texels of the records it has yet to get, its record list) are
  // carved from one block per chunk of faces, sized here first.
  auto chunkBytes = [&](int32_t begin, int32_t end) {
    size_t bytes = 0;
    for (int32_t f = begin; f < end; ++f) {
      if (loops[size_t(f) * 4] < 0) continue;
      const FaceRecord& r = FaceRecords[f];
      const int64_t n = int64_t(r.GridW) * r.GridH;
      bytes += FaceBufferBytes<SurfaceSample>(n);
      if (!GetFaceLayerData(f, CurrentLayerID, false)) bytes += FaceBufferBytes<LayerTexel>(n);
      const bool image = r.Material < Materials.GetAmount() && Materials.Values[r.Material]->Image;
      if (image && !GetFaceLayerData(f, 1, false)) bytes += FaceBufferBytes<LayerTexel>(n);
      if (!r.Layers.Values) bytes += FaceListBytes<FaceLayerRef>(image ? 2 : 1);
    }
    return bytes;
  };
  // The face's record of a layer, made with texels from the arena when it has none. A face without a record
  // list gets one of exactly the records made here (`records`: the base layer's, and the texture layer's
  // under a textured material): a model holds a list per face, and the first layer painted on a face (a
  // small share of a large model's faces) moves its list to a heap block of its own.
  // `room`: the room of the list carved here for the face (0 when the face had a list).
  auto layerRecord = [&](int32_t f, int32_t layerId, int32_t records, int32_t& room, FaceBufferArena& arena) {
    if (FaceLayerRef* ref = GetFaceLayerData(f, layerId, false)) return ref;
    FaceRecord& r = FaceRecords[f];
    if (!r.Layers.Values) {
      room = FaceLayerList::RoomFor(records);
      r.Layers.UseBuffer(arena.LayerRefs(room), records);
    }
    return AddFaceLayerRecord(f, layerId, arena.Texels(int64_t(r.GridW) * r.GridH), room);
  };
  auto fillFace = [&](int32_t f, FaceBufferArena& arena) {
    if (loops[size_t(f) * 4] < 0) return;
    FaceRecord& r = FaceRecords[f];
    const int32_t W = r.GridW, H = r.GridH;
    CornerRecord c[4];
    CornerUV o[4];
    Vector3D P[4], N[4];
    for (int k = 0; k < 4; ++k) {
      c[k] = Corners[loops[size_t(f) * 4 + size_t(k)]];
      o[k] = Corners.OrigOf(loops[size_t(f) * 4 + size_t(k)]);
      P[k] = Vertices[c[k].PosIndex].Pos;
      N[k] = Normalized(Normals[c[k].NIndex]);
    }
    ReleaseSamplesOf(r);
    r.Samples = arena.Samples(int64_t(W) * H);
    const int32_t material = r.Material;
    TexImage* image = material < Materials.GetAmount() ? Materials.Values[material]->Image : nullptr;
    const int32_t records = image ? 2 : 1;
    int32_t room = 0;
    LayerTexel* base = layerRecord(f, CurrentLayerID, records, room, arena)->Texels;
    LayerTexel* tex = image ? layerRecord(f, 1, records, room, arena)->Texels : nullptr;
    Vector3D Tu0, Tu1, Tu2, Tu3, Tv0, Tv1, Tv2, Tv3;
    if (smooth) {
      Tu0 = Tangential(P[1] - P[0], N[0]);
      Tu1 = Tangential(P[1] - P[0], N[1]);
      Tu3 = Tangential(P[2] - P[3], N[3]);
      Tu2 = Tangential(P[2] - P[3], N[2]);
      Tv0 = Tangential(P[3] - P[0], N[0]);
      Tv3 = Tangential(P[3] - P[0], N[3]);
      Tv1 = Tangential(P[2] - P[1], N[1]);
      Tv2 = Tangential(P[2] - P[1], N[2]);
    }
    for (int32_t y = 0; y < H; ++y) {
      const float t = (float(y) + 0.5f) / float(H);
      Vector3D L, R, TL, TR;
      if (smooth) {
        L = P[0] * H00(t) + P[3] * H01(t) + Tv0 * H10(t) + Tv3 * H11(t);
        R = P[1] * H00(t) + P[2] * H01(t) + Tv1 * H10(t) + Tv2 * H11(t);
        TL = Tu0 * (1 - t) + Tu3 * t;
        TR = Tu1 * (1 - t) + Tu2 * t;
      }
      for (int32_t x = 0; x < W; ++x) {
        const float s = (float(x) + 0.5f) / float(W);
        auto B = [&](float q0, float q1, float q2, float q3) {
          return q0 + (q1 - q0) * s + (q3 - q0) * t + (q0 - q1 + q2 - q3) * s * t;
        };
        const float ou = B(o[0].U, o[1].U, o[2].U, o[3].U);
        const float ov = B(o[0].V, o[1].V, o[2].V, o[3].V);
        Vector3D pos;
        if (smooth) {
          pos = L * H00(s) + R * H01(s) + TL * H10(s) + TR * H11(s);
        } else {
          pos = P[0] + (P[1] - P[0]) * s + (P[3] - P[0]) * t + (P[0] - P[1] + P[2] - P[3]) * (s * t);
        }
        const int32_t i = y * W + x;
        SurfaceSample& smp = r.Samples[i];
        smp.Pos = pos;
        smp.Normal = Vector3D();
        if (image && tex) {
          Vector4D col = image->SampleBilinear(ou, 1 - ov);
          tex[i].Color = Vector4DToColor(col) & 0xFFFFFFu;
          tex[i].Weight = col.w / 255.0f;
          base[i].Color = 0xFFFFFF;
          base[i].Weight = 1.0f;
        } else {
          base[i].Color = Vector4DToColor(GreyTexture.SampleBilinear(ou, ov)) & 0xFFFFFFu;
          base[i].Weight = 1.0f;
        }
      }
    }
    // The bottom layer's texels start where the samples lie.
    SetDisplacementsToPositions(r, *GetFaceLayerData(f, CurrentLayerID, false));
  };
  // Chunks of faces large enough that their block (a few hundred bytes a face) takes large pages.
  ForFaceChunks(
      F, 16384,
      [&](int32_t begin, int32_t end) {
        FaceBufferArena arena;
        if (const size_t bytes = chunkBytes(begin, end)) arena.StartBlock(bytes);
        for (int32_t f = begin; f < end; ++f) fillFace(f, arena);
      },
      [&](int32_t begin) {
        if (begin + 1024 < F) ShowProgress(3 * (begin + 1024), 5 * F, caption);
      });
  for (int32_t i = 0; i < Corners.GetAmount(); ++i) {
    CornerRecord& c = Corners[i];
    if (c.PosIndex == -1) c.PosIndex = 0;
    if (c.NIndex == -1) c.NIndex = 0;
    Vertices[c.PosIndex].ScratchFlag = 1;
  }
  // Composing a face reads the layer settings and writes that face's samples only.
  ForFaceChunks(
      F, 2048,
      [&](int32_t begin, int32_t end) {
        for (int32_t f = begin; f < end; ++f) ComposeFaceLayers(f);
      },
      [&](int32_t begin) {
        if (begin + 1024 < F) ShowProgress(3 * F + begin + 1024, 5 * F, caption);
      });
  // A face's sample normals read its own and its neighbours' positions and write its own samples: every
  // core takes faces. Their sums go into the shared vertices in face order, on this thread.
  ForFaceChunks(
      F, 2048,
      [&](int32_t begin, int32_t end) {
        for (int32_t f = begin; f < end; ++f) UpdateSampleNormals(f, true);
      },
      [&](int32_t begin) {
        if (begin + 1024 < F) ShowProgress(4 * F + begin + 1024, 5 * F, caption);
      });
  for (int32_t f = 0; f < F; ++f) AddFaceToCorners(f, lists.Of(f), lists.Count(f), nullptr, nullptr);
  for (int32_t i = 0; i < Corners.GetAmount(); ++i) {
    CornerRecord& c = Corners[i];
    VertexRecord& v = Vertices[c.PosIndex];
    v.ScratchFlag = 0;
    if (v.W > 0) v.Pos /= v.W;
    v.W = 1.0f;
    Normals[c.NIndex].normalize();
  }
  CurrentLayerID = 1;
}
