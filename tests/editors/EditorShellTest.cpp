// The editor shell without a window: which editor is visible after each activation, the menu's state, the
// frame rate member, the model editor created by its class name, and the character editor when a class of
// that name exists.
#include <gtest/gtest.h>

#include "editors/Kestrune.h"
#include "engine/kClassRegistry.h"
#include "platform/win/KeyState.h"

namespace {

class FakeModelEditor : public Window {
 public:
  const char* GetClassName() const override { return "ModelEditor"; }
};

void RegisterOnce() {
  static const bool done = [] {
    RegisterSClass<FakeModelEditor>("ModelEditor");
    return true;
  }();
  (void)done;
}

std::vector<const Widget*> Visible(const Kestrune& k) {
  std::vector<const Widget*> out;
  for (const Widget* w : k.Editors)
    if (w->IsVisible()) out.push_back(w);
  return out;
}

TEST(EditorShellTest, EditorsInListOrderAndTheModelEditorByItsClassName) {
  RegisterOnce();
  Kestrune k;
  ASSERT_NE(dynamic_cast<FakeModelEditor*>(k.ModelEditorWidget), nullptr);
  ASSERT_EQ(k.Editors.size(), 7u);
  EXPECT_EQ(k.Editors[0], k.ModelEditorWidget);
  EXPECT_EQ(k.Editors[1], &k.Debugger);
  EXPECT_EQ(k.Editors[6], &k.Physics);
  // Children: the seven editors, then the menu and the statistics window over them.
  ASSERT_EQ(k.Children.size(), 9u);
  EXPECT_EQ(k.Children[7], &k.MainMenu);
  EXPECT_EQ(k.Children[8], &k.Statistics);
  EXPECT_FALSE(k.GetFlag(WF_DRAGGABLE));
  EXPECT_TRUE(k.GetFlag(WF_KEPT_ALIGNED));
  EXPECT_STREQ(k.GetName(), "Kestrune");
  EXPECT_EQ(k.CharacterEditor, nullptr);
}

TEST(EditorShellTest, EachActivationLeavesOneEditorAndClosesTheMenu) {
  RegisterOnce();
  Kestrune k;
  using Step = std::pair<void (Kestrune::*)(), const Widget*>;
  const Step steps[] = {
      {&Kestrune::ActivateModelEditor, k.ModelEditorWidget}, {&Kestrune::ActivateSceneEditor, &k.Scene},
      {&Kestrune::ActivateSceneEditor, &k.Scene},            {&Kestrune::ActivateEffectEditor, &k.Effects},
      {&Kestrune::ActivateWidgetEditor, &k.Widgets},         {&Kestrune::ActivateSystemExplorer, &k.Explorer},
      {&Kestrune::ActivateDebugger, &k.Debugger},            {&Kestrune::ActivatePhysics, &k.Physics},
  };
  for (const Step& s : steps) {
    k.MainMenu.SetFlag(WF_VISIBLE, true);
    (k.*s.first)();
    EXPECT_EQ(Visible(k), std::vector<const Widget*>{s.second});
    EXPECT_FALSE(k.MainMenu.IsVisible());
  }
  // Without a character editor nothing changes, not even the menu.
  k.MainMenu.SetFlag(WF_VISIBLE, true);
  k.ActivateCharEditor();
  EXPECT_EQ(Visible(k), std::vector<const Widget*>{&k.Physics});
  EXPECT_TRUE(k.MainMenu.IsVisible());
}

TEST(EditorShellTest, FpsMemberTruncates) {
  RegisterOnce();
  Kestrune k;
  k.FPS = 59.9f;
  PropertyMap map;
  k.Expose(&map);
  ClassMember* fps = map.FindMember("FPS");
  ASSERT_NE(fps, nullptr);
  EXPECT_TRUE(fps->readOnly);
  char text[16];
  ASSERT_TRUE(fps->ToString(&k, text, sizeof text));
  EXPECT_STREQ(text, "59");
  EXPECT_EQ(map.GetMember(0)->name, "FPS");  // only the shell's own members
  for (const char* m : {"ActivateModelEditor", "ActivateCharEditor", "ReloadResources", "EditOptions", "Exit"})
    EXPECT_NE(map.FindMember(m), nullptr) << m;
}

TEST(EditorShellTest, EscapeTogglesOncePerPressAndTheKeyIsNeverConsumed) {
  RegisterOnce();
  Kestrune k;
  k.Init();  // no scripts found: the windows stay empty
  EXPECT_FALSE(k.MainMenu.IsVisible());
  EXPECT_FALSE(k.OnKeyDown(VK_ESCAPE, 0));
  EXPECT_TRUE(k.MainMenu.IsVisible());
  EXPECT_FALSE(k.OnKeyDown(VK_ESCAPE, 1 << 30));  // held: auto-repeat
  EXPECT_FALSE(k.OnKeyDown('A', 0));
  EXPECT_TRUE(k.MainMenu.IsVisible());
  EXPECT_FALSE(k.OnKeyDown(VK_ESCAPE, 0));
  EXPECT_FALSE(k.MainMenu.IsVisible());
}

class CharacterEditorStandIn : public Window {
 public:
  const char* GetClassName() const override { return "CharacterEditor"; }
};

TEST(EditorShellTest, ACharacterEditorClassAddsAnEditor) {
  RegisterOnce();
  static const bool registered = RegisterSClass<CharacterEditorStandIn>("CharacterEditor");
  ASSERT_TRUE(registered);
  Kestrune k;
  ASSERT_NE(k.CharacterEditor, nullptr);
  ASSERT_EQ(k.Editors.size(), 8u);
  EXPECT_EQ(k.Children[7], k.CharacterEditor);
  k.ActivateCharEditor();
  EXPECT_EQ(Visible(k), std::vector<const Widget*>{k.CharacterEditor});
}

}  // namespace
