// Panel rows and small dialogs of the main window in the real render window: input pushed into
// the desktop queue, widgets drawn by the widget pass, pixels read back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "platform/win/FontChooser.h"
#include "simple_widgets/TextMenu.h"
#include "ui/DialogClasses.h"
#include "ui/DialogWindowFixture.h"
#include "ui/PropertyPanel.h"
#include "widgets/FileDialog.h"

namespace {

// A stand-in of the font record type of panel rows: rows are chosen by this class name.
class _WinFont : public BaseClass {
 public:
  CLASS_ENGINE_CLASS(_WinFont)
};

class FontParams : public BaseClass {
 public:
  CLASS_ENGINE_CLASS(FontParams)
  LOGFONTA Font;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_WinFont>(this, &Font, "FONT");
  }
};

class MainWindowPanelsTest : public DialogWindowTest {
 protected:
  // The first widget showing the text in the live widgets.
  static BaseWidget* Live(const char* text) {
    for (int32_t i = 0; i < ActiveWidgets.NValues; ++i)
      if (ActiveWidgets.Values[i]->Visible)
        if (BaseWidget* w = FindText(ActiveWidgets.Values[i], text)) return w;
    return nullptr;
  }
};

TEST_F(MainWindowPanelsTest, TheUvSourceQuestionAnswersEachChoiceApart) {
  static MainWindowPanelsTest* self;
  static void (*drawDefault)();
  static int mode;  // 0 Ok, 1 Cancel, 2 the current set chosen, then Ok
  static int frames;
  self = this, drawDefault = DrawModalFrame;
  DrawModalFrame = [] {
    drawDefault();
    if (++frames != 2) return;
    if (mode == 1) {
      BaseWidget* cancel = Live("Cancel");
      ASSERT_NE(cancel, nullptr);
      self->Click(Rct(cancel->AbsX, cancel->AbsY, cancel->Rect.w, cancel->Rect.h));
      return;
    }
    if (mode == 2) {
      // The combo box of the row is bound to the member: choosing its first entry writes 0 there.
      for (int32_t i = 0; i < ActiveWidgets.NValues; ++i) {
        std::vector<BaseWidget*> stack{ActiveWidgets.Values[i]};
        while (!stack.empty()) {
          BaseWidget* w = stack.back();
          stack.pop_back();
          if (auto* c = dynamic_cast<ComboBox*>(w); c && w->Visible) *c->SelectionVar = 0;
          for (int32_t k = 0; k < w->SubWidgets.NValues; ++k) stack.push_back(w->SubWidgets.Values[k]);
        }
      }
    }
    self->PressEnter();
  };
  struct Case {
    int mode, answer;
  } cases[] = {{0, kUVSourceOriginal}, {1, kUVSourceCancelled}, {2, kUVSourceCurrent}};
  for (const Case& c : cases) {
    mode = c.mode, frames = 0;
    EXPECT_EQ(AskUVSource(), c.answer) << c.mode;
    ClearActiveWidgets();
  }
  DrawModalFrame = drawDefault;
}

TEST_F(MainWindowPanelsTest, AClickOnAFontRowOpensTheFontDialogAndTheRowShowsTheChosenFace) {
  const std::vector<std::string> families = platform::ListFontFamilies();
  if (families.empty()) GTEST_SKIP() << "no installed fonts";
  static std::string face;
  face = families.back().substr(0, 31);
  FontParams params;
  std::strcpy(params.Font.lfFaceName, "Old Face");
  platform::ClearDialogAnswers();
  platform::QueueDialogAnswer(platform::kFontItalicId);
  platform::QueueDialogAnswer(IDOK, {{platform::kFontFaceId, face}, {platform::kFontSizeId, "18"}});
  static MainWindowPanelsTest* self;
  static void (*drawDefault)();
  static int frames;
  static bool shown;
  self = this, drawDefault = DrawModalFrame, frames = 0, shown = false;
  DrawModalFrame = [] {
    drawDefault();
    ++frames;
    if (frames == 2) {
      BaseWidget* label = Live("FONT");
      ASSERT_NE(label, nullptr);
      // The font box is the control right of the label.
      self->Click(Rct(label->AbsX + label->Rect.w + 10, label->AbsY, 10, label->Rect.h));
    }
    if (frames > 2 && !shown && Live(face.c_str())) {
      shown = true;
      self->PressEnter();
    }
    if (frames == 100) self->PressEnter();
  };
  EXPECT_EQ(ShowModalDialog("", "Caption", {"Ok", "Cancel"}, 0, &params, nullptr), 1);
  DrawModalFrame = drawDefault;
  EXPECT_TRUE(shown);
  EXPECT_EQ(std::string(params.Font.lfFaceName), face);
  EXPECT_EQ(params.Font.lfHeight, -24);
  EXPECT_EQ(params.Font.lfItalic, 1);
  platform::ClearDialogAnswers();
}

TEST_F(MainWindowPanelsTest, APickedTextureIsStoredByItsPathUnderTheDataRoot) {
  // The platform's dialog answers with a file inside the data root, as the user would pick it.
  static std::string chosen;
  chosen = std::string(IRM->GetRootDir()) + "/Textures/picked.tga";
  std::filesystem::create_directories(std::string(IRM->GetRootDir()) + "/Textures");
  std::filesystem::copy_file(render_test::ShippedDataFolder() / "Textures" / "white.tga", chosen,
                             std::filesystem::copy_options::overwrite_existing);
  SetFileDialogBackend([](const FileDialogRequest&, std::string* out) {
    *out = chosen;
    return true;
  });
  int32_t id = -1;
  GetButtonManager().PickTexture(CallbackArg(&id));
  SetFileDialogBackend(nullptr);
  ASSERT_GE(id, 0);
  EXPECT_STREQ(IRS->GetTextureName(id), "Textures\\picked.tga");
  EXPECT_EQ(IRS->GetTextureID("Textures\\picked.tga"), id);
  EXPECT_GT(IRS->GetTextureWidth(id), 0);  // the file was found from the relative name
  // The value box shows the file name alone; the side button clears the id.
  FrameWidget box;
  SetCurrentWidget(&box);
  GetButtonManager().DrawTextureName(CallbackArg(&id));
  RestoreCurrentWidget();
  EXPECT_STREQ(box.Text.c_str(), "picked.tga");
  GetButtonManager().ClearTexture(CallbackArg(&id));
  EXPECT_EQ(id, -1);
  // A file outside the data root keeps its whole path and still loads.
  const std::filesystem::path outside = std::filesystem::temp_directory_path() / "morvane_picked_outside.tga";
  std::filesystem::copy_file(chosen, outside, std::filesystem::copy_options::overwrite_existing);
  chosen = outside.string();
  SetFileDialogBackend([](const FileDialogRequest&, std::string* out) {
    *out = chosen;
    return true;
  });
  GetButtonManager().PickTexture(CallbackArg(&id));
  SetFileDialogBackend(nullptr);
  std::filesystem::remove(outside);
  ASSERT_GE(id, 0);
  EXPECT_GT(IRS->GetTextureWidth(id), 0);
}

}  // namespace
