// UvMapper: the working copy of the painted model on which seams, clusters and new texture coordinates are
// prepared (the UV-mapping tool keeps one; the automatic unwrap at import builds a temporary one).
//
// Numbering: polygons and vertices are numbered as in the model. Every per-polygon list is closed: a polygon
// of n corners lists n + 1 entries, the first repeated at the end. An edge is its two vertex indices, the
// lower first; as a two-number key it hashes to bucket (low + 123761 x high) mod 3517.
//
// Tables (chained hashes of 3517 buckets; entries of one key keep their insertion order):
//   PolyVerts      polygon -> its vertex indices in corner order (n + 1)
//   PolyUVs        polygon -> indices into `UVs` in corner order; filled by the unwrap
//   VertNeighbours vertex -> every vertex sharing an edge with it, once
//   EdgePolys      edge -> the polygons having it, one entry per polygon edge
//   Seams          edge -> 1 per marking; marking again adds an entry, removing removes all of them
// Positions are the model's vertex positions times the model's scale (`PolyMesh::ViewScale`).
//
// Clusters: `Clusters` holds the user's seeds first (`UserSeeds` of them), then the automatic clusters.
// After every recluster a polygon's cluster id c >= 1 names entry c - 1, and the user's entries carry the ids
// 1, 2, ... in list order. A cluster owns its unwrap result (null while not unwrapped).
//
// Marks record (undo record 'CLMS' after its leading tag, and the tool's stored file), little-endian u32s:
//   'CLMS', user seed count, cluster count n, n x (seed polygon, cluster id),
//   seam block size s = 12 m + 4, m, m x (low vertex, high vertex, value) in the seam table's bucket order.
// A record is read only when it fits the mapper: counts within the bytes present, no more clusters than
// polygons and no more seeds than clusters, seed polygons within the polygons, ids within 1 .. n, seams
// (low < high) within the vertices, s = 12 m + 4; otherwise it is refused and the marks stay as they were. A first word other than 'CLMS' is followed directly by the seam
// block (no clusters).
//
// Single-threaded: everything here runs on the user-interface thread. The preview worker reads a copy
// (UnwrapJob.h); reclustering, clearing and every read or write of a marks record cancel it.
#pragma once
#include <cstdint>
#include <vector>

#include "ClassEngine/DynArray.h"
#include "math/Vector3D.h"
#include "ClassEngine/unihash.h"

class BinStream;
class ClusterSet;
struct LscmMesh;
class PolyMesh;
struct ClusterResult;
struct UnwrapJob;

constexpr uint32_t kMarksTag = 0x434C4D53;  // 'CLMS'

struct UvFace {
  int32_t Cluster = -1;  // 1-based cluster id, -1 for none
  Vector3D Normal;
  int32_t Axis = 0;      // dominant axis of the automatic seams (0 .. 5)
  float AreaRatio = 0;   // texture area over surface area, normalised over the cluster
};

struct UvRecord {
  int32_t Vertex = 0;
  float U = 0, V = 0;
};

// What the cursor is over; every index is -1 when not picked.
struct UvPick {
  Vector3D Point;           // hit point, zero when nothing was hit
  int32_t Vertex = -1;
  int32_t Polygon = -1;
  int32_t RayPolygon = -1;  // the polygon the ray hit, whatever was picked
  int32_t EdgeLow = -1, EdgeHigh = -1;
};

struct UvCluster {
  int32_t Seed = 0;                  // seed polygon
  int32_t Id = 0;
  ClusterResult* Result = nullptr;   // owned
};

// An edge of the loop lists; membership compares the 8 bytes as they stand (the pair's order counts).
struct UvEdge {
  int32_t A = 0, B = 0;
};

// One neighbour of a polygon across one of its edges.
struct UvNeighbour {
  int32_t Low = 0, High = 0, Polygon = 0;
};

using UvIntTable = UniHash<UniKey1, int32_t, 3517>;
using UvEdgeTable = UniHash<UniKey2<>, int32_t, 3517>;

class UvMapper {
 public:
  UvMapper();
  ~UvMapper();
  UvMapper(const UvMapper&) = delete;
  UvMapper& operator=(const UvMapper&) = delete;

  // Empties every table and list, deletes the cluster results, user seed count 0; the pick record stays.
  void Clear();
  // Copies the model's polygons and positions, finds the seams of its texture mapping (edges whose two
  // sides use different coordinates) and grows one automatic cluster per region they bound.
  void BuildFromModel(PolyMesh& model);

  int32_t PolygonCount() const { return Faces.GetAmount(); }
  int32_t VertexCount() const { return Positions.GetAmount(); }
  // The polygon's vertex list (n + 1 entries) into `out` (emptied first); answers its length.
  int32_t GetPolygon(int32_t polygon, DynArray<int32_t, 15>& out);

  Vector3D FaceCentre(int32_t polygon);
  Vector3D FaceNormal(int32_t polygon);
  void ComputeFaceNormals();
  float FaceInradius(int32_t polygon);
  void FaceNeighbours(int32_t polygon, DynArray<UvNeighbour, 15>& out);
  int32_t FaceAcrossEdge(int32_t polygon, int32_t low, int32_t high);

  // Every polygon's cluster id -1; the automatic clusters (after the user's) deleted with their results.
  void DropAutoClusters();
  void FreeClusterResults();
  // Flood fill of cluster ids from the polygons that have one, not crossing the given seams (none: no
  // limit); every region left without an id gets a new automatic cluster seeded at its lowest polygon.
  void GrowClusters(UvEdgeTable* seams);
  // Drops the automatic clusters, numbers the user's 1, 2, ... writing each id into its seed polygon, grows
  // the clusters over the seams and asks for new draw meshes.
  void Recluster();

  bool IsSeam(int32_t low, int32_t high);
  // Continues the edge a -> b across b: the neighbour of b straightest ahead, or -1 (b of odd valence when
  // not allowed, or another seam meeting b).
  int32_t NextLoopVertex(int32_t a, int32_t b, bool allowOddValence);
  // Appends (a, b) and the edges of its loop, up to `steps` further edges each way.
  void CollectLoop(int32_t a, int32_t b, DynArray<UvEdge, 15>& list, int32_t steps);

  // Picks under the screen point through the current camera (mirrored by the pen's mirror signs about the
  // symmetry centre while a mirrored pick runs). `model` decides which polygons are shown.
  UvPick Pick(float x, float y, bool pickVertex, bool pickEdge, bool pickPolygon, PolyMesh& model);
  // The same for a ray in drawing space (the mapper's positions).
  UvPick PickRay(const Vector3D& origin, const Vector3D& direction, bool pickVertex, bool pickEdge,
                 bool pickPolygon, PolyMesh& model);
  // The model's face-record-to-polygon table (one polygon per face record, -1 for none): a polygon is shown
  // when the last face record belonging to it is. Without a table every polygon counts as shown.
  void SetFacePolygons(const int32_t* facePolygon, int32_t faceCount);
  bool IsPolygonShown(int32_t polygon, PolyMesh& model);

  // One Catmull-Clark vertex pass over the positions; a vertex in no polygon keeps its position.
  void SmoothPositions();

  void WriteMarks(BinStream& out);
  // False, and the marks unchanged, for a record that does not fit the mapper (see the top of the file).
  bool ReadMarks(BinStream& in);

  // Makes the model's corners carry the new texture coordinates of `UVs` / `PolyUVs`.
  void WriteUVsToModel(PolyMesh& model);

  // ---- automatic unwrapping (UvMapperUnwrap.cpp) ----
  // Seams where the polygons' dominant axis changes; every cluster (the user's seeds too) grown anew.
  void AutoEdges();
  // Conformal unwrap of every cluster, packed and stored (`StorePackedUVs`); false when the packing found
  // no scale at which all islands fit (the layout is stored all the same).
  bool Unwrap();
  // Planar projection of every cluster along its polygons' axes, split where it overlaps itself, packed
  // and stored; false as for Unwrap.
  bool ProjectionUnwrap();
  // The fan triangles (first, j - 1, j) of every polygon into the allocated conformal mesh, tagged with the
  // polygon and seam bits 1, 2, 4 for the edges (first, j - 1), (j - 1, j), (j, first); each triangle's
  // cluster id appended to `groups`. Answers the largest cluster id (0 when none).
  int32_t FillLscmFaces(LscmMesh* mesh, std::vector<int32_t>& groups);
  // Replaces `UVs` and `PolyUVs` with the packed layout of the set.
  void StorePackedUVs(ClusterSet& set);
  // Flattens cluster c (1-based) on its own, as the preview worker does, on this thread: a new result (null
  // for a cluster without triangles), and the area ratios of its polygons written.
  ClusterResult* UnwrapCluster(int32_t c);

  // ---- new texture coordinates of the painted model (UvMapperApply.cpp) ----
  // Asks first (nothing without UV records, nothing on "Cancel"), then gives the model's face-record corners
  // the mapper's coordinates, one "Default" material, no undo history, and resamples its texel grids.
  void ApplyUV();

  // ---- data ----
  bool Rebuild = false;             // the tool's draw meshes must be made again
  DynArray<UvFace, 15> Faces;       // one per polygon
  UvIntTable PolyVerts;
  UvIntTable PolyUVs;
  UvIntTable VertNeighbours;
  DynArray<Vector3D, 15> Positions;
  DynArray<UvRecord, 15> UVs;
  UvEdgeTable EdgePolys;
  UvPick PickRecord;
  UvEdgeTable Seams;
  DynArray<UvCluster, 15> Clusters;
  int32_t UserSeeds = 0;
  DynArray<UvEdge, 15> LoopPreview;
  // The job of the preview worker whose result this mapper's marks feed (null: none).
  UnwrapJob* Job = nullptr;
  // Polygon -> the last face record belonging to it (empty: every polygon shown).
  DynArray<int32_t, 15> PolygonFace;

 private:
  // Flat copies of `PolyVerts` and of every polygon's neighbours (as FaceNeighbours lists them), made by
  // BuildFromModel, after which both tables stay as they are; while they do not match the polygon count the
  // tables are walked. The tables' chains grow long on big models, and the topology walks ask them per
  // polygon many times over.
  std::vector<int32_t> PolyStart, PolyList;
  std::vector<int32_t> NeighbourStart;
  std::vector<UvNeighbour> NeighbourList;
  bool HasPolygonCopy() const { return PolyStart.size() == size_t(Faces.GetAmount()) + 1; }
  bool HasNeighbourCopy() const { return NeighbourStart.size() == size_t(Faces.GetAmount()) + 1; }

  void DeleteResult(UvCluster& cluster);
  void CancelJobResult();
};

// Half the length of (b - a) x (c - a).
float TriangleArea3D(const Vector3D& a, const Vector3D& b, const Vector3D& c);
// The import's "FULL_UNWRAP": a temporary mapper clustered by the automatic seams, projected, packed and
// written into the model (smoothed first when `smooth`); the model is left with one material without
// texture, every corner's second coordinate pair equal to its new coordinate. False when the packing failed
// (the islands then stand in rows, see `ClusterSet::LayOutInRows`). Runs on the model as the import holds
// it before its refinement: a model with refined faces is refused (false, a warning in the log) and left as
// it was.
bool AutoUnwrapModel(PolyMesh& model, bool smooth);

// Deletes a cluster's unwrap result and its two arrays (null does nothing).
void DeleteClusterResult(ClusterResult* result);
