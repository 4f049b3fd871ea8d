// Free operations on a painted model that the import and the bake share.
#pragma once
#include "ClassEngine/DynArray.h"
#include <cstdint>

#include "math/AABoundBox.h"
#include "math/Vector3D.h"

class PolyMesh;
namespace comms {
class cMesh;
}

// Mesh files (OBJ, FBX, and LWO once its reader has turned its z) are right-handed with y up, and their
// faces run counter-clockwise seen from the front. The model is right-handed with z up, and its faces run
// clockwise seen from the front: that side is where its normals point, where the pens paint and what the
// device draws. Exchanging y and z takes one to the other: a mirror, so it turns y up into z up and the
// winding with it, without reordering any corner. It is its own inverse: the export exchanges the axes back
// and writes the file's own faces, corners and texture coordinates. Positions, normals and tangent frames.
void ExchangeFileAxes(comms::cMesh& mesh);

// Puts the vertices that existed before a pass (the first saved.GetAmount() ones) back at their saved
// positions and moves every newer point by the weighted mean displacement of its parents (weights squared).
void ApplyPreservedPositions(PolyMesh& model, const DynArray<Vector3D, 15>& saved);
// True when the model's texture coordinates cannot be painted on as they are (outside 0..1, or more than
// 10 texel overlaps on a 512 x 512 raster).
bool IsUvLayoutUnusable(PolyMesh& model);
// The most corners one imported polygon may have. Every refinement pass turns an n-sided face into n quads
// and the face's corners are walked per edge, so one polygon of tens of thousands of corners would stall
// the import for minutes and build a model no one can paint; such a mesh is refused with a message.
constexpr int32_t kMaxImportPolygonCorners = 1024;
// The sizes of model the painting works for: the length of the bounding-box diagonal in the file's units.
// The model is refined, sampled and shaded in 32-bit floats with squared lengths (normals from cross
// products of short edges), so a model far larger overflows and one far smaller underflows to zero: its
// view would stay empty or flat grey and its paint would land nowhere. Such a mesh is refused with a
// message that names its size and asks for it scaled; the bounds keep a wide margin to where it breaks.
constexpr double kMinImportDiagonal = 1e-4;
constexpr double kMaxImportDiagonal = 1e11;
// The diagonal of the box, computed in double (its float length overflows long before the box does);
// infinite or NaN when a corner is.
double BoxDiagonal(const AABoundBox& box);
// The corner count of the mesh's largest polygon, 0 for none. The polygon stream is read header by header
// (each header's Degree corner records follow it); a header that does not fit stops the walk.
int32_t LargestPolygonCorners(const comms::cMesh& mesh);
// The number of regular refinement passes: the smallest p with (faces + 1) x 4^p >= limit, at least 1 when
// some face is not a quad.
int32_t ImportPassCount(PolyMesh& model, int32_t limit);
// The mesh resolution (millions of samples, within the options' 0.3 .. 20) the import proposes for `model`
// as read from the file, painted into render textures of texW x texH: about one sample per 2 x 2 texels
// (finer samples would not show in the textures), at most kInteractiveSamples so that the view and the
// pens keep interactive rates, and never below what the model refined to the proposed limit
// (`ProposedRefinementLimit` of that texture resolution) holds anyway (every refined face gets at least
// 2 x 2 samples).
constexpr int32_t kInteractiveSamples = 1000000;
float DefaultMeshResolution(PolyMesh& model, int32_t texW, int32_t texH);
// The refinement's face limit for the passes of the import (`ImportPassCount`): 35000, 30000 for a model of
// one face.
int32_t ImportRefinementLimit(PolyMesh& model);
// The face limit the import proposes with its proposed resolution: enough faces that each holds about
// kSamplesPerRefinedFace samples of `meshResolution` (millions), never more than `ImportRefinementLimit`. The
// view draws every face of the model each frame, so a small mesh refined to the full limit would cost the
// frame rate without showing more than its samples do; a smooth patch per face keeps the surface round.
constexpr int32_t kSamplesPerRefinedFace = 256;
int32_t ProposedRefinementLimit(PolyMesh& model, float meshResolution);
// The grid of a quad whose texture sides measure sideS and sideT at sample spacing `spacing`: at least 2 per
// side, reduced to at most 16000 samples keeping its proportion, each side capped at 65535.
void GridSizeFor(float sideS, float sideT, float spacing, int32_t& W, int32_t& H);
// Smoothing passes after resampling from `old` to `budget` samples: trunc(sqrt(budget / old) - 1) with the
// integer quotient, at least 0 (x4 gives 1, x16 gives 3, downsampling none).
int32_t ResizeSmoothingPasses(int64_t budget, int32_t old);
