// Grid generators of ParamSurface.h. Running values (angle, z, u, v, longitude, latitude) are accumulated by
// addition in 32-bit floats, so the meshes match those the particle renderers were tuned with.
#include "widgets/ParamSurface.h"

#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Answers the count of modes 1 and 2; 0 when the grid cannot be built; -1 when the caller should generate.
int CountOrInvalid(int rows, int cols, int mode) {
  // Tested before the modes, so bad sizes give 0 even for a count and callers never divide by
  // zero. Otherwise 2 rows of 4 columns count 15 vertices and 16 triangles.
  if (rows <= 0 || cols <= 0) return 0;
  if (mode == SURFACE_COUNT_VERTICES) return (cols + 1) * (rows + 1);
  if (mode == SURFACE_COUNT_TRIANGLES) return 2 * cols * rows;
  return -1;
}

// k is the quad's first corner and k + cols + 1 the one on the next ring; both triangles share the
// diagonal from k to k + cols + 2. With 3 columns the first quad gives (0, 1, 5) and (0, 5, 4),
// and the second ring starts at 4.
void EmitTriangles(int rows, int cols, SurfaceTriangleCallback triangle) {
  if (!triangle) return;
  int k = 0;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      triangle(k, k + 1, k + cols + 2);
      triangle(k, k + cols + 2, k + cols + 1);
      ++k;
    }
    ++k;  // the ring's seam vertex starts no quad
  }
}

}  // namespace

int GenerateParamSurface(int rows, int cols, float height, float topRadius, float baseRadius,
                         SurfaceVertexCallback vertex, SurfaceTriangleCallback triangle, int mode) {
  // Written as a negated test so that a NaN height is refused too.
  if (!(height > 0.0f)) return 0;
  const int count = CountOrInvalid(rows, cols, mode);
  if (count >= 0) return count;
  const float dAngle = kTwoPi / static_cast<float>(cols);
  // The radius changes linearly with z: base 2, top 1 and height 4 give -0.25, so at z = 2 it is
  // 1.5.
  const float slope = (topRadius - baseRadius) / height;
  const float dz = height / static_cast<float>(rows);
  const float dv = 1.0f / static_cast<float>(rows);
  const float du = 1.0f / static_cast<float>(cols);
  float z = 0.0f, v = 1.0f;
  for (int i = 0; i <= rows; ++i) {
    const float r = slope * z + baseRadius;
    float angle = 0.0f, u = 0.0f;
    // Runs through cols inclusive to emit the seam vertex, which EmitTriangles counts on when it
    // steps by cols + 1.
    for (int j = 0; j <= cols; ++j) {
      if (vertex) vertex(std::cos(angle) * r, std::sin(angle) * r, z, u, v);
      angle += dAngle;
      u += du;
    }
    z += dz;
    v -= dv;
  }
  // Comes after all vertices, so each index refers to one already handed out.
  EmitTriangles(rows, cols, triangle);
  return 1;
}

// latEnd comes before latStart in the parameters; both are floats, so a swapped call compiles and
// reverses the ring order.
int GenerateSpherePatch(int rows, int cols, float radius, float lonStart, float lonEnd, float latEnd,
                        float latStart, SurfaceVertexCallback vertex, SurfaceTriangleCallback triangle,
                        int mode, float uPhase, float vPhase) {
  const int count = CountOrInvalid(rows, cols, mode);
  if (count >= 0) return count;
  const float dLon = (lonEnd - lonStart) / static_cast<float>(cols);
  const float dLat = (latEnd - latStart) / static_cast<float>(rows);
  float lat = latStart;
  for (int i = 0; i <= rows; ++i) {
    const float s = std::sin(lat);
    // Separate from s so that vPhase shifts only the texture. With both phases 0, a pole maps to
    // (0.5, 0.5) and the equator at longitude 0 to (1, 0.5); latitudes equally far from the
    // equator share coordinates.
    const float sv = std::sin(lat + vPhase);
    const float z = std::cos(lat) * radius;
    float lon = 0.0f;  // the patch turns from longitude 0; lonStart only sets the step
    for (int j = 0; j <= cols; ++j) {
      if (vertex) {
        vertex(std::cos(lon) * s * radius, std::sin(lon) * s * radius, z,
               std::cos(lon + uPhase) * sv * 0.5f + 0.5f, std::sin(lon + uPhase) * sv * 0.5f + 0.5f);
      }
      lon += dLon;
    }
    lat += dLat;
  }
  EmitTriangles(rows, cols, triangle);
  return 1;
}

int GenerateSphere(int rows, int cols, float radius, SurfaceVertexCallback vertex,
                   SurfaceTriangleCallback triangle, int mode, float uPhase, float vPhase) {
  // Latitude is measured from the +z pole, so starting at kPi and ending at 0 makes the step
  // negative: 4 rows step by -kPi / 4.
  return GenerateSpherePatch(rows, cols, radius, 0.0f, kTwoPi, 0.0f, kPi, vertex, triangle, mode, uPhase,
                             vPhase);
}

int GenerateHemisphere(int rows, int cols, float radius, SurfaceVertexCallback vertex,
                       SurfaceTriangleCallback triangle, int mode, float uPhase, float vPhase) {
  // Starts at kPi / 2, so ring 0 is the equator; 2 rows put the middle ring at kPi / 4.
  return GenerateSpherePatch(rows, cols, radius, 0.0f, kTwoPi, 0.0f, kPi / 2.0f, vertex, triangle, mode,
                             uPhase, vPhase);
}
