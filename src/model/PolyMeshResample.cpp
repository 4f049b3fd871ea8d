// Model resampling: the render-texture size and the sample budget of the whole model. Each face's grid is
// sized in proportion to its extent in texture space; every layer's texels and every face's samples are
// resampled bilinearly to the new grids, the texels across face sides through GetCellSamples.
//
// While resampling every lookup sees the old grids: new sizes are held in per-face lists, a layer's texel
// arrays are replaced only after all faces of that layer are done, and grid sizes and sample arrays change
// together afterwards. The undo history and the pending face backups are dropped: both hold arrays sized
// for the old grids.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app_services/TexImage.h"
#include "model/ModelHost.h"
#include "model/ModelOps.h"
#include "model/LayerDisplacements.h"
#include "model/PolyMesh.h"
#include "model/RenderCell.h"
#include "model/ShowProgress.h"

namespace {
float Dist(const CornerRecord& a, const CornerRecord& b) {
  return std::sqrt((a.U - b.U) * (a.U - b.U) + (a.V - b.V) * (a.V - b.V));
}

struct Progress {
  int32_t Count = 0, Total = 0;
  const char* Caption = "";
  void Step() {
    ++Count;
    if ((Count & 2047) == 1023) ShowProgress(Count, Total, Caption);
  }
};

LayerTexel GreyTexel() {
  LayerTexel t;
  t.Color = 0xff808080;
  t.Weight = 0;
  return t;
}

inline float Mix(float t0, float t1, float t2, float t3, float fx, float fy) {
  return t0 + (t1 - t0) * fx + (t2 - t0) * fy + (t0 + t3 - t1 - t2) * fx * fy;
}

// The source position of new cell (x of w') on an old grid of W: its index and fraction.
inline void SourcePos(int32_t x, int32_t wNew, int32_t wOld, int32_t& ix, float& fx) {
  fx = float(wOld) * ((float(x) + 0.5f) / float(wNew)) - 0.5f;
  const float fl = std::floor(fx);
  ix = int32_t(fl);
  fx -= fl;
}
}  // namespace

int32_t ResizeSmoothingPasses(int64_t budget, int32_t old) {
  if (old <= 0 || budget <= 0) return 0;
  return std::max(0, int32_t(std::trunc(std::sqrt(double(budget / old)) - 1)));
}

void PolyMesh::Resize(int32_t budget, int32_t renderW, int32_t renderH) {
  if (renderW == RenderTexW && renderH == RenderTexH && budget == TotalSamples) return;
  DropStrokeSlots();  // the faces' grids, corners or layer records change
  ModelHost& host = GetModelHost();
  if (renderW != RenderTexW || renderH != RenderTexH) {
    const int32_t oldW = RenderTexW, oldH = RenderTexH;
    RenderTexW = renderW;
    RenderTexH = renderH;
    CreateRenderTargets();
    decltype(RenderCells)::Cursor c;
    RenderCells.FindAll(c);
    while (RenderCell** cell = RenderCells.Next(c))
      if (*cell) (*cell)->Valid = false;
    if (oldW != 0) {
      for (int32_t i = 0; i < Materials.GetAmount(); ++i) {
        OneMaterial* m = Materials.Values[i];
        m->rtSizeX = int32_t(int64_t(m->rtSizeX) * renderW / oldW);
        // An old height of 0 gives no ratio: the material keeps its height.
        if (oldH != 0) m->rtSizeY = int32_t(int64_t(m->rtSizeY) * renderH / oldH);
      }
    }
    MarkAllFacesDirty();
    RefreshCells();
  }

  const int32_t F = FaceRecords.GetAmount();
  FaceCornerLists lists;
  GatherFaceCorners(lists, F);
  std::vector<float> eu(size_t(F), 0.0f), ev(size_t(F), 0.0f);
  std::vector<char> quad(size_t(F), 0);
  double area = 0;
  for (int32_t f = 0; f < F; ++f) {
    if (lists.Count(f) != 5) continue;
    const int32_t* c = lists.Of(f);
    bool ok = true;
    for (int k = 0; k < 4; ++k) ok = ok && c[k] >= 0 && c[k] < Corners.GetAmount();
    if (!ok) continue;
    const CornerRecord &c0 = Corners[c[0]], &c1 = Corners[c[1]], &c2 = Corners[c[2]], &c3 = Corners[c[3]];
    eu[size_t(f)] = (Dist(c0, c1) + Dist(c2, c3)) / 2;
    ev[size_t(f)] = (Dist(c1, c2) + Dist(c0, c3)) / 2;
    quad[size_t(f)] = 1;
    area += double(eu[size_t(f)]) * ev[size_t(f)];
  }
  const float A = float(area);
  const bool keep = budget == 0;
  int64_t work = keep ? TotalSamples : budget;
  const bool changed = work != TotalSamples;
  const int32_t old = TotalSamples;
  auto sampleSize = [&](int64_t b) {
    float s = std::sqrt(A / float(b));
    if (s == 0 || !std::isfinite(s)) s = 1;  // area 0 (or a budget that is no count) samples at size 1
    return s;
  };
  const bool resample = old != 0 && work > 0 && (changed || keep);

  if (resample) {
    // Step 7: the new grid sizes, one entry per face (a face that is not a quad keeps its grid).
    std::vector<int32_t> nw(static_cast<size_t>(F)), nh(static_cast<size_t>(F));
    float s = sampleSize(work);
    for (int round = 0;; ++round) {
      int64_t total = 0;
      for (int32_t f = 0; f < F; ++f) {
        int32_t w, h;
        if (quad[size_t(f)]) {
          GridSizeFor(eu[size_t(f)], ev[size_t(f)], s, w, h);
        } else {
          w = FaceRecords[f].GridW;
          h = FaceRecords[f].GridH;
        }
        nw[size_t(f)] = w;
        nh[size_t(f)] = h;
        total += int64_t(w) * h;
      }
      TotalSamples = int32_t(std::min<int64_t>(total, INT32_MAX));
      if (!keep || total >= old) break;
      // Raise the working budget by a thirtieth (at least 1) until the old total is reached; a sample size
      // that no longer changes (area 0, or every grid at its largest) cannot reach it.
      work += std::max<int64_t>(work / 30, 1);
      const float next = sampleSize(work);
      if (next == s || round > 100000) break;
      s = next;
    }

    // Step 8: smoothing passes and the progress total.
    const int32_t passes = ResizeSmoothingPasses(work, old);
    Progress progress;
    progress.Caption = host.GetLocalText("RESIZING_OBJ");
    int64_t T = int64_t(2) * F + int64_t(passes) * F;
    for (int32_t f = 0; f < F; ++f) T += FaceRecords[f].Layers.GetAmount();
    progress.Total = int32_t(std::min<int64_t>(T, INT32_MAX));

    // No undo past a resample; the resampled work is unsaved all the same.
    host.ClearUndo();
    host.SetDocumentModified(true);
    ClearBackups();

    // Step 10: layer texels.
    const int32_t savedLayer = CurrentLayerID;
    const LayerTexel grey = GreyTexel();
    std::vector<LayerTexel*> fresh(size_t(F), nullptr);
    std::vector<std::vector<Vector3D>> freshDisplacements(static_cast<size_t>(F));
    const Vector3D noDisplacement(0, 0, 0);
    // The model's layers in list order, then any layer a face holds texels of without a layer record:
    // every texel array must follow its face's new grid.
    std::vector<int32_t> layerIds;
    for (int32_t li = 0; li < Layers.GetAmount(); ++li) layerIds.push_back(Layers.Values[li]->LayerID);
    for (int32_t f = 0; f < F; ++f)
      for (int32_t k = 0; k < FaceRecords[f].Layers.GetAmount(); ++k) {
        const int32_t id = FaceRecords[f].Layers[k].LayerID;
        if (std::find(layerIds.begin(), layerIds.end(), id) == layerIds.end()) layerIds.push_back(id);
      }
    for (int32_t layerId : layerIds) {
      CurrentLayerID = layerId;
      std::fill(fresh.begin(), fresh.end(), nullptr);
      for (int32_t f = 0; f < F; ++f) {
        FaceLayerRef* ref = GetFaceCurrentLayerData(f, false);
        if (!ref || !ref->Texels) continue;
        const FaceRecord& rec = FaceRecords[f];
        const int32_t W = rec.GridW, H = rec.GridH, w2 = nw[size_t(f)], h2 = nh[size_t(f)];
        auto* out = new LayerTexel[size_t(std::max(w2 * h2, 1))];
        auto& outD = freshDisplacements[size_t(f)];
        outD.assign(size_t(std::max(w2 * h2, 1)), Vector3D(0, 0, 0));
        // The texel at x, y of the face's grid (or of the neighbour it leads to) and its displacement.
        auto texelAt = [&](int32_t x, int32_t y, const Vector3D*& d) -> const LayerTexel& {
          if (x >= 0 && y >= 0 && x < W && y < H && rec.Samples) {
            d = &DisplacementAt(rec, *ref, x + y * W);
            return ref->Texels[x + y * W];
          }
          SampleRef r = GetCellSamples(f, x, y);
          FaceLayerRef* other = GetFaceCurrentLayerData(r.Face, false);
          d = &noDisplacement;
          if (!other || !other->Texels || r.X < 0 || r.Y < 0 || r.X >= r.W || r.Y >= r.H) return grey;
          d = &DisplacementAt(FaceRecords[r.Face], *other, r.X + r.Y * r.W);
          return other->Texels[r.X + r.Y * r.W];
        };
        for (int32_t y = 0; y < h2; ++y) {
          int32_t iy;
          float fy;
          SourcePos(y, h2, H, iy, fy);
          for (int32_t x = 0; x < w2; ++x) {
            int32_t ix;
            float fx;
            SourcePos(x, w2, W, ix, fx);
            const Vector3D *d0, *d1, *d2, *d3;
            const LayerTexel &t0 = texelAt(ix, iy, d0), &t1 = texelAt(ix + 1, iy, d1), &t2 = texelAt(ix, iy + 1, d2),
                             &t3 = texelAt(ix + 1, iy + 1, d3);
            LayerTexel& o = out[x + y * w2];
            Vector3D& od = outD[size_t(x + y * w2)];
            od.x = Mix(d0->x, d1->x, d2->x, d3->x, fx, fy);
            od.y = Mix(d0->y, d1->y, d2->y, d3->y, fx, fy);
            od.z = Mix(d0->z, d1->z, d2->z, d3->z, fx, fy);
            o.Weight = Mix(t0.Weight, t1.Weight, t2.Weight, t3.Weight, fx, fy);
            const Vector4D c0 = ColorToVector4D(t0.Color), c1 = ColorToVector4D(t1.Color),
                           c2 = ColorToVector4D(t2.Color), c3 = ColorToVector4D(t3.Color);
            o.Color = Vector4DToColor(Vector4D(Mix(c0.x, c1.x, c2.x, c3.x, fx, fy), Mix(c0.y, c1.y, c2.y, c3.y, fx, fy),
                                               Mix(c0.z, c1.z, c2.z, c3.z, fx, fy), Mix(c0.w, c1.w, c2.w, c3.w, fx, fy)));
          }
        }
        fresh[size_t(f)] = out;
        progress.Step();
      }
      for (int32_t f = 0; f < F; ++f) {
        if (!fresh[size_t(f)]) continue;
        FaceLayerRef* ref = GetFaceCurrentLayerData(f, false);
        auto& d = freshDisplacements[size_t(f)];
        ReplaceLayerTexels(FaceRecords[f], *ref, fresh[size_t(f)], d.data(), int64_t(d.size()));
        std::vector<Vector3D>().swap(d);
      }
    }
    CurrentLayerID = savedLayer;

    // Step 11: samples (base normal and freeze mask; the rest is recomposed below).
    std::vector<SurfaceSample*> samples(size_t(F), nullptr);
    std::vector<uint32_t> baseSlots(size_t(F), 0);
    // The freeze values are mixed likewise when the model holds any; a face whose mix is all 0 keeps none.
    const bool frozen = !FreezeValues.Empty();
    std::vector<float*> freezes(size_t(F), nullptr);
    for (int32_t f = 0; f < F; ++f) {
      const FaceRecord& rec = FaceRecords[f];
      const int32_t W = rec.GridW, H = rec.GridH, w2 = nw[size_t(f)], h2 = nh[size_t(f)];
      auto* out = new SurfaceSample[size_t(std::max(w2 * h2, 1))];
      // The new base normals are mixed from the old ones: the face's own (zero where a mix finds no sample).
      baseSlots[size_t(f)] = AcquireBaseNormals(std::max(w2 * h2, 1));
      Vector3D* outBase = BaseNormalsOfSlot(baseSlots[size_t(f)]);
      float* outFreeze = frozen ? new float[size_t(std::max(w2 * h2, 1))]() : nullptr;
      struct Found {
        const SurfaceSample* Sample;
        const Vector3D* Base;
        float Freeze;
      };
      auto sampleAt = [&](int32_t x, int32_t y) -> Found {
        if (x >= 0 && y >= 0 && x < W && y < H && rec.Samples)
          return {&rec.Samples[x + y * W], &BaseNormalAt(rec, x + y * W), frozen ? FreezeValues.At(f, x + y * W) : 0.0f};
        const SampleRef r = GetCellSamples(f, x, y);
        return {r.Sample, r.Sample ? &BaseNormalOfRef(*this, r) : nullptr, frozen ? FreezeOfRef(*this, r) : 0.0f};
      };
      for (int32_t y = 0; y < h2; ++y) {
        int32_t iy;
        float fy;
        SourcePos(y, h2, H, iy, fy);
        for (int32_t x = 0; x < w2; ++x) {
          int32_t ix;
          float fx;
          SourcePos(x, w2, W, ix, fx);
          const Found f0 = sampleAt(ix, iy), f1 = sampleAt(ix + 1, iy), f2 = sampleAt(ix, iy + 1),
                      f3 = sampleAt(ix + 1, iy + 1);
          const SurfaceSample *s0 = f0.Sample, *s1 = f1.Sample, *s2 = f2.Sample, *s3 = f3.Sample;
          if (!s0 || !s1 || !s2 || !s3) continue;
          const Vector3D &b0 = *f0.Base, &b1 = *f1.Base, &b2 = *f2.Base, &b3 = *f3.Base;
          Vector3D& ob = outBase[x + y * w2];
          ob.x = Mix(b0.x, b1.x, b2.x, b3.x, fx, fy);
          ob.y = Mix(b0.y, b1.y, b2.y, b3.y, fx, fy);
          ob.z = Mix(b0.z, b1.z, b2.z, b3.z, fx, fy);
          if (outFreeze) outFreeze[x + y * w2] = Mix(f0.Freeze, f1.Freeze, f2.Freeze, f3.Freeze, fx, fy);
        }
      }
      samples[size_t(f)] = out;
      if (outFreeze && !FreezeStore::AllZero(outFreeze, int64_t(w2) * h2)) freezes[size_t(f)] = outFreeze;
      else delete[] outFreeze;
      progress.Step();
    }
    // Step 12.
    for (int32_t f = 0; f < F; ++f) {
      FaceRecord& rec = FaceRecords[f];
      ReleaseSamplesOf(rec);
      rec.Samples = samples[size_t(f)];
      rec.SetBaseNormalSlot(baseSlots[size_t(f)]);
      if (frozen) FreezeValues.Put(f, freezes[size_t(f)]);
      rec.GridW = uint16_t(nw[size_t(f)]);
      rec.GridH = uint16_t(nh[size_t(f)]);
    }

    // Step 13: smoothing of the displacements, in place. Lookups that leave the surface find nothing.
    const bool strict = StrictSampling;
    for (int32_t pass = 0; pass < passes; ++pass) {
      const int32_t keepLayer = CurrentLayerID;
      StrictSampling = true;
      for (int32_t f = 0; f < F; ++f) {
        FaceRecord& rec = FaceRecords[f];
        for (int32_t y = 0; y < rec.GridH; ++y)
          for (int32_t x = 0; x < rec.GridW; ++x)
            for (int32_t k = 0; k < rec.Layers.GetAmount(); ++k) {
              CurrentLayerID = rec.Layers[k].LayerID;
              const int32_t at[5][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}, {x, y}};
              Vector3D sum(0, 0, 0);
              int32_t found = 0;
              FaceLayerRef* centre = nullptr;
              int32_t centreFace = 0, centreAt = 0;
              for (int i = 0; i < 5; ++i) {
                SampleRef r = GetCellSamples(f, at[i][0], at[i][1]);
                if (!r.Sample) continue;
                FaceLayerRef* ref = GetFaceCurrentLayerData(r.Face, false);
                if (!ref || !ref->Texels || r.X < 0 || r.Y < 0 || r.X >= r.W || r.Y >= r.H) continue;
                sum += DisplacementAt(FaceRecords[r.Face], *ref, r.X + r.Y * r.W);
                ++found;
                if (i == 4) {
                  centre = ref;
                  centreFace = r.Face;
                  centreAt = r.X + r.Y * r.W;
                }
              }
              if (centre && found > 0)
                SetDisplacementAt(FaceRecords[centreFace], *centre, centreAt, sum * (1.0f / float(found)));
            }
        progress.Step();
      }
      StrictSampling = strict;
      CurrentLayerID = keepLayer;
    }

    // Step 14.
    for (int32_t f = 0; f < F; ++f) {
      ComposeFaceLayers(f);
      progress.Step();
    }
  }
  // The corner lists gathered at the start still hold: resampling changes no corner.
  for (int32_t f = 0; f < F; ++f) {
    if (resample) UpdateFaceNormals(f, false, lists.Of(f), lists.Count(f));
    MarkFaceDirty(f);
  }
}
