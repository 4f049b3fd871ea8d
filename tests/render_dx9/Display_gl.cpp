// Display operations of the render system on the OpenGL device: screenshots read back from their files,
// the display mode and the merged mode list, the desktop-resolution change, device options that reset the
// device, fonts across device loss, the cursor, the device settings dialog from the window's command, and
// the exit code of a run whose device cannot be made.
//
// The render system is the process's one object, started once in a 128 x 128 window at (0, 0); every test
// leaves the window as it found it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/EngineLogCapture.h"
#include "render_dx9/d3ddisplay.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dtexture.h"
#include "render_dx9/d3dsettings.h"
#include "platform/d3d/D3DX9.h"
#include "platform/d3d/Font.h"
#include "support/GlRenderFixture.h"
#include "support/TestSupport.h"

namespace {

using render_test::kSize;
using render_test::Near;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The source line an error entry names ("File: name Line:  nnn | "), read from the render system's sources;
// empty when the entry names no place or the file has no such line.
std::string NamedSourceLine(const std::string& entry) {
  const size_t file = entry.find("File: "), line = entry.find(" Line:");
  if (file == std::string::npos || line == std::string::npos || line < file) return {};
  const std::string name = entry.substr(file + 6, line - file - 6);
  const int number = std::atoi(entry.c_str() + line + 6);
  std::ifstream in(std::filesystem::path(MORVANE_SOURCE_DIR) / "src" / "render_dx9" / name);
  std::string text;
  for (int i = 0; i < number && std::getline(in, text);) ++i;
  return in && number > 0 ? text : std::string();
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// An uncompressed 24- or 32-bit BMP file: its size and its pixels as 0xRRGGBB, top row first.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

::testing::AssertionResult ReadBmp(const std::vector<uint8_t>& file, Bitmap* out) {
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return ::testing::AssertionFailure() << "not a BMP";
  const uint32_t offset = Le32(file, 10);
  const auto width = int32_t(Le32(file, 18));
  const auto height = int32_t(Le32(file, 22));
  const int bits = file[28] | file[29] << 8;
  const uint32_t compression = Le32(file, 30);
  if ((bits != 24 && bits != 32) || (compression != 0 && compression != 3) || width <= 0 || height == 0)
    return ::testing::AssertionFailure() << "unexpected BMP layout: " << bits << " bits, compression " << compression;
  const int rows = height < 0 ? -height : height;
  const size_t pitch = (size_t(width) * size_t(bits / 8) + 3) & ~size_t(3);
  if (offset + pitch * size_t(rows) > file.size()) return ::testing::AssertionFailure() << "BMP is cut short";
  out->width = width;
  out->height = rows;
  out->rgb.resize(size_t(width) * size_t(rows));
  for (int y = 0; y < rows; ++y) {
    const size_t row = offset + pitch * size_t(height < 0 ? y : rows - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &file[row + size_t(x) * size_t(bits / 8)];
      out->rgb[size_t(y) * size_t(width) + size_t(x)] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  return ::testing::AssertionSuccess();
}

D3DDISPLAYMODE DeviceMode() {
  D3DDISPLAYMODE mode{};
  GetD3DDevice()->GetDisplayMode(0, &mode);
  return mode;
}

class DisplayGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &render_test::StartedRenderSystem();
    device = GetD3DDevice();
    ASSERT_NE(device, nullptr);
    rs->active = true;
  }
  void TearDown() override {
    RECT r{};
    platform::GetWindowRect(rs->GetHWND(), &r);
    if (r.left != 0 || r.top != 0 || r.right != kSize || r.bottom != kSize) {
      platform::SetWindowPos(rs->GetHWND(), HWND_NOTOPMOST, 0, 0, kSize, kSize, SWP_SHOWWINDOW);
      rs->CheckClientSizeChange();
    }
    platform::ClearDialogAnswers();
    platform::SetDialogAnswerer(nullptr);
  }
  // Presents a frame of one colour with a marked top-left corner (16 x 8 pixels).
  void PresentFrame(uint32_t color, uint32_t corner) {
    device = GetD3DDevice();
    const Rct whole(0, 0, kSize, kSize);
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK);
    const D3DRECT mark{0, 0, 16, 8};
    ASSERT_EQ(device->Clear(1, &mark, D3DCLEAR_TARGET, corner, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }

  RenderSystemDX9* rs = nullptr;
  IDirect3DDevice9* device = nullptr;
};

// ---- Screenshots ----

TEST_F(DisplayGl, AScreenshotFileHoldsTheFrameWhereTheWindowIsOnTheWholeScreen) {
  PresentFrame(0xFF336699u, 0xFFCC2211u);
  testing_support::ScratchDir dir;
  const std::string path = dir / "shot.bmp";
  ASSERT_EQ(IRS->SaveScreenshot(path.c_str()), 0);

  Bitmap shot;
  ASSERT_TRUE(ReadBmp(ReadFile(path), &shot));
  const D3DDISPLAYMODE screen = DeviceMode();
  EXPECT_EQ(shot.width, int(screen.Width));
  EXPECT_EQ(shot.height, int(screen.Height));
  ASSERT_GT(shot.width, kSize);
  ASSERT_GT(shot.height, kSize);
  EXPECT_TRUE(Near(shot.At(0, 0), 0xCC2211));
  EXPECT_TRUE(Near(shot.At(15, 7), 0xCC2211));
  EXPECT_TRUE(Near(shot.At(16, 7), 0x336699));
  EXPECT_TRUE(Near(shot.At(15, 8), 0x336699));
  EXPECT_TRUE(Near(shot.At(kSize - 1, kSize - 1), 0x336699));
  // Outside the window the screen is black.
  EXPECT_TRUE(Near(shot.At(kSize, kSize - 1), 0x000000));
  EXPECT_TRUE(Near(shot.At(kSize - 1, kSize), 0x000000));
  EXPECT_TRUE(Near(shot.At(shot.width - 1, shot.height - 1), 0x000000));
}

TEST_F(DisplayGl, TheOtherScreenshotIsAJpegOfTheWholeScreen) {
  PresentFrame(0xFF40A060u, 0xFF40A060u);
  testing_support::ScratchDir dir;
  const std::string path = dir / "shot.jpg";
  ASSERT_EQ(IRS->SaveScreenshotAlt(path.c_str()), 0);
  const std::vector<uint8_t> file = ReadFile(path);
  ASSERT_GT(file.size(), 3u);
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xD8);
  D3DXIMAGE_INFO info;
  ASSERT_EQ(platform::D3DXGetImageInfoFromFileInMemory(file.data(), UINT(file.size()), &info), D3D_OK);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
  const D3DDISPLAYMODE screen = DeviceMode();
  EXPECT_EQ(info.Width, screen.Width);
  EXPECT_EQ(info.Height, screen.Height);

  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(platform::D3DXCreateTextureFromFileInMemoryEx(device, file.data(), UINT(file.size()), 0, 0, 1, 0,
                                                          D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0, 0, 0, nullptr,
                                                          nullptr, &texture),
            D3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  auto at = [&](int x, int y) {
    uint32_t p;
    std::memcpy(&p, static_cast<const char*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    return p;
  };
  // Away from the edge the lossy picture keeps the colours closely.
  auto close = [](uint32_t p, uint32_t rgb) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int((p >> s) & 0xFF) - int((rgb >> s) & 0xFF)) > 12) return false;
    return true;
  };
  EXPECT_TRUE(close(at(kSize / 2, kSize / 2), 0x40A060)) << std::hex << at(kSize / 2, kSize / 2);
  EXPECT_TRUE(close(at(int(screen.Width) - 40, int(screen.Height) - 40), 0x000000));
  texture->UnlockRect(0);
  texture->Release();
}

TEST_F(DisplayGl, AFailedScreenshotAnswersItsFailureAndWritesNothing) {
  PresentFrame(0xFF102030u, 0xFF102030u);
  testing_support::ScratchDir dir;
  const std::string path = dir / "missing/folder/shot.bmp";
  engine_test::LogCapture log;
  const int32_t result = IRS->SaveScreenshot(path.c_str());
  EXPECT_LT(result, 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  // The entry names the place of the call that failed: the file and line hold the logging of its result.
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Error    | File: ", 0), 0u) << lines[0];
  EXPECT_NE(NamedSourceLine(lines[0]).find("LogFailure"), std::string::npos) << lines[0];
}

// ---- Display modes ----

TEST_F(DisplayGl, TheDisplayModeIsTheDevicesAndTheListMergesTheAdapterModes) {
  const D3DDISPLAYMODE screen = DeviceMode();
  int w = -1, h = -1, bits = -1, refresh = -1;
  EXPECT_TRUE(IRS->GetDisplayMode(&w, &h, &bits, &refresh));
  EXPECT_EQ(w, int(screen.Width));
  EXPECT_EQ(h, int(screen.Height));
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(refresh, int(screen.RefreshRate));
  EXPECT_TRUE(IRS->GetDisplayMode(nullptr, nullptr, nullptr, nullptr));

  ScreenMode mode;
  mode.windowed = true;
  mode.secondFlag = true;
  ASSERT_EQ(IRS->GetScreenMode(&mode), &mode);
  EXPECT_EQ(mode.width, int(screen.Width));
  EXPECT_EQ(mode.height, int(screen.Height));
  EXPECT_EQ(mode.format, 6);
  EXPECT_FALSE(mode.windowed);
  EXPECT_FALSE(mode.secondFlag);
  EXPECT_EQ(mode.refreshRate, int(screen.RefreshRate));

  AdapterRecord* adapter = rs->settings.Active().adapter;
  ASSERT_NE(adapter, nullptr);
  const std::vector<D3DDISPLAYMODE> expected = MergeDisplayModes(adapter->displayModes);
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(IRS->GetNumDisplayModes(), int(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    IRS->GetDisplayModeAt(int(i), &w, &h);
    EXPECT_EQ(w, int(expected[i].Width));
    EXPECT_EQ(h, int(expected[i].Height));
  }
  w = h = -7;
  IRS->GetDisplayModeAt(int(expected.size()), &w, &h);
  IRS->GetDisplayModeAt(-1, &w, &h);
  EXPECT_EQ(w, -7);

  // A mode added to the adapter's list is not in the list already built.
  const size_t listed = adapter->displayModes.size();
  IRS->AddDisplayMode(640, 400, 70);
  ASSERT_EQ(adapter->displayModes.size(), listed + 1);
  const D3DDISPLAYMODE& added = adapter->displayModes.back();
  EXPECT_EQ(added.Width, 640u);
  EXPECT_EQ(added.Height, 400u);
  EXPECT_EQ(added.RefreshRate, 70u);
  EXPECT_EQ(added.Format, D3DFMT_R8G8B8);
  EXPECT_EQ(IRS->GetNumDisplayModes(), int(expected.size()));
}

TEST_F(DisplayGl, TheDesktopsOwnSizeLaysTheWindowOverTheScreenAndResetsTheDevice) {
  const D3DDISPLAYMODE screen = DeviceMode();
  ScreenMode mode;
  mode.width = int(screen.Width);
  mode.height = int(screen.Height);
  mode.windowed = false;
  ASSERT_TRUE(IRS->SetDisplayMode(&mode));
  RECT r{};
  platform::GetWindowRect(rs->GetHWND(), &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, LONG(screen.Width));
  EXPECT_EQ(r.bottom, LONG(screen.Height));
  EXPECT_EQ(rs->windowBounds.right, LONG(screen.Width));
  EXPECT_EQ(rs->presentParams.BackBufferWidth, screen.Width);
  EXPECT_EQ(rs->presentParams.BackBufferHeight, screen.Height);
  EXPECT_TRUE(rs->settings.IsWindowed);
  EXPECT_TRUE(rs->windowed);
  EXPECT_NE(GetD3DDevice(), nullptr);
}

TEST_F(DisplayGl, AModeTheDesktopRefusesIsLoggedAndLeavesTheWindow) {
  // The smallest mode that covers 600 x 400 is one the desktop does not have.
  IRS->AddDisplayMode(640, 480, 60);
  ScreenMode mode;
  mode.width = 600;
  mode.height = 400;
  mode.windowed = false;
  engine_test::LogCapture log;
  EXPECT_FALSE(IRS->SetDisplayMode(&mode));
  const std::vector<std::string> lines = log.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Error    | The graphics mode is not supported."), lines.end());
  RECT r{};
  platform::GetWindowRect(rs->GetHWND(), &r);
  EXPECT_EQ(r.right, kSize);
  EXPECT_EQ(rs->presentParams.BackBufferWidth, UINT(kSize));

  // Nothing covers a size larger than the screen: the desktop stays and nothing is logged for it.
  engine_test::LogCapture quiet;
  const D3DDISPLAYMODE screen = DeviceMode();
  mode.width = int(screen.Width) + 1;
  mode.height = int(screen.Height) + 1;
  EXPECT_FALSE(IRS->SetDisplayMode(&mode));
  EXPECT_TRUE(quiet.Lines().empty());
}

// ---- Device options ----

TEST_F(DisplayGl, DeviceOptionsResetTheDeviceWhichDrawsAfterwards) {
  EXPECT_TRUE(IRS->IsDeviceOption169());
  DeviceResetFlag = 0;
  EXPECT_EQ(IRS->DeviceOption167(), S_OK);
  EXPECT_EQ(DeviceResetFlag, 1);
  EXPECT_TRUE(IRS->IsDeviceOption169());
  EXPECT_EQ(IRS->DeviceOption168(), S_OK);
  EXPECT_EQ(IRS->DeviceOption165(), S_OK);
  EXPECT_EQ(rs->presentParams.MultiSampleType, rs->settings.Active().firstMultisampleType);
  EXPECT_EQ(IRS->DeviceOption164(), S_OK);
  EXPECT_TRUE(IRS->IsDeviceOption166());

  int rate = 0;
  DeviceResetFlag = 0;
  EXPECT_EQ(IRS->SetDeviceOverride171(60), S_OK);
  EXPECT_EQ(DeviceResetFlag, 1);
  EXPECT_TRUE(IRS->GetDeviceOverride173(&rate));
  EXPECT_EQ(rate, 60);
  DeviceResetFlag = 0;
  IRS->ClearDeviceOverride172();
  EXPECT_EQ(DeviceResetFlag, 1);
  EXPECT_FALSE(IRS->GetDeviceOverride173(&rate));
  DeviceResetFlag = 0;
  IRS->ClearDeviceOverride172();  // nothing to clear: no reset
  EXPECT_EQ(DeviceResetFlag, 0);

  IDirect3DDevice9* d = GetD3DDevice();
  ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204080u, 1.0f, 0), D3D_OK);
  render_test::BackBuffer back(d);
  ASSERT_TRUE(back.Valid());
  EXPECT_TRUE(Near(back.At(kSize / 2, kSize / 2), 0x204080));
}

// ---- Fonts and the cursor ----

ULONG References(IDirect3DDevice9* d) {
  d->AddRef();
  return d->Release();
}

TEST_F(DisplayGl, AFontIsMadeOnTheDeviceAndFollowsItsLossAndRelease) {
  const int id = IRS->GetFontID("Display gl font");
  FontDX9* font = static_cast<FontDX9*>(rs->FontAt(id));
  ASSERT_NE(font, nullptr);
  const ULONG before = References(device);
  ASSERT_TRUE(font->Create("DejaVu Sans", 12, 0, 700, true));
  ASSERT_NE(font->DeviceFont(), nullptr);
  EXPECT_EQ(References(device), before + 1);  // the font keeps its device
  D3DXFONT_DESCA desc;
  ASSERT_EQ(font->DeviceFont()->GetDescA(&desc), D3D_OK);
  EXPECT_EQ(desc.Height, -16);  // 12 points at 96 pixels per inch
  EXPECT_EQ(desc.Weight, 700u);
  EXPECT_EQ(desc.Italic, TRUE);
  EXPECT_STREQ(desc.FaceName, "DejaVu Sans");
  TEXTMETRICA metrics;
  ASSERT_EQ(font->DeviceFont()->GetTextMetricsA(&metrics), D3D_OK);
  EXPECT_GE(metrics.tmHeight, 16);
  EXPECT_LE(metrics.tmHeight, 24);
  EXPECT_EQ(metrics.tmHeight, metrics.tmAscent + metrics.tmDescent);
  EXPECT_GT(metrics.tmAveCharWidth, 3);

  // Through a reset of the device (its objects invalidated and restored) the font stays.
  ID3DXFont* made = font->DeviceFont();
  ASSERT_EQ(rs->Reset3DEnvironment(), S_OK);
  EXPECT_EQ(font->DeviceFont(), made);

  font->Release();
  EXPECT_EQ(font->DeviceFont(), nullptr);
  EXPECT_EQ(References(GetD3DDevice()), before);
  font->Release();  // nothing left to release
  ASSERT_TRUE(font->Create("DejaVu Sans", 9, 0, 0, false));
  font->Release();
}

TEST_F(DisplayGl, CursorCallsReachTheDevice) {
  EXPECT_TRUE(IRS->SetCursorPosition(10, 20, true));
  EXPECT_TRUE(IRS->SetCursorPosition(10, 20, false));
  IRS->ShowCursor(true);
  EXPECT_EQ(device->ShowCursor(TRUE), TRUE);
  IRS->ShowCursor(false);
  EXPECT_EQ(device->ShowCursor(FALSE), FALSE);
}

// ---- The device settings dialog from the window's command ----

// The command goes straight to the render system's window procedure: another application object made in
// the same process may have taken over the window's.

TEST_F(DisplayGl, TheChangeDeviceCommandRebuildsTheDeviceWithTheChoiceAndCancelKeepsIt) {
  DeviceSettingsDialogHandler = &ShowDeviceSettingsDialog;
  rs->settings.windowed.presentInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  rs->BuildPresentParams();
  platform::QueueDialogAnswer(IDC_PRESENTINTERVAL_COMBO,
                              {{IDC_PRESENTINTERVAL_COMBO, "D3DPRESENT_INTERVAL_DEFAULT"}});
  platform::QueueDialogAnswer(IDOK);
  rs->MsgProc(rs->GetHWND(), WM_COMMAND, IDM_CHANGEDEVICE, 0);
  ASSERT_NE(GetD3DDevice(), nullptr);
  EXPECT_EQ(rs->settings.windowed.presentInterval, D3DPRESENT_INTERVAL_DEFAULT);
  EXPECT_EQ(rs->presentParams.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
  EXPECT_TRUE(rs->active);

  IDirect3DDevice9* rebuilt = GetD3DDevice();
  platform::QueueDialogAnswer(IDC_PRESENTINTERVAL_COMBO,
                              {{IDC_PRESENTINTERVAL_COMBO, "D3DPRESENT_INTERVAL_IMMEDIATE"}});
  platform::QueueDialogAnswer(IDCANCEL);
  rs->MsgProc(rs->GetHWND(), WM_COMMAND, IDM_CHANGEDEVICE, 0);
  EXPECT_EQ(GetD3DDevice(), rebuilt);
  EXPECT_EQ(rs->settings.windowed.presentInterval, D3DPRESENT_INTERVAL_DEFAULT);

  // The rebuilt device draws.
  ASSERT_EQ(rebuilt->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF60A020u, 1.0f, 0), D3D_OK);
  render_test::BackBuffer back(rebuilt);
  ASSERT_TRUE(back.Valid());
  EXPECT_TRUE(Near(back.At(3, 3), 0x60A020));
}

// A new device (the settings dialog's choice, a restart) takes the textures of the table along: they were
// released with the old device and are made again on the new one, never on the device that is gone. A
// second device lives through the change so that the new one cannot take the old one's place in memory.
TEST_F(DisplayGl, TexturesOfTheTableAreMadeOnTheNewDeviceAfterADeviceChange) {
  const int target = IRS->CreateTexture("device change target", 16, 16, CF_ARGB8888, 1, TEXKIND_DEVICE, true, 0, false);
  const int managed = IRS->CreateTexture("device change managed", 8, 8, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  ASSERT_GE(target, 0);
  ASSERT_GE(managed, 0);
  IDirect3DDevice9* const old = GetD3DDevice();

  rs->Cleanup3DEnvironment();
  IDirect3D9* otherD3d = platform::Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(otherD3d, nullptr);
  D3DPRESENT_PARAMETERS params{};
  params.BackBufferWidth = 16;
  params.BackBufferHeight = 16;
  params.BackBufferFormat = D3DFMT_X8R8G8B8;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.Windowed = TRUE;
  params.hDeviceWindow = rs->GetHWND();
  IDirect3DDevice9* other = nullptr;
  ASSERT_EQ(otherD3d->CreateDevice(0, D3DDEVTYPE_HAL, rs->GetHWND(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                   &other),
            D3D_OK);
  const HRESULT made = rs->Initialize3DEnvironment();
  EXPECT_EQ(other->Release(), 0u);
  EXPECT_EQ(otherD3d->Release(), 0u);
  ASSERT_EQ(made, D3D_OK);
  IDirect3DDevice9* const now = GetD3DDevice();
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, old);

  for (const int id : {target, managed}) {
    SCOPED_TRACE(id);
    TextureDX9* texture = rs->TextureAt(id);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->Recreate());
    ASSERT_NE(texture->GetD3DTexture2D(), nullptr);
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(texture->GetD3DTexture2D()->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, now);
    owner->Release();
  }
  IRS->DeleteTexture(target);
  IRS->DeleteTexture(managed);
}

// ---- Exit codes ----

class PlainApp : public D3DApplication {};

TEST(DisplayExit, AFailedDeviceEndsTheProcessWithOneAndAPlainCloseWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PlainApp app;
        platform::d3d::SimulateCreateDeviceFailures(3);
        app.Create(nullptr, nullptr);  // the window exists; the device cannot be made
        std::exit(5);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        PlainApp app;
        if (FAILED(app.Create(nullptr, nullptr))) std::exit(5);
        platform::SendMessage(app.window, WM_CLOSE, 0, 0);
        std::exit(6);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
