// Primitive: ready-made shapes. Each builder (except createLine and createQuadArray) calls create with a
// fixed capacity, format and type, sets the indices (indNum, and numPri by the type's counting rule), then
// writes the vertices it names and sets vertNum. Components a builder does not name keep what the array
// held. Screen-space builders use VertexTnL: x, y in pixels, then z and rhw.
//
// Grids and patches need at least one cell each way and must fit the 16-bit vertex count; other sizes
// leave the mesh unchanged.
#include <cstring>
#include <initializer_list>

#include "math/Primitive.h"

namespace {

// Field offsets of the two layouts the builders write.
constexpr int k2tDiffuse = 12, k2tTex0 = 16;            // Vertex2t
constexpr int kTnLTex0 = 24;                            // VertexTnL

void PutFloats(uint8_t* at, std::initializer_list<float> values) {
  for (float f : values) {
    std::memcpy(at, &f, 4);
    at += 4;
  }
}

void PutVec(uint8_t* at, const Vector3D& v) { PutFloats(at, {v.x, v.y, v.z}); }

void PutColor(uint8_t* at, uint32_t c) { std::memcpy(at, &c, 4); }

Vector3D Div(const Vector3D& v, int n) { return Vector3D(v.x / float(n), v.y / float(n), v.z / float(n)); }

}  // namespace

void Primitive::createLine(const Vector3D& a, const Vector3D& b) {
  if (maxVertNum < 2 || maxIndNum < 2 || !vertexData || getVertexStride() < 12) return;
  PutVec(static_cast<uint8_t*>(getVertexData(0)), a);
  PutVec(static_cast<uint8_t*>(getVertexData(1)), b);
  const uint16_t idx[2] = {0, 1};
  setIndices(idx, 2);
  vertNum = 2;
}

void Primitive::createQuadArray(int n) {
  if (n <= 0 || maxVertNum < 4 * n || maxIndNum < 6 * n || !indices) return;
  for (int q = 0; q < n; ++q) {
    const uint16_t b = static_cast<uint16_t>(4 * q);
    uint16_t* p = indices + 6 * q;
    p[0] = b;
    p[1] = uint16_t(b + 1);
    p[2] = uint16_t(b + 2);
    p[3] = uint16_t(b + 2);
    p[4] = uint16_t(b + 1);
    p[5] = uint16_t(b + 3);
  }
}

void Primitive::createTriangle() {
  create(3, 3, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
  const uint16_t idx[3] = {0, 1, 2};
  setIndices(idx, 3);
  vertNum = 3;
}

void Primitive::createQuad(const Vector3D& p0, const Vector3D& p1, const Vector3D& p2, const Vector3D& p3) {
  create(4, 6, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
  if (!vertexData) return;
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  setIndices(idx, 6);
  const Vector3D* p[4] = {&p0, &p1, &p2, &p3};
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    uint8_t* v = static_cast<uint8_t*>(getVertexData(i));
    PutVec(v, *p[i]);
    PutFloats(v + k2tTex0, {uv[i][0], uv[i][1]});
  }
  vertNum = 4;
}

void Primitive::createPrQuad(float x, float y, float w, float h, float z) {
  create(4, 6, VertexFormat::VertexTnL, PrimitiveType::TriangleList);
  if (!vertexData) return;
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  setIndices(idx, 6);
  const float corner[4][4] = {{x, y, 0, 0}, {x + w, y, 1, 0}, {x, y + h, 0, 1}, {x + w, y + h, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    uint8_t* v = static_cast<uint8_t*>(getVertexData(i));
    PutFloats(v, {corner[i][0], corner[i][1], z, 1.0f});
    PutFloats(v + kTnLTex0, {corner[i][2], corner[i][3]});
  }
  vertNum = 4;
}

void Primitive::createFrame(float x, float y, float z, float w, float h) {
  create(4, 5, VertexFormat::VertexTnL, PrimitiveType::LineStrip);
  if (!vertexData) return;
  const uint16_t idx[5] = {0, 1, 2, 3, 0};
  setIndices(idx, 5);
  const float corner[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  for (int i = 0; i < 4; ++i) PutFloats(static_cast<uint8_t*>(getVertexData(i)), {corner[i][0], corner[i][1], z});
  vertNum = 4;
}

void Primitive::createEnclosingFrame(float cx, float cy, float z, float hw, float hh) {
  create(4, 6, VertexFormat::VertexTnL, PrimitiveType::LineStrip);
  if (!vertexData) return;
  const uint16_t idx[5] = {0, 1, 2, 3, 0};
  setIndices(idx, 5);
  const float corner[4][2] = {{cx - hw, cy - hh}, {cx + hw, cy - hh}, {cx + hw, cy + hh}, {cx - hw, cy + hh}};
  for (int i = 0; i < 4; ++i) PutFloats(static_cast<uint8_t*>(getVertexData(i)), {corner[i][0], corner[i][1], z});
  vertNum = 4;
}

namespace {

// The shared construction of both grids: column lines from the p0-p1 edge to the p2-p3 edge, inner row
// lines from the p0-p2 edge to the p1-p3 edge, then the two edges p0-p1 and p2-p3 reusing the end points
// of the first and last column lines. `put` writes vertex k at a point.
// The points advance by repeated addition of the steps: colStep0 along p0-p1, colStep1 along p2-p3,
// rowStep0 along p0-p2, rowStep1 along p1-p3.
struct GridSteps {
  Vector3D colStep0, colStep1, rowStep0, rowStep1;
};

template <class Put>
void BuildGrid(Primitive& mesh, const Vector3D& p0, const Vector3D& p1, const Vector3D& p2, const GridSteps& s,
               int nx, int ny, Put put) {
  uint16_t* idx = mesh.getIndices();
  int v = 0, n = 0;
  const Vector3D colStep0 = s.colStep0, colStep1 = s.colStep1;
  Vector3D a = p0, b = p2;
  for (int j = 0; j <= nx; ++j) {
    put(v, a);
    put(v + 1, b);
    idx[n++] = uint16_t(v);
    idx[n++] = uint16_t(v + 1);
    v += 2;
    a += colStep0;
    b += colStep1;
  }
  const Vector3D rowStep0 = s.rowStep0, rowStep1 = s.rowStep1;
  Vector3D c = p0 + rowStep0, d = p1 + rowStep1;
  for (int k = 1; k < ny; ++k) {
    put(v, c);
    put(v + 1, d);
    idx[n++] = uint16_t(v);
    idx[n++] = uint16_t(v + 1);
    v += 2;
    c += rowStep0;
    d += rowStep1;
  }
  idx[n++] = 0;
  idx[n++] = uint16_t(2 * nx);
  idx[n++] = 1;
  idx[n++] = uint16_t(2 * nx + 1);
  mesh.setNInd(n);
  mesh.setNPri(Primitive::calcNumPri(mesh.getPriType(), n));
  mesh.setNVert(v);
}

bool GridFits(int nx, int ny) { return nx >= 1 && ny >= 1 && nx <= 0x7FFF && ny <= 0x7FFF && 2 * (nx + ny) <= 0xFFFF; }

}  // namespace

void Primitive::createGrid(const Vector3D& p0, const Vector3D& p1, const Vector3D& p2, const Vector3D& p3, int nx,
                           int ny) {
  if (!GridFits(nx, ny)) return;
  create(2 * (nx + ny), 2 * (nx + ny) + 4, VertexFormat::Vertex2t, PrimitiveType::LineList);
  if (!vertexData || !indices) return;
  const GridSteps steps{Div(p1 - p0, nx), Div(p3 - p2, nx), Div(p2 - p0, ny), Div(p3 - p1, ny)};
  BuildGrid(*this, p0, p1, p2, steps, nx, ny,
            [this](int k, const Vector3D& p) { PutVec(static_cast<uint8_t*>(getVertexData(k)), p); });
}

void Primitive::createGrid(float x, float y, float w, float h, int nx, int ny) {
  if (!GridFits(nx, ny)) return;
  create(2 * (nx + ny), 2 * (nx + ny) + 4, VertexFormat::VertexTnL, PrimitiveType::LineList);
  if (!vertexData || !indices) return;
  const Vector3D col(w / float(nx), 0, 0), row(0, h / float(ny), 0);
  BuildGrid(*this, Vector3D(x, y, 0), Vector3D(x + w, y, 0), Vector3D(x, y + h, 0), GridSteps{col, col, row, row},
            nx, ny, [this](int k, const Vector3D& p) {
              PutFloats(static_cast<uint8_t*>(getVertexData(k)), {p.x, p.y, 0.0f, 1.0f});
            });
}

void Primitive::createPatch(int nx, int ny, const Vector3D& a, const Vector3D& b, const Vector3D& c) {
  if (nx < 1 || ny < 1 || (long long)(nx + 1) * (ny + 1) > 0xFFFF) return;
  const int nVert = (nx + 1) * (ny + 1), nInd = 6 * nx * ny;
  create(nVert, nInd, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
  if (!vertexData || !indices) return;
  const Vector3D e1 = b - a, e2 = a - c;
  const float du = 1.0f / float(nx), dv = 1.0f / float(ny);
  int k = 0;
  float v = 0.0f;
  for (int i = 0; i <= ny; ++i) {
    float u = 0.0f;
    for (int col = 0; col <= nx; ++col) {
      uint8_t* at = static_cast<uint8_t*>(getVertexData(k++));
      PutVec(at, c + e1 * u + e2 * v);
      PutColor(at + k2tDiffuse, 0xFFFFFFFFu);
      PutFloats(at + k2tTex0, {u, 1.0f - v});
      u += du;
    }
    v += dv;
  }
  int n = 0, r = 0;
  for (int i = 0; i < ny; ++i) {
    for (int col = 0; col < nx; ++col) {
      const int quad[6] = {r, r + 1, r + nx + 1, r + nx + 1, r + 1, r + nx + 2};
      for (int q : quad) indices[n++] = uint16_t(q);
      ++r;
    }
    ++r;
  }
  indNum = n;
  numPri = static_cast<uint16_t>(calcNumPri(getPriType(), n));
  vertNum = static_cast<uint16_t>(nVert);
}

void Primitive::createUnitCube(float size) {
  create(8, 36, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
  if (!vertexData) return;
  static const uint16_t kIdx[36] = {0, 2, 3, 3, 1, 0, 4, 5, 7, 7, 6, 4, 0, 1, 5, 5, 4, 0,
                                    1, 3, 7, 7, 5, 1, 3, 2, 6, 6, 7, 3, 2, 0, 4, 4, 6, 2};
  setIndices(kIdx, 36);
  for (int i = 0; i < 8; ++i) {
    const Vector3D corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    PutVec(static_cast<uint8_t*>(getVertexData(i)), corner * size);
  }
  vertNum = 8;
}

void Primitive::createAABB(const AABoundBox& box) {
  create(8, 24, VertexFormat::Vertex2t, PrimitiveType::LineList);
  if (!vertexData) return;
  static const uint16_t kIdx[24] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 4, 7, 7, 6, 6, 5, 5, 4, 1, 5, 2, 6, 3, 7};
  setIndices(kIdx, 24);
  const Vector3D& m = box.minv;
  const Vector3D& M = box.maxv;
  const Vector3D corner[8] = {{m.x, m.y, m.z}, {m.x, m.y, M.z}, {M.x, m.y, M.z}, {M.x, m.y, m.z},
                              {m.x, M.y, m.z}, {m.x, M.y, M.z}, {M.x, M.y, M.z}, {M.x, M.y, m.z}};
  for (int i = 0; i < 8; ++i) PutVec(static_cast<uint8_t*>(getVertexData(i)), corner[i]);
  vertNum = 8;
}
