// The sculpt engine's lifecycle, adjacency, selection lists, undo tables and neighbour-mean normals.
//
// In:  the one painted model (GetPolyMesh()): vertex positions (model units), the normal array, the corner
//      records and the face-corner table (each ring closed by its first corner).
// Out: the engine's per-vertex arrays, Adjacency, the selection lists, 'VERT' / 'VSEL' undo records.
// Assumed: the model is changed only on the user-interface thread; counts are compared before any index
//      into the per-vertex arrays is trusted (see SculptEngine.h).
#include "tools/sculpt/SculptEngine.h"

#include <algorithm>

#include "math/Random.h"
#include "model/PolyMesh.h"
#include "tool_framework/UndoRecords.h"

namespace {
// Built by the static initialisers, before the main loop runs; destroyed at exit.
SculptEngine TheSculptEngine;
}  // namespace

SculptEngine& GetSculptEngine() { return TheSculptEngine; }

void InstallSculptEngine() {
  // The vertex-selection undo record restores into Weights as the 4-byte values it saved, then has the
  // lists rebuilt.
  VertexSelectionHooks.Values = [](int32_t* count) -> uint32_t* {
    SculptEngine& e = GetSculptEngine();
    *count = e.Weights.GetAmount();
    static_assert(sizeof(float) == sizeof(uint32_t), "a weight is 4 bytes");
    return reinterpret_cast<uint32_t*>(e.Weights.Values);
  };
  VertexSelectionHooks.Reset = [] { GetSculptEngine().UpdateSelectionLists(); };
}

float RandomSigned(float x) { return float(RandomInt() - 16384) * x / 16384.0f; }

SculptEngine::SculptEngine() : MeanNormal(0, 0, 0), MirroredMeanNormal(0, 0, 0) {}

SculptEngine::~SculptEngine() { DeleteHandles(); }

// ---------------------------------------------------------------------------------------------------------
// Model match

bool SculptEngine::MatchesModel() const {
  PolyMesh& m = GetPolyMesh();
  const int32_t V = m.Vertices.GetAmount();
  return loadedVertices_ == V && loadedNormals_ == m.Normals.GetAmount() &&
         loadedCorners_ == m.Corners.GetAmount() && loadedFaces_ == m.FaceRecords.GetAmount() &&
         BasePositions.GetAmount() == V && ReferencePositions.GetAmount() == V && Touched.GetAmount() == V &&
         Weights.GetAmount() == V;
}

const int32_t* SculptEngine::Neighbours(int32_t vertex, int32_t& count) const {
  if (vertex < 0 || size_t(vertex) + 1 >= nbrStart_.size()) {
    count = 0;
    return nullptr;
  }
  const int32_t from = nbrStart_[size_t(vertex)];
  count = nbrStart_[size_t(vertex) + 1] - from;
  return count > 0 ? nbrList_.data() + from : nullptr;
}

int32_t SculptEngine::FaceRing(int32_t face, const int32_t*& corners) const {
  corners = nullptr;
  if (face < 0 || size_t(face) + 1 >= ringStart_.size()) return 0;
  const int32_t from = ringStart_[size_t(face)];
  const int32_t n = ringStart_[size_t(face) + 1] - from;
  if (n < 2) return 0;
  corners = ringList_.data() + from;
  return n - 1;  // without the closing repeat
}

// ---------------------------------------------------------------------------------------------------------
// Activation

void SculptEngine::BuildRings(PolyMesh& m) {
  const int32_t F = m.FaceRecords.GetAmount();
  const int32_t C = m.Corners.GetAmount(), V = m.Vertices.GetAmount(), N = m.Normals.GetAmount();
  PolyMesh::FaceCornerLists lists;
  m.GatherFaceCorners(lists, F);
  ringStart_.assign(size_t(F) + 1, 0);
  ringList_.clear();
  ringList_.reserve(lists.List.size());
  for (int32_t f = 0; f < F; ++f) {
    const int32_t* ring = lists.Of(f);
    const int32_t n = lists.Count(f);
    bool valid = n >= 2;
    for (int32_t k = 0; valid && k < n; ++k) {
      const int32_t c = ring[k];
      valid = c >= 0 && c < C && m.Corners.Values[c].PosIndex >= 0 && m.Corners.Values[c].PosIndex < V &&
              m.Corners.Values[c].NIndex >= 0 && m.Corners.Values[c].NIndex < N;
    }
    if (valid) ringList_.insert(ringList_.end(), ring, ring + n);
    ringStart_[size_t(f) + 1] = int32_t(ringList_.size());
  }
}

// Adjacency gets exactly what adding every pair of every ring with "add unless the same pair exists" would
// give, in the same order: the pairs are deduplicated per vertex in flat arrays first, and only the first
// occurrence of each is added (at the chain's tail, without walking the chain).
void SculptEngine::BuildAdjacency(PolyMesh& m) {
  Adjacency.Clear();
  const int32_t V = m.Vertices.GetAmount();
  const int32_t F = int32_t(ringStart_.size()) - 1;
  std::vector<int32_t> slots(size_t(V) + 1, 0);
  auto forEachPair = [&](auto&& fn) {
    for (int32_t f = 0; f < F; ++f) {
      const int32_t from = ringStart_[size_t(f)], to = ringStart_[size_t(f) + 1];
      for (int32_t i = from; i + 1 < to; ++i) {
        const int32_t a = m.Corners.Values[ringList_[size_t(i)]].PosIndex;
        const int32_t b = m.Corners.Values[ringList_[size_t(i) + 1]].PosIndex;
        if (a == b) continue;  // a repeated vertex is no neighbour of itself
        fn(a, b);
        fn(b, a);
      }
    }
  };
  forEachPair([&](int32_t a, int32_t) { ++slots[size_t(a) + 1]; });
  for (int32_t v = 0; v < V; ++v) slots[size_t(v) + 1] += slots[size_t(v)];
  std::vector<int32_t> list(static_cast<size_t>(slots[size_t(V)]));
  std::vector<int32_t> used(size_t(V), 0);
  forEachPair([&](int32_t a, int32_t b) {
    int32_t* mine = list.data() + slots[size_t(a)];
    int32_t& n = used[size_t(a)];
    for (int32_t k = 0; k < n; ++k)
      if (mine[k] == b) return;
    mine[n++] = b;
    Adjacency.Add(UniKey1(uint32_t(a)), b);
  });
  nbrStart_.assign(size_t(V) + 1, 0);
  nbrList_.clear();
  nbrList_.reserve(list.size());
  for (int32_t v = 0; v < V; ++v) {
    const int32_t* mine = list.data() + slots[size_t(v)];
    nbrList_.insert(nbrList_.end(), mine, mine + used[size_t(v)]);
    nbrStart_[size_t(v) + 1] = int32_t(nbrList_.size());
  }
}

void SculptEngine::LoadFromModel() {
  PolyMesh& m = GetPolyMesh();
  BasePositions.NValues = ReferencePositions.NValues = Touched.NValues = 0;
  m.ComputeVertexNormals();
  const int32_t V = m.Vertices.GetAmount();
  BasePositions.Reserve(V);
  ReferencePositions.Reserve(V);
  Touched.Reserve(V);
  for (int32_t v = 0; v < V; ++v) {
    const Vector3D p = m.Vertices.Values[v].Pos;
    BasePositions.Add(p);
    ReferencePositions.Add(p);
    Touched.Add(0);
    m.InvalidateElementCells(uint32_t(v));
  }
  for (int32_t i = 0; i < m.Normals.GetAmount(); ++i) m.Normals.Values[i].normalize();
  // The selection survives a reactivation; a model with fewer vertices cuts it to its own count.
  if (Weights.GetAmount() > V) Weights.NValues = V;
  if (Weights.GetAmount() < V) Weights.AddRepeat(0.0f, V - Weights.GetAmount());
  loadedVertices_ = V;
  loadedNormals_ = m.Normals.GetAmount();
  loadedCorners_ = m.Corners.GetAmount();
  loadedFaces_ = m.FaceRecords.GetAmount();
  BuildRings(m);
  BuildAdjacency(m);
  // Lists left from another model could name vertices this one lacks.
  UpdateSelectionLists();
}

void SculptEngine::Reset() {
  DeleteHandles();
  BasePositions.Free();
  ReferencePositions.Free();
  Touched.Free();
  Weights.Free();
  SelectedVertices.Free();
  SelectedFaces.Free();
  Adjacency.Clear();
  ringStart_ = {};
  ringList_ = {};
  nbrStart_ = {};
  nbrList_ = {};
  listedBits_ = {};
  recordedBits_ = {};
  recordedEntries_ = 0;
  loadedVertices_ = loadedNormals_ = loadedCorners_ = loadedFaces_ = -1;
}

void SculptEngine::DeleteHandles() {
  CurrentHandle = -1;
  HandleSelection.Free();
  for (int32_t i = 0; i < Handles.GetAmount(); ++i) delete Handles.Values[i].DistanceField;
  Handles.Free();
}

// ---------------------------------------------------------------------------------------------------------
// Selection lists

void SculptEngine::UpdateSelectionLists() {
  SelectedFaces.NValues = 0;
  SelectedVertices.NValues = 0;
  if (!MatchesModel()) return;
  PolyMesh& m = GetPolyMesh();
  listedBits_.assign((size_t(Weights.GetAmount()) + 7) / 8, 0);
  const int32_t F = m.FaceRecords.GetAmount();
  for (int32_t f = 0; f < F; ++f) {
    const int32_t* ring;
    const int32_t n = FaceRing(f, ring);
    bool faceListed = false;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t v = m.Corners.Values[ring[k]].PosIndex;
      if (Weights.Values[v] == 0.0f) continue;
      if (!faceListed) {
        SelectedFaces.Add(f);
        faceListed = true;
      }
      uint8_t& bits = listedBits_[size_t(v) >> 3];
      const uint8_t bit = uint8_t(1u << (v & 7));
      if (!(bits & bit)) {
        SelectedVertices.Add(v);
        bits |= bit;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Undo

namespace {
template <class Table>
int32_t EntriesOf(const Table& t) {
  return t.GetCapacity() - t.freeList.GetAmount();
}
}  // namespace

void SculptEngine::SyncRecordedBits(int32_t vertices) {
  recordedBits_.assign((size_t(vertices) + 63) / 64, 0);
  decltype(PositionUndo)::Cursor c;
  PositionUndo.FindAll(c);
  for (int32_t i; (i = PositionUndo.NextIndex(c)) >= 0;) {
    const auto* el = PositionUndo.GetElement(i);
    if (el && el->key.k1 < uint32_t(vertices)) recordedBits_[el->key.k1 >> 6] |= uint64_t(1) << (el->key.k1 & 63);
  }
  recordedEntries_ = EntriesOf(PositionUndo);
}

void SculptEngine::RememberPosition(int32_t vertex) {
  PolyMesh& m = GetPolyMesh();
  const int32_t V = m.Vertices.GetAmount();
  if (vertex < 0 || vertex >= V || vertex >= Touched.GetAmount()) return;
  if (recordedBits_.size() != (size_t(V) + 63) / 64 || recordedEntries_ != EntriesOf(PositionUndo))
    SyncRecordedBits(V);
  uint64_t& word = recordedBits_[size_t(vertex) >> 6];
  const uint64_t bit = uint64_t(1) << (vertex & 63);
  if (!(word & bit) && PositionUndo.Add(UniKey1(uint32_t(vertex)), m.Vertices.Values[vertex].Pos)) {
    word |= bit;
    ++recordedEntries_;
  }
  Touched.Values[vertex] = 1;
}

void SculptEngine::RememberWeight(int32_t vertex) {
  if (vertex < 0 || vertex >= Weights.GetAmount()) return;
  const UniKey1 key{uint32_t(vertex)};
  if (!WeightUndo.Find(key)) WeightUndo.Add(key, Weights.Values[vertex]);
}

void SculptEngine::SetWeight(int32_t vertex, float weight) {
  float& w = Weights.Values[vertex];
  if (w == weight) return;
  RememberWeight(vertex);
  w = weight;
}

void SculptEngine::WriteWeights(const std::vector<float>& next, bool record) {
  const int32_t V = std::min(Weights.GetAmount(), int32_t(next.size()));
  for (int32_t v = 0; v < V; ++v) {
    if (Weights.Values[v] == next[size_t(v)]) continue;
    if (record) RememberWeight(v);
    Weights.Values[v] = next[size_t(v)];
  }
}

void SculptEngine::CommitUndo() {
  // Entries recorded for a model that has since been replaced would restore into the wrong vertices.
  const bool matches = MatchesModel();
  if (!HashIsEmpty(PositionUndo)) {
    if (matches) WriteVertexUndo(PositionUndo);
    PositionUndo.Clear();
  }
  // Written after the positions, so that a stroke which also changed weights is recorded whole.
  if (!HashIsEmpty(WeightUndo)) {
    if (matches) WriteVertexSelectionUndo(WeightUndo);
    WeightUndo.Clear();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Neighbour-mean normals

// Each corner's edges start at the neighbour mean of its vertex rather than at the vertex itself, so the
// normal follows the smoothed surface; every corner contributes a unit vector to its normal index.
void SculptEngine::ComputeNormals(const DynArray<Vector3D, 15>& P, DynArray<Vector3D, 15>& N) {
  PolyMesh& m = GetPolyMesh();
  N.NValues = 0;
  N.AddRepeat(Vector3D(0, 0, 0), m.Normals.GetAmount());
  if (!MatchesModel() || P.GetAmount() < m.Vertices.GetAmount()) return;
  const int32_t V = m.Vertices.GetAmount();
  std::vector<Vector3D> mean(size_t(V), Vector3D(0, 0, 0));
  for (int32_t v = 0; v < V; ++v) {
    int32_t k;
    const int32_t* nbr = Neighbours(v, k);
    if (k == 0) continue;
    Vector3D sum(0, 0, 0);
    for (int32_t i = 0; i < k; ++i) sum += P.Values[nbr[i]];
    mean[size_t(v)] = sum * (1.0f / float(k));
  }
  const int32_t F = m.FaceRecords.GetAmount();
  for (int32_t f = 0; f < F; ++f) {
    const int32_t* ring;
    const int32_t n = FaceRing(f, ring);
    for (int32_t k = 0; k < n; ++k) {
      const CornerRecord& c = m.Corners.Values[ring[k]];
      const int32_t prev = m.Corners.Values[ring[(k + n - 1) % n]].PosIndex;
      const int32_t next = m.Corners.Values[ring[(k + 1) % n]].PosIndex;
      Vector3D normal = FaceCornerNormal(P.Values[prev], mean[size_t(c.PosIndex)], P.Values[next]);
      normal.normalize();
      N.Values[c.NIndex] += normal;
    }
  }
  for (int32_t i = 0; i < N.GetAmount(); ++i) N.Values[i].normalize();
}
