// The common open- and save-file dialogs (GetOpenFileNameA, GetSaveFileNameA) with the Win32 shapes, and what a dialog hook needs of the
// dialog layer: WM_NOTIFY with the CDN_* notifications, the CDM_* requests, child-window enumeration,
// owner-drawn statics (WM_DRAWITEM with a device context that SetDIBitsToDevice draws on), and the
// executable's own path.
//
// Without a hook or a template, the dialog is zenity's or kdialog's when one is on PATH and a display is
// there (started by argument vector, never through a shell; it places itself), else the in-engine dialog.
// With a hook or a template the in-engine dialog always shows (an outside program cannot host a preview):
// a list of the folder's entries (".." and folders first, then the files matching the chosen filter), the
// name field 1148, Load (IDOK) and Cancel, with the caller's child template beside them where its control
// 1119 says. The hook procedure runs as the child dialog's procedure: WM_INITDIALOG (lParam: the
// OPENFILENAMEA), then CDN_INITDONE, CDN_SELCHANGE when an entry is picked, CDN_FOLDERCHANGE when a folder
// is entered and CDN_FILEOK before a file is accepted. The dialog window may be subclassed
// (SetWindowLongPtr GWL_WNDPROC); it answers CDM_GETSPEC, CDM_GETFOLDERPATH and CDM_SETCONTROLTEXT.
// The current directory is never changed; the folder browsed is the dialog's own.
//
// The save dialog is the same dialog in save mode (zenity --save, kdialog --getsavefilename, or the
// in-engine one with a Save button): a name that does not exist yet is taken (OFN_FILEMUSTEXIST does not
// apply), a name without an extension gains lpstrDefExt, and with OFN_OVERWRITEPROMPT an existing file
// is answered only after a Yes to the MessageBox asking to replace it (zenity gets --confirm-overwrite;
// kdialog always asks on its own).
//
// Tests answer through the dialog layer's queue (Dialog.h): typing into 1148 is a text of the answer,
// picking a list entry is an answer naming the list (kFileListId) with the entry's text typed, IDOK
// presses Load. Owner-drawn pictures can be read back with GetOwnerDrawnImage.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Cursor.h"
#include "platform/win/DialogProc.h"

using UINT_PTR = uintptr_t;
using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
using HMODULE = HINSTANCE;

constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_NOTIFY = 0x004E;

struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

struct OPENFILENAMEA {
  DWORD lStructSize = 0;
  HWND hwndOwner = nullptr;
  // With OFN_ENABLETEMPLATEHANDLE: the child template's bytes, read as far as its header and items reach.
  HINSTANCE hInstance = nullptr;
  const char* lpstrFilter = nullptr;
  char* lpstrCustomFilter = nullptr;
  DWORD nMaxCustFilter = 0;
  DWORD nFilterIndex = 0;
  char* lpstrFile = nullptr;
  DWORD nMaxFile = 0;
  char* lpstrFileTitle = nullptr;
  DWORD nMaxFileTitle = 0;
  const char* lpstrInitialDir = nullptr;
  const char* lpstrTitle = nullptr;
  DWORD Flags = 0;
  WORD nFileOffset = 0;
  WORD nFileExtension = 0;
  const char* lpstrDefExt = nullptr;
  LPARAM lCustData = 0;
  LPOFNHOOKPROC lpfnHook = nullptr;
  const char* lpTemplateName = nullptr;
  void* pvReserved = nullptr;
  DWORD dwReserved = 0;
  DWORD FlagsEx = 0;
};
// The size a caller stores in lStructSize (the record's form with FlagsEx).
constexpr DWORD kOpenFileNameSize = 88;

struct OFNOTIFYA {
  NMHDR hdr;
  OPENFILENAMEA* lpOFN = nullptr;
  char* pszFile = nullptr;
};

struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = 0;
  UINT itemState = 0;
  HWND hwndItem = nullptr;
  HDC hDC = nullptr;
  RECT rcItem;
  UINT_PTR itemData = 0;
};

constexpr DWORD OFN_READONLY = 0x1;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_ENABLEHOOK = 0x20;
constexpr DWORD OFN_ENABLETEMPLATE = 0x40;
constexpr DWORD OFN_ENABLETEMPLATEHANDLE = 0x80;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
constexpr DWORD OFN_EXPLORER = 0x80000;
constexpr DWORD OFN_ENABLESIZING = 0x800000;
constexpr DWORD OFN_EX_NOPLACESBAR = 0x1;

constexpr UINT CDN_FIRST = 0u - 601u;
constexpr UINT CDN_INITDONE = CDN_FIRST;
constexpr UINT CDN_SELCHANGE = CDN_FIRST - 1;
constexpr UINT CDN_FOLDERCHANGE = CDN_FIRST - 2;
constexpr UINT CDN_FILEOK = CDN_FIRST - 5;
constexpr UINT CDM_FIRST = 0x0400 + 100;
constexpr UINT CDM_GETSPEC = CDM_FIRST;
constexpr UINT CDM_GETFILEPATH = CDM_FIRST + 1;
constexpr UINT CDM_GETFOLDERPATH = CDM_FIRST + 2;
constexpr UINT CDM_SETCONTROLTEXT = CDM_FIRST + 4;

constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD CBN_EDITCHANGE = 5;
constexpr DWORD CBS_SIMPLE = 0x1;
constexpr DWORD CBS_DROPDOWN = 0x2;
constexpr DWORD SS_OWNERDRAW = 0xD;
constexpr UINT ODT_STATIC = 5;
constexpr UINT ODA_DRAWENTIRE = 1;
constexpr int COLOR_BTNFACE = 15;

// Control ids of the in-engine open-file dialog.
constexpr int kFileListId = 1120;
constexpr int kFileNameId = 1148;
constexpr int kFileTypeId = 1136;
constexpr int kPlacementId = 1119;

namespace platform {

// Nonzero when a file was chosen: its full path is in lpstrFile (nFileOffset, nFileExtension set). Zero on
// Cancel, on a buffer too small for the path, and when no dialog could be shown.
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
// The same for a file to write (see above); the path chosen need not exist.
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);

// The control's id in its dialog; 0 for other windows.
int GetDlgCtrlID(HWND control);
// The window a control reports to: its dialog, or the window SetControlParent gave it; null otherwise.
HWND GetParent(HWND window);
// Makes `parent` the window a control reports to (WM_DRAWITEM goes there).
bool SetControlParent(HWND control, HWND parent);
// Calls `proc` for every control of a shown dialog until it answers FALSE.
bool EnumChildWindows(HWND dialog, WNDENUMPROC proc, LPARAM lParam);
// Marks a control to be drawn again; an owner-drawn static then gets WM_DRAWITEM at the dialog's next
// turn.
bool InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// COLOR_BTNFACE: the dialog layer's face colour, as 0x00BBGGRR; 0 for other indices.
DWORD GetSysColor(int index);
// Copies rows of a DIB onto a device context given with WM_DRAWITEM: 24- and 32-bit BI_RGB blocks, rows
// bottom up for a positive height; `start` and `lines` count rows from the bottom. Returns the rows copied.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT start,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// The full path of the running executable (module null), cut to size - 1 characters; its length.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);

// The picture an owner-drawn control drew last: width x height, 0xAARRGGBB, rows top down.
bool GetOwnerDrawnImage(HWND control, int* width, int* height, std::vector<uint32_t>* argb);

// The argument vector that starts "zenity" or "kdialog" as the open-file chooser for the caller's title
// and filters in `folder` (empty for another program).
std::vector<std::string> OpenFileChooserArgv(const std::string& program, const OPENFILENAMEA& ofn,
                                             const std::string& folder);
// The same for the save-file chooser (with the overwrite question when the flags ask for it).
std::vector<std::string> SaveFileChooserArgv(const std::string& program, const OPENFILENAMEA& ofn,
                                             const std::string& folder);

// Runs a program by argument vector and collects what it writes on standard output; the exit code, or -1
// when it cannot be started.
int RunProcessForOutput(const std::vector<std::string>& argv, std::string* output);

}  // namespace platform
