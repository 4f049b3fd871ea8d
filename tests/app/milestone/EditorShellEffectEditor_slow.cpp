// The effect editor in the real program's bare editor shell: the start-up "Debug" panel exists and draws
// nothing; Escape and the menu's "Effect editor" show the editor over its backdrop, and F1 to F5 choose
// the backdrop's picture. With the palette's renderers registered, "Burst" and "Billboard" dragged from
// the palette into the effect tree play with space and draw particles; Ctrl+S saves the effect and a
// second run loads it with Ctrl+L under the tree's root and plays it.
#include <gtest/gtest.h>

#include "app/milestone/EditorShellSession.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using EditorShellEffectEditor = milestone::EditorShellSession;

// The menu (Left 20, Top 40) and its "Effect editor" button (Left 10, Top 128, 140 x 20).
constexpr int kEffectEditorX = 100, kEffectEditorY = 178;

// Pixels in the middle square of side 2r that differ from the other picture's beyond 16 levels.
int ChangedAround(const milestone::Picture& a, const milestone::Picture& b, int r) {
  int n = 0;
  for (int y = a.height / 2 - r; y < a.height / 2 + r; ++y)
    for (int x = a.width / 2 - r; x < a.width / 2 + r; ++x) n += !milestone::Near(a.At(x, y), b.At(x, y), 16);
  return n;
}

uint32_t Middle(const milestone::Picture& p) { return p.At(p.width / 2, p.height / 2 + 40); }

class EffectEditorSession : public EditorShellEffectEditor {
 protected:
  void OpenEffectEditor() {
    ShowShellMenu();
    Click(kEffectEditorX, kEffectEditorY);
    MoveTo(5, 300);
    Settle();
  }
  // The palette's renderers are made by class name; a build without them logs each one left out.
  bool PaletteComplete() const { return Log().find("Effect palette: class") == std::string::npos; }
};

TEST_F(EffectEditorSession, TheDebugPanelExistsAndTheEditorShowsItsBackdrops) {
  Start({});
  EXPECT_NE(Log().find("Start-up node \"Debug\" of class Debugger added"), std::string::npos) << Log();
  const milestone::Picture shell = Shot();
  ASSERT_GT(shell.width, 200);

  OpenEffectEditor();
  milestone::Picture f1;
  ASSERT_TRUE(Eventually([&] { return ChangedAround(shell, f1 = Shot(), 40) > 1000; }, 10000ms))
      << "the effect editor draws its backdrop";
  struct Case {
    const char* key;
    bool (*looks)(uint32_t rgb);
    const char* what;
  };
  const Case cases[] = {
      {"F3", [](uint32_t c) { return int(c >> 16 & 0xFF) > int(c & 0xFF) + 50; }, "sand"},
      {"F2", [](uint32_t c) { return (c >> 16 & 0xFF) < 30 && (c >> 8 & 0xFF) < 30 && (c & 0xFF) < 30; }, "black"},
      {"F4", [](uint32_t c) { return int(c >> 8 & 0xFF) > int(c >> 16 & 0xFF) + 40; }, "grass"},
  };
  for (const Case& c : cases) {
    Key(c.key);
    uint32_t rgb = 0;
    EXPECT_TRUE(Eventually([&] { return c.looks(rgb = Middle(Shot())); }, 10000ms))
        << c.key << " shows " << c.what << ", not " << std::hex << rgb;
  }
  EXPECT_EQ(Quit(), 0) << Log();
}

TEST_F(EffectEditorSession, AnEffectFromThePalettePlaysSavesAndLoads) {
  const std::string saved = (data_ / "Models" / "Effects" / "e2e.c2m").string();
  Start({saved});
  OpenEffectEditor();
  if (!PaletteComplete()) GTEST_SKIP() << "the palette's particle classes are not registered in this build: "
                                       << Log().substr(Log().find("Effect palette: class"), 120);
  const milestone::Picture empty = Shot();
  const int w = empty.width, h = empty.height;
  // The palette's columns grow to the left from (w - 5, h / 2): the categories at x = w - 98, their
  // entries at x = w - 191, 20 pixels a row. The effect tree's root box sits at (10, 382), 40 x 40.
  const int categoryX = w - 98 + 41, entryX = w - 191 + 41;
  const int emitterY = h / 2 - 102 + 10, renderY = emitterY + 20;
  const int burstY = h / 2 - 142 + 60 + 10, billboardY = h / 2 - 132 + 10;
  const int rootX = 30, rootY = 402, effectX = 60 + 41, effectY = 402;
  auto rightDrag = [&](int x0, int y0, int x1, int y1) {
    MoveTo(x0, y0);
    Settle();
    ASSERT_EQ(X({"xdotool", "mousedown", "3"}), 0);
    for (int i = 1; i <= 8; ++i) {
      MoveTo(x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
      std::this_thread::sleep_for(40ms);
    }
    ASSERT_EQ(X({"xdotool", "mouseup", "3"}), 0);
    Settle();
  };
  Click(categoryX, emitterY);
  rightDrag(entryX, burstY, rootX, rootY);
  Click(categoryX, renderY);
  rightDrag(entryX, billboardY, effectX, effectY);
  MoveTo(5, 300);
  Key("space");
  EXPECT_TRUE(Eventually([&] { return ChangedAround(empty, Shot(), 60) > 50; }, 10000ms)) << "particles show";

  // Ctrl+S saves the selected node, the effect.
  Click(effectX, effectY);
  Key("ctrl+s");
  EXPECT_TRUE(Eventually([&] { return fs::exists(saved); }, 10000ms)) << Log();
  EXPECT_EQ(Quit(), 0) << Log();

  // A second run loads it under the tree's root with Ctrl+L; the editor plays it.
  Start({saved});
  OpenEffectEditor();
  const milestone::Picture before = Shot();
  Click(rootX, rootY);
  Key("ctrl+l");
  EXPECT_TRUE(Eventually([&] { return ChangedAround(before, Shot(), 60) > 50; }, 10000ms)) << "the loaded effect plays";
  EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
