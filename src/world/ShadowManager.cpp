#include "world/ShadowManager.h"

#include <algorithm>
#include <cmath>

#include "scene/BasicNodes.h"
#include "engine_root/Camera.h"
#include "engine/IMediaManager.h"
#include "engine/InstancePath.h"
#include "math/IRenderSystem.h"
#include "math/AABoundBox.h"
#include "math/Frustum.h"
#include "math/ICamera.h"
#include "math/Matrix3D.h"
#include "math/QuadMatrix.h"
#include "math/Rct.h"
#include "math/ScalarColor.h"
#include "math/rsDraw.h"
#include "world/WorldPasses.h"

namespace {

// Points registered while no fit runs (no map, no camera, nothing cast) are dropped beyond this many, so a
// view that never renders shadows cannot grow the list without bound; Render empties it in every case.
constexpr size_t kMaxPoints = 65536;

// Map texture coordinates from clip space: x to 0..1, y flipped.
const Matrix4D kTextureBias(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
// The unit square to clip space, y flipped.
const Matrix4D kSquareToClip(2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1);

Vector3D DefaultLightDir() {
  Vector3D d(-0.5f, -0.1f, -0.5f);
  d.normalize();
  return d;
}

bool Finite(const Vector2D& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The point where n0 . p = s0 meets n1 . p = s1; false for parallel lines.
bool MeetLines(const Vector2D& n0, float s0, const Vector2D& n1, float s1, Vector2D& out) {
  const float det = n0.x * n1.y - n0.y * n1.x;
  if (std::fabs(det) < 1e-12f) return false;
  out = Vector2D((s0 * n1.y - s1 * n0.y) / det, (n0.x * s1 - n1.x * s0) / det);
  return Finite(out);
}

}  // namespace

ShadowManager::ShadowManager() : lightDir_(DefaultLightDir()) {}

ShadowManager::~ShadowManager() {
  if (ActiveShadowManager == this) ActiveShadowManager = nullptr;
}

void ShadowManager::Init() {
  if (initialized_) return;
  SetQuality(quality_);
  initialized_ = true;
}

bool ShadowManager::AddCaster(int32_t modelId, const Matrix4D& world) {
  if (!enabled_ || modelId == -1) return false;
  ShadowCaster c;
  c.modelId = modelId;
  if (const InstancePath* path = GetInstancePath()) c.path = *path;
  c.world = world;
  c.frame = IRS ? IRS->GetFrameCount() : 0;
  casters_.push_back(c);
  AddPoint(world.m[3][0], world.m[3][1], world.m[3][2]);
  return true;
}

void ShadowManager::AddBlob(float x, float y, float z, float dx, float dy, float dz, float width, float length,
                            int32_t cell, bool upright, uint32_t color) {
  if (!enabled_) return;
  ShadowBlob b;
  b.position = Vector3D(x, y, z);
  b.direction = Vector3D(dx, dy, dz);
  b.length = length;
  b.width = width;
  b.color = color;
  b.cellAndFlag = (uint32_t(cell) & 0x7FFFFFFFu) | (upright ? 0x80000000u : 0u);
  blobs_.push_back(b);
  AddPoint(x, y, z);
}

void ShadowManager::AddCustomCaster(ShadowCasterCallback callback) {
  if (!enabled_) return;
  ShadowCaster c;
  c.modelId = -1;
  c.callback = callback;
  c.frame = 0;
  casters_.push_back(c);
}

void ShadowManager::SetShadowColor(uint32_t argb) {
  float a, r, g, b;
  UnpackColorARGB(argb, &a, &r, &g, &b);
  auto blend = [a](float c) { return (1.0f - a) + a * c; };
  shadowColor_ = PackColorARGB(a, blend(r), blend(g), blend(b));
}

float ShadowManager::Darkening(uint32_t shadowColor) { return float((~shadowColor >> 16) & 0xFFu) / 255.0f; }

void ShadowManager::PaletteCell(int32_t cell, float& u, float& v, float& w, float& h) {
  u = float(cell % 4) / 4.0f;
  v = float(cell / 4) / 4.0f;
  w = h = 0.25f;
}

Matrix4D* ShadowManager::GetShadowTextureTM() {
  if (ICamera* camera = GetCurrentCamera()) {
    Matrix4D m = camera->GetWorldTM();
    m *= lightViewTM_;
    m *= lightProjTM_;
    m *= trapezoidTM_;
    m *= kTextureBias;
    textureTM_ = m;
  }
  return &textureTM_;
}

void ShadowManager::SetMapSize(int32_t width, int32_t height) {
  if (height == 0) height = width;
  if (width == mapWidth_ && height == mapHeight_ && shadowMapId_ != -1) return;
  if (!IRS || width <= 0 || height <= 0) return;
  if (shadowMapId_ != -1) IRS->DeleteTexture(shadowMapId_);
  if (shadowDepthId_ != -1) IRS->DeleteTexture(shadowDepthId_);
  constexpr int kR32F = 12, kDevicePool = 2, kDepth24 = 4;
  shadowMapId_ = IRS->CreateTexture("ShadowMap", width, height, kR32F, 1, kDevicePool, true, 0, false);
  shadowDepthId_ = IRS->CreateTexture("ShadowMapZ", width, height, kR32F, 1, kDevicePool, false, kDepth24, false);
  if (shadowMapId_ == -1) {
    // No map: receivers bind none and read every point as lit.
    if (shadowDepthId_ != -1) IRS->DeleteTexture(shadowDepthId_);
    shadowDepthId_ = -1;
    mapWidth_ = mapHeight_ = 0;
    return;
  }
  mapWidth_ = width;
  mapHeight_ = height;
  if (IRS->SetRenderTarget(shadowMapId_, shadowDepthId_)) IRS->ClearDevice(0, true, shadowDepthId_ != -1, false);
  IRS->RestoreRenderTarget();
}

void ShadowManager::SetQuality(int32_t quality) {
  quality_ = quality;
  int side = 0;
  if (quality == 0) side = 1024;
  else if (quality == 1) side = 512;
  else if (quality >= 2 && quality <= 4) side = 256;
  if (!side) return;
  enabled_ = true;
  SetMapSize(side, side);
}

void ShadowManager::AddPoint(float x, float y, float z) {
  if (!enabled_ || points_.size() >= kMaxPoints) return;
  points_.emplace_back(x, y, z);
}

void ShadowManager::AddBox(const AABoundBox& box) {
  if (!enabled_) return;
  const Vector3D& a = box.minv;
  const Vector3D& b = box.maxv;
  for (float x : {a.x, b.x})
    for (float y : {a.y, b.y})
      for (float z : {a.z, b.z}) AddPoint(x, y, z);
}

// ---- The pass ----

void ShadowManager::Render() {
  struct EmptyLists {
    ShadowManager* m;
    ~EmptyLists() {
      m->casters_.clear();
      m->blobs_.clear();
      m->points_.clear();
    }
  } emptyAtEnd{this};
  if (!enabled_) return;
  if (!initialized_) Init();
  ICamera* camera = GetCurrentCamera();
  if (!IRS || shadowMapId_ == -1 || !camera) return;

  IRS->FlushDrawCalls();
  if (!IRS->SetRenderTarget(shadowMapId_, shadowDepthId_)) {
    IRS->RestoreRenderTarget();
    return;
  }
  IRS->ClearDevice(0, true, shadowDepthId_ != -1, false);
  if (casters_.empty() && blobs_.empty()) {
    IRS->RestoreRenderTarget();
    return;
  }

  const Matrix4D savedView = IRS->GetViewTM();
  const Matrix4D savedProj = IRS->GetProjTM();
  const Rct savedViewport = IRS->GetViewport();

  FitLight();

  if (casterShader_ == -2) casterShader_ = IRS->GetShaderID("projected_shadow_caster");
  const int savedVariant = IRS->GetShaderVariant();
  IRS->SetShaderVariant(255);

  IRS->SetTextureFactor(~shadowColor_);
  IRS->SetViewTM(lightViewTM_);
  Matrix4D proj = lightProjTM_;
  proj *= trapezoidTM_;
  IRS->SetProjTM(proj);
  IRS->SetWorldTM(Matrix4D::identity);
  const Rct mapRect(0.0f, 0.0f, float(mapWidth_), float(mapHeight_));
  IRS->SetViewport(&mapRect, 0.0f, 1.0f, false);
  IRS->CommitShaderParams(false);

  DrawCasters();
  if (!blobs_.empty()) DrawBlobs();
  IRS->SetClipPlaneEnable(0);

  IRS->SetShaderVariant(savedVariant);
  ClearInstancePath();

  rsFrame(Rct(0.0f, 0.0f, float(mapWidth_), float(mapWidth_)), 0.0f, 0xFF000000u);
  rsFlush(true);

  IRS->FlushDrawCalls();
  IRS->RestoreRenderTarget();
  IRS->SetViewTM(savedView);
  IRS->SetProjTM(savedProj);
  IRS->SetViewport(&savedViewport, 0.0f, 1.0f, false);
}

void ShadowManager::DrawCasters() {
  Matrix4D viewProj = lightViewTM_;
  viewProj *= lightProjTM_;
  viewProj *= trapezoidTM_;
  if (clipCasters_) IRS->SetClipPlaneEnable(1);
  for (ShadowCaster& c : casters_) {
    if (clipCasters_) {
      const Vector3D p = c.world.getTranslation();
      ITerrain* ground = ActiveTerrain;
      const float h = ground ? ground->GetHeight(p.x, p.y) : 0.0f;
      Plane plane(0.0f, 0.0f, -1.0f, 10000.0f);  // keeps everything below z = 10000
      if (p.z <= h) {
        Vector3D n(0.0f, 0.0f, 1.0f);
        if (ground) ground->GetNormal(n, p.x, p.y);
        plane = Plane(Vector3D(p.x, p.y, h - clipBias_), n);
      }
      SetWorldClipPlane(0, plane, viewProj);
    }
    if (c.callback) {
      c.callback(&c);
    } else if (c.modelId != -1 && IMM) {
      SetInstancePath(c.path);
      IMM->StartModel(c.modelId, c.world, 0);
      IMM->DrawModel();
    }
  }
}

void ShadowManager::DrawBlobs() {
  Matrix4D viewProj = lightViewTM_;
  viewProj *= lightProjTM_;
  viewProj *= trapezoidTM_;
  SetWorldClipPlane(0, Plane::xOy, viewProj);
  IRS->SetClipPlaneEnable(1);
  rsFlush(true);
  if (paletteTexture_ == -2) paletteTexture_ = IRS->GetTextureID("ShadowPalette.dds");
  rsSetShader(casterShader_);
  rsSetTexture(paletteTexture_, 0);
  IRS->SetTextureFactor(~shadowColor_);
  Vector3D d(2.0f, 1.0f, 0.0f);
  d.normalize();
  const Vector3D e(d.y, -d.x, 0.0f);
  for (const ShadowBlob& b : blobs_) {
    Rct uv;
    PaletteCell(int32_t(b.cellAndFlag & 0x7FFFFFFFu), uv.x, uv.y, uv.w, uv.h);
    const Vector3D& p = b.position;
    const Vector3D w = e * (b.width / 2.0f);
    if (b.cellAndFlag & 0x80000000u) {
      const Vector3D t(0.0f, 0.0f, b.length);
      const Vector3D bottom(0.0f, 0.0f, -b.length / 3.0f);
      rsQuad(p - w + t, p + w + t, p - w + bottom, p + w + bottom, uv, b.color);
    } else {
      const Vector3D a = d * (b.length / 2.0f);
      rsQuad(p + a - w, p + a + w, p - a - w, p - a + w, uv, b.color);
    }
  }
  rsFlush(true);
  rsSetTexture(-1, 0);
  rsRestoreShader();
}

void ShadowManager::FitLight() {
  ICamera* camera = GetCurrentCamera();
  const Frustum& frustum = camera->GetFrustum();
  const Vector3D eye = camera->GetPos();

  // Ground corners and the frustum's four side edges, in the same order around the volume (top-left,
  // top-right, bottom-right, bottom-left: Frustum::Intersection's order).
  static constexpr int kEdges[4][2] = {{0, 4}, {1, 5}, {3, 7}, {2, 6}};
  Vector3D ray[4];
  for (int i = 0; i < 4; ++i) {
    ray[i] = frustum.GetCorner(kEdges[i][1]) - frustum.GetCorner(kEdges[i][0]);
    ray[i].normalize();
  }
  Vector3D ground[4];
  const int found = frustum.Intersection(Plane::xOy, ground);
  for (int i = found; i < 4; ++i) ground[i] = Vector3D(eye + ray[i] * 4000.0f);
  Vector3D hit;
  if (found < 4 || !PickGroundRay(eye, ray[0], hit) || !PickGroundRay(eye, ray[1], hit)) {
    for (int i = 0; i < 2; ++i) {
      ground[i] = eye + ray[i] * 4000.0f;
      ground[i].z = 0.0f;
    }
  }

  // Light view: forward the light direction, right z x forward, up the z axis, orthonormalised in that
  // order; a vertical light has no such right, and the x axis takes its place.
  Vector3D forward = lightDir_;
  if (forward.normalize() <= 0.0f) forward = DefaultLightDir();
  Vector3D right;
  right.cross(Vector3D::oZ, forward);
  if (right.norm() < 1e-4f) right.cross(Vector3D::oX, forward);
  right.normalize();
  Vector3D up = Vector3D::oZ;
  up -= forward * up.dot(forward);
  up -= right * up.dot(right);
  if (up.normalize() <= 1e-6f) {
    up.cross(forward, right);
    up.normalize();
  }
  Vector3D origin = eye + (ray[2] + ray[3]) * camera->GetZNear();
  origin.z = 0.0f;
  Matrix4D lightWorld(right.x, right.y, right.z, 0, up.x, up.y, up.z, 0, forward.x, forward.y, forward.z, 0,
                      origin.x, origin.y, origin.z, 1);
  lightViewTM_.inverse(lightWorld);
  const float aspect = mapHeight_ > 0 ? float(mapWidth_ / mapHeight_) : 1.0f;
  MakeOrthoProjTM(lightProjTM_, 2000.0f, aspect > 0.0f ? aspect : 1.0f, -100000.0f, 100000.0f);

  Matrix4D toLight = lightViewTM_;
  toLight *= lightProjTM_;
  auto project = [&toLight](const Vector3D& p) {
    Vector4D v(p.x, p.y, p.z, 1.0f);
    v.mul(toLight);
    const float w = v.w != 0.0f ? v.w : 1.0f;
    return Vector2D(v.x / w, v.y / w);
  };
  std::vector<Vector2D> all;
  all.reserve(points_.size() + 4);
  Vector2D quad[4];
  for (int i = 0; i < 4; ++i) {
    quad[i] = project(ground[i]);
    all.push_back(quad[i]);
  }
  for (const Vector3D& p : points_) {
    const Vector2D q = project(p);
    if (Finite(q)) all.push_back(q);
  }
  points_.clear();

  auto dist = [](const Vector2D& a, const Vector2D& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); };
  const float margin = std::min(std::max(dist(quad[0], quad[2]), dist(quad[1], quad[3])) / 2.0f, 1.0f) * 2e-8f;

  // Each side's supporting line, its normal turned toward the inside so that every point lies on the
  // inner side of all four lines.
  Vector2D centre(0.0f, 0.0f);
  for (const Vector2D& q : quad) centre = Vector2D(centre.x + q.x / 4.0f, centre.y + q.y / 4.0f);
  Vector2D normal[4];
  float support[4];
  for (int k = 0; k < 4; ++k) {
    const Vector2D& a = quad[k];
    const Vector2D& b = quad[(k + 1) % 4];
    Vector2D n(-(b.y - a.y), b.x - a.x);
    const float len = std::sqrt(n.norm2());
    if (!(len > 0.0f) || !std::isfinite(len)) return;  // a degenerate ground quad keeps the last fit
    n = Vector2D(n.x / len, n.y / len);
    if (n.dot(Vector2D(centre.x - a.x, centre.y - a.y)) < 0.0f) n = Vector2D(-n.x, -n.y);
    float s = n.dot(all[0]);
    for (const Vector2D& p : all) s = std::min(s, n.dot(p));
    normal[k] = n;
    support[k] = s - 0.6f * margin;
  }
  Vector2D corner[4];
  for (int k = 0; k < 4; ++k)
    if (!MeetLines(normal[(k + 3) % 4], support[(k + 3) % 4], normal[k], support[k], corner[k])) return;

  bool invertible = false;
  const Matrix3D q = QuadToUnitSquareMatrix(corner, &invertible);
  const float i = q.m[2][2];
  if (!invertible || std::fabs(i) < 1e-20f) return;
  Matrix4D m(q.m[0][0], q.m[0][1], 0, q.m[0][2],  //
             q.m[1][0], q.m[1][1], 0, q.m[1][2],  //
             0, 0, i, 0,                          //
             q.m[2][0], q.m[2][1], 0, q.m[2][2]);
  // Divided by |i| and, for a negative i, negated in x, y and w: either way w is 1 at the first corner and
  // positive over the whole quad, so nothing inside it is clipped.
  for (auto& row : m.m)
    for (float& e : row) e /= std::fabs(i);
  if (i < 0.0f) {
    const Matrix4D flip(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1);
    m.mulLeft(flip);
  }
  m *= kSquareToClip;
  // The map holds darkening, not depth, but the trapezoid's w shrinks towards its narrow side, where the
  // light depth (0..1) would then reach beyond w and cut casters off. Depth is therefore kept around half
  // of w: z' = 0.5 w + a (z - 0.5), with a half the smallest w of the fitted quad (w is linear, so its
  // smallest value over the quad is at a corner); z' stays within 0.25 w .. 0.75 w for any light depth.
  float wMin = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const float w = corner[k].x * m.m[0][3] + corner[k].y * m.m[1][3] + m.m[3][3];
    wMin = k ? std::min(wMin, w) : w;
  }
  if (!(wMin > 0.0f)) return;
  const float a = 0.5f * wMin;
  for (int r = 0; r < 4; ++r) m.m[r][2] = 0.5f * m.m[r][3];
  m.m[2][2] += a;
  m.m[3][2] -= 0.5f * a;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(m.m[r][c])) return;
  for (int k = 0; k < 4; ++k) trapezoid_[k] = corner[k];
  SetTrapezoidTM(m);
}

ShadowManager& TheShadowManager() {
  static ShadowManager manager;
  static const bool published = (ActiveShadowManager = &manager, true);
  (void)published;
  return manager;
}

namespace {
const bool g_ShadowManagerBuilt = (TheShadowManager(), true);
}
