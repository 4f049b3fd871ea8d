// The model cache over models written into a scratch resource root with our own node-stream writer: ids
// and entries, loading (current directory, textures from the model's folder, failures), node services, the
// navigation meshes, picking and the frustum tests, placements with their instance cache, and the writers
// (OBJ text checked byte for byte and re-read by an independent OBJ reader, node streams read back).
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineLogCapture.h"
#include "scene/BasicNodes.h"
#include "engine_root/Camera.h"
#include "engine_base/FilePath.h"
#include "engine_root/MediaManager.h"
#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kStream.h"
#include "math/rsDraw.h"
#include "platform/win/File.h"
#include "scene/Animation.h"
#include "scene/Geometry.h"
#include "scene/Model.h"
#include "scene/RenderStateNodes.h"
#include "engine_root/SceneLibrary.h"
#include "scene/Shader.h"
#include "scene/Texture.h"
#include "scene/TransformNode.h"
#include "support/NullRenderSystem.h"
#include "support/TestSupport.h"
#include "platform/win/ReplacementFile.h"

namespace {

namespace fs = std::filesystem;

// Records the current directory at every texture request.
class FolderRenderSystem : public NullRenderSystem {
 public:
  // One entry per request, in request order, so Folders[0] belongs to the first texture asked for.
  std::vector<std::string> Folders;
  // What GetColorConst answers. The writer tests set it and look for the same value in the saved
  // stream.
  int ColorConst = 0;
  int GetTextureID(const char* name) override {
    // Taken before the base class handles the request, while the directory is still the one the
    // loader chose.
    Folders.push_back(platform::GetCurrentDirectory());
    return NullRenderSystem::GetTextureID(name);
  }
  int GetColorConst() override { return ColorConst; }
};

// Handed to the primitive as raw memory in the VertexN format, so the order of position, normal
// and coordinates must stay as it is.
struct Vert {
  float p[3], n[3], uv[2];
};

// A VertexN triangle list.
Primitive MakeMesh(const std::vector<Vert>& verts, const std::vector<uint16_t>& idx) {
  Primitive m;
  // Creation sets the capacities; the counts in use are set separately below, after the data they
  // describe.
  m.create(int(verts.size()), int(idx.size()), VertexFormat::VertexN, PrimitiveType::TriangleList);
  m.setVertices(verts.data(), int(verts.size()));
  m.setNVert(int(verts.size()));
  m.setIndices(idx.data(), int(idx.size()));
  m.setNInd(int(idx.size()));
  // Three indices make a triangle, so the index count should be a multiple of 3; a remainder would
  // be dropped by the division.
  m.setNPri(int(idx.size() / 3));
  return m;
}

// A closed box of half size h about c, one quad of 4 vertices per side with the side's outward normal.
// Triangles follow the engine's rule: front faces are clockwise seen from outside.
Primitive MakeBox(float h, Vector3D c = Vector3D(0, 0, 0)) {
  // Six sides of 4 vertices and 2 triangles give 24 vertices, 36 indices and 12 triangles, the
  // numbers other tests expect. Corners are not shared between sides, because each side needs its
  // own normal.
  std::vector<Vert> v;
  std::vector<uint16_t> idx;
  const Vector3D axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a)
    for (float s : {1.0f, -1.0f}) {
      const Vector3D n = axes[a] * s;
      const Vector3D t = axes[(a + 1) % 3];
      Vector3D b;
      b.cross(n, t);  // t x b = n: (t, b) counter-clockwise about n
      // Read before the side's four vertices are added, so it is the index of the first of them.
      const uint16_t base = uint16_t(v.size());
      // The three directions are perpendicular unit vectors, so each corner has components of 1 or
      // -1. For n = +x they are (1,-1,-1), (1,1,-1), (1,1,1) and (1,-1,1), before scaling by h and
      // moving by c.
      const Vector3D corners[4] = {n - t - b, n + t - b, n + t + b, n - t + b};
      for (const Vector3D& k : corners) {
        const Vector3D p = c + k * h;
        v.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {0, 0}});
      }
      // The corners run counter-clockwise about n, so 0, 2, 1 and 0, 3, 2 walk them backwards and
      // give the clockwise front.
      for (int k : {0, 2, 1, 0, 3, 2}) idx.push_back(uint16_t(base + k));
    }
  return MakeMesh(v, idx);
}

class MediaManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static initializer runs once per process, while SetUp runs for every test, so the scene
    // classes are registered a single time.
    static const bool registered = [] {
      InstallSceneLibrary();
      ForceLinkSceneClasses();
      return true;
    }();
    (void)registered;
    // The three managers are reached through globals. Their earlier values are kept so TearDown
    // can put them back.
    previousRm_ = IRM;
    previousRs_ = IRS;
    previousMm_ = IMM;
    // The directory changes before the resource manager is built, since the tests count on its
    // root being the scratch folder.
    cwd_ = std::make_unique<testing_support::ChangeDir>(dir.path());
    rm_ = std::make_unique<ResourceManager>();
    // With this path registered, a bare name such as "robot" finds Models/robot.c2m.
    rm_->RegisterPath("Models", "Models", 1);
    IRM = rm_.get();
    IRS = &rs;
    mm = std::make_unique<MediaManager>();
    IMM = mm.get();
    // The instance path is global as well, and placements are told apart by it, so every test
    // starts from an empty one.
    ClearInstancePath();
  }
  // The globals are restored first, so none points at an object being destroyed. The media manager
  // then goes before the resource manager, and the working directory is left last, before the
  // scratch folder itself is removed with the fixture.
  void TearDown() override {
    IMM = previousMm_;
    IRS = previousRs_;
    IRM = previousRm_;
    SetCurrentCamera(nullptr);
    mm.reset();
    rm_.reset();
    cwd_.reset();
  }

  // Reads the global manager, so it holds the scratch root just between SetUp and TearDown.
  std::string Root() const { return IRM->GetRootDir(); }
  // Compares the folders themselves and not their spelling, so slashes and case make no
  // difference. Both must exist.
  static bool SameFolder(const std::string& a, const std::string& b) { return fs::equivalent(a, b); }

  // Writes the tree as a node stream under the scratch root and releases it.
  void WriteModel(SNode* root, const std::string& rel) {
    const fs::path p = fs::path(dir.path()) / rel;
    fs::create_directories(p.parent_path());
    {
      FOutStream out(p.c_str());
      ASSERT_FALSE(out.NoFile());
      ASSERT_TRUE(root->WriteNodeStream(out));
      // Closed before the function returns, so the model can be opened for reading straight away.
      out.CloseFile();
    }
    NodePool::Release(root);
  }
  // The new geometry belongs to the parent's tree and is released with it, so the returned pointer
  // is good until WriteModel takes that tree.
  static Geometry* AddMesh(SNode* parent, const char* name, const Primitive& mesh) {
    auto* g = new Geometry;
    g->SetName(name);
    g->Mesh.copy(mesh);
    parent->LinkChild(g);
    return g;
  }
  static Model* NewModel() { return new Model; }

  // Declared first and so destroyed last, after the managers that work inside the folder.
  testing_support::ScratchDir dir;
  FolderRenderSystem rs;
  std::unique_ptr<MediaManager> mm;

 private:
  std::unique_ptr<testing_support::ChangeDir> cwd_;
  std::unique_ptr<ResourceManager> rm_;
  IResourceManager* previousRm_ = nullptr;
  IRenderSystem* previousRs_ = nullptr;
  IMediaManager* previousMm_ = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Ids, entries and loading

TEST_F(MediaManagerTest, IdsAreKeptByCaseBlindNameAndLoadNothing) {
  engine_test::LogCapture log;
  const int32_t rock = mm->GetModelID("Rock");
  EXPECT_EQ(mm->GetModelID("Rock"), rock);
  // Names compare and hash without regard to case: one entry.
  EXPECT_EQ(mm->GetModelID("rock"), rock);
  EXPECT_EQ(mm->GetModelID("ROCK"), rock);
  EXPECT_EQ(mm->GetNumModels(), 1);
  EXPECT_NE(mm->GetModelID("Stone"), rock);
  // A null or empty name gets -1 and makes no entry.
  EXPECT_EQ(mm->GetModelID(nullptr), -1);
  EXPECT_EQ(mm->GetModelID(""), -1);
  // No file exists, yet nothing was tried: nothing is logged.
  EXPECT_TRUE(log.Lines().empty());
  // The entry keeps the spelling it was first asked for by, although "rock" and "ROCK" found it
  // too.
  EXPECT_STREQ(mm->GetModelName(rock), "Rock");
  // An unknown id answers an empty string, not null, so callers can use the result as text.
  EXPECT_STREQ(mm->GetModelName(99), "");
}

TEST_F(MediaManagerTest, NoModelIdReachesTheFirstHandleValue) {
  // Ids are handed out from 0 in the order of first use, so name "m7" has id 7, which is checked
  // again after the table is full.
  for (int32_t i = 0; i < MediaManager::kMaxModels; ++i)
    ASSERT_EQ(mm->GetModelID(("m" + std::to_string(i)).c_str()), i);
  engine_test::LogCapture log;
  // A full table refuses the name: -1, an unchanged count and one log line that holds the name.
  EXPECT_EQ(mm->GetModelID("one too many"), -1);
  EXPECT_EQ(mm->GetNumModels(), MediaManager::kMaxModels);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("one too many"), std::string::npos);
  // Known names still resolve.
  EXPECT_EQ(mm->GetModelID("m7"), 7);
}

TEST_F(MediaManagerTest, AMissingModelIsLoggedOnceAndStaysFailed) {
  engine_test::LogCapture log;
  const int32_t id = mm->GetModelID("Models\\nothing");
  // The first call tries the file and logs; the next two find the failure remembered and add no
  // line, hence the single entry below.
  EXPECT_EQ(mm->GetModelRoot(id), nullptr);
  EXPECT_EQ(mm->GetModelRoot(id), nullptr);
  EXPECT_EQ(mm->LoadModel(id), -1);
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Error    | Could not load model <Models\\nothing>");
}

TEST_F(MediaManagerTest, EveryLoadEndsInTheResourceRoot) {
  Model* good = NewModel();
  AddMesh(good, "g", MakeBox(1));
  WriteModel(good, "Models/Deep/good.c2m");
  // This file exists but cannot be read as nodes, so the load fails at a later point than for the
  // missing one.
  dir.Write("Models/bad.c2m", "not a node stream at all");
  fs::create_directories(fs::path(dir.path()) / "Elsewhere");
  struct Case {
    const char* name;
    bool loads;
  } cases[] = {{"good", true}, {"missing", false}, {"bad", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every pass starts outside the root, so a loader that merely went back to where it began
    // would fail the folder check.
    ASSERT_TRUE(platform::SetCurrentDirectory((Root() + "/Elsewhere").c_str()));
    // The good model lies one folder deeper, so its load has a folder of its own to come back
    // from. Names carry no extension.
    const std::string name = std::string(c.name == std::string("good") ? "Models\\Deep\\" : "Models\\") + c.name;
    EXPECT_EQ(mm->GetModelRoot(mm->GetModelID(name.c_str())) != nullptr, c.loads);
    EXPECT_TRUE(SameFolder(platform::GetCurrentDirectory(), Root()));
  }
}

TEST_F(MediaManagerTest, TexturesNamedInAModelLoadFromItsFolder) {
  Model* model = NewModel();
  auto* t = new Texture;
  // The name has no folder, so the texture can be found only if the loader has moved to the
  // model's own folder when it asks.
  t->SetName("bark.dds");
  model->LinkChild(t);
  WriteModel(model, "Models/Trees/oak.c2m");
  SNode* root = mm->GetModelRoot(mm->GetModelID("Models\\Trees\\oak"));
  ASSERT_NE(root, nullptr);
  ASSERT_FALSE(rs.Folders.empty());
  EXPECT_TRUE(SameFolder(rs.Folders[0], Root() + "/Models/Trees"));
  EXPECT_EQ(rs.TextureRequests[0], "bark.dds");
}

TEST_F(MediaManagerTest, AHandleWorksWhereAnIdIsExpected) {
  Model* model = NewModel();
  auto* arm = new TransformNode;
  arm->SetName("arm");
  model->LinkChild(arm);
  AddMesh(arm, "mesh", MakeBox(1));
  WriteModel(model, "Models/robot.c2m");
  const int32_t id = mm->GetModelID("robot");
  SNode* root = mm->GetModelRoot(id);
  ASSERT_NE(root, nullptr);
  const int32_t handle = int32_t(root->id);
  // Node handles start at 65536 and model ids stay below that, so one integer parameter can take
  // either.
  ASSERT_GE(uint32_t(handle), 65536u);
  EXPECT_EQ(mm->GetModelRoot(handle), root);
  // A null name asks for the starting node itself.
  EXPECT_EQ(mm->FindModelNode(handle, nullptr), handle);
  const int32_t armHandle = mm->FindModelNode(id, "arm");
  ASSERT_NE(armHandle, -1);
  EXPECT_EQ(mm->FindModelNode(handle, "arm"), armHandle);
  EXPECT_EQ(mm->FindModelNode(id, "ARM"), -1);  // node names compare exactly
  EXPECT_EQ(mm->GetNumNodeGeometries(handle), 1);
  // The arm is the one transform; the model root is not counted. Index 1 is thus past the end and
  // gives an empty name.
  EXPECT_EQ(mm->GetNumModelTransforms(id), 1);
  EXPECT_STREQ(mm->GetModelTransformName(id, 0), "arm");
  EXPECT_STREQ(mm->GetModelTransformName(id, 1), "");
  EXPECT_STREQ(mm->GetModelNameOfNode(armHandle), "robot");
  EXPECT_STREQ(mm->GetModelNameOfNode(-1), "???");
  ASSERT_NE(mm->GetModelPrimitive(id, 0), nullptr);
  // Four vertices for each of the box's six sides.
  EXPECT_EQ(mm->GetModelPrimitive(id, 0)->getNVert(), 24);
  EXPECT_EQ(mm->GetModelPrimitive(id, 1), nullptr);

  // Visibility touches flag 0x20 only.
  SNode* armNode = GetNodePool()->Get(uint32_t(armHandle));
  // Hiding sets the bit, 0x410 | 0x20 = 0x430, and showing clears it, so the other bits placed
  // here must come through both calls.
  armNode->flags = 0x410;
  mm->SetNodeVisible(armHandle, false);
  EXPECT_EQ(armNode->flags, 0x430);
  mm->SetNodeVisible(armHandle, true);
  EXPECT_EQ(armNode->flags, 0x410);

  Matrix4D m;
  m.st(Vector3D(1, 1, 1), Vector3D(5, 6, 7));
  mm->SetNodeTM(armHandle, m, true);
  Matrix4D back;
  mm->GetNodeTM(back, armHandle, false);
  EXPECT_FLOAT_EQ(back.m[3][0], 5);
  EXPECT_FLOAT_EQ(back.m[3][2], 7);
  // The matrix still holds the translation read above, so identity here shows that an invalid
  // handle overwrites the result and does not leave it alone.
  mm->GetNodeTM(back, -1, false);
  EXPECT_TRUE(back.equal(Matrix4D::identity));
  EXPECT_EQ(mm->CloneNode(-1), -1);
  EXPECT_FALSE(mm->DeleteNode(-1));
}

TEST_F(MediaManagerTest, NavimeshHeightIsTheDistanceUpTheSlantedRay) {
  // A slope z = 0.5 x over a wide square, and a flat lock area at height 5 over x, y in [0, 10].
  Model* model = NewModel();
  // The square reaches 100 each way, where the slope's height is 50, so the test points lie well
  // inside it.
  const float s = 100.0f;
  AddMesh(model, "Navimesh",
          MakeMesh({{{-s, -s, -s / 2}, {0, 0, 1}, {0, 0}},
                    {{s, -s, s / 2}, {0, 0, 1}, {0, 0}},
                    {{s, s, s / 2}, {0, 0, 1}, {0, 0}},
                    {{-s, s, -s / 2}, {0, 0, 1}, {0, 0}}},
                   {0, 2, 1, 0, 3, 2}));
  AddMesh(model, "Lockmesh",
          MakeMesh({{{0, 0, 5}, {0, 0, 1}, {0, 0}},
                    {{10, 0, 5}, {0, 0, 1}, {0, 0}},
                    {{10, 10, 5}, {0, 0, 1}, {0, 0}},
                    {{0, 10, 5}, {0, 0, 1}, {0, 0}}},
                   {0, 2, 1, 0, 3, 2}));
  WriteModel(model, "Models/ground.c2m");
  const int32_t id = mm->GetModelID("ground");

  struct Case {
    float x, y;
    float height;  // the slope's height at x, measured along the ray: (x / 2) / cos 30
  } cases[] = {{4, 3, 2.0f / 0.8660254f}, {-6, 20, -3.0f / 0.8660254f}, {0, 0, 0}};
  for (const Case& c : cases) {
    // The z of 123 is replaced by the answer and must not affect it. For x = 4 the slope is 2
    // high, and 2 / 0.866 gives 2.309.
    Vector3D p(c.x, c.y, 123);
    ASSERT_TRUE(mm->GetNavimeshHeight(id, p, nullptr));
    EXPECT_NEAR(p.z, c.height, 2e-3f);
  }
  // The model placed 10 higher lifts the slope by 10 (measured the same way).
  Matrix4D up;
  up.st(Vector3D(1, 1, 1), Vector3D(0, 0, 10));
  Vector3D p(4, 3, 0);
  ASSERT_TRUE(mm->GetNavimeshHeight(id, p, &up));
  // The height at x = 4 becomes 2 + 10 = 12, which is 13.856 along the ray.
  EXPECT_NEAR(p.z, 12.0f / 0.8660254f, 2e-3f);

  // The point is at z = 0 and the area at 5, yet it counts as on it: the test looks along the ray
  // and not for equal heights.
  EXPECT_TRUE(mm->IsOnLockmesh(id, Vector3D(5, 5, 0), nullptr));
  EXPECT_FALSE(mm->IsOnLockmesh(id, Vector3D(-5, 5, 0), nullptr));
  Matrix4D shift;
  // Moved by -10, the area spans x from -10 to 0, so the point refused above is now inside.
  shift.st(Vector3D(1, 1, 1), Vector3D(-10, 0, 0));
  EXPECT_TRUE(mm->IsOnLockmesh(id, Vector3D(-5, 5, 0), &shift));
  Vector3D q(0, 0, 0);
  EXPECT_FALSE(mm->GetNavimeshHeight(mm->GetModelID("missing"), q, nullptr));
}

TEST_F(MediaManagerTest, PickAndFrustumTestsGoThroughTheCurrentCamera) {
  Model* model = NewModel();
  AddMesh(model, "box", MakeBox(1));
  WriteModel(model, "Models/crate.c2m");
  const int32_t id = mm->GetModelID("crate");
  float distance = -1;
  // The fixture sets no camera, and without one nothing can be picked and no point is visible.
  EXPECT_FALSE(mm->PickModel(512, 384, id, Matrix4D::identity, &distance));  // no camera
  EXPECT_FALSE(mm->IsPointVisible(Vector3D(0, 100, 0)));

  // The default camera sits at the origin looking along +y; its pick ray starts on the near plane (y 10).
  PerspCamera camera;
  SetCurrentCamera(&camera);
  Matrix4D at;
  at.st(Vector3D(1, 1, 1), Vector3D(0, 50, 0));
  ASSERT_TRUE(mm->PickModel(512, 384, id, at, &distance));
  // From the ray's start at y = 10 to the box's centre at y = 50 is 40. The side facing the
  // camera, at y = 49, would give 39 and fail the tolerance.
  EXPECT_NEAR(distance, 40.0f, 0.05f);
  Matrix4D aside;
  // At 30 to the right the box is well clear of the ray through the screen centre.
  aside.st(Vector3D(1, 1, 1), Vector3D(30, 50, 0));
  EXPECT_FALSE(mm->PickModel(512, 384, id, aside, &distance));

  EXPECT_TRUE(mm->IsPointVisible(Vector3D(0, 100, 0)));
  EXPECT_FALSE(mm->IsPointVisible(Vector3D(0, -100, 0)));
  // The two boxes mirror each other about the camera, one ahead at depth 99 to 101 and one the
  // same distance behind.
  EXPECT_TRUE(mm->IsBoxVisible(Vector3D(-1, 99, -1), Vector3D(1, 101, 1)));
  EXPECT_FALSE(mm->IsBoxVisible(Vector3D(-1, -101, -1), Vector3D(1, -99, 1)));
  // A sphere behind the camera but reaching past the near plane overlaps.
  EXPECT_TRUE(mm->IsSphereVisible(Vector3D(0, -5, 0), 30));
  // This sphere reaches no further forward than y = -45, still behind the camera.
  EXPECT_FALSE(mm->IsSphereVisible(Vector3D(0, -50, 0), 5));
}

TEST_F(MediaManagerTest, CrashScanLoadsTheCrashModelsOfAFolderTree) {
  Model* model = NewModel();
  AddMesh(model, "box", MakeBox(1));
  WriteModel(model, "Models/Broken/Deeper/crash.c2m");
  // A file with another name in the same tree: the count of one model below shows that the scan
  // passed it over.
  dir.Write("Models/Broken/other.c2m", "x");
  FindCrashModel((Root() + "\\Models\\").c_str());
  ASSERT_EQ(mm->GetNumModels(), 1);
  // The name under which the scan enters the model is checked just for the part "crash", whatever
  // folder text goes with it.
  EXPECT_NE(std::string(mm->GetModelName(0)).find("crash"), std::string::npos);
  EXPECT_NE(mm->GetModelRoot(0), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Placements

// Counts its renders.
class CountingNode : public SNode {
 public:
  int Renders = 0;
  const char* GetClassName() const override { return "CountingNode"; }
  // Does not call the base class, so children of such a node would not be drawn through it.
  void Render() override { ++Renders; }
};

// Adds a two-joint model and two animations of different lengths to the fixture. The base SetUp
// has to run first, as writing needs the scratch folder and ids need the manager.
class PlacementTest : public MediaManagerTest {
 protected:
  void SetUp() override {
    MediaManagerTest::SetUp();
    Model* model = NewModel();
    auto* hip = new TransformNode;
    hip->SetName("hip");
    model->LinkChild(hip);
    auto* knee = new TransformNode;
    knee->SetName("knee");
    // The knee sits 1 below the hip, an offset the tests look for in world matrices.
    knee->LocalTM.st(Vector3D(1, 1, 1), Vector3D(0, 0, -1));
    hip->LinkChild(knee);
    WriteModel(model, "Models/legs.c2m");
    auto* walk = new Animation;
    walk->TotalTime = 800;
    WriteModel(walk, "Models/walk.c2m");
    auto* run = new Animation;
    run->TotalTime = 400;
    WriteModel(run, "Models/run.c2m");
    legs = mm->GetModelID("legs");
    walkId = mm->GetModelID("walk");
    runId = mm->GetModelID("run");
    // The legs are loaded here, so a broken file stops the test before its body runs. The
    // animations have just their ids so far.
    ASSERT_NE(mm->GetModelRoot(legs), nullptr);
  }
  int32_t legs = -1, walkId = -1, runId = -1;
};

TEST_F(PlacementTest, InstanceZeroPlacesTheTransformsFirstAndDrawsTheModelOnce) {
  // Roots given by their handles, drawn without an instance under a placement 10 along x.
  Matrix4D placement;
  placement.st(Vector3D(1, 1, 1), Vector3D(10, 0, 0));
  // A plain node: nothing in it to place, rendered once.
  auto* plain = new CountingNode;
  // An instance id of 0 asks for no instance, so the current instance is null and the record count
  // stays 0.
  mm->StartModel(int32_t(plain->id), placement, 0);
  EXPECT_EQ(mm->GetCurrentInstance(), nullptr);
  mm->DrawModel();
  EXPECT_EQ(plain->Renders, 1);
  EXPECT_EQ(mm->GetNumInstances(), 0);
  NodePool::Release(plain);

  // A transform root with a mesh of its own and a joint with a mesh: the joint holds this placement's
  // world matrix, and each mesh is drawn once.
  auto* hip = new TransformNode;
  hip->LocalTM.st(Vector3D(1, 1, 1), Vector3D(1, 0, 0));
  auto* hipMesh = new CountingNode;
  auto* knee = new TransformNode;
  knee->LocalTM.st(Vector3D(1, 1, 1), Vector3D(0, 0, -1));
  auto* kneeMesh = new CountingNode;
  hip->LinkChild(hipMesh);
  hip->LinkChild(knee);
  knee->LinkChild(kneeMesh);
  mm->StartModel(int32_t(hip->id), placement, 0);
  mm->DrawModel();
  EXPECT_EQ(hipMesh->Renders, 1);
  EXPECT_EQ(kneeMesh->Renders, 1);
  // The placement's 10 and the hip's 1 add up along x, and the knee brings z = -1, giving (11, 0,
  // -1).
  EXPECT_TRUE(knee->WorldTM.getTranslation().isEqual(Vector3D(11, 0, -1), 1e-5f));
  NodePool::Release(hip);

  // A switch (a model file may have one for its root): its shown child is drawn once.
  auto* choice = new Switch;
  auto* shown = new CountingNode;
  choice->LinkChild(shown);
  // Selects the child to show by its index.
  choice->activeChild = 0;
  mm->StartModel(int32_t(choice->id), placement, 0);
  mm->DrawModel();
  EXPECT_EQ(shown->Renders, 1);
  NodePool::Release(choice);
  // The flag is static, shared by all nodes, so if drawing left it on it would carry over into
  // whatever is rendered next.
  EXPECT_FALSE(SNode::GetTransformPass());
}

TEST_F(PlacementTest, TwoPathsGetTwoInstancesWithTheirOwnAnimation) {
  // The same model under caller ids 5 and 6 gives two paths and so two instances.
  mm->StartModel(legs, Matrix4D::identity, 5);
  ModelInstance* first = mm->GetCurrentInstance();
  ASSERT_NE(first, nullptr);
  // Acts on the instance chosen by the latest StartModel, so each animation must come between its
  // own start and the next one.
  mm->AnimateModel(walkId, 0.1f, 0.0f);
  mm->StartModel(legs, Matrix4D::identity, 6);
  ModelInstance* second = mm->GetCurrentInstance();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  mm->AnimateModel(runId, 0.1f, 0.0f);
  EXPECT_EQ(first->CurrentAnimation, mm->GetModelRoot(walkId));
  EXPECT_EQ(second->CurrentAnimation, mm->GetModelRoot(runId));
  // Returning to id 5 finds the first instance again, and the count stays at 2.
  mm->StartModel(legs, Matrix4D::identity, 5);
  EXPECT_EQ(mm->GetCurrentInstance(), first);
  EXPECT_EQ(mm->GetNumInstances(), 2);
  // The caller's id is popped again.
  EXPECT_EQ(GetInstancePath()->count, 0);
  EXPECT_FLOAT_EQ(mm->GetAnimationLength(walkId), 800);
  // The legs are a model and not an animation, so their length is 0.
  EXPECT_FLOAT_EQ(mm->GetAnimationLength(legs), 0);
}

TEST_F(PlacementTest, The1025thPathEmptiesTheCacheFirst) {
  // Ids begin at 1 because 0 means no instance. The loop fills every record.
  for (int32_t i = 1; i <= MediaManager::kInstanceRecords; ++i) mm->StartModel(legs, Matrix4D::identity, i);
  EXPECT_EQ(mm->GetNumInstances(), MediaManager::kInstanceRecords);
  // A path not seen before, with no record free: all are dropped and this one becomes the single
  // entry.
  mm->StartModel(legs, Matrix4D::identity, 5000);
  EXPECT_EQ(mm->GetNumInstances(), 1);
  ModelInstance* latest = mm->GetCurrentInstance();
  // An earlier place is built anew on its next use.
  mm->StartModel(legs, Matrix4D::identity, 1);
  // Paths 5000 and 1 are now held. Building the second does not disturb the first, as the last
  // check confirms.
  EXPECT_EQ(mm->GetNumInstances(), 2);
  EXPECT_NE(mm->GetCurrentInstance(), latest);
  mm->StartModel(legs, Matrix4D::identity, 5000);
  EXPECT_EQ(mm->GetCurrentInstance(), latest);
}

TEST_F(PlacementTest, ANonAnimationResetsTheInstanceToItsRestPose) {
  Matrix4D at;
  at.st(Vector3D(1, 1, 1), Vector3D(10, 0, 0));
  mm->StartModel(legs, at, 7);
  ModelInstance* inst = mm->GetCurrentInstance();
  ASSERT_NE(inst, nullptr);
  // One entry for each of the two joints, the hip at 0 and the knee at 1.
  ASSERT_EQ(inst->Nodes.size(), 2u);
  // Every matrix is spoiled first, so just a real reset to the rest pose can give the values
  // checked next.
  for (auto& entry : inst->Nodes) entry.second.st(Vector3D(3, 3, 3), Vector3D(99, 99, 99));
  mm->AnimateModel(legs, 0.0f, 0.0f);  // a model, not an animation
  // The knee at rest under this placement: 10 along x from the placement, -1 along z from its own
  // offset, scale 1.
  EXPECT_FLOAT_EQ(inst->Nodes[1].second.m[3][0], 10);
  EXPECT_FLOAT_EQ(inst->Nodes[1].second.m[3][2], -1);
  EXPECT_FLOAT_EQ(inst->Nodes[1].second.m[0][0], 1);
  // With an instance, GetNodeTM answers the instance's matrix of the node of that name.
  Matrix4D knee;
  mm->GetNodeTM(knee, mm->FindModelNode(legs, "knee"), false);
  EXPECT_FLOAT_EQ(knee.m[3][2], -1);
  // Even with an instance current, an invalid handle gives identity.
  mm->GetNodeTM(knee, -1, false);
  EXPECT_TRUE(knee.equal(Matrix4D::identity));
}

// ---------------------------------------------------------------------------------------------------------
// Writers

TEST_F(MediaManagerTest, ObjOfOnePrimitiveIsWrittenExactly) {
  // v3 lies within the same hundredths as v0 and shares its "v" line; the triangle 0, 3, 0 then has one
  // position at all corners and is left out.
  const Primitive mesh = MakeMesh({{{1, 2, 3}, {0, 0, 1}, {0.25f, 0.5f}},
                                   {{4, 5, 6}, {0, 0, 1}, {1, 0}},
                                   {{7, 8, 9}, {1, 0, 0}, {0, 1}},
                                   {{1.004f, 2.003f, 3.009f}, {0, 0, 1}, {0.5f, 0.5f}}},
                                  {0, 1, 2, 0, 3, 0});
  const std::string path = dir / "one.obj";
  ASSERT_TRUE(mm->ExportModelOBJ(mesh, path.c_str()));
  // Positions and normals are written in the order y, z, x, so (1, 2, 3) becomes 2 3 1, and the
  // second texture coordinate as 1 - v, so (1, 0) becomes 1 1. Equal normals share a line: three
  // of the vertices use the first. Turning the axes round keeps the handedness, so the last two
  // corners of a face are swapped to make its front counter-clockwise: 0, 1, 2 is written as 1, 3,
  // 2.
  EXPECT_EQ(dir.Read("one.obj"),
            "#exported from c2m\n"
            "v 2.000000 3.000000 1.000000\n"
            "v 5.000000 6.000000 4.000000\n"
            "v 8.000000 9.000000 7.000000\n"
            "vt 0.250000 0.500000\n"
            "vt 1.000000 1.000000\n"
            "vt 0.000000 0.000000\n"
            "vt 0.500000 0.500000\n"
            "vn 0.000000 1.000000 0.000000\n"
            "vn 0.000000 0.000000 1.000000\n"
            "f 1/1/1 3/3/2 2/2/1\n");

  // The model writer keeps the degenerate triangle, and writes normals and coordinates per vertex.
  Model* model = NewModel();
  AddMesh(model, "g", mesh);
  WriteModel(model, "Models/one.c2m");
  const std::string path2 = dir / "two.obj";
  ASSERT_TRUE(mm->ExportModelOBJ2(mm->GetModelID("one"), path2.c_str()));
  // Positions are still shared, but coordinates and normals keep their own line per vertex. The
  // triangle 0, 3, 0 becomes 0, 0, 3 after the swap, and its last corner reads 1/4/4: the first
  // position with the fourth coordinates and normal.
  EXPECT_EQ(dir.Read("two.obj"),
            "#exported from c2m\n"
            "v 2.000000 3.000000 1.000000\n"
            "v 5.000000 6.000000 4.000000\n"
            "v 8.000000 9.000000 7.000000\n"
            "vn 0.000000 1.000000 0.000000\nvt 0.250000 0.500000\n"
            "vn 0.000000 1.000000 0.000000\nvt 1.000000 1.000000\n"
            "vn 0.000000 0.000000 1.000000\nvt 0.000000 0.000000\n"
            "vn 0.000000 1.000000 0.000000\nvt 0.500000 0.500000\n"
            "f 1/1/1 3/3/3 2/2/2\n"
            "f 1/1/1 1/1/1 1/4/4\n");
}

// Every face of what the reader made faces away from the mesh's centre, and (when asked) the file's
// normals agree with the faces.
void ExpectClosedAndFacingOut(const std::string& path, bool checkNormals) {
  // Owns the scene it reads, so the meshes below are good while it lives. The 0 asks for no
  // processing after the read, which leaves the winding as the file has it.
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, 0);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  int faces = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    // The mean of the vertices lies inside the box, and for a convex shape the way from there to a
    // face's middle leads outwards.
    aiVector3D centre(0, 0, 0);
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) centre += mesh->mVertices[v];
    centre /= float(mesh->mNumVertices);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      ASSERT_EQ(face.mNumIndices, 3u);
      const aiVector3D a = mesh->mVertices[face.mIndices[0]], b = mesh->mVertices[face.mIndices[1]],
                       c = mesh->mVertices[face.mIndices[2]];
      // For this type ^ is the cross product and * between vectors the dot product, so a face that
      // is counter-clockwise seen from outside gives a normal pointing out.
      aiVector3D n = (b - a) ^ (c - a);
      n.Normalize();
      const aiVector3D out = (a + b + c) / 3.0f - centre;
      EXPECT_GT(n * out, 0.0f) << "face " << f << " faces in";
      if (checkNormals && mesh->HasNormals())
        for (int k = 0; k < 3; ++k) {
          aiVector3D vn = mesh->mNormals[face.mIndices[k]];
          vn.Normalize();
          // Both vectors have unit length, so 0.999 allows an angle of about 2.6 degrees.
          EXPECT_GT(vn * n, 0.999f) << "face " << f << " corner " << k;
        }
      ++faces;
    }
  }
  // Two triangles for each of six sides, so a lost or doubled face fails even if the rest point
  // the right way. This ties the helper to box meshes.
  EXPECT_EQ(faces, 12);
}

TEST_F(MediaManagerTest, BothObjWritersGiveAClosedBoxFacingOut) {
  const Primitive box = MakeBox(1);
  // The box follows the engine's rule: each triangle's right-handed normal points inwards.
  for (int t = 0; t < box.getNPri(); ++t) {
    Vector3D a, b, c;
    box.GetTriangle(t, a, b, c);
    Vector3D n;
    n.cross(b - a, c - a);
    // The box is centred on the origin, so the sum of a triangle's corners already points
    // outwards, and a negative product means the normal points in.
    ASSERT_LT(n.dot(a + b + c), 0.0f);
  }
  const std::string one = dir / "box1.obj", two = dir / "box2.obj";
  ASSERT_TRUE(mm->ExportModelOBJ(box, one.c_str()));
  ExpectClosedAndFacingOut(one, true);
  Model* model = NewModel();
  AddMesh(model, "box", box);
  WriteModel(model, "Models/box.c2m");
  ASSERT_TRUE(mm->ExportModelOBJ2(mm->GetModelID("box"), two.c_str()));
  ExpectClosedAndFacingOut(two, true);
}

TEST_F(MediaManagerTest, ModelObjNormalsFollowARotatedScaledGeometry) {
  // Rotated, then scaled unevenly along the world axes: the faces shear, and only normals taken through
  // the inverse transpose stay perpendicular to them.
  Model* model = NewModel();
  auto* place = new TransformNode;
  Matrix4D r, s;
  Vector3D axis(0.3f, 0.5f, 0.8f);
  axis.normalize();
  r.rotation(axis, 0.7f);
  s.st(Vector3D(3, 1, 0.5f), Vector3D(4, -2, 1));
  // With row vectors the left factor applies first: the rotation, then the scaling and the move.
  place->LocalTM.mul(r, s);
  model->LinkChild(place);
  AddMesh(place, "box", MakeBox(1));
  WriteModel(model, "Models/sheared.c2m");
  const std::string path = dir / "sheared.obj";
  ASSERT_TRUE(mm->ExportModelOBJ2(mm->GetModelID("sheared"), path.c_str()));
  // The sheared box is still convex and the scales are all positive, so nothing is mirrored and
  // the same outward test applies.
  ExpectClosedAndFacingOut(path, true);
}

TEST_F(MediaManagerTest, MeshStreamsReadBackWithTheirNodes) {
  // A texture's id is its index in this list, so id 1, set on the mesh below, is written as
  // "rock.dds".
  rs.Textures = {"", "rock.dds"};
  Primitive mesh = MakeBox(2);
  mesh.setTexture(1);
  const std::string one = dir / "one.c2m";
  ASSERT_TRUE(mm->SaveMeshC2M(one.c_str(), mesh));
  SNode* read = LoadNodeFile(one.c_str());
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->GetClassName(), "Group");
  // The order matters as well as the count: shader and texture come ahead of the geometry that is
  // drawn with them.
  ASSERT_EQ(read->GetNChildren(), 3);
  EXPECT_STREQ(read->children[0]->GetClassName(), "Shader");
  EXPECT_STREQ(read->children[1]->GetClassName(), "Texture");
  EXPECT_EQ(read->children[1]->name, "rock.dds");
  auto* g = dynamic_cast<Geometry*>(read->children[2]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->name, "geom");
  EXPECT_EQ(g->Mesh.getNVert(), 24);
  // Twelve triangles of three indices.
  EXPECT_EQ(g->Mesh.getNInd(), 36);
  NodePool::Release(read);

  rs.ColorConst = 0x11223344;
  // The same mesh twice is enough, since each entry gets a node of its own, named by its position
  // from 1.
  const Primitive* meshes[2] = {&mesh, &mesh};
  const std::string two = dir / "two.c2m";
  ASSERT_TRUE(mm->SaveMeshesC2M(two.c_str(), meshes, 2));
  read = LoadNodeFile(two.c_str());
  ASSERT_NE(read, nullptr);
  // The colour record comes first, then one node per mesh, each with three children like the
  // single-mesh file.
  ASSERT_EQ(read->GetNChildren(), 3);
  auto* color = dynamic_cast<SetColorConst*>(read->children[0]);
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->name, "ColorConst");
  EXPECT_EQ(color->Color, 0x11223344u);
  EXPECT_EQ(read->children[1]->name, "node1");
  EXPECT_EQ(read->children[2]->name, "node2");
  EXPECT_EQ(read->children[2]->GetNChildren(), 3);
  NodePool::Release(read);
}

TEST_F(MediaManagerTest, NoMeshesGiveOnlyTheColourRecord) {
  rs.ColorConst = 0x11223344;
  const std::string path = dir / "empty.c2m";
  // With a count of 0 the null array is accepted, and the write still succeeds.
  ASSERT_TRUE(mm->SaveMeshesC2M(path.c_str(), nullptr, 0));
  const std::string bytes = dir.Read("empty.c2m");
  // The root group's record (tag, size, the SNode part with one child), then the colour's.
  const unsigned char group[] = {'G', 'R', 'U', 'P', 18, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 0, 0, 0};
  // Numbers are stored low byte first, so the colour 0x11223344 ends the record as 44 33 22 11.
  // The size of 28 counts what follows the size field.
  const unsigned char color[] = {'S', 'T', 'C', 'C', 28, 0, 0, 0, 10, 0, 0, 0, 'C', 'o', 'l', 'o', 'r', 'C',
                                 'o', 'n', 's', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11};
  // Built with explicit sizes, because the records contain zero bytes.
  std::string expected(reinterpret_cast<const char*>(group), sizeof group);
  expected.append(reinterpret_cast<const char*>(color), sizeof color);
  EXPECT_EQ(bytes, expected);
}

TEST_F(MediaManagerTest, AFailedWriteIsLoggedAndLeavesTheTargetAlone) {
  const Primitive box = MakeBox(1);
  Model* model = NewModel();
  AddMesh(model, "box", box);
  WriteModel(model, "Models/box.c2m");
  const int32_t id = mm->GetModelID("box");
  const Primitive* meshes[1] = {&box};
  struct Case {
    const char* name;
    // The lambdas hold the box, id and mesh list by reference, so they are good just within this
    // test. All four writers go through the same checks.
    std::function<bool(const char*)> write;
  } cases[] = {
      {"obj", [&](const char* p) { return mm->ExportModelOBJ(box, p); }},
      {"obj2", [&](const char* p) { return mm->ExportModelOBJ2(id, p); }},
      {"c2m", [&](const char* p) { return mm->SaveMeshC2M(p, box); }},
      {"c2ms", [&](const char* p) { return mm->SaveMeshesC2M(p, meshes, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = std::string(c.name) + ".out";
    // Gives the target earlier content, so that a writer which emptied or replaced it before
    // failing would be noticed.
    dir.Write(target, "what was there");
    // The temporary file beside the target cannot be made.
    platform::FailReplacementsForTests(target.c_str());
    // A new capture for each writer, so the single line counted below is its own.
    engine_test::LogCapture log;
    EXPECT_FALSE(c.write((dir / target).c_str()));
    // Switched off at once, so the forced failure does not reach the next writer or the checks
    // after the loop.
    platform::FailReplacementsForTests(nullptr);
    EXPECT_EQ(dir.Read(target), "what was there");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("Error"), std::string::npos);
  }
  // A missing model or file name fails the same way.
  EXPECT_FALSE(mm->ExportModelOBJ2(mm->GetModelID("missing"), (dir / "m.obj").c_str()));
  EXPECT_FALSE(mm->ExportModelOBJ(box, nullptr));
  // A refused export must not leave an empty file behind either.
  EXPECT_FALSE(FileExists((dir / "m.obj").c_str()));
}

}  // namespace
