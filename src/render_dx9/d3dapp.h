// D3DApplication: everything between the window system and the Direct3D device. The render window and its
// window procedure, the Direct3D object, the device, the present parameters, the chosen device settings, and
// the recovery from lost devices, window resizing and full-screen switches.
//
// It has no frame loop: the application's main loop and the render system (which derives from it and
// overrides the scene hooks: device objects, message handling) drive it. There is one instance; its
// constructor makes it the target of D3DWindowProc.
//
// Device object life cycle, as the hooks see it: InitDeviceObjects once per created device, then
// RestoreDeviceObjects; around every Reset, InvalidateDeviceObjects then RestoreDeviceObjects; at clean-up
// InvalidateDeviceObjects then DeleteDeviceObjects. objectsInited / objectsRestored make each of Invalidate
// and Delete run once per Restore and Init.
#pragma once
#include <cstdint>

#include "render_dx9/d3denum.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/Display.h"
#include "platform/win/Window.h"

// Application result codes (ReportError).
constexpr HRESULT APPERR_NODIRECT3D = static_cast<HRESULT>(0x82000001u);
constexpr HRESULT APPERR_NOCOMPATIBLEDEVICES = static_cast<HRESULT>(0x82000003u);
constexpr HRESULT APPERR_NOWINDOWABLEDEVICES = static_cast<HRESULT>(0x82000004u);
constexpr HRESULT APPERR_NOHARDWAREDEVICE = static_cast<HRESULT>(0x82000005u);
constexpr HRESULT APPERR_HALNOTCOMPATIBLE = static_cast<HRESULT>(0x82000006u);
constexpr HRESULT APPERR_NOWINDOWEDHAL = static_cast<HRESULT>(0x82000007u);
constexpr HRESULT APPERR_NODESKTOPHAL = static_cast<HRESULT>(0x82000008u);
constexpr HRESULT APPERR_NOHALTHISMODE = static_cast<HRESULT>(0x82000009u);
constexpr HRESULT APPERR_NONZEROREFCOUNT = static_cast<HRESULT>(0x8200000Au);
constexpr HRESULT APPERR_MEDIANOTFOUND = static_cast<HRESULT>(0x8200000Bu);
constexpr HRESULT APPERR_RESETFAILED = static_cast<HRESULT>(0x8200000Cu);
constexpr HRESULT APPERR_NULLREFDEVICE = static_cast<HRESULT>(0x8200000Du);
// The file was not found (a Win32 result).
constexpr HRESULT APPERR_FILENOTFOUND = static_cast<HRESULT>(0x80070002u);

// ReportError kinds.
constexpr int MSG_NONE = 0;
constexpr int MSGERR_APPMUSTEXIT = 1;
constexpr int MSGWARN_SWITCHEDTOREF = 2;

// Window commands of the render window.
constexpr WPARAM IDM_CHANGEDEVICE = 40002;
constexpr WPARAM IDM_TOGGLEFULLSCREEN = 40003;
constexpr WPARAM IDM_TOGGLESTART = 40004;
constexpr WPARAM IDM_SINGLESTEP = 40005;
constexpr WPARAM IDM_EXIT = 40006;

// Set to 1 after every successful Reset3DEnvironment; the painting tool's frame routine reads and clears it
// and lays out its views again.
extern uint8_t DeviceResetFlag;  // library-private
// Set when the render window closes and by the render system's destructor: from then on nothing touches
// the device.
extern bool RenderShutdown;

// The application clock. Commands: reset, start, stop, advance (a tenth of a second while stopped),
// absolute time, application time, elapsed time since the last elapsed-time read. Seconds; -1 for an
// unknown command, 0 for stop and advance.
enum AppClockCommand : int {
  CLOCK_RESET = 0,
  CLOCK_START = 1,
  CLOCK_STOP = 2,
  CLOCK_ADVANCE = 3,
  CLOCK_GETABSOLUTETIME = 4,
  CLOCK_GETAPPTIME = 5,
  CLOCK_GETELAPSEDTIME = 6,
};
float AppClock(int command);
// Whether the clock is stopped.
bool AppClockStopped();

// The window procedure of the render window: passes the message to a window procedure kept from an adopted
// window first (its result ignored), then answers the application's MsgProc.
LRESULT D3DWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The enumeration's confirm callback: whether the application's ConfirmDevice accepts the behaviour flags
// of the kind.
bool ConfirmDeviceCallback(const D3DCAPS9* caps, VertexProcessingKind kind, D3DFORMAT adapterFormat,
                           D3DFORMAT backBufferFormat);

// "window.txt": the render window's rectangle as four integers (left top right bottom, screen pixels). Its
// path is fixed at start-up in the directory the process started in, so later changes of the current
// directory neither lose nor move it; the options save writes the same file.
const char* WindowRectFilePath();
// The rectangle for a new window: (0, 0, width, height) unless the file holds four numbers; then left and
// top at least 0, right at most width, bottom at most height, and an empty result falls back to
// (0, 0, width, height).
RECT ReadWindowRectFile(const char* path, int creationWidth, int creationHeight);

// Asked when the render window receives WM_CLOSE: true refuses the exit (the window stays). Null lets the
// window close. The application shell installs its handler.
extern bool (*QueryExitHandler)();

class D3DApplication;
// The device settings dialog: shows the choice over `settings` (a copy) and answers true when the user
// accepted it, with the choice in `settings`. Null: no dialog is available and the change is cancelled.
using DeviceSettingsDialogFunc = bool (*)(D3DApplication* app, HWND window, DeviceEnumeration* enumeration,
                                          DeviceSettings* settings);
extern DeviceSettingsDialogFunc DeviceSettingsDialogHandler;

class D3DApplication {
 public:
  D3DApplication();
  D3DApplication(const D3DApplication&) = delete;
  D3DApplication& operator=(const D3DApplication&) = delete;

  // ---- Overridable operations, in this order ----
  virtual void BuildPresentParams();
  virtual HRESULT AdjustWindowForChange();
  virtual void UpdateStats();
  // Accepts every device in the base.
  virtual HRESULT ConfirmDevice(const D3DCAPS9* caps, DWORD behaviorFlags, D3DFORMAT adapterFormat,
                                D3DFORMAT backBufferFormat);
  virtual HRESULT OneTimeSceneInit();
  virtual HRESULT InitDeviceObjects();
  virtual HRESULT RestoreDeviceObjects();
  virtual HRESULT InvalidateDeviceObjects();
  virtual HRESULT DeleteDeviceObjects();
  virtual HRESULT FinalCleanup();
  // Creates Direct3D, enumerates, adopts `window` or creates the render window, chooses the settings and
  // creates the device. Failures are reported as fatal and returned.
  virtual HRESULT Create(HINSTANCE instance, HWND window);
  virtual LRESULT MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  virtual ~D3DApplication();

  HRESULT Initialize3DEnvironment();
  HRESULT Reset3DEnvironment();
  HRESULT Cleanup3DEnvironment();
  HRESULT ToggleFullscreen();
  HRESULT ChooseInitialD3DSettings();
  HRESULT CheckClientSizeChange();
  HRESULT SwitchToWindowed();
  HRESULT ShowDeviceDialog();
  // Logs the text of the code (and, for a fatal kind, closes the window); returns the code unchanged. After
  // the first fatal report nothing more is reported.
  HRESULT ReportError(HRESULT code, int kind);

  // Choice of a windowed or full-screen configuration from the enumeration; false when nothing qualifies.
  bool PickWindowedSettings(bool requireHAL, bool requireREF);
  bool PickFullscreenSettings(bool requireHAL, bool requireREF);

  // The one instance (null before it is constructed and after it is destroyed).
  static D3DApplication* Instance();

  // ---- State ----
  DeviceEnumeration enumeration;
  DeviceSettings settings;
  bool windowed = true;
  bool active = false;
  bool deviceLost = false;
  bool minimized = false;
  bool maximized = false;
  bool ignoreSizeChange = false;
  bool objectsInited = false;
  bool objectsRestored = false;
  bool frameMoving = true;
  bool singleStep = false;
  D3DPRESENT_PARAMETERS presentParams;
  HWND window = nullptr;
  HWND focusWindow = nullptr;
  HMENU savedMenu = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  D3DCAPS9 caps;
  D3DSURFACE_DESC backBufferDesc;
  DWORD createFlags = 0;
  DWORD windowStyle = 0;
  RECT windowBounds;
  RECT clientRect;
  DEVMODEA desktopMode;
  WNDPROC previousWndProc = nullptr;
  float time = 0.0f;
  float elapsedTime = 0.0f;
  float framesPerSecond = 0.0f;
  char deviceStats[90] = {};
  char frameStats[90] = {};
  const char* title = "Morvane";
  int creationWidth = 640;
  int creationHeight = 480;
  bool showCursorWhenFullscreen = false;
  bool clipCursorWhenFullscreen = true;
  bool startFullscreen = false;
  bool multithreaded = false;
  bool allowDialogBoxMode = false;

 protected:
  // Moves the window to windowBounds and shows it (after a switch to windowed mode).
  void PlaceWindow();
  // Cursor steps shared by device creation and reset: the device cursor while full screen and the clip.
  void SetUpCursor();
  // The message texts of ReportError.
  static const char* ErrorText(HRESULT code);

  bool fatalReported_ = false;
  float lastStatsTime_ = 0.0f;
  DWORD statsFrames_ = 0;
};
