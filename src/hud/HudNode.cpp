// HUD nodes of HudNode.h.
#include "hud/HudNode.h"

#include <algorithm>

#include "engine/kClassRegistry.h"
#include "engine_base/kStream.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "scene/SceneClassList.h"
#include "hud/Cursor.h"
#include "hud/ScreenSprite.h"

namespace {

// Closed on all sides: x 10 with width 5 holds 10 to 15, so two rectangles sharing an edge both
// hold a point on it. A negative width or height holds nothing.
bool Inside(const Rct& r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }

// False on a short read. Callers read into locals and assign their fields only after this
// succeeds.
bool ReadAll(InStream& s, void* out, uint32_t bytes) { return s.Read(out, bytes) == bytes; }

// Depth first, a control before its own descendants; the starting node is not visited. Nodes that
// are not controls are still descended into, so controls grouped under plain nodes are found. The
// walk goes on into the child after fn returns, so fn must leave that child alive and its siblings
// in place.
template <class Fn>
void ForEachControlBelow(SNode* node, Fn fn) {
  for (int32_t i = 0; i < node->GetNChildren(); ++i) {
    SNode* child = dynamic_cast<SNode*>(node->GetChild(i));
    if (!child) continue;
    if (Control* c = dynamic_cast<Control*>(child)) fn(c);
    ForEachControlBelow(child, fn);
  }
}

}  // namespace

void HudNode::Expose(PropertyMap* map) {
  map->SetSNodeClass("HudNode", this);
  map->AddFloatField("PosX", &PosX, "float");
  map->AddFloatField("PosY", &PosY, "float");
  map->AddFloatField("PosZ", &PosZ, "float");
  map->AddFloatField("Width", &Width, "float");
  map->AddFloatField("Height", &Height, "float");
  map->AddFloatField("Scale", &Scale, "float");
}

void HudNode::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << PosX << PosY << PosZ << Width << Height << Scale;
}

bool HudNode::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float f[6];
  // One read takes all six floats, so the indexes below must keep the order Serialize writes.
  if (!ReadAll(s, f, sizeof f)) return false;
  PosX = f[0];
  PosY = f[1];
  PosZ = f[2];
  Width = f[3];
  Height = f[4];
  Scale = f[5];
  return true;
}

void Control::Expose(PropertyMap* map) {
  HudNode::Expose(map);
  map->SetClass("Control", this);
  map->AddULongField("BgTop", &BgTop, "color");
  map->AddULongField("BgMdl", &BgMdl, "color");
  map->AddULongField("MgBottom", &MgBottom, "color");
  map->AddULongField("Foreground", &Foreground, "color");
}

void Control::Render() {
  // Virtual, which is how Dialog adds its header without a Render of its own.
  DrawBackground();
  SNode::Render();
}

void Control::Serialize(OutStream& s) {
  HudNode::Serialize(s);
  s << BgTop << BgMdl << MgBottom << Draggable;
}

bool Control::Unserialize(InStream& s) {
  if (!HudNode::Unserialize(s)) return false;
  uint32_t c[3];
  unsigned char draggable = 0;
  if (!ReadAll(s, c, sizeof c) || !ReadAll(s, &draggable, 1)) return false;
  BgTop = c[0];
  BgMdl = c[1];
  MgBottom = c[2];
  // Going through a byte lets any nonzero value mean true; reading it straight into a bool would
  // be undefined for values other than 0 and 1.
  Draggable = draggable != 0;
  return true;
}

void Control::DrawBackground() { rsPanel(GetExtents(), PosZ, BgTop, BgMdl, MgBottom); }

void Control::BeginDrag(float x, float y) {
  if (!Draggable) return;
  DragX = x;
  DragY = y;
  Dragging = true;
}

// DragX and DragY hold the last mouse point, not the first. A drag from (100, 50) to (103, 48)
// adds 3 and -2 to the position; without moving the anchor afterwards, the next call would add
// them again.
void Control::DragTo(float x, float y) {
  if (!Dragging) return;
  PosX += x - DragX;
  PosY += y - DragY;
  DragX = x;
  DragY = y;
}

// Records the point without moving the node, and may be called with no drag running.
void Control::EndDrag(float x, float y) {
  DragX = x;
  DragY = y;
  Dragging = false;
}

void Dialog::Expose(PropertyMap* map) {
  Control::Expose(map);
  map->SetClass("Dialog", this);
  map->AddFloatField("BorderWidth", &BorderWidth, "float");
  map->AddFloatField("BorderHeight", &BorderHeight, "float");
  map->AddULongField("HeaderColor", &HeaderColor, "color");
  map->AddIntField("HeaderHeight", &HeaderHeight, "int");
}

// Three border heights are taken off: above the header, below it, and at the bottom. With borders
// of 1, a header of 16 and extents 0, 0, 200, 100 the result is 1, 18, 198, 81.
Rct Dialog::GetClientRect() const {
  const Rct e = GetExtents();
  const float hh = static_cast<float>(HeaderHeight);
  return Rct{e.x + BorderWidth, e.y + 2 * BorderHeight + hh, e.w - 2 * BorderWidth, e.h - (3 * BorderHeight + hh)};
}

void Dialog::DrawBackground() {
  Control::DrawBackground();
  if (HeaderHeight <= 0) return;
  const Rct e = GetExtents();
  const float hh = static_cast<float>(HeaderHeight);
  const Rct header{e.x + BorderWidth, e.y + BorderHeight, e.w - 2 * BorderWidth, hh};
  rsRect(header, PosZ, HeaderColor);
  // The box is a square two pixels smaller than the header height, leaving one pixel free above,
  // below and at the right. In the 200 wide dialog with a 16 pixel header it starts at x 184 and
  // is 14 wide.
  rsPanel(Rct{header.x + header.w - hh + 1, header.y + 1, hh - 2, hh - 2}, PosZ, BgTop, BgMdl, MgBottom);
}

bool Dialog::OnLButtonDown(int x, int y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (!Inside(Rct{PosX, PosY, Width, static_cast<float>(HeaderHeight)}, fx, fy)) return false;
  BeginDrag(fx, fy);
  return true;
}

bool Dialog::OnMouseMove(int x, int y, int) {
  if (!Dragging) return false;
  DragTo(static_cast<float>(x), static_cast<float>(y));
  return true;
}

bool Dialog::OnLButtonUp(int x, int y) {
  if (Dragging) {
    EndDrag(static_cast<float>(x), static_cast<float>(y));
    return true;
  }
  // Overlapping controls all get the release, with the coordinates unchanged, and their answers do
  // not alter the result.
  ForEachControlBelow(this, [&](Control* c) {
    if (Inside(c->GetExtents(), static_cast<float>(x), static_cast<float>(y))) c->mouse_lb_up(x, y);
  });
  return false;
}

bool Dialog::OnBodyPress(int x, int y) {
  // GetKeyState sets the high bit of its 16-bit result while a key is down, which makes it
  // negative. VK_MENU is Alt.
  const bool modifier = platform::GetKeyState(VK_CONTROL) < 0 || platform::GetKeyState(VK_SHIFT) < 0 ||
                        platform::GetKeyState(VK_MENU) < 0;
  if (!Inside(GetExtents(), static_cast<float>(x), static_cast<float>(y)) || modifier) return false;
  BeginDrag(static_cast<float>(x), static_cast<float>(y));
  return true;
}

bool Dialog::OnBodyRelease(int x, int y) {
  if (!Inside(GetExtents(), static_cast<float>(x), static_cast<float>(y))) return false;
  EndDrag(static_cast<float>(x), static_cast<float>(y));
  return true;
}

// The reverse of GetExtents, which lets Render shift the node and put it back.
void PushButton::SetRect(const Rct& r) {
  PosX = r.x;
  PosY = r.y;
  Width = r.w;
  Height = r.h;
}

void PushButton::Render() {
  Rct r = GetExtents();
  // Moves the node itself, not just a local copy, because the background is drawn from GetExtents.
  // The same test after the drawing undoes it, so State must not change in between.
  if (State == 2) {
    r.y += 1;
    SetRect(r);
  }
  Control::Render();
  const float tw = Caption.empty() ? 0.0f : static_cast<float>(GetTextWidth("%s", Caption.c_str()));
  // Centres the caption but never starts left of the first inner pixel. At x 10 and width 60, a
  // text 40 wide starts at 20; one 80 wide would start at 0 and is held at 11.
  const float x = std::max(r.x + 1, r.x + r.w / 2 - tw / 2);
  // The caption is passed as an argument, so a percent sign in it is drawn as it stands.
  if (!Caption.empty()) DrawTextA(static_cast<int>(x), static_cast<int>(r.y), Foreground, "%s", Caption.c_str());
  if (State == 2) {
    r.y -= 1;
    SetRect(r);
  }
}

namespace {

struct HudClass {
  const char* name;
  SClassCreator creator;
};

// Both functions below work from this table; a new class of this library needs a row here to be
// offered and registered.
const HudClass kHudClasses[] = {
    {"HudNode", &CreateSClass<HudNode>},
    {"Control", &CreateSClass<Control>},
    {"Dialog", &CreateSClass<Dialog>},
    {"PushButton", &CreateSClass<PushButton>},
    {"CheckBoxButton", &CreateSClass<CheckBoxButton>},
    {"ScreenSprite", &CreateSClass<ScreenSprite>},
    {"Cursor", &CreateSClass<Cursor>},
    {"SystemCursor", &CreateSClass<SystemCursor>},
    {"TexturedCursor", &CreateSClass<TexturedCursor>},
    {"HardwareCursor", &CreateSClass<HardwareCursor>},
    {"FramerateCursor", &CreateSClass<FramerateCursor>},
};

}  // namespace

void InstallHudLibrary() {
  for (const HudClass& c : kHudClasses) OfferSceneClass(c.name, c.creator);
}

void RegisterHudClasses() {
  InstallHudLibrary();
  // A name that already has a creator keeps it, so repeated calls do not register a class twice.
  for (const HudClass& c : kHudClasses)
    if (!GetClassRegistry()->CreatorByName(c.name)) GetClassRegistry()->Register(c.name, c.creator);
}
