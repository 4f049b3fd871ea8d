// Modal dialogs run by a dialog procedure, with the Win32 shapes: DialogBoxIndirectParam, EndDialog, the
// dialog's controls as windows (GetDlgItem, SendDlgItemMessage, EnableWindow), drop-down combo boxes
// (CB_* messages, CBN_SELCHANGE), check boxes and radio buttons (BM_* messages, BN_CLICKED). Messages
// posted to the dialog (PostMessage) reach its procedure while it shows, as a modal loop delivers them.
//
// The dialog is shown by DialogBoxIndirect (Dialog.h), so it draws, answers tests and runs without a window
// system as every dialog of that layer does. There a combo box, a check box and a radio button each show as
// a button: a combo box as its selected text with a drop-down mark, a press opening the list as a small
// dialog of its own (one button per entry); a check box or radio button as its label after a mark that
// shows its state, a press toggling (check box) or choosing (radio button) it as a click does.
//
// Tests drive these controls through the answer queue of Dialog.h: an answer naming a combo box chooses
// the entry whose text the answer types into it (or, typing nothing, opens the list, which takes the next
// answer: the id of the entry's button, kFirstListEntryId + its index); an answer naming a check box or
// radio button clicks it.
//
// Dialogs are shown and driven on one thread; their handles are valid on that thread while they show.
#pragma once
#include <cstdint>

#include "platform/win/Window.h"

using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Combo box messages, results and notifications.
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr WORD CBN_SELCHANGE = 1;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
// Button messages, states, notifications and styles.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr WORD BN_CLICKED = 0;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;

namespace platform {

// Buttons of an opened combo-box list: the entry of index i has id kFirstListEntryId + i.
constexpr int kFirstListEntryId = 100;

// Shows the dialog described by the template and runs it until its procedure calls EndDialog; returns the
// value given to EndDialog, or -1 when the template cannot be read. The procedure receives WM_INITDIALOG
// (lParam: initParam) before the dialog shows and WM_COMMAND for every press, click, list choice, Enter
// (IDOK) and Esc or close box (IDCANCEL). A dialog whose procedure never ends it answers IDCANCEL when
// it is closed without a window system.
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const void* dialogTemplate, size_t size, HWND parent, DLGPROC proc,
                               LPARAM initParam);
// False for a handle that is not a dialog being shown.
bool EndDialog(HWND dialog, INT_PTR result);
// A timer of a shown dialog: WM_TIMER (wParam the id) reaches its procedure from the dialog's idle call once
// `milliseconds` have passed since it was set or last ticked. Setting an id again restarts it. False for a
// handle that is not a dialog being shown (and, for KillTimer, an id not set).
bool SetTimer(HWND dialog, UINT_PTR id, UINT milliseconds);
bool KillTimer(HWND dialog, UINT_PTR id);

// The control of a shown dialog with that id; null when there is none.
HWND GetDlgItem(HWND dialog, int id);
// Gives a control of a shown dialog the keys: called while the dialog handles WM_INITDIALOG, it is the
// control that has them when the dialog shows. False for a handle that is not such a control.
bool SetFocus(HWND control);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// A control of a shown dialog; returns whether it was disabled before (false for other handles).
bool EnableWindow(HWND control, bool enable);
bool IsWindowEnabled(HWND control);

bool CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and clears every other check box and radio button whose id lies in [first, last].
bool CheckRadioButton(HWND dialog, int first, int last, int check);

}  // namespace platform
