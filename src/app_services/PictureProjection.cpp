// The picture placement and projection (see PictureProjection.h), and the preview disc drawn with it.
#include "app_services/PictureProjection.h"

#include <cmath>

#include "app_services/ShellFunctions.h"
#include "app_services/TexImage.h"
#include "app_services/TexelFilter.h"
#include "math/IRenderSystem.h"
#include "math/ICamera.h"
#include "math/rsDraw.h"
#include "platform/ParallelFor.h"
#include "platform/win/KeyState.h"

Matrix4D PictureMatrix = Matrix4D::identity;
int PictureMappingType = 0;
float PictureRotation = 0.0f;
float PictureScale = 1.0f;
Vector3D PicturePan(0.0f, 0.0f, 0.0f);
float HalfViewportWidth = 0.0f;
float HalfViewportHeight = 0.0f;
Matrix4D PictureProjectionMatrix = Matrix4D::identity;
float PictureDragAnchor[2] = {0.0f, 0.0f};
float PictureDragLast[2] = {0.0f, 0.0f};

namespace {

Matrix4D Translation(float x, float y, float z) {
  Matrix4D t = Matrix4D::identity;
  t.translation(x, y, z);
  return t;
}

// (x, y, z, 1) * PictureMatrix, x and y of the result.
void MapThroughPicture(float x, float y, float z, float& outX, float& outY) {
  Vector4D q(x, y, z, 1.0f);
  q.mul(PictureMatrix);
  outX = q.x;
  outY = q.y;
}

// The plane point of the axis (0 x, 1 y, 2 z) dropped from the point.
void PlanePoint(int axis, float x, float y, float z, float& a, float& b) {
  if (axis == 0) {
    a = y;
    b = z;
  } else if (axis == 1) {
    a = -x;
    b = z;
  } else {
    a = x;
    b = y;
  }
}

// The axis of the strictly largest absolute component, -1 without one.
int DominantAxis(const float abs[3]) {
  if (abs[0] > abs[1] && abs[0] > abs[2]) return 0;
  if (abs[1] > abs[0] && abs[1] > abs[2]) return 1;
  if (abs[2] > abs[0] && abs[2] > abs[1]) return 2;
  return -1;
}

// The screen pixel of a world point through the render system's world x view x projection.
bool ScreenPoint(float x, float y, float z, float& sx, float& sy) {
  if (!IRS) return false;
  Vector4D q(x, y, z, 1.0f);
  q.mul(IRS->GetWorldViewProjTM());
  if (q.w != 0.0f) {
    q.x /= q.w;
    q.y /= q.w;
  }
  sx = (q.x + 1.0f) * HalfViewportWidth;
  sy = (1.0f - q.y) * HalfViewportHeight;
  return true;
}

}  // namespace

void ResetPictureMatrix(const TexImage& picture) {
  PictureRotation = 0.0f;
  PictureScale = 1.0f;
  PicturePan = Vector3D(0.0f, 0.0f, 0.0f);
  if (picture.GetWidth() > 0 && picture.GetHeight() > 0)
    PictureMatrix.st(Vector3D(1.0f / float(picture.GetWidth()), 1.0f / float(picture.GetHeight()), 1.0f),
                     Vector3D(0.0f, 0.0f, 0.0f));
}

void RotatePictureMatrix(float cx, float cy, float angle) {
  PictureRotation += angle;
  Matrix4D r;
  r.srt(1.0f, Vector3D::oZ, angle, Vector3D(cx, cy, 0.0f));
  Matrix4D m = Translation(-cx, -cy, 0.0f);
  m *= r;
  m *= PictureMatrix;
  PictureMatrix = m;
}

void PanPictureMatrix(float dx, float dy) {
  PicturePan += Vector3D(dx, dy, 0.0f);
  Matrix4D m = Translation(dx, -dy, 0.0f);
  m *= PictureMatrix;
  PictureMatrix = m;
}

void ScalePictureMatrix(float cx, float cy, float sx, float sy) {
  PictureScale *= sx;
  Matrix4D s;
  s.st(Vector3D(sx, sy, 1.0f), Vector3D(cx, cy, 0.0f));
  Matrix4D m = Translation(-cx, -cy, 0.0f);
  m *= s;
  m *= PictureMatrix;
  PictureMatrix = m;
}

void UpdatePictureProjection() {
  if (!IRS) return;
  const Rct viewport = IRS->GetViewport();
  const float w = viewport.w, h = viewport.h;
  HalfViewportWidth = w * 0.5f;
  HalfViewportHeight = h * 0.5f;
  ICamera* camera = GetCurrentCamera();
  if (!camera) return;
  const Matrix4D toScreen(w / 2, 0, 0, 0, 0, h / 2, 0, 0, 0, 0, 1, 0, w / 2, h / 2, 0, 1);
  Matrix4D m = camera->GetWorldTM();
  m *= camera->GetViewTM();
  m *= camera->GetProjTM();
  m *= toScreen;
  m *= PictureMatrix;
  PictureProjectionMatrix = m;
}

void UpdatePictureDrag(const TexImage& picture) {
  (void)picture;
  const bool right = platform::GetKeyState(VK_RBUTTON) < 0;
  const bool alt = platform::GetKeyState(VK_MENU) < 0;
  const bool ctrl = platform::GetKeyState(VK_CONTROL) < 0;
  const bool shift = platform::GetKeyState(VK_SHIFT) < 0;
  POINT cursor{0, 0};
  GetCursorClientPos(&cursor);
  const float x = float(cursor.x), y = float(cursor.y);
  const float dx = x - PictureDragLast[0], dy = y - PictureDragLast[1];
  const float f = dx / 100.0f;
  const float ax = PictureDragAnchor[0], ay = PictureDragAnchor[1];
  if (right) {
    if (ctrl && shift)
      ScalePictureMatrix(ax, ay, 1 + f, 1 - f);
    else if (ctrl && !alt)
      RotatePictureMatrix(ax, ay, f);
    else if (shift && !alt)
      ScalePictureMatrix(ax, ay, 1 + f, 1 + f);
    else if (!ctrl && !shift && !alt)
      PanPictureMatrix(-dx, dy);
  } else {
    PictureDragAnchor[0] = x;
    PictureDragAnchor[1] = y;
  }
  PictureDragLast[0] = x;
  PictureDragLast[1] = y;
}

void ProjectToPicture(Vector3D& p, const Vector3D& n) {
  if (PictureMappingType == 0) {
    float sx, sy;
    if (ScreenPoint(p.x, p.y, p.z, sx, sy)) MapThroughPicture(sx, sy, 0.0f, p.x, p.y);
    return;
  }
  const float abs[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
  const int axis = DominantAxis(abs);
  if (axis >= 0) {
    float a, b;
    PlanePoint(axis, p.x, p.y, p.z, a, b);
    p = Vector3D(a, b, 0.0f);
  }
  MapThroughPicture(p.x, p.y, p.z, p.x, p.y);
}

void ProjectToPictureBlended(Vector4D& p, Vector4D& second, const Vector3D& n) {
  if (PictureMappingType == 0) {
    float sx, sy;
    if (ScreenPoint(p.x, p.y, p.z, sx, sy)) MapThroughPicture(sx, sy, 0.0f, p.x, p.y);
    p.z = 0.0f;
    second.z = 0.0f;
    return;
  }
  const float abs[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
  const int axis = DominantAxis(abs);
  if (axis < 0) {
    MapThroughPicture(p.x, p.y, p.z, p.x, p.y);
    return;
  }
  // The second-largest of the two other components; ties go to z when x or y is largest, to y when z is.
  static const int kOthers[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  const int o0 = kOthers[axis][0], o1 = kOthers[axis][1];
  const int secondAxis = abs[o0] > abs[o1] ? o0 : o1;
  const float ratio = abs[secondAxis] / abs[axis];
  const float x = p.x, y = p.y, z = p.z;
  float a, b;
  PlanePoint(axis, x, y, z, a, b);
  MapThroughPicture(a, b, 0.0f, p.x, p.y);
  p.z = 0.0f;
  if (ratio > 0.75f) {
    PlanePoint(secondAxis, x, y, z, a, b);
    MapThroughPicture(a, b, 0.0f, second.x, second.y);
    second.z = (ratio - 0.75f) * 2.0f;
  }
}

void TexImage::DrawPictureDisc(const Vector3D& point, float radius) const {
  if (!IRS) return;
  ICamera* camera = GetCurrentCamera();
  if (!camera) return;
  static IRenderSystem* shaderOf = nullptr;
  static int shader = -1;
  if (shaderOf != IRS) {
    shaderOf = IRS;
    shader = IRS->GetShaderID("hudZDisable_L");
  }
  if (platform::GetKeyState(VK_RBUTTON) < 0) radius *= 10.0f;
  rsFlush(true);
  rsSetShader(shader);
  rsSetTexture(TextureID, 0);
  Vector3D a = camera->GetViewDir(), b, c;
  a.CreateBasis(b, c);
  Matrix4D basis;
  basis.fromBasis(a, b, c, point);
  // The disc lies in the plane of b and c, across the viewing direction; texture coordinates always come
  // from the screen mapping, whatever mapping is chosen.
  const int saved = PictureMappingType;
  PictureMappingType = 0;
  const uint32_t color = 0x80FFFFFFu;
  const Vector3D noNormal(0.0f, 0.0f, 0.0f);
  Vector3D centreUV = point;
  ProjectToPicture(centreUV, noNormal);
  constexpr int kSegments = 32;
  constexpr float kPi = 3.14159265358979f;
  Vector3D prev, prevUV;
  for (int k = 0; k <= kSegments; ++k) {
    const float angle = float(k) * 2.0f * kPi / kSegments;
    Vector3D rim(0.0f, radius * std::cos(angle), radius * std::sin(angle));
    basis.transformPt(rim);
    Vector3D uv = rim;
    ProjectToPicture(uv, noNormal);
    if (k > 0)
      rsPoly(point, prev, rim, centreUV.x, centreUV.y, prevUV.x, prevUV.y, uv.x, uv.y, color, color, color);
    prev = rim;
    prevUV = uv;
  }
  PictureMappingType = saved;
  rsFlush(true);
  rsRestoreShader();
}

void SamplePictureAt(const Vector3D& worldPoint, const Vector3D& normal, Vector4D& a, Vector4D& b) {
  a = Vector4D(worldPoint.x, worldPoint.y, worldPoint.z, 0.0f);
  b = Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
  ProjectToPictureBlended(a, b, normal);
}

namespace {

// Points a worker takes at a time: a few tens of microseconds of work against a worker's wake-up.
constexpr int32_t kPointsPerTake = 2048;

#if defined(__SSE2__)
using namespace texel_filter;

inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// ((a m[0][k] + b m[1][k]) + z m[2][k]) + 1 m[3][k], the x (k = 0) or y (k = 1) of (a, b, z, 1) * m, in the
// order Vector4D::mul adds.
inline __m128 MapColumn(const Matrix4D& m, int k, __m128 a, __m128 b, __m128 z) {
  const __m128 sum = _mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(m.m[0][k])), _mm_mul_ps(b, _mm_set1_ps(m.m[1][k])));
  return _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(z, _mm_set1_ps(m.m[2][k]))),
                    _mm_mul_ps(_mm_set1_ps(1.0f), _mm_set1_ps(m.m[3][k])));
}

// Four points of the cube mapping, lane by lane the operations of ProjectToPictureBlended: the picture
// coordinates of each point's own mapping (u1, v1) and, where `blend` is set, of its second axis (u2, v2)
// with that mapping's weight.
struct FourMapped {
  __m128 u1, v1, u2, v2, blend, weight;
  int blends;  // bit j: point j blends its second mapping in
};

FourMapped MapFourCubed(const Vector3D* p, const Vector3D* n) {
  const __m128 x = _mm_setr_ps(p[0].x, p[1].x, p[2].x, p[3].x);
  const __m128 y = _mm_setr_ps(p[0].y, p[1].y, p[2].y, p[3].y);
  const __m128 z = _mm_setr_ps(p[0].z, p[1].z, p[2].z, p[3].z);
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 ax = _mm_andnot_ps(sign, _mm_setr_ps(n[0].x, n[1].x, n[2].x, n[3].x));
  const __m128 ay = _mm_andnot_ps(sign, _mm_setr_ps(n[0].y, n[1].y, n[2].y, n[3].y));
  const __m128 az = _mm_andnot_ps(sign, _mm_setr_ps(n[0].z, n[1].z, n[2].z, n[3].z));
  // The strictly dominant axis, if any.
  const __m128 xDom = _mm_and_ps(_mm_cmpgt_ps(ax, ay), _mm_cmpgt_ps(ax, az));
  const __m128 yDom = _mm_and_ps(_mm_cmpgt_ps(ay, ax), _mm_cmpgt_ps(ay, az));
  const __m128 zDom = _mm_and_ps(_mm_cmpgt_ps(az, ax), _mm_cmpgt_ps(az, ay));
  const __m128 anyDom = _mm_or_ps(xDom, _mm_or_ps(yDom, zDom));
  // The second axis: the larger of the other two, ties to z below x or y, to y below z.
  const __m128 yOverZ = _mm_cmpgt_ps(ay, az), xOverZ = _mm_cmpgt_ps(ax, az), xOverY = _mm_cmpgt_ps(ax, ay);
  const __m128 second0 = _mm_or_ps(_mm_and_ps(yDom, xOverZ), _mm_and_ps(zDom, xOverY));
  const __m128 second1 = _mm_or_ps(_mm_and_ps(xDom, yOverZ), _mm_andnot_ps(xOverY, zDom));
  const __m128 second2 = _mm_or_ps(_mm_andnot_ps(yOverZ, xDom), _mm_andnot_ps(xOverZ, yDom));
  const __m128 largest = Select(xDom, ax, Select(yDom, ay, az));
  const __m128 ratio = _mm_div_ps(Select(second0, ax, Select(second1, ay, az)), largest);
  FourMapped out;
  out.blend = _mm_and_ps(anyDom, _mm_cmpgt_ps(ratio, _mm_set1_ps(0.75f)));
  out.weight = _mm_mul_ps(_mm_sub_ps(ratio, _mm_set1_ps(0.75f)), _mm_set1_ps(2.0f));
  // Plane points: x-axis (y, z), y-axis (-x, z), z-axis (x, y); without a dominant axis the point itself.
  const __m128 negX = _mm_xor_ps(x, sign);
  const __m128 a1 = Select(xDom, y, Select(yDom, negX, x)), b1 = Select(_mm_or_ps(xDom, yDom), z, y);
  const __m128 z1 = _mm_andnot_ps(anyDom, z);
  const __m128 a2 = Select(second0, y, Select(second1, negX, x)), b2 = Select(second2, y, z);
  out.blends = _mm_movemask_ps(out.blend);
  const Matrix4D& m = PictureMatrix;
  out.u1 = MapColumn(m, 0, a1, b1, z1);
  out.v1 = MapColumn(m, 1, a1, b1, z1);
  // Points that do not blend take their first mapping twice (only so that its cells are valid).
  out.u2 = out.u1;
  out.v2 = out.v1;
  if (out.blends) {
    const __m128 zero = _mm_setzero_ps();
    out.u2 = Select(out.blend, MapColumn(m, 0, a2, b2, zero), out.u1);
    out.v2 = Select(out.blend, MapColumn(m, 1, a2, b2, zero), out.v1);
  }
  return out;
}

// The texel cells of the mapped points in a picture of width x height, the coordinates first moved by
// (shiftU, shiftV): of the first mapping, and of the second where a point blends. False when a coordinate
// needs the cell's library path.
struct FourCells {
  alignas(16) int32_t x0[2][4], x1[2][4], y0[2][4], y1[2][4];
  alignas(16) float tx[2][4], ty[2][4], k[4];
  int samples = 1;
};

bool CellsOfFour(const FourMapped& m, int width, int height, __m128 shiftU, __m128 shiftV, FourCells& out) {
  const __m128 w = _mm_set1_ps(float(width)), h = _mm_set1_ps(float(height));
  const __m128i wi = _mm_set1_epi32(width), hi = _mm_set1_epi32(height);
  out.samples = m.blends ? 2 : 1;
  for (int s = 0; s < out.samples; ++s) {
    __m128i cu0, cu1, cv0, cv1;
    __m128 tu, tv;
    if (!Cells4(_mm_sub_ps(s ? m.u2 : m.u1, shiftU), w, wi, cu0, cu1, tu) ||
        !Cells4(_mm_sub_ps(s ? m.v2 : m.v1, shiftV), h, hi, cv0, cv1, tv))
      return false;
    _mm_store_si128(reinterpret_cast<__m128i*>(out.x0[s]), cu0);
    _mm_store_si128(reinterpret_cast<__m128i*>(out.x1[s]), cu1);
    _mm_store_si128(reinterpret_cast<__m128i*>(out.y0[s]), cv0);
    _mm_store_si128(reinterpret_cast<__m128i*>(out.y1[s]), cv1);
    _mm_store_ps(out.tx[s], tu);
    _mm_store_ps(out.ty[s], tv);
  }
  _mm_store_ps(out.k, m.weight);
  return true;
}

// Four points of the cube mapping at once from a 32-bit picture, lane by lane the operations of
// ProjectToPictureBlended and TexImage::SampleBlend. False, with nothing written, when a coordinate needs
// the cell's library path (outside the integer range or not a number): those points go one by one.
bool SampleFourCubeMapped(const TexImage& picture, const Vector3D* p, const Vector3D* n, Vector4D* out) {
  const FourMapped m = MapFourCubed(p, n);
  const int width = picture.Width, height = picture.Height;
  const __m128 halfU = _mm_div_ps(_mm_set1_ps(0.5f), _mm_set1_ps(float(width)));
  const __m128 halfV = _mm_div_ps(_mm_set1_ps(0.5f), _mm_set1_ps(float(height)));
  FourCells c;
  if (!CellsOfFour(m, width, height, halfU, halfV, c)) return false;
  const uint32_t* pixels = picture.Pixels;
  auto sample = [&](int s, int j) {
    const uint32_t* row0 = pixels + size_t(c.y0[s][j]) * width;
    const uint32_t* row1 = pixels + size_t(c.y1[s][j]) * width;
    return Bilinear32(row0[c.x0[s][j]], row0[c.x1[s][j]], row1[c.x0[s][j]], row1[c.x1[s][j]], c.tx[s][j],
                      c.ty[s][j]);
  };
  for (int j = 0; j < 4; ++j) {
    const Channels first = sample(0, j);
    out[j] = ToVector(m.blends >> j & 1 ? Mix(first, sample(1, j), c.k[j]) : first);
  }
  return true;
}

// The same from an 8-bit picture, whose texel centres lie on the grid's corners (TexImage::SampleBilinear):
// the grey of the four points in the lanes, (g, g, g, 255) each, mixed as TexImage::SampleBlend mixes.
bool SampleFourCubeMapped8(const TexImage& picture, const Vector3D* p, const Vector3D* n, Vector4D* out) {
  const FourMapped m = MapFourCubed(p, n);
  const int width = picture.Width, height = picture.Height;
  const __m128 zero = _mm_setzero_ps();
  FourCells c;
  if (!CellsOfFour(m, width, height, zero, zero, c)) return false;
  const uint8_t* pixels = picture.Pixels8;
  alignas(16) float grey[2][4];
  for (int s = 0; s < c.samples; ++s) {
    alignas(16) float t00[4], t10[4], t01[4], t11[4];
    for (int j = 0; j < 4; ++j) {
      const uint8_t* row0 = pixels + size_t(c.y0[s][j]) * width;
      const uint8_t* row1 = pixels + size_t(c.y1[s][j]) * width;
      t00[j] = row0[c.x0[s][j]];
      t10[j] = row0[c.x1[s][j]];
      t01[j] = row1[c.x0[s][j]];
      t11[j] = row1[c.x1[s][j]];
    }
    // c00 + (c10 - c00) tx + (c01 - c00) ty + (c11 - c10 - c01 + c00) tx ty, in the scalar path's order.
    const __m128 c00 = _mm_load_ps(t00), c10 = _mm_load_ps(t10), c01 = _mm_load_ps(t01), c11 = _mm_load_ps(t11);
    const __m128 tx = _mm_load_ps(c.tx[s]), ty = _mm_load_ps(c.ty[s]);
    __m128 g = _mm_add_ps(c00, _mm_mul_ps(_mm_sub_ps(c10, c00), tx));
    g = _mm_add_ps(g, _mm_mul_ps(_mm_sub_ps(c01, c00), ty));
    const __m128 cross = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(c11, c10), c01), c00);
    g = _mm_add_ps(g, _mm_mul_ps(_mm_mul_ps(cross, tx), ty));
    _mm_store_ps(grey[s], g);
  }
  for (int j = 0; j < 4; ++j) {
    const float first = grey[0][j];
    if (!(m.blends >> j & 1)) {
      out[j] = Vector4D(first, first, first, 255);
      continue;
    }
    const float k = c.k[j], second = grey[1][j];
    const float mixed = (1 - k) * first + k * second;
    out[j] = Vector4D(mixed, mixed, mixed, (1 - k) * 255.0f + k * 255.0f);
  }
  return true;
}
#endif

}  // namespace

void SamplePictureAtPoints(const TexImage& picture, const Vector3D* points, const Vector3D* normals, int32_t count,
                           Vector4D* out) {
  auto one = [&](int32_t i) {
    Vector4D a, b;
    SamplePictureAt(points[i], normals[i], a, b);
    out[i] = picture.SampleBlend(a, b);
  };
#if defined(__SSE2__)
  const bool four = PictureMappingType != 0 && (picture.Pixels || picture.Pixels8) && picture.Width > 0 &&
                    picture.Height > 0;
  const auto sampleFour = picture.Pixels ? &SampleFourCubeMapped : &SampleFourCubeMapped8;
#else
  const bool four = false;
#endif
  auto sample = [&](int32_t, int32_t begin, int32_t end) {
    int32_t i = begin;
#if defined(__SSE2__)
    if (four)
      for (; i + 4 <= end; i += 4)
        if (!sampleFour(picture, points + i, normals + i, out + i))
          for (int32_t j = i; j < i + 4; ++j) one(j);
#endif
    for (; i < end; ++i) one(i);
  };
  const int32_t workers = PictureMappingType == 0 ? 1 : platform::ParallelWorkerCount(count, kPointsPerTake);
  platform::ParallelFor(count, kPointsPerTake, workers, sample);
}
