// Region application: walks every texel of every face of the region collected last (RegionCollection.h),
// describes it to a per-texel callback in a `StrokeTarget`, and lets the callback change the texel of the
// current layer. Afterwards the faces are recomposed from their layers, their normals and cells refreshed,
// and the vertex positions averaged again.
//
// Pen regions place each texel in the pen's frame around the stroke segment; rectangle regions weight each
// texel by the drawing-area mask. The symmetric forms apply once for the pen itself and then once for every
// mirror copy of the symmetry (between `MirrorPenState` and `RestorePenState`, collecting the copy's region
// in between); every application reseeds the random generator with `StrokeSeed`, so each copy draws the
// same random sequence.
//
// An edit runs from the first application after a commit to the next `CommitTouchedVertices`: each face is
// backed up for undo the first time an application touches it (`PolyMesh::TouchFaceLayer`), the touched
// vertices are remembered in `VertexSnapshots`, and the commit invalidates their cells and hands the
// backups to the undo store as one record (`PolyMesh::PushSurfaceUndo`).
//
// User-interface thread only (the application spreads its own work over the cores, see ApplyToPenRegion).
#pragma once
#include <cstdint>

#include "math/Vector3D.h"
#include "model/ModelRecords.h"
#include "tool_framework/PenMirror.h"
#include "ClassEngine/unihash.h"

class OneLayerInfo;
class PolyMesh;
class Rct;
struct LayerTexel;
struct StrokeContext;
struct SurfaceSample;
class Vector4D;

// The painting material's picture samples of the texels an application visits, taken for many texels in one
// call (SamplePictureAtPoints) the first time a callback asks: a callback that reads no picture costs
// nothing. The samples are the bytes one texel's own projection gives (PenTexels.h, MaterialSamples).
class StrokePictures {
 public:
  virtual ~StrokePictures() = default;
  // The sample of material image `slot` (in use in the stroke) at the texel the application is visiting;
  // false when that texel was not among those taken (the caller projects it alone).
  virtual bool Find(int32_t slot, Vector4D& out) = 0;
};

// What a per-texel callback is told about the texel it is called for.
struct StrokeTarget {
  int32_t GridX = 0;                  // column of the texel in the face's grid
  int32_t GridY = 0;                  // row
  int32_t Face = 0;
  SurfaceSample* Sample = nullptr;    // the face's composed sample at the texel
  const FaceRecord* Record = nullptr; // the face, for its base normals; null: the sample's is its Normal
  float* Freeze = nullptr;            // the face's freeze values (model/FreezeStore.h); null: all 0
  LayerTexel* Texel = nullptr;        // the texel of the current layer: the one a callback writes
  LayerTexel* BaseTexel = nullptr;    // the texel as saved for the stroke, or Texel when there is no saved copy
  OneLayerInfo* Layer = nullptr;      // the current layer
  float PenU = 0;                     // offset along the pen's X axis, in pen radii
  float PenV = 0;                     // offset along the pen's Y axis, in pen radii
  float StripU = 0;                   // along the strip: strip widths from the start of the stroke
  float StripV = 0;                   // across the strip, in strip half-widths
  Vector3D Normal;                    // the pen normal of the application; a callback may overwrite it
  Vector3D Position;                  // the texel's position without the current layer's relief (model units)
  // The values of the stroke the texel belongs to (StrokeContext.h), set by whoever walks the texels; the
  // pen texels read the pen state itself when it is null (a target filled by hand).
  const StrokeContext* Stroke = nullptr;
  // The application's picture samples (see StrokePictures), or null: each texel is projected alone.
  StrokePictures* Pictures = nullptr;

  // Normal and Position zero; Layer = the model's current layer (null when the model has none of that ID).
  // Stroke and Pictures are kept.
  void Init(PolyMesh& model);
};

// The displacement of the target's texel (the one a callback writes) and of its saved copy.
inline Vector3D& TargetDisplacement(const StrokeTarget& t) { return t.Texel->Displacement; }
inline const Vector3D& SavedDisplacement(const StrokeTarget& t) { return t.BaseTexel->Displacement; }

// The base normal of the target's sample (the normal relief rises along).
inline const Vector3D& TargetBaseNormal(const StrokeTarget& t) {
  return t.Record ? BaseNormalAt(*t.Record, *t.Sample) : t.Sample->Normal;
}

// The freeze value of the target's sample (0 while its face has none); a target filled by hand (no Record)
// reads Freeze's first value.
inline float TargetFreeze(const StrokeTarget& t) {
  return t.Freeze ? t.Freeze[t.Record ? t.Sample - t.Record->Samples : 0] : 0.0f;
}
// Writes the freeze value of the target's sample: a face without values gets them in `m` first (all 0), and
// the target keeps them; a 0 written to a face without values makes none.
void SetTargetFreeze(PolyMesh& m, StrokeTarget& t, float value);

// A per-texel callback: scale is the model's scale (world units per model unit); radius is the pen radius
// used for the texel and falloff that radius times the texel's weight in 0..1, both in model units. The
// results are summed per face into the face's stroke total.
using PenTexelCallback = float (*)(float scale, StrokeTarget* target, float radius, float falloff);

// Applies the callback to the pen region collected last. With touchLayer every face first gets its
// current-layer record and its undo backup.
//
// A callback allowed to run in parallel (below) has the region's faces spread over the cores: the faces'
// layer records and backups are taken first, in region order, then each face's texels are walked by one
// worker, in the face's own order, with the target set up for the face as the one-thread walk sets it; the
// composition and sample normals are spread too, and the vertex sums added in region order after, so the
// bytes are those of one thread. The region must be the pen collection's own (no face listed twice), and
// nothing else the texels reach may be one-thread state (no fill modulator, no screen-mapped picture).
void ApplyToPenRegion(PenTexelCallback callback, bool touchLayer);
// Texel callbacks that may run on several threads at once, each on faces of its own: a callback that
// writes only the texel it is called for and its own target, reads the stroke context, the target, its
// face's samples and what no application changes (pens, pictures, settings), and draws no random numbers.
// The pens' drawing and additive texels are such; their owners add others.
void AllowParallelTexelCallback(PenTexelCallback callback);
bool ParallelTexelCallback(PenTexelCallback callback);
// ApplyToPenRegion, then for every mirror copy: mirror the pen state, collect the copy's region, apply,
// restore the pen state.
void ApplyToPenRegionSymmetric(PenTexelCallback callback, bool touchLayer);
// The mirror copies a symmetric application makes, in order (PenHit.h, MirrorCopyIndices); topological
// symmetry (SymmetryKind -1) makes the one copy 1. Answers the count.
int32_t SymmetryCopies(int32_t out[7]);
// ForEachMirrorCopy over the copies a symmetric application makes (SymmetryCopies): `step` collects and
// applies for one copy.
template <class Step>
void ForEachSymmetryCopy(Step step) {
  int32_t copies[7];
  ForEachMirrorCopy(copies, SymmetryCopies(copies), step);
}
// Applies the callback to the region collected last by CollectRectRegion, each texel weighted by the
// drawing-area mask and (with IgnoreBackfaces) by how squarely it faces the view. `rect` and `unused` are
// not read here (the symmetric form collects each copy over `rect`).
void ApplyToRectRegion(PenTexelCallback callback, const Rct& rect, float unused, bool touchLayer);
void ApplyToRectRegionSymmetric(PenTexelCallback callback, const Rct& rect, float unused, bool touchLayer);

// The ending of every application, for strokes that visit the collected region's texels themselves (the
// curve stroke): the region's cells invalidated, its faces recomposed with their normals, the vertex sums
// turned back into averages (weights 1.0, touched flags clear).
void FinishRegionApplication();

// Ends a surface edit: the cells of the touched vertices are marked for rebuilding, VertexSnapshots is
// emptied, and the model's pending face backups become one undo record (even while PenModel is null).
void CommitTouchedVertices();
// Writes the texels saved since the start of the stroke back into their faces (the preview pen mode).
void RevertToStrokeBackups();
// Frees every buffer of CachedBuffers and empties it.
void ClearCachedBuffers();

// Incremented by every application; the model resets it when it is emptied or loaded.
extern int32_t SurfaceEditCount;
// Callback calls per millisecond of the last application that made any (a statistic).
extern int32_t TexelsPerMs;
// The threads the last pen application walked its texels on (1: the calling thread alone; a statistic).
extern int32_t ApplicationWorkers;
// The faces of the last pen application left as they were composed before (none of their texels changed
// and nothing else their composition reads did; a statistic).
extern int32_t KeptCompositions;
// Wall time in ms of the region applications' phases, added up by every application that walks on the
// workers (a statistic the benchmarks read and clear): the calling thread's preparation before the texel walk,
// the walk with the composition, the sample normals, the corner sums added in region order, the ending (which
// the workers do with the corner sums: counted among them).
struct ApplicationPhaseTimes {
  double Prepare = 0, Walk = 0, Normals = 0, CornerSums = 0, Ending = 0;
};
extern ApplicationPhaseTimes ApplicationPhases;
// Heap buffers (malloc) of the sculpting engine by an integer key; freed by ClearCachedBuffers.
extern UniHash<UniKey1, void*, 3517> CachedBuffers;

// ---- hooks filled by the parts that own what the application reads ----

// Installed by the main window: shows "PAINT_INVIS_LAYER" for 2000 ms. Null: the warning is logged.
extern void (*InvisibleLayerWarning)();
// How close a world point lies to the nearest visible surface of the area's depth buffer (AreaZChecker,
// tool_framework/AreaMasks.h), 0..1; 1 while the buffer is not built (no depth limit).
float AreaDepthFalloffAt(const Vector3D& worldPoint);
