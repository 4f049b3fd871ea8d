// The rectangle transform tool (see RectTransformTool.h).
#include "tools/masks/RectTransformTool.h"

#include <cmath>

#include "app_services/MainWindowUtils.h"
#include "app_services/ShellFunctions.h"
#include "app_services/TexImage.h"
#include "app_options/AppOptions.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "math/Gizmo.h"
#include "math/QuadMatrix.h"
#include "math/rsDraw.h"
#include "model/ModelRecords.h"
#include "model/PixStorage.h"
#include "model/PolyMesh.h"
#include "platform/win/KeyState.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"
#include "tools/StandardPenSettings.h"
#include "tools/masks/RectExchange.h"

// Lifts a screen area of the painted model into a texel storage, lets the user move, turn and
// distort a quad, and paints the stored texels back through it. ApplyToArea fills the storage,
// outline and corners, the mouse handlers change the corners through DragQuad, and ApplyTransform
// runs TransformTexel over the region under the quad. This state is global and is also written by
// the import code. Between calls AreaMode tells the phase: not 0 means an area is being selected
// and OnFrame wipes the quad, 0 means the quad is live. After corners change, UpdateQuadMatrices
// must run before SourceToQuad or QuadToSource.
PixStorage TransformStorage;
Rct SourceRect(100.0f, 100.0f, 50.0f, 70.0f);
Vector2D QuadCorners[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
Vector2D QuadCentre(0.0f, 0.0f);
DynArray<Vector2D> TransformOutline;
// Both matrices keep their last usable values while the quad has no area, so QuadHasArea must be
// tested before they are used.
Matrix3D QuadToSquare(1, 0, 0, 0, 1, 0, 0, 0, 1);
Matrix3D SquareToQuad(1, 0, 0, 0, 1, 0, 0, 0, 1);
bool QuadHasArea = false;
// Handle 2k is corner k and 2k + 1 the middle of the side from corner k to the next; -1 is none.
// Handle 3 is thus the middle of the side between corners 1 and 2.
int32_t PickedHandle = -1;
int32_t HoveredHandle = -1;
// 0 no drag, 1 moves the whole quad, 2 turns it about its centre. It counts only while no handle
// is picked.
int32_t QuadDragMode = 0;
// The selection mode in use before the quad took over; Escape returns to it.
int32_t SavedAreaMode = 0;
float DepthMod = 1.0f, OpacityMod = 1.0f, SpecularMod = 1.0f;
bool EraseOldPosition = false;

RectTransformTool RectTransformTool::Instance;

namespace {

constexpr int kTransformIcon = 48;
constexpr int kPreviewSize = 256;
constexpr uint32_t kEdgeColour = 0x8000FF00;
constexpr uint32_t kOutlineColour = 0x6000FF00;
constexpr float kPi = 3.14159265358979f;
// The texels the capture and the pictures brought in may span (storage texels per side).
constexpr float kLargestStorageSide = 65536.0f;

int PreviewColour = -1, PreviewNormal = -1, PreviewShader = -1;
Vector2D PreviousCursor(0.0f, 0.0f);

// A zero vector stays zero, so coinciding corners cause no division by zero.
Vector2D Unit(const Vector2D& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y);
  return l > 0.0f ? Vector2D(v.x / l, v.y / l) : Vector2D(0.0f, 0.0f);
}

Vector2D Sub(const Vector2D& a, const Vector2D& b) { return Vector2D(a.x - b.x, a.y - b.y); }

// The part of d along the side from corner a to corner b (indices mod 4); 0 when they coincide.
Vector2D ProjectOnSide(int a, int b, const Vector2D& d) {
  // Adding 4 keeps the index from going negative: DragQuad passes k - 2, which for k = 0 is -2 and
  // becomes corner 2.
  const Vector2D t = Unit(Sub(QuadCorners[(b + 4) % 4], QuadCorners[(a + 4) % 4]));
  const float k = d.dot(t);
  return Vector2D(t.x * k, t.y * k);
}

Vector2D CursorPosition() {
  POINT p{};
  GetCursorClientPos(&p);
  return Vector2D(float(p.x), float(p.y));
}

uint32_t HandleColour(int i) {
  if (i == PickedHandle) return 0xFFFF0000;
  if (i == HoveredHandle) return 0xFFFFFFFF;
  return 0xFF00FF00;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Every tile over the rectangle (screen pixels) read from the model now, so the content stays what the
// view showed at this moment.
void CaptureStorageRect(const Rct& r) {
  const float s = TransformStorage.Projector.Scale;
  float x0 = std::floor(r.x * s), y0 = std::floor(r.y * s);
  float x1 = std::floor((r.x + r.w) * s), y1 = std::floor((r.y + r.h) * s);
  // Stops when the rectangle ends left of or above the storage; the negated test also stops on
  // values that are not numbers.
  if (!(x1 >= 0.0f && y1 >= 0.0f)) return;
  // Clamping comes before the conversion to uint32_t, which is undefined for negative or too large
  // floats.
  x0 = Clamp(x0, 0.0f, kLargestStorageSide);
  y0 = Clamp(y0, 0.0f, kLargestStorageSide);
  x1 = Clamp(x1, 0.0f, kLargestStorageSide);
  y1 = Clamp(y1, 0.0f, kLargestStorageSide);
  // One fetch per tile of 32 x 32 texels, both ends included. At scale 2 a rectangle from x = 100
  // to 150 spans texels 200 to 300, which are tile columns 6 to 9.
  for (uint32_t ty = uint32_t(y0) >> 5; ty <= uint32_t(y1) >> 5; ++ty)
    for (uint32_t tx = uint32_t(x0) >> 5; tx <= uint32_t(x1) >> 5; ++tx) TransformStorage.FetchTexel(tx << 5, ty << 5, true);
}

void DrawTransformQuad() {
  const Vector2D cursor = CursorPosition();
  HoveredHandle = -1;
  for (int k = 0; k < 4; ++k) {
    const Vector2D& a = QuadCorners[k];
    const Vector2D& b = QuadCorners[(k + 1) % 4];
    rsLine(a.x, a.y, b.x, b.y, 0.0f, kEdgeColour);
  }
  HoveredHandle = HandleAt(QuadCorners, cursor);
  for (int k = 0; k < 4; ++k) {
    const Vector2D& a = QuadCorners[k];
    const Vector2D& b = QuadCorners[(k + 1) % 4];
    const uint32_t c0 = HandleColour(2 * k), c1 = HandleColour(2 * k + 1);
    // The mask lowers the fill's alpha to half and leaves the ring opaque: 0xFF00FF00 fills as
    // 0x8000FF00.
    DrawCircle(a.x, a.y, 5.0f, c0 & 0x80FFFFFF, c0, 12);
    DrawCircle(0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 4.0f, c1 & 0x80FFFFFF, c1, 12);
  }
  // The batched lines and circles are flushed before the preview sets its own shader and textures,
  // so they are drawn with the state they were meant for.
  rsFlushLines2D(true);
  rsFlushPoly2D(true);

  if (IRS && QuadHasArea && PreviewColour >= 0 && PreviewNormal >= 0) {
    if (PreviewShader < 0) PreviewShader = IRS->GetShaderID("preview_rect");
    const int lDir = IRS->FindShaderParam(PreviewShader, "LDir");
    const int lDir2 = IRS->FindShaderParam(PreviewShader, "LDir2");
    if (lDir >= 0 && lDir2 >= 0) {
      Vector3D light(AppOptions::LightDirX, AppOptions::LightDirY, AppOptions::LightDirZ);
      const float length = light.norm();
      const Vector3D L = length > 0.0f ? light * (1.0f / length) : Vector3D(0, 0, 1);
      const Vector2D e1 = Unit(Sub(QuadCorners[1], QuadCorners[0]));
      const Vector2D e2 = Unit(Sub(QuadCorners[3], QuadCorners[0]));
      // The light's x and y are laid along the quad's two sides from corner 0, so the shading
      // turns with the quad. With the sides at (0, 1) and (-1, 0), a light along x becomes (0, 1).
      const Vector4D d1(L.x * e1.x + L.y * e2.x, L.x * e1.y + L.y * e2.y, L.z, 0.0f);
      const Vector4D d2(0.5f * e1.x, 0.5f * e1.y, -0.2f, 0.0f);
      IRS->SetShaderVectorB(PreviewShader, lDir, &d1);
      IRS->SetShaderVectorB(PreviewShader, lDir2, &d2);
      const int diffuse = IRS->FindShaderParam(PreviewShader, "LDiffuse");
      // LDir carries only the unit direction; the length of the light vector goes in separately
      // here.
      if (diffuse >= 0) IRS->SetShaderFloat(PreviewShader, diffuse, length);
      const int previous = IRS->GetCurrentShader();
      IRS->SetShader(PreviewShader, 0);
      // The preview's textures stay on their stages for this quad only: the draws after it set their own.
      const int stage0 = IRS->GetStageTexture(0), stage1 = IRS->GetStageTexture(1);
      IRS->SetStageTexture(PreviewColour, 0);
      IRS->SetStageTexture(PreviewNormal, 1);
      auto at = [](int k) { return Vector3D(QuadCorners[k].x, QuadCorners[k].y, 0.0f); };
      // The corners are passed row by row as 0, 1, 3, 2, while QuadCorners stores them around the
      // outline.
      rsQuad2D(at(0), at(1), at(3), at(2), 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, Rct(0, 0, 1, 1));
      // The quad has to be flushed while its shader and textures are set; restoring them first
      // would draw it with the previous ones.
      rsFlushPoly2D(false);
      IRS->SetStageTexture(stage0, 0);
      IRS->SetStageTexture(stage1, 1);
      IRS->SetShader(previous, 0);
    }
  }

  const int32_t n = TransformOutline.GetAmount();
  if (QuadHasArea && n > 0) {
    Vector2D last = SourceToQuad(TransformOutline[0]);
    // The index wraps at n to close the loop. For an outline whose last point repeats the first,
    // this final segment has no length.
    for (int32_t j = 1; j <= n; ++j) {
      const Vector2D p = SourceToQuad(TransformOutline[j % n]);
      rsLine(last.x, last.y, p.x, p.y, 0.0f, kOutlineColour);
      last = p;
    }
    rsFlushLines2D(true);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The mapping.

void UpdateQuadMatrices() {
  // Leaves the matrices untouched unless the new corners give an invertible, finite mapping with
  // some area.
  bool invertible = false;
  const Matrix3D m = QuadToUnitSquareMatrix(QuadCorners, &invertible);
  bool finite = true;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) finite = finite && std::isfinite(m.m[r][c]);
  // Twice the signed area (shoelace): a quad folded onto a line or a point has none, and its inverse
  // mapping would send every texel to garbage.
  float area2 = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const Vector2D& a = QuadCorners[k];
    const Vector2D& b = QuadCorners[(k + 1) % 4];
    area2 += a.x * b.y - b.x * a.y;
  }
  // A 50 x 70 rectangle gives an area2 of 7000 and four corners at the origin give 0. The absolute
  // value accepts quads that have been mirrored by dragging.
  QuadHasArea = invertible && finite && std::fabs(area2) >= 1e-3f;
  if (!QuadHasArea) return;
  QuadToSquare = m;
  // The copy is inverted in place, so the two matrices always belong to the same corners.
  SquareToQuad = m;
  float det = 0.0f;
  InvertMatrix3D(SquareToQuad, &det);
}

// Scales the point to the unit square of the source rectangle, then maps it to the screen. For the
// rectangle 100, 100, 50, 70 the point (125, 135) becomes (0.5, 0.5). The source width and height
// must not be 0.
Vector2D SourceToQuad(const Vector2D& p) {
  const Vector2D u((p.x - SourceRect.x) / SourceRect.w, (p.y - SourceRect.y) / SourceRect.h);
  return MapPoint2D(SquareToQuad, u);
}

Vector2D QuadToSource(const Vector2D& s) {
  const Vector2D u = MapPoint2D(QuadToSquare, s);
  return Vector2D(u.x * SourceRect.w + SourceRect.x, u.y * SourceRect.h + SourceRect.y);
}

// Counts the sides crossed by a ray from p towards larger y; an odd count means inside, which also
// works for a folded quad.
bool PointInQuad(const Vector2D q[4], const Vector2D& p) {
  int count = 0;
  for (int k = 0; k < 4; ++k) {
    Vector2D a = q[k], b = q[(k + 1) % 4];
    if (a.x > b.x) std::swap(a, b);
    // The half-open range counts a corner shared by two sides once, and skips vertical sides,
    // whose slope would divide by zero.
    if (a.x <= p.x && p.x < b.x && p.y < a.y + (p.x - a.x) * (b.y - a.y) / (b.x - a.x)) ++count;
  }
  return (count & 1) != 0;
}

// Distances are compared squared, with radii of 5 pixels for corners and 4 for side middles, the
// sizes of the drawn circles. Where handles overlap, the one tested last wins.
int32_t HandleAt(const Vector2D q[4], const Vector2D& p) {
  int32_t picked = -1;
  for (int k = 0; k < 4; ++k) {
    const Vector2D d = Sub(p, q[k]);
    if (d.dot(d) < 25.0f) picked = 2 * k;
    const Vector2D& b = q[(k + 1) % 4];
    const Vector2D m(0.5f * (q[k].x + b.x), 0.5f * (q[k].y + b.y));
    const Vector2D e = Sub(p, m);
    if (e.dot(e) < 16.0f) picked = 2 * k + 1;
  }
  return picked;
}

// The mean of the corners is the pivot for the next turn, so it is recomputed after the corners
// have been dragged.
void UpdateQuadCentre() {
  QuadCentre = Vector2D(0.0f, 0.0f);
  for (const Vector2D& c : QuadCorners) QuadCentre += c;
  QuadCentre *= 0.25f;
}

// Works on the step since the last cursor position, so the caller must update the previous
// position after each call. Without a handle QuadDragMode chooses the action; with one, shift and
// ctrl do.
void DragQuad(const Vector2D& previous, const Vector2D& cursor, bool shift, bool ctrl) {
  Vector2D d = Sub(cursor, previous);
  if (PickedHandle < 0) {
    if (QuadDragMode == 1) {
      for (Vector2D& c : QuadCorners) c += d;
      QuadCentre += d;
    } else if (QuadDragMode == 2) {
      const Vector2D p = Unit(Sub(previous, QuadCentre));
      const Vector2D q = Unit(Sub(cursor, QuadCentre));
      // The cosine and sine of the turn from the old cursor direction to the new one. Around the
      // origin, moving from (10, 0) to (0, 10) gives c = 0 and s = -1, and a corner at (1, 0) goes
      // to (0, 1).
      const float c = q.dot(p), s = q.x * p.y - q.y * p.x;
      for (Vector2D& k : QuadCorners) {
        const Vector2D v = Sub(k, QuadCentre);
        k = Vector2D(QuadCentre.x + c * v.x + s * v.y, QuadCentre.y - s * v.x + c * v.y);
      }
    }
  } else {
    const int h = PickedHandle;
    const int k = h / 2;
    const bool corner = (h & 1) == 0;
    // Keeps only the step's part along the diagonal, so a rectangle keeps its proportions. For a
    // 100 x 50 quad dragged at its far corner, a step of (10, 0) becomes (8, 4), giving 108 x 54.
    if (shift && corner) {
      const Vector2D diagonal = Sub(QuadCorners[k], QuadCorners[(k + 2) % 4]);
      if (diagonal.dot(diagonal) > 0.0f) {
        const Vector2D e = Unit(diagonal);
        const float t = d.dot(e);
        d = Vector2D(e.x * t, e.y * t);
      }
    }
    // Ctrl distorts freely: only the picked corner, or the two ends of the picked side, take the
    // full step.
    if (ctrl) {
      QuadCorners[k] += d;
      if (!corner) QuadCorners[(k + 1) % 4] += d;
    } else if (!corner) {
      // Each end of the side slides along the neighbouring side it belongs to, so the opposite
      // side stays in place.
      const Vector2D a = ProjectOnSide(k - 1, k, d);
      const Vector2D b = ProjectOnSide(k + 2, k + 1, d);
      QuadCorners[k] += a;
      QuadCorners[(k + 1) % 4] += b;
    } else {
      // The opposite corner stays fixed, and the two neighbours take only the step's part along
      // their sides from that corner. A rectangle therefore stays a rectangle.
      const Vector2D a = ProjectOnSide(k - 2, k - 1, d);
      const Vector2D b = ProjectOnSide(k + 2, k + 1, d);
      QuadCorners[k] += d;
      QuadCorners[(k + 3) % 4] += a;
      QuadCorners[(k + 1) % 4] += b;
    }
  }
  UpdateQuadCentre();
}

void PlaceQuad(const Vector2D& c, int32_t w, int32_t h) {
  // 64-bit values keep the product with 512 from overflowing. A picture of 2048 x 1000 becomes 512
  // x 250, so the corners lie 256 and 125 from the centre.
  int64_t W = w, H = h;
  const int64_t m = W > H ? W : H;
  if (m > 512) {
    W = W * 512 / m;
    H = H * 512 / m;
  }
  const float hw = float(W / 2), hh = float(H / 2);
  QuadCorners[0] = Vector2D(c.x - hw, c.y - hh);
  QuadCorners[1] = Vector2D(c.x + hw, c.y - hh);
  QuadCorners[2] = Vector2D(c.x + hw, c.y + hh);
  QuadCorners[3] = Vector2D(c.x - hw, c.y + hh);
  QuadCentre = c;
}

// ---------------------------------------------------------------------------------------------------------
// Texels.

namespace {

float TransformWith(const StrokeContext& stroke, float scale, StrokeTarget& t) {
  // The brush weight falls from 1 at the centre to 0 at the rim and is 0.75 at rho = 0.5. The
  // negated test also rejects values that are not numbers.
  const float rho = std::sqrt(t.PenU * t.PenU + t.PenV * t.PenV);
  if (!(rho < 1.0f)) return 0.0f;
  const float w = 1.0f - rho * rho;
  const SurfaceSample& S = *t.Sample;
  LayerTexel& T = *t.Texel;
  // The mapping runs backwards, from the surface texel to the screen and into the source, so each
  // texel visited looks up its own value and stretching leaves no gaps.
  Vector3D P = S.Pos * scale;
  ProjectToScreen(P);
  const Vector2D src = QuadToSource(Vector2D(P.x, P.y));
  // Outside the source rectangle the texel stays unchanged, although its brush weight is still
  // returned.
  if (!(src.x >= SourceRect.x && src.x <= SourceRect.x + SourceRect.w && src.y >= SourceRect.y &&
        src.y <= SourceRect.y + SourceRect.h))
    return w;
  StoredTexel sample;
  sample.Reset();
  TransformStorage.SampleBilinear(src.x, src.y, sample);

  PolyMesh& model = RegionModel();
  // The target's own layer decides if it has one, otherwise the model's current layer.
  // Displacement is written only for layer numbers above 0.
  const int32_t layer = t.Layer ? t.Layer->LayerID : model.CurrentLayerID;
  const bool* channels = stroke.Channels;
  if (channels[0] && layer > 0) {
    const float h = sample.Height * DepthMod;
    const Vector3D& N = TargetBaseNormal(t);
    Vector3D& displacement = TargetDisplacement(t);
    // Additive strokes add to the displacement; others replace it only when the new height is
    // larger along the normal. Over an existing height of 3, a new height of 2 gives 5 when adding
    // and otherwise leaves 3.
    if (stroke.AdditiveUsage)
      displacement += N * (h * w);
    else if (h * w > N.dot(displacement))
      displacement = N * (h * w);
  }
  if (channels[1] || channels[3]) {
    const float o = Clamp(sample.Weight * OpacityMod, 0.0f, 1.0f);
    Vector4D D = ColorToVector4D(T.Color);
    float sp = Clamp(sample.Color[3] * SpecularMod, 0.0f, 255.0f);
    // Using the texel's present value as the source makes the blend below leave it as it is, so
    // colour and specular can be painted separately.
    if (!channels[3]) sp = D.w;
    Vector4D from(sample.Color[0], sample.Color[1], sample.Color[2], sp);
    if (!channels[1]) from.x = D.x, from.y = D.y, from.z = D.z;
    const float a = w * o;
    // Blends the sample over the texel by weight. With a texel weight of 0.5, a = 0.5 and values
    // 100 under 200, W is 0.75 and the result (100 * 0.25 + 200 * 0.5) / 0.75, about 167.
    const float W = (1.0f - a) * T.Weight + a;
    if (W > 0.0f) {
      const float keep = (1.0f - a) * T.Weight;
      D = Vector4D((D.x * keep + from.x * a) / W, (D.y * keep + from.y * a) / W, (D.z * keep + from.z * a) / W,
                   (D.w * keep + from.w * a) / W);
      T.Color = Vector4DToColor(Vector4D(Clamp(D.x, 0, 255), Clamp(D.y, 0, 255), Clamp(D.z, 0, 255), Clamp(D.w, 0, 255)));
      T.Weight = W;
    }
  }
  return w;
}

float EraseWith(const StrokeContext& stroke, StrokeTarget& t) {
  const float rho = std::sqrt(t.PenU * t.PenU + t.PenV * t.PenV);
  if (!(rho < 1.0f)) return 0.0f;
  const float w = 1.0f - rho * rho;
  // The factor equals rho squared: the centre is wiped completely, and at rho = 0.5 a quarter
  // remains.
  const float f = 1.0f - w;
  PolyMesh& model = RegionModel();
  const int32_t layer = t.Layer ? t.Layer->LayerID : model.CurrentLayerID;
  if (stroke.Channels[0] && layer > 0) TargetDisplacement(t) *= f;
  if (stroke.Channels[1] || stroke.Channels[3]) t.Texel->Weight *= f;
  return w;
}

}  // namespace

// The falloff comes from the target's pen coordinates, so the radius and falloff arguments are not
// used.
float TransformTexel(float scale, StrokeTarget* target, float /*radius*/, float /*falloff*/) {
  return StrokeContext::With(target->Stroke,
                             [&](const StrokeContext& stroke) { return TransformWith(stroke, scale, *target); });
}

float EraseTexel(float /*scale*/, StrokeTarget* target, float /*radius*/, float /*falloff*/) {
  return StrokeContext::With(target->Stroke, [&](const StrokeContext& stroke) { return EraseWith(stroke, *target); });
}

// ---------------------------------------------------------------------------------------------------------
// Preview.

void BuildTransformPreview() {
  if (!IRS) return;
  // An id below 0 means not created yet; later calls refill the same textures.
  if (PreviewColour < 0) PreviewColour = IRS->CreateTexture("trn_color", kPreviewSize, kPreviewSize, 3, 1, 3, false, 0, false);
  if (PreviewNormal < 0) PreviewNormal = IRS->CreateTexture("trn_nrm", kPreviewSize, kPreviewSize, 3, 1, 3, false, 0, false);
  if (PreviewColour < 0 || PreviewNormal < 0) return;
  int pitchC = 0, pitchN = 0;
  auto* colour = static_cast<uint8_t*>(IRS->LockTexture(PreviewColour, &pitchC, 0));
  auto* normal = static_cast<uint8_t*>(IRS->LockTexture(PreviewNormal, &pitchN, 0));
  if (colour && normal) {
    const int W = IRS->GetTextureWidth(PreviewColour) > 0 ? IRS->GetTextureWidth(PreviewColour) : kPreviewSize;
    const int H = IRS->GetTextureHeight(PreviewColour) > 0 ? IRS->GetTextureHeight(PreviewColour) : kPreviewSize;
    for (int i = 0; i < H; ++i)
      for (int j = 0; j < W; ++j) {
        // Spreads the source rectangle over the texture: column 128 of 256 with x = 100 and w = 50
        // samples at 125.
        const float r = float(j) * SourceRect.w / float(W) + SourceRect.x;
        const float s = float(i) * SourceRect.h / float(H) + SourceRect.y;
        StoredTexel c, xl, xr, yu, yd;
        c.Reset(), xl.Reset(), xr.Reset(), yu.Reset(), yd.Reset();
        TransformStorage.SampleBilinear(r, s, c);
        // Samples half a source unit to each side, so gx and gy are depth differences across one
        // whole unit.
        TransformStorage.SampleBilinear(r - 0.5f, s, xl);
        TransformStorage.SampleBilinear(r + 0.5f, s, xr);
        TransformStorage.SampleBilinear(r, s - 0.5f, yu);
        TransformStorage.SampleBilinear(r, s + 0.5f, yd);
        reinterpret_cast<uint32_t*>(colour + size_t(i) * size_t(pitchC))[j] =
            Vector4DToColor(Vector4D(c.Color[0], c.Color[1], c.Color[2], c.Color[3]));
        const float gx = xl.Depth - xr.Depth, gy = yu.Depth - yd.Depth;
        Vector3D n;
        n.cross(Vector3D(0.0f, gy, 1.0f), Vector3D(1.0f, gx, 0.0f));
        const float len = n.norm();
        // The cross product's y component always has size 1, so its length cannot be 0; the
        // fallback catches depths that are not finite.
        if (len > 0.0f && std::isfinite(len)) n /= len; else n = Vector3D(0, 0, 1);
        // Components from -1 to 1 are stored as 1 to 255, and the alpha byte carries the sample's
        // weight.
        reinterpret_cast<uint32_t*>(normal + size_t(i) * size_t(pitchN))[j] = Vector4DToColor(
            Vector4D(128.0f + 127.0f * n.x, 128.0f + 127.0f * n.y, 128.0f + 127.0f * n.z, Clamp(c.Weight, 0, 1) * 255.0f));
      }
  }
  // Each texture is unlocked by itself, because one lock can succeed when the other fails.
  if (colour) IRS->UnlockTexture(PreviewColour, 0);
  if (normal) IRS->UnlockTexture(PreviewNormal, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Applying.

bool ApplyTransform() {
  PolyMesh& m = RegionModel();
  OneLayerInfo* layer = m.FindOrAddLayer(m.CurrentLayerID);
  if (layer && !layer->Visible) {
    if (InvisibleLayerWarning)
      InvisibleLayerWarning();
    else
      Logger::Warning("PAINT_INVIS_LAYER");
    return false;
  }
  // The corners may have moved since the last frame, so the matrices are refreshed before the
  // outline is mapped.
  UpdateQuadMatrices();
  if (!QuadHasArea) return false;
  // The mapped outline stands in as the area selection for this run. Both must be undone at the
  // end, or OnFrame would take the mode for a new selection and wipe the quad.
  AreaMode = 2;
  AreaPoints.Free();
  for (int32_t i = 0; i < TransformOutline.GetAmount(); ++i) AreaPoints.Add(SourceToQuad(TransformOutline[i]));
  // The bounding box of the corners limits the region to be collected.
  float x0 = 100000.0f, y0 = 100000.0f, x1 = -100000.0f, y1 = -100000.0f;
  for (const Vector2D& c : QuadCorners) {
    x0 = std::fmin(x0, c.x), y0 = std::fmin(y0, c.y);
    x1 = std::fmax(x1, c.x), y1 = std::fmax(y1, c.y);
  }
  const Rct area(x0, y0, x1 - x0, y1 - y0);
  AreaRect = area;
  CollectRectRegion(area);
  ApplyToRectRegionSymmetric(&TransformTexel, area, 0.0f, true);
  AreaPoints.Free();
  AreaMode = 0;
  return true;
}

void ResetRectTransform() {
  TransformStorage.Clear();
  TransformStorage.Projector.Scale = 1.0f;
  SourceRect = Rct(100.0f, 100.0f, 50.0f, 70.0f);
  for (Vector2D& c : QuadCorners) c = Vector2D(0.0f, 0.0f);
  QuadCentre = Vector2D(0.0f, 0.0f);
  TransformOutline.Free();
  QuadHasArea = false;
  PickedHandle = HoveredHandle = -1;
  QuadDragMode = 0;
  SavedAreaMode = 0;
  DepthMod = OpacityMod = SpecularMod = 1.0f;
  EraseOldPosition = false;
  PreviewColour = PreviewNormal = PreviewShader = -1;
  PreviousCursor = Vector2D(0.0f, 0.0f);
}

// ---------------------------------------------------------------------------------------------------------
// The tool.

RectTransformTool::RectTransformTool() {
  Active = false;
  RegisterTool(&Instance, "RectTransformTool");
}

void RectTransformTool::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterGlobalSlider(this, &DepthMod, "DepthMod", 0.0f, 2.0f, 1.0f);
  RegisterGlobalSlider(this, &OpacityMod, "OpacityMod", 0.0f, 2.0f, 1.0f);
  RegisterGlobalSlider(this, &SpecularMod, "SpecularMod", 0.0f, 2.0f, 1.0f);
  RegisterGlobalMember<_bool>(this, &EraseOldPosition, "EraseOldPosition");
  RegisterDelimiterRow(this, &Separator, "3");
  RegisterToolCommand<RectTransformTool>(this, [](RectTransformTool*) { RectToPsdCommand(); }, "ToPSD");
  RegisterToolCommand<RectTransformTool>(this, [](RectTransformTool*) { RectFromPsdCommand(); }, "FromPSD");
  RegisterToolCommand<RectTransformTool>(this, [](RectTransformTool*) { RectEditPsdCommand(); }, "EditPSD");
  RegisterDelimiterRow(this, &Separator2, "2");
  RegisterStoreRestoreMembers(this, "STORE_RECT", "RESTORE_RECT", "Rect");
}

ToolIcon RectTransformTool::GetIcon() {
  ToolIcon icon;
  icon.Index = kTransformIcon;
  return icon;
}

// Starts with a rectangle selection when no mode is set; a selection shape already chosen is kept.
void RectTransformTool::Activate() {
  if (AreaMode == 0) {
    PenMode = 0;
    AreaMode = 1;
  }
  Active = true;
}

// Turns the finished selection into quad content. The outline takes the selection's shape, while
// the quad starts as its bounding rectangle, so applying at once puts the content back where it
// was.
void RectTransformTool::ApplyToArea(float x, float y, float w, float h) {
  // Remembered before AreaMode is set to 0 below; the switch and Escape both need it.
  SavedAreaMode = AreaMode;
  const Rct area(x, y, w, h);
  CollectRectRegion(area);
  SourceRect = area;
  TransformOutline.Free();
  switch (SavedAreaMode) {
    case 1:
      TransformOutline.Add(Vector2D(x, y));
      TransformOutline.Add(Vector2D(x + w, y));
      TransformOutline.Add(Vector2D(x + w, y + h));
      TransformOutline.Add(Vector2D(x, y + h));
      TransformOutline.Add(Vector2D(x, y));
      break;
    case 4:
      // 33 points in steps of 11.25 degrees; the last repeats the first and closes the ellipse.
      for (int i = 0; i <= 32; ++i) {
        const float a = 2.0f * kPi * float(i) / 32.0f;
        TransformOutline.Add(Vector2D(AreaCentre.x + AreaRadii.x * std::cos(a), AreaCentre.y + AreaRadii.y * std::sin(a)));
      }
      break;
    case 2:
    case 3:
      for (int32_t i = 0; i < AreaPoints.GetAmount(); ++i) TransformOutline.Add(AreaPoints[i]);
      break;
    default: break;
  }
  TransformStorage.Clear();
  // The projector must hold this view before the capture, which uses its scale to find the tiles.
  TransformStorage.Projector.Set(IRS ? IRS->GetWorldViewProjTM() : Matrix4D::identity, 2.0f);
  CaptureStorageRect(area);
  BuildTransformPreview();
  // Erasing comes after the capture; in the other order the storage would pick up the erased
  // surface.
  if (EraseOldPosition) ApplyToRectRegion(&EraseTexel, area, 0.0f, true);
  AreaMode = 0;
  QuadCorners[0] = Vector2D(x, y);
  QuadCorners[1] = Vector2D(x + w, y);
  QuadCorners[2] = Vector2D(x + w, y + h);
  QuadCorners[3] = Vector2D(x, y + h);
  QuadCentre = Vector2D(x + w / 2, y + h / 2);
}

bool RectTransformTool::OnLButtonDown() {
  PickedHandle = -1;
  const Vector2D p = CursorPosition();
  PreviousCursor = p;
  // A move or turn that is still running keeps its mode.
  if (QuadDragMode != 0) return true;
  PickedHandle = HandleAt(QuadCorners, p);
  // Away from the handles, a press inside the quad moves it and a press outside turns it.
  if (PickedHandle < 0) QuadDragMode = PointInQuad(QuadCorners, p) ? 1 : 2;
  return true;
}

bool RectTransformTool::OnMouseMove() {
  const Vector2D p = CursorPosition();
  if (!IsKeyDown(VK_LBUTTON)) {
    PickedHandle = -1;
  } else {
    DragQuad(PreviousCursor, p, IsShiftDown(), IsCtrlDown());
  }
  // Updated with the button up as well, so a new drag does not begin with a jump from an old
  // position.
  PreviousCursor = p;
  UpdateQuadCentre();
  return false;
}

bool RectTransformTool::OnKey(int key) {
  // Escape drops the placement and returns to the earlier selection mode. If that mode is not 0,
  // OnFrame clears the storage on its next run.
  if (key == 27) {
    for (Vector2D& c : QuadCorners) c = Vector2D(0.0f, 0.0f);
    // A size of 1 x 1 keeps the divisions in SourceToQuad defined.
    SourceRect = Rct(0.0f, 0.0f, 1.0f, 1.0f);
    QuadCentre = Vector2D(0.0f, 0.0f);
    AreaMode = SavedAreaMode;
    return false;
  }
  if (key != 13) return false;
  PolyMesh& m = RegionModel();
  OneLayerInfo* layer = m.FindOrAddLayer(m.CurrentLayerID);
  // Read before applying; the key is reported as handled only when the layer is hidden, whether or
  // not anything was painted.
  const bool hidden = layer && !layer->Visible;
  ApplyTransform();
  return hidden;
}

void RectTransformTool::OnFrame() {
  // Drawing relies on QuadHasArea and SourceToQuad, so the matrices come first.
  UpdateQuadMatrices();
  DrawTransformQuad();
  // While an area is being selected, the old quad and its texels are discarded and the present
  // mode is noted for Escape.
  if (AreaMode != 0) {
    for (Vector2D& c : QuadCorners) c = Vector2D(0.0f, 0.0f);
    QuadCentre = Vector2D(0.0f, 0.0f);
    if (!HashIsEmpty(TransformStorage.Tiles)) TransformStorage.Clear();
    SavedAreaMode = AreaMode;
  }
  // Ends a move or turn even when the button is released without a further mouse movement.
  if (!IsKeyDown(VK_LBUTTON)) QuadDragMode = 0;
}

void RectTransformTool::BuildParamsPanel(BaseWidget* /*panel*/) {
  if (CreateToolPanel) CreateToolPanel("TRANSFORM_TOOL", this);
}

void RectTransformTool::AddPenControls() {
  const ToolPanelHooks& hooks = ToolPanelServices;
  // The panel hook is optional; without it no channel buttons are added.
  if (hooks.AddPenToggleButton)
    for (int channel = 0; channel < 3; ++channel) hooks.AddPenToggleButton(channel);
}

void RectTransformTool::GetDataNames(_str& name, _str& extension) {
  name = "Rect";
  extension = "rect";
}
