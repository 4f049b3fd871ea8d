// ScreenSprite of ScreenSprite.h.
#include "hud/ScreenSprite.h"

#include "engine/ISpriteManager.h"
#include "engine_base/kStream.h"
#include "math/Vector3D.h"
#include "scene/WorldSprite.h"

// Draws one frame of a sprite package at the node's position, with the package looked up by name
// on first need. GPName is the source and Handle a cached id: setting or loading a name puts
// Handle back to -1, and Resolve turns it into an id and loads the package. Drawing, measuring and
// the frame size properties all call Resolve first, so no separate loading step is needed. The
// frame index, name and colour are saved, while the id is found again after loading.
void ScreenSprite::Expose(PropertyMap* map) {
  HudNode::Expose(map);
  map->SetClass("ScreenSprite", this);
  map->Add(new Property<ScreenSprite, const char*>(
      "GPName", "file", [](ScreenSprite& s) { return s.GPName.c_str(); },
      [](ScreenSprite& s, const char* t) { s.SetGPName(t); }));
  map->AddIntField("FrameIndex", &FrameIndex, "int");
  map->AddULongField("Color", &Color, "color");
  map->AddIntField("Handle", &Handle, "int", true);
  map->Add(new Property<ScreenSprite, int32_t>("FrameWidth", "int", [](ScreenSprite& s) {
    // Reading the property may be the first use of the sprite; the size is 0 while no package is
    // found.
    s.Resolve();
    return ISM && s.Handle >= 0 ? ISM->GetFrameWidth(s.Handle, s.FrameIndex) : 0;
  }));
  map->Add(new Property<ScreenSprite, int32_t>("FrameHeight", "int", [](ScreenSprite& s) {
    s.Resolve();
    return ISM && s.Handle >= 0 ? ISM->GetFrameHeight(s.Handle, s.FrameIndex) : 0;
  }));
}

// Null leaves the current name and handle alone.
void ScreenSprite::SetGPName(const char* text) {
  if (!text) return;
  GPName = SpritePackageName(text);
  Handle = -1;
}

void ScreenSprite::Resolve() {
  // Leaves at once when the id is known, so calling it every frame is cheap. If the lookup gives
  // -1, the next call tries again.
  if (Handle != -1 || GPName.empty() || !ISM) return;
  Handle = ISM->GetPackageID(GPName.c_str());
  if (Handle >= 0) ISM->LoadPackage(Handle, nullptr);
}

Rct ScreenSprite::GetExtents() const {
  // Measuring may have to fill the cached handle, hence the cast in a const method. The rectangle
  // comes from the sprite manager, not from Width and Height, and is all zero on failure.
  ScreenSprite& self = const_cast<ScreenSprite&>(*this);
  self.Resolve();
  Rct r{0, 0, 0, 0};
  if (!ISM || Handle < 0 || !ISM->GetFrameRect(Handle, FrameIndex, &r, Color)) return Rct{0, 0, 0, 0};
  return r;
}

void ScreenSprite::Render() {
  Resolve();
  if (Handle == -1 || !ISM) return;
  // Scale and colour are settings of the shared manager, so they are set before each draw.
  ISM->SetScale(Scale);
  ISM->SetColor(Color);
  const Vector3D p(PosX, PosY, PosZ);
  ISM->DrawFrameAt(Handle, FrameIndex, &p, false, 0);
}

void ScreenSprite::Serialize(OutStream& s) {
  HudNode::Serialize(s);
  s << FrameIndex << static_cast<uint32_t>(GPName.size());
  if (!GPName.empty()) s.Write(GPName.data(), static_cast<uint32_t>(GPName.size()));
  s << Color;
}

bool ScreenSprite::Unserialize(InStream& s) {
  if (!HudNode::Unserialize(s)) return false;
  int32_t frame = 0;
  uint32_t n = 0;
  if (s.Read(&frame, 4) != 4 || s.Read(&n, 4) != 4) return false;
  std::string name;
  char buffer[256];
  // Reading in pieces makes the name grow only with bytes that really arrive, whatever length the
  // record claims. A length of 600 is read as 256, 256 and 88.
  while (n > 0) {
    const uint32_t chunk = n < sizeof buffer ? n : uint32_t(sizeof buffer);
    if (s.Read(buffer, chunk) != chunk) return false;
    name.append(buffer, chunk);
    n -= chunk;
  }
  uint32_t color = 0;
  if (s.Read(&color, 4) != 4) return false;
  // Nothing of the sprite's own part is assigned until all of it has been read.
  FrameIndex = frame;
  GPName = name;
  Color = color;
  Handle = -1;
  return true;
}
