// _TextureID: a texture id of the render system whose text form is the texture's name. Without a render
// system (IRS null) no texture can be named or found: the text is empty and reading gives -1.
#include <cstring>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/ValueTypes.h"
#include "engine/TextureID.h"
#include "ClassEngine/XmlNode.h"
#include "math/IRenderSystem.h"

void _TextureID::Save(XmlNode* node, void* data, void*) {
  if (!node || !data) return;
  int32_t id;
  std::memcpy(&id, data, 4);
  const char* name = (id != -1 && IRS) ? IRS->GetTextureName(id) : "";
  node->SetValue(name ? name : "");
}

bool _TextureID::Load(XmlNode* node, void* data, LoadErrors*, void*) {
  if (!data) return false;
  const char* name = node ? node->GetValue() : "";
  int32_t id = (*name && IRS) ? IRS->GetTextureID(name) : -1;
  std::memcpy(data, &id, 4);
  return true;
}

bool _TextureID::Copy(void* source, void*, BaseClass*, void* target, void*, CopyContext*) {
  if (source && target) std::memmove(target, source, 4);
  return true;
}

void _TextureID::SaveBin(void* data, void*, BinStream* out, Enumerator*, Enumerator*) {
  if (!out || !data) return;
  uint32_t id;
  std::memcpy(&id, data, 4);
  out->WriteDWORD(id);
}

bool _TextureID::LoadBin(void* data, void*, BinStream* in, Enumerator*) {
  uint8_t b[4];
  if (!ReadBinBytes(in, b, 4)) return BinFormError("_TextureID value cut short");
  uint32_t id = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  if (data) std::memcpy(data, &id, 4);
  return true;
}

bool _TextureID::CheckType(const char*, int size) { return size == 4; }
