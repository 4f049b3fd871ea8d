/*
 * Keeps a brush under the mouse on ActiveTerrain and draws it together with the model instances
 * that clicks have scattered. Mouse movement writes the picked point into the BrushPos members,
 * which DrawBrush and Scatter use later. Scatter appends a matrix and a template index to
 * PlacedObjects, and Render looks the template up by that index whenever it draws. Scatter does
 * nothing while ObjectTypes is null, and Render is where that group is found or created.
 */
#include "editors/TerrainEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "scene/BasicNodes.h"
#include "math/IRenderSystem.h"
#include "math/Random.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "scene/TransformNode.h"

namespace {

constexpr float kHeightRate = 10.0f;
// The outline floats this far above the ground.
constexpr float kLift = 5.0f;
constexpr int kRoundSegments = 64;

// The key state is negative while the key is down, because the high bit of the 16-bit result marks
// it.
bool AltHeld() { return platform::GetKeyState(VK_MENU) < 0; }

}  // namespace

// The numbers must equal the enumerators' values, since ToString looks a name up by the value cast
// to int32_t.
void EnumTraits<BrushForm>::Fill(EnumValueTable& t) {
  t.Add(1, "Square");
  t.Add(2, "Round");
}

void EnumTraits<TerrainEditMode>::Fill(EnumValueTable& t) {
  t.Add(0, "Unknown");
  t.Add(1, "Height");
  t.Add(2, "Texture");
  t.Add(3, "Facture");
  t.Add(4, "Trees");
  t.Add(5, "Objects");
}

TerrainEditor::TerrainEditor() = default;

TerrainEditor::~TerrainEditor() { PlacedObjects.clear(); }

void TerrainEditor::Expose(PropertyMap* map) {
  if (!map) return;
  Dialog::Expose(map);
  map->SetClass("TerrainEditor", this);
  map->AddFloatField("PerlinShiftX", &PerlinShiftX, "float");
  map->AddFloatField("PerlinShiftY", &PerlinShiftY, "float");
  map->AddFloatField("PerlinScaleX", &PerlinScaleX, "float");
  map->AddFloatField("PerlinScaleY", &PerlinScaleY, "float");
  map->AddFloatField("HeightShift", &HeightShift, "float");
  map->AddFloatField("HeightScale", &HeightScale, "float");
  map->AddFloatField("ZeroGroundLevel", &ZeroGroundLevel, "float");
  map->AddFloatField("BrushRadius", &BrushRadius, "float");
  map->AddULongField("BrushColor", &BrushColor, "color");
  // Inside the class the member BrushForm hides the enumeration of the same name, so the type
  // needs the leading ::.
  map->Add(new Field<::BrushForm>("BrushForm", nullptr, this, &BrushForm, false));
  map->AddFloatField("BrushDecay", &BrushDecay, "float");
  map->AddFloatField("BrushRotation", &BrushRotation, "float");
  map->AddFloatField("BrushPosX", &BrushPosX, "float");
  map->AddFloatField("BrushPosY", &BrushPosY, "float");
  map->AddFloatField("BrushPosZ", &BrushPosZ, "float");
  map->Add(new Field<TerrainEditMode>("EditMode", nullptr, this, &EditMode, false));
  map->AddMethod<TerrainEditor>("DisturbPerlin", &TerrainEditor::DisturbPerlin);
  map->AddMethod<TerrainEditor>("ResetGround", &TerrainEditor::ResetGround);
  map->AddMethod<TerrainEditor>("FlattenValleys", &TerrainEditor::FlattenValleys);
  map->AddMethod<TerrainEditor>("AccentSlopes", &TerrainEditor::AccentSlopes);
}

void TerrainEditor::Render() {
  // Done before the ground check, so the group exists for templates even while there is no
  // terrain.
  if (!ObjectTypes) {
    ObjectTypes = FindGroup("ObjectTypes");
    if (!ObjectTypes) ObjectTypes = AddGroup("ObjectTypes");
  }
  if (!ActiveTerrain) return;
  DrawBrush();
  for (const PlacedObject& placed : PlacedObjects) {
    // The instance's matrix becomes the base of the world transform; the reset after the loop
    // keeps the last one from placing whatever is drawn next.
    ResetWorldTMStack(&placed.world);
    // A template removed since the scatter is skipped.
    auto* model = ObjectTypes ? dynamic_cast<SNode*>(ObjectTypes->GetChild(placed.templateIndex)) : nullptr;
    if (model) model->Render();
  }
  ResetWorldTMStack(nullptr);
}

void TerrainEditor::DrawBrush() {
  ITerrain* ground = ActiveTerrain;
  if (!ground || !BrushOnGround) return;
  const float r = BrushRadius, px = BrushPosX, py = BrushPosY;
  // A radius that is not a finite number has no outline to draw.
  if (!std::isfinite(r) || !std::isfinite(BrushRotation)) return;
  // Both ends take their height from the ground, so the outline follows the relief at the sampled
  // points.
  auto line = [&](float x1, float y1, float x2, float y2) {
    const Vector3D a(x1, y1, ground->GetHeight(x1, y1) + kLift);
    const Vector3D b(x2, y2, ground->GetHeight(x2, y2) + kLift);
    rsLine(a, b, BrushColor, BrushColor);
  };
  if (BrushForm == ::BrushForm::Round) {
    const float step = 6.2831855f / kRoundSegments;
    for (int i = 0; i < kRoundSegments; ++i) {
      const float a = BrushRotation + float(i) * step;
      line(r * std::cos(a) + px, r * std::sin(a) + py, r * std::cos(a + step) + px, r * std::sin(a + step) + py);
    }
  } else {
    const Matrix4D m(Vector3D(1.0f, 1.0f, 1.0f), Vector3D::oZ, BrushRotation, Vector3D(px, py, BrushPosZ));
    // Length of one drawn piece. At radius 500 it is about 3.9, so pieces started one unit apart
    // overlap; at radius 64 it is 0.5, which leaves gaps.
    const float seg = 0.5f * r / 64.0f;
    // One world unit per step, or longer steps when the side would take more than the bound.
    const float stride = std::max(1.0f, 2.0f * r / float(kMaxBrushSteps));
    auto local = [&](float x1, float y1, float x2, float y2) {
      Vector3D a(x1, y1, 0.0f), b(x2, y2, 0.0f);
      a *= m;
      b *= m;
      line(a.x, a.y, b.x, b.y);
    };
    int32_t steps = 0;
    // A zero or negative radius, which the wheel can reach, gives no pass at all.
    for (float t = -r; t < r && steps < kMaxBrushSteps; t += stride, ++steps) {
      const float e = std::min(t + seg, r);
      local(-r, t, -r, e);
      local(r, t, r, e);
      local(t, r, e, r);
      local(t, -r, e, -r);
    }
  }
  // The queued lines are in world coordinates, so the world transform has to be identity when they
  // are flushed.
  if (IRS) IRS->SetWorldTM(Matrix4D::identity);
  rsFlushLines3D(true);
}

void TerrainEditor::Scatter() {
  ITerrain* ground = ActiveTerrain;
  if (!ground || !ObjectTypes || ObjectTypes->GetNChildren() < 1) return;
  const float r = BrushRadius;
  if (!std::isfinite(r)) return;
  const int32_t types = ObjectTypes->GetNChildren();
  // Radius 500 gives 25 instances; radius 120 gives 1.44 and so two, for i = 0 and 1; a radius
  // under 100 gives none.
  const float wanted = r * r / 10000.0f;
  // A brush too small for one whole instance places none.
  if (!(wanted >= 1.0f)) return;
  // The cap also ends the loop when r * r overflows to infinity.
  for (int32_t i = 0; float(i) < wanted && i < kMaxScatterPerClick; ++i) {
    PlacedObject placed;
    placed.templateIndex = RandomInt() % types;
    // A random value of 0 lands on one edge of the square and 32767 on the opposite one.
    // BrushRotation does not turn this square; it turns the instances themselves.
    const float x = BrushPosX - r + 2.0f * r * float(RandomInt()) / 32767.0f;
    const float y = BrushPosY - r + 2.0f * r * float(RandomInt()) / 32767.0f;
    const float z = ground->GetHeight(x, y);
    placed.world = Matrix4D(Vector3D(1.0f, 1.0f, 1.0f), Vector3D::oZ, BrushRotation, Vector3D(x, y, z));
    PlacedObjects.push_back(placed);
  }
}

bool TerrainEditor::OnLButtonDown(int, int) {
  if (AltHeld()) return false;
  if (EditMode == TerrainEditMode::Objects) Scatter();
  if (EditMode == TerrainEditMode::Height) HeightRate = kHeightRate;
  return false;
}

bool TerrainEditor::OnMouseMove(int x, int y, int) {
  if (ActiveTerrain) {
    // Starts from the current position, so a pick that leaves the vector unwritten keeps the brush
    // where it was.
    Vector3D at(BrushPosX, BrushPosY, BrushPosZ);
    BrushOnGround = ActiveTerrain->PickScreen(x, y, at);
    BrushPosX = at.x;
    BrushPosY = at.y;
    BrushPosZ = at.z;
  }
  return false;
}

bool TerrainEditor::OnLButtonUp(int, int) {
  // Alt is not tested here, so pressing it while the button is down cannot keep the rate from
  // returning to zero.
  if (EditMode == TerrainEditMode::Height) HeightRate = 0.0f;
  return false;
}

bool TerrainEditor::OnSecondButtonDown(int, int) {
  if (!AltHeld() && EditMode == TerrainEditMode::Height) HeightRate = -kHeightRate;
  return false;
}

bool TerrainEditor::OnSecondButtonUp(int, int) {
  if (EditMode == TerrainEditMode::Height) HeightRate = 0.0f;
  return false;
}

bool TerrainEditor::OnWheel(int delta) {
  // One notch of 120 turns the brush by 0.12 radians with Ctrl held, and otherwise changes the
  // radius by 30 units. The division is in integers, so a delta below 4 in size leaves the radius
  // alone.
  if (platform::GetKeyState(VK_CONTROL) < 0)
    BrushRotation += float(delta) * 0.001f;
  else
    BrushRadius += float(delta / 4);
  return false;
}

void TerrainEditor::DisturbPerlin() {
  if (!ActiveTerrain) return;
  ActiveTerrain->ResetBounds(nullptr);
  ActiveTerrain->InvalidateGeometry(nullptr);
  ActiveTerrain->InvalidateSurfaces(nullptr);
}
