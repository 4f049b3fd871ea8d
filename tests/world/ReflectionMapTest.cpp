// The reflection map node on a recording render system: its defaults and members, the pass (mirrored view,
// backdrop, clip planes on during the pass and off after it, mirrored objects drawn once and dropped, the
// receivers' matrix projection x bias), what stops a pass, its node record ("REFL") read back and refused
// when damaged, and the default scene's "Frame" node that IRMap points at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "engine_root/Camera.h"
#include "engine/NodeStream.h"
#include "engine/NodeTestSupport.h"
#include "engine_root/Root.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kStream.h"
#include "math/rsDraw.h"
#include "scene/SceneClassList.h"
#include "engine_root/SceneLibrary.h"
#include "world/ReflectionMap.h"
#include "world/WorldTestSupport.h"

namespace {

using world_test::RecordingRenderSystem;

struct CurrentCamera {
  PerspCamera camera;
  ICamera* previous = GetCurrentCamera();
  CurrentCamera() {
    camera.SetPos(Vector3D(0, -300, 100));
    SetCurrentCamera(&camera);
  }
  ~CurrentCamera() { SetCurrentCamera(previous); }
};

class ReflectionMapTest : public ::testing::Test {
 protected:
  RecordingRenderSystem rs;
  world_test::UseRenderSystem use{&rs};
  world_test::RecordingModelCache cache;
  world_test::UseModelCache useCache{&cache};
};

TEST_F(ReflectionMapTest, NewNodeHasItsDefaultsAndMembers) {
  ReflectionMap map;
  EXPECT_EQ(map.Side(), 512);
  EXPECT_EQ(map.BackdropGridNodes(), 8);
  EXPECT_FALSE(map.UsesDepthBuffer());
  EXPECT_FALSE(map.RendersReflection());
  EXPECT_FALSE(map.RendersBackdrop());
  EXPECT_FALSE(map.TargetsCreated());
  Plane p;
  map.GetPlane(p);
  EXPECT_EQ(std::memcmp(&p, &Plane::xOy, sizeof(Plane)), 0);
  EXPECT_EQ(map.GetTexture(), -1);
  EXPECT_STREQ(map.GetClassName(), "ReflectionMap");
  EXPECT_EQ(map.GetClassID(), MakeClassTag("REFL"));
}

TEST_F(ReflectionMapTest, AddObjectCopiesMatrixAndOwnersAndIgnoresNull) {
  ReflectionMap map;
  map.AddObject(3, nullptr);
  EXPECT_TRUE(map.Objects().empty());
  Matrix4D at = Matrix4D::identity;
  at.translation(1, 2, 3);
  PushInstanceID(12);
  map.AddObject(3, &at);
  PopInstanceID();
  at.translation(9, 9, 9);
  ASSERT_EQ(map.Objects().size(), 1u);
  EXPECT_FLOAT_EQ(map.Objects()[0].world.m[3][2], 3.0f);
  EXPECT_EQ(map.Objects()[0].path.count, 1);
  EXPECT_EQ(map.Objects()[0].path.ids[0], 12);
}

TEST_F(ReflectionMapTest, PassMirrorsTheViewClipsAtThePlaneAndHandsOutProjectionTimesBias) {
  CurrentCamera camera;
  ReflectionMap map;
  Matrix4D view = Matrix4D::identity;
  view.translation(0, 0, 50);
  rs.SetViewTM(view);
  Matrix4D proj(1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.001f, 1, 0, 0, -1.001f, 0);
  rs.SetProjTM(proj);
  const Rct screen(0, 0, 640, 480);
  rs.SetViewport(&screen, 0, 1, false);
  Matrix4D at = Matrix4D::identity;
  at.translation(5, 6, 7);
  map.AddObject(8, &at);
  map.Render();

  ASSERT_EQ(rs.Created.size(), 1u) << "no depth surface without UseDepthBuffer";
  EXPECT_EQ(rs.Created[0].name, "ReflectionTarget");
  EXPECT_EQ(rs.Created[0].width, 512);
  EXPECT_EQ(rs.Created[0].format, 4) << "RGB565";
  EXPECT_TRUE(rs.Created[0].renderTarget);
  ASSERT_EQ(rs.Targets.size(), 1u);
  EXPECT_EQ(rs.Targets[0].first, map.GetTexture());
  EXPECT_EQ(rs.Targets[0].second, -1);
  EXPECT_EQ(rs.Restores, 1);
  EXPECT_EQ(rs.Clears, (std::vector<uint32_t>{0xFF8888FFu}));
  EXPECT_EQ(rs.ClipMasks, (std::vector<uint32_t>{3u, 0u}));
  // Planes 0 and 1 through the mirror during the pass; plane 1 moved far below afterwards.
  ASSERT_EQ(rs.ClipPlanes.size(), 3u);
  EXPECT_EQ(rs.ClipPlanes[0].first, 0);
  EXPECT_EQ(rs.ClipPlanes[1].first, 1);
  EXPECT_EQ(rs.ClipPlanes[2].first, 1);
  // The model is drawn once, stretched 1.5 along its z axis, then dropped.
  ASSERT_EQ(cache.Starts.size(), 1u);
  EXPECT_EQ(cache.Starts[0].id, 8);
  EXPECT_FLOAT_EQ(cache.Starts[0].world.m[2][2], 1.5f);
  EXPECT_FLOAT_EQ(cache.Starts[0].world.m[3][2], 7.0f);
  EXPECT_TRUE(map.Objects().empty());
  // The view, viewport and projection are back; the matrix is projection x bias.
  EXPECT_EQ(std::memcmp(&rs.View, &view, sizeof(Matrix4D)), 0);
  EXPECT_FLOAT_EQ(rs.Viewport.w, 640.0f);
  Matrix4D bias;
  bias.st(Vector3D(0.5f, -0.5f, 1.0f), Vector3D(0.5f, 0.5f, 0.0f));
  Matrix4D expected = proj;
  expected *= bias;
  Matrix4D tm;
  map.GetTextureTM(tm);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(tm.m[r][c], expected.m[r][c]);
  EXPECT_EQ(rs.ClipPlanes[0].second.size(), 4u);
}

TEST_F(ReflectionMapTest, MirrorPlanesStandForTheWorldPlaneInClipSpace) {
  CurrentCamera camera;
  ReflectionMap map;
  map.SetPlane(Plane(0, 0, 1, -5));  // the water at z = 5
  Matrix4D view = Matrix4D::identity;
  rs.SetViewTM(view);
  Matrix4D proj(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 1);
  rs.SetProjTM(proj);
  map.Render();
  // The pass's view is the mirror of the identity in z = 5: z -> 10 - z. A world point at z = 5 + h clips
  // at the distance h: the clip-space plane applied to its clip coordinates gives h.
  ASSERT_GE(rs.ClipPlanes.size(), 1u);
  const std::vector<float>& c = rs.ClipPlanes[0].second;
  for (float h : {-3.0f, 0.0f, 4.0f}) {
    const Vector3D p(2, 1, 5 + h);
    const Vector3D v(p.x, p.y, 10 - p.z);  // mirrored view
    const float clip[4] = {v.x, v.y, 0.5f * v.z + 0.5f, 1};
    const float d = c[0] * clip[0] + c[1] * clip[1] + c[2] * clip[2] + c[3] * clip[3];
    EXPECT_NEAR(d, h, 1e-4f) << h;
  }
}

TEST_F(ReflectionMapTest, NoCameraOrRefusedTargetKeepsTheObjectsForTheNextPass) {
  ReflectionMap map;
  Matrix4D at = Matrix4D::identity;
  map.AddObject(2, &at);
  SetCurrentCamera(nullptr);
  map.Render();
  EXPECT_EQ(map.Objects().size(), 1u);
  EXPECT_TRUE(rs.Targets.empty());
  EXPECT_TRUE(map.TargetsCreated()) << "the targets are made on the first pass anyway";

  CurrentCamera camera;
  rs.RefuseTargets = true;
  map.Render();
  EXPECT_EQ(map.Objects().size(), 1u);
  EXPECT_EQ(rs.Restores, 1) << "the refused target's entry is popped again";
  EXPECT_TRUE(cache.Starts.empty());
  EXPECT_TRUE(rs.ClipMasks.empty());
}

TEST_F(ReflectionMapTest, DepthBufferIsMadeOnlyWhenAsked) {
  CurrentCamera camera;
  ReflectionMap map;
  map.SetUseDepthBuffer(true);
  map.SetSide(256);
  map.CreateTargets();
  ASSERT_EQ(rs.Created.size(), 2u);
  EXPECT_EQ(rs.Created[1].name, "ReflectionDepth");
  EXPECT_NE(rs.Created[1].depthFormat, 0);
  EXPECT_EQ(rs.Created[1].width, 256);
  map.Render();
  ASSERT_EQ(rs.Targets.size(), 1u);
  EXPECT_EQ(rs.Targets[0].second, map.DepthId());
  // "ChangeStructure" without the depth buffer drops it.
  map.SetUseDepthBuffer(false);
  RegisterSClass<ReflectionMap>("ReflectionMap");
  EXPECT_TRUE(RunRegisteredMethod(&map, "ReflectionMap", "ChangeStructure"));
  EXPECT_EQ(map.DepthId(), -1);
  EXPECT_EQ(rs.Created.size(), 3u);
}

class ReflectionRecord : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterSClass<ReflectionMap>("ReflectionMap"); }
  std::vector<unsigned char> Write(ReflectionMap& map) {
    MemOutStream out(4096);
    EXPECT_TRUE(map.WriteNodeStream(out));
    return std::vector<unsigned char>(MemOutStream::s_pBuf, MemOutStream::s_pBuf + MemOutStream::s_BufPos);
  }
};

TEST_F(ReflectionRecord, RoundTripKeepsTheStoredMembersOnly) {
  ReflectionMap map;
  map.SetStoredFlags(13, true, false);
  map.SetSide(128);
  map.SetUseDepthBuffer(true);
  const std::vector<unsigned char> bytes = Write(map);
  MemInStream in(bytes.data(), int32_t(bytes.size()));
  SNode* read = ReadNodeStream(in);
  ASSERT_NE(read, nullptr);
  auto* back = dynamic_cast<ReflectionMap*>(read);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->BackdropGridNodes(), 13);
  EXPECT_TRUE(back->RendersReflection());
  EXPECT_FALSE(back->RendersBackdrop());
  EXPECT_EQ(back->Side(), 512) << "the side is not stored";
  EXPECT_FALSE(back->UsesDepthBuffer());
  // The payload is the int and the two flag bytes after the node part: the last six bytes.
  ASSERT_GE(bytes.size(), 6u);
  const unsigned char tail[6] = {13, 0, 0, 0, 1, 0};
  EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 6, tail, 6), 0);
  read->Release();
}

TEST_F(ReflectionRecord, DamagedRecordIsRefusedAndNamedInTheLog) {
  ReflectionMap map;
  map.SetStoredFlags(4, true, true);
  std::vector<unsigned char> full = Write(map);
  struct Damage {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> apply;
  };
  const Damage damages[] = {
      {"cut in its flags", [](std::vector<unsigned char>& b) { b.resize(b.size() - 1); }},
      {"flag byte not 0 or 1", [](std::vector<unsigned char>& b) { b.back() = 7; }},
  };
  for (const Damage& d : damages) {
    node_test::CapturedLog log;
    std::vector<unsigned char> bytes = full;
    d.apply(bytes);
    // The record's size field (after the tag) says how much follows; a cut record keeps its claim.
    MemInStream in(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(ReadNodeStream(in), nullptr) << d.what;
    EXPECT_TRUE(log.Has("Error in node:<REFL>")) << d.what;
  }
}

TEST(ReflectionMapScene, DefaultSceneFrameHoldsTheMapAndIRMapPointsAtIt) {
  RecordingRenderSystem rs;
  world_test::UseRenderSystem use(&rs);
  IReflectionMap* before = IRMap;
  InstallSceneLibrary();
  OfferReflectionMapClass();
  Root root;
  root.CreateDefaultScene();
  SNode* frame = nullptr;
  for (int i = 0; i < root.GetNChildren(); ++i)
    if (auto* c = dynamic_cast<SNode*>(root.GetChild(i)); c && std::strcmp(c->GetName(), "Frame") == 0) frame = c;
  ASSERT_NE(frame, nullptr);
  ReflectionMap* map = nullptr;
  for (int i = 0; i < frame->GetNChildren() && !map; ++i) map = dynamic_cast<ReflectionMap*>(frame->GetChild(i));
  ASSERT_NE(map, nullptr);
  EXPECT_STREQ(map->GetName(), "ReflectionMap");
  EXPECT_EQ(IRMap, static_cast<IReflectionMap*>(map));
  EXPECT_TRUE(map->TargetsCreated()) << "targets made at once";
  ASSERT_FALSE(rs.Created.empty());
  EXPECT_EQ(rs.Created[0].name, "ReflectionTarget");
  IRMap = before;
}

}  // namespace
