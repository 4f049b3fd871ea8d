/*
 * Stores a 3x3 matrix with a node and, for BumpMatrix, hands it to the render system before the
 * children draw. Loading and saving are layered: SNode part, matrix, then Stage.
 */
#include "scene/BumpMatrix.h"

#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "scene/TransformNode.h"

void Transform2D::Serialize(OutStream& s) {
  SNode::Serialize(s);
  WriteMatrix3D(s, Matrix);
}

bool Transform2D::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  return ReadMatrix3D(s, Matrix);
}

void BumpMatrix::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("BumpMatrix", this);
  map->AddIntField("Stage", &Stage);
  map->AddFloatField("e00", &Matrix.m[0][0]);
  map->AddFloatField("e01", &Matrix.m[0][1]);
  map->AddFloatField("e10", &Matrix.m[1][0]);
  map->AddFloatField("e11", &Matrix.m[1][1]);
  // The luminance members name the elements the render system applies as luminance scale and offset.
  map->AddFloatField("LuminanceScale", &Matrix.m[2][2]);
  map->AddFloatField("LuminanceOffset", &Matrix.m[2][0]);
}

void BumpMatrix::Render() {
  // Set before the children so that they draw with it; it is not put back afterwards, so the
  // record stays in force until something else sets that stage.
  if (IRS) IRS->SetBumpMatrix(Matrix, Stage);
  SNode::Render();
}

void BumpMatrix::Serialize(OutStream& s) {
  Transform2D::Serialize(s);
  s << Stage;
}

bool BumpMatrix::Unserialize(InStream& s) {
  if (!Transform2D::Unserialize(s)) return false;
  int32_t stage = 0;
  if (s.Read(&stage, 4) != 4) return false;
  Stage = stage;
  return true;
}
