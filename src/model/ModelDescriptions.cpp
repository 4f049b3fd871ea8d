/*
 * Lists for the class engine which members of each description are reflected, under which name and
 * in what order. Each RegisterMembers passes the address of the object's own members, and goes no
 * further when BeginRegistration answers false. The names and their order shape the stored XML, so
 * renaming or reordering an entry changes the document form. RegisterModelClasses asks for the
 * prototype of each of the four classes and has to run before their lists are read or written.
 */
#include "model/ModelDescriptions.h"

#include "app_services/TexImage.h"

// Defined here because the header only forward-declares TexImage, and deleting it needs the full
// type.
OneMaterial::~OneMaterial() {
  delete Image;
  Image = nullptr;
}

// Mtl and Image are left out, so the XML form carries neither the exchange material nor the CPU
// copy of the texture.
void OneMaterial::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterObjectMember<_str>(this, &Name, "Name");
  RegisterObjectMember<_str>(this, &TexName, "TexName");
  RegisterValueMember<_int>(this, &rtSizeX, "rtSizeX");
  RegisterValueMember<_int>(this, &rtSizeY, "rtSizeY");
  RegisterValueMember<_bool>(this, &Visible, "Visible");
  RegisterValueMember<_bool>(this, &UseLimitAngle, "UseLimitAngle");
  RegisterValueMember<_float>(this, &LimitAngle, "LimitAngle");
}

void OneSubObject::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterObjectMember<_str>(this, &Name, "Name");
  RegisterValueMember<_bool>(this, &Visible, "Visible");
}

void VMapType::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterObjectMember<_str>(this, &Name, "Name");
  RegisterValueMember<_int>(this, &Type, "Type");
}

void OneLayerInfo::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterObjectMember<_str>(this, &Name, "Name");
  RegisterValueMember<_int>(this, &LayerID, "LayerID");
  RegisterValueMember<_bool>(this, &Visible, "Visible");
  RegisterValueMember<_bool>(this, &LockTransparency, "LockTransparency");
  RegisterValueMember<_int>(this, &ColorOp, "ColorOp");
  RegisterValueMember<_float>(this, &DepthTransparency, "DepthTransparency");
  RegisterValueMember<_float>(this, &ColorTransparency, "ColorTransparency");
  RegisterValueMember<_float>(this, &EmbossPower, "EmbossPower");
  RegisterValueMember<_float>(this, &Contrast, "Contrast");
  RegisterValueMember<_float>(this, &Brightness, "Brightness");
  RegisterValueMember<_float>(this, &SpecContrast, "SpecContrast");
  RegisterValueMember<_float>(this, &SpecBrightness, "SpecBrightness");
}

// Name and LayerID keep their values, so a layer can be reset without losing its identity.
void OneLayerInfo::SetDefaults() {
  Visible = true;
  LockTransparency = false;
  ColorOp = 0;
  DepthTransparency = 1.0f;
  ColorTransparency = 1.0f;
  EmbossPower = Contrast = Brightness = SpecContrast = SpecBrightness = 0;
}

void RegisterModelClasses() {
  static bool done = false;
  if (done) return;
  // Set before the prototypes are requested, so a call made again from within them returns at
  // once.
  done = true;
  GetPrototype<OneMaterial>();
  GetPrototype<OneSubObject>();
  GetPrototype<VMapType>();
  GetPrototype<OneLayerInfo>();
}
