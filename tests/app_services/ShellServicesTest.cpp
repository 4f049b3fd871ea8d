// Shell services below the widgets: folder scans, path cutting, the cubic, colour arithmetic, key names
// and hot-key texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_services/FolderScan.h"
#include "app_services/MainWindowUtils.h"
#include "app_services/ShellFunctions.h"
#include "platform/win/KeyState.h"
#include "support/TestSupport.h"

namespace {

// Copies the strings out in list order, so one vector comparison checks count, content and sorting
// together.
std::vector<std::string> Texts(ClassArray<_str>& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.NValues; ++i) out.push_back(list[i]->c_str());
  return out;
}

TEST(FolderScan, ListsMatchesSortedWithoutDotOrPercentNames) {
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into(dir.path());
  // Writing Pats/a.xml/inside.txt makes a.xml a folder beside the file A.xml, so the file system
  // must tell case apart. The folder's own name matches the mask too, which is why it is expected
  // in the list.
  for (const char* f : {"Pats/b.xml", "Pats/A.xml", "Pats/c.xml", "Pats/.hidden.xml", "Pats/%temp.xml",
                        "Pats/notes.txt", "Pats/a.xml/inside.txt", "Pats/sub/x.xml"})
    dir.Write(f, "x");
  ClassArray<_str> list;
  ScanFolder("Pats\\", "*.xml", &list, false);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"Pats\\A.xml", "Pats\\a.xml", "Pats\\b.xml", "Pats\\c.xml"}));
  ClassArray<_str> deep;
  ScanFolder("Pats\\", "*.xml", &deep, true);
  // Only the last entry is compared: the match from the subfolder sorts after those of Pats
  // itself.
  EXPECT_EQ(Texts(deep).back(), "Pats\\sub\\x.xml");
  // Nothing found: the list stays as it was, unsorted.
  ClassArray<_str> kept;
  kept.Add(new _str("z"));
  kept.Add(new _str("a"));
  ScanFolder("Pats\\", "*.dds", &kept, false);
  EXPECT_EQ(Texts(kept), (std::vector<std::string>{"z", "a"}));
  ClassArray<_str> folders;
  ScanSubfolders("Pats\\", &folders);
  EXPECT_EQ(Texts(folders), (std::vector<std::string>{"Pats\\a.xml", "Pats\\sub"}));
}

TEST(FolderScan, PathsLongerThanTheOldPartBuffers) {
  // Folder and file names near the file system's 255-byte limit make entries of more than 264 bytes.
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into(dir.path());
  // 200 + 1 + 200 + 1 + 240 + 4 makes a relative path of 646 bytes, while the longest single name
  // has 244.
  const std::string a(200, 'a'), b(200, 'b'), file(240, 'f');
  dir.Write(a + "/" + b + "/" + file + ".xml", "x");
  const std::string folder = a + "\\" + b + "\\";
  ClassArray<_str> list;
  ScanFolder(folder.c_str(), "*.xml", &list, false);
  ASSERT_EQ(list.NValues, 1);
  EXPECT_EQ(std::string(list[0]->c_str()), folder + file + ".xml");
  _str name(list[0]->c_str());
  name.KeepFileName();
  EXPECT_EQ(std::string(name.c_str()), file + ".xml");
}

TEST(FolderScan, PathCutting) {
  struct Case {
    const char* path;
    const char* name;
    const char* stem;
  } cases[] = {
      {"C:\\Pens\\stone.mclp", "stone.mclp", "C:\\Pens\\stone"},
      {"C:\\Pens\\stone", "stone", "C:\\Pens\\stone"},
      {"C:\\Pens\\", "", "C:\\Pens\\"},
      {"a.b\\c", "c", "a.b\\c"},
  };
  // Both cuts change their string in place, so each gets its own copy. A dot before the last
  // backslash starts no extension.
  for (const Case& c : cases) {
    _str name(c.path), stem(c.path);
    name.KeepFileName();
    stem.RemoveExtension();
    EXPECT_STREQ(name.c_str(), c.name) << c.path;
    EXPECT_STREQ(stem.c_str(), c.stem) << c.path;
  }
}

TEST(ShellFunctions, CubicRoots) {
  float r[3];
  // The arguments are a, b and c of x^3 + ax^2 + bx + c, here (x - 1)(x - 2)(x - 3). The roots are
  // not sorted: 1, 3, 2 is the order checked.
  ASSERT_EQ(SolveCubic(r, -6, 11, -6), 3);
  EXPECT_NEAR(r[0], 1, 1e-4);
  EXPECT_NEAR(r[1], 3, 1e-4);
  EXPECT_NEAR(r[2], 2, 1e-4);
  ASSERT_EQ(SolveCubic(r, 0, 1, 1), 1);
  EXPECT_NEAR(r[0], -0.6823f, 1e-4);
  // The triple root at 0 is reported once.
  ASSERT_EQ(SolveCubic(r, 0, 0, 0), 1);
  EXPECT_EQ(r[0], 0);
}

TEST(ShellFunctions, ColourArithmetic) {
  EXPECT_EQ(MixColors(0xFFFFFFFF, 0, 128, 128), 0x80808080u);
  // Weights outside 0 to 255 act as the nearer end.
  EXPECT_EQ(MixColors(0xFFFFFFFF, 0, 300, -5), MixColors(0xFFFFFFFF, 0, 255, 0));
  EXPECT_EQ(ScaleColorChannels(0x80808080, -1, 2, 1, 1, 1, 1), 0x8080FF00u);
  // The product is divided by 256 and truncated: 255 * 255 / 256 gives 254, so even white darkens
  // a little.
  EXPECT_EQ(ModulateColors(0xFFFFFFFF, 0xFFFFFFFF), 0xFEFEFEFEu);
  EXPECT_EQ(ModulateColors(0xFF808080, 0xFFFFFFFF), 0xFE7F7F7Fu);
  // A factor of 256 means one: 128 * 384 / 256 is 192 (0xC0), while alpha would pass 255 and is
  // capped. With 180, alpha scales as well, from 255 to 179 (0xB3).
  EXPECT_EQ(ScaleColor(0xFF808080, 384), 0xFFC0C0C0u);
  EXPECT_EQ(ScaleColor(0xFF808080, 180), 0xB35A5A5Au);
}

TEST(MainWindowUtils, KeyNamesAndHotKeyTexts) {
  EXPECT_STREQ(KeyNameFromCode(0x70), "F1");
  EXPECT_STREQ(KeyNameFromCode(0x90), "");
  EXPECT_EQ(KeyCodeFromName("SPACE"), 0x20);
  // Names match by exact case, and 0 means no such key.
  EXPECT_EQ(KeyCodeFromName("space"), 0);
  EXPECT_STREQ(HotkeyText(0x53, true, false, true), "[CTRL+SHIFT+S]");
  EXPECT_STREQ(HotkeyText(0x0D, false, true, false), "[ALT+ENTER]");
  // Without a key the text is empty, whatever the modifiers.
  EXPECT_STREQ(HotkeyText(0, true, true, true), "");
  platform::SetKeyDown(VK_CONTROL, true);
  EXPECT_TRUE(IsKeyDown(VK_CONTROL));
  EXPECT_TRUE(IsCtrlDown());
  EXPECT_FALSE(IsAltDown() || IsShiftDown());
  platform::SetKeyDown(VK_CONTROL, false);
  EXPECT_FALSE(IsKeyDown(VK_CONTROL));
  platform::SetKeyDown(VK_MENU, true);
  platform::SetKeyDown(VK_SHIFT, true);
  EXPECT_TRUE(IsAltDown() && IsShiftDown());
  EXPECT_FALSE(IsCtrlDown());
  // The key state outlives this test, so the pressed keys are released for the tests after it.
  platform::SetKeyDown(VK_MENU, false);
  platform::SetKeyDown(VK_SHIFT, false);
}

}  // namespace
