// User fill patterns (see FillCustomPattern.h).
#include "tools/fill/FillCustomPattern.h"

#include <cmath>

#include "ClassEngine/MemberViews.h"
#include "app_services/TexImage.h"
#include "engine/TextureID.h"
#include "tools/fill/FillPatternList.h"

namespace {

// The command member object of "DeletePattern" (one for the class).
_method<CustomPattern> g_deleteCommand;

// Image coordinates of a point projected along axis 0 (X), 1 (Y) or 2 (Z).
void Project(int axis, const Vector3D& p, float& u, float& v) {
  // The axis numbers match x, y and z of the normal. For axis 1, u runs against x: the point
  // (0.25, 0, 0.5) gives (-0.25, 0.5).
  switch (axis) {
    case 0: u = p.y; v = p.z; break;
    case 1: u = -p.x; v = p.z; break;
    default: u = p.x; v = p.y; break;
  }
}

}  // namespace

TexImage& PatternColorCache() {
  // Allocated at the first call and never deleted, so the reference stays valid until the program
  // ends.
  static TexImage* cache = new TexImage;
  return *cache;
}

TexImage& PatternBumpCache() {
  static TexImage* cache = new TexImage;
  return *cache;
}

CustomPattern::CustomPattern() {
  ColorTexture = -1;
  BumpTexture = -1;
  EdgeContrast = 0.75f;
}

void CustomPattern::Reset(void* data) {
  // A null data pointer resets this object; data of another class is left untouched. The shared
  // caches are not cleared here: the next evaluation notices the changed ids.
  CustomPattern* p = data ? dynamic_cast<CustomPattern*>(AsObject(data)) : this;
  if (!p) return;
  p->Name.Reset(AsData(&p->Name));
  p->ColorTexture = -1;
  p->BumpTexture = -1;
  p->EdgeContrast = 0.75f;
}

void CustomPattern::DeletePattern() { DeletePatternCommand(this); }

void CustomPattern::RegisterMembers() {
  if (!BeginRegistration()) return;
  g_deleteCommand.Call = &CustomPattern::DeletePattern;
  // The flag goes with the registration that follows: the address passed is the one global command
  // object, not a field of this pattern.
  PendingFlags().Static = 1;
  BaseClass::RegisterMember(new _method<CustomPattern>(&CustomPattern::DeletePattern), &g_deleteCommand,
                            "DeletePattern", nullptr, GetClassName(), 0, 0xFFFFFFFF);
  ::RegisterMember<_str>(this, &Name, "Name");
  RegisterValueMember<_TextureID>(this, &ColorTexture, "ColorTexture");
  RegisterValueMember<_TextureID>(this, &BumpTexture, "BumpTexture");
  RegisterSliderMember(this, &EdgeContrast, "EdgeContrast", 0.0f, 1.0f, 0.5f);
}

void CustomPattern::ReloadTextures() {
  TexImage& colour = PatternColorCache();
  TexImage& bump = PatternBumpCache();
  // Both copies are emptied first, so an image that fails to copy cannot leave the previous
  // pattern's pixels behind.
  colour.Free();
  bump.Free();
  colour.CopyFromTexture(ColorTexture, false);
  bump.CopyFromTexture(BumpTexture, false);
  // An image that could not be copied still belongs to this pattern: without the id the next evaluation
  // would try again for every texel.
  colour.TextureID = ColorTexture;
  bump.TextureID = BumpTexture;
}

Vector4D& CustomPattern::EvaluateColor(Vector4D& out, const Vector3D& p, const Vector3D& n) {
  // One differing id is enough to copy both images again.
  if (PatternColorCache().TextureID != ColorTexture || PatternBumpCache().TextureID != BumpTexture)
    ReloadTextures();
  // A zero normal passes none of the strict tests below, so nothing is divided by zero and the
  // point is projected along Z without blending.
  const float a = std::fabs(n.x), b = std::fabs(n.y), c = std::fabs(n.z);
  int main = 2, second = -1;
  float q = 0.0f;
  if (a > b && a > c) {
    // The second axis is the larger of the other two, and q is its share of the main one, from 0
    // to just under 1.
    main = 0;
    if (b <= c) second = 2, q = c / a;
    else second = 1, q = b / a;
  } else if (b > a && b > c) {
    main = 1;
    if (a <= c) second = 2, q = c / b;
    else second = 0, q = a / b;
  } else if (c > a && c > b) {
    main = 2;
    if (a <= b) second = 1, q = b / c;
    else second = 0, q = a / c;
  }
  // The cap keeps the divisor in the next line at 0.001 or more when EdgeContrast is 1.
  const float e = EdgeContrast < 0.999f ? EdgeContrast : 0.999f;
  // The weight starts at 0 where q equals EdgeContrast and nears 0.5 as q nears 1, whichever axis
  // is the main one. With 0.75 and q = 0.9 it is 0.15 / 2 / 0.25 = 0.3.
  const float w = (second >= 0 && q > EdgeContrast) ? (q - EdgeContrast) / 2.0f / (1.0f - e) : 0.0f;
  Vector4D A(0, 0, 0, 0), B(0, 0, w, 0);
  Project(main, p, A.x, A.y);
  if (w > 0.0f) Project(second, p, B.x, B.y);

  const Vector4D bump = BumpTexture < 1 ? Vector4D(128, 128, 128, 0) : PatternBumpCache().SampleBlend(A, B);
  const Vector4D colour =
      ColorTexture < 1 ? Vector4D(128, 128, 128, 128) : PatternColorCache().SampleBlend(A, B);
  // A channel of 128 is neutral and 64 halves the fill. The colour image's own fourth channel is
  // dropped; the bump's green takes its place.
  out = Vector4D(colour.x / 128.0f, colour.y / 128.0f, colour.z / 128.0f, bump.y / 128.0f);
  return out;
}
