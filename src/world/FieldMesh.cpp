/*
 * Builds a field's crops as upright textured strips, sways them with a clock-driven wind and draws
 * them in one batch. AddPatch hands a cell to AddStrips, which appends four vertices per strip to
 * the mesh; AnimateAndDraw shifts the upper two of each strip, draws, and empties the mesh, so
 * cells must be added again for the next draw. Blade heights and wind come from a random table
 * filled once, which keeps a rebuilt cell looking the same.
 */
#include "world/FieldMesh.h"

#include <cmath>
#include <cstring>

#include "math/IRenderSystem.h"
#include "math/Random.h"
#include "platform/win/Time.h"

namespace {

struct StripVertex {
  Vector3D position;
  uint32_t colour;
  float u, v;
  float u1, v1;
};
static_assert(sizeof(StripVertex) == 32);

bool Finite(const Vector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Unit direction of a side and its length; a side of no length has no direction.
Vector3D Direction(const Vector3D& from, const Vector3D& to, float& length) {
  Vector3D d = to - from;
  length = d.norm();
  return length > 0.0f ? d * (1.0f / length) : Vector3D(0.0f, 0.0f, 0.0f);
}

// Taking fmod before the cast keeps huge coordinates within int range. The sign is dropped, so
// -1030.5 and 1030.5 both pick entry 6.
int TableIndex(float v) { return int(std::fmod(std::fabs(v), 1024.0f)) & 1023; }

}  // namespace

void FieldMesh::Init() {
  setTexture(IRS ? IRS->GetTextureID("pole1.tga") : -1, 0);
  setShader(IRS ? IRS->GetShaderID("field") : -1);
  create(kMaxVertices, 0, VertexFormat::Vertex2t, PrimitiveType::TriangleList, false);
  setIsQuadList(true);
  for (float& f : table_) f = RandomUnit();
  initialised_ = true;
}

bool FieldMesh::AddStrips(const Vector3D& a1, const Vector3D& b1, const Vector3D& a0, const Vector3D& b0, float age,
                          float) {
  if (!initialised_) Init();
  if (!Finite(a1) || !Finite(b1) || !Finite(a0) || !Finite(b0) || !std::isfinite(age)) return true;
  const float c = std::fmin(age, 1.0f);
  const uint32_t g = uint32_t(int(c * 245.0f + 10.0f)) & 0xFF;
  // g also fills the alpha byte: age 0 gives 0x0A0AFF0A, age 1 and above 0xFFFFFFFF.
  const uint32_t colour = (g << 24) | (g << 16) | 0xFF00u | g;
  float lenA = 0.0f, lenB = 0.0f;
  const Vector3D dirA = Direction(a0, a1, lenA), dirB = Direction(b0, b1, lenB);
  const float longer = std::fmax(lenA, lenB) / 6.0f;
  // Tested as a float, because converting a huge length to int would be undefined.
  if (longer >= float(kMaxVertices)) return false;
  // Sides of 20 and 13 units give int(20 / 6) = 3 strips, 6.67 apart on A and 4.33 on B.
  const int n = int(longer);
  // Leaving here also keeps the divisions by n below from dividing by zero.
  if (n == 0) return true;
  if (getNVert() + 4 * n > getMaxVert()) return false;
  const float stepA = lenA / float(n), offA = stepA * 2.5f / 6.0f;
  const float stepB = lenB / float(n), offB = stepB * 2.5f / 6.0f;
  float tA = 0.0f, tB = 0.0f;
  auto* out = static_cast<StripVertex*>(getVertexData(getNVert()));
  const int cellKey = int(std::fabs(a1.x) * std::fabs(a1.y) + 1317.0f);
  for (int j = 0; j < n; ++j) {
    const int64_t j4 = int64_t(j) * j * j * j;
    // Seeding from the strip number and corner a1 gives a strip the same texture shift r each time
    // its cell is rebuilt.
    SetRandomSeed(int32_t(int32_t(j4 - 101 * j + 128189) ^ cellKey));
    // Only even strips are pushed forward, which makes the spacing uneven: a step of 6 puts them
    // at 2.5, 6, 14.5 and 18.
    const float dA = (j & 1) ? tA : tA + offA;
    tA += stepA;
    const float dB = (j & 1) ? tB : tB + offB;
    tB += stepB;
    const float r = float(RandomInt()) / 32767.0f;
    const Vector3D A = a0 + dirA * dA, B = b0 + dirB * dB;
    const float uA = A.x / 180.0f + r, uB = B.x / 180.0f + r;
    const float hA = age * (1.0f - 0.1f * table_[TableIndex(A.y - A.x)]) * bladeHeight;
    const float hB = age * (1.0f - 0.1f * table_[TableIndex(B.y - B.x)]) * bladeHeight;
    *out++ = StripVertex{Vector3D(A.x, A.y, A.z + hA), colour, uA, 0.0f, 0.0f, 0.0f};
    *out++ = StripVertex{Vector3D(B.x, B.y, B.z + hB), colour, uB, 0.0f, 0.0f, 0.0f};
    *out++ = StripVertex{A, colour, uA, 0.125f, 0.0f, 0.0f};
    *out++ = StripVertex{B, colour, uB, 0.125f, 0.0f, 0.0f};
  }
  setNVert(getNVert() + 4 * n);
  return true;
}

float FieldMesh::Wind(float x, float y, float t, float& dirX, float& dirY) const {
  const float f = table_[TableIndex(x + y)];
  const float g = table_[TableIndex(x)];
  dirX = 0.5f - f;
  dirY = 0.5f - g;
  // f sets the phase, so places sway out of step; one full swing takes about 15.7 seconds (2 pi /
  // 0.0004 ms).
  return g * std::sin(f + t * 0.0004f) * 1.8f;
}

void FieldMesh::AnimateAndDraw() {
  if (!initialised_) Init();
  const float t = float(platform::GetTickCount());
  auto* v = static_cast<StripVertex*>(getVertexData());
  const int strips = getNVert() / 4;
  for (int s = 0; s < strips; ++s, v += 4) {
    for (int k = 0; k < 2; ++k) {
      StripVertex& top = v[k];
      const StripVertex& foot = v[k + 2];
      float dx = 0.0f, dy = 0.0f;
      const float w = Wind(top.position.x, top.position.y, t, dx, dy);
      const float h = top.position.z - foot.position.z;
      const float bend = h * h * w * 0.01f;
      // w enters twice, here and in bend, so its sign cancels and a top leans to one side only: h
      // 30, dx 0.25 and w of 1 or -1 both give 2.25.
      top.position.x += w * dx * bend;
      top.position.y += dy * w * bend;
    }
  }
  setNPri(getNVert() / 2);
  if (getNVert() > 0 && IRS) {
    // The vertices are in world coordinates.
    IRS->ResetWorldTM();
    DrawBM(*this);
  }
  setNVert(0);
  setNPri(0);
}

bool FieldMesh::AddPatch(const Vector3D corners[4], float age, float scale) {
  return AddStrips(corners[0], corners[1], corners[2], corners[3], age, scale);
}
