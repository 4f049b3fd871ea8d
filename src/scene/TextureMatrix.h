// TextureMatrix: a transform node whose local matrix becomes the texture transform of one texture stage
// when the scene pass reaches it (before its children; nothing restores it afterwards). It does not touch
// the world transform stack. Record: the TransformNode record, then i32 Stage.
#pragma once
#include <cstdint>

#include "scene/TransformNode.h"

class TextureMatrix : public TransformNode {
 public:
  // The TransformNode members, then "Stage" (int).
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "TextureMatrix"; }
  uint32_t GetClassID() const override { return MakeClassTag("TMTR"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  // LocalTM becomes the 2D texture transform that m carries: rows (m00, m01, 0, 0), (m10, m11, 0, 0),
  // (m20, m21, 1, 0) (the offset) and (0, 0, 0, 1).
  void SetUVTransform(const Matrix4D& m);

  int32_t Stage = 0;
};
