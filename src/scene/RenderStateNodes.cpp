// Render-state nodes of RenderStateNodes.h.
#include "scene/RenderStateNodes.h"

#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"

// The qualified call runs SNode's own version. A virtual call would come back to the override that
// called this helper and never end.
void SerializeBaseAndWord(SNode* node, OutStream& s, uint32_t word) {
  node->SNode::Serialize(s);
  s << word;
}

bool UnserializeBaseAndWord(SNode* node, InStream& s, uint32_t* word) {
  if (!node->SNode::Unserialize(s)) return false;
  uint32_t w = 0;
  // The word is read into a local, so a new node keeps its opaque white when the record stops
  // here.
  if (s.Read(&w, 4) != 4) return false;
  *word = w;
  return true;
}

void SetTextureFactor::Expose(PropertyMap* map) {
  map->SetSNodeClass("SetTextureFactor", this);
  map->AddULongField("Color", &Color, "color");
}

void SetTextureFactor::Render() {
  if (IRS) IRS->SetTextureFactor(Color);
}

void SetTextureFactor::Serialize(OutStream& s) { SerializeBaseAndWord(this, s, Color); }
bool SetTextureFactor::Unserialize(InStream& s) { return UnserializeBaseAndWord(this, s, &Color); }

void SetColorConst::Expose(PropertyMap* map) {
  map->SetSNodeClass("SetColorConst", this);
  map->AddULongField("Color", &Color, "color");
}

void SetColorConst::Render() {
  // The same 32 bits go over as a signed int; opaque white 0xFFFFFFFF arrives as -1.
  if (IRS) IRS->SetColorConst(static_cast<int>(Color));
}

void SetColorConst::Serialize(OutStream& s) { SerializeBaseAndWord(this, s, Color); }
bool SetColorConst::Unserialize(InStream& s) { return UnserializeBaseAndWord(this, s, &Color); }
