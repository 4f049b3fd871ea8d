// Display modes without a device: the merged display-mode list, the choice of a desktop mode and the request
// made for it, and the render system's overrides, fonts and screen operations while it has no device.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render_dx9/d3ddisplay.h"
#include "render_dx9/d3drender.h"
#include "platform/d3d/Font.h"
#include "support/TestSupport.h"

namespace {

D3DDISPLAYMODE Mode(UINT w, UINT h, UINT rate, D3DFORMAT f = D3DFMT_X8R8G8B8) { return D3DDISPLAYMODE{w, h, rate, f}; }

// Writes every field of every mode in list order, so one string comparison covers sizes, rates,
// formats and order, and a failure prints both lists. A 1024 x 768 mode at 75 Hz in
// D3DFMT_X8R8G8B8 (22) becomes "1024x768@75/22 ".
std::string Text(const std::vector<D3DDISPLAYMODE>& modes) {
  std::string out;
  for (const D3DDISPLAYMODE& m : modes)
    out += std::to_string(m.Width) + "x" + std::to_string(m.Height) + "@" + std::to_string(m.RefreshRate) + "/" +
           std::to_string(static_cast<int>(m.Format)) + " ";
  return out;
}

TEST(DisplayModeList, OneEntryPerSizeWithItsHighestRateInFirstSeenOrder) {
  struct Case {
    const char* what;
    std::vector<D3DDISPLAYMODE> adapter;
    std::vector<D3DDISPLAYMODE> expected;
  };
  // Each row isolates one rule of the merge. In the first, the 75 replaces the 60 before it and
  // the later 60 does not bring the lower rate back, so one entry at 75 is left.
  const Case cases[] = {
      {"rates 60, 75, 60", {Mode(1024, 768, 60), Mode(1024, 768, 75), Mode(1024, 768, 60)}, {Mode(1024, 768, 75)}},
      {"sizes keep the order they first appear in",
       {Mode(1280, 1024, 60), Mode(800, 600, 60), Mode(1280, 1024, 85), Mode(800, 600, 72)},
       {Mode(1280, 1024, 85), Mode(800, 600, 72)}},
      {"an equal rate keeps the first entry, format and all",
       {Mode(800, 600, 60, D3DFMT_X8R8G8B8), Mode(800, 600, 60, D3DFMT_R5G6B5)},
       {Mode(800, 600, 60, D3DFMT_X8R8G8B8)}},
      {"a higher rate replaces every field", {Mode(800, 600, 60), Mode(800, 600, 70, D3DFMT_R8G8B8)},
       {Mode(800, 600, 70, D3DFMT_R8G8B8)}},
      {"same width, other height", {Mode(1280, 720, 60), Mode(1280, 1024, 60)}, {Mode(1280, 720, 60), Mode(1280, 1024, 60)}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(MergeDisplayModes(c.adapter)), Text(c.expected)) << c.what;
}

TEST(DesktopMode, TheSmallestCoveringModeIsChosen) {
  struct Case {
    const char* what;
    std::vector<D3DDISPLAYMODE> modes;
    int width, height;
    bool found;
    D3DDISPLAYMODE expected;
  };
  // Among modes of one rate the smaller covering one wins, and a higher rate beats a smaller size.
  // For 1000 x 700, 1280 x 1024 at 75 stays ahead of 1024 x 768 at 60, although the latter fits
  // more closely.
  const Case cases[] = {
      {"1000 x 700 fits 1024 x 768", {Mode(1024, 768, 60), Mode(1280, 1024, 60)}, 1000, 700, true, Mode(1024, 768, 60)},
      {"nothing covers 2000 x 2000", {Mode(1024, 768, 60), Mode(1280, 1024, 60)}, 2000, 2000, false, {}},
      {"an exact size", {Mode(1024, 768, 60), Mode(1280, 1024, 60)}, 1280, 1024, true, Mode(1280, 1024, 60)},
      {"the same size at a higher rate later", {Mode(1024, 768, 60), Mode(1024, 768, 75)}, 800, 600, true,
       Mode(1024, 768, 75)},
      // A smaller mode listed later at a lower rate does not replace the best one.
      {"rate before size", {Mode(1280, 1024, 75), Mode(1024, 768, 60)}, 1000, 700, true, Mode(1280, 1024, 75)},
      {"a mode must cover both sides", {Mode(1600, 900, 60), Mode(1280, 1024, 60)}, 1500, 800, true,
       Mode(1600, 900, 60)},
      {"no modes", {}, 640, 480, false, {}},
  };
  for (const Case& c : cases) {
    D3DDISPLAYMODE best{};
    EXPECT_EQ(ChooseDesktopMode(c.modes, c.width, c.height, &best), c.found) << c.what;
    // The mode is compared only when one was found; these cases fix nothing about what a failed
    // choice leaves in the output.
    if (c.found) {
      EXPECT_EQ(Text({best}), Text({c.expected})) << c.what;
    }
  }
}

TEST(DesktopMode, RequestCarriesSizeBitsAndTheRateOrItsOverride) {
  struct Case {
    D3DFORMAT backBuffer;
    bool overrideOn;
    int overrideRate;
    DWORD bits, rate;
  };
  // The bits follow the back buffer format handed in, since the mode itself is X8R8G8B8 in every
  // row. X1R5G5B5 asks for 32 bits here while DisplayFormatBits answers 16 for it, so the two
  // mappings are not interchangeable.
  const Case cases[] = {
      {D3DFMT_X8R8G8B8, false, 0, 32, 75},
      {D3DFMT_R5G6B5, false, 0, 16, 75},
      {D3DFMT_X1R5G5B5, false, 0, 32, 75},
      {D3DFMT_X8R8G8B8, true, 60, 32, 60},  // the override whatever the list says
  };
  for (const Case& c : cases) {
    const DEVMODEA r = DesktopModeRequest(Mode(1024, 768, 75), c.backBuffer, c.overrideOn, c.overrideRate);
    // dmFields tells the system which members of the structure to read. Its four set bits go with
    // the four members checked below.
    EXPECT_EQ(r.dmFields, 0x5C0000u);
    EXPECT_EQ(r.dmPelsWidth, 1024u);
    EXPECT_EQ(r.dmPelsHeight, 768u);
    EXPECT_EQ(r.dmBitsPerPel, c.bits);
    EXPECT_EQ(r.dmDisplayFrequency, c.rate);
  }
}

TEST(DesktopMode, BitsOfDisplayFormats) {
  EXPECT_EQ(DisplayFormatBits(D3DFMT_X8R8G8B8), 32);
  EXPECT_EQ(DisplayFormatBits(D3DFMT_A2R10G10B10), 32);
  EXPECT_EQ(DisplayFormatBits(D3DFMT_R5G6B5), 16);
  EXPECT_EQ(DisplayFormatBits(D3DFMT_X1R5G5B5), 16);
  // A8R8G8B8 also takes 32 bits per pixel, but Direct3D 9 has no display mode with alpha, and the
  // function answers 0 for it.
  EXPECT_EQ(DisplayFormatBits(D3DFMT_A8R8G8B8), 0);
}

// ---- The render system without a device (the process's one object, which tests never initialise here) ----

RenderSystemDX9& RS() { return *RenderSystemDX9::Get(); }

// The overrides live in the process's one render system, so this test expects to find both unset
// and clears both again before it ends.
TEST(DisplayWithoutDevice, OverridesAreOnlyReadWhileSet) {
  RenderSystemDX9& rs = RS();
  float seconds = -1.0f;
  EXPECT_FALSE(rs.GetFloatOverride163(&seconds));
  rs.SetFloatOverride161(2.5f);
  EXPECT_TRUE(rs.GetFloatOverride163(&seconds));
  EXPECT_EQ(seconds, 2.5f);
  // The output pointer is optional: with null the call still answers whether an override is set.
  EXPECT_TRUE(rs.GetFloatOverride163(nullptr));
  rs.ClearFloatOverride162();
  // Put back to a value that was never set as the override, so the check below shows that a
  // refused read writes nothing.
  seconds = -1.0f;
  EXPECT_FALSE(rs.GetFloatOverride163(&seconds));
  EXPECT_EQ(seconds, -1.0f);

  int rate = -1;
  EXPECT_FALSE(rs.GetDeviceOverride173(&rate));
  // Without a device the reset fails, but the override is kept for the next device.
  EXPECT_EQ(rs.SetDeviceOverride171(60), E_FAIL);
  EXPECT_TRUE(rs.GetDeviceOverride173(&rate));
  EXPECT_EQ(rate, 60);
  rs.ClearDeviceOverride172();
  EXPECT_FALSE(rs.GetDeviceOverride173(&rate));
}

TEST(DisplayWithoutDevice, QueriesLeaveTheirOutputsAlone) {
  RenderSystemDX9& rs = RS();
  // Four different negative values, none of them a possible answer, make a write to an output
  // visible.
  int w = -1, h = -2, bits = -3, refresh = -4;
  EXPECT_FALSE(rs.GetDisplayMode(&w, &h, &bits, &refresh));
  EXPECT_FALSE(rs.GetDisplayMode(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(w, -1);
  EXPECT_EQ(refresh, -4);
  ScreenMode mode;
  // The answer is the pointer passed in, with or without a device, so it does not tell a caller
  // whether a real mode was read.
  EXPECT_EQ(rs.GetScreenMode(&mode), &mode);
  EXPECT_EQ(mode.width, 1024);
  EXPECT_EQ(mode.format, 4);
  EXPECT_EQ(mode.refreshRate, 75);
  EXPECT_EQ(rs.GetScreenMode(nullptr), nullptr);
  EXPECT_FALSE(rs.SetCursorPosition(1, 2, true));
  // Nothing is listed without an adapter, and nothing is read outside the list.
  EXPECT_EQ(rs.GetNumDisplayModes(), 0);
  rs.GetDisplayModeAt(0, &w, &h);
  // Index 0 is already past the end of an empty list, and w still holds the value from the top of
  // the test.
  EXPECT_EQ(w, -1);
  EXPECT_FALSE(rs.SetDisplayMode(nullptr));
  ScreenMode empty;
  empty.width = 0;
  EXPECT_FALSE(rs.SetDisplayMode(&empty));
}

TEST(DisplayWithoutDevice, AScreenshotWithoutADeviceFailsAndWritesNothing) {
  testing_support::ScratchDir dir;
  const std::string path = (std::filesystem::path(dir.path()) / "shot.bmp").string();
  EXPECT_EQ(RS().SaveScreenshot(path.c_str()), D3DERR_INVALIDCALL);
  EXPECT_EQ(RS().SaveScreenshotAlt(path.c_str()), D3DERR_INVALIDCALL);
  EXPECT_EQ(RS().SaveScreenshot(nullptr), D3DERR_INVALIDCALL);
  // Both kinds of screenshot were given this path, so one check covers both.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(DisplayWithoutDevice, FontsAreFoundByTheNameTheyWereEnteredWith) {
  RenderSystemDX9& rs = RS();
  // Asking for an unknown name enters it and gives it an id; asking again finds the same id. The
  // empty string counts as a name like the others, while null is refused with -1.
  const int empty = rs.GetFontID("");
  EXPECT_GE(empty, 0);
  EXPECT_EQ(rs.GetFontID(""), empty);
  const int named = rs.GetFontID("Display test face");
  EXPECT_NE(named, empty);
  EXPECT_EQ(rs.GetFontID("Display test face"), named);
  EXPECT_NE(rs.GetFontID("display test face"), named);  // names are compared with letter case
  EXPECT_EQ(rs.GetFontID(nullptr), -1);
  IFont* font = rs.FontAt(named);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetID(), named);
  EXPECT_STREQ(font->GetName(), "Display test face");
  EXPECT_EQ(rs.FontAt(-1), nullptr);
  // An index far beyond the fonts entered here. FontAt has to check both ends of its range, as the
  // -1 above shows for the lower one.
  EXPECT_EQ(rs.FontAt(1 << 20), nullptr);
  // Without a device no device font can be made.
  EXPECT_FALSE(font->Create("Sans", 12, 0, 400, false));
  // The unchecked cast relies on the render system's fonts being FontDX9 objects.
  EXPECT_EQ(static_cast<FontDX9*>(font)->DeviceFont(), nullptr);
  // The operations without effect answer their neutral values.
  EXPECT_FALSE(font->Reserved3(1, 2, 3));
  EXPECT_EQ(font->Reserved5(1, 2), 0);
  EXPECT_FALSE(font->Reserved10(1, 2, 3, 4, 5));
}

TEST(DeviceFont, RefusesMissingArgumentsAndAZeroHeight) {
  // A non-null value that is never dereferenced. It makes visible that the failing call sets the
  // output to null instead of leaving it as it was.
  ID3DXFont* font = reinterpret_cast<ID3DXFont*>(1);
  EXPECT_EQ(platform::D3DXCreateFontA(nullptr, -16, 0, FW_NORMAL, 0, FALSE, platform::DEFAULT_CHARSET,
                                      OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, "Sans", &font),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(font, nullptr);
  // With no place for the result the call must fail before it tries to clear the output.
  EXPECT_EQ(platform::D3DXCreateFontA(nullptr, -16, 0, FW_NORMAL, 0, FALSE, platform::DEFAULT_CHARSET,
                                      OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, "Sans", nullptr),
            D3DERR_INVALIDCALL);
}

}  // namespace
