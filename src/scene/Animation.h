// Controllers and animation nodes: the base Controller, the timed Animation, the transform animation
// PRSAnimation (position, rotation and scale curves posing a transform node), the texture-coordinate
// animation UVAnimation (posing linked texture matrices), the reloadable AnimationBlock that drives a subtree
// of animations with one clock, and VectorField, a geometry under a class name of its own. Also the engine's
// per-frame clock (UpdateFrameClock, run by the root once a frame) and the two time stacks through which
// animations receive their time.
//
// Times are milliseconds when an animation plays by itself; an animation driven through AnimationTimeStack
// uses whatever unit its driver pushes.
//
// Record payloads after the SNode part (little-endian):
//   Animation, AnimationBlock  f32 reserved (0), f32 TotalTime, f32 StartTime                    12 bytes
//   PRSAnimation               the Animation payload, the curves PosX, PosY, PosZ, Rotation, ScaleX, ScaleY,
//                              ScaleZ, then BaseAnimationName (u32 length, bytes)
//   UVAnimation                the curves PosU, PosV, ScaleU, ScaleV, Rotation (no Animation payload)
//   Controller                 nothing more; VectorField the geometry record
// CurrentTime, Looped, Played, Paused, Target and ParentNode are not stored.
//
// User-interface thread only: the stacks and flags are process-wide and unlocked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/SNode.h"
#include "engine_base/kResourceManager.h"
#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "scene/AnimationCurve.h"
#include "scene/Geometry.h"

// Holds one entry after the first frame: the milliseconds between the last two UpdateFrameClock calls.
extern std::vector<float> FrameTimeStack;
// Times pushed by drivers of animations; empty means time 0.
extern std::vector<float> AnimationTimeStack;
// Set while the selection tool draws the selected nodes a second time; PRS and UV animations then do nothing.
extern bool SelectionDrawing;

// The top of a stack, 0 when it is empty.
float TopTime(const std::vector<float>& stack);
// Empties FrameTimeStack and pushes the milliseconds since the previous call (0 at the first call).
void UpdateFrameClock();
// Forgets the previous tick (tests): the next UpdateFrameClock gives 0.
void ResetFrameClock();

class Controller : public SNode {
 public:
  const char* GetClassName() const override { return "Controller"; }
  uint32_t GetClassID() const override { return MakeClassTag("CLER"); }
  virtual void Control() {}
};

class Animation : public Controller {
 public:
  // "TotalTime", "StartTime", "CurrentTime", "Looped", "Played" (read only) and the methods "Play", "Pause",
  // "Stop", after the SNode members.
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Animation"; }
  uint32_t GetClassID() const override { return MakeClassTag("ANIM"); }
  // Advances CurrentTime (see the .cpp); children are not rendered.
  void Render() override;
  void Serialize(OutStream& s) override;
  // False when the 12 bytes are not all there.
  bool Unserialize(InStream& s) override;

  virtual void SetTotalTime(float t) { TotalTime = t; }
  virtual void SetStartTime(float t) { StartTime = t; }
  // Attaches this animation subtree to the transform nodes of the model under p, by name.
  virtual void Bind(SNode* p);

  void Play();
  void Pause() { Paused = !Paused; }
  void Stop() {
    Played = false;
    CurrentTime = 0.0f;
  }

  float TotalTime = 0.0f;
  float StartTime = 0.0f;
  float CurrentTime = 0.0f;
  SNode* Target = nullptr;
  SNode* ParentNode = nullptr;
  bool Looped = true;
  bool Played = false;
  bool Paused = false;
};

class PRSAnimation : public Animation {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PRSAnimation"; }
  uint32_t GetClassID() const override { return MakeClassTag("PRSA"); }
  // Poses Target (a visible transform node) at the time on top of AnimationTimeStack.
  void Render() override;
  void Serialize(OutStream& s) override;
  // TotalTime becomes GetLength (the stored one is replaced).
  bool Unserialize(InStream& s) override;

  // Scale rows of the rotation, translation in row 3; empty curves give 0 (and the identity rotation).
  Matrix4D ComputeTransform(float t) const;
  // The last key time of the longest curve.
  float GetLength() const;
  // Half turns of every rotation key (and the default) about the local axis.
  void FlipXAxis() { Flip(0); }
  void FlipYAxis() { Flip(1); }
  void FlipZAxis() { Flip(2); }

  FloatCurve PosX, PosY, PosZ;
  QuatCurve Rotation;
  FloatCurve ScaleX, ScaleY, ScaleZ;
  std::string BaseAnimationName;

 private:
  void Flip(int axis);
};

class UVAnimation : public Animation {
 public:
  // The SNode members, then "ScaleU", "ScaleV", "PosU", "PosV", "Rotation".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "UVAnimation"; }
  uint32_t GetClassID() const override { return MakeClassTag("UVAN"); }
  // Renders its own children; gives every linked texture matrix the transform at the stack's time.
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  // Rows (su cos r, su sin r, 0), (-sv sin r, sv cos r, 0), (pu, pv, 1).
  Matrix3D ComputeMatrix(float t) const;

  FloatCurve PosU, PosV, ScaleU, ScaleV, Rotation;
};

class AnimationBlock : public Animation, public IResource {
 public:
  // The Animation members, under the class name "Animation".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "AnimationBlock"; }
  uint32_t GetClassID() const override { return MakeClassTag("ANMB"); }
  // Advances its clock, then renders every visible node of its subtree at that time.
  void Render() override;

  // Reads the resource ResourceName and takes the animations it holds. False when the name is not found or
  // the stream yields no node (the block then keeps what it had).
  bool Reload() override;
  // Releases the children; false when there were none.
  bool Unload() override;

  std::string ResourceName;
};

class VectorField : public Geometry {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "VectorField"; }
  uint32_t GetClassID() const override { return MakeClassTag("VFLD"); }
};
