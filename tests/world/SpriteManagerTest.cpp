/*
 * Drives a sprite manager end to end against a recording render system. Package files written by
 * the test are found by name, loaded on demand and turned into frame instances whose cells lie on
 * shared surfaces. Draw calls queue records, and a flush sorts and joins them into batches that
 * land in `rs.Draws`, where vertices, indices and shaders can be read back. The slot, path, cache
 * and budget tests come first, and the draw queue tests build on the same fixture. Tests that set
 * global pointers or hooks clear them as their last step, because the next test has its own
 * manager.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "scene/BasicNodes.h"
#include "engine_root/Root.h"
#include "widgets/WidgetSprites.h"
#include "world/FrameInstance.h"
#include "world/SpriteTestSupport.h"

namespace {

class SpriteManagerTest : public SpriteFixture {
 protected:
  // A quad package whose frame i is one quad of exponent e at (0, 0).
  int QuadPackage(const std::string& name, int frames, int e = 2) {
    // The exponent gives the side as a power of two: the default 2 makes 4 x 4 quads, and 8 makes
    // 256 x 256 quads that fill a surface.
    QuadPackageSpec spec;
    for (int i = 0; i < frames; ++i) {
      QuadFrameSpec f;
      f.quads.push_back(SolidQuad(e, 0, 0, 0xF00F));
      spec.frames.push_back(f);
    }
    return Package(name, WriteQuadPackage(spec));
  }
};

TEST_F(SpriteManagerTest, NamesAreMatchedWithoutLetterCase) {
  // Asking for an unknown name gives it a slot, so no file has to exist here. The spelling of the
  // first request is the one stored, and a later request in other case finds the slot without
  // renaming it.
  int a = manager->GetPackageID("Icons\\Tools");
  EXPECT_EQ(manager->GetPackageID("icons\\TOOLS"), a);
  EXPECT_NE(manager->GetPackageID("icons\\other"), a);
  EXPECT_STREQ(manager->GetPackageName(a), "Icons\\Tools");
  EXPECT_STREQ(manager->GetPackageName(99), "");
}

TEST_F(SpriteManagerTest, SlotTableHoldsTwoThousandFortyEight) {
  // Ids are handed out in sequence, so the next id equals the current count. The loop starts at
  // the count because slots may already be taken when the test begins.
  for (int i = manager->GetPackageCount(); i < SpriteManager::kMaxSlots; ++i)
    ASSERT_EQ(manager->GetPackageID(("slot" + std::to_string(i)).c_str()), i);
  // A full table refuses new names with -1 but still resolves those it holds.
  EXPECT_EQ(manager->GetPackageID("one too many"), -1);
  EXPECT_EQ(manager->GetPackageID("slot5"), 5);
}

TEST_F(SpriteManagerTest, LongNamesAndPathsAreKeptWhole) {
  std::string name(300, 'n');
  int id = manager->GetPackageID(name.c_str());
  EXPECT_EQ(std::string(manager->GetPackageName(id)), name);
  std::string path(600, 'p');
  manager->SetGPPath(id, path.c_str());
  EXPECT_EQ(std::string(manager->GetPackagePath(id)), path);
  manager->SetGPPath(4000, "x");  // a bad id changes nothing
}

TEST_F(SpriteManagerTest, PathPrefersGp2ThenG2DThenG16ThenG17) {
  const std::string root = IRM->GetRootDir();
  struct File {
    const char* name;
  } files[] = {{"order_pkg.g16"}, {"order_pkg.gp2"}, {"order_pkg.g17"}};
  // The gp2 file is neither the first written nor the first in alphabetical order, so finding it
  // shows that the extension's rank decides. One byte is enough, since the files are looked for
  // and not loaded.
  for (const File& f : files) WriteFileBytes(root + "/" + f.name, Bytes{1});
  IRM->RegisterPath("Sprites", nullptr, 1);  // the resource manager searches while a folder is registered
  int id = manager->GetPackageID("order_pkg");
  std::string path = manager->GetPackagePath(id);
  EXPECT_NE(path.find("order_pkg.gp2"), std::string::npos) << path << " root " << root;
  for (const File& f : files) std::remove((root + "/" + f.name).c_str());
  // A name with no file behind it resolves to the bare root folder, not to an empty string or
  // null.
  int none = manager->GetPackageID("no_such_package_anywhere");
  EXPECT_STREQ(manager->GetPackagePath(none), IRM->GetRootDir());
}

TEST_F(SpriteManagerTest, MissingFileLeavesTheSlotFailedForGood) {
  int id = manager->GetPackageID("late");
  manager->SetGPPath(id, PathOf("late.g16").c_str());
  // Asking for the frame count triggers the load. The failure is reported as 0x7FFFFFFF rather
  // than 0 or -1, so callers must not use the count as a loop bound without checking for it.
  EXPECT_EQ(manager->GetFrameCount(id), 0x7FFFFFFF);
  EXPECT_TRUE(manager->IsFailed(id));
  // The file turns up after the failed attempt and is not picked up: the slot remembers its
  // failure, so the tag stays -1 and drawing is refused.
  WriteFileBytes(PathOf("late.g16"), WriteQuadPackage(QuadPackageSpec{}));
  EXPECT_EQ(manager->GetPackageTag(id), -1);
  EXPECT_EQ(manager->GetFrameWidth(id, 0), 0);
  EXPECT_FALSE(manager->DrawFrame(id, 0, &Matrix4D::identity, 0));
  // Ids that are negative, not yet given out or past the table get the same failure answers as a
  // failed slot.
  EXPECT_EQ(manager->GetFrameCount(-1), 0x7FFFFFFF);
  EXPECT_EQ(manager->GetPackageTag(77), -1);
  AABoundBox box;
  EXPECT_FALSE(manager->GetPackageBounds(5000, &box));
  EXPECT_FALSE(manager->PackageHasDepth(5000));
}

TEST_F(SpriteManagerTest, ScaleChoosesTheLevel) {
  // A limit belongs to the smaller level: 0.5 is already level 1 while 0.51 is level 0, and 0.25
  // is already level 2 while 0.26 is level 1. Level 3 begins somewhere below 0.13 and is reached
  // by 0.1.
  const std::pair<float, int> cases[] = {{1.0f, 0},  {0.51f, 0}, {0.5f, 1}, {0.26f, 1},
                                         {0.25f, 2}, {0.13f, 2}, {0.1f, 3}};
  for (auto [scale, level] : cases) {
    EXPECT_EQ(manager->SetScale(scale), scale);
    EXPECT_EQ(manager->GetLevel(), level) << scale;
  }
}

TEST_F(SpriteManagerTest, EnableZSwitchesShaderAndFlushesOnlyOnChange) {
  int pkg = QuadPackage("z.g16", 1);
  EXPECT_EQ(manager->GetShader(), 5);  // "hud" after initialisation
  ASSERT_TRUE(manager->DrawFrame(pkg, 0, &Matrix4D::identity, 0));
  // Depth is already on after initialisation, so this call changes nothing and the queued record
  // stays.
  manager->EnableZ(true);
  EXPECT_EQ(manager->QueuedRecords(), 1);
  // A real change has to flush first, because the queued record was made for shader 5 and would
  // otherwise be drawn with shader 6.
  manager->EnableZ(false);
  EXPECT_EQ(manager->QueuedRecords(), 0);
  EXPECT_EQ(rs.Draws.size(), 1u);
  EXPECT_EQ(manager->GetShader(), 6);
  ASSERT_TRUE(manager->DrawFrame(pkg, 0, &Matrix4D::identity, 0));
  manager->EnableZ(false);
  EXPECT_EQ(manager->QueuedRecords(), 1);
  manager->EnableZ(true);
  EXPECT_EQ(rs.Draws.size(), 2u);
}

TEST_F(SpriteManagerTest, ViewportFlushesAndReachesTheDeviceOnlyWhenItChanges) {
  Rct r(0, 0, 320, 200);
  // The result tells whether the rectangle differed from the current one, so repeating the same
  // rectangle gives false.
  EXPECT_TRUE(manager->SetViewport(&r));
  EXPECT_FALSE(manager->SetViewport(&r));
  EXPECT_EQ(rs.Viewport.w, 320);
  EXPECT_EQ(manager->GetViewport().h, 200);
}

TEST_F(SpriteManagerTest, ResetCacheRebuildsFramesUnderNewGenerations) {
  int pkg = QuadPackage("reset.g16", 2);
  FrameInstance* before = manager->GetFrameInstance(pkg, 0, 0, 0);
  ASSERT_NE(before, nullptr);
  // Surface 0 holds the frame just built. Its generation must change on a reset, so that whoever
  // remembered the old number can tell that the cell's contents are gone.
  const int32_t generation = GetSpriteSurfaces().Generation(0);
  manager->ResetCache();
  EXPECT_NE(GetSpriteSurfaces().Generation(0), generation);
  EXPECT_EQ(GetSpriteSurfaces().FindInstance(FrameKey{int16_t(pkg), 0, 0, 0}), nullptr);
  EXPECT_FALSE(manager->GetPackage(pkg)->file.IsMapped());
  // The reset also unmapped the file, so this request has to map it again before it can rebuild
  // the frame. State 0 means built.
  FrameInstance* after = manager->GetFrameInstance(pkg, 0, 0, 0);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->state, 0);
}

TEST_F(SpriteManagerTest, DeviceRestoreResetsTheCache) {
  int pkg = QuadPackage("restore.g16", 1);
  ASSERT_NE(manager->GetFrameInstance(pkg, 0, 0, 0), nullptr);
  // The notification arrives through the IDeviceClient base. Afterwards the frame can't be found,
  // just as after ResetCache, and has to be built again.
  static_cast<IDeviceClient*>(manager)->DeviceRestored();
  EXPECT_EQ(GetSpriteSurfaces().FindInstance(FrameKey{int16_t(pkg), 0, 0, 0}), nullptr);
}

TEST_F(SpriteManagerTest, MemoryUsedSumsLoadedPackages) {
  int a = QuadPackage("m1.g16", 2);
  int b = QuadPackage("m2.g16", 3);
  ASSERT_TRUE(manager->LoadPackage(a, nullptr));
  ASSERT_TRUE(manager->LoadPackage(b, nullptr));
  EXPECT_EQ(manager->GetMemoryUsed(1),
            int(manager->GetPackage(a)->GetDataSize() + manager->GetPackage(b)->GetDataSize()));
  EXPECT_EQ(manager->GetMemoryUsed(0), 0);
  EXPECT_NE(manager->TouchPackage(a), -1);
}

TEST_F(SpriteManagerTest, BudgetEvictsOtherPackagesOnceAndStopsWhenNoneIsLeft) {
  // GU2D packages charge the data size their header states.
  auto claiming = [&](const std::string& name, uint32_t bytes) {
    // Builds a small valid package, then overwrites bytes 4 to 7 with the claimed size, low byte
    // first: 0x4000000 becomes 00 00 00 04. The budget can thus be filled without writing files of
    // that size.
    MeshPackageSpec spec;
    MeshPageSpec page;
    page.pixels.assign(256, 0xF000);
    spec.pages.push_back(page);
    spec.frames.push_back(QuadMeshFrame(0, 16, 0, 0));
    Bytes file = WriteMeshPackage(spec);
    for (int i = 0; i < 4; ++i) file[4 + size_t(i)] = uint8_t(bytes >> (8 * i));
    return Package(name, file);
  };
  const int a = claiming("a.g2D", 0x4000000), b = claiming("b.g2D", 0x4000000);  // 3 x 64 MB: the budget
  const int c = claiming("c.g2D", 0x4000000), huge = claiming("huge.g2D", 0xD000000);
  // Three times 64 MB is 192 MB, which meets the budget exactly and evicts nothing. The huge
  // package claims 0xD000000, or 208 MB, and is over it even alone.
  for (int id : {a, b, c}) ASSERT_TRUE(manager->LoadPackage(id, nullptr));
  EXPECT_TRUE(manager->GetPackage(a)->file.IsMapped());
  EXPECT_TRUE(manager->GetPackage(b)->file.IsMapped());
  EXPECT_TRUE(manager->GetPackage(c)->file.IsMapped());
  // Alone above the budget: every other package releases its file, then the load ends.
  ASSERT_TRUE(manager->LoadPackage(huge, nullptr));
  EXPECT_FALSE(manager->GetPackage(a)->file.IsMapped());
  EXPECT_FALSE(manager->GetPackage(b)->file.IsMapped());
  EXPECT_FALSE(manager->GetPackage(c)->file.IsMapped());
  EXPECT_TRUE(manager->GetPackage(huge)->file.IsMapped());
  // Evicted packages answer again (mapping anew).
  EXPECT_NE(manager->GetFrameInstance(a, 0, 0, 0), nullptr);
}

// ---- Draw queue ----

class SpriteQueueTest : public SpriteManagerTest {
 protected:
  // Three one-quad frames of a full surface each: they land in surfaces 0, 1 and 2.
  void ThreeSurfaces(int* pkg) {
    *pkg = QuadPackage("full.g16", 3, 8);
    // The first pass builds the frames and the second asks again, which shows that building a
    // later frame did not recycle the surface of an earlier one. The id goes out through a pointer
    // because ASSERT macros need a function returning void.
    for (int f = 0; f < 3; ++f) ASSERT_NE(manager->GetFrameInstance(*pkg, f, 0, 0), nullptr);
    SpriteSurfaces& ss = GetSpriteSurfaces();
    for (int f = 0; f < 3; ++f)
      ASSERT_EQ(manager->GetFrameInstance(*pkg, f, 0, 0)->parts[0].surface, f);
    // Surfaces 0 and 2 share texture 7 with texture 3 between them, so drawing in call order would
    // take three batches and sorting brings it down to two.
    ss.Surface(0).texture = 7;
    ss.Surface(1).texture = 3;
    ss.Surface(2).texture = 7;
  }
};

TEST_F(SpriteQueueTest, RecordsAreDrawnSortedByTexture) {
  int pkg;
  ThreeSurfaces(&pkg);
  rs.Draws.clear();
  for (int f = 0; f < 3; ++f) ASSERT_TRUE(manager->DrawFrame(pkg, f, &Matrix4D::identity, 0));
  manager->Flush(true);
  ASSERT_EQ(rs.Draws.size(), 2u);
  EXPECT_EQ(rs.Draws[0].textures[0], 3);
  EXPECT_EQ(rs.Draws[0].vertexCount, 4);
  EXPECT_EQ(rs.Draws[1].textures[0], 7);
  EXPECT_EQ(rs.Draws[1].textures[1], 7);
  EXPECT_EQ(rs.Draws[1].vertexCount, 8);
  EXPECT_EQ(rs.Draws[1].indexCount, 12);
  // Indices count from the start of the batch: the second quad repeats the pattern 0, 1, 2, 2, 1,
  // 3 with 4 added.
  EXPECT_EQ(rs.Draws[1].indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
  EXPECT_EQ(rs.Draws[1].shader, 5);
}

TEST_F(SpriteQueueTest, VertexFormatsAreNeverMixedInABatch) {
  int pkg = QuadPackage("fmt.g16", 1);
  ASSERT_TRUE(manager->DrawFrame(pkg, 0, &Matrix4D::identity, 0));
  ASSERT_TRUE(manager->DrawFrameTS(pkg, 0, &Matrix4D::identity, 0x00123456));
  manager->Flush(true);
  ASSERT_EQ(rs.Draws.size(), 2u);
  // Both records use the same frame, so the vertex format alone splits them. The set keeps the
  // check free of which format is drawn first.
  std::set<int> formats{rs.Draws[0].format, rs.Draws[1].format};
  EXPECT_EQ(formats, (std::set<int>{1, 15}));
  const auto& ts = rs.Draws[0].format == 15 ? rs.Draws[0] : rs.Draws[1];
  EXPECT_EQ(ts.Word(0, 20), 0x00123456u);  // the tint travels in the specular word
}

TEST_F(SpriteQueueTest, PlacedDrawMirrorsScalesAndBiasesDepth) {
  int pkg = QuadPackage("placed.g16", 1);  // one 4 x 4 quad at (0, 0)
  manager->SetScale(2.0f);
  manager->SetColor(0xFF112233);
  Vector3D p(10, 5, 0.5f);
  ASSERT_TRUE(manager->DrawFrameAt(pkg, 0, &p, true, 0));
  manager->Flush(true);
  ASSERT_EQ(rs.Draws.size(), 1u);
  const auto& d = rs.Draws[0];
  // Corner 0 of the quad is (0, 0), so just the placement shows: x is -10 - 0.5, y is 5 - 0.5, and
  // depth is 0.5 - 0.04 = 0.46.
  EXPECT_FLOAT_EQ(d.Float(0, 0), -10.5f);
  EXPECT_FLOAT_EQ(d.Float(0, 4), 4.5f);
  EXPECT_FLOAT_EQ(d.Float(0, 8), 0.46f);
  EXPECT_FLOAT_EQ(d.Float(0, 12), 1.0f);
  EXPECT_FLOAT_EQ(d.Float(3, 0), -10.5f + 8);  // x * 2 then the mirrored translation
  EXPECT_FLOAT_EQ(d.Float(3, 4), 4.5f + 8);
  // Byte 16 of a vertex holds the diffuse colour taken from SetColor. Byte 20 holds the specular
  // word, which is 0x00FFFFFF for a draw without a tint.
  EXPECT_EQ(d.Word(0, 16), 0xFF112233u);
  EXPECT_EQ(d.Word(0, 20), 0x00FFFFFFu);
}

TEST_F(SpriteQueueTest, EmptyFlushDrawsNothingAndKeepsTheWorldMatrix) {
  // The 2 marks a matrix set by someone else. An empty flush leaves it alone, but a flush with
  // records replaces it and does not put it back, so callers must set their own matrix again
  // afterwards.
  rs.World.m[0][0] = 2;
  manager->Flush(true);
  EXPECT_TRUE(rs.Draws.empty());
  EXPECT_EQ(rs.World.m[0][0], 2);
  int pkg = QuadPackage("world.g16", 1);
  ASSERT_TRUE(manager->DrawFrame(pkg, 0, &Matrix4D::identity, 0));
  manager->Flush(true);
  EXPECT_EQ(rs.World.m[0][0], 1);
}

TEST_F(SpriteQueueTest, BatchesSplitBelowSixteenThousandThreeHundredEightyFourVertices) {
  int pkg = QuadPackage("many.g16", 1);
  // 4096 quads have 16384 vertices, which is one quad too many for a batch that must stay below
  // that number. The first batch ends at 4095 quads, or 16380 vertices, and the last quad starts a
  // new batch with indices from 0.
  for (int i = 0; i < 4096; ++i) ASSERT_TRUE(manager->DrawFrame(pkg, 0, &Matrix4D::identity, 0));
  manager->Flush(true);
  ASSERT_EQ(rs.Draws.size(), 2u);
  EXPECT_EQ(rs.Draws[0].vertexCount, 16380);
  EXPECT_EQ(rs.Draws[1].vertexCount, 4);
  EXPECT_EQ(rs.Draws[1].indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
}

TEST_F(SpriteQueueTest, FullQueueFlushesBeforeTakingMore) {
  int pkg = QuadPackage("queue.g16", 1);
  for (int i = 0; i < 6000; ++i) ASSERT_TRUE(manager->DrawFrame(pkg, 0, &Matrix4D::identity, 0));
  EXPECT_FALSE(rs.Draws.empty());
  EXPECT_LT(manager->QueuedRecords(), SpriteManager::kMaxRecords);
  // EndFrame sends what is still queued. The sum of 24000 vertices then proves that the flush
  // forced in mid-loop neither lost nor repeated a record.
  manager->EndFrame();
  int vertices = 0;
  for (const auto& d : rs.Draws) vertices += d.vertexCount;
  EXPECT_EQ(vertices, 6000 * 4);
}

TEST_F(SpriteQueueTest, MeshMappedOntoAQuadReplacesItOnce) {
  int pkg = QuadPackage("meshmap.g16", 1);
  BaseMesh mesh;
  mesh.create(8, 12, VertexFormat::VertexTS, PrimitiveType::TriangleList);
  // The layout must match VertexTS byte for byte, as the mesh takes these vertices as raw data:
  // position and w, two colour words, then the texture coordinates.
  struct V {
    float x, y, z, w;
    uint32_t diffuse, specular;
    float u, v;
  } verts[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0}, {1, 0, 0, 1, 0xFFFFFFFF, 0, 1, 0},
                {0, 1, 0, 1, 0xFFFFFFFF, 0, 0, 1}, {1, 1, 0, 1, 0xFFFFFFFF, 0, 1, 1}};
  mesh.setVertices(verts, 4);
  // These triangles split the square along 0-3, unlike the quad's own 0, 1, 2, 2, 1, 3, so the
  // drawn indices reveal which geometry was used.
  const uint16_t idx[6] = {0, 1, 3, 0, 3, 2};
  mesh.setIndices(idx, 6);
  ASSERT_TRUE(manager->DrawFrameMesh(pkg, 0, 0, 0, &mesh, 0, 2, 0, 4, 0));
  FrameInstance* inst = manager->GetFrameInstance(pkg, 0, 0, 0);
  ASSERT_NE(inst->parts[0].indices, nullptr);
  EXPECT_EQ(inst->parts[0].triangleCount, 2);
  SpriteVertex* placed = inst->parts[0].vertices;
  ASSERT_TRUE(manager->DrawFrameMesh(pkg, 0, 0, 0, &mesh, 0, 2, 0, 4, 0));
  EXPECT_EQ(inst->parts[0].vertices, placed);  // the second call reuses the geometry
  EXPECT_FALSE(manager->DrawFrameMesh(pkg, 0, 1, 0, &mesh, 0, 2, 0, 4, 0));  // no such part
  manager->Flush(true);
  ASSERT_EQ(rs.Draws.size(), 1u);
  EXPECT_EQ(rs.Draws[0].format, 15);
  // The two accepted draws share one batch, the second with 4 added to its indices. The refused
  // one left nothing in the queue.
  EXPECT_EQ(rs.Draws[0].indices, (std::vector<uint16_t>{0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6}));
}

TEST_F(SpriteQueueTest, WidgetSpriteSourceDrawsThroughTheManager) {
  const int pkg = QuadPackage("widget.g16", 1, 3);
  InstallWidgetSpriteSource();
  ASSERT_NE(WidgetSprites, nullptr);
  EXPECT_EQ(WidgetSprites->GetPackageID("WIDGET.g16"), pkg);
  EXPECT_EQ(WidgetSprites->GetFrameCount(pkg), 1);
  WidgetSprites->SetColor(0xFF445566);
  WidgetSprites->DrawFrameAt(pkg, 0, 7, 9, 0.0f, false);
  EXPECT_EQ(manager->QueuedRecords(), 1);
  WidgetSprites->Flush(true);
  ASSERT_EQ(rs.Draws.size(), 1u);
  // The widget position (7, 9) gets the same half pixel shift as other placed draws, with no
  // mirroring here.
  EXPECT_FLOAT_EQ(rs.Draws[0].Float(0, 0), 6.5f);
  EXPECT_FLOAT_EQ(rs.Draws[0].Float(0, 4), 8.5f);
  EXPECT_EQ(rs.Draws[0].Word(0, 16), 0xFF445566u);
  // The global would otherwise still lead to this test's manager after the fixture is gone.
  WidgetSprites = nullptr;
}

TEST_F(SpriteQueueTest, RootLinksTheManagerFirstIntoFrame) {
  // The manager has to be installed before the default scene is created, since that is when it is
  // linked under "Frame".
  InstallSpriteManager();
  Root root;
  root.CreateDefaultScene();
  SNode* frame = nullptr;
  for (int i = 0; i < root.GetNChildren(); ++i) {
    SNode* c = dynamic_cast<SNode*>(root.GetChild(i));
    if (c && std::string(c->GetName()) == "Frame") frame = c;
  }
  ASSERT_NE(frame, nullptr);
  ASSERT_GE(frame->GetNChildren(), 1);
  EXPECT_EQ(frame->GetChild(0), static_cast<SNode*>(manager));
  EXPECT_EQ(ISM, static_cast<ISpriteManager*>(manager));
  // The manager is taken out of the tree before `root` goes out of scope, and the hook is cleared
  // so that a Root made later does not link this manager.
  frame->RemoveChildAt(0);
  SetFrameSpriteManagerHook(nullptr, nullptr);
}

}  // namespace
