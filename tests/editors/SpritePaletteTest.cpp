// The sprite palette over a recording sprite manager: its first layout, the thumbnails and the selection
// drawn, picking cells with the left button and Ctrl, and the packages and sizes that draw nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "editors/SpritePalette.h"
#include "platform/win/KeyState.h"
#include "scene/FakeSpriteManager.h"
#include "support/NullRenderSystem.h"

namespace {

class SpritePaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSprites_ = ISM;
    previousRs_ = IRS;
    ISM = &sprites;
    IRS = &rs;
    platform::ClearKeyState();
    palette.SpritePackage = "kestrune_icons";
    palette.SetExt(10, 40, 300, 200);
    sprites.Frames = 10;
  }
  void TearDown() override {
    platform::ClearKeyState();
    ISM = previousSprites_;
    IRS = previousRs_;
  }
  int Draws() const {
    return int(std::count_if(sprites.Calls.begin(), sprites.Calls.end(),
                             [](const std::string& c) { return c.rfind("DrawFrame ", 0) == 0; }));
  }

  scene_test::FakeSprites sprites;
  NullRenderSystem rs;
  SpritePalette palette;

 private:
  ISpriteManager* previousSprites_ = nullptr;
  IRenderSystem* previousRs_ = nullptr;
};

TEST_F(SpritePaletteTest, TheFirstDrawLaysTheFramesOutAndResizesThePalette) {
  struct Case {
    int frames;
    float width, height;
    int cell, columns, rows;
    float newWidth, newHeight;
  };
  const Case cases[] = {
      {10, 300, 200, 77, 3, 4, 233, 310},
      {1, 64, 64, 64, 1, 2, 66, 130},
      // Narrower than the first cell would be wide: one column all the same.
      {10, 10, 1000, 31, 1, 11, 33, 343},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    SpritePalette p;
    p.SpritePackage = "kestrune_icons";
    p.SetExt(10, 40, c.width, c.height);
    sprites.Frames = c.frames;
    sprites.Calls.clear();
    p.Render();
    EXPECT_EQ(p.CellSize, c.cell);
    EXPECT_EQ(p.Columns, c.columns);
    EXPECT_EQ(p.Rows, c.rows);
    EXPECT_EQ(p.Left, 10);
    EXPECT_EQ(p.Top, 40);
    EXPECT_EQ(p.Width, c.newWidth);
    EXPECT_EQ(p.Height, c.newHeight);
    EXPECT_EQ(Draws(), c.frames);
    EXPECT_EQ(sprites.Calls.front(), "GetPackageID kestrune_icons");
  }
}

TEST_F(SpritePaletteTest, ThumbnailsAreScaledIntoTheirCellsRowByRow) {
  palette.Render();
  // Frames of 10 x 20 scaled by 77 / 20 into the cell; the last of ten starts row 3 at the left.
  const float scale = 77.0f / 20.0f;
  EXPECT_FLOAT_EQ(sprites.LastMatrix.m[0][0], scale);
  EXPECT_FLOAT_EQ(sprites.LastMatrix.m[1][1], scale);
  EXPECT_FLOAT_EQ(sprites.LastMatrix.m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(sprites.LastMatrix.m[3][1], 40.0f + 3 * 77.0f);
  EXPECT_NE(std::find(sprites.Calls.begin(), sprites.Calls.end(), "SetColor BBFFFFFF"), sprites.Calls.end());
  // The package is looked up once; a later name changes nothing.
  palette.SpritePackage = "other";
  palette.Render();
  EXPECT_EQ(std::count_if(sprites.Calls.begin(), sprites.Calls.end(),
                          [](const std::string& c) { return c.rfind("GetPackageID", 0) == 0; }),
            1);
  EXPECT_EQ(palette.CellSize, 77);
}

TEST_F(SpritePaletteTest, ClicksAndCtrlDragsBuildTheSelection) {
  palette.Render();  // cell 77, 3 columns, 4 rows
  auto cell = [](int column, int row) { return std::pair<int, int>{column * 77 + 5, row * 77 + 5}; };
  struct Step {
    bool ctrl, leftHeld, move;
    std::pair<int, int> at;
    std::vector<int32_t> selection;
  };
  const Step steps[] = {
      {false, false, false, cell(1, 0), {1}},
      {false, false, false, cell(2, 1), {5}},          // a plain click replaces
      {true, false, false, cell(0, 0), {5, 0}},        // Ctrl adds
      {true, false, false, cell(0, 0), {5, 0}},        // ... once
      {false, false, true, cell(1, 1), {5, 0}},        // moving without the keys adds nothing
      {true, false, true, cell(1, 1), {5, 0}},         // Ctrl without the button neither
      {true, true, true, cell(1, 1), {5, 0, 4}},       // Ctrl and the button: each cell crossed once
      {true, true, true, cell(1, 2), {5, 0, 4, 7}},
      {true, true, true, cell(1, 1), {5, 0, 4, 7}},
      {false, false, false, cell(2, 3), {11}},         // an empty cell past the last frame
      {false, false, false, {500, 5}, {11}},           // outside: nothing changes
  };
  for (const Step& s : steps) {
    platform::SetKeyDown(VK_CONTROL, s.ctrl);
    platform::SetMouseButton(VK_LBUTTON, s.leftHeld);
    if (s.move)
      palette.OnMouseMove(s.at.first, s.at.second, 0);
    else
      EXPECT_FALSE(palette.OnLButtonDown(s.at.first, s.at.second));
    EXPECT_EQ(palette.Selection, s.selection) << s.at.first << "," << s.at.second;
  }
}

TEST_F(SpritePaletteTest, NoFramesOrNoAreaDrawsNothing) {
  struct Case {
    int frames;
    const char* package;
    float width, height;
  };
  const Case cases[] = {
      {0x7FFFFFFF, "missing", 300, 200},  // an unknown package
      {0x7FFFFFFF, "", 300, 200},
      {0, "kestrune_icons", 300, 200},
      {10, "kestrune_icons", 0, 200},  // no area
      {10, "kestrune_icons", 3, 3},    // the first cell would be 0 pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    SpritePalette p;
    p.SpritePackage = c.package;
    p.SetExt(10, 40, c.width, c.height);
    sprites.Frames = c.frames;
    sprites.Calls.clear();
    p.Render();
    EXPECT_EQ(Draws(), 0);
    EXPECT_EQ(p.Width, c.width);
    EXPECT_EQ(p.CellAt(1, 1), -1);
    EXPECT_FALSE(p.OnLButtonDown(1, 1));
    EXPECT_TRUE(p.Selection.empty());
  }
}

}  // namespace
