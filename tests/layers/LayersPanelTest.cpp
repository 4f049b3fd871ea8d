// The layers panel driven through the widget message hook as the main loop feeds it (no render system: the
// draw callbacks run, their drawing is dropped), on the 2 x 2 sheet in the global painted model with the
// undo store under a scratch root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/LayerFixtures.h"
#include "layers/LayerOperations.h"
#include "layers/LayersPanel.h"
#include "model/PenStrokeState.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextWidget.h"
#include "simple_widgets/WidgetInput.h"
#include "simple_widgets/WidgetsFolder.h"
#include "tools/UndoFixtures.h"

using namespace layers_test;
using namespace widget_test;

namespace {

// Drives the layers panel with synthetic widget messages and checks the layer list, the undo
// records and the widget tree that result. SetUp leaves a sheet with the layers 0 and 1, selects
// layer 1 and creates the frame that the helpers search. A test calls Frame() first, since the
// layout in it gives widgets the positions that Click() aims at, then clicks or edits the model
// and runs Frame() again to see the panel follow. The model and the panel are global objects
// shared with other tests, so SetUp and TearDown both clear the model and the input state.
class LayersPanelTest : public undo_test::UndoStoreFixture {
 protected:
  void SetUp() override {
    UndoStoreFixture::SetUp();
    ClearActiveWidgets();
    ResetWidgetInput();
    platform::ClearKeyState();
    WidgetScreenRect = Rct(0, 0, 1000, 800);
    // An empty rectangle off the screen, so that it takes no room from the widgets.
    KeepOutRect = Rct(-100, -100, 0, 0);
    m.Clear(true);
    BuildLayerSheet(m);
    m.FindOrAddLayer(1);
    ResetPenStrokeState();
    SurfaceLinksDirty = false;
    panel.SelectLayer(1);
    frame = panel.CreateLayersFrame();
    frame->Rect.x = 20, frame->Rect.y = 40;
  }
  void TearDown() override {
    ClearActiveWidgets();
    ResetWidgetInput();
    platform::ClearKeyState();
    m.ClearBackups();
    m.Clear(true);
    UndoStoreFixture::TearDown();
  }
  // One frame of the main loop: the panel's build, then layout and the draw callbacks of every tree.
  void Frame() {
    // The build comes first because it may replace the rows, and layout must place the new ones
    // before they are drawn or clicked.
    panel.BuildLayersPanel();
    Layout();
    for (int32_t i = 0; i < ActiveWidgets.NValues; ++i) {
      ActiveWidgets.Values[i]->DrawTree();
      ActiveWidgets.Values[i]->DrawOnTop();
    }
    WidgetsFrame();
  }
  // The rows (the panels that select a layer), top layer first.
  std::vector<PanelWidget*> Rows() {
    // Rows are told from the frame's other panels by their hint text. Widgets marked Destroyed are
    // passed over, since a rebuild can leave them in the list for a while.
    std::vector<PanelWidget*> rows;
    const std::string hint = GetLocalText("SELECT_LAYER_HINT");
    for (int32_t i = 0; i < frame->SubWidgets.NValues; ++i)
      if (auto* p = dynamic_cast<PanelWidget*>(frame->SubWidgets.Values[i]);
          p && hint == p->Hint.c_str() && !p->Destroyed)
        rows.push_back(p);
    return rows;
  }
  // Counts the eye icons by their width of 18, which separates them from other textured rectangles
  // in the frame, such as the 16 wide pin button.
  int Eyes() {
    int n = 0;
    for (int32_t i = 0; i < frame->SubWidgets.NValues; ++i)
      if (auto* d = dynamic_cast<DrawTexRect*>(frame->SubWidgets.Values[i]); d && d->Rect.w == 18 && !d->Destroyed) ++n;
    return n;
  }
  // Returns the first frame found directly under the row, which is its context menu, or null when
  // it has none.
  static FrameWidget* MenuOf(BaseWidget* row) {
    for (int32_t i = 0; i < row->SubWidgets.NValues; ++i)
      if (auto* f = dynamic_cast<FrameWidget*>(row->SubWidgets.Values[i])) return f;
    return nullptr;
  }
  static std::vector<std::string> ItemTexts(FrameWidget* menu) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < menu->SubWidgets.NValues; ++i)
      if (auto* t = dynamic_cast<TextWidget*>(menu->SubWidgets.Values[i])) texts.push_back(t->Text.c_str());
    return texts;
  }
  // Presses and releases dx pixels from the widget's left edge at half its height. It relies on
  // positions from the last layout and runs no frame itself, so a check right after it sees just
  // what the message handlers did.
  static void Click(BaseWidget* w, float dx) {
    const int x = int(w->AbsX + dx), y = int(w->AbsY + w->Rect.h / 2);
    Move(x, y);
    Down(x, y);
    Up(x, y);
  }
  // Finds a slider by the address of the float it edits. The search walks the whole tree with its
  // own stack because the sliders sit inside the settings folder, not directly in the frame; it
  // returns null when no slider is bound to that value.
  SimpleSlider* SliderOf(float* value) {
    SimpleSlider* found = nullptr;
    std::vector<BaseWidget*> stack = {frame};
    while (!stack.empty()) {
      BaseWidget* w = stack.back();
      stack.pop_back();
      if (auto* s = dynamic_cast<SimpleSlider*>(w); s && s->FloatVar == value) found = s;
      for (int32_t i = 0; i < w->SubWidgets.NValues; ++i) stack.push_back(w->SubWidgets.Values[i]);
    }
    return found;
  }
  std::string RecordTag(int k) { return RecordBytes(k).substr(0, 4); }

  PolyMesh& m = GetPolyMesh();
  LayersPanel& panel = TheLayersPanel();
  FrameWidget* frame = nullptr;
};

TEST_F(LayersPanelTest, SignatureChangesOnAddDeleteAndReorderButNotOnRenameOrVisibility) {
  struct Case {
    const char* what;
    void (*change)(PolyMesh&);
    bool changes;
  };
  const Case cases[] = {
      {"add", [](PolyMesh& m) { m.NewLayer(false); }, true},
      {"rename", [](PolyMesh& m) { m.FindOrAddLayer(1)->Name = "Other"; }, false},
      {"hide", [](PolyMesh& m) { SetLayerVisible(m, 1, false); }, false},
      {"reorder", [](PolyMesh& m) { MoveLayerUp(m, 1); }, true},
      {"delete", [](PolyMesh& m) { DeleteLayer(m, 1, true); }, true},
  };
  // The third layer gives layer 1 a neighbour above it to change places with. The cases run in
  // order on one model, each starting from what the previous one left, so the signature is read
  // afresh before each change.
  m.NewLayer(false);
  for (const Case& c : cases) {
    const int32_t before = LayerPanelSignature(m);
    c.change(m);
    EXPECT_EQ(LayerPanelSignature(m) != before, c.changes) << c.what;
  }
  // The list {0, 1}: 2 + 100 x 1 + 330 x 2.
  m.Clear(true);
  BuildLayerSheet(m);
  m.FindOrAddLayer(1);
  EXPECT_EQ(LayerPanelSignature(m), 762);
}

TEST_F(LayersPanelTest, RebuildsOnlyWhenTheListChanges) {
  Frame();
  std::vector<PanelWidget*> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(frame->Rect.h, 42 + 18 * 2 + 5);
  m.FindOrAddLayer(1)->Name = "Renamed";
  Frame();
  // The vectors hold pointers, so equality means the very same widget objects survived, not just
  // rows that look alike.
  EXPECT_EQ(Rows(), rows) << "a rename keeps the widgets";
  m.NewLayer(false);
  Frame();
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(Eyes(), 2) << "every layer but the base";
  EXPECT_EQ(frame->Rect.h, 42 + 18 * 3 + 5);
}

TEST_F(LayersPanelTest, BaseLayerAloneHasOneRowNoEyeAndOneMenuItem) {
  DeleteLayer(m, 1, false);
  // Layer 1 was current and was deleted without going through the panel, so the selection is moved
  // to the base layer by hand.
  panel.SelectLayer(0);
  Frame();
  std::vector<PanelWidget*> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Eyes(), 0);
  ASSERT_NE(MenuOf(rows[0]), nullptr);
  EXPECT_EQ(ItemTexts(MenuOf(rows[0])).size(), 1u);
}

TEST_F(LayersPanelTest, MergeDownAndMoveDownAreOfferedOnlyAboveTheLowestPaintLayer) {
  m.NewLayer(false);
  Frame();
  std::vector<PanelWidget*> rows = Rows();  // layers 2, 1, 0
  ASSERT_EQ(rows.size(), 3u);
  // The top layer has two items more than layer 1, which has just the base below it and so nothing
  // to merge into or move under. The base layer keeps a single item.
  EXPECT_EQ(ItemTexts(MenuOf(rows[0])).size(), 24u);
  EXPECT_EQ(ItemTexts(MenuOf(rows[1])).size(), 22u);
  EXPECT_EQ(ItemTexts(MenuOf(rows[2])).size(), 1u);
}

TEST_F(LayersPanelTest, ASliderDraggedOverThreeFramesWritesThreeLayersRecords) {
  Frame();
  // The settings folder opens with a click on its caption.
  WidgetsFolder* folder = layers_test::SettingsFolder(frame);
  ASSERT_NE(folder, nullptr);
  Click(folder, 40);
  Frame();
  ASSERT_TRUE(folder->Open);
  SimpleSlider* s = SliderOf(&panel.Values.Brightness);
  ASSERT_NE(s, nullptr);
  const int32_t before = UndoCounter;
  const int y = int(s->AbsY + s->Rect.h / 2);
  const int x0 = int(s->AbsX + 40);
  Move(x0, y);
  Down(x0, y);
  Frame();
  // Read after the frame that handles the press, so a record written by the press itself is not
  // counted with the three moves.
  const int32_t afterPress = UndoCounter;
  for (int k = 1; k <= 3; ++k) {
    Move(x0 + 10 * k, y);
    Frame();
  }
  Frame();  // a frame without a move writes nothing
  // Released where the last move ended, at x0 + 30, so that the release adds no further change of
  // value.
  Up(x0 + 30, y);
  Frame();
  EXPECT_EQ(UndoCounter - afterPress, 3);
  // The first four bytes of each new record are compared as stored.
  for (int k = afterPress; k < UndoCounter; ++k) EXPECT_EQ(RecordTag(k), "10RL") << k;
  EXPECT_EQ(m.FindOrAddLayer(1)->Brightness, panel.Values.Brightness);
  EXPECT_NE(panel.Values.Brightness, 0.0f);
  EXPECT_GE(afterPress - before, 0);
}

TEST_F(LayersPanelTest, ValuesFollowALayerMadeCurrentByARewrite) {
  m.NewLayer(false);
  m.FindOrAddLayer(2)->Contrast = 0.5f;
  Frame();
  panel.SelectLayer(1);
  InvertLayerColor(m, 2);  // makes layer 2 current behind the panel's back
  panel.Values.Brightness = 5;  // an edit made in the same frame, meant for layer 1
  // The build has to notice the changed current layer and reload Values before it writes them
  // back. In the other order the brightness of 5 would land in layer 2 and its contrast of 0.5
  // would be lost.
  Frame();
  EXPECT_EQ(panel.Values.Contrast, 0.5f) << "the panel shows layer 2's values";
  EXPECT_EQ(m.FindOrAddLayer(2)->Contrast, 0.5f);
  EXPECT_EQ(m.FindOrAddLayer(2)->Brightness, 0.0f) << "nothing of layer 1's values is written into layer 2";
}

TEST_F(LayersPanelTest, DeleteIgnoresTheBaseLayerAndNegativeIds) {
  const int32_t records = UndoCounter;
  for (int32_t id : {0, -1, -5}) {
    panel.DeleteLayer(id);
    EXPECT_EQ(m.Layers.GetAmount(), 2) << id;
  }
  // A refused delete must not leave an undo record either.
  EXPECT_EQ(UndoCounter, records);
  panel.DeleteLayer(1);
  EXPECT_EQ(m.Layers.GetAmount(), 1);
  // Layer 1 was the current layer, so the selection has to fall back to the base.
  EXPECT_EQ(m.CurrentLayerID, 0);
}

TEST_F(LayersPanelTest, ClicksSelectRowsOpenTheMenuAndToggleTheEye) {
  m.NewLayer(false);
  panel.SelectLayer(2);
  Frame();
  std::vector<PanelWidget*> rows = Rows();  // layers 2, 1, 0
  ASSERT_EQ(rows.size(), 3u);
  Click(rows[1], 120);
  EXPECT_EQ(m.CurrentLayerID, 1);
  Click(rows[2], 120);
  EXPECT_EQ(m.CurrentLayerID, 0);
  Frame();
  EXPECT_EQ(rows[2]->Color, 0x400000FFu) << "the current row is highlighted";
  // The eye of layer 1 (second row).
  DrawTexRect* eye = nullptr;
  for (int32_t i = 0; i < frame->SubWidgets.NValues; ++i)
    if (auto* d = dynamic_cast<DrawTexRect*>(frame->SubWidgets.Values[i]); d && d->Rect.w == 18 && d->Rect.y == rows[1]->Rect.y)
      eye = d;
  ASSERT_NE(eye, nullptr);
  Click(eye, 9);
  EXPECT_FALSE(IsLayerVisible(m, 1));
  Frame();
  // The eye pointer is still good after the frame, because a change of visibility leaves the list
  // signature alone and the widgets are not rebuilt.
  Click(eye, 9);
  EXPECT_TRUE(IsLayerVisible(m, 1));
  // The right button opens the row's menu; its "MOVE_LAYER_UP" moves layer 1 above layer 2.
  const int x = int(rows[1]->AbsX + 120), y = int(rows[1]->AbsY + 9);
  Move(x, y);
  Send(WM_RBUTTONDOWN, x, y);
  Send(WM_RBUTTONUP, x, y);
  FrameWidget* menu = MenuOf(rows[1]);
  ASSERT_TRUE(menu->Visible);
  // The menu has just become visible; this frame lays it out so that its items have positions to
  // click.
  Frame();
  BaseWidget* moveUp = nullptr;
  for (int32_t i = 0; i < menu->SubWidgets.NValues; ++i)
    if (auto* t = dynamic_cast<TextWidget*>(menu->SubWidgets.Values[i]); t && std::string(t->Text.c_str()) == GetLocalText("MOVE_LAYER_UP"))
      moveUp = t;
  ASSERT_NE(moveUp, nullptr);
  Click(moveUp, 20);
  // The list runs from bottom to top, so index 2 is the top layer and the order is now 0, 2, 1.
  EXPECT_EQ(m.Layers.Values[2]->LayerID, 1);
  Frame();
  // The old row pointers may not be used past this point, so the rows are collected again.
  EXPECT_EQ(Rows().size(), 3u) << "the reorder rebuilt the panel";
}

}  // namespace
