// The operations of the render system that talk to the display rather than draw: screen and display
// modes, the desktop-resolution change, device options that need a reset, the time and refresh overrides,
// screenshots, the device cursor, and the font table.
#include "render_dx9/d3ddisplay.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine_base/kLog.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dsettings.h"
#include "render_dx9/d3dutil.h"
#include "platform/d3d/D3DX9.h"
#include "platform/d3d/Font.h"

namespace {

// The render window's "change device" command shows the device settings dialog.
[[maybe_unused]] const DeviceSettingsDialogFunc installedDeviceDialog = DeviceSettingsDialogHandler =
    &ShowDeviceSettingsDialog;

}  // namespace

// ---- Display-mode lists and the desktop request ----

std::vector<D3DDISPLAYMODE> MergeDisplayModes(const std::vector<D3DDISPLAYMODE>& modes) {
  // Keeps one entry per width and height, at the highest refresh rate listed, in order of first
  // appearance. For example 800x600 at 60, 1024x768 at 60, 800x600 at 75 gives 800x600 at 75, then
  // 1024x768 at 60.
  std::vector<D3DDISPLAYMODE> merged;
  for (const D3DDISPLAYMODE& mode : modes) {
    // Points into merged, so it must not outlive a push_back, which may move the entries; it is
    // looked up afresh for each mode, and the push happens only when it is null.
    D3DDISPLAYMODE* same = nullptr;
    for (D3DDISPLAYMODE& entry : merged)
      if (entry.Width == mode.Width && entry.Height == mode.Height) {
        same = &entry;
        break;
      }
    if (!same)
      merged.push_back(mode);
    else if (mode.RefreshRate > same->RefreshRate)
      *same = mode;
  }
  return merged;
}

bool ChooseDesktopMode(const std::vector<D3DDISPLAYMODE>& modes, int width, int height, D3DDISPLAYMODE* best) {
  // Widths and heights are compared as long long because the mode holds unsigned values and the
  // request signed ones; a plain mixed comparison would turn a negative request into a huge one.
  long long bestWidth = INT_MAX, bestHeight = INT_MAX;
  UINT bestRefresh = 0;
  bool found = false;
  for (const D3DDISPLAYMODE& mode : modes) {
    const long long w = mode.Width, h = mode.Height;
    // A mode must cover the request and be no wider, no taller and no slower than the best so far,
    // so list order matters. Asking for 1000x700 from 1280x1024 at 60, 1024x768 at 75, 1024x768 at
    // 60 takes the first, replaces it with the second, and rejects the third because 60 is below
    // 75.
    if (w >= width && h >= height && w <= bestWidth && h <= bestHeight && mode.RefreshRate >= bestRefresh) {
      bestWidth = w;
      bestHeight = h;
      bestRefresh = mode.RefreshRate;
      // Written only when a mode qualifies; after a false return the caller's structure is
      // untouched and must not be read.
      if (best) *best = mode;
      found = true;
    }
  }
  return found;
}

DEVMODEA DesktopModeRequest(const D3DDISPLAYMODE& mode, D3DFORMAT backBufferFormat, bool refreshOverrideOn,
                            int refreshOverride) {
  DEVMODEA request;
  request.dmSize = sizeof(DEVMODEA);
  // Only R5G6B5 asks for a 16-bit desktop; every other back buffer format asks for 32 bits.
  request.dmBitsPerPel = backBufferFormat == D3DFMT_R5G6B5 ? 16 : 32;
  request.dmPelsWidth = mode.Width;
  request.dmPelsHeight = mode.Height;
  // The override replaces the chosen mode's own rate without being checked against the mode list:
  // a 60 Hz mode with an override of 75 requests 75.
  request.dmDisplayFrequency = refreshOverrideOn ? static_cast<DWORD>(refreshOverride) : mode.RefreshRate;
  request.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  return request;
}

int DisplayFormatBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2R10G10B10: return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5: return 16;
    // Zero means "depth not known" and makes GetDisplayMode leave the caller's bits as they were.
    default: return 0;
  }
}

// ---- Screen and display modes ----

ScreenMode* RenderSystemDX9::GetScreenMode(ScreenMode* out) {
  // The same pointer comes back on success and on failure, so the return value doesn't tell them
  // apart; on failure the fields keep what the caller put there.
  if (!out || !device || RenderShutdown) return out;
  D3DDISPLAYMODE mode;
  const HRESULT hr = device->GetDisplayMode(0, &mode);
  if (FAILED(hr)) {
    LogFailureHere(hr);
    return out;
  }
  out->width = static_cast<int32_t>(mode.Width);
  out->height = static_cast<int32_t>(mode.Height);
  out->format = 6;
  out->windowed = false;
  out->secondFlag = false;
  out->refreshRate = static_cast<int32_t>(mode.RefreshRate);
  return out;
}

bool RenderSystemDX9::GetDisplayMode(int* width, int* height, int* bits, int* refresh) {
  if (!device || RenderShutdown) return false;
  D3DDISPLAYMODE mode;
  const HRESULT hr = device->GetDisplayMode(0, &mode);
  if (FAILED(hr)) {
    LogFailureHere(hr);
    return false;
  }
  // Each output is optional. A true return does not promise that bits was written, since the
  // format may be one DisplayFormatBits doesn't know.
  if (width) *width = static_cast<int>(mode.Width);
  if (height) *height = static_cast<int>(mode.Height);
  const int formatBits = DisplayFormatBits(mode.Format);
  if (bits && formatBits) *bits = formatBits;
  if (refresh) *refresh = static_cast<int>(mode.RefreshRate);
  return true;
}

int RenderSystemDX9::GetNumDisplayModes() {
  // The merged list is built on first use and then kept; while it is empty, each call tries again,
  // so asking before an adapter is chosen does no harm.
  if (displayModes_.empty()) {
    const AdapterRecord* adapter = settings.Active().adapter;
    if (!adapter) return 0;
    displayModes_ = MergeDisplayModes(adapter->displayModes);
  }
  return static_cast<int>(displayModes_.size());
}

void RenderSystemDX9::GetDisplayModeAt(int index, int* width, int* height) {
  // Reads only the cached list, so GetNumDisplayModes has to run first; until then every index is
  // out of range and the outputs stay unchanged.
  if (index < 0 || static_cast<size_t>(index) >= displayModes_.size()) return;
  if (width) *width = static_cast<int>(displayModes_[static_cast<size_t>(index)].Width);
  if (height) *height = static_cast<int>(displayModes_[static_cast<size_t>(index)].Height);
}

void RenderSystemDX9::AddDisplayMode(int width, int height, int refresh) {
  AdapterRecord* adapter = settings.Active().adapter;
  if (!adapter || width <= 0 || height <= 0 || refresh < 0) return;
  // Goes into the adapter's raw list, the one ChangeDesktopResolution searches, so an added size
  // becomes a candidate for the desktop.
  adapter->displayModes.push_back(
      D3DDISPLAYMODE{static_cast<UINT>(width), static_cast<UINT>(height), static_cast<UINT>(refresh), D3DFMT_R8G8B8});
}

bool RenderSystemDX9::SetDisplayMode(const ScreenMode* mode) {
  if (!mode || mode->width <= 0 || mode->height <= 0) return false;
  // Set before the desktop change because ChangeDesktopResolution reads it to choose between flag
  // 0 and CDS_FULLSCREEN.
  settings.IsWindowed = true;
  bool picked;
  // Stays true on the branch that leaves the desktop alone, so that branch is judged by the pick
  // and the size check only.
  bool desktopChanged = true;
  if (mode->windowed) {
    settings.fullscreen.displayMode.Width = static_cast<UINT>(mode->width);
    settings.fullscreen.displayMode.Height = static_cast<UINT>(mode->height);
    picked = PickFullscreenSettings(true, false);
  } else {
    settings.windowed.width = mode->width;
    settings.windowed.height = mode->height;
    // A refused desktop change doesn't stop the sequence: the windowed settings are still picked
    // and the client size still checked, and only the result turns false.
    desktopChanged = ChangeDesktopResolution(mode->width, mode->height);
    picked = PickWindowedSettings(true, false);
  }
  // A pick names the block it filled as the active one; the application itself always stays windowed.
  settings.IsWindowed = true;
  const HRESULT hr = CheckClientSizeChange();
  // True when the mode was taken: the settings were picked, the desktop (when asked) changed, and the
  // device follows the window's size.
  return picked && desktopChanged && SUCCEEDED(hr);
}

bool RenderSystemDX9::ChangeDesktopResolution(int width, int height) {
  const AdapterRecord* adapter = settings.Active().adapter;
  D3DDISPLAYMODE best;
  // The short circuit matters: best is filled only if ChooseDesktopMode succeeds, and it is used
  // from here on.
  if (!adapter || !ChooseDesktopMode(adapter->displayModes, width, height, &best)) return false;
  DEVMODEA request = DesktopModeRequest(best, presentParams.BackBufferFormat, refreshOverrideOn_, refreshOverride_);
  const LONG result = platform::ChangeDisplaySettings(&request, settings.IsWindowed ? 0 : CDS_FULLSCREEN);
  if (result != DISP_CHANGE_SUCCESSFUL) {
    Logger::Error("%s", DisplayChangeErrorText(result));
    return false;
  }
  if (window) {
    // The window takes the size of the mode found, not the size asked for: a request for 1000x700
    // met by 1024x768 gives a 1024x768 window at the origin. The bounds are read back afterwards
    // so that windowBounds matches the new placement.
    platform::SetWindowPos(window, HWND_NOTOPMOST, 0, 0, static_cast<int>(best.Width), static_cast<int>(best.Height),
                           SWP_SHOWWINDOW);
    platform::ShowWindow(window, SW_SHOW);
    platform::GetWindowRect(window, &windowBounds);
  }
  return true;
}

// ---- Device options ----

int32_t RenderSystemDX9::DeviceOption164() {
  DeviceSettingsBlock& block = settings.Active();
  // The settings block and the present parameters are kept in step, and both are changed before
  // the reset is requested.
  block.multisampleType = block.lastMultisampleType;
  presentParams.MultiSampleType = block.multisampleType;
  return Reset3DEnvironment();
}

int32_t RenderSystemDX9::DeviceOption165() {
  DeviceSettingsBlock& block = settings.Active();
  block.multisampleType = block.firstMultisampleType;
  presentParams.MultiSampleType = block.multisampleType;
  return Reset3DEnvironment();
}

bool RenderSystemDX9::IsDeviceOption166() {
  // Also true after DeviceOption165 if the block's first and last multisample types are equal.
  return presentParams.MultiSampleType == settings.Active().lastMultisampleType;
}

int32_t RenderSystemDX9::DeviceOption167() {
  backBufferOption_ = true;
  presentParams.BackBufferFormat = D3DFMT_X8R8G8B8;
  return Reset3DEnvironment();
}

int32_t RenderSystemDX9::DeviceOption168() {
  backBufferOption_ = false;
  presentParams.BackBufferFormat = D3DFMT_X8R8G8B8;
  return Reset3DEnvironment();
}

bool RenderSystemDX9::IsDeviceOption169() { return presentParams.BackBufferFormat == D3DFMT_X8R8G8B8; }

int32_t RenderSystemDX9::SetDeviceOverride171(int refresh) {
  // The value is stored before the reset and stays in force for later desktop requests until
  // ClearDeviceOverride172.
  refreshOverrideOn_ = true;
  refreshOverride_ = refresh;
  return Reset3DEnvironment();
}

void RenderSystemDX9::ClearDeviceOverride172() {
  // Without an active override there is nothing to undo, so repeated calls don't cost a device
  // reset.
  if (!refreshOverrideOn_) return;
  refreshOverrideOn_ = false;
  Reset3DEnvironment();
}

bool RenderSystemDX9::GetDeviceOverride173(int* out) {
  if (!refreshOverrideOn_) return false;
  if (out) *out = refreshOverride_;
  return true;
}

void RenderSystemDX9::SetFloatOverride161(float seconds) {
  // Unlike the refresh override, this one takes effect without resetting the device.
  timeOverrideOn_ = true;
  timeOverride_ = seconds;
}

void RenderSystemDX9::ClearFloatOverride162() { timeOverrideOn_ = false; }

bool RenderSystemDX9::GetFloatOverride163(float* out) {
  if (!timeOverrideOn_) return false;
  if (out) *out = timeOverride_;
  return true;
}

// ---- Screenshots and the cursor ----

int32_t RenderSystemDX9::SaveScreenshot(const char* path) { return SaveScreen(path, D3DXIFF_BMP); }
int32_t RenderSystemDX9::SaveScreenshotAlt(const char* path) { return SaveScreen(path, D3DXIFF_JPG); }

int32_t RenderSystemDX9::SaveScreen(const char* path, D3DXIMAGE_FILEFORMAT format) {
  if (!path || !device || RenderShutdown) return D3DERR_INVALIDCALL;
  // The whole primary screen. A display that reports no size of its own is the device's virtual screen,
  // whose size the device's display mode gives.
  D3DDISPLAYMODE screen;
  // Negative metrics are clamped to 0 before the cast, which would otherwise turn them into
  // enormous unsigned sizes; 0 then triggers the fallback to the device's mode.
  screen.Width = static_cast<UINT>(std::max(0, platform::GetSystemMetrics(SM_CXSCREEN)));
  screen.Height = static_cast<UINT>(std::max(0, platform::GetSystemMetrics(SM_CYSCREEN)));
  D3DDISPLAYMODE mode;
  if ((screen.Width == 0 || screen.Height == 0) && SUCCEEDED(device->GetDisplayMode(0, &mode))) screen = mode;
  IDirect3DSurface9* surface = nullptr;
  // GetFrontBufferData delivers A8R8G8B8 whatever the display format is, and needs a destination
  // the processor can read, hence this format and a scratch surface.
  HRESULT hr = device->CreateOffscreenPlainSurface(screen.Width, screen.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH,
                                                   &surface, nullptr);
  if (FAILED(hr)) {
    LogFailureHere(hr);
    return hr;
  }
  hr = device->GetFrontBufferData(0, surface);
  if (FAILED(hr)) {
    LogFailureHere(hr);
  } else {
    hr = platform::D3DXSaveSurfaceToFileA(path, format, surface, nullptr, nullptr);
    if (FAILED(hr)) LogFailureHere(hr);
  }
  // Reached whether the copy or the save failed or not, so the surface is released on each path.
  // On success the caller gets the count returned by this release, not the result of the save.
  const ULONG left = ReleaseD3D(surface);
  return FAILED(hr) ? hr : static_cast<int32_t>(left);
}

bool RenderSystemDX9::SetCursorPosition(int x, int y, bool immediate) {
  if (!device || RenderShutdown) return false;
  // The device call returns nothing, so true means only that the request was passed on.
  device->SetCursorPosition(x, y, immediate ? D3DCURSOR_IMMEDIATE_UPDATE : 0);
  return true;
}

void RenderSystemDX9::ShowCursor(bool show) {
  // The device answers the previous visibility, which says nothing about success.
  if (device && !RenderShutdown) device->ShowCursor(show ? TRUE : FALSE);
}

// ---- Fonts ----

// A font is entered under the name it is asked for, so that asking again finds it rather than adding
// another font every time.
int RenderSystemDX9::GetFontID(const char* name) {
  // Names are compared with case, so "Arial" and "arial" get separate entries. The id is the index
  // in fonts_, which is why single entries must not be removed or reordered. A new entry has no
  // device font until Create is called.
  if (!name) return -1;
  for (size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i] && std::strcmp(fonts_[i]->GetName(), name) == 0) return static_cast<int>(i);
  const int id = static_cast<int>(fonts_.size());
  auto* font = new FontDX9(device, name);
  font->SetID(id);
  fonts_.push_back(font);
  return id;
}

IFont* RenderSystemDX9::FontAt(int id) const {
  return id >= 0 && static_cast<size_t>(id) < fonts_.size() ? fonts_[static_cast<size_t>(id)] : nullptr;
}

void RenderSystemDX9::RestoreFonts() {
  // Belongs after a successful device reset, as InvalidateFonts belongs before it: D3DX fonts hold
  // video memory resources that would make the reset fail.
  for (IFont* font : fonts_)
    if (font) font->OnResetDevice();
}

void RenderSystemDX9::InvalidateFonts() {
  for (IFont* font : fonts_)
    if (font) font->OnLostDevice();
}

void RenderSystemDX9::ReleaseFonts() {
  // Gives up the device fonts but keeps the table, so ids and names stay valid and Create can fill
  // the entries again.
  for (IFont* font : fonts_)
    if (font) font->Release();
}

void RenderSystemDX9::DestroyFonts() {
  for (IFont*& font : fonts_) {
    delete font;
    font = nullptr;
  }
  // From here all earlier ids are void, and the next font asked for gets id 0.
  fonts_.clear();
}

FontDX9::FontDX9(IDirect3DDevice9* device, const char* name) : device_(device), name_(name ? name : "") {}

// Fonts are destroyed with the render system; a device font still held is let go without a refcount report.
FontDX9::~FontDX9() {
  if (font_) font_->Release();
}

const char* FontDX9::GetName() { return name_.c_str(); }
int FontDX9::GetID() { return id_; }
void FontDX9::SetID(int id) { id_ = id; }

bool FontDX9::Create(const char* faceName, int pointSize, int, int weight, bool italic) {
  // The device this font was made for may have been replaced since (a new device after the settings
  // dialog): the font is made on the current one.
  if (IDirect3DDevice9* current = GetD3DDevice()) device_ = current;
  // Leaving before the release keeps an existing font when there is no usable device; once past
  // it, a failed creation leaves no font at all.
  if (!device_ || RenderShutdown) return false;
  ReleaseD3D(font_);
  // A point is 1/72 inch, and a negative height asks for character height rather than cell height.
  // At 96 pixels per inch, 12 points give -16.
  const int height = -platform::MulDiv(pointSize, platform::kScreenPixelsPerInchY, 72);
  // Weights are held within 0 to 1000, so -5 becomes 0 and 1200 becomes 1000.
  const UINT fontWeight = static_cast<UINT>(weight < 0 ? 0 : weight > 1000 ? 1000 : weight);
  const HRESULT hr =
      platform::D3DXCreateFontA(device_, height, 0, fontWeight, 0, italic ? TRUE : FALSE, platform::DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, faceName, &font_);
  if (FAILED(hr)) {
    Logger::ErrorAt(__FILE__, __LINE__, D3DErrorName(hr));
    // The other methods test this pointer before using it, so a failed font is simply skipped when
    // the device is lost or reset.
    font_ = nullptr;
    return false;
  }
  return true;
}

void FontDX9::Release() { ReleaseD3D(font_); }

void FontDX9::OnLostDevice() {
  if (font_) font_->OnLostDevice();
}

void FontDX9::OnResetDevice() {
  if (font_) font_->OnResetDevice();
}
