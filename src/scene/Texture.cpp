/*
 * Looks up texture ids by node name, binds them to stages, and redirects a subtree's drawing into
 * such textures. TexID carries the state between calls: -1 means the name still has to be looked
 * up, and another value is bound as it stands. Rendering a Texture resolves first and then binds,
 * while a RenderTarget resolves its textures itself before it switches targets. The enum tables at
 * the top supply the value names for the properties.
 */
#include "scene/Texture.h"

#include <cstring>

#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"

const char* EnumTraits<TextureUsage>::DisplayName() { return "Texture Usage"; }
// The array position is the stored value, so the names must stay in the order of the enum and the
// loop bound must equal their number.
void EnumTraits<TextureUsage>::Fill(EnumValueTable& t) {
    const char* names[] = {"Unknown", "Loadable", "Procedural", "RenderTarget", "Dynamic", "DepthStencil"};
    for (int32_t i = 0; i < 6; ++i) t.Add(i, names[i]);
}

const char* EnumTraits<DepthStencilFormat>::DisplayName() { return "DepthStencilFormat"; }
void EnumTraits<DepthStencilFormat>::Fill(EnumValueTable& t) {
    const char* names[] = {"None", "D16Lockable", "D32", "D15S1", "D24S8", "D16"};
    for (int32_t i = 0; i < 6; ++i) t.Add(i, names[i]);
}

const char* EnumTraits<ColorFormat>::DisplayName() { return "Color Format"; }
void EnumTraits<ColorFormat>::Fill(EnumValueTable& t) {
    // Positions follow ColorFormat: entry 4 is RGB565 and entry 15 is DXT1. A format inserted in
    // one list but not in the other would shift the names after it.
    const char* names[] = {"Unknown", "ARGB4444", "XRGB1555", "ARGB8888", "RGB565", "A8",    "RGB888",
                           "XRGB8888", "V8U8",    "R16F",     "GR16F",    "ABGR16F", "R32F", "GR32F",
                           "ABGR32F", "DXT1",     "DXT2",     "DXT3",     "DXT4",    "DXT5"};
    for (int32_t i = 0; i < 20; ++i) t.Add(i, names[i]);
}

const char* EnumTraits<TextureMemoryPool>::DisplayName() { return ""; }
void EnumTraits<TextureMemoryPool>::Fill(EnumValueTable&) {}

namespace {

constexpr int32_t kReservedBytes = 28;

// Makes a property with a getter and no setter. The getter ignores the node, so the value shown is
// the constant given here and says nothing about the texture that is bound.
template <class T>
ClassMember* Constant(const char* name, const char* type, T value) {
  return new Property<Texture, T>(name, type, [value](Texture&) { return value; });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Texture

void Texture::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("Texture", this);
  map->Add(new Property<Texture, int32_t>(
      "TexID", "int", [](Texture& t) { return t.TexID; }, [](Texture& t, int32_t id) { t.TexID = id; }));
  // The mask keeps the low 16 bits, which is what the record stores: 65537 becomes stage 1 and -1
  // becomes 65535.
  map->Add(new Property<Texture, int32_t>(
      "Stage", "int", [](Texture& t) { return int32_t(t.Stage); },
      [](Texture& t, int32_t stage) { t.Stage = uint16_t(stage & 0xFFFF); }));
  map->Add(Constant<int32_t>("Width", "int", 0));
  map->Add(Constant<int32_t>("Height", "int", 0));
  map->Add(Constant<ColorFormat>("ColorFormat", nullptr, ColorFormat::Unknown));
  map->Add(Constant<DepthStencilFormat>("DepthStencil", nullptr, DepthStencilFormat::None));
  map->Add(Constant<bool>("Procedural", "bool", false));
  map->Add(Constant<bool>("RenderTarget", "bool", false));
  map->Add(Constant<TextureMemoryPool>("MemoryPool", "", TextureMemoryPool::Default));
  map->Add(Constant<TextureUsage>("Usage", nullptr, TextureUsage::Unknown));
  map->Add(Constant<int32_t>("NMips", "int", 0));
  // A second view of TexID under another type name, so a write here also changes "TexID". The
  // previous texture is not deleted, and writing -1 brings back the lookup by name at the next
  // render.
  map->Add(new Property<Texture, int32_t>(
      "Pixels", "texture", [](Texture& t) { return t.TexID; }, [](Texture& t, int32_t id) { t.TexID = id; }));
  map->Add(new Property<Texture, const char*>(
      "File", "#texture", [](Texture& t) { return t.GetName(); },
      [](Texture& t, const char* text) { t.SetFile(text); }));
}

void Texture::Resolve() {
  if (TexID != -1 || !IRS) return;
  TexID = IRS->GetTextureID(name.c_str());
  // Storing 0 takes the id out of the -1 state; otherwise a missing name would be looked up again
  // at each render.
  if (TexID == -1) TexID = 0;
}

void Texture::Render() {
  if (!IRS) return;
  Resolve();
  IRS->BindTexture(TexID, Stage, 0);
}

bool Texture::IsSame(const SNode* other) const {
  // The cast yields null for a null pointer or another kind of node, so both compare as different.
  // It accepts derived classes, so a SurfaceCacheItem can equal a Texture.
  auto* t = dynamic_cast<const Texture*>(other);
  return t && EqualsIgnoreCase(t->name.c_str(), name.c_str()) && t->Stage == Stage;
}

void Texture::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Stage;
  const unsigned char reserved[kReservedBytes] = {};
  s.Write(reserved, kReservedBytes);
}

bool Texture::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  // Two bytes of stage and 28 reserved make 30. ReleaseTexture comes after the length check, so a
  // short read keeps the current texture as well as the stage.
  unsigned char bytes[2 + kReservedBytes];
  if (s.Read(bytes, sizeof bytes) != sizeof bytes) return false;
  std::memcpy(&Stage, bytes, 2);
  ReleaseTexture();
  return true;
}

void Texture::ReleaseTexture() {
  // Without a render system the id stays as it is, since there is nothing to delete it from.
  if (!IRS || TexID == -1) return;
  IRS->DeleteTexture(TexID);
  TexID = -1;
}

// Forgets the id without deleting the texture, unlike ReleaseTexture. A null path gives an empty
// name.
void Texture::SetFile(const char* path) {
  name = path ? path : "";
  TexID = -1;
}

// ---------------------------------------------------------------------------------------------------------
// RenderTarget

void RenderTarget::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("RenderTarget", this);
  map->AddBoolField("Clear", &Clear);
  map->AddULongField("ClearColor", &ClearColor, "color");
}

void RenderTarget::SetTarget(Texture* color, Texture* depth) {
  ColorTexture = color;
  DepthTexture = depth;
  Viewport = Rct();
}

void RenderTarget::Render() {
  // Without a render system the children are still visited, just without a target, viewport or
  // clear.
  if (!IRS) {
    SNode::Render();
    return;
  }
  // Tries linked child 0 alone. If that is not a Texture the pointer stays null and the next
  // render tries again; once found, it is kept even if the children change later.
  if (!ColorTexture) ColorTexture = dynamic_cast<Texture*>(GetLinkedChild(this, 0));
  // A texture child resolves its name only when it is rendered itself, inside the pass: resolve the
  // target's textures first, so the first frame already draws into them.
  if (ColorTexture) ColorTexture->Resolve();
  if (DepthTexture) DepthTexture->Resolve();
  const int32_t depthID = DepthTexture ? DepthTexture->TexID : -1;
  // Only a switch the render system accepted is undone afterwards: restoring after a refused switch would
  // pop the caller's own target.
  const bool switched = ColorTexture && IRS->SetRenderTarget(ColorTexture->TexID, depthID);
  Rct saved;
  IRS->GetViewport(&saved);
  IRS->SetViewport(&Viewport, 0.0f, 1.0f, true);
  if (Clear) IRS->ClearDevice(ClearColor, true, DepthTexture && DepthTexture->TexID != -1, false);
  SNode::Render();
  if (switched) IRS->RestoreRenderTarget();
  IRS->SetViewport(&saved, 0.0f, 1.0f, true);
}

void RenderTarget::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << ClearColor << static_cast<unsigned char>(Clear ? 1 : 0);
}

bool RenderTarget::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  unsigned char bytes[5];
  if (s.Read(bytes, sizeof bytes) != sizeof bytes) return false;
  std::memcpy(&ClearColor, bytes, 4);
  // Written as 0 or 1, but a byte of any other nonzero value also reads as true.
  Clear = bytes[4] != 0;
  return true;
}

SNode* GetLinkedChild(const SNode* node, int32_t n) {
  if (!node || n < 0) return nullptr;
  // The count drops only at linked children, because the parent test comes first. With an owned
  // child A and linked children B and C, n = 1 passes A, falls to 0 at B and returns C.
  for (SNode* child : node->children)
    if (child->parent != node && n-- == 0) return child;
  return nullptr;
}
