// The effect operator palette: its twelve categories in order, their icons and class, the entries made by
// class name (the labels that repeat across categories decide their class by category), the effect tree's
// root that lists no members, and a second Init that keeps one palette.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/EffectEditor.h"
#include "editors/EffectPalette.h"
#include "editors/FakeEffectManager.h"
#include "engine/NodePool.h"
#include "engine/kClassRegistry.h"
#include "editors/EffectClasses.h"
#include "particles/ParticleLibrary.h"
#include "engine_root/SceneLibrary.h"

namespace {


// The palette's classes that are not registered in this build.
std::vector<std::string> MissingClasses() {
  // A class counts as missing when the registry has no creator under its name. A class that
  // several entries share is listed once for each of them.
  std::vector<std::string> missing;
  int32_t n = 0;
  const PaletteCategory* categories = GetPaletteCategories(&n);
  for (int32_t c = 0; c < n; ++c)
    for (int32_t i = 0; i < categories[c].count; ++i)
      if (!GetClassRegistry()->CreatorByName(categories[c].entries[i].className))
        missing.push_back(categories[c].entries[i].className);
  return missing;
}

// Returns the first child with this name, or null when there is none. The callers below
// dereference the result at once, so they must pass a category that exists. The node stays owned
// by the palette.
SNode* Category(SNode* palette, const char* name) {
  for (SNode* c : palette->children)
    if (c->name == name) return c;
  return nullptr;
}

// Searches one category only, because labels repeat: "Model" is found under both "Render" and
// "Placer", with a different class in each.
SNode* Entry(SNode* category, const char* label) {
  for (SNode* e : category->children)
    if (e->name == label) return e;
  return nullptr;
}

TEST(EffectPaletteTest, TwelveCategoriesThatAreGroupsWithTheirIcons) {
  // Registration comes before the build, since an entry whose class has no creator is left out of
  // the palette.
  RegisterEffectClassesOnce();
  SNode* palette = BuildEffectPalette();
  EXPECT_STREQ(palette->GetName(), "Create");
  EXPECT_STREQ(palette->GetClassName(), "Group");
  struct Case {
    const char* name;
    int32_t icon;
  };
  // The rows are in palette order, as row i is compared with child i. The icon is not simply the
  // position plus one: "Misc" comes last and has icon 0.
  const Case cases[] = {{"Emitter", 1}, {"Render", 2}, {"Init", 3},    {"Placer", 4},   {"Shooter", 5}, {"Velocity", 6},
                        {"Color", 7},   {"Size", 8},   {"Texture", 9}, {"Trigger", 10}, {"Target", 11}, {"Misc", 0}};
  // An assertion rather than an expectation, because the loop below indexes children up to 11.
  ASSERT_EQ(palette->GetNChildren(), 12);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SNode* group = palette->children[i];
    EXPECT_EQ(group->name, cases[i].name);
    EXPECT_EQ(group->GetIconIndex(), cases[i].icon) << cases[i].name;
    EXPECT_STREQ(group->GetClassName(), "Group");
    EXPECT_EQ(group->GetClassID(), MakeClassTag("GRUP"));
  }
  // Every entry that exists is a node of the class its category names, under its label.
  int32_t n = 0;
  const PaletteCategory* categories = GetPaletteCategories(&n);
  for (int32_t c = 0; c < n; ++c) {
    SNode* group = palette->children[size_t(c)];
    // Counts only the entries that were made, while i walks the whole table. If entry 1 of three
    // has no creator, entry 2 is compared with child 1.
    size_t at = 0;
    for (int32_t i = 0; i < categories[c].count; ++i) {
      const PaletteEntry& e = categories[c].entries[i];
      if (!GetClassRegistry()->CreatorByName(e.className)) continue;
      // Stops before children[at] would read past the end when an entry that should exist was not
      // made.
      ASSERT_LT(at, group->children.size()) << e.label;
      EXPECT_EQ(group->children[at]->name, e.label);
      EXPECT_STREQ(group->children[at]->GetClassName(), e.className);
      ++at;
    }
    // Every child must have been matched by an entry, so an extra node at the end of a group fails
    // here.
    EXPECT_EQ(at, group->children.size()) << categories[c].name;
  }
  palette->Release();
}

TEST(EffectPaletteTest, FiftyNineEntriesWhenEveryClassIsThere) {
  RegisterEffectClassesOnce();
  const std::vector<std::string> missing = MissingClasses();
  // The counts below hold only with every class registered, so the test is skipped, not failed,
  // and the skip message names the absent ones.
  if (!missing.empty()) {
    std::string names;
    for (const std::string& m : missing) names += " " + m;
    GTEST_SKIP() << "particle classes not registered yet:" << names;
  }
  SNode* palette = BuildEffectPalette();
  struct Case {
    const char* category;
    int32_t entries;
  };
  // The twelve counts add up to the 59 checked after the loop.
  const Case counts[] = {{"Emitter", 5}, {"Render", 6}, {"Init", 4},    {"Placer", 8},  {"Shooter", 4}, {"Velocity", 15},
                         {"Color", 4},   {"Size", 2},   {"Texture", 2}, {"Trigger", 5}, {"Target", 2},  {"Misc", 2}};
  int32_t total = 0;
  for (const Case& c : counts) {
    EXPECT_EQ(Category(palette, c.category)->GetNChildren(), c.entries) << c.category;
    total += Category(palette, c.category)->GetNChildren();
  }
  EXPECT_EQ(total, 59);
  struct Same {
    const char* category;
    const char* label;
    const char* className;
  };
  // Pairs of equal labels in two categories. "ColorRamp" gives PColorRampInit under "Init" but
  // PColorRamp under "Color", so a lookup by label alone would mix them up.
  const Same labels[] = {{"Render", "Model", "PModelRendererWithStop"}, {"Placer", "Model", "PModelPlacer"},
                         {"Init", "ColorRamp", "PColorRampInit"},        {"Color", "ColorRamp", "PColorRamp"},
                         {"Render", "Sphere", "PSphereRenderer"},        {"Placer", "Sphere", "PSpherePlacer"}};
  for (const Same& s : labels)
    EXPECT_STREQ(Entry(Category(palette, s.category), s.label)->GetClassName(), s.className) << s.category;
  palette->Release();
}

TEST(EffectPaletteTest, TheTreeRootListsNoMembers) {
  EffectTreeRoot root;
  PropertyMap map;
  root.Expose(&map);
  EXPECT_EQ(map.GetNMembers(), 0);
  EXPECT_STREQ(root.GetClassName(), "EffectTreeRoot");
  // The root has its own class name but shares the class tag of the palette's groups.
  EXPECT_EQ(root.GetClassID(), MakeClassTag("GRUP"));
  EXPECT_EQ(root.GetIconIndex(), 0);
}

TEST(EffectPaletteTest, InitTwiceKeepsOnePaletteShownAsLeavesToCopy) {
  RegisterEffectClassesOnce();
  // Declared before the editor, so the fake is in place when the editor is built and is removed
  // only after the editor is destroyed.
  ScopedFakeEffectManager iem;
  EffectEditor editor;
  editor.Init();
  SNode* first = editor.PaletteRoot;
  ASSERT_NE(first, nullptr);
  // The handle is copied now because the node may be gone after the second Init. Looking it up by
  // handle later does not touch the old pointer.
  const uint32_t firstHandle = first->id;
  editor.Init();
  EXPECT_NE(editor.PaletteRoot, nullptr);
  // The first palette left the node pool when the second was built.
  EXPECT_EQ(GetNodePool()->Get(firstHandle), nullptr);
  EXPECT_EQ(editor.PaletteTree.GetRoot(), editor.PaletteRoot);
  EXPECT_TRUE(editor.PaletteTree.RightHand);
  EXPECT_FALSE(editor.PaletteTree.VisibleRoot);
  EXPECT_FALSE(editor.PaletteTree.AcceptOnDrop);
  EXPECT_TRUE(editor.PaletteTree.DragLeafsOnly);
  EXPECT_TRUE(editor.PaletteTree.DragCopy);
  EXPECT_EQ(editor.EffectTree.GetRoot(), &editor.TreeRoot);
}

}  // namespace
