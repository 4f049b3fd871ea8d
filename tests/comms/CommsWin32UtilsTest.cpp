/*
 * Checks the Win32 helpers for window geometry, the clipboard, child processes, file listing and
 * strings against the platform layer. Window tests register windows with the platform and read
 * back the rectangles the helpers gave them. Process and listing tests work on real files in a
 * scratch directory and compare the current directory before and after, since the helpers must
 * leave it unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "comms/cWin32Utils.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Dialog.h"
#include "platform/win/File.h"
#include "support/TestSupport.h"

using namespace comms;

namespace {

TEST(CommsWin32Utils, KeepMinWindowSizeMovesOnlyTheDraggedEdges) {
  struct Case {
    int edge;
    RECT in;
    RECT out;
  };
  // The side opposite the dragged one stays put: for the top left corner, left becomes 50 - 100 =
  // -50 and top 60 - 80 = -20. Dragging one side leaves the other dimension alone even when it is
  // too small, as the height of 40 in the WMSZ_RIGHT row.
  const Case cases[] = {
      {WMSZ_BOTTOMRIGHT, {10, 20, 50, 60}, {10, 20, 110, 100}},
      {WMSZ_TOPLEFT, {10, 20, 50, 60}, {-50, -20, 50, 60}},
      {WMSZ_RIGHT, {10, 20, 50, 60}, {10, 20, 110, 60}},
      {WMSZ_TOP, {10, 20, 50, 60}, {10, -20, 50, 60}},
      {WMSZ_BOTTOMLEFT, {0, 0, 500, 10}, {0, 0, 500, 80}},
      {WMSZ_BOTTOMRIGHT, {0, 0, 200, 200}, {0, 0, 200, 200}},  // large enough: unchanged
  };
  for (const Case& c : cases) {
    RECT r = c.in;
    cKeepMinWindowSize(nullptr, c.edge, &r, 100, 80);
    EXPECT_EQ(r.left, c.out.left) << c.edge;
    EXPECT_EQ(r.top, c.out.top) << c.edge;
    EXPECT_EQ(r.right, c.out.right) << c.edge;
    EXPECT_EQ(r.bottom, c.out.bottom) << c.edge;
  }
  cKeepMinWindowSize(nullptr, WMSZ_RIGHT, nullptr, 100, 80);  // a null rectangle is ignored
}

TEST(CommsWin32Utils, CenterWindowOnAReferenceAndKeepItOnTheDisplay) {
  platform::WindowDesc ref;
  ref.rect = RECT{100, 100, 500, 400};
  HWND reference = platform::AddWindow(ref);
  platform::WindowDesc small;
  small.rect = RECT{0, 0, 200, 100};
  RECT applied{};
  small.apply = [&](const RECT& r) { applied = r; };
  HWND window = platform::AddWindow(small);
  // The reference's centre is (300, 250); half of 200 by 100 taken off gives the corner (200,
  // 200).
  cCenterWindow(window, reference);
  RECT r;
  ASSERT_TRUE(platform::GetWindowRect(window, &r));
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.top, 200);
  EXPECT_EQ(r.right - r.left, 200);  // the size is kept
  EXPECT_EQ(applied.left, 200);

  platform::WindowDesc huge;
  huge.rect = RECT{50, 50, 50 + 100000, 50 + 100000};
  HWND big = platform::AddWindow(huge);
  // Centring a window larger than the display would give a negative corner, so the corner is held
  // at 0, 0.
  cCenterWindow(big, nullptr);
  ASSERT_TRUE(platform::GetWindowRect(big, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  // The small window's callback refers to a local of this test, so the windows are removed before
  // it ends.
  for (HWND w : {reference, window, big}) platform::RemoveWindow(w);
  EXPECT_FALSE(platform::IsWindow(window));
}

TEST(CommsWin32Utils, ClipboardCopyAndPaste) {
  ASSERT_TRUE(cCopyTextToClipboard("clip me", nullptr));
  cStr out("old");
  cPasteTextFromClipboard(out, nullptr);
  EXPECT_STREQ(out.c_str(), "clip me");
  ASSERT_TRUE(cCopyTextToClipboard("", nullptr));  // empties it
  EXPECT_FALSE(platform::HasClipboardText());
  // Pasting from an empty clipboard clears the string instead of leaving the earlier text in it.
  cPasteTextFromClipboard(out, nullptr);
  EXPECT_STREQ(out.c_str(), "");
}

TEST(CommsWin32Utils, ShellRunReturnsTheChildsExitCode) {
  cShellRunParams p;
  p.file = "sh";
  p.parameters = "-c \"exit 7\"";
  p.wait = 1;
  EXPECT_EQ(cShellRun(p), 7);
  p.parameters = "-c \"exit 0\"";
  EXPECT_EQ(cShellRun(p), 0);
  // Without waiting, a successful start gives 0; a failed start or the verb "print" gives -1.
  p.wait = 0;
  EXPECT_EQ(cShellRun(p), 0);
  cShellRunParams missing;
  missing.file = "no-such-program-here";
  missing.wait = 1;
  EXPECT_EQ(cShellRun(missing), -1);
  cShellRunParams verb;
  verb.verb = "print";
  verb.file = "sh";
  EXPECT_EQ(cShellRun(verb), -1);
}

TEST(CommsWin32Utils, ShellRunTakesParametersAsArgumentsNeverThroughAShell) {
  testing_support::ScratchDir dir;
  std::string before = platform::GetCurrentDirectory();
  cShellRunParams p;
  p.file = "sh";
  // The quoted script is one argument; "$1" is the next, passed as it stands (no expansion of ; or $).
  p.parameters = "-c \"printf %s \\\"$1\\\" > out.txt\" sh \"a; touch injected.txt $HOME\"";
  p.directory = dir.path().c_str();
  // The output file is read right after the call, so the child must have ended by then.
  p.wait = 1;
  EXPECT_EQ(cShellRun(p), 0);
  EXPECT_EQ(dir.Read("out.txt"), "a; touch injected.txt $HOME");
  EXPECT_FALSE(std::filesystem::exists(dir / "injected.txt"));
  EXPECT_EQ(platform::GetCurrentDirectory(), before);
}

TEST(CommsWin32Utils, ListFilesOfOneExtension) {
  testing_support::ScratchDir dir;
  dir.Write("mesh.obj", "v 0 0 0\n");
  dir.Write("notes.txt", "x");
  // A directory whose name matches the extension must be neither listed nor searched.
  dir.Write("folder.obj/inner.obj", "x");
  cList<cFileEntry> files(32);
  // An old entry shows that the list is emptied first; the count below would otherwise be 2.
  files.Add(cFileEntry{cStr("stale"), cStr("stale")});
  std::string before = platform::GetCurrentDirectory();
  ASSERT_TRUE(cListFiles(files, cStr(dir.path().c_str()), cStr("obj")));
  ASSERT_EQ(files.count, 1);
  EXPECT_STREQ(files[0].name.c_str(), "mesh.obj");
  EXPECT_EQ(std::string(files[0].path.c_str()), dir.path() + "\\mesh.obj");
  EXPECT_EQ(platform::GetFileAttributes(files[0].path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

  // The list still holds mesh.obj here, so the count of 0 shows that a failing call empties it
  // too.
  EXPECT_FALSE(cListFiles(files, cStr((dir.path() + "/missing").c_str()), cStr("obj")));
  EXPECT_EQ(files.count, 0);
  // A folder that exists but holds no match also gives false.
  EXPECT_FALSE(cListFiles(files, cStr(dir.path().c_str()), cStr("lwo")));
  EXPECT_EQ(platform::GetCurrentDirectory(), before);
}

TEST(CommsWin32Utils, SmallStringHelpers) {
  EXPECT_STREQ(cStrConcat("ab", "cd").c_str(), "abcd");
  EXPECT_STREQ(cStrConcat("ab", nullptr).c_str(), "ab");
  EXPECT_EQ(cStrLength("abc"), 3);
  EXPECT_EQ(cStrLength(nullptr), 0);
}

}  // namespace
