// The occlusion tool: the light directions, the depth image's frame (a direction along X included), the
// bake on the painted sheet (normalised grey, weights, nothing lit, the undo backup), the dialog and the
// tool's answers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "ClassEngine/Enumerator.h"
#include "math/Random.h"
#include "model/ModelDescriptions.h"
#include "model/ModelRecords.h"
#include "model/ShowProgress.h"
#include "model/SurfaceBackups.h"
#include "model/SurfaceFixtures.h"
#include "painting/PaintingServices.h"
#include "tools/PenFixtures.h"
#include "tools/masks/OcclusionTool.h"

using pen_test::PenStateTest;

namespace {

TEST(OcclusionDirections, CountIsRoundedDownToAMultipleOfFour) {
  // The table holds both sides of each step: 7 still gives 4 while 8 gives 8, and 17 drops back to
  // 16. With 3 lights the result is empty, so a caller has to cope with a list without directions.
  struct Case {
    int32_t lights, directions;
  } cases[] = {{4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 8}, {16, 16}, {17, 16}, {3, 0}};
  for (const Case& c : cases) {
    SetRandomSeed(1);
    EXPECT_EQ(int32_t(MakeOcclusionDirections(c.lights, 2).size()), c.directions) << c.lights;
  }
}

// The generator is put back to seed 7 before each type, so the three sets start from the same
// random state and the counts below the horizon can be compared run after run.
TEST(OcclusionDirections, TypesCoverTheirRegionWithUnitVectors) {
  SetRandomSeed(7);
  const auto hemisphere = MakeOcclusionDirections(64, 0);
  for (const Vector3D& d : hemisphere) {
    EXPECT_GE(d.z, 0.0f);
    EXPECT_NEAR(d.norm(), 1.0f, 1e-5f);
  }
  SetRandomSeed(7);
  const auto sphere = MakeOcclusionDirections(64, 1);
  int below = 0;
  for (const Vector3D& d : sphere) below += d.z < 0;
  // An even spread over the sphere would put about 32 of the 64 directions below; the bound of 16
  // leaves room for chance but fails if the type stays in the upper half.
  EXPECT_GT(below, 16) << "the sphere's directions reach below";
  SetRandomSeed(7);
  const auto middle = MakeOcclusionDirections(64, 2);
  int middleBelow = 0;
  for (const Vector3D& d : middle) middleBelow += d.z < 0;
  EXPECT_LT(middleBelow, below) << "the middle type lights mostly from above";
  // Spread: every new direction is the candidate farthest from those chosen before, so no two coincide.
  for (size_t i = 0; i < sphere.size(); ++i)
    for (size_t j = i + 1; j < sphere.size(); ++j) EXPECT_LT(sphere[i].dot(sphere[j]), 0.999f);
}

TEST(OcclusionFrame, EveryDirectionGetsAnOrthonormalFrame) {
  // The first two directions are parallel to X, so their cross product with X is the zero vector
  // and normalising it would divide by zero; the finite check below is there for them.
  const Vector3D dirs[] = {Vector3D(1, 0, 0), Vector3D(-1, 0, 0), Vector3D(0, 0, 1), Vector3D(0.6f, 0, 0.8f),
                           Vector3D(0, 1, 0)};
  for (const Vector3D& d : dirs) {
    Vector3D u, v;
    OcclusionFrame(d, u, v);
    EXPECT_TRUE(std::isfinite(u.x) && std::isfinite(u.y) && std::isfinite(u.z)) << d.x << " " << d.y << " " << d.z;
    EXPECT_NEAR(u.norm(), 1.0f, 1e-5f);
    EXPECT_NEAR(v.norm(), 1.0f, 1e-5f);
    EXPECT_NEAR(u.dot(v), 0.0f, 1e-5f);
    EXPECT_NEAR(u.dot(d), 0.0f, 1e-5f);
    EXPECT_NEAR(v.dot(d), 0.0f, 1e-5f);
  }
  // Off the X axis the rows run along d x X.
  Vector3D u, v;
  // Worked by hand: (0, 0, 1) x (1, 0, 0) = (0, 1, 0), so v has to point along +Y, sign included.
  // The checks in the loop would accept -Y as well.
  OcclusionFrame(Vector3D(0, 0, 1), u, v);
  EXPECT_NEAR(v.y, 1.0f, 1e-6f);
}

TEST(RastZB, KeepsTheLargestDepthInsideTheImage) {
  // The lowest float marks a texel nothing was drawn to, so that a first depth of any usual size
  // replaces it, negative ones too.
  std::vector<float> buffer(16, -FLT_MAX);
  RastZB zb;
  zb.Width = zb.Height = 4;
  zb.Buffer = buffer.data();
  zb.PutTexel(1, 2, 5, 0, 0);
  // The smaller depth comes second, so a plain overwrite would leave 3 in the texel instead of 5.
  zb.PutTexel(1, 2, 3, 0, 0);
  zb.PutTexel(-1, 0, 9, 0, 0);
  // Each side needs its own test: texel (4, 0) has index 4, which is a valid place in the buffer
  // but belongs to row 1, while (0, 4) has index 16, one past the end.
  zb.PutTexel(4, 0, 9, 0, 0);
  zb.PutTexel(0, 4, 9, 0, 0);
  EXPECT_EQ(buffer[2 * 4 + 1], 5.0f);
  int touched = 0;
  for (float z : buffer) touched += z != -FLT_MAX;
  EXPECT_EQ(touched, 1);
}

// ---- the bake on the painted sheet ----

// Records the undo steps and how many backups of the old texels are pending when each is written.
class UndoHost : public model_test::SurfaceHost {
 public:
  // Runs at the moment the bake asks for its undo step and walks the backups pending then. A
  // backup counts when its first texel still has the old colour, so one taken after the texels
  // were overwritten is not counted.
  void WriteSurfaceUndoStep(PolyMesh& m) override {
    ++steps;
    // The count starts again with each step, so it describes the latest one; the number of steps
    // is checked separately.
    pending = 0;
    decltype(m.FaceLayerBackups)::Cursor c;
    m.FaceLayerBackups.FindAll(c);
    for (int32_t i; (i = m.FaceLayerBackups.NextIndex(c)) >= 0;) {
      const auto* el = m.FaceLayerBackups.GetElement(i);
      if (el && el->value && el->value->Texels && el->value->Texels[0].Color == kOld) ++pending;
    }
  }
  // The three low bytes differ, so no baked grey, whose bytes are equal, can be mistaken for an
  // old texel.
  static constexpr uint32_t kOld = 0x00123456;
  int steps = 0;
  int pending = 0;
};

class OcclusionBakeTest : public PenStateTest {
 protected:
  // The host is installed before the sheet is built. Old colour and a weight of 0.25 are then
  // written to each texel, so a texel the bake skips shows up in both values.
  void SetUp() override {
    PenStateTest::SetUp();
    old_ = SetModelHost(&host);
    model_test::BuildPaintedSheet(model, 2, 2, 64);
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
      FaceRecord& fr = model.FaceRecords[f];
      FaceLayerRef* l = model.GetFaceCurrentLayerData(f, true);
      for (int32_t j = 0; j < fr.GridW * fr.GridH; ++j) {
        l->Texels[j].Color = UndoHost::kOld;
        l->Texels[j].Weight = 0.25f;
      }
    }
    facing = model.FaceRecords[0].Samples[0].Normal;
  }
  // The host is a member of this fixture, so the earlier one is put back before the fixture is
  // destroyed; otherwise the model would keep a pointer to a dead object.
  void TearDown() override {
    model.ClearBackups();
    SetModelHost(old_);
    PenStateTest::TearDown();
  }
  // Walks the current layer's texels face by face without asking for missing layer data to be
  // made. The fatal assertion returns from this helper alone, so a test's later checks still run
  // on what was gathered up to there.
  template <class F>
  void ForEachTexel(F f) {
    for (int32_t face = 0; face < model.FaceRecords.GetAmount(); ++face) {
      FaceRecord& fr = model.FaceRecords[face];
      FaceLayerRef* l = model.GetFaceCurrentLayerData(face, false);
      ASSERT_NE(l, nullptr);
      for (int32_t j = 0; j < fr.GridW * fr.GridH; ++j) f(l->Texels[j]);
    }
  }
  UndoHost host;
  ModelHost* old_ = nullptr;
  Vector3D facing;
};

TEST_F(OcclusionBakeTest, BrightestIsWhiteEveryWeightOneAccumulatorCleared) {
  // About half of the sphere's directions light the open sheet from its facing side.
  SetRandomSeed(3);
  // The progress record outlives a single bake, so it is cleared first and the totals checked
  // below belong to this one.
  ResetProgressRecord();
  BakeOcclusion(model, 16, 1, 0);
  uint32_t brightest = 0;
  int32_t white = 0, texels = 0;
  ForEachTexel([&](const LayerTexel& t) {
    const uint32_t g = t.Color & 0xFF;
    // For g = 0xC8 the product is 0x00C8C8C8: the same value in blue, green and red, and zero in
    // the top byte.
    EXPECT_EQ(t.Color, g * 0x010101u) << "grey with specular byte 0";
    EXPECT_EQ(t.Weight, 1.0f);
    brightest = std::max(brightest, g);
    white += g == 255;
    ++texels;
  });
  EXPECT_EQ(brightest, 255u);
  EXPECT_GT(white, texels * 3 / 4) << "an open flat sheet is lit alike almost everywhere";
  EXPECT_EQ(GetProgressRecord().Total, 16);
  // The last report stands one below the total of 16, as an index counted from 0 does.
  EXPECT_EQ(GetProgressRecord().Done, 15);
  EXPECT_EQ(host.steps, 1) << "one undo step";
  EXPECT_EQ(host.pending, model.FaceRecords.GetAmount()) << "every face backed up with its old texels";
}

TEST_F(OcclusionBakeTest, NothingLitGivesGreyZeroWithoutNaN) {
  // The hemisphere's directions all have z >= 0: the sheet's facing side is turned to -z.
  if (facing.z > 0) {
    // Turning the normals round puts the facing side away from each direction of the hemisphere,
    // so no texel gathers light. The brightest value is then zero, and normalising by it without a
    // guard would compute 0 / 0.
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
      FaceRecord& fr = model.FaceRecords[f];
      for (int32_t j = 0; j < fr.GridW * fr.GridH; ++j) fr.Samples[j].Normal = fr.Samples[j].Normal * -1.0f;
    }
  }
  SetRandomSeed(5);
  // The arguments are the light count, the type and the smoothing passes. Three passes are asked
  // for so that the averaging, too, runs over a sheet where nothing was lit.
  BakeOcclusion(model, 8, 0, 3);
  ForEachTexel([&](const LayerTexel& t) {
    EXPECT_EQ(t.Color, 0u);
    EXPECT_EQ(t.Weight, 1.0f);
    EXPECT_FALSE(std::isnan(t.Weight));
  });
}

TEST_F(OcclusionBakeTest, SmoothingKeepsAnEvenResultEven) {
  SetRandomSeed(3);
  // Seed, light count and type are those of the unsmoothed bake above, so the four smoothing
  // passes are the one difference between the two. White must still be reached afterwards.
  BakeOcclusion(model, 16, 1, 4);
  uint32_t lo = 255, hi = 0;
  ForEachTexel([&](const LayerTexel& t) {
    lo = std::min(lo, t.Color & 0xFF);
    hi = std::max(hi, t.Color & 0xFF);
  });
  EXPECT_EQ(hi, 255u);
  EXPECT_GT(lo, 128u) << "averaging neighbours of an evenly lit sheet stays bright";
}

// ---- the dialog and the tool ----

// Answers the dialog with a chosen button after setting the light count and the target.
class AnsweringShell : public model_test::DialogShell {
 public:
  // The base class records the dialog first. The values are then written into the caller's object
  // whichever button is returned, as a user might edit fields and still press Cancel.
  int ShowModalDialog(const char* text, const char* caption, const std::vector<std::string>& buttons, int icon,
                      BaseClass* object) override {
    DialogShell::ShowModalDialog(text, caption, buttons, icon, object);
    shown = object;
    if (auto* p = dynamic_cast<AskAboutLights_class*>(object)) {
      // Neither the default of 16 nor a multiple of four, so the tests can tell an edited count
      // from an untouched one and see that it is handed on without rounding.
      p->LIGHTS_COUNT = 7;
      p->RENDER_TARGET = target;
    }
    return answer;
  }
  // Buttons are counted from 1 in the order they are listed: 1 is Ok, 2 is Cancel.
  int answer = 1;
  int32_t target = 0;
  BaseClass* shown = nullptr;
};

TEST(OcclusionDialog, OkMakesAModulateLayerOrKeepsTheCurrentOneCancelChangesNone) {
  model_test::SurfaceHost host;
  ModelHost* old = SetModelHost(&host);
  AnsweringShell shell;
  SetOptionsShell(&shell);
  PolyMesh& m = GetPolyMesh();
  m.NewLayer(true);  // the base layer
  const int32_t before = m.CurrentLayerID;
  const int32_t layers = m.Layers.GetAmount();

  int32_t type = -1, lights = -1, passes = -1;
  shell.answer = 2;  // Cancel
  // Type comes before the light count here, while BakeOcclusion takes the light count first; both
  // are int32_t, so the compiler does not notice a swap.
  EXPECT_FALSE(AskOcclusionParams(type, lights, passes));
  EXPECT_EQ(m.Layers.GetAmount(), layers);
  EXPECT_EQ(m.CurrentLayerID, before);
  EXPECT_EQ(OcclusionParams().LIGHTS_COUNT, 7) << "edited values are kept for the next time";
  // Fatal, because the next line reads the first entry.
  ASSERT_EQ(shell.dialogs.size(), 1u);
  EXPECT_EQ(shell.dialogs[0], "OCCLUSION_TOOL_WORKHINT|OCCLUSION_PARAMS|Ok,Cancel");
  // The dialog edits the shared parameter object itself and not a copy, which is why the 7
  // survives Cancel.
  EXPECT_EQ(shell.shown, &OcclusionParams());

  shell.answer = 1;
  shell.target = 0;
  EXPECT_TRUE(AskOcclusionParams(type, lights, passes));
  EXPECT_EQ(lights, 7);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(passes, 0);
  EXPECT_NE(m.CurrentLayerID, before);
  EXPECT_EQ(m.FindOrAddLayer(m.CurrentLayerID)->ColorOp, 1) << "modulate";
  const int32_t made = m.CurrentLayerID;

  shell.target = 1;
  EXPECT_TRUE(AskOcclusionParams(type, lights, passes));
  EXPECT_EQ(m.CurrentLayerID, made) << "the current layer stays the target";

  Enumerator* types = EnumeratorTable::Get("OCCLUSION_TYPE_ENUM");
  ASSERT_NE(types, nullptr);
  // Three dialogs have been shown by now; filling the enumerator at each showing would have left
  // more than three entries.
  EXPECT_EQ(types->GetAmount(), 3) << "filled once";
  EXPECT_EQ(types->GetValueByStr("SPHERE"), 1);
  EXPECT_EQ(EnumeratorTable::Get("RENDER_TARGET_ENUM")->GetValueByStr("RENDER_CURRENT_LAYER"), 1);

  // The mesh and the parameters are shared by later tests, and shell and host are locals of this
  // one, so contents are cleared and both pointers replaced before the function ends.
  m.Clear(false);
  OcclusionParams().Reset(nullptr);
  SetOptionsShell(nullptr);
  SetModelHost(old);
}

TEST(OcclusionTool, MenuCommandOnlyAndNeverCurrent) {
  OcclusionTool& t = OcclusionTool::Instance;
  EXPECT_EQ(FindToolByName("OcclusionTool"), &t);
  EXPECT_EQ(t.GetOrder(), 100000.0f);
  EXPECT_EQ(t.GetIcon().Index, 56);
  EXPECT_FALSE(t.IsAvailable());
  EXPECT_EQ(t.GetCommandCount(), 1);
  EXPECT_STREQ(t.GetCommandNameKey(0), "OCCLUSION_TOOL");
  EXPECT_STREQ(t.GetCommandHintKey(0), "OCCLUSION_TOOL_HINT");
  EXPECT_FALSE(t.OnKey('A'));
  AnsweringShell shell;
  // Cancel ends the command at the dialog, so no bake is started in this test.
  shell.answer = 2;
  SetOptionsShell(&shell);
  t.RunCommand(0);
  EXPECT_EQ(shell.dialogs.size(), 1u) << "the command opens the dialog";
  EXPECT_FALSE(t.IsActive());
  SetOptionsShell(nullptr);
  OcclusionParams().Reset(nullptr);

  // A new object shows the defaults themselves, independent of what the shared parameters went
  // through above.
  AskAboutLights_class fresh;
  EXPECT_EQ(fresh.OCCLUSION_TYPE, 2);
  EXPECT_EQ(fresh.RENDER_TARGET, 0);
  EXPECT_EQ(fresh.LIGHTS_COUNT, 16);
  EXPECT_EQ(fresh.POST_SMOOTHING, 0);
  EXPECT_STREQ(fresh.GetClassName(), "AskAboutLights_class");
}

}  // namespace
