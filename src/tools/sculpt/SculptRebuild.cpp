// The surface rebuild: carries the detailed surface (the texel grids of the faces) along after the control
// vertices moved.
//
// In:  ReferencePositions R (the positions the grids were built for), the model positions M, Adjacency,
//      Touched, the face rings and the sample grids.
// Out: the current layer's displacement texels and the base normals of every rebuilt face's samples, the
//      vertex positions (R + the change of the smoothed vertex point), and with commit the composed faces,
//      their undo backups and the model normals; without commit ReferencePositions moves to the new state.
//
// A face is rebuilt when one of its corners was moved since activation (Touched bit 1) or is a neighbour of
// a moved vertex (bit 2). Its surface before and after is a bicubic patch through the smoothed corner points
// with the neighbour-mean normals; the difference of the two patches at every sample is added to the
// sample's displacement, so painted relief rides along with the control mesh.
//
// Saving while the tool is active rebuilds without commit for the file and then puts back everything the
// rebuild changed (RebuildSurfaceForSave, RestoreAfterSave): the strokes' vertex undo records describe the
// live positions, and the commit on leaving the tool backs up the faces from the reference surface, so a
// rebuild left in the model by a save (or a timed autosave) could be undone by neither.
#include <utility>
#include <vector>

#include "model/LayerDisplacements.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "tool_geometry/BezierPatch.h"
#include "tools/sculpt/SculptEngine.h"

void SculptEngine::RebuildSurface(bool commit) { Rebuild(commit, nullptr); }

void SculptEngine::RebuildSurfaceForSave() {
  savedForSave_ = SavedSurface();
  Rebuild(false, &savedForSave_);
}

void SculptEngine::RestoreAfterSave() {
  SavedSurface kept = std::move(savedForSave_);
  savedForSave_ = SavedSurface();
  if (!kept.Kept) return;
  PolyMesh& m = GetPolyMesh();
  // The save itself changes no counts; a model changed in between is left as it is.
  if (kept.Vertices.size() != size_t(m.Vertices.GetAmount()) || kept.ModelNormals.size() != size_t(m.Normals.GetAmount()) ||
      kept.References.size() != size_t(ReferencePositions.GetAmount()) || kept.Touched.size() != size_t(Touched.GetAmount()))
    return;
  for (size_t v = 0; v < kept.Vertices.size(); ++v) m.Vertices.Values[v] = kept.Vertices[v];
  for (size_t i = 0; i < kept.ModelNormals.size(); ++i) m.Normals.Values[i] = kept.ModelNormals[i];
  for (size_t v = 0; v < kept.References.size(); ++v) ReferencePositions.Values[v] = kept.References[v];
  for (size_t v = 0; v < kept.Touched.size(); ++v) Touched.Values[v] = kept.Touched[v];
  const int32_t F = m.FaceRecords.GetAmount();
  for (const SavedFace& saved : kept.Faces) {
    if (saved.Face < 0 || saved.Face >= F) continue;
    FaceRecord& rec = m.FaceRecords.Values[saved.Face];
    const size_t n = rec.Samples ? size_t(rec.GridW) * size_t(rec.GridH) : 0;
    if (n == 0 || saved.Normals.size() != n) continue;
    FaceLayerRef* layer = m.GetFaceLayerData(saved.Face, kept.Layer, false);
    if (layer && layer->Texels && saved.Displacements.size() == n)
      for (size_t j = 0; j < n; ++j) SetDisplacementAt(rec, *layer, int32_t(j), saved.Displacements[j]);
    for (size_t j = 0; j < n; ++j) rec.Samples[j].Normal = saved.Normals[j];
    if (saved.BaseNormals.size() == n) {
      Vector3D* base = SplitBaseNormals(rec);
      for (size_t j = 0; j < n; ++j) base[j] = saved.BaseNormals[j];
    } else {
      JoinBaseNormals(rec);
    }
  }
}

void SculptEngine::Rebuild(bool commit, SavedSurface* keep) {
  if (!MatchesModel()) return;
  PolyMesh& m = GetPolyMesh();
  const int32_t savedLayer = m.CurrentLayerID;
  const int32_t V = m.Vertices.GetAmount(), F = m.FaceRecords.GetAmount();
  if (keep) {
    keep->Kept = true;
    keep->Layer = m.CurrentLayerID;
    keep->Vertices.assign(m.Vertices.Values, m.Vertices.Values + V);
    keep->ModelNormals.assign(m.Normals.Values, m.Normals.Values + m.Normals.GetAmount());
    keep->References.assign(ReferencePositions.Values, ReferencePositions.Values + ReferencePositions.GetAmount());
    keep->Touched.assign(Touched.Values, Touched.Values + Touched.GetAmount());
  }
  for (int32_t v = 0; v < V; ++v) m.Vertices.Values[v].W = 0.0f;
  m.ComputeVertexNormals();

  DynArray<Vector3D, 15> M, NR, NM;
  M.Reserve(V);
  for (int32_t v = 0; v < V; ++v) M.Add(m.Vertices.Values[v].Pos);
  const DynArray<Vector3D, 15>& R = ReferencePositions;
  ComputeNormals(R, NR);

  // Face points: per vertex the sum of the centroids of its faces, before (FR) and after (FM).
  std::vector<Vector3D> FR(size_t(V), Vector3D(0, 0, 0)), FM(size_t(V), Vector3D(0, 0, 0));
  for (int32_t f = 0; f < F; ++f) {
    const int32_t* ring;
    const int32_t n = FaceRing(f, ring);
    if (n == 0) continue;
    Vector3D cr(0, 0, 0), cm(0, 0, 0);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t v = m.Corners.Values[ring[k]].PosIndex;
      cr += R.Values[v];
      cm += M.Values[v];
    }
    cr *= 1.0f / float(n);
    cm *= 1.0f / float(n);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t v = m.Corners.Values[ring[k]].PosIndex;
      FR[size_t(v)] += cr;
      FM[size_t(v)] += cm;
    }
  }

  // Vertex points: the Catmull-Clark vertex rule with the neighbour vertices standing in for edge points.
  std::vector<Vector3D> f(static_cast<size_t>(V)), e(static_cast<size_t>(V));
  for (int32_t v = 0; v < V; ++v) {
    int32_t k;
    const int32_t* nbr = Neighbours(v, k);
    f[size_t(v)] = R.Values[v];
    e[size_t(v)] = M.Values[v];
    if (k == 0) continue;
    if (Touched.Values[v] & 1)
      for (int32_t i = 0; i < k; ++i) Touched.Values[nbr[i]] |= 2;
    Vector3D sr(0, 0, 0), sm(0, 0, 0);
    for (int32_t i = 0; i < k; ++i) {
      sr += R.Values[nbr[i]];
      sm += M.Values[nbr[i]];
    }
    const float kf = float(k);
    f[size_t(v)] = (R.Values[v] * (kf - 2.0f) + (sr + FR[size_t(v)]) * (1.0f / kf)) * (1.0f / kf);
    e[size_t(v)] = (M.Values[v] * (kf - 2.0f) + (sm + FM[size_t(v)]) * (1.0f / kf)) * (1.0f / kf);
  }

  for (int32_t v = 0; v < V; ++v) m.Vertices.Values[v].Pos = R.Values[v];
  ComputeNormals(M, NM);

  std::vector<int32_t> rebuilt;
  BezierPatch before, after;
  for (int32_t face = 0; face < F; ++face) {
    FaceRecord& rec = m.FaceRecords.Values[face];
    if (!rec.Samples) continue;
    const int32_t* ring;
    const int32_t n = FaceRing(face, ring);
    if (face % 2048 == 2047) ShowProgress(face, F, "");
    if (n < 3) continue;
    int32_t c[4];
    for (int32_t k = 0; k < 4; ++k) c[k] = ring[k < n ? k : 0];
    bool touched = false;
    for (int32_t k = 0; k < 4 && !touched; ++k) touched = Touched.Values[m.Corners.Values[c[k]].PosIndex] != 0;
    if (!touched) continue;
    if (commit) m.TouchFaceLayer(face);

    Vector3D pf[4], pe[4], nr[4], nm[4];
    for (int32_t k = 0; k < 4; ++k) {
      const CornerRecord& cr = m.Corners.Values[c[k]];
      pf[k] = f[size_t(cr.PosIndex)];
      pe[k] = e[size_t(cr.PosIndex)];
      nr[k] = NR.Values[cr.NIndex];
      nm[k] = NM.Values[cr.NIndex];
    }
    // Grid corners (0,0), (1,0), (0,1), (1,1) are face corners 0, 1, 3, 2.
    before.Build(pf[0], nr[0], pf[1], nr[1], pf[3], nr[3], pf[2], nr[2]);
    after.Build(pe[0], nm[0], pe[1], nm[1], pe[3], nm[3], pe[2], nm[2]);

    FaceLayerRef* layer = m.GetFaceCurrentLayerData(face, true);
    const int32_t W = rec.GridW, H = rec.GridH;
    if (keep) {
      SavedFace saved;
      saved.Face = face;
      const size_t n = size_t(W) * size_t(H);
      if (layer && layer->Texels)
        for (size_t j = 0; j < n; ++j) saved.Displacements.push_back(DisplacementAt(rec, *layer, int32_t(j)));
      for (size_t j = 0; j < n; ++j) saved.Normals.push_back(rec.Samples[j].Normal);
      if (rec.BaseNormalSlot())
        for (size_t j = 0; j < n; ++j) saved.BaseNormals.push_back(BaseNormalAt(rec, int32_t(j)));
      keep->Faces.push_back(std::move(saved));
    } else {
      for (int32_t i = 0; i < rec.Layers.GetAmount(); ++i) {
        const int32_t id = rec.Layers.Values[i].LayerID;
        if (id != m.CurrentLayerID) m.BackupLayerFace(id, face, false);
      }
    }
    for (int32_t r = 0, j = 0; r < H; ++r) {
      const float v = (float(r) + 0.5f) / float(H);
      for (int32_t col = 0; col < W; ++col, ++j) {
        const float u = (float(col) + 0.5f) / float(W);
        if (layer && layer->Texels) DisplacementToWrite(rec, *layer, j) += after.Evaluate(u, v) - before.Evaluate(u, v);
        Vector3D normal = nm[0] + (nm[1] - nm[0]) * u + (nm[3] - nm[0]) * v + (nm[0] - nm[1] + nm[2] - nm[3]) * (u * v);
        normal.normalize();
        rec.Samples[j].Normal = normal;
      }
    }
    JoinBaseNormals(rec);  // every sample's base normal is its new normal
    if (commit) {
      m.MarkFaceDirty(face);
      m.ComposeFaceLayers(face);
      rebuilt.push_back(face);
    }
  }

  // A vertex moves by the change of its smoothed point, so the control mesh and the rebuilt surface agree.
  for (int32_t v = 0; v < V; ++v) m.Vertices.Values[v].Pos = R.Values[v] + (e[size_t(v)] - f[size_t(v)]);

  if (commit) {
    for (int32_t v = 0; v < V; ++v) {
      m.Vertices.Values[v].ScratchFlag = 0;
      m.Vertices.Values[v].W = 1.0f;
    }
    for (const int32_t face : rebuilt) m.UpdateFaceNormals(face, false);
    for (int32_t i = 0; i < m.Normals.GetAmount(); ++i) m.Normals.Values[i].normalize();
  } else {
    for (int32_t v = 0; v < V; ++v) ReferencePositions.Values[v] = m.Vertices.Values[v].Pos;
  }
  m.CurrentLayerID = savedLayer;
}
