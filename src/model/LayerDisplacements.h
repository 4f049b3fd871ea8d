// The displacements of a face's layer records: one vector per texel, the position (bottom layer) or the
// offset (the layers above it) the layer gives the texel's sample before the composition weighs it by the
// layer's depth.
//
// Every reader and writer of a record's displacements goes through the functions below, with the face the
// record belongs to: where and how the displacements are held is this header's business alone. Most
// records hold either all zeros (a layer above the bottom one, nothing raised) or, in the bottom layer,
// the very positions of the face's samples; so whatever writes the samples' positions tells this header
// first (SetComposedPos, KeepDisplacements), as it tells the base normals (KeepBaseNormal).
// A texel index runs over the face's grid, 0 .. GridW x GridH - 1; the record must hold texels.
#pragma once
#include <cstdint>

#include "math/Vector3D.h"
#include "model/ModelRecords.h"

// The displacement of texel i of layer record `ref` of face `r`.
inline const Vector3D& DisplacementAt(const FaceRecord& r, const FaceLayerRef& ref, int32_t i) {
  (void)r;
  return ref.Texels[i].Displacement;
}

// Sets the displacement of texel i of record `ref` of face `r`.
inline void SetDisplacementAt(FaceRecord& r, FaceLayerRef& ref, int32_t i, const Vector3D& d) {
  (void)r;
  ref.Texels[i].Displacement = d;
}

// The displacement of texel i of record `ref` of face `r`, to be changed in place. It stays valid while the
// record and the face's samples are neither released nor replaced.
inline Vector3D& DisplacementToWrite(FaceRecord& r, FaceLayerRef& ref, int32_t i) {
  (void)r;
  return ref.Texels[i].Displacement;
}

// Gives record `ref` of face `r` the texels `texels` (n of them, made by new[] or carved) with the
// displacements `d` (n), releasing the texels it held.
inline void ReplaceLayerTexels(FaceRecord& r, FaceLayerRef& ref, LayerTexel* texels, const Vector3D* d, int64_t n) {
  (void)r;
  for (int64_t i = 0; i < n; ++i) texels[i].Displacement = d[i];
  ReleaseLayerTexels(ref.Texels);
  ref.Texels = texels;
}

// Sets every displacement of record `ref` of face `r` to its sample's position (the bottom layer of a face
// whose samples were just placed).
inline void SetDisplacementsToPositions(FaceRecord& r, FaceLayerRef& ref) {
  const int64_t n = int64_t(r.GridW) * r.GridH;
  for (int64_t i = 0; i < n; ++i) ref.Texels[i].Displacement = r.Samples[i].Pos;
}

// Sets every displacement of record `ref` of face `r` to zero.
inline void ClearDisplacements(FaceRecord& r, FaceLayerRef& ref) {
  const int64_t n = int64_t(r.GridW) * r.GridH;
  for (int64_t i = 0; i < n; ++i) ref.Texels[i].Displacement = Vector3D(0, 0, 0);
}

// To be called before the positions of face r's samples are written by anything but the composition (a
// working copy kept in them, a grid rebuilt or moved): its records keep the displacements they have now.
inline void KeepDisplacements(FaceRecord& r) { (void)r; }

// Gives record `to` of face r the displacements of record `from` of the same face.
inline void CopyDisplacements(FaceRecord& r, const FaceLayerRef& from, FaceLayerRef& to) {
  const int64_t n = int64_t(r.GridW) * r.GridH;
  for (int64_t i = 0; i < n; ++i) to.Texels[i].Displacement = from.Texels[i].Displacement;
}

// Sets the position of face r's sample i as the composition makes it: records whose displacements read as
// the positions keep the ones they have when the position changes.
inline void SetComposedPos(FaceRecord& r, int32_t i, const Vector3D& p) { r.Samples[i].Pos = p; }
