// The pick tool on the painted sheet: which slot, specular and reference each button and pick sets, the
// area pick, the layer pick (hidden and nearly transparent layers skipped, footprint x opacity decides) and
// the quick-pick keys of every tool.
#include <gtest/gtest.h>

#include <string>

#include "app_services/TexImage.h"
#include "model/ModelDescriptions.h"
#include "model/ModelRecords.h"
#include "pens/PenLists.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/KeyState.h"
#include "painting/PaintingServices.h"
#include "tools/PenFixtures.h"
#include "tools/PickTool.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "simple_widgets/LocalText.h"

using pen_test::PenStateTest;

namespace {

// Blue 200, green 100, red 50, specular 150.
constexpr uint32_t kPainted = 0x963264C8;
const Vector4D kMean(200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 150 / 255.0f);

std::string LastHud;

class PickToolTest : public PenStateTest {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    InstallPaintingServices();
    ResetPenTexelSettings();
    PaintOnSheet();
    AltHeld = false;
    platform::ClearKeyState();
    LastHud.clear();
    ShowHudMessageHook = [](const char* text, int32_t ms) { LastHud = std::string(text) + "|" + std::to_string(ms); };
    ResetSlots();
  }
  void TearDown() override {
    platform::ClearKeyState();
    ShowHudMessageHook = nullptr;
    VertexSnapshots.Reset();
    model.ClearBackups();
    InvisibleLayerWarning = nullptr;
    RebuildAreaBuffers = nullptr;
    AreaMaskValueAt = nullptr;
    IgnoreBackfaces = true;
    PenPressed = false;
    CursorOnModel = false;
    ResetPenTexelSettings();
    PenStateTest::TearDown();
  }
  void ResetSlots() {
    PrimaryColor = Vector4D(0, 0, 0, 0);
    SecondaryColor = Vector4D(0, 0, 0, 0);
    PenSpecular = 0.5f;
    AverageColor = 128;
  }
  // Every texel of a layer gets the colour and the opacity.
  void PaintLayer(int32_t layerId, uint32_t colour, float weight) {
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
      FaceRecord& fr = model.FaceRecords[f];
      FaceLayerRef* l = model.GetFaceLayerData(f, layerId, true);
      ASSERT_NE(l, nullptr);
      for (int32_t j = 0; j < fr.GridW * fr.GridH; ++j) {
        l->Texels[j].Color = colour;
        l->Texels[j].Weight = weight;
      }
    }
  }
  // The pen at world (x, y) with radius 250, its region collected.
  void PenAt(float x, float y) {
    PenRadius = 250;
    for (int i = 0; i < 2; ++i) {
      CursorAt(x, y);
      UpdatePenHit(&model, 250);
      Vector3D n;
      CollectPenRegion(n);
    }
    CursorOnModel = true;
  }
};

void ExpectColour(const Vector4D& c, const Vector4D& want) {
  EXPECT_NEAR(c.x, want.x, 1e-4f);
  EXPECT_NEAR(c.y, want.y, 1e-4f);
  EXPECT_NEAR(c.z, want.z, 1e-4f);
  EXPECT_NEAR(c.w, want.w, 1e-4f);
}

TEST_F(PickToolTest, ButtonsChooseTheSlotAndWhatElseIsSet) {
  struct Case {
    const char* what;
    bool viaKey;  // PickColor (the V key) instead of the tool's stroke
    bool left, right, alt;
    int slot;     // -1: nothing picked
    float fourth; // the colour's fourth value; < 0: the mean specular
    bool specularSet, referenceSet;
  };
  const Case cases[] = {
      {"stroke, left", false, true, false, false, 0, -1, true, false},
      {"stroke, right", false, false, true, false, 1, -1, false, false},
      {"stroke, both: slot 1 and the specular", false, true, true, false, 1, -1, true, false},
      {"stroke with Alt", false, true, false, true, -1, 0, false, false},
      {"stroke, no button", false, false, false, false, -1, 0, false, false},
      {"V, left", true, true, false, false, 0, 255, true, true},
      {"V, right", true, false, true, false, 1, 255, false, false},
      {"V, both: slot 1 only", true, true, true, false, 1, 255, false, false},
      {"V, no button", true, false, false, false, -1, 0, false, false},
  };
  PaintLayer(model.CurrentLayerID, kPainted, 1.0f);
  PenAt(600, 1000);
  ColorDependence = 1;  // red direct: the reference follows the red component
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSlots();
    platform::ClearKeyState();
    AltHeld = c.alt;
    if (c.viaKey) {
      platform::SetKeyDown(VK_LBUTTON, c.left);
      PenPressed = false;
    } else {
      PenPressed = c.left;
    }
    platform::SetKeyDown(VK_RBUTTON, c.right);
    if (c.viaKey)
      PickTool::PickColor();
    else
      PickTool::Instance.OnFrame();
    const Vector4D want(kMean.x, kMean.y, kMean.z, c.fourth < 0 ? kMean.w : c.fourth);
    ExpectColour(c.slot == 0 ? PrimaryColor : SecondaryColor, c.slot < 0 ? Vector4D(0, 0, 0, 0) : want);
    ExpectColour(c.slot == 0 ? SecondaryColor : PrimaryColor, Vector4D(0, 0, 0, 0));
    EXPECT_NEAR(PenSpecular, c.specularSet ? kMean.w : 0.5f, 1e-4f);
    EXPECT_NEAR(AverageColor, c.referenceSet ? 50.0f : 128.0f, 1e-3f);
  }
}

TEST_F(PickToolTest, AreaPickSetsTheReferenceByTheDependenceMode) {
  struct Case {
    int32_t mode;
    float reference;
  } cases[] = {{0, 128}, {1, 50}, {2, 50}, {3, 100}, {4, 100}, {5, 200}, {6, 200}, {7, 350 / 3.0f}, {8, 350 / 3.0f},
               {9, 128}, {11, 128}};
  PaintLayer(model.CurrentLayerID, kPainted, 1.0f);
  for (const auto& c : cases) {
    ResetSlots();
    ColorDependence = c.mode;
    PickTool::Instance.ApplyToArea(0, 0, 100, 100);
    EXPECT_NEAR(AverageColor, c.reference, 1e-3f) << "mode " << c.mode;
    ExpectColour(PrimaryColor, Vector4D(kMean.x, kMean.y, kMean.z, 255.0f));
    EXPECT_NEAR(PenSpecular, kMean.w, 1e-4f);
  }
}

TEST_F(PickToolTest, EmptyFootprintLeavesEverySetting) {
  PaintLayer(model.CurrentLayerID, kPainted, 1.0f);
  AreaMaskValueAt = [](float, float) { return 0.0f; };  // nothing inside the area
  ColorDependence = 1;
  PickTool::Instance.ApplyToArea(0, 0, 100, 100);
  ExpectColour(PrimaryColor, Vector4D(0, 0, 0, 0));
  EXPECT_EQ(PenSpecular, 0.5f);
  EXPECT_EQ(AverageColor, 128.0f);
  EXPECT_EQ(PickWeightSum, 0.0f);
}

TEST_F(PickToolTest, FootprintWeightsTheMean) {
  // Half the footprint's texels in one colour at pen height 1, the mean lands between: checked on two texels.
  class HalfPen : public BasicPenShape {
   public:
    float GetHeight(float u, float) override { return u < 0 ? 1.0f : 0.25f; }
  } pen;
  CurrentPen = &pen;
  SurfaceSample s;
  LayerTexel a, b;
  a.Color = 0x000000FF;  // blue 255
  b.Color = 0x0000FF00;  // green 255
  StrokeTarget t;
  t.Sample = &s;
  PickColorSum = Vector4D(0, 0, 0, 0);
  PickWeightSum = 0;
  t.Texel = t.BaseTexel = &a;
  t.PenU = -0.5f;
  EXPECT_EQ(PickColorTexel(1, &t, 1, 1), 0.0f);
  t.Texel = t.BaseTexel = &b;
  t.PenU = 0.5f;
  PickColorTexel(1, &t, 1, 1);
  t.PenU = 1.0f;  // on the rim: outside
  PickColorTexel(1, &t, 1, 1);
  EXPECT_FLOAT_EQ(PickWeightSum, 1.25f);
  EXPECT_FLOAT_EQ(PickColorSum.x, 255.0f);
  EXPECT_FLOAT_EQ(PickColorSum.y, 255.0f * 0.25f);
  CurrentPen = nullptr;
}

TEST_F(PickToolTest, LayerPickSkipsHiddenAndNearlyClearLayers) {
  const int32_t base = model.CurrentLayerID;
  const int32_t middle = model.NewLayer(false);
  const int32_t top = model.NewLayer(false);
  model.FindOrAddLayer(middle)->Name = "Middle";
  model.FindOrAddLayer(top)->Name = "Top";
  PaintLayer(base, kPainted, 1.0f);
  PaintLayer(middle, kPainted, 0.6f);
  PenAt(1000, 1000);

  struct Case {
    const char* what;
    float topOpacity;
    bool topVisible;
    int32_t picked;  // -1: the current layer stays
    const char* hud;
  } cases[] = {
      {"top at 0.01 counts as clear", 0.01f, true, middle, "Middle"},
      {"hidden top is skipped", 0.9f, false, middle, "Middle"},
      {"visible painted top wins", 0.02f, true, top, "Top"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model.CurrentLayerID = base;
    LastHud.clear();
    PaintLayer(top, kPainted, c.topOpacity);
    model.FindOrAddLayer(top)->Visible = c.topVisible;
    PenPressed = true;
    PickTool::PickLayer();
    EXPECT_EQ(model.CurrentLayerID, c.picked);
    EXPECT_EQ(LastHud, std::string(GetLocalText("LAYER_PICKED")) + " " + c.hud + "|1000");
  }
  // The layer found is the current one already: nothing changes and nothing is shown.
  LastHud.clear();
  PickTool::PickLayer();
  EXPECT_EQ(model.CurrentLayerID, top);
  EXPECT_TRUE(LastHud.empty());
}

TEST_F(PickToolTest, LayerPickPrefersFootprintTimesOpacity) {
  // Two layers on two texels: layer A at opacity 0.5 under the pen's centre (g = 1), layer B at 0.9 near
  // the rim (g = 0.3): 0.5 > 0.27, so A wins although B is more opaque.
  class RimPen : public BasicPenShape {
   public:
    float GetHeight(float u, float) override { return u == 0 ? 1.0f : 0.3f; }
  } pen;
  CurrentPen = &pen;
  const int32_t A = model.NewLayer(false), B = model.NewLayer(false);
  // A record's address holds only until the next record is made on the face: make both, then look them up.
  model.GetFaceLayerData(0, A, true);
  model.GetFaceLayerData(0, B, true);
  FaceLayerRef* la = model.GetFaceLayerData(0, A, false);
  FaceLayerRef* lb = model.GetFaceLayerData(0, B, false);
  la->Texels[0].Weight = 0.5f;
  lb->Texels[1].Weight = 0.9f;
  PickedLayerID = -1;
  PickBestLayerWeight = 0;
  StrokeTarget t;
  SurfaceSample s;
  t.Sample = &s;
  t.Face = 0;
  t.GridX = 1;
  t.PenU = 0.5f;
  PickLayerTexel(1, &t, 1, 1);
  EXPECT_EQ(PickedLayerID, B);
  EXPECT_FLOAT_EQ(PickBestLayerWeight, 0.27f);
  t.GridX = 0;
  t.PenU = 0;
  PickLayerTexel(1, &t, 1, 1);
  EXPECT_EQ(PickedLayerID, A);
  EXPECT_FLOAT_EQ(PickBestLayerWeight, 0.5f);
  CurrentPen = nullptr;
}

TEST_F(PickToolTest, QuickPickKeysWorkInAnyToolAndEndThePress) {
  PaintLayer(model.CurrentLayerID, kPainted, 1.0f);
  const int32_t other = model.NewLayer(false);
  PaintLayer(other, kPainted, 1.0f);
  const int32_t base = model.CurrentLayerID;
  PenAt(1000, 1000);

  // V with the left button: the colour pick; the press is consumed.
  platform::SetKeyDown('V', true);
  platform::SetKeyDown(VK_LBUTTON, true);
  PenPressed = true;
  ServiceQuickPickKeys();
  ExpectColour(PrimaryColor, Vector4D(kMean.x, kMean.y, kMean.z, 255.0f));
  EXPECT_FALSE(PenPressed);
  EXPECT_EQ(model.CurrentLayerID, base);

  // H: the layer pick.
  platform::ClearKeyState();
  platform::SetKeyDown('H', true);
  PenPressed = true;
  ServiceQuickPickKeys();
  EXPECT_EQ(model.CurrentLayerID, other);
  EXPECT_FALSE(PenPressed);

  // Off the model nothing happens.
  model.CurrentLayerID = base;
  CursorOnModel = false;
  PenPressed = true;
  ServiceQuickPickKeys();
  EXPECT_EQ(model.CurrentLayerID, base);
  EXPECT_TRUE(PenPressed);
}

TEST(PickTool, RegistrationAndAnswers) {
  PickTool& p = PickTool::Instance;
  EXPECT_EQ(FindToolByName("PickTool"), &p);
  EXPECT_EQ(p.GetOrder(), 12.0f);
  EXPECT_EQ(p.GetIcon().Index, 12);
  EXPECT_STREQ(p.GetNameKey(), "PICK_TOOL");
  EXPECT_STREQ(p.GetHintKey(), "PICK_TOOL_HINT");
  EXPECT_STREQ(p.GetWorkHintKey(), "PICK_TOOL_WORK_HINT");
  EXPECT_FALSE(p.UsesPenChannel(0));
  EXPECT_TRUE(p.UsesPenChannel(1));
  EXPECT_TRUE(p.UsesPenChannel(3));
  EXPECT_FALSE(p.UsesStrips());
  EXPECT_FALSE(p.UsesMaterials());
  EXPECT_FALSE(p.OnHotKey('V'));
  EXPECT_FALSE(p.CursorShowsMaterial() || p.CursorShowsPenPreview() || p.CursorShowsDepthProfile() ||
               p.CursorShowsGenericProfile());
}

}  // namespace
