// The mesh import options dialog in the real window: clicks on its rows, its combo lists and its buttons
// are injected into the dialog's own message loop, frame by frame, as the user would give them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/TextMenu.h"
#include "painting/PaintingServices.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/ImportOptionsDialog.h"
#include "support/TestSupport.h"

namespace {

// One user action on the dialog on screen.
struct Action {
  enum Kind { Toggle, OpenCombo, PickItem, Button } kind;
  std::string text;  // Toggle: the row's key; Button: the button's text
  int index = 0;     // OpenCombo / PickItem: the combo (rows in order) and the item
};

template <class T>
void Collect(BaseWidget* root, std::vector<T*>& out) {
  if (!root || root->Destroyed || !root->Visible) return;
  if (auto* t = dynamic_cast<T*>(root)) out.push_back(t);
  for (int32_t i = 0; i < root->SubWidgets.NValues; ++i) Collect(root->SubWidgets.Values[i], out);
}

class ImportOptionsDialogTest : public DialogWindowTest {
 protected:
  // Plays the actions on the next modal dialog, one every few frames, until Stop.
  void Play(const std::vector<Action>& actions) {
    self = this, script = &actions, drawDefault = DrawModalFrame, frame = 0, next = 0, comboOpen = -1;
    timedOut = false;
    DrawModalFrame = [] {
      drawDefault();
      ++frame;
      if (frame > 400) {
        self->timedOut = true;
        self->PressEnter();
        return;
      }
      if (frame % 4 != 0 || next >= script->size()) return;
      BaseWidget* dialog = ActiveWidgets.NValues ? ActiveWidgets.Values[ActiveWidgets.NValues - 1] : nullptr;
      const Action& a = (*script)[next];
      std::vector<ComboBox*> combos;
      Collect(dialog, combos);
      if (a.kind == Action::Toggle || a.kind == Action::Button) {
        const std::string text = a.kind == Action::Toggle ? GetLocalText(a.text.c_str()) : a.text;
        BaseWidget* w = dialog ? FindText(dialog, text.c_str()) : nullptr;
        if (!w) return;
        self->Click(Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h));
      } else if (a.kind == Action::OpenCombo) {
        if (a.index >= int(combos.size())) return;
        ComboBox* c = combos[size_t(a.index)];
        comboOpen = a.index;
        self->Click(Rct(c->AbsX, c->AbsY, c->Rect.w, c->Rect.h));
      } else {
        if (comboOpen < 0 || comboOpen >= int(combos.size())) return;
        FrameWidget* list = combos[size_t(comboOpen)]->DropList;
        if (!list || !list->Visible || a.index >= list->SubWidgets.NValues) return;
        BaseWidget* item = list->SubWidgets.Values[a.index];
        self->Click(Rct(item->AbsX + 2, item->AbsY + 1, 6, 4));
      }
      ++next;
    };
  }
  void Stop() {
    DrawModalFrame = drawDefault;
    ClearActiveWidgets();
  }
  // AskObjImportOptions with the actions played.
  int Ask(float* value, const std::vector<Action>& actions, bool* groups = nullptr, float* angle = nullptr,
          bool* preserve = nullptr) {
    bool g = false, p = false;
    float l = 0;
    Play(actions);
    const int result = AskObjImportOptions(value, groups ? groups : &g, angle ? angle : &l, preserve ? preserve : &p);
    Stop();
    return result;
  }

  static inline ImportOptionsDialogTest* self;
  static inline const std::vector<Action>* script;
  static inline void (*drawDefault)();
  static inline int frame;
  static inline size_t next;
  static inline int comboOpen;
  bool timedOut = false;
};

// The answer packs the treatment + 1, 8 x smooth object and 32 x smooth method; anything but Ok is -1.
TEST_F(ImportOptionsDialogTest, TheAnswerPacksTheChosenOptions) {
  struct Case {
    const char* name;
    float proposed;
    std::vector<Action> actions;
    int result;
  } cases[] = {
      {"defaults with clusters proposed", 1, {{Action::Button, "Ok"}}, 2 + 8},
      {"clusters, adaptive", 1,
       {{Action::OpenCombo, "", 3}, {Action::PickItem, "", 1}, {Action::Button, "Ok"}}, 2 + 8 + 32},
      {"keep, no smoothing", 0, {{Action::Toggle, "SMOOTH_OBJECT"}, {Action::Button, "Ok"}}, 1},
      {"unwrap chosen in the list", 0,
       {{Action::OpenCombo, "", 2}, {Action::PickItem, "", 2}, {Action::Button, "Ok"}}, 3 + 8},
      {"cancel", 2, {{Action::Toggle, "SMOOTH_OBJECT"}, {Action::Button, "Cancel"}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float value = c.proposed;
    EXPECT_EQ(Ask(&value, c.actions), c.result);
    EXPECT_FALSE(timedOut);
    // The resolution comes back in the same float, confirmed or not.
    EXPECT_FLOAT_EQ(value, 4.0f);
  }
}

TEST_F(ImportOptionsDialogTest, OutValuesAreWrittenEvenOnCancel) {
  float value = 0;
  bool groups = false, preserve = false;
  float angle = -1;
  EXPECT_EQ(Ask(&value, {{Action::Toggle, "AUTO_SMOOTH_GROUPS"}, {Action::Toggle, "PRESERVE_POSITIONS"},
                         {Action::Button, "Cancel"}},
                &groups, &angle, &preserve),
            -1);
  EXPECT_TRUE(groups);
  EXPECT_TRUE(preserve);
  EXPECT_FLOAT_EQ(angle, 30.0f);
  EXPECT_FLOAT_EQ(value, 4.0f);
}

// The chosen texture size remakes the model's render textures only when it differs, and is offered again.
TEST_F(ImportOptionsDialogTest, TextureSizeRemakesTheRenderTexturesOnlyWhenItChanges) {
  PolyMesh& m = GetPolyMesh();
  m.RenderTexW = m.RenderTexH = 2048;
  ASSERT_TRUE(m.CreateRenderTargets());
  const int colors = m.ColorsRT, normals = m.NormalsRT;
  float value = 0;
  ASSERT_EQ(Ask(&value, {{Action::Button, "Ok"}}), 1 + 8);
  EXPECT_EQ(m.ColorsRT, colors) << "2048 x 2048 already";
  EXPECT_EQ(m.NormalsRT, normals);
  // "512" in the first size list: 512 x 2048.
  value = 0;  // the proposed treatment again (the float came back as the resolution)
  ASSERT_EQ(Ask(&value, {{Action::OpenCombo, "", 0}, {Action::PickItem, "", 0}, {Action::Button, "Ok"}}), 1 + 8);
  EXPECT_EQ(m.RenderTexW, 512);
  EXPECT_EQ(m.RenderTexH, 2048);
  ASSERT_NE(m.ColorsRT, -1);
  EXPECT_EQ(IRS->GetTextureWidth(m.ColorsRT), 512);
  EXPECT_EQ(IRS->GetTextureHeight(m.NormalsRT), 2048);
  // The next dialog starts at 512 x 2048: Ok keeps the textures.
  const int kept = m.ColorsRT;
  value = 0;
  ASSERT_EQ(Ask(&value, {{Action::Button, "Ok"}}), 1 + 8);
  EXPECT_EQ(m.ColorsRT, kept);
  EXPECT_FALSE(timedOut);
}

// The painted model's import asks through the dialog once the main window installed it.
TEST_F(ImportOptionsDialogTest, ThePaintingHostAsksThroughTheInstalledDialog) {
  PaintingModelHost& host = ThePaintingModelHost();
  auto* saved = host.AskImportOptions;
  host.AskImportOptions = &AskImportOptionsThroughDialog;
  struct Case {
    const char* name;
    std::vector<Action> actions;
    bool cancel;
    int uv;
    bool smooth, adaptive;
  } cases[] = {
      {"cancel", {{Action::Button, "Cancel"}}, true, 0, false, false},
      {"proposed treatment, adaptive", {{Action::OpenCombo, "", 3}, {Action::PickItem, "", 1}, {Action::Button, "Ok"}},
       false, 1, true, true},
      {"no smoothing", {{Action::Toggle, "SMOOTH_OBJECT"}, {Action::Button, "Ok"}}, false, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOptions options;
    Play(c.actions);
    host.AskObjImportOptions(1, options);
    Stop();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(options.Cancel, c.cancel);
    if (c.cancel) continue;
    EXPECT_EQ(options.UvMapping, c.uv);
    EXPECT_EQ(options.SmoothObject, c.smooth);
    EXPECT_EQ(options.AdaptiveSubdiv, c.adaptive);
    EXPECT_FLOAT_EQ(options.MeshResolution, 4.0f);
    EXPECT_FLOAT_EQ(options.AutoSmoothLimitAngle, 30.0f);
  }
  host.AskImportOptions = saved;
}

// The resolution offered is the import's proposal for the model at hand; a proposal confirmed unchanged is
// not carried over to the next model, which gets its own.
TEST_F(ImportOptionsDialogTest, TheOfferedResolutionIsTheImportsProposal) {
  const struct {
    float proposed, offered;
  } cases[] = {{1.5f, 1.5f}, {0.7f, 0.7f}, {0.0f, 4.0f}};
  const std::vector<Action> ok = {{Action::Button, "Ok"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proposed);
    ImportOptions options;
    options.MeshResolution = c.proposed;
    Play(ok);
    AskImportOptionsThroughDialog(0, options);
    Stop();
    EXPECT_FALSE(timedOut);
    ASSERT_FALSE(options.Cancel);
    EXPECT_FLOAT_EQ(options.MeshResolution, c.offered);
  }
}

// The resolution the import proposes is made for the texture size the dialog offers (2048 x 2048 until
// another is confirmed): the first import after start, while the painted model still has its small
// placeholder textures, proposes for the same cube what a later import proposes.
TEST_F(ImportOptionsDialogTest, TheFirstImportProposesForTheTextureSizeTheDialogOffers) {
  PaintingModelHost& host = ThePaintingModelHost();
  auto* savedAsk = host.AskImportOptions;
  auto* savedOffer = host.OfferTextureSize;
  ModelHost* savedHost = SetModelHost(&host);
  static float proposed;
  host.AskImportOptions = [](int32_t, ImportOptions& options) {
    proposed = options.MeshResolution;
    options.Cancel = true;
  };
  host.OfferTextureSize = &OfferedImportTextureSize;
  testing_support::ScratchDir dir;
  dir.Write("cube.obj",
            "v -1 -1 -1\nv 1 -1 -1\nv -1 1 -1\nv 1 1 -1\nv -1 -1 1\nv 1 -1 1\nv -1 1 1\nv 1 1 1\n"
            "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n");
  PolyMesh& m = GetPolyMesh();
  const int32_t savedW = m.RenderTexW, savedH = m.RenderTexH;
  // 2048 x 2048 confirmed (the list's third entry), as at start.
  float value = 0;
  Ask(&value, {{Action::OpenCombo, "", 0}, {Action::PickItem, "", 2}, {Action::OpenCombo, "", 1},
               {Action::PickItem, "", 2}, {Action::Button, "Ok"}});
  ASSERT_FALSE(timedOut);
  int32_t offeredW = 0, offeredH = 0;
  OfferedImportTextureSize(offeredW, offeredH);
  EXPECT_EQ(offeredW, 2048);
  EXPECT_EQ(offeredH, 2048);
  float proposals[2] = {};
  const int32_t sides[2] = {256, 2048};  // the placeholder of a fresh start; the textures of an import
  for (int k = 0; k < 2; ++k) {
    m.RenderTexW = m.RenderTexH = sides[k];
    proposed = 0;
    EXPECT_FALSE(m.ImportMesh((dir / "cube.obj").c_str())) << "cancelled";
    proposals[k] = proposed;
  }
  m.RenderTexW = savedW, m.RenderTexH = savedH;
  SetModelHost(savedHost);
  host.AskImportOptions = savedAsk;
  host.OfferTextureSize = savedOffer;
  EXPECT_GT(proposals[0], 0.3f);
  EXPECT_FLOAT_EQ(proposals[0], proposals[1]);
}

}  // namespace
