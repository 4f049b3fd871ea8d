// The effect editor without a device, over a stand-in effect manager and the test clock: firing presets
// and the flight of a shot, pausing, Scroll Lock, the danger colour, the cameras, the heading, the keys,
// the instance path the editor plays under, Reset and KillAutoUpdate, and its reflected members.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editors/EffectEditor.h"
#include "editors/FakeEffectManager.h"
#include "engine/kClassRegistry.h"
#include "math/Matrix3D.h"
#include "particles/PEmitter.h"
#include "editors/EffectClasses.h"
#include "particles/ParticleLibrary.h"
#include "platform/win/KeyState.h"
#include "platform/win/Time.h"
#include "engine_root/SceneLibrary.h"

namespace {


// Runs an EffectEditor against a fake effect manager and a frozen clock. A test calls an editor
// command or key handler, moves time with Advance and calls Render so the editor works out the
// frame, then compares the editor's state with the calls, transforms and paths the fake recorded.
// Elapsed time therefore depends on the test alone. The clock and the Scroll Lock key outlive a
// single test, so TearDown resets both. The fake is declared before the editor, so it is built
// first and destroyed last.
class EffectEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterEffectClassesOnce();
    // Only the tests' advances move the clock, whatever the machine's load.
    platform::ResetTestClock();
    platform::FreezeTestClock();
    editor.LockFPS = false;
    editor.ShowBackdrop = false;
  }
  void TearDown() override {
    platform::SetKeyDown(VK_SCROLL, false);
    platform::ResetTestClock();
  }
  // A burst emitter as the effect, with an emitter below it.
  PEmitter* AddEffect() {
    auto* effect = new PBurstEmitter;
    effect->SetName("Burst");
    // Set on both emitters so that KillAutoUpdate has a flag to clear at two levels of the tree.
    effect->SetEmitterFlag(EMITTER_AUTO_UPDATE, true);
    auto* sub = new PConstEmitter;
    sub->SetEmitterFlag(EMITTER_AUTO_UPDATE, true);
    effect->LinkChild(sub);
    editor.TreeRoot.LinkChild(effect);
    // This frame runs before a test takes its baseline, so calls made here must not be counted as
    // the test's own; tests compare against a count taken later or clear the record first.
    editor.Render();
    return effect;
  }
  // The test clock moves in whole milliseconds, so 2.6 s becomes 2600. Rounding keeps a product
  // that lands just below a whole number from losing a millisecond.
  void Advance(float seconds) { platform::AdvanceTestClock(DWORD(std::lround(seconds * 1000.0f))); }

  ScopedFakeEffectManager iem;
  EffectEditor editor;
};

TEST_F(EffectEditorTest, FireModePresets) {
  struct Case {
    EffectFireMode mode;
    float time, velocity, angle, height, gravity;
  };
  const Case cases[] = {{EFM_GroundMove, 500.0f, 50.0f, 0.0f, 30.0f, 0.0f},
                        {EFM_Parabolic, 5.0f, 200.0f, 0.7853982f, 30.0f, 100.0f}};
  for (const Case& c : cases) {
    // No preset uses -1, so a field that SetFireMode failed to write would show up in the checks
    // below.
    editor.ShotTime = editor.ShotVelocity = editor.ShotAhgle = editor.ShotHeight = editor.ShotGravity = -1.0f;
    editor.SetFireMode(c.mode);
    EXPECT_EQ(editor.FireMode, c.mode);
    EXPECT_FLOAT_EQ(editor.ShotTime, c.time);
    EXPECT_FLOAT_EQ(editor.ShotVelocity, c.velocity);
    EXPECT_FLOAT_EQ(editor.ShotAhgle, c.angle);
    EXPECT_FLOAT_EQ(editor.ShotHeight, c.height);
    EXPECT_FLOAT_EQ(editor.ShotGravity, c.gravity);
  }
  // Another value is stored and changes nothing else; through the member, the name works too.
  editor.SetFireMode(EffectFireMode(7));
  EXPECT_EQ(int(editor.FireMode), 7);
  // The 5 seconds are left over from the parabolic preset, the last case of the loop.
  EXPECT_FLOAT_EQ(editor.ShotTime, 5.0f);
  PropertyMap map;
  editor.Expose(&map);
  // Writing the member by reflection must apply the preset as SetFireMode does, not merely store
  // the value: the shot time goes from 5 to 500.
  ASSERT_TRUE(map.FindMember("FireMode")->FromString(&editor, "GroundMove"));
  EXPECT_FLOAT_EQ(editor.ShotTime, 500.0f);
}

TEST_F(EffectEditorTest, DangerColourByParticleArea) {
  struct Case {
    int32_t area;
    uint32_t colour;
  };
  // The upper limits are inclusive: 10000 is still white and 10001 turns green, 100000 is green
  // and 100001 yellow, 1000000 is yellow and 1000001 red. The colours are written as alpha, red,
  // green, blue.
  const Case cases[] = {{0, 0xFFFFFFFF},          {10000, 0xFFFFFFFF},        {10001, 0xFF00FF00},
                        {100000, 0xFF00FF00},     {100001, 0xFFFFFF00},       {1000000, 0xFFFFFF00},
                        {1000001, 0xFFFF0000}};
  for (const Case& c : cases) {
    // Areas of this size are exact in a float, so the conversion cannot push a value across a
    // limit.
    iem.fake.Coverage = float(c.area);
    EXPECT_EQ(editor.GetDangerColor(), c.colour) << c.area;
  }
}

TEST_F(EffectEditorTest, CamerasFrameTheGroundFromAbove) {
  editor.ResetCameras();
  const Vector3D p = editor.EditorCamera.GetPos();
  EXPECT_NEAR(p.x, 0.0f, 0.01f);
  EXPECT_NEAR(p.y, 869.1f, 0.1f);
  EXPECT_NEAR(p.z, 1585.4f, 0.1f);
  EXPECT_NEAR(editor.EditorCamera.GetZNear(), 50.0f, 1e-3f);
  // Read back from the projection matrix, where single precision blurs a far plane this distant.
  EXPECT_NEAR(editor.EditorCamera.GetZFar(), 1688284.0f, 1688284.0f * 0.0025f);
  // The direction has unit length (0.25 + 0.75 = 1) and points 60 degrees below the horizontal.
  // From a height of 1585.4 it meets the ground after about 1831 units, at y near 869.1 - 915.3 =
  // -46.
  const Vector3D d = editor.EditorCamera.GetDir();
  EXPECT_NEAR(d.y, -0.5f, 1e-4f);
  EXPECT_NEAR(d.z, -0.8660254f, 1e-4f);
  const Vector3D q = editor.LowPerspCamera.GetPos();
  EXPECT_NEAR(q.y, 2500.0f, 0.01f);
  EXPECT_NEAR(q.z, 1600.0f, 0.01f);
  EXPECT_NEAR(editor.LowPerspCamera.GetZNear(), 1200.0f, 1e-2f);
  EXPECT_NEAR(editor.LowPerspCamera.GetZFar(), 10400.0f, 1e-1f);
}

TEST_F(EffectEditorTest, HeadingTurnsAboutZKeepingScaleAndPosition) {
  editor.EffectTransform = Matrix4D(Vector3D(2.0f), Vector3D::oZ, 0.0f, Vector3D(10, 20, 30));
  editor.SetDirAngle(90.0f);
  const Matrix4D& m = editor.EffectTransform;
  EXPECT_NEAR(m.m[0][0], 0.0f, 1e-5f);
  // A quarter turn moves the scale of 2 from the diagonal to these two cells. The absolute values
  // leave the sense of the rotation unchecked.
  EXPECT_NEAR(std::fabs(m.m[0][1]), 2.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(m.m[1][0]), 2.0f, 1e-5f);
  EXPECT_NEAR(m.m[2][2], 2.0f, 1e-5f);
  // Compared exactly, because the position should be carried over unchanged and not recomputed by
  // the turn.
  EXPECT_EQ(m.getTranslation().x, 10.0f);
  EXPECT_EQ(m.getTranslation().y, 20.0f);
  EXPECT_EQ(m.getTranslation().z, 30.0f);
  EXPECT_EQ(editor.DirAngle, 90.0f);
}

TEST_F(EffectEditorTest, AGroundShotMovesAlongXAndKeepsTheEffectsY) {
  AddEffect();
  editor.EffectTransform.setTranslation(Vector3D(0, 40, 0));
  editor.SetFireMode(EFM_GroundMove);
  editor.Fire();
  EXPECT_EQ(editor.Firing(), 1.0f);
  Advance(2.0f);
  editor.Render();
  const Vector3D at = editor.FrameTransform().getTranslation();
  // The preset speed of 50 over 2 seconds gives 100. The y of 40 comes from the effect's own
  // transform, and z stays 0 although the preset sets a shot height of 30.
  EXPECT_NEAR(at.x, 100.0f, 0.05f);
  EXPECT_NEAR(at.y, 40.0f, 1e-4f);
  EXPECT_NEAR(at.z, 0.0f, 1e-4f);
  // The manager must be handed the moved transform, not the resting one.
  EXPECT_NEAR(iem.fake.Transform.getTranslation().x, 100.0f, 0.05f);
}

TEST_F(EffectEditorTest, AParabolicShotEndsAfterItsTimeAndTheEffectReturns) {
  AddEffect();
  // No mode is chosen here: a new editor already fires the parabolic preset, whose numbers the
  // checks use.
  editor.Fire();
  Advance(2.5f);
  editor.Render();
  // Half way: at the top of the arc, flying level.
  EXPECT_NEAR(editor.FrameTransform().getTranslation().x, 200.0f * std::cos(0.7853982f) * 2.5f, 0.1f);
  EXPECT_GT(editor.FrameTransform().getTranslation().z, 0.0f);
  const int32_t kills = iem.fake.CountOf("Kill");
  // This brings the total to 5.1 seconds, just past the shot time of 5, so the next frame ends the
  // shot and kills the instance once.
  Advance(2.6f);
  editor.Render();
  EXPECT_EQ(editor.Firing(), 0.0f);
  EXPECT_EQ(iem.fake.CountOf("Kill"), kills + 1);
  // The return to the resting transform is checked after a further frame, not in the one that
  // ended the shot.
  editor.Render();
  EXPECT_TRUE(editor.FrameTransform().equal(editor.EffectTransform));
}

TEST_F(EffectEditorTest, PauseFreezesAShotAndResumesItWhereItStopped) {
  AddEffect();
  editor.SetFireMode(EFM_GroundMove);
  editor.Fire();
  Advance(1.0f);
  editor.Render();
  // Pause is a toggle: this call stops the shot and the manager, and the second call below resumes
  // them.
  editor.Pause();
  EXPECT_TRUE(iem.fake.Paused);
  Advance(3.0f);
  editor.Render();
  EXPECT_NEAR(editor.ShotElapsed(), 1.0f, 0.01f);
  editor.Pause();
  EXPECT_FALSE(iem.fake.Paused);
  Advance(1.0f);
  editor.Render();
  EXPECT_NEAR(editor.ShotElapsed(), 2.0f, 0.01f);
  // Only the running seconds count: 1 before the pause and 1 after it make 2, and 2 * 50 = 100.
  // Counting the 3 paused seconds would give 250.
  EXPECT_NEAR(editor.FrameTransform().getTranslation().x, 100.0f, 0.5f);
}

TEST_F(EffectEditorTest, ScrollLockFreezesTheTransformButNotTheTarget) {
  AddEffect();
  editor.EffectTransform.setTranslation(Vector3D(5, 0, 0));
  editor.Render();
  EXPECT_EQ(iem.fake.Transform.getTranslation().x, 5.0f);
  // Taken after the unlocked frame, so it shows whether the locked frame spawns anything.
  const int32_t spawns = iem.fake.CountOf("Spawn");
  platform::SetKeyDown(VK_SCROLL, true);
  editor.EffectTransform.setTranslation(Vector3D(50, 0, 0));
  editor.TargetTransform.setTranslation(Vector3D(1, 2, 3));
  editor.Render();
  EXPECT_EQ(iem.fake.Transform.getTranslation().x, 5.0f);
  EXPECT_EQ(iem.fake.CountOf("Spawn"), spawns);
  EXPECT_EQ(iem.fake.Target.z, 3.0f);
  // Equal totals mean the locked frame was still updated: Scroll Lock holds the effect's transform
  // but does not stop the simulation.
  EXPECT_EQ(iem.fake.CountOf("Update"), iem.fake.CountOf("EndFrame"));
  platform::SetKeyDown(VK_SCROLL, false);
  editor.Render();
  // The move made under the lock is not lost; the first frame after release hands it over.
  EXPECT_EQ(iem.fake.Transform.getTranslation().x, 50.0f);
}

TEST_F(EffectEditorTest, PlaysUnderItsOwnPathKeyedByTheNodeHandle) {
  PEmitter* effect = AddEffect();
  // Drops whatever was recorded while AddEffect rendered, leaving only the path of the Play below.
  iem.fake.SpawnPaths.clear();
  editor.Play();
  ASSERT_EQ(iem.fake.SpawnPaths.size(), 1u);
  // The path has two entries, a fixed key and then the node's id. The casts are needed because the
  // list holds signed 32-bit values.
  const std::vector<int32_t> expected = {int32_t(0xFF7AFF7A), int32_t(effect->id)};
  EXPECT_EQ(iem.fake.SpawnPaths[0], expected);
  // The path is in force only during the spawn; entries left on it would become part of later
  // spawns' paths.
  EXPECT_EQ(GetInstancePath()->count, 0);
  EXPECT_EQ(editor.Instance(), iem.fake.Calls.back().handle);
}

TEST_F(EffectEditorTest, ResetEmptiesTheTreeAndTheManager) {
  AddEffect();
  editor.EffectFile = "fire.c2m";
  editor.Play();
  EXPECT_TRUE(editor.IsEffectLoaded());
  editor.Reset();
  EXPECT_FALSE(editor.IsEffectLoaded());
  // -1 is the handle that stands for no instance.
  EXPECT_EQ(editor.Instance(), -1);
  EXPECT_EQ(editor.CurrentEffect(), nullptr);
  EXPECT_TRUE(editor.EffectFile.empty());
  EXPECT_EQ(iem.fake.Clears, 1);
  // Nothing left to play: Play spawns nothing, the frame still ends the manager's frame.
  const int32_t spawns = iem.fake.CountOf("Spawn");
  editor.Play();
  editor.Render();
  EXPECT_EQ(iem.fake.CountOf("Spawn"), spawns);
  EXPECT_EQ(iem.fake.Calls.back().name, "EndFrame");
}

TEST_F(EffectEditorTest, KillAutoUpdateClearsTheFlagOfEveryEmitter) {
  PEmitter* effect = AddEffect();
  // The cast holds because AddEffect links an emitter as the first child. Checking it as well
  // shows that the command reaches below the root effect.
  auto* sub = static_cast<PEmitter*>(effect->children[0]);
  editor.KillAutoUpdate();
  EXPECT_FALSE(effect->HasFlag(EMITTER_AUTO_UPDATE));
  EXPECT_FALSE(sub->HasFlag(EMITTER_AUTO_UPDATE));
}

TEST_F(EffectEditorTest, KeysChooseBackdropsFireAndPlay) {
  AddEffect();
  editor.OnKeyDown(0x72, 0);  // F3
  // Backdrop indices start at 0, so F3 selects 2. F6 selects nothing and must leave that choice
  // alone.
  EXPECT_EQ(editor.BackdropIndex(), 2);
  editor.OnKeyDown(0x75, 0);  // F6
  EXPECT_EQ(editor.BackdropIndex(), 2);
  editor.OnKeyDown('Z', 0);
  EXPECT_TRUE(editor.LowPersp);
  editor.OnKeyDown('W', 0);
  EXPECT_EQ(editor.EffectMover.Target, &editor.EffectTransform);
  // W shows the mover on the effect and must hide the scaler, so the two do not act on the effect
  // together.
  EXPECT_FALSE(editor.EffectScaler.IsVisible());
  editor.OnKeyDown('T', 0);
  EXPECT_EQ(editor.TargetMover.Target, &editor.TargetTransform);
  editor.OnKeyDown('Q', 0);
  EXPECT_FALSE(editor.EffectMover.IsVisible() || editor.TargetMover.IsVisible() || editor.EffectScaler.IsVisible());
  const int32_t spawns = iem.fake.CountOf("Spawn");
  // Space arrives as a character and Enter (0x0D) as a key, so they go through different handlers.
  // Both return false here even though they act.
  EXPECT_FALSE(editor.OnChar(' ', 0));
  EXPECT_EQ(iem.fake.CountOf("Spawn"), spawns + 1);
  EXPECT_FALSE(editor.OnKeyDown(0x0D, 0));
  EXPECT_EQ(editor.Firing(), 1.0f);
}

TEST_F(EffectEditorTest, MembersInTheirOrder) {
  PropertyMap map;
  editor.Expose(&map);
  const char* const names[] = {
      "AlphaFactor", "IntensityFactor", "ShotTime", "ShotVelocity", "ShotAhgle", "ShotHeight", "ShotGravity",
      "FireMode", "Fire", "ResetCameras", "ShowBackdrop", "ShowGrid", "InvertMouse", "SaveTextures", "Camera",
      "NumEmitters", "NumParticles", "ParticleArea", "DangerColor", "IsEffectLoaded", "LowPersp", "LockFPS",
      "CurEffectTimeRatio", "DumpSide", "DumpFPS", "DumpSetupMode", "DumpSequence", "KillAutoUpdate",
      "TotalTime", "DirAngle", "CurrentTime", "PlayRate", "EffectFile", "Reset", "Load", "Save", "SaveAs",
      "Play", "Pause", "Stop"};
  // This must stop the test on a mismatch, because the loop below indexes names by the map's
  // count.
  ASSERT_EQ(map.GetNMembers(), int32_t(std::size(names)));
  for (int32_t i = 0; i < map.GetNMembers(); ++i) EXPECT_EQ(map.GetMember(i)->name, names[i]) << i;
  struct ReadOnly {
    const char* name;
    bool readOnly;
  };
  const ReadOnly access[] = {{"NumParticles", true}, {"DangerColor", true},       {"EffectFile", true},
                             {"TotalTime", true},    {"CurEffectTimeRatio", false}, {"PlayRate", false},
                             {"FireMode", false}};
  // A sample of both kinds: values the editor only reports are read-only, while settings can be
  // written.
  for (const ReadOnly& a : access) EXPECT_EQ(map.FindMember(a.name)->readOnly != 0, a.readOnly) << a.name;
  EXPECT_EQ(map.FindMember("FireMode")->typeName, "enum_EffectFireMode");
  EXPECT_EQ(map.FindMember("DangerColor")->typeName, "DWORD");
  EXPECT_TRUE(map.FindMember("PlayRate")->FromString(&editor, "2"));
  // Setting the member must reach the manager, since it is the manager's time scale that changes
  // here.
  EXPECT_EQ(iem.fake.TimeScale, 2.0f);
  // "InvertMouse" sets the navigation's inversion switch too.
  EXPECT_TRUE(map.FindMember("InvertMouse")->FromString(&editor, "true"));
  EXPECT_TRUE(editor.InvertMouse && editor.Navigation.Invert);
  EXPECT_TRUE(map.FindMember("InvertMouse")->FromString(&editor, "false"));
  EXPECT_FALSE(editor.InvertMouse || editor.Navigation.Invert);
}

}  // namespace
