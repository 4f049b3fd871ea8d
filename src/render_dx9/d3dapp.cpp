// The render window and the device life cycle: creation, reset, clean-up, full-screen switches, the
// application clock and the window procedure.
#include "render_dx9/d3dapp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine_base/kLog.h"
#include "render_dx9/d3dutil.h"
#include "platform/win/Cursor.h"
#include "platform/win/File.h"
#include "platform/win/Time.h"

// Reset3DEnvironment raises this to 1 once the device has been reset and its objects restored. A
// device rebuilt through Cleanup3DEnvironment and Initialize3DEnvironment leaves it as it was.
uint8_t DeviceResetFlag = 0;
// Set at WM_CLOSE before any clean-up starts, so code called during the teardown can already tell
// that the program is ending.
bool RenderShutdown = false;
// Asked first at WM_CLOSE: an answer of true refuses the close and keeps everything running, false
// or no handler lets it go ahead.
bool (*QueryExitHandler)() = nullptr;
// Receives a copy of the settings to edit; true accepts the copy. Without a handler
// ShowDeviceDialog behaves as if the user had cancelled.
DeviceSettingsDialogFunc DeviceSettingsDialogHandler = nullptr;

namespace {

// The window procedure and the enumeration callback are plain functions without an instance
// argument, so they reach the application through this pointer. The constructor sets it and the
// destructor clears it only if it still points to that object.
D3DApplication* g_app = nullptr;

constexpr DWORD kFullscreenStyle = WS_POPUP | WS_SYSMENU | WS_VISIBLE;
constexpr const char* kWindowClass = "D3D Window";

// ---- Application clock state ----
struct ClockState {
  // All times are raw counts; frequency is the number of counts per second, 1000 when the
  // millisecond tick is used. base is the count at which application time is zero, last the count
  // of the latest elapsed-time query, and stop the frozen count, 0 while the clock runs.
  bool initialised = false;
  bool useCounter = false;
  int64_t frequency = 1000;
  int64_t base = 0;
  int64_t last = 0;
  int64_t stop = 0;
  bool stopped = false;
};

ClockState& Clock() {
  static ClockState state;
  return state;
}

// The source must match the frequency stored with it, so useCounter is settled once in AppClock
// and not changed afterwards; mixing the two sources would make differences of counts meaningless.
int64_t ReadCounter(const ClockState& c) {
  if (c.useCounter) {
    int64_t now = 0;
    platform::QueryPerformanceCounter(&now);
    return now;
  }
  return static_cast<int64_t>(platform::GetTickCount());
}

// The start directory, fixed before main runs (and in any case before the first use).
const std::string& WindowRectFile() {
  // A function-local static is built on the first call, so the path exists even if another static
  // initialiser asks for it early. A later change of the current directory has no effect on it.
  static const std::string path = platform::GetCurrentDirectory() + "\\window.txt";
  return path;
}
// Its initialiser exists only to make the call during static initialisation; the attribute
// silences the warning about a variable nobody reads.
[[maybe_unused]] const char* const g_windowRectFileAtStart = WindowRectFile().c_str();

// Reads an int from text; false when there is none or it does not fit.
bool ParseInt(const char*& p, LONG* out) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  if (!*p) return false;
  char* end = nullptr;
  errno = 0;
  // Parsing in 64 bits lets the range test see values that a 32-bit LONG could not hold:
  // "3000000000" parses, exceeds INT32_MAX and is refused. p moves past the number only on
  // success, ready for the next call.
  long long v = std::strtoll(p, &end, 10);
  if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  p = end;
  *out = static_cast<LONG>(v);
  return true;
}

}  // namespace

// ---- Free functions ----

float AppClock(int command) {
  // Every command goes through one shared state, set up lazily by the first call whatever its
  // command is. Commands that change the clock answer 0, queries answer seconds, and an unknown
  // command answers -1.
  ClockState& c = Clock();
  if (!c.initialised) {
    int64_t f = 0;
    c.useCounter = platform::QueryPerformanceFrequency(&f) && f > 0;
    c.frequency = c.useCounter ? f : 1000;
    c.initialised = true;
    // Application time counts from the first use, so that it stays small enough for a float's precision
    // however long the machine has been running.
    c.base = c.last = ReadCounter(c);
  }
  // While stopped the clock reads the stop count, except to start it again or for the absolute time.
  const int64_t now = (c.stop != 0 && command != CLOCK_START && command != CLOCK_GETABSOLUTETIME) ? c.stop
                                                                                                  : ReadCounter(c);
  const double freq = static_cast<double>(c.frequency);
  switch (command) {
    case CLOCK_RESET:
      c.base = c.last = now;
      c.stop = 0;
      c.stopped = false;
      return 0.0f;
    case CLOCK_START:
      // Moving base by the length of the pause hides the pause from application time. With 1000
      // counts per second, base 0, stop 5000 and a start at 8000, base becomes 3000 and the time
      // is still 5.0 seconds.
      if (c.stopped) c.base += now - c.stop;
      c.stop = 0;
      c.last = now;
      c.stopped = false;
      return 0.0f;
    case CLOCK_STOP:
      // A repeated stop is ignored, so the count frozen by the first one, with any steps added
      // since, is kept.
      if (!c.stopped) {
        c.stop = c.last = now;
        c.stopped = true;
      }
      return 0.0f;
    case CLOCK_ADVANCE:
      // One step is a tenth of a second: at 1000 counts per second a stop count of 5000 becomes
      // 5100. Since queries read stop while the clock is halted, application time moves from 5.0
      // to 5.1 seconds with base 0.
      c.stop += c.frequency / 10;
      return 0.0f;
    case CLOCK_GETABSOLUTETIME: return static_cast<float>(static_cast<double>(now) / freq);
    // The subtraction is done on integers and the division in double; only the final small result
    // is narrowed to float, so large raw counts lose no precision on the way.
    case CLOCK_GETAPPTIME: return static_cast<float>(static_cast<double>(now - c.base) / freq);
    case CLOCK_GETELAPSEDTIME: {
      double elapsed = static_cast<double>(now - c.last) / freq;
      // Each query starts a new interval, so two callers asking in the same frame would split the
      // elapsed time between them. While stopped the result is 0 until a step moves the stop
      // count.
      c.last = now;
      return static_cast<float>(elapsed);
    }
    default: return -1.0f;
  }
}

bool AppClockStopped() { return Clock().stopped; }

// An adopted window's former procedure sees each message first, but its result is dropped: MsgProc
// decides the answer. Messages that arrive when no application object exists get the default
// handling.
LRESULT D3DWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  D3DApplication* app = g_app;
  if (!app) return platform::DefWindowProc(window, message, wParam, lParam);
  if (app->previousWndProc) platform::CallWindowProc(app->previousWndProc, window, message, wParam, lParam);
  return app->MsgProc(window, message, wParam, lParam);
}

// Adapts the enumeration's callback to the virtual ConfirmDevice, turning the vertex processing
// kind into creation flags. Any success code accepts the combination; without an application every
// combination is accepted.
bool ConfirmDeviceCallback(const D3DCAPS9* caps, VertexProcessingKind kind, D3DFORMAT adapterFormat,
                           D3DFORMAT backBufferFormat) {
  D3DApplication* app = g_app;
  if (!app) return true;
  return SUCCEEDED(app->ConfirmDevice(caps, BehaviorFlagsOf(kind), adapterFormat, backBufferFormat));
}

const char* WindowRectFilePath() { return WindowRectFile().c_str(); }

// Expects left, top, right and bottom as text and clips them to the creation size. With a size of
// 800 by 600, "-20 10 900 500" gives 0, 10, 800, 500, while "700 0 600 400" has no width and gives
// the full default rectangle.
RECT ReadWindowRectFile(const char* path, int creationWidth, int creationHeight) {
  const RECT fallback{0, 0, creationWidth, creationHeight};
  RECT r = fallback;
  HANDLE f = path ? platform::OpenFileForRead(path) : INVALID_HANDLE_VALUE;
  if (f != INVALID_HANDLE_VALUE) {
    char text[256] = {};
    DWORD got = 0;
    // One byte of the zeroed buffer is held back for the terminator that the text parser needs;
    // anything beyond 255 bytes is not read.
    platform::ReadFile(f, text, sizeof text - 1, &got);
    platform::CloseHandle(f);
    text[got < sizeof text ? got : sizeof text - 1] = '\0';
    // All four numbers or none: a damaged file leaves the default rectangle.
    const char* p = text;
    // The numbers go into a separate rectangle, because a parse that fails halfway would otherwise
    // leave r half overwritten.
    RECT read;
    if (ParseInt(p, &read.left) && ParseInt(p, &read.top) && ParseInt(p, &read.right) && ParseInt(p, &read.bottom))
      r = read;
  }
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.bottom > creationHeight) r.bottom = creationHeight;
  if (r.right > creationWidth) r.right = creationWidth;
  // Checked after the clipping, since clipping itself can empty a rectangle that lies wholly
  // outside the allowed area.
  if (r.left >= r.right || r.top >= r.bottom) r = fallback;
  return r;
}

// ---- D3DApplication ----

D3DApplication::D3DApplication() { g_app = this; }

// The device and Direct3D are released by Cleanup3DEnvironment and WM_CLOSE, never from here: the
// instance may be destroyed during process exit, after the window system has gone.
D3DApplication::~D3DApplication() {
  // A newer instance may have taken over the pointer; only the current owner clears it.
  if (g_app == this) g_app = nullptr;
}

D3DApplication* D3DApplication::Instance() { return g_app; }

// Override point of the enumeration: a failure code rejects the device combination it is asked
// about.
HRESULT D3DApplication::ConfirmDevice(const D3DCAPS9*, DWORD, D3DFORMAT, D3DFORMAT) { return S_OK; }
// Runs once from Create, after the settings are chosen but before a device exists, so an override
// cannot use the device here.
HRESULT D3DApplication::OneTimeSceneInit() { return S_OK; }
// Override point paired with DeleteDeviceObjects: it runs once for each created device, before
// RestoreDeviceObjects, and what it makes stays across a reset.
HRESULT D3DApplication::InitDeviceObjects() { return S_OK; }
// Override point paired with InvalidateDeviceObjects: it runs after creation and after every
// successful device reset, so it suits resources that cannot survive a reset.
HRESULT D3DApplication::RestoreDeviceObjects() { return S_OK; }
HRESULT D3DApplication::InvalidateDeviceObjects() { return S_OK; }
HRESULT D3DApplication::DeleteDeviceObjects() { return S_OK; }
// Runs at WM_CLOSE, after the device and Direct3D have been released and before the window is
// destroyed.
HRESULT D3DApplication::FinalCleanup() { return S_OK; }

// The order matters: enumeration needs Direct3D, the choice of settings needs the enumeration, and
// the device needs both a window and settings. Each failure after Direct3D was created releases it
// before reporting. A null adopted window makes the method create its own.
HRESULT D3DApplication::Create(HINSTANCE instance, HWND adopted) {
  window = adopted;
  d3d = platform::Direct3DCreate9(D3D_SDK_VERSION);
  if (!d3d) return ReportError(APPERR_NODIRECT3D, MSGERR_APPMUSTEXIT);

  // Kept so that Cleanup3DEnvironment can put the desktop mode back after full-screen use.
  platform::EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &desktopMode);

  // The enumeration must have its Direct3D object, callback and limits before Enumerate runs,
  // because they are inputs to that call.
  enumeration.d3d = d3d;
  enumeration.confirmCallback = ConfirmDeviceCallback;
  enumeration.minFullscreenWidth = 800;
  enumeration.minFullscreenHeight = 600;
  HRESULT hr = enumeration.Enumerate();
  if (FAILED(hr)) {
    ReleaseD3D(d3d);
    Logger::Info("EnumDisplaySettings failed");
    return ReportError(hr, MSGERR_APPMUSTEXIT);
  }

  if (window) {
    // The former procedure is fetched before it is replaced, as D3DWindowProc passes each message
    // on to it.
    previousWndProc = reinterpret_cast<WNDPROC>(platform::GetWindowLongPtr(window, GWL_WNDPROC));
    platform::SetWindowLongPtr(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&D3DWindowProc));
  } else {
    WNDCLASSEXA wc;
    // Windows sends double-click messages only to windows whose class has this style.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = D3DWindowProc;
    wc.hInstance = instance;
    wc.hIcon = platform::LoadIcon(instance, MAKEINTRESOURCEA(128));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = platform::LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = platform::GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = kWindowClass;
    platform::RegisterClassEx(&wc);  // 0 when already registered: the class is the same
    windowStyle = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
    RECT r = ReadWindowRectFile(WindowRectFilePath(), creationWidth, creationHeight);
    // Windows sends messages to D3DWindowProc while this call is still running, when the window
    // member is still null; the handlers reached then have to cope with that. The rectangle's
    // edges are turned into width and height here.
    HWND created = platform::CreateWindowEx(0, kWindowClass, title, windowStyle, r.left, r.top, r.right - r.left,
                                            r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (!created) {
      ReleaseD3D(d3d);
      Logger::Info("CreateWindow failed");
      return ReportError(E_FAIL, MSGERR_APPMUSTEXIT);
    }
    window = created;
  }

  if (!focusWindow) focusWindow = window;
  // Read back from the window itself, so an adopted window and a new one are treated alike.
  // AdjustWindowForChange restores this style and PlaceWindow uses these bounds when returning to
  // windowed mode.
  windowStyle = static_cast<DWORD>(platform::GetWindowLongPtr(window, GWL_STYLE));
  platform::GetWindowRect(window, &windowBounds);
  platform::GetClientRect(window, &clientRect);

  hr = ChooseInitialD3DSettings();
  if (FAILED(hr)) {
    ReleaseD3D(d3d);
    Logger::Info("ChooseInitialD3DSettings failed");
    return ReportError(hr, MSGERR_APPMUSTEXIT);
  }

  AppClock(CLOCK_START);

  hr = OneTimeSceneInit();
  if (FAILED(hr)) {
    ReleaseD3D(d3d);
    Logger::Info("OneTimeSceneInit failed");
    return ReportError(hr, MSGERR_APPMUSTEXIT);
  }

  hr = Initialize3DEnvironment();
  if (FAILED(hr)) {
    ReleaseD3D(d3d);
    Logger::Info("Initialize3DEnvironment failed");
    return ReportError(hr, MSGERR_APPMUSTEXIT);
  }

  // Set last, because message handlers take it as the sign that the device may be used.
  active = true;
  return S_OK;
}

// Both modes are prepared, so a later switch already has settings to use. Full screen is taken
// when requested and available, or when no windowed mode was found; if full screen is requested
// but missing, the windowed settings are used instead.
HRESULT D3DApplication::ChooseInitialD3DSettings() {
  const bool foundFullscreen = PickFullscreenSettings(false, false);
  const bool foundWindowed = PickWindowedSettings(false, false);
  settings.windowed.deviceClip = false;
  if (!foundFullscreen && !foundWindowed) return APPERR_NOCOMPATIBLEDEVICES;
  const bool fullscreen = (startFullscreen && foundFullscreen) || (!foundWindowed && foundFullscreen);
  settings.IsWindowed = !fullscreen;
  return S_OK;
}

// Puts the window back at its remembered bounds and takes it out of the topmost group.
void D3DApplication::PlaceWindow() {
  platform::SetWindowPos(window, HWND_NOTOPMOST, windowBounds.left, windowBounds.top,
                         windowBounds.right - windowBounds.left, windowBounds.bottom - windowBounds.top,
                         SWP_SHOWWINDOW);
}

// Runs after both device creation and reset. The device cursor is set up only in full screen;
// clipping confines the pointer to the window there and is lifted again in windowed mode.
void D3DApplication::SetUpCursor() {
  if (showCursorWhenFullscreen && !windowed && device) {
    HCURSOR cursor = platform::GetClassCursor(window);
    CopyCursorToDevice(device, cursor, true);
    device->ShowCursor(TRUE);
  }
  if (clipCursorWhenFullscreen) {
    if (!windowed) {
      RECT r;
      platform::GetWindowRect(window, &r);
      platform::ClipCursor(&r);
    } else {
      platform::ClipCursor(nullptr);
    }
  }
}

namespace {

// Known codes return literals, others are written into the caller's buffer, which must then
// outlive the returned pointer. The longest number, -2147483648, gives 26 characters and fits the
// 48-byte buffer used below.
const char* CreateResultName(HRESULT hr, char* buffer, size_t size) {
  if (hr == D3DERR_DEVICELOST) return "D3DERR_DEVICELOST";
  if (hr == D3DERR_INVALIDCALL) return "D3DERR_INVALIDCALL";
  if (hr == D3DERR_NOTAVAILABLE) return "D3DERR_NOTAVAILABLE";
  if (hr == D3DERR_OUTOFVIDEOMEMORY) return "D3DERR_OUTOFVIDEOMEMORY";
  std::snprintf(buffer, size, "unknown error: %d", static_cast<int>(hr));
  return buffer;
}

}  // namespace

// Creates the device for the active settings, then its objects in two stages, recording each
// completed stage in a flag so that clean-up undoes only what was done. The window style and the
// present parameters must be settled before CreateDevice reads them.
HRESULT D3DApplication::Initialize3DEnvironment() {
  if (!d3d) return E_FAIL;
  DeviceSettingsBlock& block = settings.Active();
  windowed = settings.IsWindowed;

  AdjustWindowForChange();
  BuildPresentParams();

  // Only a report: the kind given does not end the application, and creation goes on.
  if (block.deviceType && (block.deviceType->caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE))
    ReportError(APPERR_NULLREFDEVICE, MSG_NONE);

  createFlags = BehaviorFlagsOf(block.vertexProcessing);
  if (multithreaded) createFlags |= D3DCREATE_MULTITHREADED;

  // A performance-analysis adapter, when one is installed, runs with the reference device type.
  UINT adapterToUse = 0;
  D3DDEVTYPE typeToUse = D3DDEVTYPE_HAL;
  const UINT adapterCount = d3d->GetAdapterCount();
  // The loop logs each adapter until one description contains the searched text; the first match
  // wins. With no match, adapter 0 and the hardware device type remain.
  for (UINT i = 0; i < adapterCount; ++i) {
    D3DADAPTER_IDENTIFIER9 id;
    d3d->GetAdapterIdentifier(i, 0, &id);
    Logger::Info("Adapter #%d", static_cast<int>(i));
    Logger::Info("Device: %s", id.DeviceName);
    Logger::Info("Description: %s", id.Description);
    Logger::Info("Driver: %s", id.Driver);
    if (std::strstr(id.Description, "PerfHUD")) {
      adapterToUse = i;
      typeToUse = D3DDEVTYPE_REF;
      break;
    }
  }
  Logger::Info("Adapter to use: %d", static_cast<int>(adapterToUse));

  // Hardware, then mixed, then software vertex processing.
  HRESULT hr = d3d->CreateDevice(adapterToUse, typeToUse, focusWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                 &presentParams, &device);
  if (FAILED(hr)) {
    char buffer[48];
    Logger::Info("%s", CreateResultName(hr, buffer, sizeof buffer));
    Logger::Info("D3DCREATE_HARDWARE_VERTEXPROCESSING failed");
    hr = d3d->CreateDevice(adapterToUse, typeToUse, focusWindow, D3DCREATE_MIXED_VERTEXPROCESSING, &presentParams,
                           &device);
    if (FAILED(hr)) {
      Logger::Info("D3DCREATE_MIXED_VERTEXPROCESSING failed");
      hr = d3d->CreateDevice(adapterToUse, typeToUse, focusWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                             &presentParams, &device);
      if (FAILED(hr)) {
        Logger::Info("D3DCREATE_SOFTWARE_VERTEXPROCESSING failed");
        Logger::Info("Vertexporocessing init  failed");
        device = nullptr;
        return E_FAIL;
      }
    }
  }

  if (windowed) PlaceWindow();

  device->GetDeviceCaps(&caps);

  // Device description.
  const D3DDEVTYPE type = block.DeviceType();
  const bool hal = type == D3DDEVTYPE_HAL;
  std::snprintf(deviceStats, sizeof deviceStats, "%s",
                type == D3DDEVTYPE_REF ? "REF" : (hal ? "HAL" : "SW"));
  const char* vp = "";
  if ((createFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) && (createFlags & D3DCREATE_PUREDEVICE))
    vp = hal ? " (pure hw vp)" : " (simulated pure hw vp)";
  else if (createFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING)
    vp = hal ? " (hw vp)" : " (simulated hw vp)";
  else if (createFlags & D3DCREATE_MIXED_VERTEXPROCESSING)
    vp = hal ? " (mixed vp)" : " (simulated mixed vp)";
  else if (createFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
    vp = " (sw vp)";
  // strncat's limit excludes the terminator, hence the free space less one: a text that does not
  // fit is cut, and the buffer stays terminated.
  std::strncat(deviceStats, vp, sizeof deviceStats - std::strlen(deviceStats) - 1);
  if (hal && block.adapter) {
    std::strncat(deviceStats, ": ", sizeof deviceStats - std::strlen(deviceStats) - 1);
    std::strncat(deviceStats, block.adapter->identifier.Description,
                 sizeof deviceStats - std::strlen(deviceStats) - 1);
  }

  IDirect3DSurface9* backBuffer = nullptr;
  // GetBackBuffer adds a reference to the surface. It must be given back at once, since an
  // outstanding one makes a later Reset fail.
  if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
    backBuffer->GetDesc(&backBufferDesc);
    ReleaseD3D(backBuffer);
  }

  SetUpCursor();

  hr = InitDeviceObjects();
  if (FAILED(hr)) {
    Logger::Info("InitDeviceObjects  failed");
    // objectsInited is still false here, so Cleanup3DEnvironment below will not delete the objects
    // a second time.
    DeleteDeviceObjects();
  } else {
    objectsInited = true;
    hr = RestoreDeviceObjects();
    if (SUCCEEDED(hr)) {
      objectsRestored = true;
      return S_OK;
    }
    // Restoring failed after initialisation had succeeded: the partial restore is undone here, and
    // Cleanup3DEnvironment deletes the rest because objectsInited is set.
    InvalidateDeviceObjects();
  }

  // The device objects could not be made: try the reference device once, unless media are missing.
  Cleanup3DEnvironment();
  // type is the device type of the settings this call started with, so a further attempt that
  // begins with a non-hardware type and fails returns here instead of recursing again.
  if (hr == APPERR_MEDIANOTFOUND || hr == APPERR_FILENOTFOUND || type != D3DDEVTYPE_HAL) return hr;
  if (!PickWindowedSettings(false, true)) return hr;
  windowed = true;
  AdjustWindowForChange();
  PlaceWindow();
  return Initialize3DEnvironment();
}

// Rebuilds the whole structure from the active settings; it must run before the device creation or
// reset that is to use them. Starting from a zeroed structure keeps flags of the previous mode
// from leaking into the new one.
void D3DApplication::BuildPresentParams() {
  const DeviceSettingsBlock& block = settings.Active();
  presentParams = D3DPRESENT_PARAMETERS{};
  presentParams.Windowed = settings.IsWindowed ? TRUE : FALSE;
  presentParams.BackBufferCount = 1;
  presentParams.MultiSampleType = block.multisampleType;
  presentParams.MultiSampleQuality = block.multisampleQuality;
  // Direct3D 9 permits multisampling only with the discard swap effect.
  presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  presentParams.EnableAutoDepthStencil = enumeration.usesDepthBuffer ? TRUE : FALSE;
  presentParams.hDeviceWindow = window;
  if (enumeration.usesDepthBuffer) {
    presentParams.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    presentParams.AutoDepthStencilFormat = block.depthStencilFormat;
  } else {
    presentParams.Flags = 0;
  }
  if (settings.windowed.deviceClip) presentParams.Flags |= D3DPRESENTFLAG_DEVICECLIP;
  // The back buffer is X8R8G8B8 whatever the chosen combination names.
  presentParams.BackBufferFormat = D3DFMT_X8R8G8B8;
  if (settings.IsWindowed) {
    presentParams.BackBufferWidth = static_cast<UINT>(settings.windowed.width);
    presentParams.BackBufferHeight = static_cast<UINT>(settings.windowed.height);
    // Direct3D 9 requires a refresh rate of 0 for a windowed device.
    presentParams.FullScreen_RefreshRateInHz = 0;
    presentParams.PresentationInterval = settings.windowed.presentInterval;
  } else {
    presentParams.BackBufferWidth = settings.fullscreen.displayMode.Width;
    presentParams.BackBufferHeight = settings.fullscreen.displayMode.Height;
    presentParams.FullScreen_RefreshRateInHz = settings.fullscreen.displayMode.RefreshRate;
    presentParams.PresentationInterval = settings.fullscreen.presentInterval;
    const D3DFORMAT bb = presentParams.BackBufferFormat;
    if (allowDialogBoxMode && (bb == D3DFMT_X1R5G5B5 || bb == D3DFMT_R5G6B5 || bb == D3DFMT_X8R8G8B8) &&
        presentParams.MultiSampleType == D3DMULTISAMPLE_NONE && presentParams.SwapEffect == D3DSWAPEFFECT_DISCARD)
      presentParams.Flags |= D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  }
}

// Follows the windowed member, so callers set that first. Full screen detaches the menu and
// remembers it; windowed mode attaches it again.
HRESULT D3DApplication::AdjustWindowForChange() {
  if (!window) return S_OK;
  if (windowed) {
    platform::SetWindowLongPtr(window, GWL_STYLE, static_cast<LONG_PTR>(windowStyle));
    if (savedMenu) {
      platform::SetMenu(window, savedMenu);
      savedMenu = nullptr;
    }
  } else {
    platform::SetWindowLongPtr(window, GWL_STYLE, static_cast<LONG_PTR>(kFullscreenStyle));
    // On a repeated call in full screen the window has no menu any more; the test keeps the
    // remembered handle from being replaced.
    if (!savedMenu) {
      savedMenu = platform::GetMenu(window);
      platform::SetMenu(window, nullptr);
    }
  }
  return S_OK;
}

// Counts one frame per call and refreshes the text only when more than a second has passed: 120
// frames over 1.5 seconds give 80 frames per second. Absolute time is used, so the rate keeps
// updating while application time is stopped.
void D3DApplication::UpdateStats() {
  const float t = AppClock(CLOCK_GETABSOLUTETIME);
  ++statsFrames_;
  if (t - lastStatsTime_ <= 1.0f) return;
  framesPerSecond = static_cast<float>(statsFrames_) / (t - lastStatsTime_);
  lastStatsTime_ = t;
  statsFrames_ = 0;

  const DeviceSettingsBlock& block = settings.Active();
  char formatText[100];
  const D3DFORMAT adapterFormat = block.displayMode.Format;
  if (adapterFormat == backBufferDesc.Format)
    std::snprintf(formatText, sizeof formatText, "%s", D3DFormatName(adapterFormat, false));
  else
    std::snprintf(formatText, sizeof formatText, "backbuf %s, adapter %s", D3DFormatName(backBufferDesc.Format, false),
                  D3DFormatName(adapterFormat, false));
  char depthText[40] = "";
  if (enumeration.usesDepthBuffer)
    std::snprintf(depthText, sizeof depthText, " (%s)", D3DFormatName(block.depthStencilFormat, false));
  char multisampleText[40] = "";
  const int ms = static_cast<int>(block.multisampleType);
  // The value 1 is the nonmaskable type, 2 to 16 are sample counts, and 0 leaves the text empty.
  if (ms == 1)
    std::snprintf(multisampleText, sizeof multisampleText, " (Nonmaskable Multisample)");
  else if (ms >= 2 && ms <= 16)
    std::snprintf(multisampleText, sizeof multisampleText, " (%dx Multisample)", ms);
  char full[256];
  std::snprintf(full, sizeof full, "%.02f fps (%dx%d), %s%s%s", static_cast<double>(framesPerSecond),
                static_cast<int>(backBufferDesc.Width), static_cast<int>(backBufferDesc.Height), formatText, depthText,
                multisampleText);
  // The text is cut to the buffer (89 characters).
  const size_t n = std::min(std::strlen(full), sizeof frameStats - 1);
  std::memcpy(frameStats, full, n);
  frameStats[n] = '\0';
}

// Compares sizes only: a window that was merely moved has its new bounds recorded, but the device
// is not reset. A changed size goes into both the present parameters and the windowed settings, so
// a later rebuild uses it too.
HRESULT D3DApplication::CheckClientSizeChange() {
  if (ignoreSizeChange || !window) return S_OK;
  const RECT old = clientRect;
  platform::GetWindowRect(window, &windowBounds);
  platform::GetClientRect(window, &clientRect);
  const LONG width = clientRect.right - clientRect.left, height = clientRect.bottom - clientRect.top;
  if (width == old.right - old.left && height == old.bottom - old.top) return S_OK;

  active = false;
  presentParams.BackBufferWidth = static_cast<UINT>(width);
  presentParams.BackBufferHeight = static_cast<UINT>(height);
  settings.windowed.width = width;
  settings.windowed.height = height;
  HRESULT hr = S_OK;
  if (device) {
    hr = Reset3DEnvironment();
    if (FAILED(hr)) {
      if (hr == D3DERR_DEVICELOST) {
        // A lost device is expected and not an error here: the flag records it, and the caller
        // sees success.
        deviceLost = true;
        hr = S_OK;
      } else {
        // Running out of video memory keeps its own code, and with it its own error text; other
        // failures are reported as a failed reset.
        if (hr != D3DERR_OUTOFVIDEOMEMORY) hr = APPERR_RESETFAILED;
        Logger::Info("Reset3DEnvironment failed");
        ReportError(hr, MSGERR_APPMUSTEXIT);
      }
    }
  }
  active = true;
  return hr;
}

// Resets with whatever presentParams holds, so callers update that first. Resources in the default
// pool must be released before Reset or it fails, which is why the objects are invalidated up
// front. If Reset fails, they stay invalidated and objectsRestored stays false.
HRESULT D3DApplication::Reset3DEnvironment() {
  if (!device) return E_FAIL;
  if (objectsRestored) {
    objectsRestored = false;
    InvalidateDeviceObjects();
  }
  HRESULT hr = device->Reset(&presentParams);
  if (FAILED(hr)) return hr;

  IDirect3DSurface9* backBuffer = nullptr;
  if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
    backBuffer->GetDesc(&backBufferDesc);
    ReleaseD3D(backBuffer);
  }
  SetUpCursor();

  hr = RestoreDeviceObjects();
  if (FAILED(hr)) {
    // RestoreDeviceObjects may have made some of its objects before failing; these are dropped,
    // and the flag remains false so that they are not invalidated twice.
    InvalidateDeviceObjects();
    return hr;
  }
  objectsRestored = true;
  DeviceResetFlag = 1;
  if (!frameMoving) {
    singleStep = true;
    // The start and stop pair re-freezes the clock at the present count: start moves base past the
    // pause and stop halts it again, so a halted application keeps its time. singleStep is raised
    // with it.
    AppClock(CLOCK_START);
    AppClock(CLOCK_STOP);
  }
  return S_OK;
}

// A plain reset is enough when both modes use the same adapter and device type; otherwise the
// device is destroyed and created anew. The old values are therefore read before the settings
// change over.
HRESULT D3DApplication::ToggleFullscreen() {
  const UINT oldAdapter = settings.Active().AdapterOrdinal();
  const D3DDEVTYPE oldType = settings.Active().DeviceType();

  active = false;
  // Changing the style and placing the window send size messages; without this flag they would
  // start a second, nested reset through CheckClientSizeChange.
  ignoreSizeChange = true;
  windowed = !windowed;
  settings.IsWindowed = !settings.IsWindowed;
  AdjustWindowForChange();

  HRESULT hr;
  if (settings.Active().AdapterOrdinal() == oldAdapter && settings.Active().DeviceType() == oldType) {
    BuildPresentParams();
    hr = Reset3DEnvironment();
  } else {
    Cleanup3DEnvironment();
    hr = Initialize3DEnvironment();
  }
  if (FAILED(hr)) {
    ignoreSizeChange = false;
    // A failed change to full screen puts the window back in windowed form before the error is
    // reported.
    if (!windowed) {
      windowed = true;
      settings.IsWindowed = true;
      AdjustWindowForChange();
      PlaceWindow();
    }
    Logger::Info("Initialize3DEnvironment failed");
    return ReportError(hr == D3DERR_OUTOFVIDEOMEMORY ? hr : APPERR_RESETFAILED, MSGERR_APPMUSTEXIT);
  }
  ignoreSizeChange = false;
  if (windowed) PlaceWindow();
  platform::GetClientRect(window, &clientRect);
  active = true;
  return S_OK;
}

// In full screen the dialog is shown over the device in dialog box mode if the device allows it;
// otherwise the application first switches to windowed mode, and a cancelled dialog switches back.
// Accepting always rebuilds the device, even if nothing was changed.
HRESULT D3DApplication::ShowDeviceDialog() {
  const bool wasWindowed = windowed;
  bool dialogBoxMode = false;
  if (!windowed) {
    const D3DFORMAT bb = presentParams.BackBufferFormat;
    const bool dialogCapable = device &&
                               (bb == D3DFMT_X8R8G8B8 || bb == D3DFMT_R5G6B5 || bb == D3DFMT_X1R5G5B5) &&
                               presentParams.MultiSampleType == D3DMULTISAMPLE_NONE &&
                               presentParams.SwapEffect == D3DSWAPEFFECT_DISCARD &&
                               (presentParams.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) &&
                               !(createFlags & D3DCREATE_ADAPTERGROUP_DEVICE);
    // Direct3D 9 accepts this mode only with a lockable back buffer, without multisampling and
    // with the discard swap effect, the conditions gathered above.
    if (dialogCapable && SUCCEEDED(device->SetDialogBoxMode(TRUE))) {
      dialogBoxMode = true;
    } else if (FAILED(ToggleFullscreen())) {
      Logger::Info("ToggleFullscreen failed");
      ReportError(APPERR_RESETFAILED, MSGERR_APPMUSTEXIT);
      return E_FAIL;
    }
  }

  // The dialog edits a copy, so cancelling leaves the settings alone. The mode is set back to the
  // one before a possible toggle, so the dialog starts from what the user had.
  DeviceSettings choice = settings;
  choice.IsWindowed = wasWindowed;
  const bool accepted =
      DeviceSettingsDialogHandler && DeviceSettingsDialogHandler(this, window, &enumeration, &choice);
  if (dialogBoxMode && device) device->SetDialogBoxMode(FALSE);

  if (accepted) {
    settings = choice;
    windowed = settings.IsWindowed;
    Cleanup3DEnvironment();
    HRESULT hr = Initialize3DEnvironment();
    if (FAILED(hr)) {
      if (!windowed) {
        windowed = true;
        settings.IsWindowed = true;
        AdjustWindowForChange();
        PlaceWindow();
      }
      Logger::Info("Initialize3DEnvironment failed");
      return ReportError(hr == D3DERR_OUTOFVIDEOMEMORY ? hr : APPERR_RESETFAILED, MSGERR_APPMUSTEXIT);
    }
    if (!frameMoving) {
      singleStep = true;
      AppClock(CLOCK_START);
      AppClock(CLOCK_STOP);
    }
  } else if (windowed != wasWindowed) {
    if (FAILED(ToggleFullscreen())) {
      Logger::Info("ToggleFullscreen failed");
      ReportError(APPERR_RESETFAILED, MSGERR_APPMUSTEXIT);
      return E_FAIL;
    }
  }
  return S_OK;
}

HRESULT D3DApplication::SwitchToWindowed() {
  if (windowed) return S_OK;
  if (!PickWindowedSettings(false, false)) return E_FAIL;
  windowed = true;
  active = false;
  Cleanup3DEnvironment();
  HRESULT hr = Initialize3DEnvironment();
  if (FAILED(hr)) {
    Logger::Info("Initialize3DEnvironment failed");
    return ReportError(hr, MSGERR_APPMUSTEXIT);
  }
  active = true;
  return S_OK;
}

// Undoes the two object stages in reverse order and then releases the device. Each flag is cleared
// before its hook runs, so a nested call, such as one from WM_CLOSE, does not repeat the stage.
// The desktop mode is restored even when there is no device.
HRESULT D3DApplication::Cleanup3DEnvironment() {
  if (device) {
    if (objectsRestored) {
      objectsRestored = false;
      InvalidateDeviceObjects();
    }
    if (objectsInited) {
      objectsInited = false;
      DeleteDeviceObjects();
    }
    // A count other than 0 means that something still holds a reference to the device, so it was
    // not destroyed.
    if (ReleaseD3D(device) != 0) {
      Logger::Info("Cleanup3DEnvironment failed");
      ReportError(APPERR_NONZEROREFCOUNT, MSGERR_APPMUSTEXIT);
    }
  }
  if (platform::ChangeDisplaySettings(&desktopMode, 0) != DISP_CHANGE_SUCCESSFUL)
    Logger::Error("Could not restore desktop display mode");
  return S_OK;
}

const char* D3DApplication::ErrorText(HRESULT code) {
  // HRESULT is signed and failure codes are negative; the cast lets them match the unsigned
  // labels.
  switch (static_cast<uint32_t>(code)) {
    case 0x80070002u:
    case 0x8200000Bu: return "Could not load required media.";
    case 0x8007000Eu: return "Not enough memory.";
    case 0x82000001u: return "Could not initialize Direct3D.";
    case 0x82000003u: return "Could not find any compatible Direct3D devices.";
    case 0x82000004u:
      return "Application cannot run in a desktop window with the current display settings. Please change your "
             "desktop settings to a 16- or 32-bit display mode and re-run application.";
    case 0x82000005u: return "No hardware-accelerated Direct3D devices were found.";
    case 0x82000006u: return "Application requires functionality that is not available on your hardware accelerator.";
    case 0x82000007u: return "Your Direct3D hardware accelerator cannot render into a window.";
    case 0x82000008u:
      return "Your Direct3D hardware accelerator cannotrender into a window with the currentdesktop display "
             "settings.";
    case 0x82000009u:
      return "Application requires functionality that is not available on your Direct3D hardware accelerator with "
             "the current desktop display settings.";
    case 0x8200000Au:
      return "A D3D object has a non-zero reference count (meaning things were not properly cleaned up.";
    case 0x8200000Cu: return "Could not reset the Direct3D device.";
    case 0x8200000Du:
      return "Nothing will be rendered. The reference rendering device was selected, but your computer only has a "
             "reduced-functionality reference device installed.  Install the DirectX SDK to get the full reference "
             "device.";
    case 0x8876017Cu: return "Not enough video memory.";
    case 0x88760827u: return "A serious problem occured inside the display driver.";
    default: return "Generic application error. Enable debug output for detailed information.";
  }
}

// Logs the text and, for a fatal kind, asks the window to close. It returns the code unchanged so
// that callers can report and return in one statement.
HRESULT D3DApplication::ReportError(HRESULT code, int kind) {
  // After the first fatal report, later ones are silent. Clean-up during the close may report
  // again, and callers may report an error that the failed method has already reported.
  if (fatalReported_) return code;
  if (code == D3DERR_DRIVERINTERNALERROR) kind = MSGERR_APPMUSTEXIT;
  Logger::Error("%s", ErrorText(code));
  if (kind == MSGERR_APPMUSTEXIT) {
    fatalReported_ = true;
    Logger::Error("Application will now exit.");
    // SendMessage waits for the handler, and the handler ends the process unless the exit query
    // refuses, so callers normally do not continue past this. Without a window the error is only
    // logged and returned.
    if (window) platform::SendMessage(window, WM_CLOSE, 0, 0);
  } else if (kind == MSGWARN_SWITCHEDTOREF) {
    Logger::Warning(
        "Switching to the reference rasterizer, a software device that implementsthe entire Direct3D feature set, "
        "but runs very slowly.");
  }
  return code;
}

// Messages that leave the switch go on to the default procedure; a direct return replaces that
// handling. The active flag is lowered during menu, sizing and device changes.
LRESULT D3DApplication::MsgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
      if (active && device) {
        POINT p;
        platform::GetCursorPos(&p);
        // SetCursorPosition takes screen coordinates for a windowed device but back buffer
        // coordinates in full screen.
        if (!windowed) platform::ScreenToClient(window, &p);
        device->SetCursorPosition(p.x, p.y, 0);
      }
      break;
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE: active = false; break;
    case WM_EXITMENULOOP: active = true; break;
    case WM_EXITSIZEMOVE:
      active = true;
      CheckClientSizeChange();
      break;
    case WM_POWERBROADCAST:
      if (wParam == PBT_APMQUERYSUSPEND || wParam == PBT_APMRESUMESUSPEND) return TRUE;
      break;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of this value internally, so they must be masked off before
      // comparing. Returning 0 for SC_KEYMENU keeps the Alt key from opening the menu, and the
      // cases below block moving and sizing in full screen.
      switch (wParam & 0xFFF0) {
        case SC_KEYMENU: return 0;
        case SC_MOVE:
        case SC_SIZE:
        case SC_MAXIMIZE:
        case SC_MONITORPOWER:
          if (!windowed) return 1;
          break;
        default: break;
      }
      break;
    case WM_GETMINMAXINFO:
      if (lParam) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = 100;
        info->ptMinTrackSize.y = 100;
      }
      break;
    case WM_NCHITTEST:
      // Treating every point as client area leaves no border or caption to grab in full screen.
      if (!windowed) return HTCLIENT;
      break;
    case WM_SETCURSOR:
      if (active && !windowed) {
        // The Windows cursor is hidden in favour of the device's own; returning TRUE keeps the
        // default procedure from setting the class cursor again.
        platform::SetCursor(nullptr);
        if (showCursorWhenFullscreen && device) device->ShowCursor(TRUE);
        return TRUE;
      }
      break;
    case WM_SIZE:
      // Recorded only while windowed, so the full-screen style never replaces the one to return
      // to.
      if (windowed) windowStyle = static_cast<DWORD>(platform::GetWindowLongPtr(hWnd, GWL_STYLE));
      if (wParam == SIZE_MINIMIZED) {
        if (clipCursorWhenFullscreen && !windowed) platform::ClipCursor(nullptr);
        active = false;
        minimized = true;
        maximized = false;
      } else if (wParam == SIZE_MAXIMIZED) {
        // A maximised window that was minimised comes back with this message, so the activity that
        // minimising switched off is resumed here as well.
        if (minimized) active = true;
        minimized = false;
        maximized = true;
        CheckClientSizeChange();
      } else if (wParam == SIZE_RESTORED) {
        if (maximized) {
          maximized = false;
          CheckClientSizeChange();
        } else if (minimized) {
          active = true;
          minimized = false;
          CheckClientSizeChange();
        }
        // Otherwise the user is dragging the frame: the device is reset at WM_EXITSIZEMOVE.
      }
      break;
    // The low word holds the activation state and is 0 for deactivation. The mask leaves out the
    // high word, which tells whether the window is minimised.
    case WM_ACTIVATE: active = (wParam & 7) != 0; break;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDM_CHANGEDEVICE:
          active = false;
          ShowDeviceDialog();
          active = true;
          return 0;
        case IDM_TOGGLEFULLSCREEN:
          active = false;
          // ToggleFullscreen has already reported a fatal error by then, so this second report
          // usually returns at once.
          if (FAILED(ToggleFullscreen())) ReportError(APPERR_RESETFAILED, MSGERR_APPMUSTEXIT);
          active = true;
          return 0;
        case IDM_TOGGLESTART:
          frameMoving = !frameMoving;
          AppClock(frameMoving ? CLOCK_START : CLOCK_STOP);
          break;
        case IDM_SINGLESTEP:
          // The first step command halts a running clock; each further one moves the halted clock
          // on by a tenth of a second.
          if (AppClockStopped())
            AppClock(CLOCK_ADVANCE);
          else
            AppClock(CLOCK_STOP);
          frameMoving = false;
          singleStep = true;
          break;
        case IDM_EXIT: platform::SendMessage(hWnd, WM_CLOSE, 0, 0); return 0;
        default: break;
      }
      break;
    case WM_CLOSE: {
      // Asked before anything is released, since a refused close must leave the application
      // usable.
      if (QueryExitHandler && QueryExitHandler()) return 1;
      RenderShutdown = true;
      // The device goes before the Direct3D object that created it, and the window last, because
      // the device still refers to it.
      Cleanup3DEnvironment();
      ReleaseD3D(d3d);
      FinalCleanup();
      HWND closing = window ? window : hWnd;
      platform::DestroyWindow(closing);
      // A close that follows a fatal report ends a failed run: the process says so.
      const int exitCode = fatalReported_ ? 1 : 0;
      platform::PostQuitMessage(exitCode);
      window = nullptr;
      // The process ends inside this handler, so a SendMessage that delivered WM_CLOSE does not
      // return to its caller and the message loop never gets to see the quit message.
      std::exit(exitCode);
    }
    default: break;
  }
  return platform::DefWindowProc(hWnd, message, wParam, lParam);
}
