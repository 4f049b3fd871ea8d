/*
 * Implements the small scene nodes, most of which act by changing render state or choosing what to
 * draw before handing over to the SNode traversal. Switch and ZBias wrap the drawing of children,
 * while FieldPatch and Background draw or clear by themselves and do not descend. Loading follows
 * one order throughout: the SNode part first, then the node's own words in the order Serialize
 * wrote them. The mesh factory and the terrain query are file-wide hooks; the factory is read when
 * a FieldPatch is constructed, the query at each corner while rendering.
 */
#include "scene/BasicNodes.h"

#include <cstring>

#include "engine/NodeStream.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/ICamera.h"
#include "math/rsDraw.h"

namespace {

FieldPatchMeshFactory g_PatchMeshFactory = nullptr;
TerrainHeightQuery g_TerrainHeight = nullptr;

float TerrainHeight(float x, float y) { return g_TerrainHeight ? g_TerrainHeight(x, y) : 0.0f; }

// Reads n 4-byte words into a scratch buffer; false (nothing stored) when the record ends first.
bool ReadWords(InStream& s, void* out, uint32_t n) {
  unsigned char buffer[32];
  // The buffer limits a call to eight words; the largest record part read here is five. Copying
  // only after a full read keeps the caller's fields intact on a short record.
  if (n * 4 > sizeof buffer || s.Read(buffer, n * 4) != n * 4) return false;
  std::memcpy(out, buffer, n * 4);
  return true;
}

}  // namespace

// ---- Group ----

void Group::Expose(PropertyMap* map) {
  map->SetSNodeClass("Group", this);
  map->AddMethod("AttachEffect", &Group::AttachEffect);
}

void Group::AttachEffect() { AddNodeOfClass("AttachedEffect", "Effect"); }

// ---- Locator, Bone ----

void Locator::Expose(PropertyMap* map) {
  TransformNode::Expose(map);
  map->SetClass("Locator", this);
}

void Bone::Expose(PropertyMap* map) {
  TransformNode::Expose(map);
  map->SetClass("Bone", this);
}

void Bone::Render() { SNode::Render(); }

// ---- Switch ----

void Switch::Expose(PropertyMap* map) {
  map->SetSNodeClass("Switch", this);
  map->Add(new Property<Switch, int32_t>(
      "ActiveChild", "int", [](Switch& s) { return s.activeChild; },
      [](Switch& s, int32_t a) { s.SetActiveChild(a); }));
}

void Switch::Render() {
  // The index is checked on each render because loading stores it unchecked and the child list can
  // change after it was set.
  if (activeChild < 0 || activeChild >= GetNChildren()) return;
  children[size_t(activeChild)]->Render();
}

void Switch::SetActiveChild(int32_t a) {
  const int32_t n = GetNChildren();
  // The last test protects the next line, which indexes children with the old activeChild. With
  // activeChild 3 and two children, even a request for -1 leaves everything as it is.
  if (a == activeChild || a < -1 || a >= n || activeChild >= n) return;
  if (activeChild >= 0) children[size_t(activeChild)]->SetFlag(NODE_INVISIBLE, true);
  // Stored before OnActivate runs, so a child that asks the switch already sees itself as the
  // active one.
  activeChild = a;
  if (a >= 0) {
    SNode* child = children[size_t(a)];
    child->SetFlag(NODE_INVISIBLE, false);
    child->OnActivate();
  }
}

void Switch::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << activeChild;
}

bool Switch::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  return ReadWords(s, &activeChild, 1);
}

// ---- ZBias ----

void ZBias::Expose(PropertyMap* map) {
  map->SetSNodeClass("ZBias", this);
  map->AddFloatField("Bias", &bias, "float");
}

void ZBias::Render() {
  ICamera* camera = GetCurrentCamera();
  if (!camera) return;
  // The shift is relative and is undone below by its negative, so nested ZBias nodes add up:
  // inside two nodes of 5e-7 the camera carries 1e-6. The projection must be fetched again after
  // each shift, since the render system holds the matrix it was last given.
  camera->ShiftZBias(bias);
  Matrix4D proj = camera->GetProjTM();
  if (IRS) IRS->SetProjTM(proj);
  SNode::Render();
  camera->ShiftZBias(-bias);
  proj = camera->GetProjTM();
  if (IRS) IRS->SetProjTM(proj);
}

void ZBias::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << bias;
}

bool ZBias::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  return ReadWords(s, &bias, 1);
}

// ---- FieldPatch ----

void SetFieldPatchMeshFactory(FieldPatchMeshFactory factory) { g_PatchMeshFactory = factory; }
void SetTerrainHeightQuery(TerrainHeightQuery query) { g_TerrainHeight = query; }
TerrainHeightQuery GetTerrainHeightQuery() { return g_TerrainHeight; }

// A node built while no factory is installed keeps a null mesh for life, and its Render then does
// nothing.
FieldPatch::FieldPatch() : mesh(g_PatchMeshFactory ? g_PatchMeshFactory() : nullptr) {}

FieldPatch::~FieldPatch() { delete mesh; }

void FieldPatch::Expose(PropertyMap* map) {
  map->SetSNodeClass("FieldPatch", this);
  map->AddIntField("PatchesW", &patchesW, "int");
  map->AddIntField("PatchesH", &patchesH, "int");
  map->AddFloatField("Width", &width, "float");
  map->AddFloatField("Height", &height, "float");
  map->AddFloatField("Age", &age, "float");
}

void FieldPatch::Render() {
  if (!mesh) return;
  const float stepX = width / float(patchesW);
  const float stepY = height / float(patchesH);
  const float halfW = width * 0.5f;
  const float halfH = height * 0.5f;
  const Matrix4D& world = WorldTMStack.Top();
  // Only the translation is taken from the world matrix; its rotation and scale do not affect the
  // field, and its height is replaced by the terrain's.
  const float tx = world.m[3][0], ty = world.m[3][1];
  constexpr float c = 0.70710677f;
  // Half the diagonal of a square with side stepX, the distance from a patch centre to each corner
  // after the 45 degree turn. With the defaults stepX is 500 / 8 = 62.5 and d is about 44.2. The
  // first patch has x = y = -250, so its centre lands at (tx, ty - 353.6).
  const float d = stepX * c;
  for (int32_t i = 0; i < patchesW; ++i) {
    for (int32_t j = 0; j < patchesH; ++j) {
      const float x = float(i) * stepX - halfW;
      const float y = float(j) * stepY - halfH;
      const float cx = x * c - y * c + tx;
      const float cy = x * c + y * c + ty;
      Vector3D corners[4] = {Vector3D(cx, cy + d, 0), Vector3D(cx + d, cy, 0), Vector3D(cx - d, cy, 0),
                             Vector3D(cx, cy - d, 0)};
      for (Vector3D& p : corners) p.z = TerrainHeight(p.x, p.y);
      if (!mesh->AddPatch(corners, age, 1.0f)) {
        // Full: draw what is there and add the patch to the emptied mesh (a mesh that cannot hold even
        // one patch drops it rather than looping).
        mesh->Flush();
        mesh->AddPatch(corners, age, 1.0f);
      }
    }
  }
  // Draws the patches added since the last time the mesh filled up.
  mesh->Flush();
}

void FieldPatch::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << patchesW << patchesH << width << height << age;
}

bool FieldPatch::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  // All five words are read in one go, so a short record changes none of the fields; memcpy then
  // carries the raw bits into the integers and floats.
  uint32_t words[5];
  if (!ReadWords(s, words, 5)) return false;
  std::memcpy(&patchesW, &words[0], 4);
  std::memcpy(&patchesH, &words[1], 4);
  std::memcpy(&width, &words[2], 4);
  std::memcpy(&height, &words[3], 4);
  std::memcpy(&age, &words[4], 4);
  return true;
}

// ---- Background ----

namespace {

// Presents one bit of clearFlags as a bool; the lambdas keep their own copy of the bit, and
// writing one property leaves the other bits alone.
Property<Background, bool>* ClearFlagProperty(const char* name, uint32_t bit) {
  return new Property<Background, bool>(
      name, "bool", [bit](Background& b) { return (b.clearFlags & bit) != 0; },
      [bit](Background& b, bool on) { SNode::SetFlagBits(&b.clearFlags, bit, on); });
}

}  // namespace

void Background::Expose(PropertyMap* map) {
  map->SetSNodeClass("Background", this);
  map->AddFloatField("Left", &rect.x, "float");
  map->AddFloatField("Top", &rect.y, "float");
  map->AddFloatField("Width", &rect.w, "float");
  map->AddFloatField("Height", &rect.h, "float");
  map->AddULongField("Back Color", &backColor, "color");
  map->Add(ClearFlagProperty("Clear Color", BACKGROUND_CLEAR_COLOR));
  map->Add(ClearFlagProperty("Clear Depth", BACKGROUND_CLEAR_DEPTH));
  map->Add(ClearFlagProperty("Clear Stencil", BACKGROUND_CLEAR_STENCIL));
}

void Background::Render() {
  if (!IRS) return;
  // Scaling works on a copy, so rect keeps its 1024 x 768 units from frame to frame.
  Rct r = rect;
  if (clearFlags & BACKGROUND_SCALED) {
    const Rct current = IRS->GetViewport();
    // In a 1280 x 720 viewport sx is 1.25 and sy 0.9375, so a 512 x 384 rectangle becomes 640 x
    // 360. The factors come from the viewport in force at this moment, so an earlier viewport
    // change affects the result.
    const float sx = current.w / 1024.0f, sy = current.h / 768.0f;
    r.x *= sx;
    r.w *= sx;
    r.y *= sy;
    r.h *= sy;
  }
  IRS->SetViewport(&r, 0.0f, 1.0f, true);
  // With the default flags, which hold only BACKGROUND_SCALED, the viewport is set but nothing is
  // cleared.
  if (clearFlags & (BACKGROUND_CLEAR_COLOR | BACKGROUND_CLEAR_DEPTH | BACKGROUND_CLEAR_STENCIL))
    IRS->ClearDevice(backColor, (clearFlags & BACKGROUND_CLEAR_COLOR) != 0,
                     (clearFlags & BACKGROUND_CLEAR_DEPTH) != 0, (clearFlags & BACKGROUND_CLEAR_STENCIL) != 0);
}

void Background::Serialize(OutStream& s) {
  SNode::Serialize(s);
  WriteRct(s, rect);
  s << clearFlags << backColor;
}

bool Background::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  // Read into locals and committed together, so a record that ends early leaves rectangle, flags
  // and colour as they were.
  Rct r = rect;
  uint32_t words[2];
  if (!ReadRct(s, r) || !ReadWords(s, words, 2)) return false;
  rect = r;
  clearFlags = words[0];
  backColor = words[1];
  return true;
}

// The name given to each registration equals what that class's GetClassName answers; keep the two
// in step.
bool RegisterGroupClass() { return RegisterSClass<Group>("Group"); }
bool RegisterLocatorClass() { return RegisterSClass<Locator>("Locator"); }
bool RegisterBoneClass() { return RegisterSClass<Bone>("Bone"); }
bool RegisterSwitchClass() { return RegisterSClass<Switch>("Switch"); }
bool RegisterZBiasClass() { return RegisterSClass<ZBias>("ZBias"); }
bool RegisterFieldPatchClass() { return RegisterSClass<FieldPatch>("FieldPatch"); }
bool RegisterBackgroundClass() { return RegisterSClass<Background>("Background"); }
