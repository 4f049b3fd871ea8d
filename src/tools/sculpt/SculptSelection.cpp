// The soft vertex selection of the sculpt engine: painting weights with the pen, gradients, the drawing-area
// mask, the weight commands, and the move, rotate and scale transforms of the selection.
//
// In:  Weights (each in [-1, 1]; 0 = not selected), BasePositions and the model positions (model units),
//      the pen region (RegionPoints: distances in world units), the pen radius (world units), the smoothing
//      degree, the current pen's radial profile GetHeight(r, 0), the symmetry mask, the model scale s.
// Out: Weights and the selection lists; model positions and the normals of the selected faces. Every
//      change records the old value first (RememberWeight / RememberPosition).
// Assumed: a transform always starts again from BasePositions, so a frame's result does not depend on the
//      frames before it. Anchors are world units, displacements model units.
//
// Degenerate inputs change nothing: a gradient whose ends coincide, a scale whose anchor lies on the
// centroid, a rotation whose anchor, centroid and moved anchor are collinear (its axis is zero).
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/PolyMesh.h"
#include "tool_framework/PenMirror.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionCollection.h"
#include "tools/sculpt/SculptEngine.h"

namespace {

// The mask of mirror axes in force: topological symmetry makes one copy, across X.
int32_t MirrorAxes() { return SymmetryKind == -1 ? 1 : (SymmetryMask & 7); }

// The mirror copies in application order (i over X outermost, k over Z innermost).
int32_t MirrorCopies(int32_t out[7]) {
  if (SymmetryKind == -1) {
    out[0] = 1;
    return 1;
  }
  return MirrorCopyIndices(SymmetryMask, out);
}

// The ramp of the gradient: S(0) = 0, S(1) = 1.
float Smoothstep(float t) {
  const float a = t * (2.0f - t);
  return a * a;
}

float Component(const Vector3D& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Painting weights

void SculptEngine::PaintSelection(float amount, int32_t rule) {
  if (!MatchesModel()) return;
  const int32_t V = Weights.GetAmount();
  // Replacing records the weights it clears too, so undo brings the previous selection back.
  if (rule == 0)
    for (int32_t v = 0; v < V; ++v) SetWeight(v, 0.0f);
  const float radius = PenRadius;
  const float s = PenSmooth;
  struct Noted {
    int32_t Vertex;
    float Weight;
  };
  std::vector<Noted> smoothed;
  for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) {
    const RegionPoint& p = RegionPoints.Values[i];
    const int32_t v = p.Vertex;
    if (v < 0 || v >= V || !CurrentPen || !(radius > 0.0f)) continue;
    const float r = p.Distance / radius;
    if (!(r < 1.0f)) continue;
    const float f = CurrentPen->GetHeight(r, 0.0f);
    RememberWeight(v);
    float& w = Weights.Values[v];
    switch (rule) {
      case 0:
      case -1:
        w += f * amount;
        break;
      case 1:
        w = std::max(w, f);
        break;
      case 2:
        w = std::min(w, 1.0f - f);
        break;
      case 3: {
        int32_t k;
        const int32_t* nbr = Neighbours(v, k);
        if (k > 0) {
          float sum = 0.0f;
          for (int32_t j = 0; j < k; ++j) sum += Weights.Values[nbr[j]];
          smoothed.push_back({v, (1.0f - s) * w + s * (sum / float(k))});
        }
        break;
      }
      default:
        break;
    }
    w = std::clamp(w, -1.0f, 1.0f);
  }
  for (const Noted& n : smoothed) Weights.Values[n.Vertex] = n.Weight;
}

void SculptEngine::SelectionStroke(int32_t rule) {
  if (!MatchesModel()) return;
  PolyMesh& m = GetPolyMesh();
  if (rule == 0 || BasePositions.GetAmount() == 0) {
    for (int32_t v = 0; v < BasePositions.GetAmount(); ++v) BasePositions.Values[v] = m.Vertices.Values[v].Pos;
    for (int32_t v = 0; v < Weights.GetAmount(); ++v) SetWeight(v, 0.0f);
  }
  PaintSelection(1.0f, rule);
  int32_t copies[7];
  ForEachMirrorCopy(copies, MirrorCopies(copies), [&] {
    Vector3D normal;
    CollectPenRegion(normal);
    // A drag-mode stroke gives the mirror copies negative weights, so a drag can tell the sides apart.
    PaintSelection(-1.0f, rule == 0 ? -1 : rule);
  });
  UpdateSelectionLists();
}

void SculptEngine::GradientSelect(const Vector3D& start, const Vector3D& end) {
  if (!MatchesModel()) return;
  const Vector3D d = end - start;
  const float L = d.norm();
  if (!(L > 0.0f)) return;  // no direction to ramp along
  const Vector3D u = d * (1.0f / L);
  PolyMesh& m = GetPolyMesh();
  const int32_t V = Weights.GetAmount();
  int32_t nearest = -1;
  float best = 1e20f;
  for (int32_t v = 0; v < V; ++v) {
    const float d2 = m.Vertices.Values[v].Pos.distance2(start);
    if (d2 < best) {
      best = d2;
      nearest = v;
    }
  }
  if (nearest < 0) return;
  // Only the weights written here change, each recorded before its first change: the undo record restores
  // the same selection as a record of every vertex would.
  std::vector<uint8_t> visited(size_t(V), 0);
  std::vector<int32_t> front{nearest}, next;
  visited[size_t(nearest)] = 1;
  SetWeight(nearest, 0.0f);
  // The ramp spreads from the start vertex while the weights still change along the way.
  while (!front.empty()) {
    next.clear();
    for (const int32_t p : front) {
      int32_t k;
      const int32_t* nbr = Neighbours(p, k);
      for (int32_t i = 0; i < k; ++i) {
        const int32_t q = nbr[i];
        if (visited[size_t(q)]) continue;
        visited[size_t(q)] = 1;
        const float t = std::clamp((m.Vertices.Values[q].Pos - start).dot(u) / L, 0.0f, 1.0f);
        SetWeight(q, Smoothstep(t));
        if (Weights.Values[q] != Weights.Values[p]) next.push_back(q);
      }
    }
    front.swap(next);
  }
  // The plateaus (1 beyond the end, 0 behind the start) spread over the rest of the connected surface.
  front.clear();
  for (int32_t v = 0; v < V; ++v)
    if (visited[size_t(v)]) front.push_back(v);
  while (!front.empty()) {
    next.clear();
    for (const int32_t p : front) {
      int32_t k;
      const int32_t* nbr = Neighbours(p, k);
      for (int32_t i = 0; i < k; ++i) {
        const int32_t q = nbr[i];
        if (visited[size_t(q)]) continue;
        visited[size_t(q)] = 1;
        SetWeight(q, Weights.Values[p]);
        next.push_back(q);
      }
    }
    front.swap(next);
  }
  UpdateSelectionLists();
}

void SculptEngine::SelectArea(int32_t rule) {
  if (!MatchesModel()) return;
  PolyMesh& m = GetPolyMesh();
  const float scale = m.ViewScale;
  for (int32_t v = 0; v < Weights.GetAmount(); ++v) {
    const float mask = AreaMaskAt(m.Vertices.Values[v].Pos * scale);
    const float w = Weights.Values[v];
    switch (rule) {
      case 0:
        SetWeight(v, mask);
        break;
      case 1:
        SetWeight(v, std::max(w, mask));
        break;
      case 2:
        SetWeight(v, std::min(w, 1.0f - mask));
        break;
      default:
        break;
    }
  }
  UpdateSelectionLists();
}

// ---------------------------------------------------------------------------------------------------------
// Weight commands

void SculptEngine::SmoothWeights(int32_t passes, bool record) {
  if (!MatchesModel()) return;
  const int32_t V = Weights.GetAmount();
  std::vector<float> next(static_cast<size_t>(V));
  for (int32_t pass = 0; pass < passes; ++pass) {
    for (int32_t v = 0; v < V; ++v) {
      int32_t k;
      const int32_t* nbr = Neighbours(v, k);
      float sum = 0.0f;
      for (int32_t i = 0; i < k; ++i) sum += Weights.Values[nbr[i]];
      next[size_t(v)] = k > 0 ? sum / float(k) : 0.0f;
    }
    WriteWeights(next, record);
  }
  if (record) UpdateSelectionLists();
}

void SculptEngine::WidenWeights() {
  if (!MatchesModel()) return;
  // In place, in ascending vertex order: later vertices see the raised values.
  for (int32_t v = 0; v < Weights.GetAmount(); ++v) {
    int32_t k;
    const int32_t* nbr = Neighbours(v, k);
    if (k == 0) continue;
    float sum = 0.0f;
    for (int32_t i = 0; i < k; ++i) sum += Weights.Values[nbr[i]];
    const float mean = sum / float(k);
    if (mean > Weights.Values[v]) SetWeight(v, mean);
  }
  UpdateSelectionLists();
}

void SculptEngine::SpreadWeights(bool strongest) {
  const int32_t V = Weights.GetAmount();
  std::vector<float> next(static_cast<size_t>(V));
  for (int32_t v = 0; v < V; ++v) {
    int32_t k;
    const int32_t* nbr = Neighbours(v, k);
    float w = strongest ? 0.0f : 1.0f;
    for (int32_t i = 0; i < k; ++i)
      w = strongest ? std::max(w, Weights.Values[nbr[i]]) : std::min(w, Weights.Values[nbr[i]]);
    next[size_t(v)] = w;
  }
  WriteWeights(next, true);
  UpdateSelectionLists();
}

void SculptEngine::ExpandWeights() {
  if (MatchesModel()) SpreadWeights(true);
}

void SculptEngine::ContractWeights() {
  if (MatchesModel()) SpreadWeights(false);
}

void SculptEngine::ClearWeights() {
  if (!MatchesModel()) return;
  for (int32_t v = 0; v < Weights.GetAmount(); ++v) SetWeight(v, 0.0f);
  UpdateSelectionLists();
}

void SculptEngine::ScaleWeights(float factor) {
  if (!MatchesModel()) return;
  // Capped at 1 only: a mirrored weight of -1 grows to -1.1.
  for (int32_t v = 0; v < Weights.GetAmount(); ++v) {
    const float w = Weights.Values[v];
    if (w != 0.0f) SetWeight(v, std::min(w * factor, 1.0f));
  }
  UpdateSelectionLists();
}

// ---------------------------------------------------------------------------------------------------------
// Transforms

void SculptEngine::CaptureBasePositions() {
  // The start of work on the model: arrays of another model are reloaded rather than trusted.
  if (!MatchesModel()) LoadFromModel();
  PolyMesh& m = GetPolyMesh();
  for (int32_t v = 0; v < BasePositions.GetAmount(); ++v) BasePositions.Values[v] = m.Vertices.Values[v].Pos;
}

// The rim weight a = ((1 - w) w)^8 peaks at w = 0.5 and vanishes at 0 and 1, so the centroid leans toward the
// soft rim. It is summed in double precision, where it cannot underflow for weights near 1; a selection
// without any rim (weights of 0 and 1 only) takes the plain mean instead of the origin.
Vector3D SculptEngine::SelectionCentroid(bool fromBase) {
  if (!MatchesModel() || SelectedVertices.GetAmount() == 0) return Vector3D(0, 0, 0);
  PolyMesh& m = GetPolyMesh();
  double sum[3] = {0, 0, 0}, plain[3] = {0, 0, 0}, total = 0;
  for (int32_t i = 0; i < SelectedVertices.GetAmount(); ++i) {
    const int32_t v = SelectedVertices.Values[i];
    const Vector3D& p = fromBase ? BasePositions.Values[v] : m.Vertices.Values[v].Pos;
    const double w = Weights.Values[v];
    double a = (1.0 - w) * w;
    a *= a;
    a *= a;
    a *= a;
    const double c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      sum[k] += a * c[k];
      plain[k] += c[k];
    }
    total += a;
  }
  if (total > 0.0)
    return Vector3D(float(sum[0] / total), float(sum[1] / total), float(sum[2] / total));
  const double n = SelectedVertices.GetAmount();
  return Vector3D(float(plain[0] / n), float(plain[1] / n), float(plain[2] / n));
}

void SculptEngine::MoveSelection(const Vector3D&, const Vector3D& displacement) {
  if (!MatchesModel()) return;
  PolyMesh& m = GetPolyMesh();
  for (int32_t i = 0; i < SelectedVertices.GetAmount(); ++i) {
    const int32_t v = SelectedVertices.Values[i];
    RememberPosition(v);
    m.Vertices.Values[v].Pos = BasePositions.Values[v] + displacement * Weights.Values[v];
    m.InvalidateElementCells(uint32_t(v));
  }
  UpdateSelectionNormals();
}

void SculptEngine::ScaleSelection(const Vector3D& anchor, const Vector3D& displacement) {
  if (!MatchesModel() || SelectedVertices.GetAmount() == 0) return;
  PolyMesh& m = GetPolyMesh();
  const float s = m.ViewScale;
  const Vector3D C = SelectionCentroid(true);
  const float from = (anchor - C * s).norm();
  if (!(from > 0.0f)) return;  // an anchor on the centroid gives no ratio
  const float ratio = (anchor + displacement * s - C * s).norm() / from;
  for (int32_t i = 0; i < SelectedVertices.GetAmount(); ++i) {
    const int32_t v = SelectedVertices.Values[i];
    const Vector3D& b = BasePositions.Values[v];
    const float w = Weights.Values[v];
    const Vector3D T = C + (b - C) * ratio;
    RememberPosition(v);
    m.Vertices.Values[v].Pos = b * (1.0f - w) + T * w;
    m.InvalidateElementCells(uint32_t(v));
  }
  UpdateSelectionNormals();
}

// The rotation about the axis f = a x b through the centroid that turns the direction of a (anchor from the
// centroid) into that of b (moved anchor from the centroid): the frame (g, l, f) goes onto (h, m, f).
void SculptEngine::RotateSelection(const Vector3D& anchor, const Vector3D& displacement) {
  if (!MatchesModel() || SelectedVertices.GetAmount() == 0) return;
  PolyMesh& m = GetPolyMesh();
  const float s = m.ViewScale;
  if (!((displacement * s).norm() > 0.0f)) return;
  const Vector3D C = SelectionCentroid(true);
  const Vector3D a = anchor - C * s, b = anchor + displacement * s - C * s;
  Vector3D f = Cross(a, b);
  if (!(f.normalize() > 0.0f)) return;  // collinear: no axis, and no rotation to make
  Vector3D g = a, h = b;
  g.normalize();
  h.normalize();
  Vector3D l = Cross(g, f), mm = Cross(h, f);
  l.normalize();
  mm.normalize();
  for (int32_t i = 0; i < SelectedVertices.GetAmount(); ++i) {
    const int32_t v = SelectedVertices.Values[i];
    const Vector3D& base = BasePositions.Values[v];
    const float w = Weights.Values[v];
    const Vector3D t = base - C;
    const Vector3D T = C + h * g.dot(t) + mm * l.dot(t) + f * f.dot(t);
    RememberPosition(v);
    m.Vertices.Values[v].Pos = base * (1.0f - w) + T * w;
    m.InvalidateElementCells(uint32_t(v));
  }
  UpdateSelectionNormals();
}

// Adding a large multiple of the corner normal to the old normal lets the face's new shape decide the
// direction, while a degenerate corner (zero normal) keeps the old one.
void SculptEngine::UpdateSelectionNormals() {
  if (!MatchesModel()) return;
  PolyMesh& m = GetPolyMesh();
  Vector3D sum(0, 0, 0);
  for (int32_t i = 0; i < SelectedFaces.GetAmount(); ++i) {
    const int32_t* ring;
    const int32_t n = FaceRing(SelectedFaces.Values[i], ring);
    for (int32_t k = 0; k < n; ++k) {
      const CornerRecord& c = m.Corners.Values[ring[k]];
      const float w = Weights.Values[c.PosIndex];
      if (w == 0.0f) continue;
      const Vector3D& prev = m.Vertices.Values[m.Corners.Values[ring[(k + n - 1) % n]].PosIndex].Pos;
      const Vector3D& next = m.Vertices.Values[m.Corners.Values[ring[(k + 1) % n]].PosIndex].Pos;
      const Vector3D normal = FaceCornerNormal(prev, m.Vertices.Values[c.PosIndex].Pos, next);
      m.Normals.Values[c.NIndex] += normal * 100000.0f;
      if (w > 0.0f) sum += normal * w;
    }
  }
  for (int32_t i = 0; i < SelectedFaces.GetAmount(); ++i) {
    const int32_t* ring;
    const int32_t n = FaceRing(SelectedFaces.Values[i], ring);
    for (int32_t k = 0; k < n; ++k) m.Normals.Values[m.Corners.Values[ring[k]].NIndex].normalize();
  }
  if (!(sum.norm() > 0.0f)) return;
  sum.normalize();
  MeanNormal = MirroredMeanNormal = sum;
  const int32_t axes = MirrorAxes();
  if (axes & 1) MirroredMeanNormal.x = -MirroredMeanNormal.x;
  if (axes & 2) MirroredMeanNormal.y = -MirroredMeanNormal.y;
  if (axes & 4) MirroredMeanNormal.z = -MirroredMeanNormal.z;
}

Vector3D SculptEngine::MirrorSigns(const Vector3D& point, const Vector3D& grabPoint) {
  float signs[3] = {1, 1, 1};
  const int32_t axes = MirrorAxes();
  for (int axis = 0; axis < 3; ++axis) {
    if (!(axes & (1 << axis))) continue;
    const float c = Component(SymmetryCentre, axis);
    if ((Component(point, axis) - c) * (Component(grabPoint, axis) - c) < 0.0f) signs[axis] = -1;
  }
  return Vector3D(signs[0], signs[1], signs[2]);
}
