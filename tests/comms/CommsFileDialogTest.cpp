// The open-file dialogs with previews, driven through the dialog layer's answers: typing names, picking
// list entries, dragging in the picture and pressing Load; and the previews drawn on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "comms/cBitmap.h"
#include "comms/cMessage.h"
#include "comms/cWin32FileDialog.h"
#include "platform/win/CommonDialog.h"
#include "platform/win/Dialog.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "support/TestSupport.h"

using namespace comms;

namespace {

// OBJ text, whose indexes count from 1. The six quads make two triangles each, hence the 12
// triangles the dialog reports.
const char* const kCube =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
const std::string kLongTitle = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters

// The fallback differs from an empty string, so a control that is missing can't be mistaken for
// one without text.
std::string TextOf(const platform::ShownDialog& d, int id) {
  for (const auto& c : d.controls)
    if (c.id == id) return c.text;
  return "<none>";
}
// A control that isn't there also reads as disabled.
bool EnabledOf(const platform::ShownDialog& d, int id) {
  for (const auto& c : d.controls)
    if (c.id == id) return c.enabled;
  return false;
}

// Runs the answerer's steps in order, one per call; a step returns the answer to give.
struct Script {
  // The steps capture a test's locals by reference, so those must be declared before the Script
  // and outlive it.
  std::vector<std::function<platform::DialogAnswer(const platform::ShownDialog&)>> steps;
  size_t next = 0;
  void Install() {
    // The answerer keeps a pointer to this Script, so the object must stay where it is after
    // Install. The destructor removes the answerer before that pointer goes stale.
    platform::SetDialogAnswerer([this](const platform::ShownDialog& d) {
      // Cancelling when the steps run out closes a dialog that asks once more than expected. The
      // test still notices, because Show then returns 0.
      if (next >= steps.size()) return platform::DialogAnswer{IDCANCEL, {}};
      return steps[next++](d);
    });
  }
  ~Script() { platform::SetDialogAnswerer(nullptr); }
};

// Answers with command 0, which presses no button and only fills in the file name. The dialog
// stays open, and the next step sees how it reacted.
platform::DialogAnswer Type(const std::string& name) { return {0, {{kFileNameId, name}}}; }

struct FileDialogTest : ::testing::Test {
  void SetUp() override {
    dir.Write("cube.obj", kCube);
    dir.Write(kLongTitle + ".obj", kCube);
    dir.Write("sub/inner.obj", kCube);
    cBitmap pic;
    pic.Create(200, 100);
    pic.Fill({255, 0, 0});
    ASSERT_TRUE(pic.SaveBmp((dir / "pic.bmp").c_str()));
  }
  // The dialog layer's answers and shown dialogs live outside the fixture, so they are emptied
  // here to keep one test from reaching into the next.
  void TearDown() override {
    platform::ClearDialogAnswers();
    platform::TakeShownDialogs();
  }
  testing_support::ScratchDir dir;
};

}  // namespace

TEST_F(FileDialogTest, MeshDialogFollowsTypedNamesPicksDragsAndLoads) {
  cWin32::MeshFileDialog dlg(nullptr, dir.path().c_str(), "Open mesh");
  std::vector<uint32_t> still, turned;
  int width = 0, height = 0;
  Script s;
  // Each step checks the dialog as the previous answer left it, then returns the next action, so
  // the steps can't be reordered on their own.
  s.steps = {
      [&](const platform::ShownDialog& d) {
        EXPECT_EQ(TextOf(d, IDOK), "Load");
        EXPECT_FALSE(EnabledOf(d, IDOK));
        EXPECT_EQ(TextOf(d, 1091), dir.path());
        return Type("cube.obj");
      },
      [&](const platform::ShownDialog& d) {
        // An existing name enables Load before it is picked in the list.
        EXPECT_TRUE(EnabledOf(d, IDOK));
        EXPECT_EQ(TextOf(d, cWin32::FileDialog::kNameId), "cube");
        EXPECT_EQ(TextOf(d, cWin32::FileDialog::kDescriptionId), "Verts: 8\tMtls: 1\nTris: 12");
        return Type("missing.obj");
      },
      [&](const platform::ShownDialog& d) {
        EXPECT_FALSE(EnabledOf(d, IDOK));
        EXPECT_EQ(TextOf(d, cWin32::FileDialog::kNameId), "No Preview");
        EXPECT_EQ(TextOf(d, cWin32::FileDialog::kDescriptionId), "");
        return Type(kLongTitle + ".obj");
      },
      [&](const platform::ShownDialog& d) {
        // The title of 30 characters is cut to its first 22 plus three dots.
        EXPECT_EQ(TextOf(d, cWin32::FileDialog::kNameId), kLongTitle.substr(0, 22) + "...");
        // Picks an entry in the list instead of typing; the next step expects the name to have
        // been copied into the file name field.
        return platform::DialogAnswer{kFileListId, {{kFileListId, "cube.obj"}}};
      },
      [&](const platform::ShownDialog& d) {
        EXPECT_EQ(TextOf(d, kFileNameId), "cube.obj");
        // Taken before the drag, as the picture to compare the turned one with.
        EXPECT_TRUE(platform::GetOwnerDrawnImage(dlg.picture, &width, &height, &still));
        // Drag 10 pixels to the right inside the picture.
        RECT r;
        EXPECT_TRUE(platform::GetWindowRect(dlg.picture, &r));
        // The messages carry no coordinates, so the cursor has to be moved before each one that
        // depends on a position. The distance is 30 - 20 = 10 pixels, whatever the window's place
        // on the screen.
        platform::SetCursorPos(r.left + 20, r.top + 20);
        platform::SendMessage(dlg.hook, WM_LBUTTONDOWN, 0, 0);
        platform::SetCursorPos(r.left + 30, r.top + 20);
        platform::SendMessage(dlg.hook, WM_MOUSEMOVE, 0, 0);
        platform::SendMessage(dlg.hook, WM_LBUTTONUP, 0, 0);
        return platform::DialogAnswer{0, {}};
      },
      [&](const platform::ShownDialog&) {
        EXPECT_EQ(cWin32::GetFileDialogDrag().offsetX, 10);
        EXPECT_TRUE(platform::GetOwnerDrawnImage(dlg.picture, &width, &height, &turned));
        return platform::DialogAnswer{IDOK, {}};
      },
  };
  s.Install();
  ASSERT_EQ(dlg.Show(), 1);
  // The checks inside steps that never ran would be skipped without a word, so the number of steps
  // run is compared as well.
  EXPECT_EQ(s.next, s.steps.size());
  EXPECT_EQ(std::string(dlg.fileName), dir / "cube.obj");
  EXPECT_EQ(dlg.mesh, nullptr);  // unloaded when the dialog closes

  // The picture the dialog drew after the drag is the model turned to -310 degrees.
  ASSERT_GT(width, 0);
  ASSERT_EQ(turned.size(), static_cast<size_t>(width) * height);
  EXPECT_NE(turned, still);
  cStr description;
  // Closing the dialog unloaded the mesh, so it is loaded again to draw a reference picture with
  // the same drag of 10.
  dlg.Load((dir / "cube.obj").c_str(), description);
  cBitmap expected;
  expected.Create(width, height);
  // Every pixel is compared, so the reference needs the same background colour as the dialog's
  // picture.
  expected.Fill({0xF0, 0xF0, 0xF0});
  dlg.RenderPreview(expected, 10, 0);
  int differing = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const cRgb e = expected.GetPixel(x, y);
      // The drawn image packs a pixel as alpha, red, green, blue from the top byte down, so opaque
      // red is 0xFFFF0000.
      const uint32_t want = 0xFF000000u | uint32_t(e.r) << 16 | uint32_t(e.g) << 8 | e.b;
      differing += turned[static_cast<size_t>(y) * width + x] != want;
    }
  EXPECT_EQ(differing, 0);
  dlg.Unload();

  // The chosen folder starts the next dialog.
  std::string shownFolder;
  // Installing this script replaces the finished one.
  Script again;
  again.steps = {[&](const platform::ShownDialog& d) {
    shownFolder = TextOf(d, 1091);
    return platform::DialogAnswer{IDCANCEL, {}};
  }};
  again.Install();
  EXPECT_EQ(dlg.Show(), 0);
  EXPECT_EQ(shownFolder, dir.path());
  EXPECT_TRUE(dlg.currentFile.IsEmpty());
}

TEST_F(FileDialogTest, ImageDialogDescribesAndScalesImages) {
  cWin32::ImageFileDialog dlg(nullptr, dir.path().c_str(), "Open image");
  Script s;
  s.steps = {
      [&](const platform::ShownDialog&) { return Type("pic.bmp"); },
      [&](const platform::ShownDialog& d) {
        EXPECT_EQ(TextOf(d, cWin32::FileDialog::kDescriptionId), "Size: 200 x 100");
        return platform::DialogAnswer{IDCANCEL, {}};
      },
  };
  s.Install();
  EXPECT_EQ(dlg.Show(), 0);
  EXPECT_EQ(s.next, 2u);

  // 200 x 100 into 100 x 100: drawn 100 x 50 from row 25.
  cStr description;
  dlg.Load((dir / "pic.bmp").c_str(), description);
  cBitmap target;
  target.Create(100, 100);
  target.Fill({255, 255, 255});
  dlg.RenderPreview(target, 0, 0);
  for (int y = 0; y < 100; ++y) {
    // The scale is the smaller of 100/200 and 100/100, so the picture is 50 rows high with (100 -
    // 50) / 2 = 25 free rows above and below.
    const bool inside = y >= 25 && y < 75;
    EXPECT_EQ(target.GetPixel(50, y), inside ? (cRgb{255, 0, 0}) : (cRgb{255, 255, 255})) << y;
  }
  // These two opposite corners show that the picture fills the whole width and covers both its
  // first and its last row.
  EXPECT_EQ(target.GetPixel(99, 25), (cRgb{255, 0, 0}));
  EXPECT_EQ(target.GetPixel(0, 74), (cRgb{255, 0, 0}));
}

TEST(CommsFileDialog, EmptySignIsAnX) {
  cBitmap bm;
  bm.Create(100, 100);
  bm.Fill({255, 255, 255});
  cWin32::FileDialog::DrawEmptySign(bm);
  const cRgb grey{64, 64, 64}, white{255, 255, 255};
  EXPECT_EQ(bm.GetPixel(50, 50), grey);
  EXPECT_EQ(bm.GetPixel(23, 23), grey);
  // 23 + 76 = 99, so these points mirror each other in a picture of 100 pixels and lie on the
  // second stroke.
  EXPECT_EQ(bm.GetPixel(23, 76), grey);
  EXPECT_EQ(bm.GetPixel(76, 23), grey);
  EXPECT_EQ(bm.GetPixel(50, 25), white);
  // On the diagonal but beyond the end of the stroke: the sign keeps a margin.
  EXPECT_EQ(bm.GetPixel(10, 10), white);
}

TEST(CommsFileDialog, InitialFolderRules) {
  cWin32::MeshFileDialog dlg(nullptr, nullptr, "t");
  char exe[1024];
  platform::GetModuleFileNameA(nullptr, exe, sizeof(exe));
  cStr folder = cStr(exe).GetPath();
  folder.Replace('/', '\\');
  // Without a folder the dialog starts in the program's own, written with backslashes. It ends in
  // a separator, as the next check shows by appending "Models" directly.
  EXPECT_STREQ(dlg.GetInitialFolder().c_str(), folder.c_str());
  // A leading backslash means a folder below the program's. A path with a drive, as further down,
  // stands alone and only has its slashes turned.
  dlg.SetInitialFolder("\\Models");
  EXPECT_STREQ(dlg.GetInitialFolder().c_str(), (std::string(folder.c_str()) + "Models").c_str());
  dlg.SetInitialFolder("C:/data");
  EXPECT_STREQ(dlg.GetInitialFolder().c_str(), "C:\\data");
}
