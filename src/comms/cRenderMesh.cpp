/*
 * Builds and processes triangle meshes on the CPU and hands them to the current renderer.
 * Construction fills the vertex and index lists, then derives edges and bounds from them; later
 * changes to Indices need BuildEdges again before shadow volumes or edge drawing. Transform makes
 * a world copy, which the lighting, mapping, picking and drawing methods then use in place of
 * Vertices. The edge tables link each triangle corner to a shared edge, and BuildShadowVolume
 * walks them to find the outline seen from the light. Triangles with an index out of range are
 * skipped in these calculations.
 */
#include "comms/cRenderMesh.h"

#include <cmath>
#include <utility>
#include <vector>

#include "comms/cGeometry.h"
#include "comms/cRender.h"
#include "comms/cVertexLayout.h"
#include "comms/cViewer.h"

namespace comms {

namespace {

// Start value for the nearest-hit search, so only hits closer than this count.
constexpr float kNoHit = 1e30f;

cColor Modulate(const cColor& a, const cColor& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

cViewer* CurrentViewer() { return cCurrentRender ? cCurrentRender->GetViewer() : nullptr; }

// A triangle whose three indices name vertices of a list of n; others are skipped by every walk.
bool ValidTriangle(const int32_t* t, int n) {
  return t[0] >= 0 && t[0] < n && t[1] >= 0 && t[1] < n && t[2] >= 0 && t[2] < n;
}

cVec3 Cross(const cVec3& a, const cVec3& b) {
  cVec3 c;
  cVec3Cross(c, a, b);
  return c;
}

}  // namespace

cRenderMesh::cRenderMesh() = default;

cRenderMesh::cRenderMesh(const char* name, const cRenderVertex* vertices, int vertexCount, const int32_t* indices,
                         int indexCount)
    : Name(name) {
  if (vertices && vertexCount >= 1) {
    Vertices.Resize(vertexCount);
    // Capacity is compared with the request after Resize; unless they match, nothing is copied and
    // the count is left alone.
    for (int i = 0; i < vertexCount && Vertices.capacity == vertexCount; ++i) Vertices.items[i] = vertices[i];
    if (Vertices.capacity == vertexCount) Vertices.count = vertexCount;
  }
  if (indices && indexCount >= 1) {
    Indices.Resize(indexCount);
    for (int i = 0; i < indexCount && Indices.capacity == indexCount; ++i) Indices.items[i] = indices[i];
    if (Indices.capacity == indexCount) Indices.count = indexCount;
  }
  BuildEdges();
  for (const cRenderVertex& v : Vertices) Bounds.AddPoint(v.Position);
}

cRenderMesh::cRenderMesh(cAdoptArrays, const char* name, cRenderVertex* vertices, int vertexCount, int32_t* indices,
                         int indexCount)
    : Name(name) {
  if (vertices && vertexCount >= 1) {
    Vertices.items = vertices;
    Vertices.count = Vertices.capacity = vertexCount;
  } else {
    // Reached for a null array, where delete[] does nothing, and for a real array passed with a
    // count below 1.
    delete[] vertices;
  }
  if (indices && indexCount >= 1) {
    Indices.items = indices;
    Indices.count = Indices.capacity = indexCount;
  } else {
    delete[] indices;
  }
  BuildEdges();
  for (const cRenderVertex& v : Vertices) Bounds.AddPoint(v.Position);
}

void cRenderMesh::Transform(const cMat4& world) {
  cMat4 normalMatrix = cMat4Identity;
  cMat4 inverse;
  // The inverse transpose keeps normals perpendicular to their surface under uneven scaling:
  // stretching x by 2 multiplies a normal's x by 0.5.
  if (cMat4Invert(world, inverse)) normalMatrix = cMat4Transpose(inverse);
  WorldVertices.Clear();
  WorldVertices.Reserve(Vertices.count);
  for (const cRenderVertex& v : Vertices) {
    // Colour and texture coordinates are copied from Vertices, so results that SetAmbient, Light
    // or SphereMap wrote to an earlier world copy are lost. Call those after Transform.
    cRenderVertex w = v;
    cVec3TransformCoord(w.Position, v.Position, world);
    cVec3TransformNormal(w.Normal, v.Normal, normalMatrix);
    cVec3TransformNormal(w.Tangent, v.Tangent, normalMatrix);
    cVec3TransformNormal(w.Bitangent, v.Bitangent, normalMatrix);
    WorldVertices.Add(w);
  }
}

void cRenderMesh::CalcNormals() {
  const int n = Vertices.count;
  cRenderVertex* v = Vertices.items;
  // Cleared first because the loop below accumulates; otherwise a second call would add to the old
  // normals.
  for (int i = 0; i < n; ++i) v[i].Normal = cVec3Zero;
  for (int t = 0; t + 2 < Indices.count; t += 3) {
    const int32_t* tri = Indices.items + t;
    if (!ValidTriangle(tri, n)) continue;
    const cVec3& p0 = v[tri[0]].Position;
    // The cross product is twice the triangle's area long, so large faces weigh more: right-angled
    // legs of 2 and 2 give length 4, legs of 1 and 1 give 1.
    const cVec3 face = Cross(v[tri[1]].Position - p0, v[tri[2]].Position - p0);
    for (int k = 0; k < 3; ++k) v[tri[k]].Normal += face;
  }
  for (int i = 0; i < n; ++i) v[i].Normal.Normalize();
}

void cCalcTriangleTangents(cRenderVertex& a, const cRenderVertex& b, const cRenderVertex& c) {
  for (int axis = 0; axis < 3; ++axis) {
    const cVec3 e1(b.Position[axis] - a.Position[axis], b.U - a.U, b.V - a.V);
    const cVec3 e2(c.Position[axis] - a.Position[axis], c.U - a.U, c.V - a.V);
    // The edges span a plane in (position, U, V) space, and its normal n gives the slopes:
    // position changes by -n.y / n.x per unit of U and -n.z / n.x per unit of V. With e1 = (2, 1,
    // 0) and e2 = (0, 0, 1), n is (1, -2, 0) and the tangent component is 2.
    const cVec3 n = Cross(e1, e2);
    // n.x is twice the signed area of the triangle in texture space, the same for all three axes,
    // so a degenerate mapping zeroes both vectors entirely.
    if (std::fabs(n.x) <= 0.001f) {
      a.Tangent[axis] = 0;
      a.Bitangent[axis] = 0;
    } else {
      a.Tangent[axis] = -n.y / n.x;
      a.Bitangent[axis] = -n.z / n.x;
    }
  }
  // Reads a.Normal, so normals must be in place before tangents are calculated.
  if (cVec3Dot(Cross(a.Tangent, a.Bitangent), a.Normal) < 0) a.Tangent = -a.Tangent;
}

void cRenderMesh::CalcTangents() {
  const int n = Vertices.count;
  for (int t = 0; t + 2 < Indices.count; t += 3) {
    const int32_t* tri = Indices.items + t;
    if (!ValidTriangle(tri, n)) continue;
    // When several triangles start at the same vertex, the last one decides its frame.
    cCalcTriangleTangents(Vertices.items[tri[0]], Vertices.items[tri[1]], Vertices.items[tri[2]]);
  }
}

// Finds each edge by its smaller vertex and numbers it on first sight. Triangles (0, 1, 2) and (2,
// 1, 3) give the corner entries 1, 2, -3, -2, 4, -5: edge 2 joins vertices 1 and 2, is run
// forwards by the first triangle and backwards by the second, so its Corner0 is 0 and its Corner1
// is 3.
void cRenderMesh::BuildEdges() {
  Edges.Clear();
  CornerEdges.Clear();
  if (Indices.IsEmpty()) return;
  const int n = Vertices.count;
  // Edges chained per smaller vertex: head[v] is its latest edge, next[e] the edge before it.
  std::vector<int32_t> head(static_cast<size_t>(n > 0 ? n : 0), -1);
  std::vector<int32_t> next;
  next.reserve(static_cast<size_t>(Indices.count) + 1);
  CornerEdges.Reserve(Indices.count);
  CornerEdges.Add(0, Indices.count);
  // The dummy takes number 0, which has no sign and so could not record a direction. Corners of
  // skipped triangles keep pointing at it.
  Edges.Add({0, 0, 0, 0});
  next.push_back(-1);
  for (int t = 0; t + 2 < Indices.count; t += 3) {
    const int32_t* p = Indices.items + t;
    if (!ValidTriangle(p, n)) continue;
    for (int k = 0; k < 3; ++k) {
      const int32_t from = p[k], to = p[(k + 1) % 3];
      const int32_t lo = from < to ? from : to, hi = from < to ? to : from;
      int e = head[lo];
      while (e != -1 && Edges.items[e].V1 != hi) e = next[e];
      if (e == -1) {
        e = Edges.Add({lo, hi, -1, -1});
        if (e < 0) return;
        // next must grow in step with Edges, since both are indexed by edge number.
        next.push_back(head[lo]);
        head[lo] = e;
      }
      if (from == lo) {
        Edges.items[e].Corner0 = t;
        CornerEdges.items[t + k] = e;
      } else {
        Edges.items[e].Corner1 = t;
        CornerEdges.items[t + k] = -e;
      }
    }
  }
}

void cRenderMesh::SetAmbient(const cColor& light) {
  const uint32_t colour = Modulate(Material.Ambient, light).ToAbgr();
  // Replaces the colour outright, as Light does, so whichever of the two runs last determines the
  // result.
  for (cRenderVertex& v : Source()) v.Color = colour;
}

void cRenderMesh::Light(const cVec3& light, const cColor& diffuse, const cColor& specular) {
  const cViewer* viewer = CurrentViewer();
  const cColor diffuseTerm = Modulate(Material.Diffuse, diffuse);
  const cColor specularTerm = Modulate(Material.Specular, specular);
  for (cRenderVertex& v : Source()) {
    const cVec3 toLight = light - v.Position;
    // The dot products express the light direction in the vertex's tangent frame, where the normal
    // is the z axis. Normals and tangents must therefore be set, and the light given in the same
    // space as the source vertices.
    cVec3 L(cVec3Dot(toLight, v.Tangent), cVec3Dot(toLight, v.Bitangent), cVec3Dot(toLight, v.Normal));
    L.Normalize();
    float s = 0;
    if (viewer) {
      const cVec3 toEye = viewer->position - v.Position;
      cVec3 E(cVec3Dot(toEye, v.Tangent), cVec3Dot(toEye, v.Bitangent), cVec3Dot(toEye, v.Normal));
      E.Normalize();
      // Mirroring about the z axis only flips x and y: L = (0.6, 0, 0.8) reflects to (-0.6, 0,
      // 0.8), and an eye in that direction gets the full highlight.
      const cVec3 R(-L.x, -L.y, L.z);
      float a = cVec3Dot(R, E);
      // A negative base with a fractional exponent would make std::pow return NaN.
      a = a < 0 ? 0 : (a > 1 ? 1 : a);
      s = std::pow(a, Material.Shininess);
    }
    v.Color = (specularTerm * s + diffuseTerm * L.z).ToAbgr();
  }
}

void cRenderMesh::BuildShadowVolume(const cVec3& light) {
  ShadowVolume.Clear();
  const cList<cRenderVertex>& S = Source();
  const int n = S.count;
  const int triangles = Indices.count / 3;
  // The silhouette pass reads three corner entries per triangle, so a mesh whose edges were not
  // built for all its indices gets no volume.
  if (triangles == 0 || CornerEdges.count < triangles * 3) return;

  auto solid = [&](int i) { return cVec4(S.items[i].Position.x, S.items[i].Position.y, S.items[i].Position.z, 1); };
  auto extruded = [&](int i) {
    const cVec3 d = S.items[i].Position - light;
    return cVec4(d.x, d.y, d.z, 0);
  };

  std::vector<char> lit(static_cast<size_t>(triangles), 0);
  for (int t = 0; t < triangles; ++t) {
    const int32_t* p = Indices.items + 3 * t;
    if (!ValidTriangle(p, n)) continue;
    const cVec3& s0 = S.items[p[0]].Position;
    const cVec3& s1 = S.items[p[1]].Position;
    const cVec3& s2 = S.items[p[2]].Position;
    const cVec3 centre = (s0 + s1 + s2) * 0.33333334f;
    // Lit means the counter-clockwise face normal points towards the light; a triangle exactly
    // edge-on counts as unlit.
    lit[t] = cVec3Dot(light - centre, Cross(s1 - s0, s2 - s0)) > 0;
  }
  // Corners are index positions, so dividing by 3 gives the triangle: corner 6 belongs to triangle
  // 2. A missing corner counts as unlit.
  auto litAt = [&](int32_t corner) { return corner >= 0 && corner / 3 < triangles && lit[corner / 3]; };

  std::vector<char> silhouette(static_cast<size_t>(Edges.count), 0);
  for (int e = 0; e < Edges.count; ++e) {
    const cMeshEdge& edge = Edges.items[e];
    // An edge with a triangle on one side only is an outline whenever that triangle is lit, which
    // closes the volume of an open mesh.
    if (edge.Corner0 == -1 || edge.Corner1 == -1) {
      const int32_t other = edge.Corner0 == -1 ? edge.Corner1 : edge.Corner0;
      silhouette[e] = other != -1 && litAt(other);
    } else {
      // The dummy edge has equal corners, so it never becomes a silhouette.
      silhouette[e] = litAt(edge.Corner0) != litAt(edge.Corner1);
    }
  }

  for (int k = 0; k < triangles * 3; ++k) {
    const int32_t entry = CornerEdges.items[k];
    const int e = entry < 0 ? -entry : entry;
    if (e >= Edges.count || !silhouette[e]) continue;
    const bool forwards = entry > 0;
    int32_t a = Edges.items[e].V0, b = Edges.items[e].V1;
    if (a >= n || b >= n) continue;
    // Makes the quad run the edge against the lit triangle's direction, keeping the winding
    // consistent. A lit triangle running V0 to V1 gives a = V1, b = V0; its unlit neighbour
    // running V1 to V0 gives the same pair, so either may come first.
    if (lit[k / 3] == forwards) std::swap(a, b);
    const cVec4 quad[6] = {solid(a), solid(b), extruded(b), solid(a), extruded(b), extruded(a)};
    for (const cVec4& q : quad) ShadowVolume.Add(q);
    // Cleared so that the triangle on the other side does not emit the same quad again.
    silhouette[e] = 0;
  }

  for (int t = 0; t < triangles; ++t) {
    if (!lit[t]) continue;
    const int32_t* p = Indices.items + 3 * t;
    // The far cap swaps its last two corners so that it faces away from the light.
    const cVec4 caps[6] = {solid(p[0]), solid(p[1]), solid(p[2]), extruded(p[0]), extruded(p[2]), extruded(p[1])};
    for (const cVec4& q : caps) ShadowVolume.Add(q);
  }
}

void cRenderMesh::DrawShadowVolume() const {
  if (!cCurrentRender) return;
  // The volume already holds three vertices per triangle in order, so no indices are passed.
  cCurrentRender->DrawPrimitive(4, cVertexLayout::PositionOnly(), ShadowVolume.items, ShadowVolume.count, nullptr, 0,
                                0);
}

void cRenderMesh::SphereMap() {
  const cViewer* viewer = CurrentViewer();
  if (!viewer) return;
  for (cRenderVertex& v : Source()) {
    cVec3 p, n;
    // In view space the eye is at the origin, so the normalised position is the viewing direction.
    cVec3TransformCoord(p, v.Position, viewer->view);
    cVec3TransformNormal(n, v.Normal, viewer->view);
    cVec3 e;
    cVec3Normalize(e, p);
    const cVec3 r = cVec3Reflect(e, n);
    // The divisor maps the reflection into a circle around (0.5, 0.5): r = (0, 0, 1) gives m = 4
    // and the centre, r = (1, 0, 0) gives m = 2.83 and U = 0.85.
    const float m = 2 * std::sqrt(r.x * r.x + r.y * r.y + (r.z + 1) * (r.z + 1));
    v.U = r.x / m + 0.5f;
    v.V = r.y / m + 0.5f;
  }
}

// The ray must be in the space of the source vertices, which is world space once Transform has
// run. Of equally distant hits the first triangle's is kept.
bool cRenderMesh::Pick(const cVec3& origin, const cVec3& direction, float& distance) const {
  distance = kNoHit;
  const cList<cRenderVertex>& S = Source();
  for (int t = 0; t + 2 < Indices.count; t += 3) {
    const int32_t* p = Indices.items + t;
    if (!ValidTriangle(p, S.count)) continue;
    float hit;
    if (cRayTriangle(origin, direction, S.items[p[0]].Position, S.items[p[1]].Position, S.items[p[2]].Position, false,
                     nullptr, nullptr, &hit) &&
        hit >= 0 && hit < distance)
      distance = hit;
  }
  return distance != kNoHit;
}

void cRenderMesh::Draw() const {
  if (!cCurrentRender) return;
  const cList<cRenderVertex>& S = Source();
  // The source's own count: the world copy can lag behind Vertices until the next Transform.
  cCurrentRender->DrawPrimitive(4, cVertexLayout::Full(), S.items, S.count, Indices.items, Indices.count, 0);
}

void cRenderMesh::DrawEdges(const cColor& colour, float width) const {
  if (!cCurrentRender) return;
  const cList<cRenderVertex>& S = Source();
  for (const cMeshEdge& e : Edges) {
    // Edges are numbered by Vertices, and an older world copy may hold fewer.
    if (e.V0 >= S.count || e.V1 >= S.count) continue;
    cCurrentRender->DrawLine(S.items[e.V0].Position, S.items[e.V1].Position, colour, width);
  }
}

}  // namespace comms
