// The dialog that makes a pen from a 3D object, in the real render window: a click on "Accept" pushed into
// the desktop queue before the dialog starts writes a new pen file into the pen folder on view, and the pen
// read back from it carries the object's relief; a quit request ends the dialog and reaches the main loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pens/ObjectPen.h"
#include "tool_framework/PenImage.h"
#include "platform/win/Messages.h"
#include "simple_widgets/LocalText.h"
#include "tool_framework/PenState.h"
#include "ui/DialogWindowFixture.h"

namespace {

namespace fs = std::filesystem;

const char* const kCubeObj =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

class ObjectPenDialog : public DialogWindowTest {
 protected:
  std::string cube;

  void SetUp() override {
    DialogWindowTest::SetUp();
    fs::create_directories("textures/patterns");
    cube = (fs::current_path() / "cube.obj").string();
    std::FILE* f = std::fopen(cube.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(kCubeObj, f);
    std::fclose(f);
  }
  void TearDown() override {
    for (int i = 0; i < PenList.GetAmount(); ++i) delete PenList[i];
    PenList.Free();
    ResetPenState();
    DialogWindowTest::TearDown();
  }
  // Where the dialog's "Accept" button lies on screen, found by building the dialog once.
  Rct AcceptButton() {
    Obj2Pen r;
    FrameWidget* d = r.BuildDialog();
    AddActiveWidget(d);
    d->AbsX = d->Rect.x + d->lMargin, d->AbsY = d->Rect.y + d->tMargin;
    d->UpdateLayout();
    BaseWidget* w = FindText(d, GetLocalText("ACCEPT"));
    Rct rect = w ? Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h) : Rct();
    ClearActiveWidgets();
    return rect;
  }
};

TEST_F(ObjectPenDialog, AcceptingWritesAPenOfTheObjectsRelief) {
  const Rct accept = AcceptButton();
  ASSERT_GT(accept.w, 0);
  Click(accept);
  const std::string path = AddPenFromObject(cube.c_str(), false);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.rfind("textures\\patterns\\cube_", 0), 0u) << path;
  ASSERT_EQ(PenList.GetAmount(), 1);
  PenImage image;
  image.Load(path.c_str());
  ASSERT_EQ(image.Width, 256);
  ASSERT_EQ(image.Height, 256);
  EXPECT_FLOAT_EQ(image.Texels[128 * 256 + 128].Height, 1.0f);
  EXPECT_EQ(image.Texels[128 * 256 + 128].Color >> 24, 255u);
  EXPECT_EQ(image.Texels[2 * 256 + 2].Color >> 24, 0u);
}

TEST_F(ObjectPenDialog, AQuitRequestCancelsTheDialogAndIsPostedAgain) {
  platform::PostQuitMessage(3);
  Obj2Pen r;
  EXPECT_FALSE(CreatePenFromObject(r, cube.c_str()));
  EXPECT_EQ(r.result, 2);
  MSG m{};
  bool quit = false;
  while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
    if (m.message == WM_QUIT) quit = true;
  EXPECT_TRUE(quit);
}

}  // namespace
