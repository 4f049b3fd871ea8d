// Render-state, texture-matrix, lens-flare, fog, surface-cache, statistics and world-sprite nodes: their
// records (lengths, golden bytes, round trips through a node stream), what they ask of the render system
// and the sprite manager, the flare's placement and fade, and the fixed class list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "scene/CallLogRenderSystem.h"
#include "scene/FakeSpriteManager.h"
#include "SceneTestSupport.h"
#include "engine/NodeTestSupport.h"
#include "engine/ISpriteManager.h"
#include "engine_base/kLog.h"
#include "engine_base/kTimer.h"
#include "math/FakeCamera.h"
#include "math/ICamera.h"
#include "math/Frustum.h"
#include "math/Line3D.h"
#include "math/Vector4D.h"
#include "math/rsDraw.h"
#include "scene/Fog.h"
#include "scene/LensFlare.h"
#include "scene/RenderStateNodes.h"
#include "scene/SceneClassList.h"
#include "scene/SurfaceCache.h"
#include "scene/TextureMatrix.h"
#include "scene/WorldSprite.h"
#include "support/TestSupport.h"

namespace {

using scene_test::ClassPayload;

// Records the colour and matrix calls the nodes make.
class StateRecorder : public CallLogRenderSystem {
 public:
  // The %X form drops the 0x prefix and leading zeros, so 0x80FF0000 is logged as "80FF0000". The
  // expected call lists in the tests depend on this exact text.
  void SetTextureFactor(uint32_t c) override { Record("SetTextureFactor %X", c); }
  void SetColorConst(int c) override { Record("SetColorConst %X", static_cast<uint32_t>(c)); }
  // Only two of the sixteen entries are logged, m[0][0] and m[2][1]. A test that wants to see its
  // matrix here has to give those two entries values that differ from the identity's.
  void SetTextureTM(const Matrix4D& m, int stage) override {
    Record("SetTextureTM %d %g %g", stage, m.m[0][0], m.m[2][1]);
  }
};

using FlareCamera = PinnedPointCamera;

using CameraScope = ScopedCamera;

class SceneNodesTest : public ::testing::Test {
 protected:
  // The tests look classes up by name in the registry, so registration has to come before each
  // body. The call can be repeated for every test of the fixture.
  void SetUp() override { scene_test::RegisterClassesOnce(); }
};

TEST_F(SceneNodesTest, PayloadLengthsAfterTheNodePart) {
  SetTextureFactor factor;
  SetColorConst constant;
  LensFlare flare;
  LensFlareElement element;
  Fog fog;
  TextureMatrix texMatrix;
  SurfaceCache cache;
  StatManager stats;
  WorldSprite sprite;
  // The three characters of this name are the 3 in the expected sum for the sprite, which comes to
  // 86 bytes. A name of another length would change the record's length with it.
  sprite.GPName = "abc";
  const struct {
    SNode* node;
    size_t bytes;
  } cases[] = {{&factor, 4}, {&constant, 4}, {&flare, 24},    {&element, 12}, {&fog, 19},
               {&texMatrix, 48 + 4}, {&cache, 0}, {&stats, 0}, {&sprite, 48 + 14 + 4 + 3 + 4 + 12 + 1}};
  for (const auto& c : cases) EXPECT_EQ(ClassPayload(c.node).size(), c.bytes) << c.node->GetClassName();
}

// The six floats are given the values 1 to 6 in the expected record order, so a swap of two fields
// shows up as a swap of two numbers. Scale takes 5 and SunRadius 6; exchanging them would keep the
// length at 24 and break only the order.
TEST_F(SceneNodesTest, FlareRecordStoresScaleBeforeSunRadius) {
  LensFlare flare;
  flare.SunDir = Vector3D(1, 2, 3);
  flare.SunDistance = 4;
  flare.Scale = 5;
  flare.SunRadius = 6;
  const std::vector<unsigned char> payload = ClassPayload(&flare);
  ASSERT_EQ(payload.size(), 24u);
  float f[6];
  std::memcpy(f, payload.data(), sizeof f);
  EXPECT_EQ(std::vector<float>(f, f + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST_F(SceneNodesTest, FogRecordGoldenBytesAndExp2KeepsItsOwnValue) {
  Fog fog;
  fog.Color = 0x80102030;
  fog.Mode = Fog::ModeExp2;
  fog.RangeBased = true;
  // Switched off on purpose: the fog read back below is on again, which shows that the flag does
  // not travel with the record.
  fog.Enabled = false;
  const std::vector<unsigned char> payload = ClassPayload(&fog);
  // The colour is stored low byte first, so 0x80102030 begins the record as 30 20 10 80. The
  // comparison covers all 19 bytes, so a change to the order or width of a field fails here even
  // if writer and reader still agree with each other.
  const unsigned char golden[19] = {0x30, 0x20, 0x10, 0x80, 0, 0, 0x80, 0x3F, 0, 0, 0xC8, 0x42,
                                    0, 0, 0, 0x3F, 1, 3, 1};
  ASSERT_EQ(payload.size(), sizeof golden);
  EXPECT_EQ(std::memcmp(payload.data(), golden, sizeof golden), 0);

  fog.SetName("Haze");
  // The round trip goes through a whole node stream, not just the class payload, so the reader has
  // to create the right class before the cast can succeed.
  SNode* back = scene_test::ReadStream(scene_test::WriteStream(&fog));
  Fog* read = dynamic_cast<Fog*>(back);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Color, 0x80102030u);
  EXPECT_EQ(read->Mode, Fog::ModeExp2);
  EXPECT_TRUE(read->RangeBased);
  EXPECT_TRUE(read->Enabled);  // not stored: a loaded fog is on
  char text[32];
  // Reading and writing the mode as text goes through the registered member, the same route a
  // property editor or script would use, and acts on the loaded object.
  ClassMember* mode = GetClassRegistry()->GetPropertyMap("Fog")->FindMember("Mode");
  ASSERT_NE(mode, nullptr);
  ASSERT_TRUE(mode->ToString(read, text, sizeof text));
  EXPECT_STREQ(text, "Exp2");
  ASSERT_TRUE(mode->FromString(read, "Exp"));
  EXPECT_EQ(read->Mode, Fog::ModeExp);
}

TEST_F(SceneNodesTest, ATreeOfEveryClassSurvivesANodeStream) {
  TransformNode root;
  root.SetName("root");
  // The position in this list is also the child index used below: 0 is SetTextureFactor, 2 is
  // TextureMatrix and 9 is WorldSprite. Inserting a class in the middle shifts those indices.
  const char* classes[] = {"SetTextureFactor", "SetColorConst", "TextureMatrix", "LensFlare", "LensFlareElement",
                           "Fog", "SurfaceCache", "SurfaceCacheItem", "StatManager", "WorldSprite"};
  for (const char* c : classes) ASSERT_NE(root.AddNodeOfClass(c, c), nullptr) << c;
  dynamic_cast<SetTextureFactor*>(root.children[0])->Color = 0x11223344;
  dynamic_cast<TextureMatrix*>(root.children[2])->Stage = 3;
  auto* ws = dynamic_cast<WorldSprite*>(root.children[9]);
  ws->GPName = "units\\knight";
  ws->NDir = 8;
  ws->Pivot = Vector3D(1, 2, 3);
  ws->Animate = true;

  SNode* back = scene_test::ReadStream(scene_test::WriteStream(&root));
  ASSERT_NE(back, nullptr);
  // The count must be asserted before the loop, which indexes the loaded children by the length of
  // the class list.
  ASSERT_EQ(back->GetNChildren(), static_cast<int32_t>(std::size(classes)));
  for (size_t i = 0; i < std::size(classes); ++i)
    EXPECT_STREQ(back->children[i]->GetClassName(), classes[i]);
  EXPECT_EQ(dynamic_cast<SetTextureFactor*>(back->children[0])->Color, 0x11223344u);
  EXPECT_EQ(dynamic_cast<TextureMatrix*>(back->children[2])->Stage, 3);
  auto* wsBack = dynamic_cast<WorldSprite*>(back->children[9]);
  EXPECT_EQ(wsBack->GPName, "units\\knight");
  EXPECT_EQ(wsBack->NDir, 8);
  EXPECT_EQ(wsBack->Pivot.z, 3.0f);
  EXPECT_TRUE(wsBack->Animate);
  // The handle reads -1, the value that SetGPName also leaves to force a lookup, so a loaded
  // sprite finds its graphics anew by name.
  EXPECT_EQ(wsBack->GPHandle, -1);
}

TEST_F(SceneNodesTest, StateNodesSetTheirColourAndRenderNoChildren) {
  StateRecorder rs;
  scene_test::RenderSystemScope scope(&rs);
  SetTextureFactor factor;
  factor.Color = 0x80FF0000;
  // This child would log a SetTextureTM call if it were rendered. Its absence from the exact call
  // list below proves that the parent stops at its own state.
  TextureMatrix* below = new TextureMatrix;
  factor.LinkChild(below);
  factor.Render();
  SetColorConst constant;
  EXPECT_EQ(constant.Color, 0xFFFFFFFFu);  // a new node is opaque white
  constant.Render();
  EXPECT_EQ(rs.Calls, (std::vector<std::string>{"SetTextureFactor 80FF0000", "SetColorConst FFFFFFFF"}));
}

TEST_F(SceneNodesTest, TextureMatrixSetsItsStageBeforeItsChildren) {
  StateRecorder rs;
  scene_test::RenderSystemScope scope(&rs);
  TextureMatrix m;
  m.Stage = 1;
  // The logged entries are m[0][0] = 2 and m[2][1] = 0.5, which with stage 1 gives "SetTextureTM 1
  // 2 0.5". The other two changed entries are covered by the full comparison with LocalTM.
  Matrix4D uv = Matrix4D::identity;
  uv.m[0][0] = 2;
  uv.m[1][1] = 3;
  uv.m[2][0] = 0.25f;
  uv.m[2][1] = 0.5f;
  m.SetUVTransform(uv);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.LocalTM.m[r][c], uv.m[r][c]) << r << "," << c;
  SetColorConst* child = new SetColorConst;
  m.LinkChild(child);
  m.Render();
  // The order matters as much as the content: the stage's matrix has to be set before a child is
  // drawn, or the child would use the previous one.
  EXPECT_EQ(rs.Calls, (std::vector<std::string>{"SetTextureTM 1 2 0.5", "SetColorConst FFFFFFFF"}));
}

// The flare on an 800 x 600 viewport: the elements are placed along the line through the centre and faded
// by the sun's distance from it; a sun behind the viewer draws nothing and leaves the elements as they were.
TEST_F(SceneNodesTest, FlareElementsFollowTheSunAndFade) {
  StateRecorder rs;
  rs.Viewport = Rct(0, 0, 800, 600);
  scene_test::RenderSystemScope scope(&rs);
  FlareCamera camera;
  CameraScope cameraScope(&camera);
  LensFlare flare;
  flare.SunDir = Vector3D(0, 1, 0);
  auto* mirror = new LensFlareElement;
  // Position 1 mirrors the sun through the centre and -1 lies on the sun itself. With the centre
  // at x = 400 and the sun at 100, the first lands at 400 + 300 = 700 and the second at 100.
  mirror->Position = 1;
  mirror->Color = 0xC0112233;
  auto* sun = new LensFlareElement;
  sun->Position = -1;
  sun->Radius = 0.5f;
  flare.LinkChild(mirror);
  flare.LinkChild(sun);

  const struct {
    float sunX;
    float mirrorX, fade;
  } cases[] = {{400, 400, 1.0f}, {100, 700, 0.6f}, {-100, 900, 1.0f / 3.0f}};
  // The expected fades fit 1 - distance / 750: 300 pixels from the centre gives 0.6 and 500 gives
  // one third. Only alpha is scaled, so 0xC0 (192) becomes about 115 and 64, with a tolerance of 1
  // for rounding. The last case has the sun's centre outside the viewport, yet it is still drawn.
  for (const auto& c : cases) {
    camera.Screen = Vector4D(c.sunX, 300, 0.5f, 1);
    flare.Render();
    EXPECT_FLOAT_EQ(mirror->ScreenX, c.mirrorX) << c.sunX;
    EXPECT_FLOAT_EQ(mirror->ScreenY, 300) << c.sunX;
    EXPECT_FLOAT_EQ(sun->ScreenX, c.sunX) << c.sunX;
    EXPECT_NEAR(static_cast<float>(mirror->DrawColor >> 24), 0xC0 * c.fade, 1.0f) << c.sunX;
    EXPECT_EQ(mirror->DrawColor & 0xFFFFFF, 0x112233u);
  }
  EXPECT_EQ(sun->Size, 64.0f);  // radius 0.5 under the default scale
  EXPECT_FALSE(LensFlareDrawing);

  // The camera now looks opposite to SunDir. The screen point is set to the centre, which would
  // move the mirror element to 400 if the flare were drawn, so the 900 left from the last case
  // shows that nothing was updated.
  camera.Dir = Vector3D(0, -1, 0);  // the sun behind the viewer
  camera.Screen = Vector4D(400, 300, 0.5f, 1);
  flare.Render();
  EXPECT_FLOAT_EQ(mirror->ScreenX, 900);
  // Off screen: the test square does not reach the viewport.
  camera.Dir = Vector3D(0, 1, 0);
  // At -200 the mirror element would move to 1000 if it were placed. The earlier sun at -100 was
  // still accepted, so the limit lies between the two.
  camera.Screen = Vector4D(-200, 300, 0.5f, 1);
  flare.Render();
  EXPECT_FLOAT_EQ(mirror->ScreenX, 900);
}

TEST_F(SceneNodesTest, CreateSampleAppendsShaderTexturesAndElements) {
  LensFlare flare;
  flare.SetName("Sun");
  flare.CreateSample();
  // Children 1, 3, 5 and so on are textures, and 2, 4, 6 up to 14 are elements. The count is
  // asserted first because the checks below index into the list.
  ASSERT_EQ(flare.GetNChildren(), 15);  // the shader, then seven texture and element pairs
  EXPECT_STREQ(flare.children[0]->GetClassName(), "Shader");
  EXPECT_EQ(flare.children[1]->name, "flares\\flare3.dds");
  EXPECT_EQ(flare.children[2]->name, "Sun_2");
  auto* glow = dynamic_cast<LensFlareElement*>(flare.children[14]);
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->Color, 0xFFFFFFFFu);
  EXPECT_EQ(glow->Position, -1.0f);
  // Stops before child 14, the white glow checked above, leaving six elements. Each has full alpha
  // and no colour channel below 165, so the test sets bounds on the tints without fixing exact
  // colours.
  for (int i = 2; i < 14; i += 2) {
    auto* e = dynamic_cast<LensFlareElement*>(flare.children[i]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Color >> 24, 0xFFu);
    for (int shift = 0; shift < 24; shift += 8) EXPECT_GE((e->Color >> shift) & 0xFF, 165u);
  }
  // A second call adds another fifteen children and does not replace the first set.
  flare.CreateSample();
  EXPECT_EQ(flare.GetNChildren(), 30);
}

TEST_F(SceneNodesTest, EverySurfaceCacheSettingReleasesTheChildren) {
  PropertyMap* members = GetClassRegistry()->GetPropertyMap("SurfaceCache");
  ASSERT_NE(members, nullptr);
  const struct {
    const char* member;
    const char* value;
  } cases[] = {{"NumSurfaces", "0"}, {"SurfaceSide", "256"}, {"ColorFormat", "ARGB4444"},
               {"RenderTarget", "false"}, {"MemoryPool", "Video Memory"}};
  for (const auto& c : cases) {
    // A fresh cache with two children for each case, so that the zero below is the work of this
    // one setting and not of an earlier one.
    SurfaceCache cache;
    cache.AddNodeOfClass("SurfaceCacheItem", "a");
    cache.AddNodeOfClass("SurfaceCacheItem", "b");
    ClassMember* m = members->FindMember(c.member);
    ASSERT_NE(m, nullptr) << c.member;
    EXPECT_TRUE(m->FromString(&cache, c.value)) << c.member;  // even the value it already has
    EXPECT_EQ(cache.GetNChildren(), 0) << c.member;
  }
  PropertyMap* item = GetClassRegistry()->GetPropertyMap("SurfaceCacheItem");
  // The side steps through the powers of two up to 65536; other numbers are taken as they are and have no
  // name.
  SurfaceCache cache;
  ClassMember* side = members->FindMember("SurfaceSide");
  EXPECT_STREQ(side->typeName.c_str(), "enum_PowerOfTwo");
  EXPECT_STREQ(members->FindMember("MemoryPool")->typeName.c_str(), "enum_Memory Pool");
  ASSERT_TRUE(side->FromString(&cache, "32768"));
  EXPECT_TRUE(side->Increment(&cache));
  EXPECT_EQ(cache.SurfaceSide, PowerOfTwo::P65536);
  EXPECT_FALSE(side->Increment(&cache));
  ASSERT_TRUE(side->FromString(&cache, "100"));
  EXPECT_EQ(static_cast<int32_t>(cache.SurfaceSide), 100);
  char text[16];
  EXPECT_FALSE(side->ToString(&cache, text, sizeof text));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->FindMember("Stage"), nullptr);  // only the node members
  EXPECT_NE(item->FindMember("Name"), nullptr);
}

// The time that the replaced counter reports, in ticks. The test moves it by hand, so no real time
// is involved.
int64_t g_Counter = 0;
bool Counter(int64_t* v) {
  *v = g_Counter;
  return true;
}
// 1000 ticks per second makes one tick a millisecond.
bool Frequency(int64_t* v) {
  *v = 1000;
  return true;
}

TEST_F(SceneNodesTest, StatManagersShareOneTimer) {
  // The replacement source must be in place before the first render, which starts the shared timer
  // from it.
  Timer::SetCounterSource(&Counter, &Frequency);
  StatManager a, b;
  g_Counter = 0;
  a.Render();  // the first render starts the shared timer
  g_Counter = 20;
  a.Render();
  EXPECT_NEAR(a.LastRate, 50.0f, 1e-3f);
  g_Counter = 30;
  // This is b's first render, yet it measures from a's render at 20: 10 ms gives a rate of 100.
  // With a timer of its own, b would have had nothing to measure from.
  b.Render();  // 10 ms after the other node's render
  EXPECT_NEAR(b.LastRate, 100.0f, 1e-3f);
  // With zero elapsed time the rate is 0 instead of the result of a division by zero.
  b.Render();  // no time passed
  EXPECT_EQ(b.LastRate, 0.0f);
  // Takes the test's functions out of the process-wide timer again, so that later tests do not
  // read g_Counter.
  Timer::SetCounterSource(nullptr, nullptr);
}

TEST_F(SceneNodesTest, WorldSpriteNamesLoseTheirExtensionAndForceALookup) {
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {{"folder\\name.ext", "folder\\name"}, {"plain", "plain"}, {"a.b.c", "a.b"}, {"", ""}};
  for (const auto& c : cases) {
    WorldSprite s;
    // Any value other than -1 would do: it shows that setting a name discards the old handle, even
    // when the name is empty.
    s.GPHandle = 3;
    s.SetGPName(c.given);
    EXPECT_EQ(s.GPName, c.stored) << c.given;
    EXPECT_EQ(s.GPHandle, -1) << c.given;
  }
  WorldSprite s;
  s.SetGPName("keep");
  // A null name leaves the stored one alone, unlike the empty string above, which replaces it.
  s.SetGPName(nullptr);
  EXPECT_EQ(s.GPName, "keep");
  const std::string longName(400, 'x');
  s.SetGPName(longName.c_str());
  // Longer names are cut to 259 characters without an error.
  EXPECT_EQ(s.GPName.size(), 259u);
}

TEST_F(SceneNodesTest, WorldSpriteDrawsTheFrameOfItsDirectionMirroredWhenNegative) {
  scene_test::FakeSprites sprites;
  scene_test::SpriteScope scope(&sprites);
  StateRecorder rs;
  scene_test::RenderSystemScope rsScope(&rs);
  FlareCamera camera;
  CameraScope cameraScope(&camera);
  // The world matrix stack is shared between tests, so it is reset before the card's placement is
  // checked.
  ResetWorldTMStack(nullptr);

  WorldSprite s;
  s.SetGPName("knight");
  s.NDir = 16;
  s.AnimFrame = 3;
  s.Dir = -5;
  s.Render();  // the card: the direction is kept
  ASSERT_FALSE(sprites.Calls.empty());
  // The frame is AnimFrame * NDir plus the size of the direction: 3 * 16 + 5 = 53. The sign of Dir
  // does not enter the frame number.
  EXPECT_EQ(sprites.Calls.back(), "DrawFrame 7 53");
  EXPECT_EQ(s.MaxH, 20.0f);
  EXPECT_EQ(s.MaxHalfW, 5.0f);
  // The card is tilted by 60 degrees about X and placed at the node.
  EXPECT_NEAR(sprites.LastMatrix.m[1][1], 0.5f, 1e-5f);
  EXPECT_NEAR(sprites.LastMatrix.m[1][2], -0.8660254f, 1e-5f);

  // A billboard facing a camera straight behind the node's -x side chooses a negative direction: its side
  // axis is mirrored.
  s.Billboard = true;
  s.HalfCircle = true;
  s.LocalTM = Matrix4D::identity;
  s.LocalTM.m[3][0] = 5;  // the camera at the origin sees the node from its -x side
  // The small offset keeps the line of sight off the x axis, so the sign of the chosen direction
  // does not hang on an exact zero.
  s.LocalTM.m[3][1] = 0.01f;
  s.Render();
  EXPECT_LT(s.Dir, 0);
  EXPECT_LT(sprites.LastMatrix.m[0][0], 0.0f);
  // Dir is chosen by the render, so the expected frame is computed from the result; the test fixes
  // the sign and the formula but not the exact direction.
  EXPECT_EQ(sprites.Calls.back(), "DrawFrame 7 " + std::to_string(3 * 16 + std::abs(s.Dir)));
}

TEST_F(SceneNodesTest, AnimFrameWrapsByTheFramesOfOneDirection) {
  scene_test::FakeSprites sprites;
  scene_test::SpriteScope scope(&sprites);
  const struct {
    int frames, nDir, set, expected;
  } cases[] = {
      {64, 16, 5, 1},    // four frames per direction
      {8, 16, 5, 0},     // fewer frames than directions: unchanged
      {10, 0, 13, 3},    // no directions counts as one
      {10, -4, 13, 3},   // nor does a negative count divide
  };
  for (const auto& c : cases) {
    // Must be set before SetAnimFrame, which takes the wrap length from the sprite's frame count:
    // 64 / 16 = 4 frames per direction, and 5 wraps to 1. For 8 / 16 the quotient is 0, and the
    // frame stays at its initial 0.
    sprites.Frames = c.frames;
    WorldSprite s;
    s.SetGPName("anim");
    s.NDir = c.nDir;
    s.SetAnimFrame(c.set);
    EXPECT_EQ(s.AnimFrame, c.expected) << c.frames << "/" << c.nDir;
  }
}

// Counts the places where the text occurs. The search resumes one character after each hit, so
// overlapping matches count too.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(SceneNodesTest, TheClassListCreatesByNameAndTagAndRefusesEachOnceOnASecondRun) {
  int count = 0;
  const char* const* names = SceneClassNames(&count);
  ASSERT_EQ(count, 73);
  std::vector<std::string> offered;
  for (int i = 0; i < count; ++i) {
    // Names in the list that are not offered are skipped without a failure, so the loop alone
    // would not notice a class that dropped out.
    if (!OfferedSceneClass(names[i])) continue;
    offered.push_back(names[i]);
    SClassCreator byName = GetClassRegistry()->CreatorByName(names[i]);
    ASSERT_NE(byName, nullptr) << names[i];
    IReflected* made = byName();
    EXPECT_STREQ(made->GetClassName(), names[i]);
    const uint32_t tag = made->GetClassID();
    EXPECT_NE(tag, 0u) << names[i];
    // The tag must lead back to the same creator as the name. Two offered classes with different
    // creators sharing one tag would fail here for one of them.
    EXPECT_EQ(GetClassRegistry()->CreatorById(tag), byName) << names[i];
    delete made;
  }
  // Closes the gap left by the skip above: these classes must be offered, not merely listed.
  for (const char* mine : {"SetTextureFactor", "SetColorConst", "TextureMatrix", "LensFlare", "LensFlareElement",
                           "Fog", "WorldSprite", "SurfaceCache", "SurfaceCacheItem", "StatManager", "Transform2D"})
    EXPECT_NE(OfferedSceneClass(mine), nullptr) << mine;

  const int before = GetClassRegistry()->GetNClasses();
  // The capture must begin before the second registration, whose messages are the evidence. SetUp
  // has already registered the classes, so each one should now be refused and the class count stay
  // as it was.
  node_test::CapturedLog log;
  ForceLinkSceneClasses();
  EXPECT_EQ(GetClassRegistry()->GetNClasses(), before);
  const std::string text = log.Text();
  // The words around the name keep "LensFlare" from matching the message for "LensFlareElement".
  // Exactly one message per class also rules out a name that is registered twice in a single run.
  for (const std::string& name : offered)
    EXPECT_EQ(Count(text, "Class " + name + " has already been registered."), 1u) << name;
}

}  // namespace
