// Render-state nodes: SetTextureFactor sets the texture factor colour of the fixed-function texture stages,
// SetColorConst the colour constant handed to shaders, when the scene pass reaches them. Neither restores
// the previous value, so the colour holds for every node drawn after it in the frame; neither renders its
// children. A new node's colour is opaque white.
//
// Record after the SNode part: u32 Color (0xAARRGGBB), little-endian; a record cut short is refused.
#pragma once
#include <cstdint>

#include "engine/SNode.h"

class InStream;
class OutStream;

// The SNode part followed by one 32-bit word (the records of these nodes).
void SerializeBaseAndWord(SNode* node, OutStream& s, uint32_t word);
// False when the SNode part or the word is cut short (the word is then unchanged).
bool UnserializeBaseAndWord(SNode* node, InStream& s, uint32_t* word);

class SetTextureFactor : public SNode {
 public:
  // "Color" ("color").
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "SetTextureFactor"; }
  uint32_t GetClassID() const override { return MakeClassTag("STTF"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  uint32_t Color = 0xFFFFFFFF;
};

class SetColorConst : public SNode {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "SetColorConst"; }
  uint32_t GetClassID() const override { return MakeClassTag("STCC"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  uint32_t Color = 0xFFFFFFFF;
};
