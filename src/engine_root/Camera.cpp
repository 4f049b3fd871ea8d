/*
 * Derives all matrices of a camera from three inputs: world matrix, projection and viewport.
 * Update turns these into conversions between world, view, projection and screen space (0 to 3),
 * which GetTM, Transform and GetPickRay look up by index. Vectors are rows, so products read left
 * to right. The orthographic and perspective cameras store no width, range or field of view; they
 * read them back from the projection matrix and rebuild it when one changes.
 */
#include "engine_root/Camera.h"

#include <cmath>

#include "engine/kClassRegistry.h"
#include "math/IRenderSystem.h"
#include "math/Line3D.h"
#include "math/Vector4D.h"
#include "math/rsDraw.h"

namespace {

constexpr float kNearZero = 1e-11f;

// Rows 0 to 3 of the world matrix hold right, up, direction and position.
Vector3D Row(const Matrix4D& m, int r) { return Vector3D(m.m[r][0], m.m[r][1], m.m[r][2]); }

void SetRow(Matrix4D& m, int r, const Vector3D& v) {
  m.m[r][0] = v.x;
  m.m[r][1] = v.y;
  m.m[r][2] = v.z;
}

}  // namespace

Camera::Camera() {
  // Row is the source space, column the target. The entries point at this object's own matrices,
  // so Update can rewrite those without refilling the table.
  const Matrix4D* t[4][4] = {
      {&Matrix4D::identity, &viewTM_, &worldToProj_, &worldToScreen_},
      {&worldTM_, &Matrix4D::identity, &projTM_, &viewToScreen_},
      {&projToWorld_, &projToView_, &Matrix4D::identity, &viewportTM_},
      {&screenToWorld_, &screenToView_, &screenToProj_, &Matrix4D::identity},
  };
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) table_[i][j] = t[i][j];
  Update();
}

Camera::~Camera() {
  // Leaves another current camera alone; without the reset, the global pointer would outlive this
  // object.
  if (GetCurrentCamera() == static_cast<ICamera*>(this)) SetCurrentCamera(nullptr);
}

void Camera::SetPos(const Vector3D& p) {
  SetRow(worldTM_, 3, p);
  Update();
}

Vector3D Camera::GetPos() const { return Row(worldTM_, 3); }

void Camera::SetDir(const Vector3D& d) { SetRow(worldTM_, 2, d); }

Vector3D Camera::GetDir() const { return Row(worldTM_, 2); }

Vector3D Camera::GetLookAt() const {
  const Vector3D pos = GetPos();
  const Vector3D dir = GetDir();
  // Finds where the view line meets the plane z = 0. From (0, 0, 100) along (0, 0.6, -0.8), t is
  // 125 and the point is (0, 75, 0). A nearly horizontal view gets the point one direction length
  // ahead instead.
  const float t = std::fabs(dir.z) < kNearZero ? 1.0f : -pos.z / dir.z;
  return Vector3D(pos.x + dir.x * t, pos.y + dir.y * t, pos.z + dir.z * t);
}

void Camera::SetLookAt(const Vector3D& p) {
  const Vector3D pos = GetPos();
  const Vector3D at = GetLookAt();
  const Vector3D d(at.x - pos.x, at.y - pos.y, at.z - pos.z);
  // The camera moves rather than turns: it keeps its direction and its distance k to the old
  // look-at point. This relies on the direction row having unit length.
  const float k = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  const Vector3D dir = GetDir();
  SetPos(Vector3D(p.x - dir.x * k, p.y - dir.y * k, p.z - dir.z * k));
}

void Camera::SetWorldTM(const Matrix4D& m) {
  worldTM_ = m;
  Update();
}

void Camera::SetTransform(const Matrix4D& view) {
  worldTM_.affineInverse(view);
  Update();
}

void Camera::SetProjTM(const Matrix4D& m) {
  projTM_ = m;
  Update();
}

void Camera::SetViewport(const Rct& r) {
  viewport_ = r;
  Update();
}

float Camera::GetAspect() const { return projTM_.m[1][1] / projTM_.m[0][0]; }

void Camera::SetAxes(const Vector3D& right, const Vector3D& up, const Vector3D& dir) {
  Vector3D r = right, u = up, d = dir;
  Vector3D::orthonormalize(d, u, r);
  SetRow(worldTM_, 0, r);
  SetRow(worldTM_, 1, u);
  SetRow(worldTM_, 2, d);
  Update();
}

Vector3D Camera::GetUp() const { return Row(worldTM_, 1); }

Vector3D Camera::GetRight() const { return Row(worldTM_, 0); }

// Holds for both projection layouts below, since each has m[3][2] = -zNear * m[2][2].
float Camera::GetZNear() const { return -projTM_.m[3][2] / projTM_.m[2][2]; }

void Camera::Render() {
  if (IRS) {
    IRS->SetViewport(&viewport_, 0.0f, 1.0f, true);
    IRS->SetViewTM(viewTM_);
    IRS->SetProjTM(projTM_);
    Matrix4D m;
    // Must follow SetViewTM and SetProjTM, because the product is built from what the render
    // system now holds.
    m.mul(IRS->GetWorldTM(), IRS->GetViewTM());
    m.mul(m, IRS->GetProjTM());
    IRS->SetWorldViewProjTM(m);
  }
  SetCurrentCamera(this);
}

const Matrix4D& Camera::GetTM(int from, int to) const {
  if (from < 0 || from > 3 || to < 0 || to > 3) return Matrix4D::identity;
  return *table_[from][to];
}

void Camera::Transform(int from, int to, Vector4D& v) const {
  v.mul(v, GetTM(from, to));
  v.normW();
}

Line3D Camera::GetPickRay(float x, float y) const {
  // Depths 0 and 1 are the near and far planes, so the ray starts on the near plane, not at the
  // camera position.
  Vector4D p0(x, y, 0.0f, 1.0f);
  Vector4D p1(x, y, 1.0f, 1.0f);
  Transform(3, 0, p0);
  Transform(3, 0, p1);
  Vector3D dir(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
  dir.normalize();
  return Line3D(Vector3D(p0.x, p0.y, p0.z), dir);
}

void Camera::Expose(PropertyMap* map) { map->SetClass(GetClassName(), this); }

void Camera::Serialize(OutStream&) {}

bool Camera::Unserialize(InStream&) { return true; }

// Order matters: the view matrix and the two inverses come first, as the products below are built
// from them.
void Camera::Update() {
  viewTM_.affineInverse(worldTM_);

  const float x = viewport_.x, y = viewport_.y, w = viewport_.w, h = viewport_.h;
  // Flips y, as screen y grows downwards. For an 800 by 600 viewport at 0, 0, projection point
  // (-1, 1) lands on (0, 0) and (0, 0) on (400, 300).
  viewportTM_ = Matrix4D(w / 2, 0, 0, 0, 0, -h / 2, 0, 0, 0, 0, 1, 0, x + w / 2, y + h / 2, 0, 1);
  // A viewport without area has no inverse, so the previous one stays.
  if (std::fabs(w) >= kNearZero && std::fabs(h) >= kNearZero)
    screenToProj_ = Matrix4D(2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, 1, 0, -2 * x / w - 1, 2 * y / h + 1, 0, 1);

  // Matrix4D::inverse leaves the target as it was when the projection is singular.
  projToView_.inverse(projTM_);

  worldToProj_.mul(viewTM_, projTM_);
  // An inverse product takes the inverses in reverse order; worldTM_ serves as the inverse of the
  // view matrix.
  projToWorld_.mul(projToView_, worldTM_);
  worldToScreen_.mul(worldToProj_, viewportTM_);
  screenToWorld_.mul(screenToProj_, projToWorld_);
  viewToScreen_.mul(projTM_, viewportTM_);
  screenToView_.mul(screenToProj_, projToView_);

  frustum_.FromCameraMatrix(worldToProj_);
}

// Maps zNear to depth 0 and zFar to 1. On false, m is untouched, so OrthoCamera::SetProjection
// keeps its old projection.
bool MakeOrthoProjTM(Matrix4D& m, float width, float aspect, float zNear, float zFar) {
  if (std::fabs(zFar - zNear) < kNearZero || std::fabs(width) < kNearZero) return false;
  const float height = width / aspect;
  // Written as a negation so that a NaN height is rejected too.
  if (!(std::fabs(height) >= kNearZero)) return false;
  const float depth = zFar - zNear;
  m = Matrix4D(2 / width, 0, 0, 0, 0, 2 / height, 0, 0, 0, 0, 1 / depth, 0, 0, 0, -zNear / depth, 1);
  return true;
}

// ---- OrthoCamera ----

OrthoCamera::OrthoCamera() {
  Matrix4D proj = GetProjTM();
  MakeOrthoProjTM(proj, 1000.0f, 4.0f / 3.0f, 10.0f, 10000.0f);
  SetProjTM(proj);
  SetAxes(Vector3D(1, 0, 0), Vector3D(0, 0, 1), Vector3D(0, 1, 0));
}

float OrthoCamera::GetWidth() const { return 2.0f / GetProjTM().m[0][0]; }

float OrthoCamera::GetZFar() const { return (1.0f - GetProjTM().m[3][2]) / GetProjTM().m[2][2]; }

void OrthoCamera::SetProjection(float width, float zNear, float zFar, float aspect) {
  Matrix4D proj = GetProjTM();
  if (MakeOrthoProjTM(proj, width, aspect, zNear, zFar)) SetProjTM(proj);
}

void OrthoCamera::SetZNear(float n) { SetProjection(GetWidth(), n, GetZFar(), GetAspect()); }
void OrthoCamera::SetZFar(float f) { SetProjection(GetWidth(), GetZNear(), f, GetAspect()); }
void OrthoCamera::SetZRange(float n, float f) { SetProjection(GetWidth(), n, f, GetAspect()); }
void OrthoCamera::SetAspect(float a) { SetProjection(GetWidth(), GetZNear(), GetZFar(), a); }

// ---- PerspCamera ----

PerspCamera::PerspCamera() {
  SetPerspective(3.14159265358979f / 2.0f, 10.0f, 10000.0f, 4.0f / 3.0f);
  SetAxes(Vector3D(1, 0, 0), Vector3D(0, 0, 1), Vector3D(0, 1, 0));
}

// The width is measured on the near plane.
float PerspCamera::GetWidth() const { return GetZNear() * 2.0f / GetProjTM().m[0][0]; }

float PerspCamera::GetZFar() const { return GetProjTM().m[3][2] / (1.0f - GetProjTM().m[2][2]); }

// Depth is divided by w, which is the view z: z = zNear gives 0 and z = zFar gives 1. Needs
// nonzero width and aspect, and zNear different from zFar.
void PerspCamera::SetProjection(float width, float zNear, float zFar, float aspect) {
  const float height = width / aspect;
  const float n = zNear, f = zFar;
  SetProjTM(Matrix4D(2 * n / width, 0, 0, 0, 0, 2 * n / height, 0, 0, 0, 0, f / (f - n), 1, 0, 0, n * f / (n - f), 0));
}

// This is the horizontal angle, since m[0][0] is 1 / tan(fov / 2).
float PerspCamera::CurrentFov() const { return 2.0f * std::atan(1.0f / GetProjTM().m[0][0]); }

// Goes through the angle because a fixed width would change the view: at 90 degrees, near 10 means
// width 20, but near 20 needs width 40.
void PerspCamera::SetZNear(float n) { SetPerspective(CurrentFov(), n, GetZFar(), GetAspect()); }
void PerspCamera::SetZFar(float f) { SetPerspective(CurrentFov(), GetZNear(), f, GetAspect()); }
void PerspCamera::SetZRange(float n, float f) { SetPerspective(CurrentFov(), n, f, GetAspect()); }
void PerspCamera::SetAspect(float a) { SetProjection(GetWidth(), GetZNear(), GetZFar(), a); }

void PerspCamera::SetPerspective(float fov, float zNear, float zFar, float aspect) {
  SetProjection(2.0f * zNear * std::tan(fov / 2.0f), zNear, zFar, aspect);
}

bool RegisterOrthoCameraClass() { return RegisterSClass<OrthoCamera>("OrthoCamera"); }
bool RegisterPerspCameraClass() { return RegisterSClass<PerspCamera>("PerspCamera"); }
