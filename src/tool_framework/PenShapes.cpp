/*
 * Gives the procedural pens their heights and colours over the square [-1, 1] x [-1, 1], and draws
 * the small pictures that represent pens. A radial pen turns (u, v) into a radius, bends it by the
 * focal shift and passes it to its ShapeFunction; the base class derives colour, texel and clipped
 * height from that one GetHeight. A preview is made on first request, stored under a name built
 * from the pen's class, and found again by that name. The focal shift and the current pens are
 * reached through pointers that BindPenShapeState can redirect, so code here has to use the
 * accessors and not the globals.
 */
#include "tool_framework/PenShapes.h"

#include <cmath>
#include <cstdio>
#include <typeindex>
#include <vector>

#include "ClassEngine/ValueTypes.h"
#include "math/IRenderSystem.h"
#include "simple_widgets/SimpleWidgets.h"
#include "tool_framework/PenState.h"

namespace {

// The pen state's variables the pens read; tests bind their own.
float* g_focalShift = &FocalShift;
BasicPenShape** g_currentPen = &CurrentPen;
BasicPenShape** g_currentStrip = &CurrentStrip;

constexpr int kPreviewSize = 64;
constexpr int kFormatARGB8888 = 3;
constexpr int kPoolManaged = 3;
constexpr int kWaitCursor = 7;

// The share of the diffuse term that leaves headroom for the highlight.
constexpr float kDiffuseScale = 0.8281802120141343f;

// Multiplies in a loop; an exponent of 0 or less gives 1.
float IntPower(float base, int exponent) {
  float r = 1;
  for (int i = 0; i < exponent; ++i) r *= base;
  return r;
}

// Where the previews sample the pen: pixel (row i, column j) of a w x h texture in pen coordinates.
struct PreviewMapping {
  // Dividing by 2.2 instead of 2 leaves a margin around the pen: for 64 pixels the scale is about
  // 29.1, so column 0 is u = -1.1 and the pen's edge falls about 29 pixels from the centre.
  float scale, aspect;
  int cx, cy;
  PreviewMapping(int w, int h, float penAspect)
      : scale(float(w < h ? w : h) / 2.2f), aspect(penAspect), cx(w / 2), cy(h / 2) {}
  void At(int i, int j, float& u, float& v) const {
    u = float(j - cx) / scale;
    v = float(i - cy) / scale;
    // The longer side keeps the full size and the other shrinks: at aspect 2, u is doubled, so the
    // pen is about 29 pixels wide and 58 high. Below 1 the division widens v in the same way.
    if (aspect > 1)
      u *= aspect;
    else
      v /= aspect;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Pen state links

void BindPenShapeState(float* focalShift, BasicPenShape** currentPen, BasicPenShape** currentStrip) {
  // A null argument binds the pen state's own variable again.
  g_focalShift = focalShift ? focalShift : &FocalShift;
  g_currentPen = currentPen ? currentPen : &CurrentPen;
  g_currentStrip = currentStrip ? currentStrip : &CurrentStrip;
}

float GetPenFocalShift() { return *g_focalShift; }
void SetPenFocalShift(float value) { *g_focalShift = value; }
BasicPenShape* GetBoundCurrentPen() { return *g_currentPen; }
BasicPenShape* GetBoundCurrentStrip() { return *g_currentStrip; }

// ---------------------------------------------------------------------------------------------------------
// BasicPenShape

void BasicPenShape::Init() {
  // Setting the ids to -1 forgets the textures without deleting them; MakePreview then finds an
  // existing one by its name.
  ReliefPreviewID = -1;
  ColorPreviewID = -1;
  RotationAmplitude = 0;
  DepthModulator = 1;
  RadiusVariation = 0;
  DepthVariation = 0;
  Jitter = 0;
  JitterDependsOnPressure = false;
  RandomFlipX = false;
  RandomFlipY = false;
  DrawBySpots = false;
  RotateAlongMotion = false;
  UseSpacing = false;
  Spacing = 1;
}

void BasicPenShape::Reset(void* data) {
  // Every pen class shares this descriptor, so the data object is always a pen.
  if (data) static_cast<BasicPenShape*>(AsObject(data))->Init();
}

void BasicPenShape::RegisterMembers() {
  if (!BeginRegistration()) return;
  // The last number of each slider equals the value Init gives that member; keep the two in step.
  RegisterSliderMember(this, &RotationAmplitude, "RotationAmplitude", 0.0f, 360.0f, 0.0f);
  RegisterSliderMember(this, &DepthModulator, "DepthModulator", 0.0f, 2.0f, 1.0f);
  RegisterSliderMember(this, &RadiusVariation, "RadiusVariation", 0.0f, 100.0f, 0.0f);
  RegisterSliderMember(this, &DepthVariation, "DepthVariation", 0.0f, 100.0f, 0.0f);
  RegisterSliderMember(this, &Jitter, "Jitter", 0.0f, 2.0f, 0.0f);
  RegisterValueMember<_bool>(this, &JitterDependsOnPressure, "JitterDependsOnPressure");
  RegisterValueMember<_bool>(this, &RandomFlipX, "RandomFlipX");
  RegisterValueMember<_bool>(this, &RandomFlipY, "RandomFlipY");
  RegisterValueMember<_bool>(this, &DrawBySpots, "DrawBySpots");
  RegisterValueMember<_bool>(this, &RotateAlongMotion, "RotateAlongMotion");
  RegisterValueMember<_bool>(this, &UseSpacing, "UseSpacing");
  RegisterSliderMember(this, &Spacing, "Spacing", 0.0f, 20.0f, 1.0f);
}

float BasicPenShape::GetHeight(float, float) { return 1.0f; }

Vector4D& BasicPenShape::GetColor(Vector4D& out, float u, float v) {
  out = Vector4D(1, 1, 1, GetHeight(u, v));
  return out;
}

// The height serves twice, as the depth in extra.x and as the opacity in colour.w; specular is
// full and nothing is erased.
void BasicPenShape::GetTexel(float u, float v, Vector4D& colour, Vector4D& extra) {
  const float h = GetHeight(u, v);
  extra = Vector4D(h, 1, 0, 0);
  colour = Vector4D(1, 1, 1, h);
}

// Cuts to the square, edges included, not to the unit circle; a shape that is not 0 at its rim
// therefore ends in a step here.
float BasicPenShape::GetHeightClipped(float u, float v) {
  if (u < -1 || u > 1 || v < -1 || v > 1) return 0;
  return GetHeight(u, v);
}

void BasicPenShape::GetMaskColor(Vector4D& out, float u, float v) {
  if (u < -1 || u > 1 || v < -1 || v > 1) {
    out = Vector4D(1, 1, 1, 0);
    return;
  }
  GetColor(out, u, v);
}

int BasicPenShape::PreviewClassNumber() {
  // Numbered in the order the classes first ask: constant per class for the run, distinct between classes.
  static std::vector<std::type_index> classes;
  // typeid of the dereferenced object gives the derived class, so this one method numbers every
  // subclass separately.
  const std::type_index mine(typeid(*this));
  for (size_t i = 0; i < classes.size(); ++i)
    if (classes[i] == mine) return int(i);
  classes.push_back(mine);
  return int(classes.size() - 1);
}

int BasicPenShape::GetReliefPreview() {
  if (ReliefPreviewID != -1) return ReliefPreviewID;
  char name[64];
  std::snprintf(name, sizeof name, "previewBPS__%d", PreviewClassNumber());
  return MakePreview(ReliefPreviewID, name, true);
}

int BasicPenShape::GetColorPreview() {
  if (ColorPreviewID != -1) return ColorPreviewID;
  char name[64];
  std::snprintf(name, sizeof name, "previewBPSBW__%d", PreviewClassNumber());
  return MakePreview(ColorPreviewID, name, false);
}

// `id` is the caller's cached member. It stays -1 when there is no render system or the texture
// cannot be created, so a later request tries again.
int BasicPenShape::MakePreview(int& id, const std::string& name, bool relief) {
  if (id != -1) return id;
  if (!IRS) return -1;
  if (TextureExists(name.c_str())) {
    id = IRS->GetTextureID(name.c_str());
    return id;
  }
  id = IRS->CreateTexture(name.c_str(), kPreviewSize, kPreviewSize, kFormatARGB8888, 1, kPoolManaged, false, 0, false);
  if (id == -1) return -1;
  // Previews show the pen's own shape, whatever focal shift the user has set.
  const float focal = GetPenFocalShift();
  // The shift is shared state that the height functions read while rendering, hence the save
  // before and the restore after.
  SetPenFocalShift(0);
  ShowWaitCursor();
  if (relief)
    RenderReliefPreview(this, id);
  else
    RenderColorPreview(this, id);
  SetPenFocalShift(focal);
  return id;
}

// ---------------------------------------------------------------------------------------------------------
// Radial pens

float RadialPenShape::GetHeight(float u, float v) {
  // While 1 + shift is positive, radius 1 maps to itself, so the shift moves the profile inside
  // the circle but keeps its rim.
  float r = std::sqrt(u * u + v * v);
  ApplyFocalShiftToRadius(r);
  return ShapeFunction(r);
}

float RadialPenShape::ShapeFunction(float) { return 1.0f; }

float ConePen::ShapeFunction(float r) { return r < 1 ? 1 - r : 0; }

// Since a(2 - a) = 1 - r^2, this is (1 - r^2)^2: 1 at the centre, 0.5625 at r = 0.5, and flat at
// both centre and rim.
float SimplePen::ShapeFunction(float r) {
  if (!(r < 1)) return 0;
  const float a = 1 - r;
  return a * a * (2 - a) * (2 - a);
}

float SharpPen::ShapeFunction(float r) { return r < 1 ? (1 - r) * (1 - r) : 0; }

// The test r < 1 also keeps the square root's argument positive.
float SpherePen::ShapeFunction(float r) { return r < 1 ? std::sqrt(1 - r * r) : 0; }

// The factor 16 brings the ridge to 1: at r = 0.5 it is 16 x 0.25 x 0.25. Centre and rim are 0.
float VolcanoPen::ShapeFunction(float r) { return r < 1 ? 16 * r * r * (1 - r) * (1 - r) : 0; }

float PlanePen::ShapeFunction(float r) {
  if (!(r < 1)) return 0;
  // Negative up to r = 0.75 and clamped to 0 there, which makes the flat top of height 1. Beyond
  // it a runs from 0 to 1 and the height falls along SimplePen's curve: r = 0.875 gives a = 0.5
  // and height 0.5625.
  float a = 4 * (r - 0.75f);
  if (a < 0) a = 0;
  const float b = 1 - a;
  return b * b * (2 - b) * (2 - b);
}

// ---------------------------------------------------------------------------------------------------------
// Helpers

void ApplyFocalShift(float& u, float& v) {
  const float shift = GetPenFocalShift();
  if (shift == 0) return;
  const float r = std::sqrt(u * u + v * v);
  // The centre has no direction to scale along and would divide by zero.
  if (!(r > 0)) return;
  // Scaling both coordinates by k keeps the direction and gives the radius ApplyFocalShiftToRadius
  // would: (0.5, 0) with shift 1 has k = 0.25 / 0.5 and becomes (0.25, 0).
  const float k = std::pow(r, 1 + shift) / r;
  u *= k;
  v *= k;
}

void ApplyFocalShiftToRadius(float& r) {
  const float shift = GetPenFocalShift();
  if (shift != 0) r = std::pow(r, 1 + shift);
}

Vector3D GetShapeNormal(BasicPenShape* pen, float u, float v) {
  const float d = 0.01f;
  const float dx = pen->GetHeightClipped(u + d, v) - pen->GetHeightClipped(u - d, v);
  const float dy = pen->GetHeightClipped(u, v + d) - pen->GetHeightClipped(u, v - d);
  // The differences span 0.02 but z is 0.01, so slopes count double: a slope of 1 gives (0.02, 0,
  // 0.01). The constant z also keeps the vector from having zero length on flat ground.
  Vector3D n(dx, dy, 0.01f);
  n.normalize();
  return n;
}

bool TextureExists(const char* name) {
  if (!IRS) return false;
  const int id = IRS->GetTextureID(name);
  return id != -1 && IRS->GetTextureWidth(id) != 0;
}

void ShowWaitCursor() { SetWidgetCursor(kWaitCursor); }

uint32_t PackPenColor(const Vector4D& c) {
  auto byte = [](float x) -> uint32_t {
    // Clamped before rounding, so each result fits its byte: (0, 0.5, 1, 1) packs to 0xFFFF8000.
    float s = x * 255.0f;
    if (!(s > 0)) return 0;  // also NaN
    if (s > 255) return 255;
    return uint32_t(std::lround(s));
  };
  return byte(c.x) | byte(c.y) << 8 | byte(c.z) << 16 | byte(c.w) << 24;
}

void RenderReliefPreview(BasicPenShape* pen, int texture) {
  int pitch = 0;
  auto* bits = static_cast<uint8_t*>(IRS->LockTexture(texture, &pitch, 0));
  if (!bits) return;
  pen->LoadImage();
  const int w = IRS->GetTextureWidth(texture), h = IRS->GetTextureHeight(texture);
  // Rows follow the pitch the lock reports (a padded row is wider than w pixels).
  if (pitch < w * 4) pitch = w * 4;
  // Built after LoadImage because a strip pen's aspect comes from its image size, which is 0
  // before the first load.
  const PreviewMapping map(w, h, pen->GetAspect());
  Vector3D light(-1, 1, 0.3f);
  light.normalize();
  const Vector3D view = Vector3D::oZ;
  for (int i = 0; i < h; ++i) {
    auto* row = reinterpret_cast<uint32_t*>(bits + size_t(i) * size_t(pitch));
    for (int j = 0; j < w; ++j) {
      float u, v;
      map.At(i, j, u, v);
      const Vector3D n = GetShapeNormal(pen, u, v);
      // Maps the cosine from [-1, 1] to [0, 0.828], so faces turned away still show shading. Flat
      // ground gets 0.604 x 0.828, about 0.5, and ends as grey 127.
      float lum = (n.dot(light) / 2 + 0.5f) * kDiffuseScale;
      const float m = n.dot(view);
      const Vector3D reflected(view.x - 2 * m * n.x, view.y - 2 * m * n.y, view.z - 2 * m * n.z);
      const float e = -reflected.dot(light);
      // The exponent is even, so without the test a negative e would produce a highlight on the
      // side away from the light.
      if (e > 0) lum += IntPower(e, 20);
      if (lum > 1) lum = 1;
      if (lum < 0) lum = 0;
      const uint32_t g = uint32_t(lum * 255);
      // The multiplication copies the grey into the three colour bytes below a full opacity byte.
      row[j] = 0xFF000000u + g * 0x010101u;
    }
  }
  IRS->UnlockTexture(texture, 0);
  // The image was needed only for the picture, unless the pen is in use as the current pen or
  // strip.
  if (pen != GetBoundCurrentPen() && pen != GetBoundCurrentStrip()) pen->FreeImage();
}

void RenderColorPreview(BasicPenShape* pen, int texture) {
  pen->LoadImage();
  int pitch = 0;
  auto* bits = static_cast<uint8_t*>(IRS->LockTexture(texture, &pitch, 0));
  if (!bits) return;
  const int w = IRS->GetTextureWidth(texture), h = IRS->GetTextureHeight(texture);
  if (pitch < w * 4) pitch = w * 4;
  const PreviewMapping map(w, h, pen->GetAspect());
  for (int i = 0; i < h; ++i) {
    auto* row = reinterpret_cast<uint32_t*>(bits + size_t(i) * size_t(pitch));
    for (int j = 0; j < w; ++j) {
      float u, v;
      map.At(i, j, u, v);
      // Only u is tested: rows beyond v = -1 and 1 still show the pen's colour, while columns
      // outside the pen become fully transparent grey.
      if (u > -1 && u < 1) {
        Vector4D c(0, 0, 0, 0);
        row[j] = PackPenColor(pen->GetColor(c, u, v));
      } else {
        row[j] = 0x00808080u;
      }
    }
  }
  IRS->UnlockTexture(texture, 0);
  if (pen != GetBoundCurrentPen()) pen->FreeImage();
}
