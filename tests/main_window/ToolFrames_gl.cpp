// Tools driven through the painting application's frame in the real window, input taken by the real
// message loop: a sculpt stroke raises the sheet and undo puts every vertex and normal back; the rectangle
// transform tool captures an area, is dragged and paints the content at its new place on Enter; a stroke
// of the hide-faces tool hides the faces it passes; F1 to F10 choose the sculpt tool's ten modes.
#include "main_window/PaintFrameFixture.h"

#include "tool_framework/AreaSelection.h"
#include "tools/masks/CutFace.h"
#include "tools/masks/RectTransformTool.h"
#include "tools/sculpt/SculptEngine.h"
#include "tools/sculpt/SculptTool.h"

namespace {

using namespace paint_frame_test;

bool SameBits(const Vector3D& a, const Vector3D& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class ToolFramesGl : public PaintFrameGl {
 protected:
  std::vector<uint32_t> Normals() { return render_test::ReadRenderTargetTexels(GetPolyMesh().NormalsRT, kTarget); }
  static std::vector<Vector3D> Positions() {
    PolyMesh& m = GetPolyMesh();
    std::vector<Vector3D> out;
    for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) out.push_back(m.Vertices[i].Pos);
    return out;
  }
  static int VisibleFaces() {
    PolyMesh& m = GetPolyMesh();
    int n = 0;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) n += m.FaceRecords[f].IsVisible();
    return n;
  }
  // The left button pressed at one world point, dragged to another in steps, and released.
  void DragBetween(float x0, float y0, float x1, float y1, int steps = 6) {
    int sx, sy;
    ToScreen(x0, y0, sx, sy);
    Push(SDL_MOUSEMOTION, sx, sy);
    Frame();
    Push(SDL_MOUSEBUTTONDOWN, sx, sy);
    Frame();
    for (int i = 1; i <= steps; ++i) {
      ToScreen(x0 + (x1 - x0) * float(i) / float(steps), y0 + (y1 - y0) * float(i) / float(steps), sx, sy);
      Push(SDL_MOUSEMOTION, sx, sy);
      Frame();
    }
    Push(SDL_MOUSEBUTTONUP, sx, sy);
    Frame();
    Frame();
  }
};

TEST_F(ToolFramesGl, ASculptStrokeRaisesTheSheetAndUndoAfterTheRebuildPutsItAllBack) {
  PaintedSheet();
  ASSERT_EQ(FindToolByName("SculptTool"), &SculptTool::Instance);
  SelectToolByName("SculptTool");
  SculptTool::CurrentMode = 3;  // draw: the surface under the pen rises along its normal
  PenRadius = 400.0f;
  PenDepth = 1.0f;
  Frame();
  Frame();
  ASSERT_EQ(GetCurrentTool(), &SculptTool::Instance);
  const std::vector<Vector3D> flat = Positions();
  const std::vector<uint32_t> flatNormals = Normals();
  ASSERT_EQ(flatNormals.size(), size_t(kTarget) * kTarget);

  DragBetween(900, 1500, 1900, 1500);
  const std::vector<Vector3D> raised = Positions();
  ASSERT_EQ(raised.size(), flat.size());
  int moved = 0;
  for (size_t i = 0; i < flat.size(); ++i) moved += !SameBits(raised[i], flat[i]);
  EXPECT_GT(moved, 0) << "the stroke moved vertices";
  EXPECT_GE(UndoCounter, 1);

  // Leaving the tool on the tool buttons carries the detailed surface along: the normal pass shows the bump.
  int32_t penIndex = 0;
  while (GetAvailableToolInGroup(0, penIndex) && GetAvailableToolInGroup(0, penIndex) != &StdPenTool::Instance)
    ++penIndex;
  SelectedToolIndex = penIndex;
  Frame();
  Frame();
  ASSERT_EQ(GetCurrentTool(), &StdPenTool::Instance);
  EXPECT_GT(Changed(flatNormals, Normals()), 20) << "the rebuilt surface is drawn bent";

  while (UndoCounter > 0) PopUndo();
  Frame();
  Frame();
  const std::vector<Vector3D> restored = Positions();
  int differ = 0;
  for (size_t i = 0; i < flat.size(); ++i) differ += !SameBits(restored[i], flat[i]);
  EXPECT_EQ(differ, 0) << "undo puts every vertex back";
  EXPECT_EQ(Changed(flatNormals, Normals()), 0) << "and the surface with them";
}

TEST_F(ToolFramesGl, TheRectangleTransformCapturesAnAreaAndPaintsItWhereItIsDraggedOnEnter) {
  PaintedSheet();
  Frame();
  const std::vector<uint32_t> clean = Colours();
  // A red spot to carry: a short pen stroke around (900, 900).
  DragBetween(850, 900, 950, 900, 2);
  ASSERT_GT(Changed(clean, Colours()), 5);

  ASSERT_EQ(FindToolByName("RectTransformTool"), &RectTransformTool::Instance);
  SelectToolByName("RectTransformTool");
  SelectPenUsage(7);  // the rectangle area
  Frame();
  ASSERT_EQ(AreaMode, 1);
  // Capture: a rectangle dragged around the spot.
  DragBetween(600, 650, 1200, 1150, 4);
  EXPECT_EQ(AreaMode, 0) << "the captured area became the quad";
  const std::vector<uint32_t> captured = Colours();
  // Move: the quad dragged from its centre by (+1200, +1200) world units.
  DragBetween(900, 900, 2100, 2100, 6);
  EXPECT_EQ(Changed(captured, Colours()), 0) << "moving the quad paints nothing yet";
  // Enter paints the content at the new place.
  Key(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
  Key(SDL_SCANCODE_RETURN, SDLK_RETURN, false);
  Frame();
  Frame();
  const std::vector<uint32_t> placed = Colours();
  // The sheet's texture runs with x and y / 3000; the target's rows run from the top of the texture (v = 1).
  auto changedNear = [&](float wx, float wy) {
    int n = 0;
    const int cx = int(wx / 3000.0f * kTarget), cy = int((1.0f - wy / 3000.0f) * kTarget);
    for (int y = std::max(0, cy - 6); y < std::min(kTarget, cy + 6); ++y)
      for (int x = std::max(0, cx - 6); x < std::min(kTarget, cx + 6); ++x)
        n += !render_test::NearWord(captured[size_t(y) * kTarget + x], placed[size_t(y) * kTarget + x], 1);
    return n;
  };
  const int total = Changed(captured, placed);
  EXPECT_GT(total, 10) << "Enter painted the content";
  EXPECT_GT(changedNear(2100, 2100), total / 2) << "mostly where the quad was dragged to";
}

TEST_F(ToolFramesGl, AHideStrokeHidesTheFacesItPasses) {
  PaintedSheet();
  ASSERT_EQ(FindToolByName("CutFace"), &CutFace::Instance);
  SelectToolByName("CutFace");
  PenRadius = 200.0f;
  Frame();
  const int before = VisibleFaces();
  ASSERT_EQ(before, GetPolyMesh().FaceRecords.GetAmount());
  // Along the centres of a row of the sheet's 500-unit faces.
  DragBetween(600, 1250, 2400, 1250);
  const int after = VisibleFaces();
  EXPECT_LT(after, before) << "the stroke hid faces";
  EXPECT_GT(after, 0) << "only those it passed";
  // Outside the hiding tool (which picks hidden faces too, to show them again) the hidden faces no longer
  // catch the cursor ray.
  SelectToolByName("StdPen");
  int sx, sy;
  ToScreen(1500, 1250, sx, sy);
  Push(SDL_MOUSEMOTION, sx, sy);
  Frame();
  EXPECT_FALSE(GetPolyMesh().CursorHit);
  ToScreen(1500, 300, sx, sy);
  Push(SDL_MOUSEMOTION, sx, sy);
  Frame();
  EXPECT_TRUE(GetPolyMesh().CursorHit) << "faces away from the stroke stay";
}

// F10 comes from the desktop as a system key, F1 to F9 as ordinary ones: each of the ten reaches the sculpt
// tool's mode selection. Held with Alt, F10 belongs to the camera and the window, not to the tool.
TEST_F(ToolFramesGl, FunctionKeysOneToTenChooseTheTenSculptModes) {
  PaintedSheet();
  SelectToolByName("SculptTool");
  int sx, sy;
  ToScreen(1500, 1500, sx, sy);
  Push(SDL_MOUSEMOTION, sx, sy);
  Frame();
  ASSERT_EQ(GetCurrentTool(), &SculptTool::Instance);
  const struct {
    SDL_Scancode code;
    SDL_Keycode sym;
    int32_t mode;
  } keys[] = {
      {SDL_SCANCODE_F10, SDLK_F10, 9}, {SDL_SCANCODE_F1, SDLK_F1, 0}, {SDL_SCANCODE_F2, SDLK_F2, 1},
      {SDL_SCANCODE_F3, SDLK_F3, 2},   {SDL_SCANCODE_F4, SDLK_F4, 3}, {SDL_SCANCODE_F5, SDLK_F5, 4},
      {SDL_SCANCODE_F6, SDLK_F6, 5},   {SDL_SCANCODE_F7, SDLK_F7, 6}, {SDL_SCANCODE_F8, SDLK_F8, 7},
      {SDL_SCANCODE_F9, SDLK_F9, 8},   {SDL_SCANCODE_F10, SDLK_F10, 9},
  };
  SculptTool::CurrentMode = 3;
  for (const auto& k : keys) {
    SCOPED_TRACE(SDL_GetScancodeName(k.code));
    Key(k.code, k.sym, true);
    Key(k.code, k.sym, false);
    Frame();
    EXPECT_EQ(SculptTool::CurrentMode, k.mode);
  }

  SculptTool::CurrentMode = 3;
  Key(SDL_SCANCODE_LALT, SDLK_LALT, true);
  Frame();
  Key(SDL_SCANCODE_F10, SDLK_F10, true);
  Key(SDL_SCANCODE_F10, SDLK_F10, false);
  Frame();
  Key(SDL_SCANCODE_LALT, SDLK_LALT, false);
  Frame();
  EXPECT_EQ(SculptTool::CurrentMode, 3) << "Alt+F10 leaves the mode";
  SculptTool::CurrentMode = 3;
}

}  // namespace
