// Region collection: before a pen, a screen rectangle or a box changes the surface, the part of the model it
// can reach is gathered into three shared lists, which the region application (RegionApplication.h) and the
// surface modifiers read:
//   RegionFaces     faces to visit texel by texel, in the order reached;
//   RegionVertices  vertices whose positions are averaged again after an application;
//   RegionPoints    one record per reached vertex (position and normal in world units, pen distance).
//
// `CollectPenRegion` grows a patch outward from the face under the pen while faces lie within the pen's reach
// of the stroke segment, and returns the patch's weighted mean normal (the next `PenNormal`).
// `CollectRectRegion` takes every shown face whose screen bounds overlap a screen rectangle, and
// `CollectBoxRegion` every face of the spatial cells that meet a world box; both leave the vertices on the
// rim of the collected patch (and on open borders) out of `RegionVertices`, so they are never averaged.
//
// The vertex weight doubles as a tag while the pen region is grown: a weight of 2 or more means "already
// listed" (a listed vertex gets 3); every listed vertex leaves with weight 1.
//
// `VertexSnapshots` keeps, for the edit in progress, where each touched vertex was when the edit first
// reached it; the pen collection measures such vertices there, so a stroke that raises or sinks the surface
// does not move its own region. The applications add entries; `CommitTouchedVertices` empties it (and
// the model's clear), through `ResetVertexSnapshots`: the pen collection's vertex slots keep the entries'
// addresses for the edit and end with it.
//
// Every collection reads the model through `PenModel`; while that is null (the cursor off the model) the
// rectangle and box collections work on the one painted model, and the pen collection collects nothing.
// User-interface thread only. A wide pen region's faces are tested on the workers (platform/ParallelFor.h)
// level by level, and listed and numbered here in the walk's order, each level while the workers test the
// next: the lists, floats and numbers are the same for any number of workers.
#pragma once
#include <cstdint>
#include <vector>

#include "ClassEngine/DynArray.h"
#include "math/Vector3D.h"
#include "ClassEngine/unihash.h"

class AABoundBox;
class PolyMesh;
class Rct;
struct StrokeFaceSlot;

struct RegionPoint {
  int32_t Vertex = 0;       // vertex (position) record
  int32_t Corner = 0;       // the corner through which it was reached
  int32_t NormalIndex = 0;  // the corner's normal in the model's normal array
  Vector3D Position;        // world units (model position x the model's scale)
  Vector3D Normal;          // the model normal at NormalIndex
  float Distance = 0;       // distance from the pen (pen regions only; 0 otherwise)
  int32_t Slot = -1;        // the vertex's slot in the pen collection's vertex table (pen regions only)
};

extern DynArray<RegionPoint, 15> RegionPoints;
extern DynArray<int32_t, 15> RegionVertices;
extern DynArray<int32_t, 15> RegionFaces;

// A vertex as the current edit first found it: position in model units, its normal, and that normal again.
struct VertexSnapshot {
  Vector3D Position;
  Vector3D Normal;
  Vector3D NormalCopy;
};
extern UniHash<UniKey1, VertexSnapshot, 3517, 64, true> VertexSnapshots;

// Empties VertexSnapshots and ends the pen collection's vertex slots, which keep addresses into it.
void ResetVertexSnapshots();
// The snapshot of a region point's vertex, null when it has none; through the point's vertex slot when the
// last pen collection gave it one (a snapshot once found is kept there for the rest of the edit).
VertexSnapshot* FindRegionPointSnapshot(const RegionPoint& p);
// Asks the processor ahead for the vertex slot FindRegionPointSnapshot and AddRegionPointSnapshot read of a
// region point (a slot lies anywhere in the table, and a loop over the points waits for each otherwise).
void PrefetchRegionPointSlot(const RegionPoint& p);
// Adds the snapshot of a region point's vertex (which has none) and answers it.
VertexSnapshot* AddRegionPointSnapshot(const RegionPoint& p, const VertexSnapshot& s);
// Marks the cells of every region point's vertex for rebuilding (PolyMesh::InvalidateElementCells over
// RegionPoints), reading each vertex's cells from its vertex slot after the first time.
void InvalidateRegionPointCells(PolyMesh& m);
// The same marking in two steps, for a pass that spreads the reading over its workers: the cells of region
// points [begin, end) (PolyMesh's CellKeyT) appended to `cells`, each vertex's in the model's order, a cell
// met among the last few skipped; then each list's cells marked (marking only clears a flag, so lists may
// share cells and be marked in any order). Calls for ranges whose points name distinct vertices may run at
// once on several threads (each writes only its points' vertex slots), while nothing else changes the vertex
// slots or the model's cell tables. The cells marked are those InvalidateRegionPointCells marks over the
// same points, whatever ranges the points are listed in.
void ListRegionPointCells(PolyMesh& m, int32_t begin, int32_t end, std::vector<UniKey3<>>& cells);
void InvalidateListedCells(PolyMesh& m, const std::vector<UniKey3<>>& cells);

// When a wide pen region stops being spread: a wait of the walk for a worker still testing a level's faces
// of LongWait seconds or more is a worker put aside by the system; LongWaits of them in one collection tell
// of a busy machine, and that collection ends on the walking thread, as do the next FirstCollectionsAlone
// (the lists are the same either way). A spread collection busy again right after them doubles the count,
// up to CollectionsAlone; one that ends without being busy starts over: a passing hiccup (a worker put
// aside once) leaves a few frames walked alone rather than a whole stroke, and on a machine that stays busy
// the walk soon tries the workers only now and then. Tests set LongWait 0 to end every spread collection
// after its first LongWaits spread levels.
struct PenSpreadSettings {
  double LongWait = 0.002;
  int32_t LongWaits = 2;
  int32_t CollectionsAlone = 100;
  int32_t FirstCollectionsAlone = 8;
};
extern PenSpreadSettings PenSpreading;
// The workers the last pen collection could spread its wide levels over: 1 when it walked alone (a
// statistic for tests and benches).
extern int32_t PenCollectionWorkers;

// Collects the pen region of the current stroke segment; `normal` and the result receive its mean normal,
// (0, 1, 0) when the pen misses the model.
Vector3D CollectPenRegion(Vector3D& normal);
// Collects the shown faces under a screen rectangle (viewport pixels), then rebuilds the drawing-area
// buffers.
void CollectRectRegion(const Rct& rect);
// Collects every face (shown or hidden) of the spatial cells that meet a world-unit box.
void CollectBoxRegion(const AABoundBox& box);
// CollectBoxRegion for a stroke that visits the texels itself: RegionFaces into `faces`, and the touched
// flags of RegionVertices set (FinishRegionApplication clears them).
void CollectBoxRegionFaces(const AABoundBox& box, std::vector<int32_t>& faces);

// The stroke slot (model/StrokeSlots.h) of RegionFaces.Values[i] as the last pen collection found it on
// model `m`; null when the last collection was not a pen collection on `m`, RegionFaces changed since, or
// the model's slots ended since.
StrokeFaceSlot* RegionFaceSlot(const PolyMesh& m, int32_t i);
// The slots of all of RegionFaces (entry i for RegionFaces.Values[i]) when RegionFaceSlot has them, else
// null; valid while the model's slot generation is `generation` (set here) and RegionFaces is unchanged.
// Every entry is then the slot of its face: the pen collection lists a face with its slot, and a slot keeps
// naming its face while the generation lasts.
StrokeFaceSlot* const* RegionFaceSlots(const PolyMesh& m, uint32_t& generation);
// The `Faces` entries of RegionFaces.Values[i] (the closing repeat included) as the last pen collection read
// them, and their number in `n`; null (n = 0) when RegionFaceSlot has no slot for it.
const int32_t* RegionFaceCorners(int32_t i, int32_t& n);

// The sum of the normals of RegionPoints (zero without points); the tools' RegionNormalSum.
Vector3D RegionPointNormalSum();

// The model the region engine works on: `PenModel`, or the one painted model while it is null.
PolyMesh& RegionModel();

// Installed by the area masks: clears the area's curve and depth buffers and builds them again for the
// current area (done at the end of every rectangle collection). Null: there are no area buffers. A seam the
// tests replace; InstallPaintingServices fills it.
extern void (*RebuildAreaBuffers)();
