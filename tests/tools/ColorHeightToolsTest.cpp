// The colour-change and height-change tools: their per-texel callbacks on one hand-made texel, their area
// operations on the painted sheet (16 faces of 4 x 4 samples), their answers and their pen controls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app_services/TexImage.h"
#include "layers/ColorOperations.h"
#include "math/Rct.h"
#include "model/LayerDisplacements.h"
#include "model/ModelDescriptions.h"
#include "model/ModelRecords.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/TextMenu.h"
#include "tools/ColorHeightTools.h"
#include "painting/PaintingServices.h"
#include "tools/PenFixtures.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"

using pen_test::PenStateTest;

namespace {

// A pen whose colour factors k, extra values e and height the test sets.
class FixedPen : public BasicPenShape {
 public:
  Vector4D K{1, 1, 1, 1};
  Vector4D E{1, 1, 0, 0};
  float Height = 1;
  void GetTexel(float, float, Vector4D& k, Vector4D& e) override {
    k = K;
    e = E;
  }
  float GetHeight(float, float) override { return Height; }
};

Vector4D Unpacked(uint32_t colour) { return ColorToVector4D(colour); }

uint32_t Packed(float b, float g, float r, float s) { return Vector4DToColor(Vector4D(b, g, r, s)); }

// One texel of layer 1 facing the camera, inside the pen, with the stroke weight F / R = 1.
class TexelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallPaintingServices();
    InitColorShaderList();
    ResetPenState();
    ResetPenTexelSettings();
    ResetHeightToolSettings();
    CurrentPen = nullptr;
    CtrlHeld = false;
    PenViewDir = Vector3D(0, 0, 1);
    savedMaterial_ = CurrentMaterial;
    savedMaterialIndex_ = CurrentMaterialIndex;
    sample.Normal = Vector3D(0, 0, -1);  // and so the base normal (the sample has no face)
    layer.LayerID = 1;
    target.Sample = &sample;
    target.Freeze = &freeze;
    target.Texel = &texel;
    target.BaseTexel = &base;
    target.Layer = &layer;
  }
  void TearDown() override {
    CurrentMaterial = savedMaterial_;
    CurrentMaterialIndex = savedMaterialIndex_;
    ActiveColorOperation = 0;
    CtrlHeld = false;
    ResetHeightToolSettings();
    ResetPenTexelSettings();
    ResetPenState();
  }
  // The texel and its saved copy both hold the colour, at full weight.
  void Paint(uint32_t colour, float weight = 1.0f) {
    base.Color = texel.Color = colour;
    base.Weight = texel.Weight = weight;
  }
  float ApplyColour(int32_t listEntry) {
    ActiveColorOperation = listEntry;
    const float r = ChangeColorPenTexel(1.0f, &target, 1.0f, 1.0f);
    ActiveColorOperation = 0;
    return r;
  }
  // Relief along the sample normal (0, 0, -1).
  void Relief(float saved, float present) {
    base.Displacement = Vector3D(0, 0, -saved);
    texel.Displacement = Vector3D(0, 0, -present);
  }
  float ReliefNow() const { return -texel.Displacement.z; }

  SurfaceSample sample;
  float freeze = 0.0f;  // the sample's freeze value
  LayerTexel texel, base;
  OneLayerInfo layer;
  StrokeTarget target;
  MtlImages* savedMaterial_ = nullptr;
  int32_t savedMaterialIndex_ = 0;
};

TEST_F(TexelTest, HueTurnAtHalfOpacityTurnsByThirtyTwoDegreesAtFullWeight) {
  Paint(Packed(255, 0, 0, 77));  // hue 0 on the operations' blue-first scale
  PenOpacity = 0.5f;
  EXPECT_EQ(ApplyColour(8), 1.0f);
  EXPECT_EQ(PenOpacity, 0.5f) << "the pen's opacity is restored";
  const Vector4D c = Unpacked(texel.Color);
  const Vector3D hsv = RgbToHsv(c.x, c.y, c.z);
  EXPECT_NEAR(hsv.x, 32.0f, 0.6f) << "turned by 0.5 x 64 degrees and blended in whole";
  EXPECT_NEAR(hsv.y, 1.0f, 0.01f);
  EXPECT_EQ(c.w, 77.0f) << "the specular byte is the saved texel's";
  EXPECT_EQ(texel.Weight, 1.0f);

  // The other operations blend by the opacity: desaturating at 0.5 goes half way to grey 76.5.
  Paint(Packed(255, 0, 0, 77));
  ApplyColour(1);
  const Vector4D d = Unpacked(texel.Color);
  EXPECT_NEAR(d.x, 165.75f, 0.5f);
  EXPECT_NEAR(d.y, 38.25f, 0.5f);
  EXPECT_NEAR(d.z, 38.25f, 0.5f);
}

TEST_F(TexelTest, FirstOperationDesaturatesAndCtrlSaturates) {
  Paint(Packed(200, 100, 50, 0));
  ChangeColorTool::Instance.ColorOperation = 0;
  ApplyColour(ChangeColorTool::Instance.ColorOperation + 1);
  EXPECT_EQ(texel.Color, Packed(120, 120, 120, 0)) << "grey (3b + 5g + 2r) / 10";

  Paint(Packed(200, 100, 50, 0));
  CtrlHeld = true;
  ApplyColour(1);
  const Vector4D c = Unpacked(texel.Color);
  EXPECT_EQ(c.x, 200.0f) << "value kept";
  EXPECT_EQ(c.z, 0.0f) << "saturation 1: the smallest component drops to 0";
}

TEST_F(TexelTest, ATexelAlreadyNearerTheTargetKeepsItsColour) {
  // Saved: saturated blue; present: already grey from an earlier frame of the stroke.
  base.Color = Packed(255, 0, 0, 0);
  texel.Color = Packed(76, 76, 76, 0);
  base.Weight = texel.Weight = 1.0f;
  PenOpacity = 0.5f;
  ApplyColour(1);
  EXPECT_EQ(texel.Color, Packed(76, 76, 76, 0));
}

TEST_F(TexelTest, FrozenTexelsKeepColourAndRelief) {
  struct Case {
    bool pen;
    float freeze;
    float colourShare;  // how far the colour moves towards grey
    float relief;       // saved relief 0.02 magnified with ModDegree 0.5
  } cases[] = {
      {false, 0.0f, 1.0f, 0.03f}, {false, 0.5f, 0.5f, 0.025f}, {false, 1.0f, 0.0f, 0.02f},
      {true, 0.0f, 1.0f, 0.03f},  {true, 0.5f, 0.5f, 0.025f},  {true, 1.0f, 0.0f, 0.02f},
  };
  FixedPen pen;
  for (const Case& c : cases) {
    CurrentPen = c.pen ? &pen : nullptr;
    freeze = c.freeze;
    Paint(Packed(200, 0, 0, 0));
    ApplyColour(1);  // grey 60
    EXPECT_NEAR(Unpacked(texel.Color).x, 200.0f - 140.0f * c.colourShare, 0.5f) << c.pen << " " << c.freeze;
    Relief(0.02f, 0.02f);
    ChangeHeightPenTexel(1.0f, &target, 1.0f, 1.0f);
    EXPECT_NEAR(ReliefNow(), c.relief, 1e-6f) << c.pen << " " << c.freeze;
  }
}

TEST_F(TexelTest, MaterialColourTintsEachChannelByItsOwnComponent) {
  // A painting material whose colour image is one texel: every picture coordinate samples it.
  MtlImages material;
  material.images[1] = new TexImage;
  material.images[1]->Width = material.images[1]->Height = 1;
  material.images[1]->Pixels = new uint32_t[1]{0xFF402010};  // blue 0x10, green 0x20, red 0x40, alpha 0xFF
  material.enabled[1] = true;
  CurrentMaterial = &material;
  CurrentMaterialIndex = 1;
  Paint(Packed(128, 128, 128, 0), 0.0f);  // no coverage: the texel takes the operation's colour whole
  ApplyColour(1);
  const Vector4D c = Unpacked(texel.Color);
  EXPECT_EQ(c.x, 8.0f);
  EXPECT_EQ(c.y, 16.0f);
  EXPECT_EQ(c.z, 32.0f);
  EXPECT_EQ(texel.Weight, 0.0f) << "the coverage is never raised";
  CurrentMaterial = savedMaterial_;
  CurrentMaterialIndex = savedMaterialIndex_;
}

TEST_F(TexelTest, EraseMaskLowersCoverageOnUpperLayersOnly) {
  FixedPen pen;
  pen.E = Vector4D(1, 1, 0.5f, 0);
  CurrentPen = &pen;
  for (int32_t id : {0, 2}) {
    layer.LayerID = id;
    Paint(Packed(90, 90, 90, 0));
    ApplyColour(1);
    EXPECT_EQ(texel.Weight, id == 0 ? 1.0f : 0.5f) << "layer " << id;
  }
}

TEST_F(TexelTest, OutsideThePenOrFacingAwayNothingChanges) {
  Paint(Packed(200, 100, 50, 0));
  Relief(0.02f, 0.02f);
  target.PenU = 1.0f;
  EXPECT_EQ(ApplyColour(1), 0.0f);
  EXPECT_EQ(ChangeHeightPenTexel(1.0f, &target, 1.0f, 1.0f), 0.0f);
  target.PenU = 0.0f;
  SkipBackfaces = true;
  PenViewDir = Vector3D(0, 0, -1);
  EXPECT_EQ(ApplyColour(1), 0.0f);
  EXPECT_EQ(texel.Color, Packed(200, 100, 50, 0));
  EXPECT_EQ(ReliefNow(), 0.02f);
  // An operation number beyond the list changes nothing either.
  PenViewDir = Vector3D(0, 0, 1);
  EXPECT_EQ(ApplyColour(ColorShaderList.GetAmount()), 0.0f);
  EXPECT_EQ(texel.Color, Packed(200, 100, 50, 0));
}

TEST_F(TexelTest, MagnifyAndMinifyScaleTheSavedRelief) {
  struct Case {
    int32_t operation;
    float present;
    float expected;
  } cases[] = {
      {0, 0.02f, 0.03f},          // x 1.5
      {1, 0.02f, 0.02f / 1.5f},   // / 1.5
      {0, 0.05f, 0.05f},          // already larger than the magnified base: unchanged
      {1, 0.005f, 0.005f},        // already smaller than the minified base: unchanged
      {0, -0.05f, -0.05f},        // larger the other way counts as larger
  };
  ModDegree = 0.5f;
  for (const Case& c : cases) {
    HeightOperation = c.operation;
    Relief(0.02f, c.present);
    EXPECT_EQ(ChangeHeightPenTexel(1.0f, &target, 1.0f, 1.0f), 1.0f);
    EXPECT_NEAR(ReliefNow(), c.expected, 1e-7f) << c.operation << " " << c.present;
  }
}

TEST_F(TexelTest, MinifyNeitherDividesByZeroNorFlipsTheRelief) {
  // Red 0 against an average of 255: a colour-dependence factor of -255 / 128, so d = -1.99 x ModDegree
  // brings 1 + d to 0 (ModDegree 128 / 255) and below (1: 1 + d = -0.99; 0.75: 1 + d = -0.49).
  ColorDependence = 1;
  AverageColor = 255.0f;
  sample.Color = Packed(0, 0, 0, 0);
  HeightOperation = 1;
  for (float degree : {128.0f / 255.0f, 1.0f, 0.75f}) {
    ModDegree = degree;
    Relief(0.02f, 0.05f);  // magnified earlier in the stroke
    ChangeHeightPenTexel(1.0f, &target, 1.0f, 1.0f);
    EXPECT_TRUE(std::isfinite(texel.Displacement.x) && std::isfinite(texel.Displacement.z)) << degree;
    EXPECT_NEAR(ReliefNow(), 0.05f, 1e-7f) << degree;
  }
}

// ---- the tools on the painted sheet ----

class ChangeToolsTest : public PenStateTest {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    InstallPaintingServices();
    InitColorShaderList();
    ResetPenTexelSettings();
    ResetHeightToolSettings();
    PaintOnSheet();
    CtrlHeld = false;
  }
  void TearDown() override {
    VertexSnapshots.Reset();
    model.ClearBackups();
    InvisibleLayerWarning = nullptr;
    RebuildAreaBuffers = nullptr;
    AreaMaskValueAt = nullptr;
    IgnoreBackfaces = true;
    CtrlHeld = false;
    ResetHeightToolSettings();
    ResetPenTexelSettings();
    PenStateTest::TearDown();
  }
  // Every texel of the current layer: relief `relief` along its sample normal, colour `colour`; the edit
  // starts afresh, so the stroke's saved copy is this state.
  void Prepare(float relief, uint32_t colour) {
    model.ClearBackups();
    VertexSnapshots.Reset();
    ForEachTexel([&](const SurfaceSample& s, LayerTexel& t, Vector3D& d) {
      d = Base(s) * relief;
      t.Color = colour;
      t.Weight = 1.0f;
    });
  }
  template <class F>
  void ForEachTexel(F f) {
    for (int32_t face = 0; face < model.FaceRecords.GetAmount(); ++face) {
      FaceRecord& fr = model.FaceRecords[face];
      FaceLayerRef* layer = model.GetFaceCurrentLayerData(face, true);
      ASSERT_NE(layer, nullptr);
      visiting_ = &fr;
      for (int32_t j = 0; j < fr.GridW * fr.GridH; ++j)
        f(fr.Samples[j], layer->Texels[j], DisplacementToWrite(fr, *layer, j));
    }
    visiting_ = nullptr;
  }
  // The base normal of a sample of the face ForEachTexel is visiting.
  const Vector3D& Base(const SurfaceSample& s) const { return BaseNormalAt(*visiting_, s); }
  const FaceRecord* visiting_ = nullptr;
};

TEST_F(ChangeToolsTest, CtrlSwapsMagnifyAndMinifyForTheAreaOnly) {
  struct Case {
    int32_t operation;
    bool ctrl;
    float factor;
  } cases[] = {{0, false, 1.5f}, {1, false, 1 / 1.5f}, {0, true, 1 / 1.5f}, {1, true, 1.5f}};
  ModDegree = 0.5f;
  for (const Case& c : cases) {
    Prepare(0.01f, 0);
    HeightOperation = c.operation;
    CtrlHeld = c.ctrl;
    ChangeHeightTool::Instance.ApplyToArea(0, 0, 100, 100);
    EXPECT_EQ(HeightOperation, c.operation) << "the choice is restored";
    int32_t texels = 0;
    ForEachTexel([&](const SurfaceSample& s, LayerTexel&, Vector3D& d) {
      EXPECT_NEAR(d.dot(Base(s)), 0.01f * c.factor, 1e-7f);
      ++texels;
    });
    EXPECT_EQ(texels, 256) << c.operation << " " << c.ctrl;
  }
}

TEST_F(ChangeToolsTest, AreaRecoloursWhileTheOperationIsActiveOnly) {
  Prepare(0, Packed(200, 100, 50, 9));
  ChangeColorTool::Instance.ColorOperation = 0;
  ChangeColorTool::Instance.ApplyToArea(0, 0, 100, 100);
  EXPECT_EQ(ActiveColorOperation, 0);
  ForEachTexel([&](const SurfaceSample&, LayerTexel& t, Vector3D&) { EXPECT_EQ(t.Color, Packed(120, 120, 120, 9)); });
  int32_t backups = 0;
  decltype(model.FaceLayerBackups)::Cursor c;
  model.FaceLayerBackups.FindAll(c);
  while (model.FaceLayerBackups.Next(c)) ++backups;
  EXPECT_EQ(backups, 16) << "every face was backed up for undo";
}

// A held stroke: the pen at world (500, 1000) with radius 250, mirrored about x = 1000.
TEST_F(ChangeToolsTest, HeldStrokeChangesThePenAndItsMirrorCopy) {
  SymmetryMask = 1;
  SymmetryCentre = Vector3D(1000, 0, 0);
  PenRadius = 250;
  auto penFrame = [&] {
    CursorAt(500, 1000);
    UpdatePenHit(&model, 250);
    Vector3D n;
    CollectPenRegion(n);
  };
  auto near = [](const Vector3D& world, float x) { return world.distance(Vector3D(x, 1000, 0)) < 200.0f; };
  auto far = [](const Vector3D& world) {
    return world.distance(Vector3D(500, 1000, 0)) > 300.0f && world.distance(Vector3D(1500, 1000, 0)) > 300.0f;
  };
  CursorOnModel = true;
  PenPressed = true;

  // Colour: desaturated under the pen and under its copy, nothing elsewhere; the operation is off after.
  Prepare(0, Packed(200, 100, 50, 0));
  penFrame();
  penFrame();
  ChangeColorTool::Instance.ColorOperation = 0;
  ChangeColorTool::Instance.OnFrame();
  EXPECT_EQ(ActiveColorOperation, 0);
  int32_t changed = 0, mirrored = 0;
  ForEachTexel([&](const SurfaceSample& s, LayerTexel& t, Vector3D&) {
    const Vector3D world = s.Pos * model.ViewScale;
    if (near(world, 500) || near(world, 1500)) {
      EXPECT_EQ(t.Color, Packed(120, 120, 120, 0)) << world.x << ", " << world.y;
      ++(world.x < 1000 ? changed : mirrored);
    } else if (far(world)) {
      EXPECT_EQ(t.Color, Packed(200, 100, 50, 0)) << world.x << ", " << world.y;
    }
  });
  EXPECT_GT(changed, 0);
  EXPECT_EQ(changed, mirrored);

  // Height with Ctrl: minified for this frame only; Alt stops the stroke.
  Prepare(0.01f, 0);
  HeightOperation = 0;
  ModDegree = 0.5f;
  CtrlHeld = true;
  penFrame();  // the frame routine collects the pen's own region before every frame of the tool
  ChangeHeightTool::Instance.OnFrame();
  EXPECT_EQ(HeightOperation, 0);
  CtrlHeld = false;
  AltHeld = true;  // would magnify the saved relief to 0.015 were the frame applied
  penFrame();
  ChangeHeightTool::Instance.OnFrame();
  AltHeld = false;
  ForEachTexel([&](const SurfaceSample& s, LayerTexel&, Vector3D& d) {
    const Vector3D world = s.Pos * model.ViewScale;
    if (near(world, 500) || near(world, 1500)) {
      EXPECT_NEAR(d.dot(Base(s)), 0.01f / 1.5f, 1e-5f) << world.x << ", " << world.y;
    } else if (far(world)) {
      EXPECT_NEAR(d.dot(Base(s)), 0.01f, 1e-7f) << world.x << ", " << world.y;
    }
  });
  PenPressed = false;
  CursorOnModel = false;
  SymmetryMask = 0;
}

TEST(ChangeTools, AnswersToTheToolList) {
  ChangeColorTool& colour = ChangeColorTool::Instance;
  ChangeHeightTool& height = ChangeHeightTool::Instance;
  EXPECT_EQ(FindToolByName("ChangeColor"), &colour);
  EXPECT_EQ(FindToolByName("ChangeHeight"), &height);
  EXPECT_EQ(colour.GetOrder(), 2.0f);
  EXPECT_EQ(height.GetOrder(), 3.0f);
  EXPECT_STREQ(colour.GetClassName(), "StdPenTool") << "the class engine sees a standard pen";
  EXPECT_FALSE(colour.IsAdditive);
  EXPECT_EQ(colour.GetIcon().Index, 30);
  EXPECT_EQ(height.GetIcon().Index, 63);
  EXPECT_STREQ(colour.GetWorkHintKey(), "CHANGECOLOR_WORKHINT");
  EXPECT_STREQ(height.GetNameKey(), "PENOP_CHANGEHEIGHT");
  for (int group : {0, 1, 3}) {
    EXPECT_EQ(colour.UsesPenChannel(group), group == 1) << group;
    EXPECT_EQ(height.UsesPenChannel(group), group == 0) << group;
  }
  EXPECT_TRUE(colour.CursorShowsMaterial());
  EXPECT_FALSE(height.CursorShowsPenPreview());
  // Each has an active flag of its own.
  colour.Activate();
  EXPECT_TRUE(colour.IsActive());
  EXPECT_FALSE(StdPenTool::Instance.IsActive());
  colour.Deactivate();
}

// The pen controls bar as the tools fill it, one line per item.
std::vector<std::string> Bar;
std::vector<ComboBox*> Combos;

class PenControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ToolPanelServices;
    Bar.clear();
    ToolPanelHooks& h = ToolPanelServices;
    h.AddPressureDependsCombo = [] { Bar.push_back("pressure"); };
    h.AddRadiusSliders = [] { Bar.push_back("radius"); };
    h.AddPanelLabel = [](const char* text, const char* hint) { Bar.push_back(std::string("label ") + text + " " + hint); };
    h.AddPanelSpacer = [](int w) { Bar.push_back("spacer " + std::to_string(w)); };
    h.AddPanelCombo = [](const char* hint, int w) {
      Bar.push_back(std::string("combo ") + hint + " " + std::to_string(w));
      Combos.push_back(new ComboBox);
      return Combos.back();
    };
    h.AddSliderHeader = [](const char* key) { Bar.push_back(std::string("header ") + key); };
    h.AddPanelSlider = [](const char* key, const char* hint, int w, float* value, float lo, float hi) {
      const char* bound = value == &PenOpacity ? "PenOpacity" : (value == &ModDegree ? "ModDegree" : "?");
      Bar.push_back(std::string("slider ") + key + " " + hint + " " + std::to_string(w) + " " + bound + " " +
                    std::to_string(int(lo)) + ".." + std::to_string(int(hi)));
    };
  }
  void TearDown() override {
    ToolPanelServices = saved_;
    for (ComboBox* c : Combos) delete c;
    Combos.clear();
  }
  static std::vector<std::string> ItemTexts(ComboBox& combo) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < combo.DropList->SubWidgets.NValues; ++i)
      if (auto* t = dynamic_cast<TextWidget*>(combo.DropList->SubWidgets.Values[i])) texts.push_back(t->Text.c_str());
    return texts;
  }

 private:
  ToolPanelHooks saved_;
};

TEST_F(PenControlsTest, ColourToolListsTheOperationsFromDesaturateOn) {
  InitColorShaderList();
  ChangeColorTool::Instance.AddPenControls();
  const std::vector<std::string> expected = {"pressure", "radius", "label COLOROPERATION COLOROP_HINT", "spacer 5",
                                             "combo COLOROP_HINT 200", "header PEN_MASK",
                                             "slider PEN_MASK PEN_MASK_HINT 250 PenOpacity 0..2"};
  EXPECT_EQ(Bar, expected);
  ASSERT_EQ(Combos.size(), 1u);
  EXPECT_EQ(Combos[0]->SelectionVar, &ChangeColorTool::Instance.ColorOperation);
  const std::vector<std::string> items = ItemTexts(*Combos[0]);
  ASSERT_EQ(int32_t(items.size()), ColorShaderList.GetAmount() - 1);
  EXPECT_EQ(items.front(), GetLocalText("COLOROP_DESATURATE"));
}

TEST_F(PenControlsTest, HeightToolOffersMagnifyAndMinify) {
  ChangeHeightTool::Instance.AddPenControls();
  const std::vector<std::string> expected = {"pressure", "radius", "label HEIGHTOPERATION HEIGHTOP_HINT", "spacer 5",
                                             "combo HEIGHTOP_HINT 200", "header MOD_DEGREE",
                                             "slider MOD_DEGREE MOD_DEGREE_HINT 250 ModDegree 0..1"};
  EXPECT_EQ(Bar, expected);
  ASSERT_EQ(Combos.size(), 1u);
  EXPECT_EQ(Combos[0]->SelectionVar, &HeightOperation);
  const std::vector<std::string> items = ItemTexts(*Combos[0]);
  EXPECT_EQ(items, (std::vector<std::string>{GetLocalText("MAGNIFY"), GetLocalText("MINIFY")}));
}

}  // namespace
