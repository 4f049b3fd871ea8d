// TextureMatrix of TextureMatrix.h.
#include "scene/TextureMatrix.h"

#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"

void TextureMatrix::Expose(PropertyMap* map) {
  TransformNode::Expose(map);
  map->SetClass("TextureMatrix", this);
  map->AddIntField("Stage", &Stage, "int");
}

void TextureMatrix::Render() {
  if (IRS) IRS->SetTextureTM(LocalTM, Stage);
  // Calls SNode::Render, not TransformNode::Render, which would push a matrix on WorldTMStack for
  // the children.
  SNode::Render();
}

void TextureMatrix::Serialize(OutStream& s) {
  TransformNode::Serialize(s);
  s << Stage;
}

bool TextureMatrix::Unserialize(InStream& s) {
  if (!TransformNode::Unserialize(s)) return false;
  // A short read leaves Stage alone, but the TransformNode part has already replaced LocalTM and
  // InitialTM.
  int32_t stage = 0;
  if (s.Read(&stage, 4) != 4) return false;
  Stage = stage;
  return true;
}

void TextureMatrix::SetUVTransform(const Matrix4D& m) {
  // Built in a separate matrix, so m may be LocalTM itself. A row 2 of (0.5, 0.25, 7, 0) becomes
  // (0.5, 0.25, 1, 0).
  Matrix4D t = Matrix4D::identity;
  t.m[0][0] = m.m[0][0];
  t.m[0][1] = m.m[0][1];
  t.m[1][0] = m.m[1][0];
  t.m[1][1] = m.m[1][1];
  t.m[2][0] = m.m[2][0];
  t.m[2][1] = m.m[2][1];
  LocalTM = t;
}
