/*
 * Simplifies a mesh by repeatedly moving one vertex onto a neighbour, recording each step so that
 * a detail level can be replayed. Build costs the vertices, then alternates FindCheapest and
 * Collapse; a face whose corner moves keeps its old record and gets a new version in newFaces,
 * chained through next. Build then sorts vertices and faces by collapse and removal number and
 * renumbers the records to match. SetLevel depends on that order when it patches the full index
 * list and cuts its tail.
 */
#include "math/VIPMBuilder.h"

#include <algorithm>
#include <cfloat>

#include "math/Plane.h"
#include "platform/win/Assert.h"

void Quadric::AddPlane(double a, double b, double c, double d) {
  q[0] += a * a;
  q[1] += a * b;
  q[2] += a * c;
  q[3] += a * d;
  q[4] += b * b;
  q[5] += b * c;
  q[6] += b * d;
  q[7] += c * c;
  q[8] += c * d;
  q[9] += d * d;
}

float Quadric::Evaluate(double x, double y, double z) const {
  // The product of (x, y, z, 1) with the matrix on both sides; mixed terms count twice because
  // only the upper triangle is stored. With the planes z = 0 and x = 0 added, the point (3, 0, 2)
  // gives 9 + 4 = 13.
  const double e = x * x * q[0] + y * y * q[4] + z * z * q[7] + q[9] +
                   2.0 * (x * q[3] + y * q[6] + z * q[8] + x * y * q[1] + x * z * q[2] + y * z * q[5]);
  return static_cast<float>(e);
}

void VIPMBuilder::Clear() {
  vertices.clear();
  faces.clear();
  // The sorted lists point into vertices and faces, so they have to be emptied along with them.
  sortedVertices.clear();
  sortedFaces.clear();
  newFaces.clear();
  collapseCount = 0;
  removalCounter = 0;
}

void VIPMBuilder::AddVertex(const Vector3D& position, const Vector3D& normal) {
  VIPMVertex v;
  v.index = v.newIndex = static_cast<int32_t>(vertices.size());
  v.position = position;
  v.normal = normal;
  vertices.push_back(std::move(v));
}

void VIPMBuilder::AddFace(int32_t a, int32_t b, int32_t c) {
  const int32_t n = static_cast<int32_t>(vertices.size());
  // MV_ASSERT hands its condition back, so one test both reports and refuses. The vertices must be
  // added before the faces that name them.
  if (!MV_ASSERT(a >= 0 && a < n && b >= 0 && b < n && c >= 0 && c < n)) return;
  VIPMFace f;
  f.index = f.newIndex = static_cast<int32_t>(faces.size());
  f.v[0] = a;
  f.v[1] = b;
  f.v[2] = c;
  faces.push_back(f);
  vertices[a].faces.insert(f.index);
  vertices[b].faces.insert(f.index);
  vertices[c].faces.insert(f.index);
  // The sets absorb the repeats that arise when two faces share an edge.
  vertices[a].neighbours.insert(b);
  vertices[a].neighbours.insert(c);
  vertices[b].neighbours.insert(a);
  vertices[b].neighbours.insert(c);
  vertices[c].neighbours.insert(a);
  vertices[c].neighbours.insert(b);
}

// Follows the chain from an input face to its newest version. The reference may point into
// newFaces, so it holds only until that list grows.
VIPMFace& VIPMBuilder::Current(int32_t f) {
  VIPMFace* face = &faces[f];
  while (face->next != -1) face = &newFaces[face->next];
  return *face;
}

void VIPMBuilder::ComputeQuadric(int32_t a) {
  VIPMVertex& va = vertices[a];
  // Rebuilt from zero each time, because collapses change which planes surround the vertex.
  va.quadric = Quadric();
  for (int32_t f : va.faces) {
    VIPMFace& face = Current(f);
    if (face.removed) continue;
    Plane p;
    face.area = p.from3Points(vertices[face.v[0]].position, vertices[face.v[1]].position,
                              vertices[face.v[2]].position);
    face.normal = p.normal();
    va.quadric.AddPlane(p.a, p.b, p.c, p.d);
  }
}

float VIPMBuilder::EdgeCost(int32_t a, int32_t b) const {
  const VIPMVertex& va = vertices[a];
  const VIPMVertex& vb = vertices[b];
  // FLT_MAX marks a forbidden pair. ComputeCost accepts only costs below its starting FLT_MAX, so
  // a vertex with nothing but forbidden pairs keeps target -1 and FindCheapest passes over it.
  if (va.locked || vb.collapsed || va.collapsed || va.border != vb.border) return FLT_MAX;
  return va.quadric.Evaluate(vb.position.x, vb.position.y, vb.position.z);
}

void VIPMBuilder::ComputeCost(int32_t a) {
  if (vertices[a].collapsed) return;
  vertices[a].cost = FLT_MAX;
  vertices[a].target = -1;
  ComputeQuadric(a);
  for (int32_t b : vertices[a].neighbours) {
    if (vertices[b].collapsed) continue;
    const float c = EdgeCost(a, b);
    if (vertices[a].cost > c) {  // equal costs keep the smaller-numbered neighbour
      vertices[a].cost = c;
      vertices[a].target = b;
    }
  }
}

int32_t VIPMBuilder::FindCheapest() const {
  int32_t best = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(vertices.size()); ++i) {
    const VIPMVertex& v = vertices[i];
    if (v.collapsed || v.target == -1) continue;
    // The strict comparison lets the lowest-numbered vertex win a tie, which keeps the result
    // repeatable.
    if (best == -1 || v.cost < vertices[best].cost) best = i;
  }
  return best;
}

void VIPMBuilder::FindBorders() {
  for (int32_t i = 0; i < static_cast<int32_t>(vertices.size()); ++i) {
    VIPMVertex& vi = vertices[i];
    for (int32_t n : vi.neighbours) {
      // Counts the faces that hold both i and n, that is, the faces on their edge. It reads the
      // input faces directly, so it has to run before any collapse.
      int shared = 0;
      for (int32_t f : vertices[n].faces) {
        const VIPMFace& face = faces[f];
        if (face.v[0] == i || face.v[1] == i || face.v[2] == i) ++shared;
      }
      if (shared < 2) {
        vi.locked = 1;
        vi.border = 1;
        break;
      }
    }
  }
}

void VIPMBuilder::Collapse(int32_t a) {
  const int32_t t = vertices[a].target;
  VIPMVertex& va = vertices[a];
  va.order = collapseCount;
  va.collapsed = 1;
  // One collapse appends its new faces without a gap, so this start and changedFaces are enough to
  // find them again.
  va.firstNewFace = static_cast<int32_t>(newFaces.size());
  int32_t removed = 0, changed = 0;
  for (int32_t f : va.faces) {
    // The target inherits even removed faces; Current and the removed flag filter them out later.
    vertices[t].faces.insert(f);
    VIPMFace& cur = Current(f);
    if (cur.removed) continue;
    // A face that holds both ends of the collapsing edge would shrink to a line, so it is removed
    // instead of rewritten.
    if (cur.v[0] == t || cur.v[1] == t || cur.v[2] == t) {
      cur.removed = 1;
      cur.order = removalCounter++;
      ++removed;
      continue;
    }
    VIPMFace copy = cur;
    for (int32_t& v : copy.v)
      if (v == a) v = t;
    // Set before the push, while cur is still valid; the copy lands at exactly this number. It
    // keeps the input face's index and, coming from the newest version, has next -1.
    cur.next = static_cast<int32_t>(newFaces.size());
    newFaces.push_back(copy);  // invalidates cur when it lived in newFaces; not used after this
    for (int32_t v : copy.v) ComputeCost(v);
    ++changed;
  }
  for (int32_t n : va.neighbours)
    if (n != t) vertices[t].neighbours.insert(n);
  va.removedFaces = removed;
  va.changedFaces = changed;
  ++collapseCount;
}

void VIPMBuilder::Build(int32_t maxCollapses) {
  collapseCount = 0;
  removalCounter = 0;
  // Borders come before costs, because EdgeCost reads the locked and border flags.
  if (lockBorders) FindBorders();
  for (int32_t i = 0; i < static_cast<int32_t>(vertices.size()); ++i) ComputeCost(i);
  for (;;) {
    if (maxCollapses != -1 && collapseCount >= maxCollapses) break;
    const int32_t c = FindCheapest();
    if (c == -1) break;
    Collapse(c);
  }

  // Final vertex order: never-collapsed vertices first, then the last collapsed down to the first.
  sortedVertices.clear();
  // These are pointers into vertices, so adding a vertex later could leave them dangling.
  for (VIPMVertex& v : vertices) sortedVertices.push_back(&v);
  // Never-collapsed vertices carry the largest order and so come first, in input order. If vertex
  // 2 of five collapses first and vertex 4 second, the result is 0, 1, 3, 4, 2.
  std::stable_sort(sortedVertices.begin(), sortedVertices.end(),
                   [](const VIPMVertex* x, const VIPMVertex* y) { return x->order > y->order; });
  for (int32_t i = 0; i < static_cast<int32_t>(sortedVertices.size()); ++i) sortedVertices[i]->newIndex = i;

  for (int32_t f = 0; f < static_cast<int32_t>(faces.size()); ++f) {
    // Removal is marked on the newest version only, so its number is copied back to the input face
    // that gets sorted.
    faces[f].order = Current(f).order;
    // From here on the corners are final positions, so a second Build would misread them as input
    // numbers.
    for (int32_t& v : faces[f].v) v = vertices[v].newIndex;
  }
  // Final face order: never-removed faces first, then the last removed down to the first.
  sortedFaces.clear();
  for (VIPMFace& f : faces) sortedFaces.push_back(&f);
  std::stable_sort(sortedFaces.begin(), sortedFaces.end(),
                   [](const VIPMFace* x, const VIPMFace* y) { return x->order > y->order; });
  for (int32_t i = 0; i < static_cast<int32_t>(sortedFaces.size()); ++i) sortedFaces[i]->newIndex = i;

  for (VIPMFace& nf : newFaces) {
    for (int32_t& v : nf.v) v = vertices[v].newIndex;
    // Turns the input face number into a final slot, which is possible only once the faces have
    // been renumbered.
    nf.index = faces[nf.index].newIndex;
  }
  SetLevel(0);
}

void VIPMBuilder::SetLevel(int32_t n) {
  if (n < 0 || n > collapseCount) return;
  indices.clear();
  // Each call starts again from the full list, so levels can be set in any order.
  for (const VIPMFace* f : sortedFaces) indices.insert(indices.end(), f->v, f->v + 3);
  const int32_t count = static_cast<int32_t>(sortedVertices.size());
  for (int32_t j = 0; j < n; ++j) {
    // Collapse j sits at the mirrored end of the order: with 5 vertices, collapse 0 is at position
    // 4.
    const VIPMVertex& r = *sortedVertices[count - j - 1];
    if (r.target == -1) break;
    for (int32_t k = 0; k < r.changedFaces; ++k) {
      const VIPMFace& nf = newFaces[r.firstNewFace + k];
      std::copy(nf.v, nf.v + 3, indices.begin() + 3 * static_cast<size_t>(nf.index));
    }
    // Faces removed by this collapse are the last ones left, since earlier removals are sorted
    // behind them and already cut. Two removed faces shorten 18 indices to 12.
    indices.resize(indices.size() - 3 * static_cast<size_t>(r.removedFaces));
  }
  level = n;
}

void VIPMBuilder::GetTriangle(int32_t i, int32_t& a, int32_t& b, int32_t& c) const {
  // The sign is tested before the cast, which would turn a negative i into a huge number. With 12
  // indices, i = 3 passes (11 < 12) and i = 4 does not.
  if (!MV_ASSERT(i >= 0 && 3 * static_cast<size_t>(i) + 2 < indices.size())) {
    a = b = c = -1;
    return;
  }
  a = indices[3 * i];
  b = indices[3 * i + 1];
  c = indices[3 * i + 2];
}

// The sorted list is empty until Build, so before then each position gives null and the readers
// return their fallbacks.
const VIPMVertex* VIPMBuilder::AtPosition(int32_t i) const {
  if (i < 0 || i >= static_cast<int32_t>(sortedVertices.size())) return nullptr;
  return sortedVertices[i];
}

int32_t VIPMBuilder::GetOriginalIndex(int32_t i) const {
  const VIPMVertex* v = AtPosition(i);
  return v ? v->index : -1;
}

Vector3D VIPMBuilder::GetVertexPosition(int32_t i) const {
  const VIPMVertex* v = AtPosition(i);
  return v ? v->position : Vector3D{0.0f, 0.0f, 0.0f};
}

int32_t VIPMBuilder::GetCollapse(int32_t i) const {
  const VIPMVertex* v = AtPosition(i);
  // The target is an input vertex number, unlike the corners from GetRecordFace, which are final
  // positions.
  return MV_ASSERT(v) ? v->target : -1;
}

int32_t VIPMBuilder::GetNumFaces(int32_t i) const {
  const VIPMVertex* v = AtPosition(i);
  return MV_ASSERT(v) ? v->changedFaces : 0;
}

int32_t VIPMBuilder::GetRemovedFaces(int32_t i) const {
  const VIPMVertex* v = AtPosition(i);
  return MV_ASSERT(v) ? v->removedFaces : 0;
}

int32_t VIPMBuilder::GetRecordFace(int32_t i, int32_t k, int32_t& a, int32_t& b, int32_t& c) const {
  const VIPMVertex* v = AtPosition(i);
  // A vertex that never collapsed has no changed faces, so each k is refused for it.
  if (!MV_ASSERT(v && k >= 0 && k < v->changedFaces)) {
    a = b = c = -1;
    return -1;
  }
  const VIPMFace& nf = newFaces[v->firstNewFace + k];
  a = nf.v[0];
  b = nf.v[1];
  c = nf.v[2];
  return nf.index;
}
