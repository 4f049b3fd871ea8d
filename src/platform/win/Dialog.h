// Windows and dialogs with the Win32 shapes the code is written against.
//
// Window handles: every window of the layer is known here with its procedure, its screen rectangle and its
// styles, so the Win32 queries below answer for it. The window layer adds its windows (AddWindow), reports
// their moves (UpdateWindowRect) and delivers the messages it translates with SendMessage, which calls the
// window's current procedure (a procedure replaced through SetWindowLongPtr(GWL_WNDPROC) passes on with
// CallWindowProc). Client areas are the whole window: the desktop draws frames and title bars outside.
//
// Dialogs: DialogBoxIndirect shows a modal dialog described by an in-memory Win32 dialog template
// (DLGTEMPLATE and DLGITEMTEMPLATE items; static texts, push buttons, edit fields, a status bar) as a small
// window of its own, with its texts drawn in an installed face found by name. The caller's hooks stand in
// for a dialog procedure: layout after every resize, commands from buttons and keys, a periodic idle call.
// Without a window system the texts go to stderr and the default button answers. Tests queue answers (or
// install an answerer); a queued answer is taken before anything is shown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win/KeyState.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Types.h"

struct HWND__;
using HWND = HWND__*;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
// Dialog styles.
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CENTER = 0x0800;
// Control styles.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_NUMBER = 0x2000;

// Messages and their parameters.
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_SIZING = 0x0214;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr int WHEEL_DELTA = 120;
// WM_SIZING edges.
constexpr int WMSZ_LEFT = 1;
constexpr int WMSZ_RIGHT = 2;
constexpr int WMSZ_TOP = 3;
constexpr int WMSZ_TOPLEFT = 4;
constexpr int WMSZ_TOPRIGHT = 5;
constexpr int WMSZ_BOTTOM = 6;
constexpr int WMSZ_BOTTOMLEFT = 7;
constexpr int WMSZ_BOTTOMRIGHT = 8;

constexpr int GWL_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_MOUSEWHEELPRESENT = 75;

// Predefined control classes by atom, as dialog templates may name them.
constexpr WORD DLG_CLASS_BUTTON = 0x0080;
constexpr WORD DLG_CLASS_EDIT = 0x0081;
constexpr WORD DLG_CLASS_STATIC = 0x0082;

namespace platform {

// ---- Window handles ----

struct WindowDesc {
  WNDPROC proc = nullptr;
  RECT rect;  // screen pixels
  DWORD style = 0;
  DWORD exStyle = 0;
  // Applies a move or resize asked for through SetWindowPos (the new screen rectangle); may be empty.
  std::function<void(const RECT&)> apply;
};

HWND AddWindow(const WindowDesc& desc);
void RemoveWindow(HWND window);
// The window's new screen rectangle, after the user or the desktop moved or resized it.
void UpdateWindowRect(HWND window, const RECT& rect);

bool IsWindow(HWND window);
// GWL_WNDPROC, GWL_STYLE, GWL_EXSTYLE; 0 for an unknown window or index.
LONG_PTR GetWindowLongPtr(HWND window, int index);
// Returns the previous value; 0 for an unknown window or index.
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);
LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's current procedure; 0 for an unknown window.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool GetWindowRect(HWND window, RECT* rect);
bool GetClientRect(HWND window, RECT* rect);
bool ScreenToClient(HWND window, POINT* point);
// SWP_NOSIZE / SWP_NOMOVE keep the size / position; the z order is the desktop's.
bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// The window rectangle for a client rectangle: the same, since frames lie outside our windows.
bool AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
// SM_CXSCREEN / SM_CYSCREEN: the primary display in pixels (0 without a display); SM_MOUSEPRESENT,
// SM_MOUSEWHEELPRESENT: 1 or 0 (KeyState's mouse presence).
int GetSystemMetrics(int index);

// ---- Dialogs ----

// A window icon: width x height pixels, 0xAARRGGBB, rows top down.
struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
};

// The controls of a shown dialog, for the hooks (control ids as in the template; pixels of the client area).
class DialogControls {
 public:
  virtual ~DialogControls() = default;
  virtual bool GetRect(int id, RECT* rect) const = 0;
  virtual void MoveControl(int id, int x, int y, int width, int height) = 0;
  virtual std::string GetText(int id) const = 0;
  virtual void SetText(int id, const std::string& text) = 0;
  // Scrolls a multiline edit to its last line and puts the caret after its last character.
  virtual void ScrollToEnd(int id) = 0;
  virtual void Enable(int id, bool enabled) = 0;
  virtual bool IsEnabled(int id) const = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void GetClientSize(int* width, int* height) const = 0;
  // A picture shown in a static control in place of its text: width x height, 0xAARRGGBB, rows top down.
  virtual void SetImage(int /*id*/, int /*width*/, int /*height*/, const std::vector<uint32_t>& /*argb*/) {}
  // The control that takes the keys when the dialog shows (else the first one Tab reaches).
  virtual void SetFocus(int /*id*/) {}
};

struct DialogOptions {
  std::string title;                // replaces the template's title when not empty
  std::map<int, std::string> texts;  // control texts set before the dialog shows
  std::vector<int> disabled;        // controls that start disabled
  int defaultId = 0;                // the button Enter presses and a run without a window system answers
  int minClientWidth = 0;           // the window cannot be made smaller than this client area
  int minClientHeight = 0;
  std::vector<int> fixedPitch;      // controls drawn in the fixed-pitch face
  struct Colors {
    uint32_t text = 0x000000;  // 0xRRGGBB
    uint32_t back = 0xFFFFFF;
  };
  std::map<int, Colors> colors;     // read-only edits and statics with their own colours
  const IconImage* icon = nullptr;
  // After the dialog is laid out from the template and after every resize: the client size in pixels.
  std::function<void(DialogControls&, int width, int height)> layout;
  // The screen position of the window's top-left corner, asked once as the window opens; false (or no hook)
  // centres it on the desktop.
  std::function<bool(int* x, int* y)> place;
  // A button press, Enter (the default id, else IDOK), Esc or the close box (IDCANCEL). True ends the
  // dialog with that id; without this hook every command ends it.
  std::function<bool(DialogControls&, int id)> command;
  // About every 10 ms while the dialog shows. True ends the dialog with IDCANCEL.
  std::function<bool(DialogControls&)> idle;
  // The left button pressed (0x0201, WM_LBUTTONDOWN) or released (0x0202) and the pointer moved (0x0200)
  // in the dialog's window, at client pixels; may be empty.
  std::function<void(DialogControls&, UINT message, int x, int y)> mouse;
};

struct DialogResult {
  int id = -1;                       // the command that ended the dialog; -1 when it could not be shown
  std::map<int, std::string> texts;  // the final texts of the edit controls
};

DialogResult DialogBoxIndirect(const void* dialogTemplate, size_t size, const DialogOptions& options);

// True when the bytes hold a complete template this layer can show.
bool CheckDialogTemplate(const void* dialogTemplate, size_t size);

// ---- Test hooks ----

struct ShownDialogControl {
  int id = 0;
  std::string className;  // "Button", "Edit", "Static", or the template's class name
  std::string text;
  bool enabled = true;
};
struct ShownDialog {
  std::string title;
  std::vector<ShownDialogControl> controls;
  int focus = 0;  // the control set to take the keys first; 0 for the first one Tab reaches
};
struct DialogAnswer {
  int id = IDCANCEL;
  std::map<int, std::string> texts;  // edit texts typed before the button is pressed
};

// Answers taken in order by the next dialogs (one per command; an id of a disabled control is skipped as
// a click on a disabled button would be).
void QueueDialogAnswer(int id, std::map<int, std::string> texts = {});
void ClearDialogAnswers();
// True while answers are queued or an answerer is installed: dialogs then never go to outside programs.
bool DialogAnswersWaiting();
// Asked for an answer whenever the queue is empty, with the dialog as it shows at that moment; null
// removes it. It runs on the thread that shows the dialog.
using DialogAnswerer = std::function<DialogAnswer(const ShownDialog&)>;
void SetDialogAnswerer(DialogAnswerer answerer);
// Every dialog shown since the last call, as it first showed, oldest first; the record is emptied.
std::vector<ShownDialog> TakeShownDialogs();

}  // namespace platform
