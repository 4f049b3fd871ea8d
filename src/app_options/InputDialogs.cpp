/*
 * Runs three modal dialogs: two built from templates in memory and the system colour chooser. Each
 * entry function puts its input into file-level state, blocks until the dialog ends, and reads the
 * outcome back; the dialog procedures and the hook work on that same state. A dialog must
 * therefore not be opened again while one of its kind is up. Control texts pass through
 * SetControlText and GetControlText, which convert between the two character sets, and
 * ColorDialogPosition places both the text box and the chooser.
 */
#include "app_options/InputDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "app_services/ShellFunctions.h"
#include "app_options/OptionsShell.h"
#include "engine_base/kLog.h"
#include "platform/win/CodePage.h"
#include "platform/win/ColorChooser.h"
#include "platform/win/DialogProc.h"
#include "platform/win/DialogTemplate.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "platform/win/CommonDialog.h"
#include "platform/win/Window.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/SimpleWidgets.h"

uint32_t CustomColors[16] = {};

namespace {

// The ids tie the templates to the procedures: a control must carry the same id in both.
constexpr int kTextEdit = 1028;
constexpr int kTextOk = 1024;
constexpr int kValueText = 1027;
constexpr int kValueEdit = 1026;
constexpr DWORD kToolWindow = 0x00000080;  // WS_EX_TOOLWINDOW
constexpr DWORD kWantReturn = 0x1000;      // ES_WANTRETURN

// --- Text input ---------------------------------------------------------------------------------------

struct TextState {
  int x = 0, y = 0;
  char text[256] = {};
  bool closing = false;
} g_text;

// The application's texts are Windows-1252 (the engine's fonts draw that set); the dialog's window shows
// and edits UTF-8. A character typed there that Windows-1252 lacks comes back as '?'.
void SetControlText(HWND dialog, int id, const char* text) {
  const std::string shown = platform::Cp1252ToUtf8(text ? text : "");
  platform::SendDlgItemMessage(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
}

// The control's text cut to `size` bytes with the terminator.
void GetControlText(HWND dialog, int id, char* buffer, int size) {
  // The size must be at least 1; InputValueDialog refuses smaller ones, and the text box passes
  // 256.
  buffer[0] = 0;
  // A UTF-8 character takes up to four bytes for the one it becomes here.
  std::vector<char> typed(size_t(size) * 4 + 1, 0);
  platform::SendDlgItemMessage(dialog, id, WM_GETTEXT, WPARAM(typed.size()), reinterpret_cast<LPARAM>(typed.data()));
  const std::string text = platform::Utf8ToCp1252(typed.data());
  // The cut comes after the conversion, when each character is one byte, so it cannot split a
  // character. With a size of 4, "brick" becomes "bri".
  std::snprintf(buffer, size_t(size), "%s", text.c_str());
}

void TakeText(HWND dialog) { GetControlText(dialog, kTextEdit, g_text.text, int(sizeof g_text.text)); }

// `closing` is set before the text is read, because reading sends a message and TextProc tests the
// keys on nearly every message: with Enter still down, a message arriving meanwhile would accept a
// second time.
void Accept(HWND dialog) {
  g_text.closing = true;
  TakeText(dialog);
  platform::EndDialog(dialog, 1);
}

void Decline(HWND dialog) {
  g_text.closing = true;
  platform::EndDialog(dialog, 2);
}

// The return value 1 stands for accepted and 2 for declined. The keys are polled on whatever
// message arrives, since key messages go to the control with the focus and not to the dialog
// itself.
INT_PTR TextProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetControlText(dialog, kTextEdit, g_text.text);
    RECT r;
    if (platform::GetWindowRect(dialog, &r)) {
      const int w = r.right - r.left, h = r.bottom - r.top;
      // Centring without limits is the fallback, used when there is no render window or its
      // rectangle cannot be read.
      POINT p{g_text.x - w / 2, g_text.y - h / 2};
      if (HWND owner = GetOptionsShell().RenderWindow()) {
        // Kept inside the render window: a number box at the window's right edge would otherwise put the
        // box's right part, its "ok" button, off the screen.
        RECT window;
        if (platform::GetWindowRect(owner, &window))
          p = ColorDialogPosition(POINT{g_text.x, g_text.y}, window.right - window.left, window.bottom - window.top, w, h);
        // The point is in client coordinates until here, but a popup window is moved in screen
        // coordinates.
        platform::ClientToScreen(owner, &p);
      }
      platform::MoveWindow(dialog, p.x, p.y, w, h, true);
    }
    g_text.closing = false;
    return TRUE;
  }
  if (g_text.closing) return FALSE;
  // The high bit of the key state is set while the key is down.
  if (platform::GetKeyState(VK_RETURN) & 0x8000) {
    Accept(dialog);
    return TRUE;
  }
  if (platform::GetKeyState(VK_ESCAPE) & 0x8000) {
    Decline(dialog);
    return TRUE;
  }
  switch (message) {
    case WM_KEYUP:
      if (wParam == VK_RETURN) {
        Accept(dialog);
        return TRUE;
      }
      if (wParam == VK_ESCAPE) {
        Decline(dialog);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      Decline(dialog);
      return TRUE;
    case WM_COMMAND: {
      // Notifications from the edit field arrive here as well; their id matches neither branch, so
      // they change nothing.
      const int id = LOWORD(wParam);
      if (id == kTextOk || id == IDOK) Accept(dialog);  // the "ok" button, or Enter
      else if (id == IDCANCEL) Decline(dialog);         // Escape or the close box
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// --- Value input --------------------------------------------------------------------------------------

struct ValueState {
  const char* text = "";
  const char* caption = "";
  char* buffer = nullptr;
  int size = 0;
  bool result = false;
} g_value;

// The outcome travels through g_value.result; InputValueDialog does not look at the dialog's
// return value.
INT_PTR ValueProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // The caption is the template's title (the template is built per call).
      SetControlText(dialog, kValueText, g_value.text);
      SetControlText(dialog, kValueEdit, g_value.buffer);
      // The field has the keys as the box opens (its text selected), not the OK button that comes first:
      // the value is typed without a click on the field.
      platform::SetFocus(platform::GetDlgItem(dialog, kValueEdit));
      // FALSE tells the dialog manager that the focus is already set. TRUE would let it move the
      // focus to the first tab stop, the OK button.
      return FALSE;
    case WM_CLOSE:
      g_value.result = false;
      platform::EndDialog(dialog, 2);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDOK) {
        g_value.result = true;
        // The text has to be read while the dialog and its field still exist, so before EndDialog.
        GetControlText(dialog, kValueEdit, g_value.buffer, g_value.size);
        platform::EndDialog(dialog, 1);
      } else if (id == IDCANCEL) {
        g_value.result = false;
        platform::EndDialog(dialog, 2);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Nothing in this template varies, so it is built on the first call and kept. In dialog units the
// field spans 1 to 39 and the button 40 to 56, within a width of 57.
const std::vector<uint8_t>& TextTemplate() {
  static const std::vector<uint8_t> bytes = [] {
    platform::DialogTemplateBuilder b("", WS_POPUP | WS_BORDER | WS_SYSMENU, 0, 0, 57, 15, 8, "MS Shell Dlg");
    b.AddItem(DLG_CLASS_EDIT, "", kTextEdit,
              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | kWantReturn, 1, 1, 38, 12);
    b.AddItem(DLG_CLASS_BUTTON, "ok", kTextOk, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 40, 1, 16, 12);
    return b.Bytes();
  }();
  return bytes;
}

// Built per call because the caption differs. The items' order is also the tab order. The texts
// span 7 to 136 of 143 units, and the buttons 20 to 123, which leaves equal margins left and
// right.
std::vector<uint8_t> ValueTemplate(const char* caption) {
  platform::DialogTemplateBuilder b(caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0,
                                    143, 71, 8, "MS Shell Dlg");
  b.AddItem(DLG_CLASS_BUTTON, "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 20, 50, 50, 14);
  b.AddItem(DLG_CLASS_BUTTON, "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 73, 50, 50, 14);
  b.AddItem(DLG_CLASS_STATIC, "", kValueText, WS_CHILD | WS_VISIBLE | SS_CENTER, 7, 7, 129, 20);
  b.AddItem(DLG_CLASS_EDIT, "", kValueEdit, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 30, 129,
            15);
  return b.Bytes();
}

// --- Colour dialog ------------------------------------------------------------------------------------

constexpr int kKeyB = 0x42;
constexpr UINT_PTR kReleaseTimer = 1;
// Carries the cursor point from ChooseColorAtCursor to the hook, which reads it when the dialog is
// initialised.
POINT g_cursor{};

// Runs ahead of the chooser's own handling: a nonzero return keeps a message from it, zero lets it
// through.
UINT_PTR ColorHook(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      HWND owner = GetOptionsShell().RenderWindow();
      RECT window, box;
      if (owner && platform::GetWindowRect(owner, &window) && platform::GetWindowRect(dialog, &box)) {
        POINT p = ColorDialogPosition(g_cursor, window.right - window.left, window.bottom - window.top,
                                      box.right - box.left, box.bottom - box.top);
        // The point is in the render window's client area; the dialog is placed on the screen.
        platform::ClientToScreen(owner, &p);
        platform::SetWindowPos(dialog, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      }
      // B is polled by a timer because its key-up goes to whichever field has the focus. If B is
      // already up when the dialog opens, the first tick accepts the starting colour.
      platform::SetTimer(dialog, kReleaseTimer, 10);
      return TRUE;
    }
    case WM_TIMER:
      // The chooser was opened with B held: letting go of B accepts the colour shown.
      if (wParam == kReleaseTimer && !(platform::GetKeyState(kKeyB) & 0x8000)) {
        // Stopping the timer first prevents a second tick from posting another OK. Posting the
        // command lets the chooser close by its own OK path, which fills in the result.
        platform::KillTimer(dialog, kReleaseTimer);
        platform::PostMessage(dialog, WM_COMMAND, IDOK, 0);
      }
      return FALSE;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      return wParam == kKeyB ? TRUE : FALSE;  // B belongs to the release, not to the fields
    default:
      return FALSE;
  }
}

}  // namespace

// In a window 800 wide, a dialog of 200 at cursor x = 750 starts at 650 and is pushed to 600. The
// upper limit is applied last, so a dialog of 200 in a window of 100 ends at -100. std::clamp
// would not do here, as its limits must not be reversed.
POINT ColorDialogPosition(POINT cursor, int windowWidth, int windowHeight, int width, int height) {
  int x = cursor.x - width / 2, y = cursor.y - height / 2;
  x = std::max(x, 0);
  x = std::min(x, windowWidth - width);
  y = std::max(y, 0);
  y = std::min(y, windowHeight - height);
  return POINT{x, y};
}

bool InputTextDialog(int x, int y, char* text) {
  if (!text) return false;
  g_text.x = x;
  g_text.y = y;
  std::snprintf(g_text.text, sizeof g_text.text, "%s", text);
  g_text.closing = false;
  const std::vector<uint8_t>& t = TextTemplate();
  const INT_PTR r = platform::DialogBoxIndirectParam(nullptr, t.data(), t.size(), GetOptionsShell().RenderWindow(),
                                                     &TextProc, 0);
  // A declined box and one that could not be opened both end here, with the caller's text
  // unchanged.
  if (r != 1) return false;
  // All 256 bytes are copied whatever the text's length, so a smaller caller's buffer would be
  // overrun.
  std::memcpy(text, g_text.text, sizeof g_text.text);
  return true;
}

bool InputValueDialog(const char* textKey, const char* captionKey, char* buffer, int size) {
  if (!buffer || size <= 0) return false;
  g_value.text = GetLocalText(textKey ? textKey : "");
  g_value.caption = GetLocalText(captionKey ? captionKey : "");
  g_value.buffer = buffer;
  g_value.size = size;
  // Preset so that a dialog that fails to open also answers false.
  g_value.result = false;
  // The template must outlive the modal call below, hence the local variable.
  const std::vector<uint8_t> t = ValueTemplate(platform::Cp1252ToUtf8(g_value.caption).c_str());
  platform::DialogBoxIndirectParam(nullptr, t.data(), t.size(), GetOptionsShell().RenderWindow(), &ValueProc, 0);
  return g_value.result;
}

void ChooseColorAtCursor(uint32_t* color) {
  if (!color) return;
  g_cursor = POINT{};
  GetCursorClientPos(&g_cursor);
  const uint32_t c = *color;
  // Swaps red and blue, as COLORREF keeps red in the low byte: 0xFF112233 becomes 0x00332211. The
  // reverse swap follows after the choice.
  const COLORREF start = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
  {
    // Read again at each opening; without a file the colours in memory stay. The block destroys
    // the reader before the same file is written further down.
    FileReadBinStream in("colors.dat");
    if (in.IsOpened()) {
      uint8_t bytes[64];
      // With 10 bytes read, colours 0 and 1 are filled and the third, needing 12, is left as it
      // was.
      const int32_t got = in.Read(bytes, 64);
      // A short file fills only the colours it holds whole.
      for (int i = 0; i < 16 && (i + 1) * 4 <= got; ++i)
        CustomColors[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                          uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
    }
  }
  CHOOSECOLORA cc;
  cc.lStructSize = kChooseColorSize;
  cc.hwndOwner = GetOptionsShell().RenderWindow();
  cc.rgbResult = start;
  cc.lpCustColors = reinterpret_cast<COLORREF*>(CustomColors);
  cc.lpfnHook = reinterpret_cast<void*>(&ColorHook);
  // CC_RGBINIT makes the chooser start from rgbResult. Without CC_ENABLEHOOK the hook would not
  // run, and both the placement and the release of B would be lost.
  cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK | CC_ANYCOLOR;
  if (platform::ChooseColorA(&cc)) {
    const COLORREF r = cc.rgbResult;
    *color = 0xFF000000u | (r & 0xFF) << 16 | (r & 0xFF00) | ((r >> 16) & 0xFF);
    FileWriteBinStream out("colors.dat");
    uint8_t bytes[64];
    for (int i = 0; i < 16; ++i)
      for (int k = 0; k < 4; ++k) bytes[4 * i + k] = uint8_t(CustomColors[i] >> (8 * k));
    out.Write(bytes, 64);
    // A failed write costs only the custom colours on disk; the chosen colour has already been
    // handed to the caller.
    if (!out.Close()) Logger::Warning("Unable to write colors.dat; the old file is kept");
  }
  LeftButtonDown = false;  // the button-up may have gone to the chooser
}
