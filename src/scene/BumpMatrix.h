// Transform2D: a node that carries a 3x3 float matrix (stored as its nine floats, row by row, 36 bytes
// after the SNode part). BumpMatrix: a Transform2D whose matrix is the bump record of one texture stage;
// when the scene pass reaches it, it sets the record and renders its children.
//
// The bump record (see IRenderSystem::SetBumpMatrix): elements [0][0], [0][1], [1][0], [1][1] the bump
// matrix, [2][0] the luminance offset, [2][2] the luminance scale; [0][2], [1][2] and [2][1] reach no state.
// BumpMatrix payload: the Transform2D payload, then i32 Stage (40 bytes after the SNode part).
#pragma once
#include <cstdint>

#include "engine/SNode.h"
#include "math/Matrix3D.h"

class Transform2D : public SNode {
 public:
  Transform2D() = default;

  const char* GetClassName() const override { return "Transform2D"; }
  uint32_t GetClassID() const override { return MakeClassTag("TR2D"); }
  void Serialize(OutStream& s) override;
  // False (matrix unchanged) when the 36 bytes are not all there.
  bool Unserialize(InStream& s) override;

  Matrix3D Matrix = Matrix3D::identity;
};

class BumpMatrix : public Transform2D {
 public:
  BumpMatrix() = default;

  // "Stage", "e00", "e01", "e10", "e11", "LuminanceScale", "LuminanceOffset".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "BumpMatrix"; }
  uint32_t GetClassID() const override { return MakeClassTag("BMTR"); }
  // Sets the stage's bump record, then renders the children.
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  int32_t Stage = 0;
};
