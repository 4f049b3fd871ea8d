// PolyMesh: the painted model, the one mesh document the user paints.
//
// What it holds: the imported polygon mesh (materials, sub-objects, vertex maps), its refinement into quads,
// every quad's grid of surface samples, per layer a grid of texels, and the tables that tie faces, corners,
// edges, spatial cells and layers together. The process has one global instance (`GetPolyMesh`); texture
// baking builds a second, temporary one. Everything runs on the user-interface thread.
//
// Corner lists: `Faces` and `PolyCorners` list a face's corners in order followed by its first corner again
// (a quad has five entries). Edges are consecutive pairs; fans and averages skip the repeated entry; the
// document keeps the order.
//
// Spaces: positions are in model space; drawing space is model space times `ViewScale` (ray picking, cell
// boxes, the world matrix). Cell keys are computed in model space.
//
// The operations are spread over one file per concern: PolyMesh.cpp (lifecycle and small operations),
// PolyMeshBuild.cpp (building from an exchange mesh), PolyMeshNormals.cpp, PolyMeshSmooth.cpp,
// PolyMeshTopology.cpp (corners and subdivision), PolyMeshTessellate.cpp, PolyMeshGrids.cpp (texel grids),
// PolyMeshSampling.cpp, PolyMeshCells.cpp (cells and picking), PolyMeshRender.cpp, PolyMeshImport.cpp,
// PolyMeshDocument.cpp, PolyMeshOverlay.cpp, PolyMeshLayers.cpp (the layer records the model needs),
// PolyMeshBackups.cpp (surface backups, SurfaceBackups.h), PolyMeshResample.cpp, PolyMeshColorImport.cpp.
// Beside the model: PixStorage (stored surface texels) and SeamLinks (texel links across seams).
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ClassEngine/ClassArray.h"
#include "ClassEngine/DynArray.h"
#include "ClassEngine/ValueTypes.h"
#include "math/AABoundBox.h"
#include "math/Sphere.h"
#include "math/Vector3D.h"
#include "model/FaceBackupPins.h"
#include "model/CornerArray.h"
#include "model/CornerParentList.h"
#include "model/FreezeStore.h"
#include "model/ModelDescriptions.h"
#include "model/ModelRecords.h"
#include "model/RasterOp.h"
#include "ClassEngine/unihash.h"
#include "model/CornerTable.h"
#include "model/EdgeFaceTable.h"
#include "model/KeyLists.h"
#include "model/RenderCellFaceLists.h"

namespace comms {
class cMesh;
}
class BinStream;
class CellPickIndex;
class StrokeSlots;
struct StrokeFaceSlot;
class RastPN;
struct RenderCell;
struct OneBackupItem;
class TexImage;

using CellKeyT = UniKey3<>;
using VertexKinds = DynArray<uint8_t, 15>;

// The address of one surface sample resolved across face borders.
struct SampleRef {
  SurfaceSample* Sample = nullptr;
  int32_t X = 0, Y = 0;
  int32_t Face = 0;
  int32_t W = 0, H = 0;
};

// The cursor state of the view ray.
struct CursorState {
  Vector3D Point;
  int32_t Face = 0;
  bool Hit = false;
};

class PolyMesh {
 public:
  PolyMesh();
  ~PolyMesh();
  PolyMesh(const PolyMesh&) = delete;
  PolyMesh& operator=(const PolyMesh&) = delete;

  // ---- lifecycle and small operations (PolyMesh.cpp) ----
  void Clear(bool keepTools);
  int32_t AddVertex(const Vector3D& pos);
  int32_t AddNormal(const Vector3D& n);
  int32_t AddCorner(const CornerRecord& c);
  void AddFaceCorner(int32_t face, int32_t corner);
  // Holds `Faces` and `PolyCorners` flat (CornerTable.h): the end of an open, after which they are only read
  // until the first change of a face. Lists the flat form cannot hold stay as they are.
  void FreezeCornerLists();
  void AddFaceEdges(int32_t face);
  // The same for a face whose `Faces` entries are given (as GatherFaceCorners lists them).
  void AddFaceEdges(int32_t face, const int32_t* corners, int32_t n);
  // The `Faces` entries of faces 0 .. faces - 1 in one walk of the table, each face's in the order a walk of
  // its key gives them: face f has List[Start[f]] .. List[Start[f + 1] - 1]. Bulk passes over every face use
  // it instead of walking the face's chain once per face.
  struct FaceCornerLists {
    std::vector<int32_t> Start, List;
    const int32_t* Of(int32_t f) const { return List.data() + Start[size_t(f)]; }
    int32_t Count(int32_t f) const { return Start[size_t(f) + 1] - Start[size_t(f)]; }
    // As GetFaceCorners: appends the face's corners without the closing repeat, answers their number.
    int32_t Get(int32_t f, DynArray<int32_t, 15>& list) const {
      const int32_t n = Count(f);
      for (int32_t i = 0; i + 1 < n; ++i) list.Add(Of(f)[i]);
      return n > 0 ? n - 1 : 0;
    }
  };
  void GatherFaceCorners(FaceCornerLists& out, int32_t faces);
  void RemoveFaceEdges(int32_t face);
  Sphere GetFaceSphere(int32_t face);
  void UpdateSymmetryMap();
  int32_t GetSymmetryPartner(int32_t face);
  int32_t GetSymmetryPartnerInv(int32_t face);
  // Number of entries of a face in `Faces` (5 for a quad).
  int32_t CountFaceEntries(int32_t face);
  // The n-th `Faces` entry of a face; -1 when missing.
  int32_t FaceEntry(int32_t face, int32_t n);
  // Swaps the whole content of two models (the loader and the import build into a second model).
  void SwapContent(PolyMesh& other);

  // ---- layer records (PolyMeshLayers.cpp) ----
  // Layer IDs lie in 0 ... kMaxLayerId: the document and the undo records refuse any other, so no layer
  // may be given one.
  static constexpr int32_t kMaxLayerId = 65535;
  // Appends a layer on top of the list and returns its ID: one above the highest, or, once that would pass
  // kMaxLayerId, the lowest free ID above the base layer's. -1, with nothing added, when every ID is taken.
  int32_t NewLayer(bool makeCurrent);
  OneLayerInfo* FindOrAddLayer(int32_t layerId);
  // The layer of the list a face record of `layerId` belongs to: the first entry of that ID, null when the
  // list has none. Found through the slot table (a few reads), so a face's composition can ask it for each
  // of its records: the records carry the ID alone.
  OneLayerInfo* LayerOfId(int32_t layerId) const {
    if (layerId >= 0 && layerId < LayerSlotById.GetAmount() && !LayerIdsRepeat) {
      const int32_t slot = LayerSlotById.Values[layerId];
      if (slot > 0 && slot <= Layers.GetAmount()) {
        OneLayerInfo* L = Layers.Values[slot - 1];
        if (L && L->LayerID == layerId) return L;
      }
    }
    return FindLayer(layerId);
  }
  // The same by a walk of the list.
  OneLayerInfo* FindLayer(int32_t layerId) const;
  FaceLayerRef* GetFaceLayerData(int32_t face, int32_t layerId, bool create);
  // Adds the face's record of the layer (which it must not have yet) with the given buffer of GridW x GridH
  // texels, each coloured as the face's sample, at its place in the stacking order; as GetFaceLayerData
  // creating one, from a buffer the caller made (carved with the face's other buffers, FaceBuffers.h). Null
  // when the face's list cannot take the record: the buffer is then released.
  FaceLayerRef* AddFaceLayerRecord(int32_t face, int32_t layerId, LayerTexel* texels, int32_t room = 0);
  FaceLayerRef* GetFaceCurrentLayerData(int32_t face, bool create);
  void ComposeFaceLayers(int32_t face);
  void RebuildLayerSlots();
  // Every face with texels in the layer: its corner vertices' cells invalidated, marked dirty, recomposed.
  void RefreshFacesWithFlags(int32_t layerId);
  // The same, then those faces' normals updated and every vertex's position and normal settled: what a
  // change of the layer's texels or settings (its visibility, depth, order) needs for the relief to follow.
  void RefreshLayerFaces(int32_t layerId);
  // Removes the face's first record of the layer and frees its texels; false when the face has none.
  bool RemoveFaceLayerRecord(int32_t face, int32_t layerId);

  // ---- surface backups (PolyMeshBackups.cpp, SurfaceBackups.h) ----
  // With `record` given, also answers the record the face is painted relative to (as
  // TouchFaceLayerUnfilled does, FaceBackupFill.h).
  void TouchFaceLayer(int32_t face, FaceLayerTexels** record = nullptr);
  void SaveFaceBackup(int32_t face, FaceLayerTexels& record);
  void BackupLayerFace(int32_t layerId, int32_t face, bool withNeighbours);
  LayerTexel* FindFaceLayer(int32_t face);
  void ClearBackups();

  // ---- stroke slots (PolyMeshStrokeSlots.cpp, StrokeSlots.h) ----
  // The slot of a face in the edit in progress, made with its corner part when the face has none; null for
  // a face outside the model.
  StrokeFaceSlot* StrokeSlotOf(int32_t face);
  // Fills the corner part of a slot for `face` as StrokeSlotOf does: the face table's entries (closing repeat
  // included) and the first four corners' vertices and normals. A list longer than the slot holds goes to
  // the end of `more` (MoreAt names where); without `more`, such a list answers false.
  bool FillStrokeSlotCorners(StrokeFaceSlot& s, int32_t face, std::vector<int32_t>* more);
  // Ends every slot (StrokeSlots.h says when); the slot buffers stay for the next edit.
  void DropStrokeSlots();
  // Ends the slots when the model's counts changed since the last check (a change made directly on the
  // tables); the pen collection checks before it reads any.
  void CheckStrokeSlots();
  // True while the model's counts are those the slots were last checked at (CheckStrokeSlots keeps them).
  bool StrokeSlotsCurrent() const;
  // The faces' corners change: the stroke slots and the pick index end.
  void FacesChanged();

  // ---- resampling and colour import (PolyMeshResample.cpp, PolyMeshColorImport.cpp) ----
  void Resize(int32_t budget, int32_t renderW, int32_t renderH);
  void ImportColorTexture(int32_t textureId, bool importedMapping);
  // The same from an image already copied (ImportColorTexture copies the texture and calls it).
  void ImportColorImage(const TexImage& image, bool importedMapping);

  // ---- building from an exchange mesh (PolyMeshBuild.cpp) ----
  void ImportMaterials(comms::cMesh& mesh, const char* defaultName, bool* texCoordsMissing);
  void SelectFirstTexturedMaterial();

  // ---- normals and smoothing (PolyMeshNormals.cpp, PolyMeshSmooth.cpp) ----
  void ComputeVertexNormals();
  void BuildSmoothGroups(float limitAngleDegrees);
  void SmoothSubdivided(const VertexKinds& kinds);
  void SmoothTessellated();

  // ---- corners and subdivision (PolyMeshTopology.cpp) ----
  int32_t GetFaceCorners(int32_t face, DynArray<int32_t, 15>& list);
  char* DescribeCorner(int32_t corner);
  void SplitEdge(int32_t a, int32_t b, bool curved, VertexKinds& kinds);
  void SubdivideFace(int32_t face, bool curved, VertexKinds& kinds);
  // Sizes the vertex, normal, corner, face and parentage arrays once for a pass of SubdivideFace over every
  // face, rather than letting them grow (and copy, and touch fresh memory) step by step. Answers the
  // vertex count the pass can reach (what a vertex-kind list for it may reserve).
  int32_t ReserveSubdivisionPass();
  int32_t CheckTopology();
  int32_t CountBorderEdges();
  void ComputeSideMasks();
  void ApplySubObjectVisibility();
  bool IsCleanManifold();

  // ---- tessellation (PolyMeshTessellate.cpp) ----
  void BuildTopology(float step, bool curved);

  // ---- texel grids (PolyMeshGrids.cpp) ----
  // `dropEdgeIndex`: the edge table is let go once the grids' neighbours are found (the open's build, whose
  // later steps read no edge), before the samples are made; when it cannot be, its key index is freed.
  void BuildTexelGrids(int32_t targetSamples, bool smooth, bool dropEdgeIndex = false);

  // ---- surface sampling (PolyMeshSampling.cpp) ----
  SampleRef GetCellSamples(int32_t face, int32_t x, int32_t y);
  // GetCellSamples with the strictness given instead of read from StrictSampling.
  SampleRef GetCellSamples(int32_t face, int32_t x, int32_t y, bool strict);
  // The sample's normal from its four neighbours' composed positions (a strict look-up across the sides:
  // a missing neighbour counts as the sample itself). Writes only r.Sample's normal and no shared state,
  // so samples may be done on several threads at once.
  void UpdateSampleNormal(const SampleRef& r);
  void GetTangentFrame(const SampleRef& r, Vector3D& tangent, Vector3D& normal, Vector3D& binormal);
  void AverageSamples(int32_t face, int32_t x, int32_t y, int32_t r, Vector3D& pos, Vector3D& normal);
  Vector3D SampleSurface(int32_t face, int32_t x, int32_t y, int32_t r, Vector3D* normal, Vector4D* color,
                         float& weight);
  // The bilinear surface point and (not normalised) normal at face parameters u, v in 0..1 across the grid,
  // continuous across face sides. The first operation of the face sampling that the export extends.
  void InterpolatePoint(int32_t face, float u, float v, Vector3D& position, Vector3D& vector);
  // The four grid points around face parameters u, v (P00, P10, P01, P11 with X = w u - 0.5, Y = h v - 0.5)
  // and the fractions; a missing point takes the nearest existing one. False when none exists.
  struct BilinearCell {
    SampleRef s[4];
    float fx = 0, fy = 0;
    template <class T>
    T Blend(const T& q00, const T& q10, const T& q01, const T& q11) const {
      return q00 + (q10 - q00) * fx + (q01 - q00) * fy + (q00 + q11 - q10 - q01) * (fx * fy);
    }
  };
  bool GetBilinearCell(int32_t face, float u, float v, BilinearCell& cell);

  // ---- export reads (PolyMeshExport.cpp) ----
  // Rasterise one face into texture space through `r` (its colour target chosen by the caller; keep one
  // `r` for all faces of an image). `sourceUV` takes the corners' imported texture coordinates.
  void RasterizeFaceTexels(int32_t face, Vector3D* positionTarget, Vector3D* normalTarget, RastPN& r,
                           bool sourceUV, bool tangentSpace);
  // One face's displacement in a layer (along the samples' base normals) into a float map.
  void RasterizeFaceDisplacement(int32_t face, float* map, int32_t layerId, RastPN& r, bool sourceUV);
  // The same with the corner scalars of `value` (given each cell sample); `clampPriority` clamps the face's
  // priority to 0..1e30 as the colour maps do.
  using SampleScalarFn = float (*)(void* context, const SampleRef& sample);
  void RasterizeFaceScalars(int32_t face, float* map, RastPN& r, bool sourceUV, SampleScalarFn value, void* context,
                            bool clampPriority);
  // Bilinear reads of a face at u, v in 0..1, continuous across its sides.
  Vector3D GetGridPoint(int32_t face, float u, float v);
  Vector3D GetGridNormal(int32_t face, float u, float v);
  Vector3D InterpolateNormal(int32_t face, float u, float v);
  // The layer-0 vector there (creates a missing layer-0 record).
  Vector3D GetBaseLayerGridPoint(int32_t face, float u, float v);
  Vector3D AverageGridSamples(int32_t face, int32_t i, int32_t j);
  // One record per model vertex for vertex map k, carried over the subdivision parentage.
  void GetVertexMapValues(std::vector<VMapValue>& values, int32_t k);

  // ---- cells and picking (PolyMeshCells.cpp) ----
  void RebuildCells();
  // Marks one cell's box and its render cell for rebuilding.
  void InvalidateCell(const CellKeyT& key);
  void InvalidateElementCells(uint32_t vertex);
  // The same for `count` vertices read `stride` bytes apart from `first` (a field of an array of records):
  // neighbouring vertices share their cells, so each cell is looked up once per call.
  void InvalidateElementCells(const int32_t* first, int32_t count, size_t stride);
  void MarkFaceDirty(int32_t face);
  int32_t MarkAllFacesDirty();
  Vector3D PickRay(const Vector3D& o, const Vector3D& d, int32_t& face, float* fuv);
  Vector3D PickRayFromBehind(const Vector3D& o, const Vector3D& d, int32_t& face, float* fuv);
  bool FindFaceHit(const Vector3D& o, const Vector3D& d, Vector3D& hit, int32_t face, float* fuv);
  bool FindNearestFaceHit(const Vector3D& o, const Vector3D& d, Vector3D& hit, int32_t& face, float* fuv,
                          const DynArray<int32_t, 15>& faces);
  // The view ray through a viewport pixel; see PolyMeshCells.cpp for the jitter.
  CursorState UpdateCursorHit(CursorState& out);
  // Remakes the box of the cell at `index` of CellBoxes: its vertices' current positions in drawing units,
  // widened by 10 on every side, marked current and reported to the pick index.
  void RemakeCellBox(int32_t index);
  // Remakes every cell box a change made stale (what the cursor update does before it picks); answers how
  // many were remade.
  int32_t RefreshStaleCellBoxes();
  CellKeyT FaceCellKey(int32_t face);
  // The key of the cell the cell table lists face `face` in (0, 0, 0 for a face it lists in none). A
  // subdivision asks it for every face it splits: the faces' cells are gathered from the table once
  // (ListedCells) and kept until the cells are built again.
  CellKeyT ListedCellKey(int32_t face);
  // Lists face `child` (just made) in the cell and render cell `parent` is listed in, after their faces.
  void ListInParentCell(int32_t child, int32_t parent);

  // Ends the surface undo step of the edit just finished / undoes the last step (the tool framework's).
  void PushSurfaceUndo();

  // ---- rendering (PolyMeshRender.cpp) ----
  void BuildCellMesh(const CellKeyT& key);
  void UpdateCell(RenderCell* cell);
  void RefreshCells();
  void UpdatePendingCells();
  void DrawCells();
  bool CreateRenderTargets();
  // Clears the normals target, then the colours target, to colour 0 (after the surface was replaced).
  void ClearRenderTargetPair();
  void Render(bool normalsOnly);
  // The texture-space pass into both targets over every face, as MarkAllFacesDirty and Render(false) draw
  // it from an empty dirty list (the same faces in the same order), without listing the faces first.
  void RenderEveryFace();
  void UpdateFaceNormals(int32_t face, bool copyToBase);
  // UpdateFaceNormals in two steps, for faces done on several threads. The first sets the face's sample
  // normals (with copyToBase its base normals too) and answers what its corners add; it writes only the
  // face's own samples and reads its neighbours' composed positions, so faces may run at once after every
  // face they read is composed. The second adds those sums into the corner vertices, in the order the
  // single-step form does (the float sums depend on it); nothing when the face has no samples.
  struct FaceNormalSums {
    bool Valid = false;  // the face has samples
    Vector3D Pos[4], Normal[4];
  };
  // With the face's stroke slot given (null: none), the samples beyond its sides are read from the slot's
  // rim (made at the first call); the slot belongs to the face's worker like the face's samples.
  void UpdateFaceSampleNormals(int32_t face, bool copyToBase, FaceNormalSums& sums, StrokeFaceSlot* slot = nullptr);
  void AddFaceNormalSums(const StrokeFaceSlot& slot, const FaceNormalSums& sums);
  // The same with the face's `Faces` entries given (as GatherFaceCorners lists them).
  void UpdateFaceNormals(int32_t face, bool copyToBase, const int32_t* corners, int32_t n);
  // Draws one face's texture-space grid into the given vertex/index arrays (the batch); exposed for tests.
  // Answers false for a face that is not drawn (no grid, not a quad).
  bool BuildFaceTexels(int32_t face, DynArray<uint8_t, 15>& vertices, DynArray<uint16_t, 15>& indices,
                       int32_t& vertexCount);

  // ---- import and document (PolyMeshImport.cpp, PolyMeshDocument.cpp) ----
  bool ImportMesh(const char* path);
  // True when the model was saved; on failure a message says why and the old file is unchanged.
  bool SaveDocument(const char* path);
  // The same for a copy of the work (autosave, crash recovery): the "changed since saved" state stays.
  bool SaveDocumentCopy(const char* path);
  // Saves the copy "UserData\autosave.mvn" (the timed autosave; "UserData\autosave_2.mvn" when the open
  // document is that file), making the folder when missing; while the work is unsaved the copy is recorded
  // as holding it (see RecoveryCopies.h).
  bool SaveAutosave();
  // True when the document was read; on failure a message says why and the open model is unchanged.
  bool LoadDocument(const char* path);
  // The document's bytes (no tool blocks); false when the model cannot be stored.
  bool WriteDocument(BinStream& out, std::string* error);
  // Reads a document from memory into this (empty) model without a device or tools; false with the reason.
  // Tool blocks are collected in `toolBlocks` (tag, bytes) when given.
  bool ReadDocument(const uint8_t* data, int64_t size, const char* path, std::string* error,
                    std::vector<std::pair<uint32_t, std::vector<uint8_t>>>* toolBlocks);
  // After a successful read: normals, cells and drawing (with a device).
  void FinishLoadedDocument();

  // ---- polygon overlay (PolyMeshOverlay.cpp) ----
  void DrawOverlay(bool currentShape);
  // The immediate lines the overlay draws with `ShowPolyEdges` (pairs of corner indices); for tests.
  void CollectOverlayEdges(DynArray<int32_t, 15>& pairs);

  // ---- members, in declaration order ----
  ClassArray<OneMaterial> Materials;
  ClassArray<OneSubObject> SubObjects;
  int32_t WhiteTexId = -1;
  TexBuffer GreyTexture;
  _str FileName;
  int32_t CurrentMaterial = 0;
  int32_t RenderTexW = 0, RenderTexH = 0;
  int32_t NormalsRT = -1;
  int32_t ColorsRT = -1;
  int32_t TotalSamples = 0;
  Vector3D Origin;
  DynArray<Vector3D, 15> OrigPositions;
  DynArray<VertexRecord, 15> Vertices;
  DynArray<Vector3D, 15> Normals;
  CornerArray Corners;  // with the corners' tangent frames and imported coordinates beside them (CornerArray.h)
  FaceRecordArray FaceRecords;
  // Each face's export weight (the sum of what strokes gave its texels; the export ranks the faces that share
  // texture space by it), by face number. Not in the records: nearly every face of an open weighs 0, so the
  // array is made when a face first gets a weight (as long as FaceRecords then), and a face past its end
  // weighs 0.
  std::vector<float> ExportCoefs;
  float ExportCoefOf(int32_t f) const { return size_t(f) < ExportCoefs.size() ? ExportCoefs[size_t(f)] : 0.0f; }
  void SetExportCoef(int32_t f, float value);
  // ExportCoefs made as long as FaceRecords: a stroke's workers add to the weights of many faces at once.
  void HoldExportCoefs();
  // The samples' freeze mask values by face (FreezeStore.h): empty until something is frozen.
  FreezeStore FreezeValues;
  // Packed (CornerParentList.h): read a record by value.
  CornerParentList CornerParents;
  UniHash<UniKey1, VMapValue, 3517> VertexMapValues;
  ClassArray<VMapType> VMapTypes;
  DynArray<int32_t, 15> SymmPartner;
  DynArray<int32_t, 15> SymmPartnerInv;
  // Both held flat (read-only, a third of the memory or less) from the end of an open until their first change
  // (CornerTable.h).
  CornerTable Faces;
  PolygonCornerTable PolyCorners;
  UniHash<UniKey1, int32_t, 47993, 64, true> DirtyFaces;
  // A model's edges by vertex pair, each with its faces: packed (12 bytes an entry) while vertex and face
  // numbers stay below the packed limits, plain past them. The open lets it go once the grids are made; the
  // next use makes it again from the faces (EdgeFaceTable.h).
  EdgeFaceTable EdgeFaces{*this};
  // The cell tables are made whole by RebuildCells, as lists end to end (KeyLists.h): a cell's faces and a
  // cell's vertices in the order the faces come, a vertex's cells in the order it meets them; a render cell
  // keeps its cells and reads its faces through theirs (RenderCellFaceLists.h). The stroke invalidates the
  // cells of every vertex it reaches, one lookup per vertex and frame: a vertex's cells are found by its
  // number.
  KeyLists<CellKeyT, int32_t, false> CellFaces;
  UniHash<CellKeyT, CellBox, 4093> CellBoxes;
  // Each face's cell in CellFaces, gathered when ListedCellKey is first asked and kept until the cells are
  // built again or the model is cleared: the number of its key in Keys, -1 for a face listed in none. The
  // face records carry no cell: only a subdivision after the cells are built asks for it.
  struct ListedCellTable {
    std::vector<CellKeyT> Keys;
    std::vector<int32_t> Of;
    bool Made = false;
  };
  ListedCellTable ListedCells;
  KeyLists<UniKey1, CellKeyT, true, true> VertexCells;
  // Read only by the walk that remakes a cell's box: its vertex numbers kept as differences (KeyLists.h).
  KeyLists<CellKeyT, int32_t, false, false, true> CellVertices;
  RenderCellFaceLists<CellKeyT> RenderCellFaces{CellFaces};
  UniHash<CellKeyT, int32_t, 47993> RenderCellKeys;
  UniHash<CellKeyT, RenderCell*, 3517> RenderCells;
  // The cells and faces a pick along a ray meets (CellPickIndex.h); RebuildCells and any change of the
  // faces end it.
  std::unique_ptr<CellPickIndex> PickIndex;
  AABoundBox Bounds;
  float CellSize = 1.0f;
  float ViewScale = 1.0f;
  Vector3D CursorPoint;
  int32_t CursorFace = 0;
  bool CursorHit = false;
  DynArray<OneBackupItem*, 15> Backups;
  // Indexed: every face a stroke visits looks up its backup once or twice per frame.
  UniHash<UniKey2<>, FaceLayerTexels*, 3517, 64, true> FaceLayerBackups;
  // The faces pinned to one of those backups (FaceBackupPins.h), in step with FaceRecords.
  FaceBackupPins BackupPins;
  // The layer list: index 0 is the bottom of the stack (the base layer, ID 0), the last entry the top.
  ClassArray<OneLayerInfo> Layers;
  // The layer order: indexed by layer ID, the layer's list position + 1 (0: no such layer). Only the
  // comparison of two entries matters; `RebuildLayerSlots` remakes it whenever the list changes, and moving
  // a layer in the list swaps the two entries. `LayerOrder` is the same table.
  DynArray<int32_t, 15> LayerSlotById;
  DynArray<int32_t, 15>& LayerOrder = LayerSlotById;
  // Set by RebuildLayerSlots when the list names an ID twice (a damaged document): the slot table then
  // names the last entry of it, and LayerOfId walks the list for the first.
  bool LayerIdsRepeat = false;
  // The layer that strokes paint into.
  int32_t CurrentLayerID = 0;
  // The faces a held stroke has reached in the edit in progress (StrokeSlots.h).
  std::unique_ptr<StrokeSlots> FaceSlots;
  // Counts the emptyings of DirtyFaces (from 1): a face listed in the current epoch is still listed.
  uint32_t DirtyFacesEpoch = 1;

 private:
  void FreeFaceData();
  // Render and RenderEveryFace: the faces of the dirty list, or every face in the order that list would hold.
  void RenderFaces(bool normalsOnly, bool everyFace);
  // UpdateFaceNormals with the vertex and normal of entries 0 .. 3 given (null: read from the corners).
  void UpdateFaceNormals(int32_t face, bool copyToBase, const int32_t* corners, int32_t n, const int32_t* vertices,
                         const int32_t* normals);
  // The same two halves for a caller that keeps no sums between them (the open, over every face): the
  // face's sample normals, which write that face's samples only; then its quadrant sums, taken again from
  // its samples, added into its first four entries' vertices and normals.
  void UpdateSampleNormals(int32_t face, bool copyToBase);
  void AddFaceToCorners(int32_t face, const int32_t* corners, int32_t n, const int32_t* vertices,
                        const int32_t* normals);
  void AddFaceNormalSums(const FaceNormalSums& sums, const int32_t* corners, int32_t n, const int32_t* vertices,
                         const int32_t* normals);
};

// The global painted model.
PolyMesh& GetPolyMesh();

// The base normal of a looked-up sample: the default sample (or a face out of range) answers its Normal.
inline const Vector3D& BaseNormalOfRef(const PolyMesh& m, const SampleRef& r) {
  return r.Face >= 0 && r.Face < m.FaceRecords.GetAmount() ? BaseNormalAt(m.FaceRecords[r.Face], *r.Sample)
                                                           : r.Sample->Normal;
}

// The freeze value of a looked-up sample: 0 for the default sample, a face out of range or a face without
// values.
inline float FreezeOfRef(const PolyMesh& m, const SampleRef& r) {
  const float* v = m.FreezeValues.Of(r.Face);
  if (!v || r.Face >= m.FaceRecords.GetAmount()) return 0.0f;
  const FaceRecord& f = m.FaceRecords[r.Face];
  const int64_t i = r.Sample - f.Samples;
  return f.Samples && i >= 0 && i < int64_t(f.GridW) * f.GridH ? v[i] : 0.0f;
}

// The freeze value of face f's sample i, and its writer: the face's values are made on the first value
// other than 0 written to it.
inline float SampleFreeze(const PolyMesh& m, int32_t f, int64_t i) { return m.FreezeValues.At(f, i); }
inline void SetSampleFreeze(PolyMesh& m, int32_t f, int64_t i, float v) {
  const FaceRecord& r = m.FaceRecords[f];
  m.FreezeValues.Set(f, int64_t(r.GridW) * r.GridH, i, v);
}

// The path of the current document; `PolyMesh::Clear` and the import empty it.
extern std::string CurrentDocPath;
// Set when the model changed as a whole; the frame routine consumes it.
extern bool RefreshPending;

// A point of the cubic Hermite curve between two surface points with their normals.
Vector3D HermiteSurfacePoint(const Vector3D& P0, const Vector3D& N0, const Vector3D& P1, const Vector3D& N1,
                             float t, Vector3D* normalOut, float tension);

// Removes n records at `at` from an array of backup pointers (negative at shortens n and starts at 0).
void BackupArrayRemoveRange(DynArray<OneBackupItem*, 15>& array, int32_t at, int32_t n);

// Value - 0.49999999999 held as a 32-bit float and rounded to nearest, ties to even: the floor, except that
// an exact odd integer comes out one lower. Cell keys, texel indices and alpha bytes use it.
int32_t RoundDownHalf(float value);

// Visits the entries of `key` in insertion order, comparing whole keys (the hash's cursor matches on the key
// value only). `fn` gets the element; returning false stops the walk.
template <class Hash, class Key, class Fn>
void ForEachOfKey(Hash& hash, const Key& key, Fn&& fn) {
  typename Hash::Cursor c;
  hash.FindFirst(key, c);
  for (int32_t i; (i = hash.NextIndex(c)) >= 0;) {
    auto* el = hash.GetElement(i);
    if (el && el->key == key && !fn(*el)) return;
  }
}
template <class HashKey, int N, int B, int Indexed, class Key, class Fn>
void ForEachOfKey(UniHashPacked<HashKey, N, B, Indexed>& hash, const Key& key, Fn&& fn) {
  hash.Visit([&](auto& table) { ForEachOfKey(table, key, fn); });
}
template <class Key, class Fn>
void ForEachOfKey(EdgeFaceTable& hash, const Key& key, Fn&& fn) {
  hash.Visit([&](auto& table) { ForEachOfKey(table, key, fn); });
}
// The face corner lists in either form: flat, `fn` gets a record of the key and the value (an lvalue of the
// lists: written through, its address valid until the lists change).
struct CornerEntry {
  UniKey1 key;
  int32_t& value;
};
template <class Hash, class Key, class Fn>
void ForEachOfKey(CornerLists<Hash>& table, const Key& key, Fn&& fn) {
  if (!table.IsFlat()) return ForEachOfKey(table.Table(), key, fn);
  const UniKey1 k(key);
  table.ForEachOfKeyFlat(k, [&](int32_t& value) {
    CornerEntry entry{k, value};
    return bool(fn(entry));
  });
}

// Cross product a x b.
inline Vector3D Cross(const Vector3D& a, const Vector3D& b) {
  return Vector3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline Vector3D Normalized(Vector3D v) {
  v.normalize();
  return v;
}

// Visits the entries of `key` following the chain live: entries appended to the chain during the walk are
// visited too (the subdivision rewrites a loop while it walks it). `fn` gets the element.
template <class Hash, class Key, class Fn>
void WalkLive(Hash& hash, const Key& key, Fn&& fn) {
  typename Hash::Cursor c;
  hash.FindFirst(key, c);
  for (int32_t i = c.index; i >= 0; i = hash.ChainNextIndex(i)) {
    auto* el = hash.ElementAt(i);
    if (el->key == key && !fn(*el)) return;
  }
}

// True when the hash holds no entry.
template <class Hash>
bool HashIsEmpty(Hash& hash) {
  return hash.IsEmpty();
}

// The render cell key of a cell key: each component divided by 8, rounded toward zero.
inline CellKeyT RenderCellKeyOf(const int32_t key[3]) {
  return CellKeyT(uint32_t(key[0] / 8), uint32_t(key[1] / 8), uint32_t(key[2] / 8));
}
inline CellKeyT RenderCellKeyOf(const CellKeyT& k) {
  const int32_t key[3] = {int32_t(k.k1), int32_t(k.k2), int32_t(k.k3)};
  return RenderCellKeyOf(key);
}

// A layer blend operation: the layer colour P (changed in place) over the colour below B (Vector4D, 0..255,
// x blue, y green, z red, w specular). The results are not clamped: the composition and the merge clamp.
using LayerBlendOp = void (*)(Vector4D& p, const Vector4D& b);
void LayerBlendModulate(Vector4D& p, const Vector4D& b);    // P B / 255; specular B.w
void LayerBlendModulate2x(Vector4D& p, const Vector4D& b);  // P B 2 / 255; specular B.w
void LayerBlendAdd(Vector4D& p, const Vector4D& b);         // P + B; specular P.w + B.w
void LayerBlendSubtract(Vector4D& p, const Vector4D& b);    // B - P (the layer taken away); specular P.w + B.w
void LayerBlendMax(Vector4D& p, const Vector4D& b);         // per channel; specular B.w
void LayerBlendMin(Vector4D& p, const Vector4D& b);         // per channel; specular B.w
// Indexed by `OneLayerInfo::ColorOp`, in the order of the layers panel's blend modes: entry 0 (standard
// blend) is no operation, 1..6 the operations above. An index outside 0..6 blends as 0.
extern LayerBlendOp LayerBlendOps[7];

// The sample returned where a face has no grid (reset on every such return). One per thread: the bake's
// workers look samples up side by side, and a caller may write into the sample it was handed.
extern thread_local SurfaceSample DefaultSample;
// Set around look-ups that must find nothing beyond an open border: a GetCellSamples that finds no real
// sample returns a null sample (the sample normals ask for that strictness themselves). One per thread:
// faces' normals are recomputed on several threads side by side.
extern thread_local bool StrictSampling;
// Set around a sub-object's texture save: tangent frames use the samples' base normals.
extern bool UseBaseNormal;
// c = (b c + b / 2) / a when a differs from b (integers, truncating toward zero).
void RescaleGridIndex(int32_t& c, int32_t a, int32_t b);

// Möller–Trumbore with a 0.001 tolerance on u, v; the ray parameter t (may be negative), or 3.4028235e38
// for a miss (u and v then not all written).
float IntersectRayTriangle(const Vector3D& o, const Vector3D& d, const Vector3D& p0, const Vector3D& p1,
                           const Vector3D& p2, float& u, float& v);

// Undoes the last undo step: the stroke buffers are dropped, then the undo store pops a record.
void UndoLastStep();
// Reads characters up to a newline or the end of the file; keeps a character only while more than 2 places
// remain (at most n - 2 characters and the zero); false only when the file ended before any character.
bool ReadTextLine(std::FILE* file, char* buffer, int n);
// True (and the stored tick updated) when more than 150 ms passed since the stored tick.
bool IntervalElapsed(uint32_t* lastTick);

// Makes the shader of the current view mode current with its light parameters; returns its id (-1 none).
int SelectMeshShader();
// Binds "chess.dds", which the model's shaders show where no layer covers the surface, to texture stage 2;
// returns its id.
int BindModelChessTexture();
