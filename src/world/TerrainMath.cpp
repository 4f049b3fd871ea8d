/*
 * Supplies free functions that keep no state, so they can be called in any order. The scalar ones
 * clamp in place or convert between sizes and powers of two, as the quadtree needs. Two work on
 * meshes: one creates and fills a flat grid, the other rewrites the texture coordinates of a mesh
 * that already has vertices.
 */
#include "world/TerrainMath.h"

#include <cmath>
#include <cstring>

#include "math/VertexDeclReader.h"
#include "math/Matrix4D.h"
#include "math/Primitive.h"
#include "math/Rct.h"

float AbsF(float x) { return std::fabs(x); }
float CosF(float x) { return std::cos(x); }
float SinF(float x) { return std::sin(x); }
float SqrtF(float x) { return std::sqrt(x); }
float FloatMaxValue() { return 3.4028235e38f; }
float DegToRad(float degrees) { return degrees * 3.1415927f / 180.0f; }

bool ClampF(float* v, const float* lo, const float* hi) {
  if (*v < *lo) {
    *v = *lo;
    return true;
  }
  if (*v > *hi) {
    *v = *hi;
    return true;
  }
  return false;
}

bool ClampInt(int* v, const int* lo, const int* hi) {
  if (*v < *lo) {
    *v = *lo;
    return true;
  }
  if (*v > *hi) {
    *v = *hi;
    return true;
  }
  return false;
}

const int* MinIntRef(const int* a, const int* b) { return *b < *a ? b : a; }

// Stops at 2^30, the largest power of two an int holds: Pow2(31) gives the same as Pow2(30)
// instead of shifting into the sign bit.
int Pow2(int n) { return n <= 0 ? 1 : (n >= 31 ? 0x40000000 : 1 << n); }

int Log2Int(int n) {
  int k = 0;
  while (n > 1) {
    n >>= 1;
    ++k;
  }
  return k;
}

bool BuildGridPatch(Primitive& p, const Rct& r, int cols, int rows, bool alternate) {
  if (cols < 1 || rows < 1) return false;
  // Formed in 64 bits so a huge grid reaches the limit test without wrapping. Near-square grids
  // meet the triangle limit first: 182 x 182 has 33489 vertices but 66248 triangles.
  const int64_t nv = int64_t(cols + 1) * (rows + 1);
  const int64_t ni = int64_t(cols) * rows * 6;
  // The mesh counts vertices and primitives in 16 bits.
  if (nv > 65535 || ni / 3 > 65535) return false;
  p.create(int(nv), int(ni), VertexFormat::Vertex2t, PrimitiveType::TriangleList, false);
  uint16_t* idx = p.getIndices();
  for (int j = 0; j < rows; ++j) {
    for (int k = 0; k < cols; ++k) {
      const int n = j * (cols + 1) + k;
      const uint16_t tl = uint16_t(n), tr = uint16_t(n + 1), bl = uint16_t(n + cols + 1), br = uint16_t(n + cols + 2);
      // Cells with an odd j + k are cut from top right to bottom left, the others from top left to
      // bottom right; both orders wind the same way.
      if (alternate && ((j + k) & 1)) {
        const uint16_t cell[6] = {tl, tr, bl, bl, tr, br};
        std::memcpy(idx, cell, sizeof cell);
      } else {
        const uint16_t cell[6] = {tl, tr, br, tl, br, bl};
        std::memcpy(idx, cell, sizeof cell);
      }
      idx += 6;
    }
  }
  const float cw = r.w / float(cols), ch = r.h / float(rows);
  const int tex0 = GetVertexComponentOffset(VertexFormat::Vertex2t, VertexComponent::Tex0);
  int v = 0;
  for (int k = 0; k <= rows; ++k) {
    for (int l = 0; l <= cols; ++l, ++v) {
      auto* bytes = static_cast<uint8_t*>(p.getVertexData(v));
      p.getVertexXYZ(v) = Vector3D(float(l) * cw + r.x, float(k) * ch + r.y, 0.0f);
      const float uv[2] = {float(l) / float(cols), float(k) / float(rows)};
      std::memcpy(bytes + tex0, uv, sizeof uv);
    }
  }
  p.setNVert(int(nv));
  p.setNInd(int(ni));
  p.setNPri(int(ni / 3));
  return true;
}

void ProjectTexCoords(Primitive& mesh, const Matrix4D& m, float su, float sv) {
  VertexDeclReader walk;
  walk.Reset();
  walk.Init(mesh);
  while (walk.HasMore()) {
    // Works on a copy, so the mesh's own positions stay unmoved; su and sv divide below and must
    // not be zero.
    Vector3D q = *walk.GetPosition();
    q *= m;
    float* uv = walk.GetTexCoord(0);
    uv[0] = q.x / su;
    uv[1] = q.y / sv;
    walk.Next();
  }
}

const char* FindSubstring(const char* text, const char* pattern) {
  if (!text || !pattern) return nullptr;
  return std::strstr(text, pattern);
}
