// The debugger panel without a device: its children by position, the enum member it is driven by, the
// forwarding of input to the active child, the class registrations; and the progressive-mesh view over the
// shipped sample model through a model cache stand-in: the counts it shows, the clamping of NIterations and
// when it rebuilds.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "editors/Debugger.h"
#include "editors/Kestrune.h"
#include "editors/VIPMDebugger.h"
#include "engine/IMediaManager.h"
#include "engine/NodeStream.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kStream.h"
#include "math/VIPMBuilder.h"
#include "scene/Geometry.h"
#include "engine_root/SceneLibrary.h"

namespace {

// Drives a Debugger panel and a VIPMDebugger by direct calls and judges them by members, return
// values and counters, not by pixels. The panel tests set CurDebugger and look at the child that
// answers. The view tests put a FileModels into the global IMM, which turns FileName into an id
// and the id into a node tree read from the data folder. Builder, the shown counts and
// RebuildCount are static, so what they report is not tied to one view and can carry over between
// tests; rebuilds are therefore checked as differences.
TEST(DebuggerTypeTest, TableInValueOrderAndTheMembersTextForm) {
  const EnumValueTable& t = GetEnumValueTable<DebuggerType>();
  ASSERT_EQ(t.GetNValues(), 11);
  const char* const names[] = {"Current", "Lodder", "Impostor", "Animation", "Math", "LightSource",
                               "Reflection", "VIPM", "Skin", "SkinCache", "Gui"};
  for (int32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(t.GetValue(i), i);
    EXPECT_STREQ(t.GetName(i), names[i]);
  }
  Debugger panel;
  PropertyMap map;
  panel.Expose(&map);
  ASSERT_EQ(map.GetNMembers(), 1);
  ClassMember* member = map.GetMember(0);
  EXPECT_EQ(member->name, "CurDebugger");
  EXPECT_EQ(member->typeName, "enum_DebuggerType");
  char text[16];
  ASSERT_TRUE(member->ToString(&panel, text, sizeof text));
  EXPECT_STREQ(text, "Gui");
  // The table holds "Animation": text is matched without regard to case.
  EXPECT_TRUE(member->FromString(&panel, "animation"));
  EXPECT_EQ(panel.CurDebugger, DebuggerType::Animation);
  EXPECT_TRUE(member->Increment(&panel));
  EXPECT_EQ(panel.CurDebugger, DebuggerType::Math);
  panel.CurDebugger = DebuggerType::Gui;
  // Gui is the last value, 10, so there is nothing to step to: Increment answers false and does
  // not wrap round to Current.
  EXPECT_FALSE(member->Increment(&panel));
  EXPECT_EQ(panel.CurDebugger, DebuggerType::Gui);
}

TEST(DebuggerTest, ChildrenByPositionNotByName) {
  Debugger panel;
  ASSERT_EQ(panel.GetNChildren(), 7);
  struct Case {
    int32_t value;
    const char* node;       // null: nothing is active
    const char* className;
  };
  // The value is used as an index into the seven children, so an enum name and the child it
  // selects can differ: 3 is DebuggerType::Animation but picks the child "Math", and 5 is
  // LightSource but picks "Lodder".
  const Case cases[] = {{0, "Current", "CurDebugger"},   {1, "LOD", "LODDebugger"},
                        {2, "Animation", "AnimDebugger"}, {3, "Math", "MathDebugger"},
                        {4, "ReflectionDebugger", "ReflectionDebugger"},
                        {5, "Lodder", "VIPMDebugger"},    {6, "Gui", "GuiDebugger"},
                        {7, nullptr, nullptr},            {10, nullptr, nullptr},
                        {-1, nullptr, nullptr}};
  for (const Case& c : cases) {
    panel.CurDebugger = static_cast<DebuggerType>(c.value);
    SNode* child = panel.ActiveChild();
    // 7 and 10 are enum members with no child behind them and -1 is outside the enum; all three
    // must give null, and input must then be answered with false.
    if (!c.node) {
      EXPECT_EQ(child, nullptr) << c.value;
      EXPECT_FALSE(panel.OnLButtonDown(5, 5));
      EXPECT_FALSE(panel.OnDebugInput(5, 5));
      continue;
    }
    ASSERT_NE(child, nullptr) << c.value;
    EXPECT_STREQ(child->GetName(), c.node);
    EXPECT_STREQ(child->GetClassName(), c.className);
  }
}

// A press in a dialog's header is taken by the dialog; only the "Gui" view keeps that handling, the others
// answer false, and so does the panel for them.
TEST(DebuggerTest, OnlyTheGuiViewTakesTheMouse) {
  Debugger panel;
  for (int32_t i = 0; i < 7; ++i) {
    Dialog* view = static_cast<Dialog*>(panel.children[size_t(i)]);
    view->PosX = 0, view->PosY = 0, view->Width = 100, view->Height = 100;
    // The header is the band from y 0 to 20, so the press at (50, 10) below falls inside it.
    view->HeaderHeight = 20;
  }
  for (int32_t i = 0; i < 7; ++i) {
    panel.CurDebugger = static_cast<DebuggerType>(i);
    EXPECT_EQ(panel.OnLButtonDown(50, 10), i == 6) << i;
    // Released before CurDebugger moves on, so the same child gets both the press and the release.
    panel.OnLButtonUp(50, 10);
    EXPECT_FALSE(panel.OnDebugInput(50, 10)) << i;
  }
}

TEST(DebuggerTest, ClassesRegisteredWithTheEditorsButNotTheMathView) {
  RegisterEditorClasses();
  for (const char* name :
       {"Debugger", "VIPMDebugger", "LODDebugger", "ReflectionDebugger", "AnimDebugger", "CurDebugger", "GuiDebugger"}) {
    SClassCreator create = GetClassRegistry()->CreatorByName(name);
    ASSERT_NE(create, nullptr) << name;
    // The creator hands over a new object, which the caller must delete.
    std::unique_ptr<IReflected> object(create());
    EXPECT_STREQ(object->GetClassName(), name);
  }
  // The panel makes its math view itself, so the view needs no registry entry and cannot be made
  // by name.
  EXPECT_EQ(GetClassRegistry()->CreatorByName("MathDebugger"), nullptr);
  SNode* debug = MakeRegisteredNode("Debugger", "Debug");
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(debug->GetClassID(), MakeClassTag("TDBG"));
  EXPECT_EQ(debug->GetNChildren(), 7);
}

// Models by name from the data folder; ids count up from 100 per new name.
class FileModels : public IMediaManager {
 public:
  int32_t GetModelID(const char* name) override {
    if (!name || !*name) return -1;
    // The id is computed from the size before the insertion: the first name gets 100, the second
    // 101. For a known name try_emplace leaves the entry alone, so its old id comes back.
    auto [it, added] = ids_.try_emplace(name, int32_t(100 + ids_.size()));
    return it->second;
  }
  SNode* GetModelRoot(int32_t id) override {
    for (const auto& [name, i] : ids_)
      if (i == id) {
        // Tests for the entry, not for the pointer, so a null root is kept as well and its file is
        // not read a second time.
        if (!roots_.count(id)) {
          FInStream in((std::string(MORVANE_SOURCE_DIR) + "/data/" + Slashes(name)).c_str());
          roots_[id] = ReadNodeStream(in);
        }
        return roots_[id];
      }
    return nullptr;
  }

 private:
  static std::string Slashes(std::string s) {
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  }
  std::map<std::string, int32_t> ids_;
  std::map<int32_t, SNode*> roots_;
};

class VIPMDebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static initialiser runs once per process, so the tests of this fixture share one
    // installation.
    static const bool installed = [] {
      InstallSceneLibrary();
      RegisterSceneClasses();
      return true;
    }();
    (void)installed;
    // The old pointer must come back in TearDown: models_ dies with the fixture and IMM would be
    // left dangling.
    previous_ = IMM;
    IMM = &models_;
  }
  void TearDown() override { IMM = previous_; }

  // Counts the triangles without the view, three indices to each, to have an independent figure to
  // compare with. It gives -1 when the model or its geometry cannot be read.
  static int32_t HydraTriangles() {
    FInStream in((std::string(MORVANE_SOURCE_DIR) + "/data/Models/hydra.c2m").c_str());
    SNode* root = ReadNodeStream(in);
    Geometry* g = root ? dynamic_cast<Geometry*>(root->FindGeometry(nullptr)) : nullptr;
    return g ? g->Mesh.getNInd() / 3 : -1;
  }

  FileModels models_;
  IMediaManager* previous_ = nullptr;
};

TEST_F(VIPMDebuggerTest, ShowsTheSampleModelWhole) {
  VIPMDebugger view;
  PropertyMap map;
  view.Expose(&map);
  ASSERT_EQ(map.GetNMembers(), 3);
  EXPECT_EQ(map.GetMember(0)->name, "DrawInfo");
  EXPECT_EQ(map.GetMember(1)->name, "FileName");
  EXPECT_EQ(map.GetMember(1)->typeName, "file|Models");
  EXPECT_EQ(map.GetMember(2)->name, "NIterations");

  const int32_t triangles = HydraTriangles();
  ASSERT_GT(triangles, 1000);
  view.Render();
  EXPECT_EQ(VIPMDebugger::ShownFaces(), triangles);
  EXPECT_GT(VIPMDebugger::Builder().GetCollapseCount(), 100);
}

TEST_F(VIPMDebuggerTest, IterationsAreClampedAndStoredBack) {
  VIPMDebugger view;
  view.Render();
  const int32_t collapses = VIPMDebugger::Builder().GetCollapseCount();
  const int32_t whole = VIPMDebugger::ShownFaces();
  struct Case {
    int32_t asked, stored;
  };
  // With 1000 collapses, for example, asking for 1050 stores 1000; Render writes the clamped
  // number back into the member.
  const Case cases[] = {{-3, 0}, {0, 0}, {10, 10}, {collapses + 50, collapses}};
  for (const Case& c : cases) {
    view.NIterations = c.asked;
    view.Render();
    EXPECT_EQ(view.NIterations, c.stored) << c.asked;
  }
  // Each collapse takes faces away; the view shows fewer after some.
  view.NIterations = 10;
  view.Render();
  EXPECT_LT(VIPMDebugger::ShownFaces(), whole);
  // One collapse removes one vertex, so ten leave the full count less 10.
  EXPECT_EQ(VIPMDebugger::ShownVertices(), VIPMDebugger::Builder().GetNumVertices() - 10);
}

TEST_F(VIPMDebuggerTest, RebuildsOnlyForAnotherModel) {
  VIPMDebugger view;
  view.Render();
  // Taken after the first Render, so it does not matter whether that one had to build.
  const int32_t builds = VIPMDebugger::RebuildCount();
  view.Render();
  view.FileName = "Models\\hydra.c2m";
  view.Render();
  // The count stands still because the name just set is the model a new view starts with.
  EXPECT_EQ(VIPMDebugger::RebuildCount(), builds);
  view.FileName = "Models\\arrow.c2m";
  view.Render();
  EXPECT_EQ(VIPMDebugger::RebuildCount(), builds + 1);
  view.Render();
  EXPECT_EQ(VIPMDebugger::RebuildCount(), builds + 1);
  // A name the cache cannot load counts as analysed: nothing is drawn, nothing is rebuilt again.
  view.FileName = "Models\\missing.c2m";
  view.Render();
  view.Render();
  EXPECT_EQ(VIPMDebugger::RebuildCount(), builds + 1);
  view.FileName = "Models\\hydra.c2m";
  view.Render();
  // The missing name replaced the arrow as the analysed model, so going back to the hydra is a
  // change and builds again, although it was built before.
  EXPECT_EQ(VIPMDebugger::RebuildCount(), builds + 2);
  EXPECT_EQ(VIPMDebugger::ShownFaces(), HydraTriangles());
}

}  // namespace
