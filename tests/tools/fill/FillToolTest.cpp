// The fill tool on a painted sheet: what a click fills and how, the pen state it leaves, its member mask,
// its stored settings and the conditions under which a click does nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "ClassEngine/Enumerator.h"
#include "model/LayerDisplacements.h"
#include "model/ModelDescriptions.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "model/SurfaceFixtures.h"
#include "tool_framework/ItemFolders.h"
#include "pens/PenLists.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tools/fill/FillCustomPattern.h"
#include "tools/fill/FillModulator.h"
#include "tools/fill/FillPatternList.h"
#include "tools/fill/FillRegion.h"
#include "tools/fill/FillSettings.h"
#include "tools/fill/FillTool.h"
#include "tools/fill/FillTestState.h"

namespace {

constexpr uint32_t kRed = 0xFFC02020;
constexpr uint32_t kBlue = 0xFF2020C0;

// A distortion of one fixed value.
class ValueDistortion : public BasicDistortion {
 public:
  explicit ValueDistortion(float v) : value(v) {}
  Vector4D& EvaluateColor(Vector4D& out, const Vector3D&, const Vector3D&) override {
    // The value sits in w, the component that the mask fill multiplies by the freeze degree.
    out = Vector4D(1, 1, 1, value);
    return out;
  }
  float value;
};

class FillToolTest : public ::testing::Test {
 protected:
  // The order of these members matters: the working directory is changed to dir, so dir has to
  // exist first, and the mesh is fetched only after its host is set up. Settings are saved under a
  // bare file name and therefore land in the scratch directory.
  testing_support::ScratchDir dir;
  testing_support::ChangeDir here{dir.path()};
  model_test::ScopedSurfaceHost host;
  PolyMesh& m = GetPolyMesh();

  void SetUp() override {
    Clean();
    model_test::BuildPaintedSheet(m, 2, 1, 128);
    m.ViewScale = 1.0f;
    // Depth off and colour on is the default for these tests; a test that needs other channels
    // sets them itself.
    PenChannels[0] = false;
    PenChannels[1] = true;
    PenOpacity = 1.0f;
    CurrentPen = nullptr;
    // Left quad red, right quad blue, in the samples the walk reads and the base layer.
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      FaceRecord& r = m.FaceRecords[f];
      FaceLayerRef* base = m.GetFaceLayerData(f, 0, true);
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
        // A sample at exactly x = 1 counts as blue. SamplesLeftOf1 and CountColours use the same
        // comparison, so the counts agree at the border.
        r.Samples[i].Color = r.Samples[i].Pos.x < 1.0f ? kRed : kBlue;
        // The base texel gets the same colour as the composed sample, so composing the surface
        // again does not change the halves that the walk compares.
        base->Texels[i].Color = r.Samples[i].Color;
        base->Texels[i].Weight = 1.0f;
      }
    }
  }
  void TearDown() override {
    m.Clear(false);
    Clean();
  }
  static void Clean() { ResetFillTestState(); }
  // The cursor over the sample nearest to p (model units = world units at scale 1).
  void PointAt(const Vector3D& p) {
    // Searches every sample of every face and keeps the first of equally near ones. Only the face
    // comes from the search; the cursor point stays p itself and is not moved onto the sample.
    int32_t best = -1;
    float d = 1e30f;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
        const float e = r.Samples[i].Pos.distance2(p);
        if (e < d) d = e, best = f;
      }
    }
    m.CursorFace = best;
    m.CursorPoint = p;
    CursorOnModel = true;
  }
  // Composed colours of the samples, split by the sample's side of x = 1.
  void CountColours(uint32_t colour, int& left, int& right) {
    // The top byte is masked out on both sides, so only the three colour bytes decide a match.
    left = right = 0;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i)
        if ((r.Samples[i].Color & 0xFFFFFF) == (colour & 0xFFFFFF)) (r.Samples[i].Pos.x < 1.0f ? left : right)++;
    }
  }
  int SamplesLeftOf1() {
    int n = 0;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i) n += r.Samples[i].Pos.x < 1.0f;
    }
    return n;
  }
};

TEST_F(FillToolTest, AClickFillsTheClickedColourOnlyWithThePenColour) {
  StrokeColor = Vector4D(0, 1, 0, 1);  // green
  PointAt(Vector3D(0.4f, 0.5f, 0));    // over the red half
  PenPressed = true;
  FillTool::Instance.OnFrame();
  EXPECT_FALSE(PenPressed) << "one press fills once";
  // Equal to the count of red samples, so the region covers the whole red half and none of the
  // blue one.
  EXPECT_EQ(FillRegion.GetAmount(), SamplesLeftOf1()) << "region";
  int left = 0, right = 0;
  CountColours(0xFF00FF00, left, right);
  EXPECT_EQ(left, SamplesLeftOf1());
  EXPECT_EQ(right, 0);
  CountColours(kBlue, left, right);
  EXPECT_GT(right, 0) << "the blue half is untouched";
}

TEST_F(FillToolTest, PenStateIsTheSameAfterAFillAndAfterACancel) {
  BasicPenShape pens[2];
  PenList.Add(&pens[0]);
  PenList.Add(&pens[1]);
  // The first pass fills the small sheet from SetUp; the second goes through the declined
  // question, which leaves the tool by another path that has to restore the same state.
  for (bool cancel : {false, true}) {
    if (cancel) {
      // More than 200,000 samples of one colour, and No to the question.
      m.Clear(false);
      // The new sheet is not split into red and blue, so the region can grow past 200,000 samples
      // and the question comes up.
      model_test::BuildPaintedSheet(m, 2, 2, 260000);
      platform::QueueMessageBoxAnswer(IDNO);
    }
    CurrentPenIndex = 1;
    CurrentPen = PenList.Values[1];
    // This radius and the colour parts below are sums of powers of two, so they are exact as
    // floats and can be compared with EXPECT_EQ.
    PenRadius = 12.375f;
    StrokeColor = Vector4D(0.25f, 0.5f, 0.75f, 0.875f);
    PointAt(Vector3D(0.4f, 0.5f, 0));
    PenPressed = true;
    FillTool::Instance.OnFrame();
    EXPECT_EQ(PenRadius, 12.375f) << cancel;
    EXPECT_EQ(CurrentPenIndex, 1) << cancel;
    EXPECT_EQ(CurrentPen, PenList.Values[1]) << cancel;
    EXPECT_EQ(StrokeColor.x, 0.25f);
    EXPECT_EQ(StrokeColor.w, 0.875f) << cancel;
    EXPECT_EQ(ActiveGlobalModificator, nullptr);
    EXPECT_TRUE(SkipBackfaces);
  }
  // Just one over both passes: the small sheet must not ask, and the large one asks once.
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u) << "the long-fill question";
  // Empties the shared list before the local pens it was given go out of scope.
  PenList.Free();
}

TEST_F(FillToolTest, FreezeModeWritesTheMask) {
  FillWithFreeze = true;
  // With a distortion of 0.5 this degree gives 0.5 * 0.6 = 0.3. It replaces an old mask of 0.1 but
  // loses to 0.4; without a distortion 0.6 is written whatever was there.
  FreezeDegree = 0.6f;
  PointAt(Vector3D(0.4f, 0.5f, 0));
  // Without a distortion every region sample gets the degree; with one, the larger of old and v x degree.
  struct Case {
    int32_t type;
    float old, expected;
  } cases[] = {{0, 0.0f, 0.6f}, {0, 0.5f, 0.6f}, {1, 0.1f, 0.3f}, {1, 0.4f, 0.4f}};
  for (const Case& c : cases) {
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
      for (int32_t i = 0; i < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++i) SetSampleFreeze(m, f, i, c.old);
    DistortionType = c.type;
    // Has to come before Prepare, which binds the modulator to the distortion that is current at
    // that moment.
    DistortionPtr.Set(c.type ? new ValueDistortion(0.5f) : nullptr);
    // What OnFrame does before the click (its switch would replace the stand-in distortion).
    TheFillModificator.Prepare();
    ActiveGlobalModificator = c.type ? &TheFillModificator : nullptr;
    // Called directly, since OnFrame would select the distortion from the type again and drop the
    // fixed one set above.
    FillTool::Instance.ClickFill();
    int changedLeft = 0, otherRight = 0;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
        if (r.Samples[i].Pos.x < 1.0f)
          changedLeft += std::fabs(SampleFreeze(m, f, i) - c.expected) < 1e-6f;
        else
          otherRight += SampleFreeze(m, f, i) == c.old;
      }
    }
    EXPECT_EQ(changedLeft, SamplesLeftOf1()) << c.type << " " << c.old;
    // Samples on the blue side still hold the old value, so the mask was not written across the
    // whole sheet.
    EXPECT_GT(otherRight, 0);
    DistortionPtr.Set(nullptr);
  }
}

TEST_F(FillToolTest, LineGradientRunsFromTheSecondColourAtTheEndToTheFirstAtTheStart) {
  // One colour everywhere.
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    for (int32_t i = 0; i < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++i) m.FaceRecords[f].Samples[i].Color = kRed;
  LinesMode = true;
  PrimaryColor = Vector4D(1, 0, 0, 1);
  SecondaryColor = Vector4D(0, 0, 1, 1);
  // The line runs across the full width of the two quads at half height, so the sheet's left and
  // right edges are the ends of the gradient.
  PenPrevPoint = Vector3D(0, 0.5f, 0);  // the line's start
  PenPoint = Vector3D(2, 0.5f, 0);      // its end
  PenPrevRadius = PenCurRadius = 5;
  PointAt(Vector3D(0.4f, 0.5f, 0));
  PenPressed = true;
  FillTool::Instance.OnFrame();
  // The texel nearest each end.
  auto colourNear = [&](float x) {
    // Compares x only, so the first sample found in the nearest column answers for all of its
    // rows.
    uint32_t colour = 0;
    float d = 1e30f;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
        const float e = std::fabs(r.Samples[i].Pos.x - x);
        if (e < d) d = e, colour = r.Samples[i].Color;
      }
    }
    return colour;
  };
  // The first colour has x = 1, which goes to byte 0, and the second has z = 1, which goes to byte
  // 2. The limits 200 and 50 leave room for samples that do not show the pure end colours.
  const uint32_t start = colourNear(0.0f), end = colourNear(2.0f);
  EXPECT_GT(int(start & 0xFF), 200) << std::hex << start << ": byte 0 of the first colour";
  EXPECT_LT(int((start >> 16) & 0xFF), 50) << std::hex << start;
  EXPECT_GT(int((end >> 16) & 0xFF), 200) << std::hex << end << ": byte 2 of the second colour";
  EXPECT_LT(int(end & 0xFF), 50) << std::hex << end;
  // The test does not set StrokeColor, so this is the value left by the reset; the gradient has to
  // put it back after colouring the samples.
  EXPECT_EQ(StrokeColor.x, 1.0f) << "StrokeColor restored";
  // Also not set by the test: with LinesMode on, the frame itself switches the pen to this mode.
  EXPECT_EQ(PenMode, 4);
}

TEST_F(FillToolTest, SmoothingFollowsTheChannelSwitches) {
  // Smoothing is on in all three cases. What differs is the channel: depth alone, colour alone,
  // then neither, where the texel must stay as it was.
  struct Case {
    bool byShiftSetting, depth, colour;
  } cases[] = {{true, true, false}, {true, false, true}, {true, false, false}};
  for (const Case& c : cases) {
    // A raised texel in the middle of the red half, painted blue in the current layer.
    const int32_t f = 0;
    FaceRecord& r = m.FaceRecords[f];
    FaceLayerRef* top = m.GetFaceCurrentLayerData(f, true);
    // Rewrites the whole layer of the face, so a case does not start from the smoothed result of
    // the one before.
    for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
      top->Texels[i] = LayerTexel();
      top->Texels[i].Color = 0x00C02020;
      top->Texels[i].Weight = 1.0f;
    }
    // Clears the old displacements first, which leaves a single raised texel on a flat face for
    // the smoothing to pull down.
    ClearDisplacements(r, *top);
    // Middle column of the middle row; a 9 x 9 grid would give 4 * 9 + 4 = 40. Its neighbours all
    // lie on the same face.
    const int32_t k = (r.GridH / 2) * r.GridW + r.GridW / 2;
    SetDisplacementAt(r, *top, k, Vector3D(0, 0, 1));
    // The low byte is 0xFF against 0x20 around it, so any averaging with the neighbours lowers it,
    // which is what the colour check looks for.
    top->Texels[k].Color = 0x000000FF;
    top->Texels[k].Weight = 1.0f;
    FillWithSmooth = c.byShiftSetting;
    PenSmooth = 1.0f;
    PenChannels[0] = c.depth;
    PenChannels[1] = c.colour;
    PenChannels[3] = false;
    PointAt(r.Samples[k].Pos);
    PenPressed = true;
    FillTool::Instance.OnFrame();
    const LayerTexel& t = top->Texels[k];
    // The expectation works both ways: the height drops from 1 to below 0.5 with the depth channel
    // on and must stay at 0.5 or above with it off.
    EXPECT_EQ(DisplacementAt(r, *top, k).z < 0.5f, c.depth) << c.depth << c.colour;
    EXPECT_EQ((t.Color & 0xFF) < 0xFF, c.colour) << std::hex << t.Color;
    EXPECT_EQ(t.Color >> 24, 0u) << "the specular byte stays with its channel off";
  }
}

TEST_F(FillToolTest, ClicksThatFillNothing) {
  struct Case {
    const char* what;
    bool onModel, alt;
    int32_t area;
    bool hiddenLayer;
  } cases[] = {
      {"beside the model", false, false, 0, false},
      {"Alt held", true, true, 0, false},
      {"during an area selection", true, false, 1, false},
      {"hidden layer", true, false, 0, true},
  };
  // The base layer already has weight 1 in each texel from SetUp and would count as painted, so
  // the clicks are aimed at a fresh layer.
  m.NewLayer(true);
  for (const Case& c : cases) {
    // Sets the visibility in every case and not just in the hidden one, so the order of the table
    // does not matter.
    for (int32_t j = 0; j < m.Layers.GetAmount(); ++j)
      if (m.Layers.Values[j]->LayerID == m.CurrentLayerID) m.Layers.Values[j]->Visible = !c.hiddenLayer;
    PointAt(Vector3D(0.4f, 0.5f, 0));
    // Has to follow PointAt, which sets CursorOnModel to true.
    CursorOnModel = c.onModel;
    AltHeld = c.alt;
    AreaMode = c.area;
    StrokeColor = Vector4D(0, 1, 0, 1);
    PenPressed = true;
    FillTool::Instance.OnFrame();
    // A click that is turned away leaves the press in place, unlike a successful fill, which
    // clears it.
    EXPECT_TRUE(PenPressed) << c.what;
    int32_t painted = 0;
    // A face without data for the current layer yields null and counts as unpainted.
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
      if (FaceLayerRef* top = m.GetFaceLayerData(f, m.CurrentLayerID, false))
        for (int32_t i = 0; i < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++i) painted += top->Texels[i].Weight > 0;
    EXPECT_EQ(painted, 0) << c.what;
  }
  AreaMode = 0;
}

TEST_F(FillToolTest, MemberMaskTable) {
  // The mask bits refer to the registered members, so registration comes before the first query.
  FillTool::Instance.RegisterMembers();
  // Freeze mode hides the line bit 0x800, bit 0x1 and the distortion switches, but keeps the
  // colour-difference bit 0x2000. The last row therefore gives 0x2000 + 0x1000 + 0x400 = 0x3400
  // although depth, colour and specular are all on.
  struct Case {
    bool lines, diff, freeze, depth, colour, specular;
    int32_t type;
    uint32_t mask;
  } cases[] = {
      {false, true, false, true, true, true, 0, 0x2001},
      {true, false, false, true, true, true, 0, 0x801},
      {true, false, true, true, true, true, 0, 0x1000},
      {false, false, false, true, false, true, 4, 0x2 | 0x4 | 0x10 | 0x400},   // StepsShape scales
      {false, false, false, false, false, false, 1, 0x2},                       // SimpleNoise does not
      {false, true, true, true, true, true, 16, 0x2000 | 0x1000 | 0x400},
  };
  for (const Case& c : cases) {
    LinesMode = c.lines;
    FillByColor = c.diff;
    FillWithFreeze = c.freeze;
    DistortDepth = c.depth;
    DistortColor = c.colour;
    DistortSpecular = c.specular;
    DistortionType = c.type;
    EXPECT_EQ(FillTool::Instance.GetMemberMask(), c.mask) << std::hex << c.mask;
  }
}

TEST_F(FillToolTest, StoredSettingsRoundTripWithTheCurrentDistortion) {
  FillTool::Instance.RegisterMembers();
  DistortionType = 4;  // StepsShape
  // One frame makes the current distortion follow DistortionType; the reset had detached it, and
  // there would be no StepsShape to save.
  FillTool::Instance.OnFrame();
  ASSERT_NE(CurrentDistortion(), nullptr);
  StepsShape::RelativeWidth = 0.3f;
  Amplitude = 0.7f;
  COLOR2 = 0xFF123456;
  ColorDiff = 99.0f;
  UseInOtherTools = true;
  FillTool::Instance.SaveData("settings.fill");
  const std::string text = testing_support::ReadWholeFile(dir / "settings.fill");
  EXPECT_NE(text.find("StepsShape"), std::string::npos) << text;

  // Read while no distortion is chosen: "UseInOtherTools" stands before "DistortionType" in the file and
  // is shown only with a distortion, yet it is read.
  ResetFillSettings();
  UseInOtherTools = false;
  // RelativeWidth is static and outlives the object, so it is set to another value by hand;
  // otherwise the check for 0.3 would pass without the file being read.
  StepsShape::RelativeWidth = 0.5f;
  ASSERT_TRUE(FillTool::Instance.LoadData("settings.fill"));
  EXPECT_TRUE(UseInOtherTools);
  EXPECT_EQ(DistortionType, 4);
  EXPECT_FLOAT_EQ(Amplitude, 0.7f);
  EXPECT_EQ(COLOR2, 0xFF123456u);
  EXPECT_FLOAT_EQ(ColorDiff, 99.0f);
  // No frame runs between the load and this check, so LoadData itself has to provide the
  // distortion named in the file.
  ASSERT_NE(CurrentDistortion(), nullptr);
  EXPECT_STREQ(CurrentDistortion()->GetClassName(), "StepsShape");
  EXPECT_FLOAT_EQ(StepsShape::RelativeWidth, 0.3f);
  // The modulator binds the loaded object at the next prepare.
  TheFillModificator.Prepare();
  EXPECT_EQ(TheFillModificator.Distortion, CurrentDistortion());

  // A stored type beyond the list is clamped: no pattern appears frame after frame.
  testing_support::ScratchDir other;
  dir.Write("far.fill", "<FillTool><DistortionType>CUSTOM_DISTORTION</DistortionType></FillTool>");
  // Counted before the load, so a prototype added by the load or by either frame would show.
  const int32_t before = DistortionPrototypes.GetAmount();
  FillTool::Instance.LoadData("far.fill");
  FillTool::Instance.OnFrame();
  // The second frame catches a list that grows by one on each frame, which a single frame might
  // not tell apart from a one-time addition.
  FillTool::Instance.OnFrame();
  EXPECT_EQ(DistortionPrototypes.GetAmount(), before);
  EXPECT_LE(DistortionType, before);
}

TEST_F(FillToolTest, ASecondObjectLeavesTheToolListAlone) {
  const int32_t count = ToolList.GetAmount();
  // New hands over an object the caller must delete, hence the unique_ptr. Constructing it must
  // not enter it in ToolList.
  std::unique_ptr<BaseClass> second(FillTool::Instance.New());
  EXPECT_EQ(ToolList.GetAmount(), count);
  // Looked up while the second object is still alive, so the name has to lead to the one shared
  // instance.
  EXPECT_EQ(FindToolByName("FillTool"), &FillTool::Instance);
}

}  // namespace
