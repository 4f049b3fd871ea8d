#include "tool_framework/SurfaceModifiers.h"

#include "app_services/TexImage.h"
#include "model/LayerDisplacements.h"
#include "model/ModelRecords.h"
#include "model/PolyMesh.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"

// Built in this order at start-up and never destroyed.
DrawingModificator DrawingModifier;
AdditiveModificator AdditiveModifier;
SmoothModificator SmoothModifier;


SurfaceModificator::SurfaceModificator() {
  PenHitRecord = nullptr;
  PenModel = nullptr;
}

SurfaceModificator& ChooseSurfaceModifier(bool shiftHeld, bool additiveTool) {
  if (shiftHeld) return SmoothModifier;
  if (additiveTool) return AdditiveModifier;
  return DrawingModifier;
}

namespace {

// SkipBackfaces follows the option while a modifier works and is restored afterwards.
class BackfaceScope {
 public:
  BackfaceScope() : saved_(SkipBackfaces) { SkipBackfaces = IgnoreBackfaces; }
  ~BackfaceScope() { SkipBackfaces = saved_; }

 private:
  bool saved_;
};

// How far the smoothing falls off at a texel: 0 full, 1 none.
float SmoothFalloff(const StrokeContext& stroke, const Vector3D& worldPoint) {
  if (AreaMode != 0) {
    float k = 1.0f;
    if (AreaMaskValueAt) {
      const Vector3D s = GetScreenPos(worldPoint);
      k = AreaMaskValueAt(s.x, s.y);
    }
    k *= AreaDepthFalloffAt(worldPoint);
    return 1.0f - k;
  }
  return stroke.Radius > 0.0f ? stroke.Curve.Distance(worldPoint) * 1.3f / stroke.Radius : 1.0f;
}

}  // namespace

void DrawingModificator::Apply() {
  BackfaceScope scope;
  ApplyToPenRegion(&DrawingPenTexel, true);
}

void AdditiveModificator::Apply() {
  BackfaceScope scope;
  ApplyToPenRegion(&AdditivePenTexel, true);
}

void SmoothModificator::Apply() {
  BackfaceScope scope;
  PolyMesh& m = RegionModel();
  const float scale = m.ViewScale;
  for (int32_t i = 0; i < RegionVertices.GetAmount(); ++i) {
    VertexRecord& v = m.Vertices[RegionVertices.Values[i]];
    v.ScratchFlag = 1;
    DivideByWeight(v);
  }
  // The smoothing reads the stroke's values at every texel: taken once, with the back-face option applied.
  const StrokeContext stroke = StrokeContext::FromPenState();
  const bool* channels = stroke.Channels;
  const bool useColour = channels[1] || channels[3];
  const int32_t F = m.FaceRecords.GetAmount();

  // First pass: each sample becomes the working copy of its texel (Pos = displacement, Normal.x = weight,
  // Color = colour), smoothed towards the neighbourhood average where the pen reaches.
  // The working copies overwrite the samples' positions, which the smoothing reads across faces: every
  // face's records keep their displacements first.
  for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
    const int32_t f = RegionFaces.Values[i];
    if (f >= 0 && f < F && m.FaceRecords[f].Samples) KeepDisplacements(m.FaceRecords[f]);
  }
  for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
    const int32_t f = RegionFaces.Values[i];
    if (f < 0 || f >= F) continue;
    m.TouchFaceLayer(f);
    FaceLayerRef* T = m.GetFaceCurrentLayerData(f, true);
    FaceRecord& fr = m.FaceRecords[f];
    if (!T || !T->Texels || !fr.Samples) continue;
    // The working copy overwrites the normals: the base normals they stand for are kept apart first.
    SplitBaseNormals(fr);
    const float* freeze = m.FreezeValues.Of(f);
    for (int32_t y = 0, j = 0; y < fr.GridH; ++y)
      for (int32_t x = 0; x < fr.GridW; ++x, ++j) {
        SurfaceSample& S = fr.Samples[j];
        const LayerTexel& t = T->Texels[j];
        const Vector3D p = S.Pos;
        const Vector3D displacement = DisplacementAt(fr, *T, j);
        S.Pos = displacement;
        S.Normal.x = t.Weight;
        S.Color = t.Color;
        const float k = SmoothFalloff(stroke, p * scale);
        const float w = (1.0f - (freeze ? freeze[j] : 0.0f)) * (1.0f - k * k) * stroke.Smooth;
        if (!(w > 0.0f)) continue;
        Vector4D averageColour(0, 0, 0, 0);
        float averageWeight = 0;
        const Vector3D average = m.SampleSurface(f, x, y, 4, nullptr, useColour ? &averageColour : nullptr, averageWeight);
        if (channels[0]) S.Pos = displacement + (average - displacement) * w;
        if (useColour) {
          const Vector4D C = ColorToVector4D(t.Color);
          Vector4D B(C.x * (1 - w) + averageColour.x * w, C.y * (1 - w) + averageColour.y * w,
                     C.z * (1 - w) + averageColour.z * w, C.w * (1 - w) + averageColour.w * w);
          if (!channels[1]) B.x = C.x, B.y = C.y, B.z = C.z;
          if (!channels[3]) B.w = C.w;
          S.Color = Vector4DToColor(B);
          S.Normal.x = averageWeight * w + (1 - w) * t.Weight;
        }
      }
  }
  // Second pass: the texels take their working copies back.
  for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
    const int32_t f = RegionFaces.Values[i];
    if (f < 0 || f >= F) continue;
    m.TouchFaceLayer(f);
    FaceLayerRef* T = m.GetFaceCurrentLayerData(f, true);
    FaceRecord& fr = m.FaceRecords[f];
    if (!T || !T->Texels || !fr.Samples) continue;
    for (int32_t j = 0, n = fr.GridW * fr.GridH; j < n; ++j) {
      LayerTexel& t = T->Texels[j];
      const SurfaceSample& S = fr.Samples[j];
      SetDisplacementAt(fr, *T, j, S.Pos);
      t.Color = S.Color;
      t.Weight = S.Normal.x;
    }
  }
  FinishRegionApplication();
}
