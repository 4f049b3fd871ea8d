// The common colour dialog (ChooseColorA) with the Win32 shapes. COLORREF is 0x00BBGGRR.
//
// With CC_ENABLEHOOK and a hook the chooser is always the in-engine dialog, run as a dialog procedure (so
// the hook can move it, set timers and post commands to it); the hook sees every message first (lParam of
// WM_INITDIALOG: the record) and a non-zero answer swallows it.
//
// Otherwise the chooser is zenity's or kdialog's when one is on PATH, a display is there and outside choosers are
// allowed (started by argument vector, never through a shell; it places itself); otherwise the in-engine
// dialog of the dialog layer: a field for the colour as "#RRGGBB", OK and Cancel. Tests answer through the
// layer's queue (Dialog.h) with kColorFieldId typed, after SetExternalDialogsAllowed(false).
#pragma once
#include <string>
#include <vector>

#include "platform/win/Dialog.h"

using COLORREF = DWORD;

struct CHOOSECOLORA {
  DWORD lStructSize = 0;
  HWND hwndOwner = nullptr;
  HWND hInstance = nullptr;
  COLORREF rgbResult = 0;
  COLORREF* lpCustColors = nullptr;  // 16 custom colours, kept between dialogs
  DWORD Flags = 0;
  LPARAM lCustData = 0;
  void* lpfnHook = nullptr;
  const char* lpTemplateName = nullptr;
};
// The size a caller stores in lStructSize (the record's 32-bit form).
constexpr DWORD kChooseColorSize = 36;

constexpr DWORD CC_RGBINIT = 0x1;
constexpr DWORD CC_FULLOPEN = 0x2;
constexpr DWORD CC_ENABLEHOOK = 0x10;
constexpr DWORD CC_ANYCOLOR = 0x100;
using LPCCHOOKPROC = uintptr_t (*)(HWND, UINT, WPARAM, LPARAM);

namespace platform {

constexpr int kColorFieldId = 1001;

// True when a colour was confirmed; it is then in rgbResult. With CC_RGBINIT the chooser starts at
// rgbResult.
BOOL ChooseColorA(CHOOSECOLORA* cc);

// Outside choosers (zenity, kdialog) on or off for the whole process; on by default.
void SetExternalDialogsAllowed(bool allowed);
bool ExternalDialogsAllowed();

// The argument vector that starts the named outside chooser ("zenity" or "kdialog") at a colour.
std::vector<std::string> ColorChooserArgs(const std::string& program, COLORREF start);
// Reads "#RRGGBB", "rgb(r,g,b)" or "rgba(r,g,b,a)" (what the choosers print); false for anything else.
bool ParseChosenColor(const std::string& text, COLORREF* out);

}  // namespace platform
