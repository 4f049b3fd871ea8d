/*
 * Draws a flat sheet of water over the ground rectangle, one grid cell at a time. Each frame
 * Render turns the camera's footprint on the water into a range of cells, culls them, and queues
 * one draw for each wet cell left. A cell's vertices are computed from a shared unit-square
 * template and stay in the ring buffers while their stamps hold, so a new water level, colour
 * function or ground shape does not by itself alter patches already uploaded. Stamps and dry flags
 * live in the cell array, which the two clearing methods reset.
 */
#include "world/Waterscape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/BasicNodes.h"
#include "engine/IReflectionMap.h"
#include "engine/IShadowManager.h"
#include "math/DrawCall.h"
#include "math/IRenderSystem.h"
#include "math/AABoundBox.h"
#include "math/Frustum.h"
#include "math/ICamera.h"
#include "math/Plane.h"
#include "math/rsDraw.h"
#include "world/WorldPasses.h"

namespace {

// The whole-area fallback of a camera whose frustum edges do not all reach the water.
const Rct kWholeWater(0.0f, 0.0f, 16384.0f, 16384.0f);

// Converting a float outside int's range is undefined, so extremes are cut off first. NaN fails
// the v > 0 test and becomes the large negative value.
int Trunc(float v) {
  if (!std::isfinite(v)) return v > 0 ? 1 << 30 : -(1 << 30);
  v = std::clamp(v, -1e9f, 1e9f);
  return int(v);
}

// Columns (or rows) from `from` to `to` (world units) of cells `size` wide from `origin`, with one cell of
// slack each way, limited to 0..last.
void CellSpan(float from, float to, float origin, float size, int last, int& lo, int& hi) {
  // With origin 0 and size 512, a span from 1000 to 1500 gives (1000 - 512) / 512 = 0.95, so lo is
  // 0, and (1500 + 512) / 512 = 3.93, so hi is 3. A span well outside the grid leaves lo above hi,
  // and loops over it do nothing.
  lo = std::max(0, Trunc((from - origin - size) / size));
  hi = std::min(last, Trunc((to - origin + size) / size));
}

// Rectangles that do not overlap give a zero-sized result, not one with negative sides.
Rct Intersect(const Rct& a, const Rct& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return Rct(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

}  // namespace

// With the level at 10 and the ground at -20, alpha is 2 x 30 = 60; from 127.5 units of depth on
// it stays at 255. Without a terrain the ground counts as height 0.
uint32_t WaterDepthColor(float x, float y) {
  const float h = ActiveTerrain ? ActiveTerrain->GetHeight(x, y) : 0.0f;
  float a = 2.0f * (TheWaterscape().GetWaterLevel() - h);
  // The negated test also turns NaN into 0, which the integer conversion below could not take.
  if (!(a > 0.0f)) a = 0.0f;
  if (a > 255.0f) a = 255.0f;
  return (uint32_t(a) << 24) | (34u << 16) | (51u << 8) | 187u;
}

Waterscape::Waterscape() : cells_(kCells), colorFunc_(&WaterDepthColor) {
  // 8 x 8 vertices over the unit square; the quads' diagonals alternate like a chequerboard.
  for (int r = 0; r < kPatchSide; ++r)
    for (int c = 0; c < kPatchSide; ++c) {
      // Dividing by 7 puts the last column and row at exactly 1, so adjoining cells meet at their
      // edges without a gap.
      const float u = float(c) / 7.0f, v = float(r) / 7.0f;
      templateVertices_.push_back({u, v, 0.0f, 0xFFFFFFFFu, u, v, u, v});
    }
  for (int r = 0; r < kPatchSide - 1; ++r)
    for (int c = 0; c < kPatchSide - 1; ++c) {
      const uint16_t a = uint16_t(r * kPatchSide + c), b = uint16_t(a + 1);
      const uint16_t d = uint16_t(a + kPatchSide), e = uint16_t(d + 1);
      // For the first quad a, b, d, e are 0, 1, 8, 9. Quads with an even r + c are split along
      // a-e, the odd ones along b-d.
      const uint16_t tri[2][6] = {{a, b, e, a, e, d}, {a, b, d, b, e, d}};
      templateIndices_.insert(templateIndices_.end(), tri[(r + c) & 1], tri[(r + c) & 1] + 6);
    }
  // Gives the working patch its full size, which BuildPatch relies on when it writes by index.
  patch_ = templateVertices_;
}

void Waterscape::ClearCells() {
  for (WaterCell& cell : cells_) cell = WaterCell();
}

// The slack of CellSpan also clears cells just outside the rectangle, including neighbours that
// share edge vertices with it.
void Waterscape::ClearCellsInRect(const Rct& rect) {
  Rct ground;
  ground = GroundExtents();
  const float cw = ground.w / kColumns, ch = ground.h / kRows;
  if (!(cw > 0.0f) || !(ch > 0.0f)) return;
  int c0, c1, r0, r1;
  CellSpan(rect.x, rect.x + rect.w, ground.x, cw, kColumns - 1, c0, c1);
  CellSpan(rect.y, rect.y + rect.h, ground.y, ch, kRows - 1, r0, r1);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      const int index = r * kColumns + c;
      if (index < kCells) cells_[size_t(index)] = WaterCell();
    }
}

// Marks the choice as made, so Render does not replace it with its high-quality default.
void Waterscape::SelectShader(bool highQuality) {
  shaderChosen_ = true;
  if (!IRS) return;
  // Any result other than -2 is kept, so a lookup is not repeated on later calls.
  if (highShader_ == -2) highShader_ = IRS->GetShaderID("ocean");
  if (lowShader_ == -2) lowShader_ = IRS->GetShaderID("low\\ocean");
  shaderId_ = highQuality ? highShader_ : lowShader_;
  // Both shaders get the values, whichever is selected. They are sent only here: a level or
  // coefficient set later reaches the shaders at the next call.
  for (int shader : {highShader_, lowShader_}) {
    if (shader < 0) continue;
    IRS->SetShaderFloat(shader, IRS->FindShaderParam(shader, "Waterline"), waterLevel_);
    IRS->SetShaderFloat(shader, IRS->FindShaderParam(shader, "BoilingCoef"), boilingCoef_);
  }
}

// The plane equation is z + d = 0 with d = -level, so at level 20 a point at height 20 gives 20 -
// 20 = 0.
void Waterscape::SetWaterLevel(float z) {
  waterLevel_ = z;
  if (IRMap) IRMap->SetPlane(Plane(0.0f, 0.0f, 1.0f, -z));
}

// Extends the four frustum edges to the water's height and returns the box around the hits.
// Without a camera the rectangle is empty.
Rct Waterscape::GetVisibleRect() {
  ICamera* camera = GetCurrentCamera();
  if (!camera) return Rct(0.0f, 0.0f, 0.0f, 0.0f);
  const Frustum& f = camera->GetFrustum();
  const Vector3D eye = camera->GetPos();
  static constexpr int kEdges[4][2] = {{0, 4}, {1, 5}, {3, 7}, {2, 6}};
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int hits = 0;
  for (const auto& e : kEdges) {
    const Vector3D& p = f.GetCorner(e[0]);
    Vector3D d = f.GetCorner(e[1]) - p;
    d.normalize();
    // An edge parallel to the water never meets it, and dividing by its d.z would give no usable
    // distance.
    if (std::fabs(d.z) < 1e-12f) continue;
    // An edge starting at height 100 with d.z = -0.5 meets water at level 0 after t = 200.
    const float t = (waterLevel_ - p.z) / d.z;
    const Vector3D hit = p + d * t;
    // A hit behind the eye means the edge points away from the water, as when the horizon is in
    // view, so it does not count.
    if (!std::isfinite(hit.x) || !std::isfinite(hit.y) || (hit - eye).dot(d) <= 0.0f) continue;
    // The first hit starts the box; otherwise the initial zeros would pull it towards the world
    // origin.
    x0 = hits ? std::min(x0, hit.x) : hit.x;
    x1 = hits ? std::max(x1, hit.x) : hit.x;
    y0 = hits ? std::min(y0, hit.y) : hit.y;
    y1 = hits ? std::max(y1, hit.y) : hit.y;
    ++hits;
  }
  // Without all four hits the whole ground is considered (the Render intersects with it).
  if (hits < 4) return GroundExtents();
  return Rct(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

Waterscape::CellRange Waterscape::DrawnCells(const Rct& visible, const Rct& ground) {
  const Rct drawn = Intersect(visible, ground);
  const float cw = ground.w / kColumns, ch = ground.h / kRows;
  CellRange range{0, 0, -1, -1};
  if (!(cw > 0.0f) || !(ch > 0.0f)) return range;
  // On a ground 65536 wide starting at -32768, columns are 1024 wide. A view from x = 0 to 4096
  // gives columns 31 to 37, which the margin widens to 27 to 41.
  CellSpan(drawn.x, drawn.x + drawn.w, ground.x, cw, kColumns - 1, range.c0, range.c1);
  CellSpan(drawn.y, drawn.y + drawn.h, ground.y, ch, kRows - 1, range.r0, range.r1);
  // A margin around what the camera sees; the last column stays 63, since column 64 would be the first
  // cell of the next row.
  range.c0 = std::clamp(range.c0 - 4, 0, kColumns - 1);
  range.r0 = std::clamp(range.r0 - 4, 0, kRows - 1);
  range.c1 = std::clamp(range.c1 + 4, 0, kColumns - 1);
  range.r1 = std::clamp(range.r1 + 6, 0, kRows - 1);
  return range;
}

// Fills the one shared working patch, so its contents must be copied out before the next cell is
// built. A single vertex with alpha above 0 makes the cell wet.
bool Waterscape::BuildPatch(int c, int r, const Rct& ground) {
  const float cw = ground.w / kColumns, ch = ground.h / kRows;
  const float x0 = ground.x + float(c) * cw, y0 = ground.y + float(r) * ch;
  uint32_t maxAlpha = 0;
  for (size_t i = 0; i < templateVertices_.size(); ++i) {
    // The copy keeps the template's texture coordinates; u0 and v0 also serve as the vertex's
    // fraction across the cell.
    WaterVertex v = templateVertices_[i];
    v.x = x0 + v.u0 * cw;
    v.y = y0 + v.v0 * ch;
    v.z = waterLevel_;
    v.diffuse = colorFunc_ ? colorFunc_(v.x, v.y) : 0xFF2233BBu;
    maxAlpha = std::max(maxAlpha, v.diffuse >> 24);
    patch_[i] = v;
  }
  return maxAlpha != 0;
}

void Waterscape::Render() {
  if (!IRS) return;
  // Draws queued earlier must go out first, or they would be drawn with the texture matrices set
  // at the end.
  IRS->FlushDrawCalls();
  if (noiseTexture_ == -2) noiseTexture_ = IRS->GetTextureID("simplenoise3d.dds");
  if (orthoShader_ == -2) orthoShader_ = IRS->GetShaderID("ocean_ortho");
  if (!shaderChosen_) SelectShader(true);

  int32_t reflection = -1;
  Matrix4D reflectionTM = Matrix4D::identity;
  if (IRMap) {
    reflection = IRMap->GetTexture();
    IRMap->GetTextureTM(reflectionTM);
  }
  int32_t shadow = -1;
  Matrix4D shadowTM = Matrix4D::identity;
  if (ActiveShadowManager) {
    shadow = ActiveShadowManager->GetShadowMap();
    if (shadow != -1) shadowTM = *ActiveShadowManager->GetShadowTextureTM();
  }
  // A missing map is read as transparent black (no reflection, no shadow) through the water's own draws:
  // a stage left empty would show whatever an earlier draw bound there.
  if (reflection == -1 || shadow == -1) {
    // The stored id is reused only while it still carries this name; otherwise the texel is
    // requested again.
    if (noMapTexture_ < 0 || std::strcmp(IRS->GetTextureName(noMapTexture_), "WaterNoMap") != 0)
      noMapTexture_ = OneTexelTexture("WaterNoMap", 0x00000000u);
    if (reflection == -1) reflection = noMapTexture_;
    if (shadow == -1) shadow = noMapTexture_;
  }

  const Rct ground = GroundExtents();
  const float cw = ground.w / kColumns, ch = ground.h / kRows;
  const CellRange range = DrawnCells(GetVisibleRect(), ground);

  // A patch takes 294 x 2 = 588 bytes of indices and 64 x 32 = 2048 bytes of vertices. The index
  // buffer therefore fills first, at 1783 patches against 4096.
  if (indexBufferId_ == -1) indexBufferId_ = IRS->CreateIB("WaterRenderer", 0x100000, 0, false);
  if (vertexBufferId_ == -1) {
    // Looked up here, not in the constructor, which runs before main.
    VertexDeclFor(vertexDecl_, VertexFormat::Vertex2t);
    vertexDeclId_ = IRS->RegisterVertexFormat(vertexDecl_);
    vertexBufferId_ = IRS->CreateVB("WaterRenderer", 0x800000, vertexDeclId_, false);
  }
  if (indexBufferId_ == -1 || vertexBufferId_ == -1) return;  // tried again next frame
  IRS->SetIB(indexBufferId_);
  IRS->SetVB(vertexBufferId_, vertexDeclId_, 0, 1);
  IRS->SetShader(-1, 0);

  ICamera* camera = GetCurrentCamera();
  if (!camera) return;
  const Frustum& frustum = camera->GetFrustum();
  const int32_t shader = useOrthoShader_ ? orthoShader_ : shaderId_;
  for (int r = range.r0; r <= range.r1; ++r) {
    for (int c = range.c0; c <= range.c1; ++c) {
      const int index = r * kColumns + c;
      if (index >= kCells) continue;
      WaterCell& cell = cells_[size_t(index)];
      if (cell.dry) continue;
      const float x0 = ground.x + float(c) * cw, y0 = ground.y + float(r) * ch;
      const AABoundBox box(x0, y0, waterLevel_ - 100.0f, x0 + cw, y0 + ch, waterLevel_ + 100.0f);
      if (frustum.Intersect(box) == XStatus::Outside) continue;

      // The two stamps can lapse separately, and only the lost half is appended again. The patch
      // is built in both cases, since it also decides whether the cell is dry.
      const bool indicesGone = !IRS->IsIBStampValid(indexBufferId_, cell.indexStamp);
      const bool verticesGone = !IRS->IsVBStampValid(vertexBufferId_, cell.vertexStamp);
      if (indicesGone || verticesGone) {
        if (!BuildPatch(c, r, ground)) {
          cell.dry = true;
          continue;
        }
        if (indicesGone) {
          auto* out = static_cast<uint16_t*>(
              IRS->AppendIB(indexBufferId_, kPatchIndices, &cell.firstIndex, &cell.indexStamp));
          if (!out) continue;  // no room this frame: drawing the old stamps would show another cell
          // The indices run from 0 to 63 in every cell's copy; the draw's firstVertex says where
          // that cell's vertices begin.
          std::memcpy(out, templateIndices_.data(), templateIndices_.size() * sizeof(uint16_t));
          IRS->UnlockIB(indexBufferId_);
        }
        if (verticesGone) {
          void* out = IRS->AppendVB(vertexBufferId_, kPatchVertices, &cell.firstVertex, &cell.vertexStamp);
          if (!out) continue;
          std::memcpy(out, patch_.data(), patch_.size() * sizeof(WaterVertex));
          IRS->UnlockVB(vertexBufferId_);
        }
      }
      DrawCall* call = IRS->AllocDrawCall();
      if (!call) continue;
      call->shader = shader;
      call->textures[0] = noiseTexture_;
      call->textures[1] = reflection;
      call->textures[2] = shadow;
      call->vertexBuffer = vertexBufferId_;
      call->vertexFormat = vertexDeclId_;
      call->firstVertex = cell.firstVertex;
      call->vertexCount = kPatchVertices;
      call->indexBuffer = indexBufferId_;
      call->startIndex = cell.firstIndex;
      call->indexCount = kPatchIndices;
      call->label = "Water";
    }
  }
  rsFlush(true);
  // The queued calls are given no matrices, so these are set before the flush that draws them.
  IRS->SetTextureTM(reflectionTM, 1);
  IRS->SetTextureTM(shadowTM, 2);
  IRS->SetWorldTM(Matrix4D::identity);
  IRS->CommitShaderParams(false);
  IRS->FlushDrawCalls();
}

Waterscape& TheWaterscape() {
  static Waterscape water;
  return water;
}

IWaterscape* GetWaterscape() { return &TheWaterscape(); }

namespace {
const bool g_WaterBuilt = (TheWaterscape(), true);
}
