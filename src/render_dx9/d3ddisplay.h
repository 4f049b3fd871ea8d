// Display modes, the desktop-resolution policy and the font objects of the render system.
//
// The application never takes the screen exclusively: to show a size it changes the desktop to the
// smallest listed mode that covers it and lays its window over the whole screen. The render system's
// display-mode list has one entry per size, with the highest refresh rate listed for it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render_dx9/IFont.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/Display.h"

class ID3DXFont;

// A screen mode as callers pass it. `format` is a code of the caller's (GetScreenMode writes 6);
// `secondFlag` is carried for callers and read by nothing here.
struct ScreenMode {
  int32_t width = 1024;
  int32_t height = 768;
  int32_t format = 4;
  bool windowed = false;
  bool secondFlag = false;
  int32_t refreshRate = 75;
};

// One entry per width and height, in the order the sizes first appear, each the listed mode of that size
// with the highest refresh rate (the first of equal rates).
std::vector<D3DDISPLAYMODE> MergeDisplayModes(const std::vector<D3DDISPLAYMODE>& modes);

// Walks the list keeping as best the mode that covers width x height, is no larger than the best so far in
// either direction and has at least its refresh rate. False when no mode covers the size.
bool ChooseDesktopMode(const std::vector<D3DDISPLAYMODE>& modes, int width, int height, D3DDISPLAYMODE* best);

// The desktop change for a chosen mode: its size, 16 bits per pixel for an R5G6B5 back buffer and 32
// otherwise, and the refresh override in place of the mode's rate while one is set.
DEVMODEA DesktopModeRequest(const D3DDISPLAYMODE& mode, D3DFORMAT backBufferFormat, bool refreshOverrideOn,
                            int refreshOverride);

// Bits per pixel of a display format: 32 for X8R8G8B8 and A2R10G10B10, 16 for R5G6B5 and X1R5G5B5, 0 for
// the others.
int DisplayFormatBits(D3DFORMAT format);

// A font of the render system's table, under the name it was entered with. The device font is made by
// Create on the render system's current device and released by Release.
class FontDX9 : public IFont {
 public:
  FontDX9(IDirect3DDevice9* device, const char* name);
  ~FontDX9() override;
  FontDX9(const FontDX9&) = delete;
  FontDX9& operator=(const FontDX9&) = delete;

  const char* GetName() override;
  int GetID() override;
  void SetID(int id) override;
  bool Reserved3(int, int, int) override { return false; }
  bool Create(const char* faceName, int pointSize, int ignored, int weight, bool italic) override;
  int Reserved5(int, int) override { return 0; }
  int Reserved6(int) override { return 0; }
  int Reserved7(int) override { return 0; }
  bool Reserved8(int, int, int, int) override { return false; }
  bool Reserved9(int, int, int, int) override { return false; }
  bool Reserved10(int, int, int, int, int) override { return false; }
  bool Reserved11(int, int, int) override { return false; }
  bool Reserved12(int, int, int) override { return false; }
  void Reserved13() override {}
  void Release() override;
  void OnLostDevice() override;
  void OnResetDevice() override;

  // The device font; null until Create succeeds and after Release.
  ID3DXFont* DeviceFont() const { return font_; }

 private:
  IDirect3DDevice9* device_;
  ID3DXFont* font_ = nullptr;
  std::string name_;
  int32_t id_ = -1;
};
