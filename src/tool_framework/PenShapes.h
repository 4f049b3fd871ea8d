// Pen shapes: what a pen answers for each point of its footprint.
//
// Pen coordinates (u, v): the footprint is the unit disc u^2 + v^2 < 1; the square [-1, 1]^2 is the pen's
// full extent. For every point a pen answers
//   - a height (also the strength of the stroke there),
//   - a colour vector (blue, green, red, opacity) in 0..1, the byte order of a packed colour,
//   - an extra vector (depth, specular factor, erase mask, 0).
//
// BasicPenShape is the base of every pen: height 1 everywhere, white. RadialPenShape and its six shapes
// differ only in one function of the (focal-shifted) radius; the image pens (PenImage.h) sample a picture.
// Every pen carries twelve reflected stroke settings; all pen classes share the class name "BasicPenShape",
// its descriptor and member list, so a pen written to XML holds those twelve members and nothing else.
//
// Previews: two 64 x 64 ARGB8888 textures per pen, a shaded relief and the colour, made on first request.
// Procedural pens of one class share theirs by name ("previewBPS__%d", "previewBPSBW__%d" with a number per
// class); the image pens name theirs after the pen file.
//
// The pen engine's shared state (the focal shift, the pens in use) is the pen state's (tool_framework/PenState.h);
// the pens reach it through the accessors at the end of this file, which tests may bind to variables of
// their own.
#pragma once
#include <string>

#include "ClassEngine/ClassEngine.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"

class BasicPenShape : public BaseClass {
  CLASS_ENGINE_CLASS(BasicPenShape)
 public:
  // Render-system texture ids of the two previews; -1 while not made.
  int ReliefPreviewID = -1;
  int ColorPreviewID = -1;
  // Stroke settings (registered members, in this order).
  float RotationAmplitude = 0;  // degrees either way of random turn per application
  float DepthModulator = 1;     // factor on the pen depth while the pen is applied
  float RadiusVariation = 0;
  float DepthVariation = 0;
  float Jitter = 0;             // size of the disc of random cursor offsets
  bool JitterDependsOnPressure = false;
  bool RandomFlipX = false;
  bool RandomFlipY = false;
  bool DrawBySpots = false;
  bool RotateAlongMotion = false;
  bool UseSpacing = false;
  float Spacing = 1;            // the step is radius / (Spacing + 0.01)

  BasicPenShape() { Init(); }

  // Both preview ids -1, every setting its default.
  void Init();

  void Reset(void* data) override;
  void RegisterMembers() override;
  bool IsReflected() override { return true; }

  // --- The pen's own operations ---
  virtual float GetHeight(float u, float v);
  // Fills and returns `out`.
  virtual Vector4D& GetColor(Vector4D& out, float u, float v);
  virtual void GetTexel(float u, float v, Vector4D& colour, Vector4D& extra);
  // 0 outside the square [-1, 1]^2, else GetHeight.
  virtual float GetHeightClipped(float u, float v);
  // Transparent white outside the square, else GetColor.
  virtual void GetMaskColor(Vector4D& out, float u, float v);
  virtual int GetReliefPreview();
  virtual int GetColorPreview();
  // Height over width of the footprint.
  virtual float GetAspect() { return 1.0f; }
  virtual void DeletePenFiles() {}
  virtual void LoadImage() {}
  virtual void FreeImage() {}

 protected:
  // Finds or makes one preview under `name` into `id` (relief or colour), with the focal shift at 0 while
  // it is drawn.
  int MakePreview(int& id, const std::string& name, bool relief);
  // The number of this pen's class in the procedural preview names.
  int PreviewClassNumber();
};

// A pen whose height is a function of the radius alone.
class RadialPenShape : public BasicPenShape {
 public:
  // r = |(u, v)|, focal-shifted, then ShapeFunction(r).
  float GetHeight(float u, float v) override;
  // A flat disc: 1 for every r, also outside the disc.
  virtual float ShapeFunction(float r);
};

// Shape functions; all answer 0 for r >= 1.
class ConePen : public RadialPenShape {  // 1 - r
 public:
  float ShapeFunction(float r) override;
};
class SimplePen : public RadialPenShape {  // (1 - r)^2 (1 + r)^2: a smooth bump with a flat top
 public:
  float ShapeFunction(float r) override;
};
class SharpPen : public RadialPenShape {  // (1 - r)^2
 public:
  float ShapeFunction(float r) override;
};
class SpherePen : public RadialPenShape {  // sqrt(1 - r^2)
 public:
  float ShapeFunction(float r) override;
};
class VolcanoPen : public RadialPenShape {  // 16 r^2 (1 - r)^2: a ring, 0 at the centre, 1 at r = 0.5
 public:
  float ShapeFunction(float r) override;
};
class PlanePen : public RadialPenShape {  // 1 out to r = 0.75, then the SimplePen falloff squeezed into 0.75..1
 public:
  float ShapeFunction(float r) override;
};

// --- The pen engine's state as the pens see it ---
// FocalShift, CurrentPen and CurrentStrip of the pen state, or the variables bound in their place (null
// binds the pen state's own again).
void BindPenShapeState(float* focalShift, BasicPenShape** currentPen, BasicPenShape** currentStrip);
float GetPenFocalShift();
void SetPenFocalShift(float value);
BasicPenShape* GetBoundCurrentPen();
BasicPenShape* GetBoundCurrentStrip();

// --- Helpers ---
// Moves (u, v) radially to r^(1 + focal shift) (nothing at shift 0 or at the centre).
void ApplyFocalShift(float& u, float& v);
void ApplyFocalShiftToRadius(float& r);
// Central differences of GetHeightClipped with step 0.01; (dx, dy, 0.01) normalised.
Vector3D GetShapeNormal(BasicPenShape* pen, float u, float v);
// The texture of that name exists and has a size.
bool TextureExists(const char* name);
void ShowWaitCursor();
// A colour vector in 0..1 packed: each component times 255, clamped to 0..255, rounded; x into the lowest
// byte, w into the highest.
uint32_t PackPenColor(const Vector4D& colour);
// The two preview renderers on a locked 32-bit texture.
void RenderReliefPreview(BasicPenShape* pen, int texture);
void RenderColorPreview(BasicPenShape* pen, int texture);
