// The fill distortions: reflected classes that map a point of the fill's pattern space to a value (and,
// for image patterns, colour factors). The fill modulator evaluates the bound one for every texel a fill
// touches; the value modulates depth, colour, specular and the mask.
//
// Parameters are class-wide: each is one static float of its class, registered by address, so every object
// of a class (prototype, the panel's copy, a loaded one) reads and writes the same value. Creating an object
// of a class, or resetting any object of it, writes that class's defaults. The three wood classes share one
// set (`FractalWood1`'s): `FractalWood2` and `FractalWood3` take its member records and its reset.
//
// Evaluation reads precomputed tables only (FillNoise.h); `SimpleNoise` and `GaussianNoise` draw from the
// engine's generator on every call, the two wood classes that look along the view read `PenViewDir`.
// User-interface thread only.
#pragma once
#include "ClassEngine/ClassEngine.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"

class BasicDistortion : public BaseClass {
 public:
  CLASS_ENGINE_CLASS(BasicDistortion)
  // Unbinds the object from the fill modulator, which may point at it.
  ~BasicDistortion() override;
  bool IsReflected() override { return false; }

  // The value at a point of pattern space; 0 here.
  virtual float Evaluate(float x, float y, float z);
  // out = (red, green, blue factors, value): (1, 1, 1, Evaluate(point)) unless a class colours the fill.
  virtual Vector4D& EvaluateColor(Vector4D& out, const Vector3D& point, const Vector3D& normal);
  virtual bool IsCustomPattern() { return false; }
  // Whether the fill's Scale and Anisotropy settings mean something for this pattern.
  virtual bool HasScaleParams() { return false; }
  // Reloads pattern images (for classes that have any) when the fill switches to this distortion.
  virtual void ReloadTextures() {}
  // True when, once one evaluation has run on the user-interface thread, evaluations may run on several
  // threads at once with the same answers: every table the class reads is built by any first evaluation and
  // only read after, and no evaluation draws random numbers. False here.
  virtual bool EvaluatesOnWorkers() { return false; }

  // Files hold every member: leaving out the ones equal to a fresh object's would compare class-wide values
  // with themselves, and making that fresh object would reset them.
  bool GetSaveFlag() override { return false; }
};

// A reflected distortion class with the usual answers.
#define FILL_DISTORTION_CLASS(Cls) \
  CLASS_ENGINE_CLASS(Cls)          \
  bool IsReflected() override { return true; }

// rand() / 32768: a new number on every call.
class SimpleNoise : public BasicDistortion {
 public:
  FILL_DISTORTION_CLASS(SimpleNoise)
  float Evaluate(float x, float y, float z) override;
};

// 4 r^3 + 0.5 with r = rand() / 32768 - 0.5: crowded about 0.5.
class GaussianNoise : public BasicDistortion {
 public:
  FILL_DISTORTION_CLASS(GaussianNoise)
  float Evaluate(float x, float y, float z) override;
};

// The fractal volume's four octaves; the base of the shapes that honour the scale settings.
class FractalNoise : public BasicDistortion {
 public:
  FILL_DISTORTION_CLASS(FractalNoise)
  float Evaluate(float x, float y, float z) override;
  bool HasScaleParams() override { return true; }
  // The fractal volume, the lattice jitter and the wood map are built at a first evaluation of the classes
  // that read them; every class below only reads them and its class-wide settings afterwards.
  bool EvaluatesOnWorkers() override { return true; }
};

// |n - 0.5| x 2: ridges.
class FractalNoise2 : public FractalNoise {
 public:
  FILL_DISTORTION_CLASS(FractalNoise2)
  float Evaluate(float x, float y, float z) override;
};

// A steep arctangent of the noise: blotches.
class FractalNoise3 : public FractalNoise {
 public:
  FILL_DISTORTION_CLASS(FractalNoise3)
  float Evaluate(float x, float y, float z) override;
};

// Thin dark lines where the noise crosses 0.5, EdgeThickness wide; never above 1.
class FractalNoise4 : public FractalNoise {
 public:
  FILL_DISTORTION_CLASS(FractalNoise4)
  FractalNoise4();
  void Reset(void* data) override;
  void RegisterMembers() override;
  float Evaluate(float x, float y, float z) override;
  static float EdgeThickness;
};

// (cos 8z + 1) / 2: waves along z.
class SinualShape : public FractalNoise {
 public:
  FILL_DISTORTION_CLASS(SinualShape)
  float Evaluate(float x, float y, float z) override;
};

// Plateaus at 0 and 1 along z, period 1/3, RelativeWidth setting their share.
class StepsShape : public FractalNoise {
 public:
  FILL_DISTORTION_CLASS(StepsShape)
  StepsShape();
  void Reset(void* data) override;
  void RegisterMembers() override;
  float Evaluate(float x, float y, float z) override;
  static float RelativeWidth;
};

// A saw along z, period 1/3, peak 1 at MaximumsPos of the period.
class SawShape : public FractalNoise {
 public:
  FILL_DISTORTION_CLASS(SawShape)
  SawShape();
  void Reset(void* data) override;
  void RegisterMembers() override;
  float Evaluate(float x, float y, float z) override;
  static float MaximumsPos;
};

// 1 - (1.4 d)^2 over the close-packed lattice: 1 on a lattice point, about 0.02 deepest between.
class HexShape : public FractalNoise {
 public:
  FILL_DISTORTION_CLASS(HexShape)
  float Evaluate(float x, float y, float z) override;
};

// HexShape over the jittered lattice, shifted by SpheresRandomShift.
class RandSpheresShape : public FractalNoise {
 public:
  FILL_DISTORTION_CLASS(RandSpheresShape)
  RandSpheresShape();
  void Reset(void* data) override;
  void RegisterMembers() override;
  float Evaluate(float x, float y, float z) override;
  static float SpheresRandomShift;
};

// 1 - exp(-4 d / PoresSize) over the jittered lattice at twice the frequency: pits.
class FractalPores : public FractalNoise {
 public:
  FILL_DISTORTION_CLASS(FractalPores)
  FractalPores();
  void Reset(void* data) override;
  void RegisterMembers() override;
  float Evaluate(float x, float y, float z) override;
  static float PoresSize;
};

// exp(-4 d / PimplesSize): bumps.
class FractalPimples : public FractalNoise {
 public:
  FILL_DISTORTION_CLASS(FractalPimples)
  FractalPimples();
  void Reset(void* data) override;
  void RegisterMembers() override;
  float Evaluate(float x, float y, float z) override;
  static float PimplesSize;
};

// Wood rings across the view direction, the point displaced by the map's vector noise. Values 0.5..1.
class FractalWood1 : public FractalNoise {
 public:
  FILL_DISTORTION_CLASS(FractalWood1)
  FractalWood1();
  void Reset(void* data) override;
  void RegisterMembers() override;
  float Evaluate(float x, float y, float z) override;
  static float DistortionDegree;
  static float DistortionScale;
  // Fixed factors of the wood classes: noise frequency and displacement gain (no member shows them).
  static float NoiseFrequency;
  static float DisplacementGain;

 protected:
  // The point displaced by the vector noise.
  Vector3D Displaced(float x, float y, float z);
};

// Rings around the pattern's z axis.
class FractalWood2 : public FractalWood1 {
 public:
  FILL_DISTORTION_CLASS(FractalWood2)
  void RegisterMembers() override;
  float Evaluate(float x, float y, float z) override;
};

// Rings around the z axis, slanted along the view direction.
class FractalWood3 : public FractalWood1 {
 public:
  FILL_DISTORTION_CLASS(FractalWood3)
  void RegisterMembers() override;
  float Evaluate(float x, float y, float z) override;
};

// The ring profile of the wood classes: a saw of period 6 rising over 85% of it, in 0..1.
float WoodRing(float t);
