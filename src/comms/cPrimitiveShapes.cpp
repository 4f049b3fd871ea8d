/*
 * Builds ready-made meshes: a torus, a sliced and a geodesic sphere, and flat grids. The
 * generators that take a parameter struct correct their own copy of it first, then check the
 * element counts in 64 bits before allocating. Torus, sliced sphere and render plane fill raw
 * arrays and hand them to the mesh; the geodesic sphere subdivides a small render mesh in place;
 * the other two write polygon records into a cMesh. Index formulas mirror the order in which the
 * vertices were written, so the two must change together. Results come from new, or are null when
 * the counts do not fit.
 */
#include "comms/cPrimitiveShapes.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "comms/cMathConstants.h"
#include "comms/cMesh.h"
#include "comms/cMessage.h"
#include "comms/cPivotRotation.h"
#include "comms/cRenderMesh.h"
#include "math/Random.h"

namespace comms {

namespace {


void ValidateAxis(cVec3& axis) {
  // Whatever does not come out of Normalize with unit length, within 0.001, is replaced by the Y
  // axis, so the generators can rely on a unit vector.
  axis.Normalize();
  if (!axis.IsNormalized(0.001f)) axis = cVec3AxisY;
}

// The element counts a generator asks for, checked before anything is allocated: every list must hold
// its bytes in 32 bits and every index fit an int.
bool CountsFit(const char* operation, int64_t elements, int64_t elementSize) {
  // The range test on elements comes first, so the product is formed only for counts below 2^31
  // and cannot overflow 64 bits.
  if (elements >= 0 && elements <= 0x7FFFFFFF && elements * elementSize <= 0xFFFFFFFFll) return true;
  cWarning("%s: Too many elements (%lld) for one mesh.", operation, static_cast<long long>(elements));
  return false;
}

// Arrays for the adopting render-mesh constructor; null (reported) when either cannot be allocated.
bool AllocateArrays(const char* operation, int64_t vertexCount, int64_t indexCount, cRenderVertex*& vertices,
                    int32_t*& indices) {
  vertices = nullptr;
  indices = nullptr;
  if (!CountsFit(operation, vertexCount, sizeof(cRenderVertex)) || !CountsFit(operation, indexCount, 4))
    return false;
  vertices = new (std::nothrow) cRenderVertex[static_cast<size_t>(vertexCount)];
  indices = new (std::nothrow) int32_t[static_cast<size_t>(indexCount)];
  if (vertices && indices) return true;
  // One of the two may have succeeded; delete[] ignores the null one.
  delete[] vertices;
  delete[] indices;
  vertices = nullptr;
  indices = nullptr;
  cWarning("%s: Out of memory.", operation);
  return false;
}

cVec3 Rotated(const cVec3& point, const cVec3& axis, float degrees) {
  cPivotRotation r;
  r.Set(cVec3Zero, axis, degrees);
  return RotateAboutPivot(point, r);
}

cVec3 Cross(const cVec3& a, const cVec3& b) {
  cVec3 c;
  cVec3Cross(c, a, b);
  return c;
}

// Texture coordinates of a unit direction on the geodesic sphere.
void SphereUV(const cVec3& n, float& u, float& v) {
  // u is 0.5 towards +Z and jumps between 1 and 0 at -Z, which is the texture seam; v runs from 0
  // at +Y to 1 at -Y. The direction +X gives u = 0.25 + 0.5 = 0.75 and v = 0.5.
  u = std::atan2(n.x, n.z) / cTwoPi + 0.5f;
  v = std::atan2(std::sqrt(n.x * n.x + n.z * n.z), n.y) / cPi;
}

}  // namespace

void cTorusParams::Validate() {
  if (Radius < 0) Radius = 0;
  // A value that is too small gets a default, not the limit it was tested against: 0.05 becomes
  // 0.5, not 0.1.
  if (TubeRadius < 0.1f) TubeRadius = 0.5f;
  if (Sides < 3) Sides = 3;
  if (Rings < 3) Rings = 3;
  ValidateAxis(Axis);
}

void cSphereParams::Validate() {
  if (Radius < 0.1f) Radius = 1.0f;
  if (Slices < 3) Slices = 3;
  if (Stacks < 2) Stacks = 2;
  ValidateAxis(Axis);
}

void cGeoSphereParams::Validate() {
  if (Radius < 0.1f) Radius = 1.0f;
  if (Level <= 0) Level = 1;
}

void cPlaneParams::Validate() {
  if (Width < 0.1f) Width = 1.0f;
  if (Height < 0.1f) Height = 1.0f;
  if (SegmentsX <= 0) SegmentsX = 10;
  if (SegmentsY <= 0) SegmentsY = 10;
  ValidateAxis(Normal);
}

cRenderMesh* cCreateTorus(cTorusParams p) {
  p.Validate();
  // Sides counts the steps around the ring and Rings those around the tube. Both directions store
  // one extra row, because the closing vertices repeat the first positions with texture coordinate
  // 1 instead of 0. W is the length of one row around the tube; S = R = 3 gives 16 vertices and 54
  // indices.
  const int S = p.Sides, R = p.Rings, W = R + 1;
  cRenderVertex* v;
  int32_t* idx;
  if (!AllocateArrays("cCreateTorus()", (int64_t(S) + 1) * (int64_t(R) + 1), int64_t(S) * R * 6, v, idx))
    return nullptr;
  for (int i = 0; i <= S; ++i) {
    const float theta = cTwoPi * float(i) / float(S);
    const float ct = std::cos(theta), st = std::sin(theta);
    for (int j = 0; j <= R; ++j) {
      const float phi = cTwoPi * float(j) / float(R);
      const float cp = std::cos(phi), sp = std::sin(phi);
      const float rho = p.Radius + p.TubeRadius * cp;
      cRenderVertex& x = v[i * W + j];
      x.Position = cVec3(ct * rho, -st * rho, p.TubeRadius * sp);
      x.Normal = cVec3(ct * cp, -st * cp, sp);
      x.U = float(j) / float(R);
      x.V = float(i) / float(S);
      // Where the tube passes through the axis (rho 0) the ring direction is undefined: no frame there.
      cVec3 b(-st * rho, -ct * rho, 0);
      const float len = b.Length();
      x.Bitangent = len > 0 ? b * (1 / len) : cVec3Zero;
      x.Tangent = Cross(x.Bitangent, x.Normal);
    }
  }
  int32_t* out = idx;
  for (int r = 0; r < S; ++r)
    for (int s = 0; s < R; ++s) {
      const int32_t tri[6] = {W * r + s, W * (r + 1) + s + 1, W * (r + 1) + s, W * r + s, W * r + s + 1,
                              W * (r + 1) + s + 1};
      for (int32_t k : tri) *out++ = k;
    }
  return new cRenderMesh(cAdoptArrays{}, "Torus", v, (S + 1) * W, idx, S * R * 6);
}

cRenderMesh* cCreateSphere(cSphereParams p) {
  p.Validate();
  const cVec3 A = p.Axis;
  const float Rad = p.Radius;
  const int S = p.Slices, T = p.Stacks, W = T + 1;
  // Each of the S + 1 columns holds T - 1 ring vertices, and all but the last also hold their own
  // copy of both poles. A slice has two pole triangles and 2 * (T - 2) others, hence 6 * (T - 1)
  // indices. S = 3 and T = 2 give 10 vertices and 18 indices.
  const int64_t vertexCount = (int64_t(S) + 1) * (T - 1) + 2 * int64_t(S);
  const int64_t indexCount = int64_t(S) * (T - 1) * 6;
  cRenderVertex* v;
  int32_t* idx;
  if (!AllocateArrays("cCreateSphere()", vertexCount, indexCount, v, idx)) return nullptr;

  const cVec3 E0 = A.Perpendicular() * Rad;
  int n = 0;
  for (int i = 0; i <= S; ++i) {
    // The last column reuses E0 itself, so both sides of the seam have exactly the same positions;
    // a rotation by 360 degrees could leave a rounding gap.
    const cVec3 E = (i == 0 || i == S) ? E0 : Rotated(E0, A, 360.0f * float(i) / float(S));
    cVec3 M = Cross(A * Rad, E);
    M.Normalize();
    // A pole copy serves a single slice and takes the U of its middle: for S = 4 and i = 1, 0.25 +
    // 0.125 = 0.375.
    const float poleU = float(i) / float(S) + 0.5f / float(S);
    if (i < S) {
      cRenderVertex& x = v[n++];
      x.Position = A * Rad;
      x.Normal = A;
      x.U = poleU;
      x.V = 0;
    }
    for (int j = 1; j <= T - 1; ++j) {
      cRenderVertex& x = v[n++];
      // E lies on the equator and turns within the plane of its meridian. With T = 4 the angles
      // are -45, 0 and 45 degrees; the poles at -90 and 90 are written separately.
      x.Position = Rotated(E, M, 180.0f * float(j) / float(T) - 90.0f);
      x.Normal = x.Position.GetNormalized();
      x.U = float(i) / float(S);
      x.V = float(j) / float(T);
    }
    if (i < S) {
      cRenderVertex& x = v[n++];
      x.Position = -A * Rad;
      x.Normal = -A;
      x.U = poleU;
      x.V = 1;
    }
  }
  int32_t* out = idx;
  auto add = [&](int32_t a, int32_t b, int32_t c) {
    *out++ = a;
    *out++ = b;
    *out++ = c;
  };
  for (int i = 0; i < S; ++i) {
    // The last column holds no north pole, so its ring k sits one place lower.
    const int k1 = i == S - 1 ? 0 : 1;
    add(W * i, W * i + 1, W * (i + 1) + k1);
    for (int k = 1; k <= T - 2; ++k) {
      // b is ring k of this column and c is ring k + 1 of the next, so c - 1 is its ring k. With T
      // = 4 and S = 3, i = 0 and k = 1 give b = 1 and c = 7: triangles 1, 2, 7 and 1, 7, 6.
      const int b = W * i + k, c = W * (i + 1) + k + k1;
      add(b, b + 1, c);
      add(b, c, c - 1);
    }
    add(W * i + T - 1, W * i + T, W * (i + 1) + T + k1 - 2);
  }
  return new cRenderMesh(cAdoptArrays{}, "Sphere", v, int(vertexCount), idx, int(indexCount));
}

cRenderMesh* cCreatePlane(cPlaneParams p) {
  p.Validate();
  const int SX = p.SegmentsX, SY = p.SegmentsY;
  const int64_t H = (int64_t(SX) + 1) * (int64_t(SY) + 1);
  const int sides = p.TwoSided ? 2 : 1;
  cRenderVertex* v;
  int32_t* idx;
  if (!AllocateArrays("cCreatePlane()", H * sides, int64_t(SX) * SY * 6 * sides, v, idx)) return nullptr;
  for (int i = 0; i <= SY; ++i)
    for (int j = 0; j <= SX; ++j) {
      cRenderVertex& x = v[i * (SX + 1) + j];
      x.Position = cVec3(-p.Width / 2 + float(j) * p.Width / float(SX), 0,
                         -p.Height / 2 + float(i) * p.Height / float(SY));
      x.Normal = p.Normal;
      x.U = float(j) / float(SX);
      x.V = float(i) / float(SY);
      x.Tangent = cVec3(-1, 0, 0);
      x.Bitangent = cVec3(0, 0, 1);
    }
  if (p.TwoSided)
    for (int64_t k = 0; k < H; ++k) {
      // The back side needs its own vertices for the opposite normal. Normal and tangent are both
      // negated, which leaves their cross product unchanged, so the bitangent stays.
      v[H + k] = v[k];
      v[H + k].Normal = -v[k].Normal;
      v[H + k].Tangent = -v[k].Tangent;
    }
  int32_t* out = idx;
  const int32_t h = int32_t(H);
  for (int j = 0; j < SY; ++j)
    for (int k = 0; k < SX; ++k) {
      const int32_t t = j * (SX + 1) + k, c = (j + 1) * (SX + 1) + k;
      const int32_t front[6] = {t, c, c + 1, t, c + 1, t + 1};
      for (int32_t i : front) *out++ = i;
      if (p.TwoSided) {
        // The same two triangles on the copied vertices, wound the other way. For SX = 2 and SY =
        // 1 (H = 6) the first quad is 0, 3, 4, 0, 4, 1 in front and 6, 10, 9, 6, 7, 10 behind.
        const int32_t back[6] = {h + t, h + c + 1, h + c, h + t, h + t + 1, h + c + 1};
        for (int32_t i : back) *out++ = i;
      }
    }
  return new cRenderMesh(cAdoptArrays{}, "Plane", v, int(H * sides), idx, SX * SY * 6 * sides);
}

cRenderMesh* cCreateGeoSphere(cGeoSphereParams p) {
  p.Validate();
  // The counts after each subdivision, checked before any is made; the seam copies add at most three
  // vertices per triangle.
  {
    int64_t V = 20, E = 40, T = 20;
    for (int l = 1; l < p.Level; ++l) {
      // Each edge adds a midpoint and splits in two, and each triangle adds three inner edges and
      // becomes four. Level 2 has 60 vertices, 140 edges and 80 triangles.
      V += E;
      E = 2 * E + 3 * T;
      T *= 4;
      // Stopping here keeps a huge Level from overflowing the counts; the check below then refuses
      // them.
      if (T * 3 > 0x7FFFFFFF) break;
    }
    if (!CountsFit("cCreateGeoSphere()", V + 3 * T, sizeof(cRenderVertex)) ||
        !CountsFit("cCreateGeoSphere()", 3 * T, 4))
      return nullptr;
  }

  static const cVec3* base = [] {
    static cVec3 table[20];
    // (cos a, +-0.5, sin a) has length sqrt(5) / 2, so k brings the ten points to unit length.
    // They alternate between an upper and a lower ring. Each pole is stored five times, once per
    // triangle that touches it, so that each copy can have its own U.
    const float k = 1 / (std::sqrt(5.0f) / 2);
    for (int i = 1; i <= 10; ++i) {
      const float a = 36.0f * float(i) * cDegToRad;
      table[i - 1] = cVec3(std::cos(a), (i & 1) ? 0.5f : -0.5f, std::sin(a)) * k;
    }
    for (int i = 10; i < 15; ++i) table[i] = cVec3AxisY;
    for (int i = 15; i < 20; ++i) table[i] = cVec3NegAxisY;
    return table;
  }();
  static constexpr int32_t kBase[60] = {0, 10, 2, 2, 11, 4, 4, 12, 6, 6, 13, 8, 8, 14, 0, 0, 2, 1,
                                        1, 2,  3, 2, 4,  3, 3, 4,  5, 4, 6,  5, 5, 6,  7, 6, 8, 7,
                                        7, 8,  9, 8, 0,  9, 9, 0,  1, 1, 15, 9, 3, 16, 1, 5, 17, 3,
                                        7, 18, 5, 9, 19, 7};
  cRenderVertex vertices[20];
  for (int i = 0; i < 20; ++i) vertices[i].Position = base[i];
  auto* mesh = new cRenderMesh("Sphere", vertices, 20, kBase, 60);

  for (int l = 1; l < p.Level; ++l) {
    // Numbering starts at 1 because CornerEdges holds edge numbers with a sign, which 0 could not
    // carry.
    for (int e = 1; e < mesh->Edges.count; ++e) {
      cMeshEdge& edge = mesh->Edges.items[e];
      cRenderVertex mid;
      mid.Position = (mesh->Vertices[edge.V0].Position + mesh->Vertices[edge.V1].Position) * 0.5f;
      mid.Position.Normalize();
      // Corner0 is borrowed to hold the index of the midpoint, so the triangles sharing this edge
      // find the same vertex. BuildEdges replaces the edges once the new indices are in place.
      edge.Corner0 = mesh->Vertices.Add(mid);
    }
    cList<int32_t> indices(32);
    indices.Reserve(mesh->Indices.count * 4);
    for (int t = 0; t + 2 < mesh->Indices.count; t += 3) {
      const int32_t* tri = mesh->Indices.items + t;
      auto midpoint = [&](int k) {
        const int32_t e = mesh->CornerEdges[t + k];
        return mesh->Edges[e < 0 ? -e : e].Corner0;
      };
      const int32_t a = tri[0], b = tri[1], c = tri[2];
      const int32_t ab = midpoint(0), bc = midpoint(1), ca = midpoint(2);
      // Three corner triangles and the middle one, all wound like the original.
      const int32_t four[12] = {a, ab, ca, ab, bc, ca, ab, b, bc, ca, bc, c};
      for (int32_t i : four) indices.Add(i);
    }
    mesh->Indices = indices;
    mesh->BuildEdges();
  }

  for (cRenderVertex& x : mesh->Vertices) {
    const cVec3 n = x.Position;
    x.Normal = n;
    x.Position = n * p.Radius;
    SphereUV(n, x.U, x.V);
    // At the poles n is parallel to Y and the product vanishes; the test below then falls back to
    // any basis perpendicular to n.
    cVec3 t = Cross(n, cVec3AxisY);
    t.Normalize();
    if (t.IsNormalized(0.001f)) {
      x.Tangent = t;
      x.Bitangent = Cross(n, t);
    } else {
      n.OrthoBasis(&x.Tangent, &x.Bitangent);
    }
  }

  // Triangles across the texture seam get copies of their far corners, moved by one texture width.
  for (int t = 0; t + 2 < mesh->Indices.count; t += 3) {
    cVec3 c = (mesh->Vertices[mesh->Indices[t]].Position + mesh->Vertices[mesh->Indices[t + 1]].Position +
               mesh->Vertices[mesh->Indices[t + 2]].Position) *
              0.33333334f;
    c.Normalize();
    float uc, vc;
    SphereUV(c, uc, vc);
    for (int k = 0; k < 3; ++k) {
      cRenderVertex copy = mesh->Vertices[mesh->Indices[t + k]];
      // The direction of the triangle's centre decides which side of the seam counts. With uc =
      // 0.98, a corner at 0.02 is 0.96 away and its copy gets 1.02. The original stays as it is
      // for the triangles on the other side.
      const bool farU = std::fabs(copy.U - uc) >= 0.5f, farV = std::fabs(copy.V - vc) >= 0.5f;
      if (!farU && !farV) continue;
      if (farU) copy.U += uc > copy.U ? 1.0f : -1.0f;
      if (farV) copy.V += vc > copy.V ? 1.0f : -1.0f;
      mesh->Indices[t + k] = mesh->Vertices.Add(copy);
    }
  }
  // A pole has no longitude of its own: it takes the mean of its triangle's other two corners.
  for (int t = 0; t + 2 < mesh->Indices.count; t += 3)
    for (int k = 0; k < 3; ++k) {
      // This must follow the seam pass, so that the two neighbours are already on the same side:
      // 0.95 and 1.05 give 1.0. Writing in place is possible because each pole copy belongs to one
      // triangle.
      cRenderVertex& x = mesh->Vertices[mesh->Indices[t + k]];
      if (std::fabs(x.Normal.x) <= 0.001f && std::fabs(std::fabs(x.Normal.y) - 1) <= 0.001f &&
          std::fabs(x.Normal.z) <= 0.001f)
        x.U = (mesh->Vertices[mesh->Indices[t + (k + 1) % 3]].U + mesh->Vertices[mesh->Indices[t + (k + 2) % 3]].U) / 2;
    }
  // The constructor folded in the unit positions; the box is that of the sphere as it now stands.
  mesh->Bounds = cBounds{cVec3Huge, -cVec3Huge};
  for (const cRenderVertex& x : mesh->Vertices) mesh->Bounds.AddPoint(x.Position);
  return mesh;
}

cMesh* cCreatePlaneMesh(cPlaneParams p) {
  p.Validate();
  const int SX = p.SegmentsX, SY = p.SegmentsY;
  const int64_t H = (int64_t(SX) + 1) * (int64_t(SY) + 1);
  const int sides = p.TwoSided ? 2 : 1;
  // A tangent frame holds two vectors and is larger than a position, normal or texture coordinate,
  // so this check covers those lists too.
  if (!CountsFit("cCreatePlaneMesh()", H * sides, sizeof(cTangentFrame)) ||
      !CountsFit("cCreatePlaneMesh()", int64_t(SX) * SY * 5 * sides, sizeof(cPolyRecord)))
    return nullptr;
  cVec3 U, V;
  p.Normal.OrthoBasis(&U, &V);
  U.ZeroTiny();
  V.ZeroTiny();

  auto* mesh = new cMesh;
  mesh->Name = "Plane";
  mesh->Positions.Reserve(int(H));
  mesh->TexCoords.Reserve(int(H));
  for (int i = 0; i <= SY; ++i)
    for (int j = 0; j <= SX; ++j) {
      const float x = -p.Width / 2 + float(j) * p.Width / float(SX);
      const float y = p.Height / 2 - float(i) * p.Height / float(SY);
      mesh->Positions.Add(U * x + V * y);
      mesh->TexCoords.Add(cVec2(float(j) / float(SX), float(i) / float(SY)));
    }
  mesh->Normals.Add(p.Normal, int(H));
  mesh->Tangents.Add({U, V}, int(H));
  if (p.TwoSided) {
    mesh->Normals.Add(-p.Normal, int(H));
    mesh->Tangents.Add({U, -V}, int(H));
  }
  const int32_t h = int32_t(H);
  mesh->Polygons.Reserve(SX * SY * 5 * sides);
  for (int i = 0; i < SY; ++i)
    for (int j = 0; j < SX; ++j) {
      const int32_t A = (SX + 1) * i + j, B = (SX + 1) * (i + 1) + j;
      // A polygon is a header record with its corner count, followed by one record per corner:
      // five records per quad.
      mesh->Polygons.Add({4, 0, 0});
      for (int32_t c : {A, B, B + 1, A + 1}) mesh->Polygons.Add({c, c, c});
      if (p.TwoSided) {
        mesh->Polygons.Add({4, 0, 0});
        // The back face runs the other way round and shares positions and texture coordinates;
        // only the third index moves by h, into the second half of the normals and tangents.
        for (int32_t c : {A, A + 1, B + 1, B}) mesh->Polygons.Add({c, c, h + c});
      }
    }
  return mesh;
}

cMesh* cCreateHexagonalPlaneMesh(float width, float height, float cell, bool jitter) {
  auto* mesh = new cMesh;
  mesh->Name = "HexagonalPlane";
  // A cell of no size would divide by zero; such a plane has no cells at all.
  if (!(cell > 0) || !std::isfinite(cell)) return mesh;
  const double qx = double(width) / cell, qy = double(height) / cell;
  if (!(qx >= 0) || !(qy >= 0)) return mesh;  // a negative or undefined size: no cells either
  if (qx > 0x7FFFFFFF || qy > 0x7FFFFFFF) {
    delete mesh;
    cWarning("cCreateHexagonalPlaneMesh(): Too many cells (%g x %g).", qx, qy);
    return nullptr;
  }
  // Only whole cells are made: width 10 with cell 3 gives 3 cells, 9 units wide. The bounds tested
  // above keep the conversion defined.
  const int64_t nx = int64_t(qx), ny = int64_t(qy);
  const int64_t C = (nx + 1) * (ny + 1);
  // The second product is formed only after the first check has passed, when nx * ny is known to
  // be small enough not to overflow.
  if (!CountsFit("cCreateHexagonalPlaneMesh()", C + nx * ny, sizeof(cVec3)) ||
      !CountsFit("cCreateHexagonalPlaneMesh()", nx * ny * 4 * 4, sizeof(cPolyRecord))) {
    delete mesh;
    return nullptr;
  }
  mesh->Positions.Reserve(int(C + nx * ny));
  for (int64_t j = 0; j <= ny; ++j)
    for (int64_t i = 0; i <= nx; ++i) mesh->Positions.Add(cVec3(float(i) * cell, float(j) * cell, 0));
  for (int64_t j = 0; j < ny; ++j)
    for (int64_t i = 0; i < nx; ++i)
      mesh->Positions.Add(cVec3(float(i) * cell + cell / 2, float(j) * cell + cell / 2, 0));

  // Four records per triangle, and four triangles per cell on average: with two or more rows, a
  // cell has 3 in the first row, 4 in the middle ones and 5 in the last.
  mesh->Polygons.Reserve(int(nx * ny * 4 * 4));
  auto triangle = [&](int64_t a, int64_t b, int64_t c) {
    mesh->Polygons.Add({3, 0, 0});
    for (int64_t k : {a, b, c}) mesh->Polygons.Add({int32_t(k), 0, 0});
  };
  for (int64_t j = 0; j < ny; ++j)
    for (int64_t i = 0; i < nx; ++i) {
      const int64_t c = C + j * nx + i, a = (nx + 1) * j + i, b = a + nx + 1;
      triangle(c, b, a);
      triangle(c, a + 1, b + 1);
      if (j == 0) {
        triangle(c, a, a + 1);
      } else {
        // Between two rows the triangles join the centres of both cells instead of following the
        // grid edge, so they also fill the top of the cell below. With nx = ny = 2, cell i = 0, j
        // = 1 has c = 11, a = 3 and d = 9: triangles 11, 3, 9 and 11, 9, 4.
        const int64_t d = c - nx;  // the centre of the cell below
        triangle(c, a, d);
        triangle(c, d, a + 1);
        if (j == ny - 1) triangle(c, b + 1, b);
      }
    }
  if (jitter)
    for (cVec3& q : mesh->Positions) {
      // Separate statements fix the order of the draws as x, y, z; as arguments of one call their
      // order would be unspecified. Draws from 0 to 32767 move a point by at most 0.18 of a cell
      // per axis.
      const float r1 = float(RandomInt()) / 32767.0f;
      const float r2 = float(RandomInt()) / 32767.0f;
      const float r3 = float(RandomInt()) / 32767.0f;
      q += cVec3(2 * r1 - 1, 2 * r2 - 1, 2 * r3 - 1) * (0.18f * cell);
    }
  return mesh;
}

}  // namespace comms
