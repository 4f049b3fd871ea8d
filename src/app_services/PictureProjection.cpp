// The picture placement and projection (see PictureProjection.h), and the preview disc drawn with it.
#include "app_services/PictureProjection.h"

#include <cmath>

#include "app_services/ShellFunctions.h"
#include "app_services/TexImage.h"
#include "math/IRenderSystem.h"
#include "math/ICamera.h"
#include "math/rsDraw.h"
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
