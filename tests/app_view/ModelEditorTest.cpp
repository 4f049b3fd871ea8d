// The model-editor window on a recording render system and a fake model cache: camera start positions,
// the frame's order and the camera it renders, key commands with and without the key flag and modifiers,
// model load / save / release through the cache, animation clock, and the reflected members.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app_view/ModelEditor.h"
#include "app_view/ModelEditorServices.h"
#include "scene/BasicNodes.h"
#include "engine/IMediaManager.h"
#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine/SNode.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kTimer.h"
#include "engine_base/kXMLParser.h"
#include "math/RecordingFontManager.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "scene/Model.h"
#include "scene/ShowBones.h"
#include "support/NullRenderSystem.h"
#include "support/TestSupport.h"
#include "widgets/FileDialog.h"
#include "support/TemporaryFiles.h"

namespace {

// Null except inside the frame order test, so entries from the fake cache are dropped elsewhere.
// It points at a vector local to that test and has to be cleared before the test returns.
std::vector<std::string>* g_Trace = nullptr;
void Trace(const std::string& what) {
  if (g_Trace) g_Trace->push_back(what);
}

// A render system that keeps the texture factor.
class FactorRenderSystem : public NullRenderSystem {
 public:
  // Holds the last value set, so a paint hook can read the factor in force at the moment it runs.
  uint32_t Factor = 0;
  void SetTextureFactor(uint32_t c) override { Factor = c; }
  uint32_t GetTextureFactor() override { return Factor; }
};

// A model cache over a table of file names: each known name has a fixed id and root.
class FakeCache : public IMediaManager {
 public:
  // Keys are matched as endings of the asked path, so a test can name a bare file whatever folder
  // the editor puts in front of it.
  std::map<std::string, int32_t> Ids;
  std::map<int32_t, SNode*> Roots;
  std::vector<int32_t> Deleted;
  std::vector<std::pair<int32_t, float>> Animated;  // id, weight
  std::vector<std::string> Exported, Asked;
  // The fake clock runs at 1000 ticks a second, so this length is 2000 ticks and 500 ticks are a
  // quarter of the animation.
  float Length = 2000.0f;

  int32_t GetModelID(const char* path) override {
    // Recorded before the lookup, so a path the table does not know is counted as well.
    Asked.push_back(path);
    // A name matches when its last occurrence ends the path: "anim.c2m" has 8 characters, so it
    // has to start at size - 8. The length test comes first because both sizes are unsigned and
    // the subtraction would wrap for a path shorter than the name.
    for (const auto& [name, id] : Ids)
      if (std::string(path).size() >= name.size() && std::string(path).rfind(name) == std::string(path).size() - name.size())
        return id;
    return 77;  // a name the cache has no root for: the file could not be read
  }
  // The count test keeps operator[] from adding a null root for an unknown id.
  SNode* GetModelRoot(int32_t id) override { return Roots.count(id) ? Roots[id] : nullptr; }
  // Only records the handle; the load test expects this list to stay empty when models are swapped
  // and reset.
  bool DeleteNode(int32_t handle) override {
    Deleted.push_back(handle);
    return false;
  }
  bool ExportModelOBJ2(int32_t, const char* path) override {
    Exported.push_back(path);
    return true;
  }
  // Traced whatever the id is. The frame order test loads no model and still expects this entry.
  void StartModel(int32_t, const Matrix4D&, int32_t) override { Trace("model"); }
  // Keeps the id and the weight but drops the time, so expectations do not depend on the clock.
  void AnimateModel(int32_t id, float, float weight) override { Animated.push_back({id, weight}); }
  float GetAnimationLength(int32_t) override { return Length; }
};

// The file dialogs answer with the next queued path (none: cancelled) and record what they were asked.
std::vector<std::string> g_Answers;
// Every request is kept, cancelled ones too, so the number of entries is the number of dialogs
// opened since the last clear.
std::vector<FileDialogRequest> g_Requests;
bool AnswerDialog(const FileDialogRequest& request, std::string* chosen) {
  g_Requests.push_back(request);
  if (g_Answers.empty()) return false;
  *chosen = g_Answers.front();
  // Each answer serves one dialog. An answer nobody asked for stays queued and goes to the next
  // dialog, so tests assign the whole queue before the calls that use it.
  g_Answers.erase(g_Answers.begin());
  return true;
}

// Set by hand; time stands still until a test changes it. SetUp does not reset it, so a test that
// measures time gives it a starting value first.
int64_t g_Ticks = 0;
bool FakeCounter(int64_t* v) {
  *v = g_Ticks;
  return true;
}
// 1000 ticks a second makes one tick a millisecond.
bool FakeFrequency(int64_t* v) {
  *v = 1000;
  return true;
}

// Swaps the engine's global render system, resource manager, model cache, file dialogs and clock
// for controlled ones, and puts the previous ones back afterwards. Each test starts with an editor
// that has already drawn one frame.
class ModelEditorTest : public ::testing::Test {
 protected:
  // The globals are in place before the editor is built and drawn. The working directory moves to
  // the scratch folder before the resource manager is created, because the crash scan test writes
  // files there and expects them under the manager's root.
  void SetUp() override {
    previousRs = IRS;
    rs.Viewport = Rct{0, 0, 800, 600};
    IRS = &rs;
    previousRm = IRM;
    cwd = std::make_unique<testing_support::ChangeDir>(dir.path());
    resources = std::make_unique<ResourceManager>();
    IRM = resources.get();
    platform::ClearKeyState();
    previousCache = IMM;
    IMM = &cache;
    SetFileDialogBackend(&AnswerDialog);
    g_Answers.clear();
    g_Requests.clear();
    ModelEditorKeysEnabled = true;
    Timer::SetCounterSource(&FakeCounter, &FakeFrequency);
    editor = std::make_unique<ModelEditor>();
    editor->Draw();  // the first frame initialises the window
  }
  // The editor is destroyed first, while the render system, cache and resource manager it was
  // built with are still installed.
  void TearDown() override {
    editor.reset();
    Timer::SetCounterSource(nullptr, nullptr);
    // The hooks are global; emptying them keeps one test's lambdas from running in the next test's
    // frames.
    ModelEditorServices = ModelEditorHooks{};
    IMM = previousCache;
    SetFileDialogBackend(nullptr);
    platform::ClearKeyState();
    // Drawing makes one of the editor's own cameras current, so the global must not keep pointing
    // into the destroyed editor.
    SetCurrentCamera(nullptr);
    IRS = previousRs;
    IRM = previousRm;
    resources.reset();
    cwd.reset();
  }
  // The caller owns the node and gives it back with NodePool::Release; neither the editor nor the
  // fake cache frees it.
  SNode* NewRoot(const char* name) {
    SNode* n = new Group;
    n->SetName(name);
    return n;
  }
  // OnKeyDown receives only the key code, so the modifiers go through the global key state and are
  // cleared again afterwards. Clearing also drops the Scroll Lock toggle. Every key sent this way
  // must return false, whether or not it does something.
  void Key(int vk, bool ctrl = false, bool shift = false, bool alt = false) {
    platform::SetKeyDown(VK_CONTROL, ctrl);
    platform::SetKeyDown(VK_SHIFT, shift);
    platform::SetKeyDown(VK_MENU, alt);
    EXPECT_FALSE(editor->OnKeyDown(vk, 0));
    platform::ClearKeyState();
  }

  // Declared before the objects that use the folder, so it is destroyed after them.
  testing_support::ScratchDir dir;
  std::unique_ptr<testing_support::ChangeDir> cwd;
  std::unique_ptr<ResourceManager> resources;
  IResourceManager* previousRm = nullptr;
  IRenderSystem* previousRs = nullptr;
  FactorRenderSystem rs;
  FakeCache cache;
  IMediaManager* previousCache = nullptr;
  std::unique_ptr<ModelEditor> editor;
};

// ---------------------------------------------------------------------------------------------------------
// Cameras

TEST_F(ModelEditorTest, ResetCameraPutsTheThreeCamerasAtTheirStartAndLeavesTheAltCameraCurrent) {
  // Moved away first, so the start position checked below can only come from ResetCamera.
  editor->EditorCamera.SetPos(Vector3D(5, 5, 5));
  editor->ResetCamera();
  struct Case {
    const char* name;
    Camera* camera;
    Vector3D pos;
    float zNear, zFar;
  } cases[] = {
      {"EditorCamera", &editor->EditorCamera, {0, 772.02f, 1337.18f}, 77.0f, 154008.5f},
      {"GameCamera", &editor->GameCamera, {0, 1773.62f, 1024.0f}, 409.6f, 8601.6f},
      {"AltCamera", &editor->AltCamera, {0, 2500, 1500}, 1200.0f, 10400.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.camera->name, c.name);
    const Vector3D p = c.camera->GetPos();
    EXPECT_NEAR(p.x, c.pos.x, 0.01f);
    EXPECT_NEAR(p.y, c.pos.y, 0.01f);
    EXPECT_NEAR(p.z, c.pos.z, 0.01f);
    // The planes range from 77 to 154008.5, so the tolerance is a thousandth of the value: about
    // 0.08 for the nearest and 154 for the farthest.
    EXPECT_NEAR(c.camera->GetZNear(), c.zNear, c.zNear * 1e-3f);
    EXPECT_NEAR(c.camera->GetZFar(), c.zFar, c.zFar * 1e-3f);
    EXPECT_NEAR(c.camera->GetAspect(), 800.0f / 600.0f, 1e-4f);
    // Level (right along the world X axis), looking down at the ground in front of it.
    EXPECT_NEAR(std::fabs(c.camera->GetRight().x), 1.0f, 1e-5f);
    EXPECT_LT(c.camera->GetDir().z, 0.0f);
  }
  // The distance from the origin. 772.02 / 1544.04 is 0.5, so the editor camera stands 60 degrees
  // above the ground.
  const float d = std::hypot(772.02f, 1337.18f);
  EXPECT_NEAR(d, 1544.04f, 0.01f);
  // Compared as a plain width, not as an angle; the reflected name of this camera's value is
  // GameOrtho.
  EXPECT_NEAR(editor->GameCamera.GetWidth(), 1024.0f, 0.01f);
  // Horizontal angles from the width at the near plane: 50 and 20 degrees.
  const auto fov = [](Camera& c) { return 2 * std::atan(c.GetWidth() / 2 / c.GetZNear()) * 180 / 3.14159265f; };
  // With the near plane at 77, 50 degrees means a width of 2 x 77 x tan 25, about 71.8. For the
  // alt camera, 2 x 1200 x tan 10 gives about 423.
  EXPECT_NEAR(fov(editor->EditorCamera), 50.0f, 1e-3f);
  EXPECT_NEAR(fov(editor->AltCamera), 20.0f, 1e-3f);
  EXPECT_EQ(GetCurrentCamera(), static_cast<ICamera*>(&editor->AltCamera));
  // The next frame renders the active camera again.
  editor->Draw();
  EXPECT_EQ(GetCurrentCamera(), static_cast<ICamera*>(&editor->EditorCamera));
}

// A camera that does not belong to the editor is made current before each frame. Values 0 to 2
// must replace it, while 3 and -1 must leave it in place rather than clear it or fall back to a
// default.
TEST_F(ModelEditorTest, DrawRendersTheCameraChosenByActiveCameraAndNoneOutsideTheEnumeration) {
  PerspCamera before;
  struct Case {
    int32_t active;
    ICamera* expected;
  } cases[] = {{0, &editor->EditorCamera}, {1, &editor->GameCamera}, {2, &editor->AltCamera}, {3, &before},
               {-1, &before}};
  for (const Case& c : cases) {
    // Repeated for each case, because the previous frame may have put one of the editor's cameras
    // here.
    SetCurrentCamera(&before);
    editor->SetActiveCamera(c.active);
    editor->Draw();
    EXPECT_EQ(GetCurrentCamera(), c.expected) << c.active;
  }
}

TEST_F(ModelEditorTest, FrameOrderIsCameraThenPaintingThenModelThenEffectsWithTheModelColourAsFactor) {
  std::vector<std::string> trace;
  g_Trace = &trace;
  // The hook lambdas capture nothing, so they reach the editor and the render system through
  // statics, which are set again on each run.
  static ModelEditor* self;
  static FactorRenderSystem* render;
  self = editor.get();
  render = &rs;
  editor->ModelColor = 0xFFFFFFFF;
  editor->ModelTransparency = 0.5f;
  ModelEditorServices.PaintAppFrame = [] {
    Trace(GetCurrentCamera() == static_cast<ICamera*>(&self->EditorCamera) ? "paint after camera" : "paint");
    // White at transparency 0.5: the alpha channel is 0.5 x 255 truncated.
    Trace(render->Factor == 0x7FFFFFFFu ? "factor" : "no factor");
  };
  // A step other than zero is traced under another name and fails the comparison; the fake counter
  // stands still during this test.
  ModelEditorServices.AdvanceEffects = [](float step) { Trace(step == 0.0f ? "advance 0" : "advance"); };
  ModelEditorServices.DrawEffectsPassA = [] { Trace("pass A"); };
  ModelEditorServices.DrawEffectsPassB = [] { Trace("pass B"); };
  ModelEditorServices.EndEffectsFrame = [] { Trace("end"); };
  // The fixture's first frame already left a camera current. Clearing it proves that this frame
  // sets the camera before it paints.
  SetCurrentCamera(nullptr);
  editor->Draw();
  g_Trace = nullptr;
  EXPECT_EQ(trace, (std::vector<std::string>{"paint after camera", "factor", "model", "advance 0", "pass A",
                                             "pass B", "end"}));
}

// The value follows the toggle state, not the held state: releasing the key leaves the bones
// shown, and only clearing the key state turns them off.
TEST_F(ModelEditorTest, ScrollLockGoesIntoShowBonesEveryFrame) {
  platform::SetKeyDown(VK_SCROLL, true);  // pressed: held and toggled on
  editor->Draw();
  EXPECT_TRUE(ShowBones);
  platform::SetKeyDown(VK_SCROLL, false);
  editor->Draw();
  EXPECT_TRUE(ShowBones);  // still toggled on
  platform::ClearKeyState();
  editor->Draw();
  EXPECT_FALSE(ShowBones);
}

TEST_F(ModelEditorTest, StatisticsLabelsAndTheGizmoPositionAreDrawnWhenAsked) {
  RecordingFontManager& fonts = SharedTextFonts();
  // Installs the recording fonts for this scope only.
  ScopedFontManager use{&fonts};
  const auto drawn = [&] {
    std::vector<RecordingFontManager::Text> texts;
    // The recorder logs other calls too; only the strings drawn are counted.
    for (const auto& t : fonts.Texts)
      if (t.call == "DrawString") texts.push_back(t);
    return texts;
  };
  // The recording is shared, so it is emptied before each frame that is measured.
  fonts.Texts.clear();
  editor->Draw();
  EXPECT_TRUE(drawn().empty());

  editor->ShowModelStats = true;
  editor->GizmoTarget.translation(1.5f, -2.0f, 0.25f);
  Key('M');  // the gizmo and its position line
  fonts.Texts.clear();
  editor->Draw();
  const auto texts = drawn();
  const char* labels[] = {"Polygons:", "Vertices:", "Shaders:", "Textures:", "Bones:",
                          "Meshes:",   "Vert1W:",   "Vert2W:",   "Vert3W:",   "Vert4W:"};
  // One position line for the gizmo, drawn first, and then the ten labels in table order, which is
  // why labels are read from index 1 + i.
  ASSERT_EQ(texts.size(), 11u);
  EXPECT_EQ(texts[0].text, "Position: 1.5000 -2.0000 0.2500");
  EXPECT_EQ(texts[0].color, 0xFFFFFF00u);
  EXPECT_EQ(int(texts[0].pos.x), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(texts[1 + i].text, labels[i]);
    // The labels keep 100 pixels from the right edge of the 800 pixel viewport set in SetUp, so
    // they start at 700.
    EXPECT_EQ(int(texts[1 + i].pos.x), 800 - 100);
    EXPECT_EQ(texts[1 + i].color, 0xFFCCCCFFu);
  }
  EXPECT_EQ(int(texts[2].pos.y - texts[1].pos.y), 12);
  // The gizmo points at the editor's own matrix and holds no copy, so both work on the same
  // position.
  EXPECT_EQ(editor->Gizmo.Target, &editor->GizmoTarget);
}

// ---------------------------------------------------------------------------------------------------------
// Keys

TEST_F(ModelEditorTest, WithTheKeyFlagClearedOnlyHomeActs) {
  ModelEditorKeysEnabled = false;
  const bool leftShown = editor->LeftTree.IsVisible(), inspectorShown = editor->Inspector.IsVisible();
  // No answers are queued, so a dialog opened here would be cancelled and change nothing; it would
  // still be recorded, which is what the empty request list below rules out.
  for (int vk : {int('L'), int('S'), VK_F1, VK_F2, int('A'), int('M'), VK_PAUSE}) Key(vk);
  Key('A', true);
  Key('L', true);
  EXPECT_TRUE(g_Requests.empty());
  EXPECT_EQ(editor->LeftTree.IsVisible(), leftShown);
  EXPECT_EQ(editor->Inspector.IsVisible(), inspectorShown);
  EXPECT_FALSE(editor->Gizmo.IsVisible());
  // Any position away from the start will do; Home has to bring it back even with the flag
  // cleared.
  editor->EditorCamera.SetPos(Vector3D(1, 2, 3));
  Key(VK_HOME);
  EXPECT_NEAR(editor->EditorCamera.GetPos().y, 772.02f, 0.01f);
}

// Each row gives one key with its modifiers and the whole state expected afterwards, so a key that
// also changes something unrelated fails its row.
TEST_F(ModelEditorTest, KeyTableWithCtrlShiftAndAlt) {
  cache.Ids = {{"anim.c2m", 5}};
  struct Case {
    int vk;
    bool ctrl, shift, alt;
    int dialogs;           // file dialogs asked
    // A new editor has -1 for the main animation and 0 for both extra ones, so these values mean
    // the key left them alone. Shift+A gives -1, 5, 0: the file went to the first extra slot only.
    int animId, extra1, extra2;
    // A new editor shows the inspector and the left tree and hides the right tree and the gizmo.
    // Only a row that differs from true, true, false, false switches a panel.
    bool inspectorShown, leftShown, rightShown, gizmoShown;
  } cases[] = {
      {'A', false, false, false, 1, 5, 0, 0, true, true, false, false},
      {'A', false, true, false, 1, -1, 5, 0, true, true, false, false},
      {'A', false, true, true, 1, -1, 0, 5, true, true, false, false},
      {'A', true, false, false, 0, -1, 0, 0, false, true, false, false},
      {'A', false, false, true, 1, 5, 0, 0, true, true, false, false},  // Alt alone: the main animation
      {VK_F1, false, false, false, 0, -1, 0, 0, true, false, false, false},
      {VK_F2, false, false, false, 0, -1, 0, 0, true, true, true, false},
      {'M', false, false, false, 0, -1, 0, 0, true, true, false, true},
      {'L', false, false, false, 1, -1, 0, 0, true, true, false, false},
      {'L', true, false, false, 1, -1, 0, 0, true, true, false, false},
      {'S', false, false, false, 1, -1, 0, 0, true, true, false, false},
      {'S', true, false, false, 0, -1, 0, 0, true, true, false, false},
      {'F', true, false, false, 0, -1, 0, 0, true, true, false, false},
      {'W', false, false, false, 0, -1, 0, 0, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.vk << " ctrl " << c.ctrl << " shift " << c.shift << " alt "
                                    << c.alt);
    // The keys switch panels and store ids, so each row needs a fresh editor. The new one is built
    // before the assignment destroys the old one; for a moment both exist.
    editor = std::make_unique<ModelEditor>();
    editor->Draw();
    g_Requests.clear();
    // The same single answer for every key. The cache knows an id for it but no root, so it works
    // as an animation, while L asks for it and shows no model.
    g_Answers = {"anim.c2m"};
    Key(c.vk, c.ctrl, c.shift, c.alt);
    EXPECT_EQ(int(g_Requests.size()), c.dialogs);
    EXPECT_EQ(editor->AnimId, c.animId);
    EXPECT_EQ(editor->ExtraAnimIds[0], c.extra1);
    EXPECT_EQ(editor->ExtraAnimIds[1], c.extra2);
    EXPECT_EQ(editor->Inspector.IsVisible(), c.inspectorShown);
    EXPECT_EQ(editor->LeftTree.IsVisible(), c.leftShown);
    EXPECT_EQ(editor->RightTree.IsVisible(), c.rightShown);
    EXPECT_EQ(editor->Gizmo.IsVisible(), c.gizmoShown);
  }
}

TEST_F(ModelEditorTest, OnCharTakesOnlyTheBackQuote) {
  for (int ch = 0; ch < 256; ++ch) EXPECT_EQ(editor->OnChar(ch, 0), ch == '`') << ch;
}

// The cases build on one another. The first child cannot go up nor the last one down, so abc
// stays; then b at index 1 goes up to give bac, and a, now at index 1, goes down to give bca.
TEST_F(ModelEditorTest, CtrlUpAndDownMoveTheSelectedChildAndKeepTheOrderAtTheEnds) {
  SNode* parent = NewRoot("parent");
  SNode* kids[3] = {NewRoot("a"), NewRoot("b"), NewRoot("c")};
  for (SNode* k : kids) parent->LinkChild(k);
  editor->LeftTree.SetRoot(parent);
  const auto order = [&] {
    std::string s;
    for (int i = 0; i < parent->GetNChildren(); ++i) s += parent->GetChild(i)->GetName();
    return s;
  };
  struct Case {
    int selected;
    int vk;
    const char* order;
  } cases[] = {{0, VK_UP, "abc"}, {2, VK_DOWN, "abc"}, {1, VK_UP, "bac"}, {1, VK_DOWN, "bca"}};
  for (const Case& c : cases) {
    // Looked up by its current position, because earlier cases have moved the children. The
    // selection must stay on the node, not on the index.
    IReflected* s = parent->GetChild(c.selected);
    editor->SelectNode(s);
    ASSERT_EQ(editor->GetSelectedNode(), s);
    Key(c.vk, true);
    EXPECT_EQ(order(), c.order) << c.selected;
    EXPECT_EQ(editor->GetSelectedNode(), s);
  }
  Key(VK_UP);  // without Ctrl nothing moves
  EXPECT_EQ(order(), "bca");
  // The skeleton view asks the registered query for the node to highlight: the tree's selection.
  RegisterModelEditor();
  // The setter returns the query it replaces, so the registered one is read by taking it out and
  // putting it straight back.
  const SelectedNodeQuery query = SetSelectedNodeQuery(nullptr);
  SetSelectedNodeQuery(query);
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query(), editor->GetSelectedNode());
  // The tree lets go of the nodes before they are freed.
  editor->LeftTree.SetRoot(nullptr);
  parent->ReleaseChildren();
  NodePool::Release(parent);
}

// ---------------------------------------------------------------------------------------------------------
// Models

TEST_F(ModelEditorTest, AFailedLoadKeepsTheModelShownAndLettingAModelGoDeletesNoNode) {
  SNode* a = NewRoot("a");
  SNode* b = NewRoot("b");
  // The first model's id is also the handle of an unrelated node: letting the model go must not touch it
  // (the cache keeps its models; ids are no handles).
  SNode* bystander = NewRoot("bystander");
  // Model ids and node handles are both plain integers. Sharing one value means that code passing
  // a model id to a node deletion would hit the bystander.
  const int32_t idA = int32_t(bystander->id), idB = 4;
  cache.Ids = {{"a.c2m", idA}, {"b.c2m", idB}};
  cache.Roots = {{idA, a}, {idB, b}};
  g_Answers = {"a.c2m"};
  editor->LoadModel();
  ASSERT_EQ(editor->ModelId, idA);
  EXPECT_EQ(editor->ModelRoot, a);
  EXPECT_EQ(editor->LeftTree.GetRoot(), a);
  EXPECT_EQ(editor->RightTree.GetRoot(), a);
  EXPECT_TRUE(g_Requests.back().filters.size() == 1 && g_Requests.back().filters[0].second == "*.c2m");
  // The first dialog starts in the resource root's "Models" folder, later ones in the chosen model's.
  EXPECT_EQ(g_Requests.front().initialDir, std::string(IRM->GetRootDir()) + "\\Models\\");

  // A file the cache cannot read, a missing cache, a cancelled dialog: the shown model stays, nothing is
  // released.
  g_Answers = {"broken.c2m"};
  // The fake cache answers 77 for this name and has no root for it, so the load fails after the
  // file was chosen.
  editor->LoadModel();
  IMM = nullptr;
  g_Answers = {"b.c2m"};
  // The dialog has to take b.c2m off the queue even though there is no cache. The call after it
  // then finds the queue empty and counts as cancelled; a leftover answer would load b there.
  editor->LoadModel();
  IMM = &cache;
  editor->LoadModel();
  EXPECT_EQ(editor->ModelId, idA);
  EXPECT_EQ(editor->ModelRoot, a);

  // An animation chosen for the old model; a successful load must set it back to -1.
  editor->AnimId = 9;
  g_Answers = {"b.c2m"};
  editor->LoadModel();
  EXPECT_EQ(editor->ModelId, idB);
  EXPECT_EQ(editor->AnimId, -1);
  EXPECT_EQ(editor->ModelRoot, b);
  editor->ResetModel();
  // Neither the change from a to b nor the reset may ask the cache to delete anything.
  EXPECT_TRUE(cache.Deleted.empty());
  EXPECT_EQ(GetNodePool()->Get(bystander->id), bystander);
  EXPECT_EQ(editor->ModelRoot, nullptr);
  EXPECT_EQ(editor->LeftTree.GetRoot(), nullptr);
  EXPECT_EQ(editor->ModelId, -1);
  EXPECT_EQ(GetNodePool()->Get(bystander->id), bystander);
  for (SNode* n : {a, b, bystander}) NodePool::Release(n);
}

// Without a model the dialog is still shown, but nothing is written. With one, the chosen
// extension picks the form: c2m is read back as nodes, x2m is parsed as XML.
TEST_F(ModelEditorTest, SaveWritesNothingWithoutAModelAndTheFormTheExtensionNames) {
  g_Answers = {dir / "none.c2m"};
  editor->SaveModel();
  EXPECT_FALSE(FileExists((dir / "none.c2m").c_str()));
  ASSERT_EQ(g_Requests.back().filters.size(), 2u);
  EXPECT_EQ(g_Requests.back().filters[1].second, "*.x2m");

  // Registered before the saved file is read back, since its nodes are groups.
  RegisterGroupClass();
  // The quotes tell the two forms apart: the c2m file keeps them, while the x2m file turns them
  // into single quotes so that they cannot end the attribute.
  SNode* root = NewRoot("Body \"quoted\"");
  SNode* child = NewRoot("Arm");
  root->LinkChild(child);
  cache.Ids = {{"body.c2m", 2}};
  cache.Roots = {{2, root}};
  g_Answers = {"body.c2m"};
  editor->LoadModel();
  ASSERT_EQ(editor->ModelRoot, root);

  // The save has to replace an existing file completely; old text left over would spoil the parse
  // below.
  dir.Write("saved.x2m", "the file that was there");
  g_Answers = {dir / "saved.c2m", dir / "saved.x2m"};
  editor->SaveModel();
  editor->SaveModel();
  SNode* read = LoadNodeFile((dir / "saved.c2m").c_str());
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->GetName(), "Body \"quoted\"");
  ASSERT_EQ(read->GetNChildren(), 1);
  EXPECT_STREQ(read->GetChild(0)->GetName(), "Arm");

  const std::string xml = dir.Read("saved.x2m");
  XMLElement tree(xml.c_str());
  EXPECT_EQ(tree.name, "Group");
  ASSERT_NE(tree.FindAttribute("name"), nullptr);
  EXPECT_EQ(tree.FindAttribute("name")->value, "Body 'quoted'");
  ASSERT_EQ(tree.GetNumChildren(), 1);
  EXPECT_EQ(tree.FindChild("Group")->FindAttribute("name")->value, "Arm");
  // A finished save leaves no temporary file beside its target.
  EXPECT_TRUE(testing_support::TemporaryFilesIn(dir.path()).empty());
  editor->ResetModel();
  // The tree read back is separate from the one shown, so both are released here, children before
  // their parent.
  for (SNode* n : {read, root}) {
    n->ReleaseChildren();
    NodePool::Release(n);
  }
}

TEST_F(ModelEditorTest, ObjCopyGoesToTheTempFolderAndTheCrashScanToTheResourceRoot) {
  dir.Write("Models/Broken/crash.c2m", "x");
  dir.Write("Models/fine.c2m", "x");
  // No model is loaded, yet the export is still requested. The fake only records the path, so the
  // Temp folder checked below is made by the editor.
  editor->ConvertSkin2GPU();
  editor->ScanCrashModels();
  const std::string root = IRM->GetRootDir();
  ASSERT_EQ(cache.Exported.size(), 1u);
  EXPECT_EQ(cache.Exported[0], root + "\\Temp\\test.obj");
  EXPECT_TRUE(DirectoryExists((root + "/Temp").c_str()));
  // Only the crash model under the root's folder tree is asked for.
  ASSERT_EQ(cache.Asked.size(), 1u);
  EXPECT_NE(cache.Asked[0].find("Broken"), std::string::npos);
  EXPECT_NE(cache.Asked[0].find("crash.c2m"), std::string::npos);
}

// Zero marks an extra slot as empty, so a file whose id is 0 leaves nothing to apply. The main
// animation is passed on even when its id is -1.
TEST_F(ModelEditorTest, AnExtraAnimationWithIdZeroIsNeverApplied) {
  cache.Ids = {{"zero.c2m", 0}, {"walk.c2m", 6}};
  g_Answers = {"zero.c2m", "walk.c2m"};
  editor->LoadAnimationInto(1);
  editor->LoadAnimationInto(2);
  // Drops what earlier frames applied, so the list holds this one frame.
  cache.Animated.clear();
  editor->Draw();
  EXPECT_EQ(cache.Animated, (std::vector<std::pair<int32_t, float>>{{-1, 0.5f}, {6, 0.0f}}));
}

// The ratio is elapsed time over 2000 ticks. Pausing at 500 holds 0.25 however far the clock runs;
// resuming at 9000 and reading at 9250 gives (500 + 250) / 2000 = 0.375.
TEST_F(ModelEditorTest, ASecondPauseResumesWhereTheFirstStopped) {
  g_Ticks = 0;
  editor->Play();  // a 2-second animation
  g_Ticks = 500;
  editor->Pause();
  EXPECT_TRUE(editor->AnimPaused);
  g_Ticks = 9000;
  EXPECT_NEAR(editor->GetCurAnimTimeRatio(), 0.25f, 1e-5f);
  editor->Pause();
  EXPECT_FALSE(editor->AnimPaused);
  g_Ticks = 9250;
  EXPECT_NEAR(editor->GetCurAnimTimeRatio(), 0.375f, 1e-5f);
  // Moves the running animation to tick 1000 of 2000; 100 ticks later it stands at 1100 / 2000 =
  // 0.55.
  editor->SetCurAnimTimeRatio(0.5f);
  g_Ticks = 9350;
  EXPECT_NEAR(editor->GetCurAnimTimeRatio(), 0.55f, 1e-5f);
  editor->Stop();
  EXPECT_FALSE(editor->AnimPlayed);
  editor->Pause();  // stopped: nothing to pause
  EXPECT_FALSE(editor->AnimPaused);
}

// ---------------------------------------------------------------------------------------------------------
// Reflection and registration

TEST_F(ModelEditorTest, ReflectedMembersReachTheSameState) {
  // The map describes members and holds no values; every access below passes the editor it acts
  // on.
  PropertyMap map;
  editor->Expose(&map);
  char text[64];
  ClassMember* grid = map.FindMember("ShowGrid");
  ASSERT_NE(grid, nullptr);
  // Written by the setter and read as text, then the other way round, so both ways must reach the
  // same field.
  editor->SetShowGrid(false);
  ASSERT_TRUE(grid->ToString(editor.get(), text, sizeof text));
  EXPECT_STREQ(text, "false");
  ASSERT_TRUE(grid->FromString(editor.get(), "true"));
  EXPECT_TRUE(editor->GetShowGrid());

  ClassMember* camera = map.FindMember("ActiveCamera");
  ASSERT_NE(camera, nullptr);
  EXPECT_STREQ(camera->typeName.c_str(), "enum_ActiveEditorCamera");
  ASSERT_TRUE(camera->FromString(editor.get(), "GamePersp"));
  // The names follow the numbers used by SetActiveCamera: GamePersp is 2, and one step down gives
  // GameOrtho, 1.
  EXPECT_EQ(editor->GetActiveCamera(), 2);
  EXPECT_FALSE(camera->Increment(editor.get()));  // the last value
  ASSERT_TRUE(camera->Decrement(editor.get()));
  ASSERT_TRUE(camera->ToString(editor.get(), text, sizeof text));
  EXPECT_STREQ(text, "GameOrtho");

  ClassMember* loaded = map.FindMember("ModelLoaded");
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->readOnly);
  EXPECT_FALSE(loaded->FromString(editor.get(), "true"));
  ClassMember* play = map.FindMember("Play");
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->typeName, "method");
  // For a member of type method, setting the value calls it; there is no value to pass.
  ASSERT_TRUE(play->SetValue(editor.get(), nullptr));
  EXPECT_TRUE(editor->AnimPlayed);
}

// Building an editor makes it the current scene editor. Destroying that one leaves null and does
// not return to the fixture's editor, although it still exists.
TEST_F(ModelEditorTest, RegisteredByNameAndTheLastOneBuiltIsTheSceneEditor) {
  RegisterModelEditor();
  EXPECT_EQ(CurrentSceneEditor, static_cast<ISceneEditor*>(editor.get()));  // not the registry's prototype
  SClassCreator create = GetClassRegistry()->CreatorByName("ModelEditor");
  ASSERT_NE(create, nullptr);
  IReflected* made = create();
  auto* built = dynamic_cast<ModelEditor*>(made);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(CurrentSceneEditor, static_cast<ISceneEditor*>(built));
  EXPECT_STREQ(built->GetName(), "ModelEditor");
  EXPECT_FALSE(built->GetFlag(WF_DRAGGABLE));
  EXPECT_TRUE(built->GetFlag(WF_KEPT_ALIGNED));
  ASSERT_EQ(built->GetNChildren(), 7);
  // The first and last children are pinned by address, because they are members of the window and
  // not separate allocations.
  EXPECT_EQ(built->GetChild(0), static_cast<IReflected*>(&built->Inspector));
  EXPECT_EQ(built->GetChild(6), static_cast<IReflected*>(&built->Gizmo));
  delete made;
  EXPECT_EQ(CurrentSceneEditor, nullptr);
}

}  // namespace
