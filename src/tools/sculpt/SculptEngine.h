// SculptEngine: the state and algorithms behind the sculpt tool. It moves the control vertices of the one
// painted model (GetPolyMesh()) in place: pen passes over the pen region, transforms of a soft vertex
// selection, and handles; on leaving the tool it carries the detailed surface along with the control mesh.
//
// Units: vertex positions, BasePositions and ReferencePositions are model units; the pen, the anchor points of
// the transforms, the screen and handle radii are world units (model position x PolyMesh::ViewScale).
//
// Per-vertex arrays (BasePositions, ReferencePositions, Touched, Weights) are valid only for the model that
// LoadFromModel saw: its vertex, normal, corner and face counts are kept, and every operation first compares
// them with the model's. A mismatch (the model was replaced or rebuilt without a Reset) makes the operation do
// nothing, except CaptureBasePositions, which starts work on the model and reloads first. So no array is ever
// indexed with a vertex of another model.
//
// Undo: every change of a position or a weight first records the old value (RememberPosition,
// RememberWeight); CommitUndo, called every frame while the left button is up, writes what was recorded as
// one 'VERT' record of positions followed by one 'VSEL' record of weights (each only when it has entries),
// so a stroke that moved vertices and changed the selection loses neither: undo restores the weights, then
// the positions.
//
// Mirrors: a drag-mode selection stroke gives the mirror copies of the pen negative weights. With several
// mirror axes one mirrored vector cannot serve every copy, so MirrorSigns gives, per point, the axes on which
// it lies opposite the grab point; MirroredMeanNormal is MeanNormal mirrored on every axis of the mask (the
// one-axis mirror image when one axis is set).
//
// User-interface thread only. One process-wide instance, built at start-up (GetSculptEngine).
#pragma once
#include <cstdint>
#include <vector>

#include "ClassEngine/DynArray.h"
#include "math/Vector3D.h"
#include "model/ModelRecords.h"
#include "ClassEngine/unihash.h"

class PolyMesh;
struct StrokeContext;
struct VertexRecord;

// One deformation handle: a sphere on a vertex whose edge-path distance field shapes the selection.
struct SculptHandle {
  Vector3D Position;                             // model units
  float Radius = 0;                              // model units
  int32_t Vertex = 0;                            // the vertex the handle sits on
  DynArray<float, 15>* DistanceField = nullptr;  // one distance per vertex, owned; null until first needed
};

// Per-vertex function of the pen passes: the vertex record (position changed in place), a weight in and
// out, the stroke direction, the model. The result is not read.
using SculptVertexFunction = float (*)(VertexRecord& vertex, float& weight, Vector3D direction, PolyMesh& model);
// The same with the values of the stroke (tool_framework/StrokeContext.h), taken from the pen state once per
// pass, after the pass has set the pen frame.
using SculptStrokeFunction = float (*)(const StrokeContext& stroke, VertexRecord& vertex, float& weight,
                                       Vector3D direction, PolyMesh& model);
// Per-vertex function of the drag pass: the vertex record (position changed in place), its base position,
// its selection weight, the model.
using SelectionVertexFunction = void (*)(VertexRecord& vertex, Vector3D base, float weight, PolyMesh& model);

// The pen's local frame (unit vectors, world axes) as ApplyPenFunction last computed it at the start of a
// pass; the displacing vertex functions read the two footprint axes from here.
extern Vector3D SculptPenAxisX, SculptPenNormal, SculptPenAxisY;

// The face corner normal: (P(previous) - P(corner)) x (P(next) - P(corner)), not normalised, so larger faces
// weigh more.
inline Vector3D FaceCornerNormal(const Vector3D& previous, const Vector3D& corner, const Vector3D& next) {
  const Vector3D a = previous - corner, b = next - corner;
  return Vector3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

class SculptEngine {
 public:
  SculptEngine();
  ~SculptEngine();
  SculptEngine(const SculptEngine&) = delete;
  SculptEngine& operator=(const SculptEngine&) = delete;

  // ---- lifecycle, lists and undo (SculptEngine.cpp) ----
  // Activation: base and reference positions from the model, Touched cleared, model normals recomputed and
  // normalised, every vertex's cells invalidated, Weights kept and sized to the vertex count, Adjacency
  // rebuilt, the selection lists brought up to date.
  void LoadFromModel();
  // Drops the model data: handles, per-vertex arrays, selection lists, Adjacency. Undo tables and mean
  // normals stay.
  void Reset();
  // SelectedFaces (ascending) and SelectedVertices (each once) from the non-zero weights.
  void UpdateSelectionLists();
  // Record a vertex's model position / weight before its first change since the last commit.
  void RememberPosition(int32_t vertex);
  void RememberWeight(int32_t vertex);
  // Writes the recorded positions ('VERT') and then the recorded weights ('VSEL') and empties both tables.
  void CommitUndo();
  // Normals of the positions P through the neighbour means (see the .cpp); N is zeroed and sized to the
  // model's normal count first.
  void ComputeNormals(const DynArray<Vector3D, 15>& positions, DynArray<Vector3D, 15>& normals);
  // Draws nothing; the frame routine's hook.
  void DrawDebug() {}

  // Whether the per-vertex arrays belong to the current model (counts as LoadFromModel saw them).
  bool MatchesModel() const;
  // The neighbours of a vertex (as Adjacency lists them, in its order); null and count 0 for none.
  const int32_t* Neighbours(int32_t vertex, int32_t& count) const;
  // A face's corner ring without the closing repeat: its corner indices; answers their number (0 when the
  // face is unknown).
  int32_t FaceRing(int32_t face, const int32_t*& corners) const;

  // ---- vertex selection and its transforms (SculptSelection.cpp) ----
  // Applies a combine rule to every vertex of the current pen region: 0 replace (weights zeroed first),
  // -1 add x times the pen value, 1 add as maximum, 2 subtract, 3 smooth by the smoothing degree.
  void PaintSelection(float amount, int32_t rule);
  // One frame of a selection stroke: the pen region and each mirror copy; then the selection lists.
  void SelectionStroke(int32_t rule);
  // Weights as a smoothstep ramp from the vertex nearest to start (0) toward end (1), spread over the
  // connected surface. Start and end in model units; coincident points change nothing.
  void GradientSelect(const Vector3D& start, const Vector3D& end);
  // Weights from the drawing-area mask at each vertex's screen position: 0 set, 1 add, 2 subtract.
  void SelectArea(int32_t rule);
  void SmoothWeights(int32_t passes, bool record);
  void WidenWeights();
  void ExpandWeights();
  void ContractWeights();
  void ClearWeights();
  void ScaleWeights(float factor);
  // BasePositions = the model's positions (reloading first when the model changed since activation).
  void CaptureBasePositions();
  // Weighted centroid of the selection (base or model positions), leaning toward the soft rim; the plain
  // mean of the selected vertices when no weight lies strictly between 0 and 1; (0, 0, 0) without selection.
  Vector3D SelectionCentroid(bool fromBase);
  // The transforms, always from BasePositions: anchor in world units, displacement in model units.
  void MoveSelection(const Vector3D& anchor, const Vector3D& displacement);
  void RotateSelection(const Vector3D& anchor, const Vector3D& displacement);
  void ScaleSelection(const Vector3D& anchor, const Vector3D& displacement);
  // Normals of the selected faces from the model positions; MeanNormal and MirroredMeanNormal.
  void UpdateSelectionNormals();
  // Per axis of the symmetry: -1 when the world point lies on the other side of that mirror plane than the
  // grab point (world units), else 1; (1, 1, 1) without symmetry.
  static Vector3D MirrorSigns(const Vector3D& point, const Vector3D& grabPoint);

  // ---- declared here, defined with the pen passes, the surface rebuild and the handles ----
  void ApplyPenFunction(SculptVertexFunction function);
  void ApplyPenSmoothing(SculptVertexFunction function, float strength);
  // The same passes with the functions that take the stroke's context. `independent`: the function writes
  // only the vertex and the weight it is given (no other state), so the pass may call it on several workers.
  void ApplyStrokeFunction(SculptStrokeFunction function, bool independent = false);
  void ApplyStrokeSmoothing(SculptStrokeFunction function, float strength, bool independent = false);
  void ApplyToSelection(SelectionVertexFunction function);
  void RebuildSurface(bool commit);
  // The document is about to be written while the tool is active: the rebuild without commit, which puts
  // the sculpted surface into the model for the file, with everything it changes kept aside. It leaves the
  // model's other layers alone (nothing of theirs changes, so nothing of theirs is backed up).
  void RebuildSurfaceForSave();
  // The document was written (or could not be): the model and the engine as they were before
  // RebuildSurfaceForSave. The live work goes on as though no save had been made: the vertex undo records
  // of the strokes so far still apply to it, and the rebuild on leaving the tool still starts from the
  // surface the texel grids were built for. Nothing kept: does nothing.
  void RestoreAfterSave();
  void PickHandle(const Vector3D& hitPoint);
  void AddHandle(const Vector3D& point, float radius);
  void SelectHandle(int32_t handle, bool additive);
  void ComputeDistanceField(int32_t vertex, DynArray<float, 15>& distances);
  void DeleteHandle(int32_t handle);
  void DrawHandles(const Vector3D& hitPoint);
  void SaveHandles(const char* path);
  bool LoadHandles(const char* path);
  // The handles file's reader over bytes in memory (LoadHandles and the fuzz target): refused (false,
  // nothing changed) for a short header, another tag or another vertex count; then reads entries up to the
  // count or the end of the bytes, whichever comes first, skipping an entry whose vertex lies outside the
  // model, already carries a handle, or whose radius is not a positive number.
  bool LoadHandlesFrom(const uint8_t* data, int32_t size);
  // Every handle removed (distance fields freed), CurrentHandle -1, HandleSelection emptied; weights stay.
  void DeleteHandles();

  // ---- fields ----
  DynArray<Vector3D, 15> BasePositions;       // where the selection transforms and the drag start from
  DynArray<Vector3D, 15> ReferencePositions;  // the positions the current texel grids were built for
  DynArray<uint8_t, 15> Touched;              // 1: moved since activation; 2: neighbour of a moved vertex
  DynArray<float, 15> Weights;                // the soft selection, each in [-1, 1]; 0 = not selected
  DynArray<int32_t, 15> SelectedVertices;     // every vertex with a non-zero weight, once
  DynArray<int32_t, 15> SelectedFaces;        // every face with a corner of non-zero weight, ascending
  // Vertex -> each neighbour once; 65536 buckets, so the bucket is the key's low 16 bits.
  UniHash<UniKey1, int32_t, 65536> Adjacency;
  Vector3D MeanNormal;          // unit mean normal of the selection, weighted by the positive weights
  Vector3D MirroredMeanNormal;  // MeanNormal mirrored on every axis of the symmetry mask
  // Vertex -> model position / weight before its first change. A held stroke records every vertex it
  // reaches before the table is written, far more entries than buckets: the key index keeps each lookup short.
  UniHash<UniKey1, Vector3D, 3517, 64, true> PositionUndo;
  UniHash<UniKey1, float, 3517, 64, true> WeightUndo;
  DynArray<SculptHandle, 15> Handles;
  int32_t CurrentHandle = -1;
  DynArray<int32_t, 15> HandleSelection;

 private:
  // What RebuildSurfaceForSave changed, as it was before: the whole vertex and normal arrays and the
  // engine's per-vertex state, and on every rebuilt face the current layer's displacements and the samples'
  // normals and base normals.
  struct SavedFace {
    int32_t Face = 0;
    std::vector<Vector3D> Displacements;  // empty when the face had no texels of the current layer
    std::vector<Vector3D> Normals;
    std::vector<Vector3D> BaseNormals;  // empty when the base normals were the samples' normals
  };
  struct SavedSurface {
    bool Kept = false;
    int32_t Layer = 0;
    std::vector<VertexRecord> Vertices;
    std::vector<Vector3D> ModelNormals, References;
    std::vector<uint8_t> Touched;
    std::vector<SavedFace> Faces;
  };
  SavedSurface savedForSave_;
  // RebuildSurface; with `keep`, the save's form above.
  void Rebuild(bool commit, SavedSurface* keep);

  // The model's counts at LoadFromModel (-1: nothing loaded).
  int32_t loadedVertices_ = -1, loadedNormals_ = -1, loadedCorners_ = -1, loadedFaces_ = -1;
  // Face rings as the face-corner table lists them (closing repeat included): face f's entries are
  // ringList_[ringStart_[f] .. ringStart_[f + 1]). Faces naming a corner, vertex or normal outside the model
  // keep no entries.
  std::vector<int32_t> ringStart_, ringList_;
  // Adjacency flattened in its own order: vertex v's neighbours are nbrList_[nbrStart_[v] .. nbrStart_[v+1]).
  std::vector<int32_t> nbrStart_, nbrList_;
  std::vector<uint8_t> listedBits_;  // UpdateSelectionLists' "vertex appended" marks
  // One bit per vertex: the vertex has an entry in PositionUndo. A held stroke asks for every region vertex
  // in every frame whether it is recorded; the bit answers without a walk of the table. The bits are
  // believed while the table holds recordedEntries_ entries, and are remade from the table otherwise (it
  // was written out, cleared from outside, or the model changed).
  std::vector<uint64_t> recordedBits_;
  int32_t recordedEntries_ = 0;

  void BuildRings(PolyMesh& model);
  void BuildAdjacency(PolyMesh& model);
  // recordedBits_ remade from PositionUndo's keys for a model of `vertices` vertices.
  void SyncRecordedBits(int32_t vertices);
  // Writes a weight, recording the old one first when it changes.
  void SetWeight(int32_t vertex, float weight);
  // A whole pass's new weights written after the pass: only changed ones, recorded first when `record`.
  void WriteWeights(const std::vector<float>& next, bool record);
  // Every vertex's weight becomes the strongest (expand) or the weakest (contract) of its neighbours'.
  void SpreadWeights(bool strongest);
  // The pen passes with either form of per-vertex function (the other null).
  void PenPass(SculptStrokeFunction withStroke, SculptVertexFunction plain, bool independent);
  void SmoothingPass(SculptStrokeFunction withStroke, SculptVertexFunction plain, float strength, bool independent);
};

// The one engine.
SculptEngine& GetSculptEngine();
// Installs the vertex-selection undo hooks onto the engine's Weights.
void InstallSculptEngine();

// (r - 16384) x / 16384 for r the next draw of the engine's generator (0 .. 32767): uniform in [-x, x).
float RandomSigned(float x);
