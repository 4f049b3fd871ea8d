#include "platform/win/DialogProc.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "platform/font/FaceLoader.h"
#include "platform/win/CommonDialog.h"
#include "platform/win/DialogModel.h"
#include "platform/win/DialogTemplate.h"
#include "platform/win/Time.h"

namespace platform {

namespace {

enum class Kind { Push, Combo, Check, Radio, EditCombo, OwnerDraw, Other };

struct Entry {
  std::string text;
  LPARAM data = 0;
};

struct Item {
  int id = 0;
  Kind kind = Kind::Other;
  bool automatic = false;  // a click changes the check by itself
  bool group = false;      // WS_GROUP: the first control of a group
  std::string label;       // a button's text
  std::string listTitle;   // a combo box's label, the title of its opened list
  HWND hwnd = nullptr;
  bool enabled = true;
  std::vector<Entry> entries;
  int selected = -1;
  UINT check = BST_UNCHECKED;
  HWND parent = nullptr;  // where the control reports, when not its dialog
  std::string edited;     // an editable combo box's text as last notified
  bool redraw = false;    // an owner-drawn static waits for WM_DRAWITEM
  int imageWidth = 0, imageHeight = 0;
  std::vector<uint32_t> image;  // what an owner-drawn static drew last
};

struct ShownDialogState {
  HWND hwnd = nullptr;
  DLGPROC proc = nullptr;
  LPARAM initParam = 0;
  std::vector<Item> items;
  int pointSize = 0;
  std::string face;
  bool initialised = false;
  RECT start{};  // where the window layer would put the dialog: centred on the desktop
  bool ended = false;
  INT_PTR result = 0;
  DialogControls* controls = nullptr;  // the shown controls while the layer runs the dialog
  struct Timer {
    UINT_PTR id;
    DWORD period, last;
  };
  std::vector<Timer> timers;  // SetTimer's, ticking in the idle call
};

// The dialogs being shown on this thread, innermost last.
thread_local std::vector<ShownDialogState*> g_dialogs;

// Posted messages taken in one go before the dialog gets to draw and answer again.
constexpr int kMaxDeliveries = 100000;
// Rows of buttons in one column of an opened combo-box list.
constexpr int kListRows = 16;

// The screen rectangle of a dialog of this client size as the window layer shows it, centred on the first
// display; at the origin when no display is open (a dialog answered without a window system).
RECT CentredOnDesktop(int width, int height) {
  int x = 0, y = 0;
  SDL_DisplayMode mode;
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    x = std::max(0, (mode.w - width) / 2);
    y = std::max(0, (mode.h - height) / 2);
  }
  return RECT{x, y, x + width, y + height};
}

ShownDialogState* DialogOf(HWND window) {
  for (ShownDialogState* d : g_dialogs)
    if (d->hwnd == window) return d;
  return nullptr;
}

Item* ItemOf(HWND window) {
  if (!window) return nullptr;
  for (ShownDialogState* d : g_dialogs)
    for (Item& item : d->items)
      if (item.hwnd == window) return &item;
  return nullptr;
}

Item* ItemById(ShownDialogState& d, int id) {
  for (Item& item : d.items)
    if (item.id == id) return &item;
  return nullptr;
}

bool SameClass(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void Classify(const dialog_detail::TemplateItem& t, Item* item) {
  item->kind = Kind::Other;
  if (SameClass(t.className, "ComboBox")) {
    // A combo box with an edit part types like an edit field.
    const DWORD type = t.style & 0x3;
    item->kind = type == CBS_SIMPLE || type == CBS_DROPDOWN ? Kind::EditCombo : Kind::Combo;
  } else if (SameClass(t.className, "Static") && (t.style & 0x1F) == SS_OWNERDRAW) {
    item->kind = Kind::OwnerDraw;
  } else if (SameClass(t.className, "Button")) {
    switch (t.style & 0xF) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON: item->kind = Kind::Push; break;
      case BS_CHECKBOX:
      case 0x5:  // three-state
        item->kind = Kind::Check;
        break;
      case BS_AUTOCHECKBOX:
      case 0x6:  // automatic three-state
        item->kind = Kind::Check;
        item->automatic = true;
        break;
      case BS_RADIOBUTTON: item->kind = Kind::Radio; break;
      case BS_AUTORADIOBUTTON:
        item->kind = Kind::Radio;
        item->automatic = true;
        break;
      default: break;  // group boxes and owner-drawn buttons show as they are
    }
  }
}

// A label without its mnemonic marks and closing colon: the title of an opened list.
std::string PlainLabel(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  while (!out.empty() && (out.back() == ':' || out.back() == ' ')) out.pop_back();
  return out;
}

// A text shown on a button as it stands: '&' would mark a mnemonic.
std::string Literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    if (c == '&') out.push_back('&');
  }
  return out;
}

// What the button standing for a control shows.
std::string ShownText(const Item& item) {
  switch (item.kind) {
    case Kind::Combo: {
      const bool any = item.selected >= 0 && item.selected < static_cast<int>(item.entries.size());
      return (any ? Literal(item.entries[static_cast<size_t>(item.selected)].text) + " " : std::string()) +
             "\u25BE";
    }
    case Kind::Check: return (item.check == BST_CHECKED ? "\u2612 " : "\u2610 ") + item.label;
    case Kind::Radio: return (item.check == BST_CHECKED ? "\u25C9 " : "\u25CB ") + item.label;
    default: return item.label;
  }
}

bool ShownAsButton(const Item& item) {
  return item.kind == Kind::Combo || item.kind == Kind::Check || item.kind == Kind::Radio;
}

void Sync(ShownDialogState& d, DialogControls& c) {
  for (const Item& item : d.items) {
    if (ShownAsButton(item)) {
      const std::string text = ShownText(item);
      if (c.GetText(item.id) != text) c.SetText(item.id, text);
    }
    c.Enable(item.id, item.enabled);
  }
}

void Notify(ShownDialogState& d, int id, WORD code, HWND control) {
  SendMessage(d.hwnd, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

// An owner-drawn static's device context: the control's pixels, 0xAARRGGBB, rows top down.
struct ItemDc {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
thread_local std::vector<ItemDc*> g_itemDcs;

// Typed text of editable combo boxes becomes CBN_EDITCHANGE; owner-drawn statics that were invalidated
// get WM_DRAWITEM (sent to the window the control reports to) and their picture is kept and shown.
void EditsAndDrawings(ShownDialogState& d, DialogControls& c) {
  // Controls answer GetWindowRect with their place on the screen: the dialog's origin plus their client
  // rectangle.
  RECT origin;
  if (!GetWindowRect(d.hwnd, &origin)) origin = RECT{};
  for (const Item& item : d.items) {
    RECT r;
    if (c.GetRect(item.id, &r))
      UpdateWindowRect(item.hwnd, RECT{r.left + origin.left, r.top + origin.top, r.right + origin.left,
                                       r.bottom + origin.top});
  }
  for (size_t i = 0; i < d.items.size() && !d.ended; ++i) {
    if (d.items[i].kind != Kind::EditCombo) continue;
    const std::string text = c.GetText(d.items[i].id);
    if (text == d.items[i].edited) continue;
    d.items[i].edited = text;
    Notify(d, d.items[i].id, CBN_EDITCHANGE, d.items[i].hwnd);
  }
  for (size_t i = 0; i < d.items.size() && !d.ended; ++i) {
    if (d.items[i].kind != Kind::OwnerDraw || !d.items[i].redraw) continue;
    d.items[i].redraw = false;
    RECT r;
    if (!c.GetRect(d.items[i].id, &r) || r.right <= r.left || r.bottom <= r.top) continue;
    ItemDc dc;
    dc.width = r.right - r.left;
    dc.height = r.bottom - r.top;
    dc.pixels.assign(static_cast<size_t>(dc.width) * dc.height, 0xFF000000);
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_STATIC;
    dis.CtlID = static_cast<UINT>(d.items[i].id);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hwndItem = d.items[i].hwnd;
    dis.hDC = reinterpret_cast<HDC>(&dc);
    dis.rcItem = RECT{0, 0, dc.width, dc.height};
    g_itemDcs.push_back(&dc);
    const HWND to = d.items[i].parent ? d.items[i].parent : d.hwnd;
    const HWND self = d.items[i].hwnd;
    SendMessage(to, WM_DRAWITEM, static_cast<WPARAM>(d.items[i].id), reinterpret_cast<LPARAM>(&dis));
    g_itemDcs.pop_back();
    // The handler may have ended the dialog; the item is still there, found again by its handle.
    for (Item& item : d.items)
      if (item.hwnd == self) {
        item.imageWidth = dc.width;
        item.imageHeight = dc.height;
        item.image = std::move(dc.pixels);
        c.SetImage(item.id, item.imageWidth, item.imageHeight, item.image);
      }
  }
}

// Delivers the messages posted to the dialog, oldest first, until it ends. WM_QUIT belongs to the thread's
// own loop and is never taken here.
void Deliver(ShownDialogState& d) {
  MSG m;
  for (int n = 0; n < kMaxDeliveries && !d.ended; ++n) {
    if (!PeekMessage(&m, d.hwnd, WM_QUIT + 1, UINT_MAX, PM_REMOVE) &&
        !PeekMessage(&m, d.hwnd, WM_NULL + 1, WM_QUIT - 1, PM_REMOVE))
      break;
    DispatchMessage(&m);
  }
}

void Discard(HWND dialog) {
  MSG m;
  while (PeekMessage(&m, dialog, WM_QUIT + 1, UINT_MAX, PM_REMOVE)) {
  }
  while (PeekMessage(&m, dialog, WM_NULL + 1, WM_QUIT - 1, PM_REMOVE)) {
  }
}

// Opens a combo box's list as a dialog of its own; the index chosen, or -1.
int ChooseFromList(const ShownDialogState& d, const Item& item) {
  const int count = std::min(static_cast<int>(item.entries.size()), 0xFFFF - kFirstListEntryId);
  if (count == 0) return -1;
  size_t longest = 8;
  for (int i = 0; i < count; ++i)
    longest = std::max(longest, DecodeUtf8(item.entries[static_cast<size_t>(i)].text).size());
  // Dialog units: 4 across and 8 down per average character.
  const int buttonWidth = std::min(static_cast<int>(longest) * 4 + 12, 240);
  const int rows = std::min(count, kListRows);
  const int columns = (count + rows - 1) / rows;
  const int width = std::max(14 + columns * (buttonWidth + 4) - 4, 70);
  const int height = 7 + rows * 14 + 6 + 14 + 7;
  DialogTemplateBuilder b(item.listTitle.empty() ? "Choose" : item.listTitle,
                          DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, width, height,
                          d.pointSize, d.face);
  for (int i = 0; i < count; ++i) {
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == item.selected ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    b.AddItem(DLG_CLASS_BUTTON, Literal(item.entries[static_cast<size_t>(i)].text), kFirstListEntryId + i, style,
              7 + (i / rows) * (buttonWidth + 4), 7 + (i % rows) * 14, buttonWidth, 12);
  }
  b.AddItem(DLG_CLASS_BUTTON, "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, width - 57,
            height - 21, 50, 14);
  DialogOptions options;
  if (item.selected >= 0 && item.selected < count) options.defaultId = kFirstListEntryId + item.selected;
  const DialogResult r = DialogBoxIndirect(b.Bytes().data(), b.Bytes().size(), options);
  return r.id >= kFirstListEntryId && r.id < kFirstListEntryId + count ? r.id - kFirstListEntryId : -1;
}

void CheckInGroup(ShownDialogState& d, Item& chosen) {
  const size_t at = static_cast<size_t>(&chosen - d.items.data());
  size_t first = at;
  while (first > 0 && !d.items[first].group) --first;
  size_t end = at + 1;
  while (end < d.items.size() && !d.items[end].group) ++end;
  for (size_t i = first; i < end; ++i)
    if (d.items[i].kind == Kind::Radio) d.items[i].check = i == at ? BST_CHECKED : BST_UNCHECKED;
}

// A press of the button standing for control `id`, or a command without a control (Enter, Esc).
void Press(ShownDialogState& d, DialogControls& c, int id) {
  Item* item = ItemById(d, id);
  if (!item) {
    Notify(d, id, BN_CLICKED, nullptr);
    return;
  }
  if (!item->enabled) return;
  switch (item->kind) {
    case Kind::Combo: {
      int choice = -1;
      const std::string typed = c.GetText(id);
      if (typed != ShownText(*item)) {
        for (size_t i = 0; i < item->entries.size(); ++i)
          if (item->entries[i].text == typed) {
            choice = static_cast<int>(i);
            break;
          }
      } else {
        choice = ChooseFromList(d, *item);
      }
      if (choice >= 0 && choice < static_cast<int>(item->entries.size())) {
        item->selected = choice;
        Notify(d, id, CBN_SELCHANGE, item->hwnd);
      }
      return;
    }
    case Kind::Check:
      if (item->automatic) item->check = item->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      Notify(d, id, BN_CLICKED, item->hwnd);
      return;
    case Kind::Radio:
      if (item->automatic) CheckInGroup(d, *item);
      Notify(d, id, BN_CLICKED, item->hwnd);
      return;
    default: Notify(d, id, BN_CLICKED, item->hwnd); return;
  }
}

LRESULT DialogWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ShownDialogState* d = DialogOf(window);
  return d ? d->proc(window, message, wParam, lParam) : 0;
}

ShownDialogState* DialogOfItem(const Item* item) {
  for (ShownDialogState* d : g_dialogs)
    for (Item& i : d->items)
      if (&i == item) return d;
  return nullptr;
}

// WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH of a control: the text shown (typed, for edits).
LRESULT ControlText(Item& item, UINT message, WPARAM wParam, LPARAM lParam) {
  ShownDialogState* d = DialogOfItem(&item);
  DialogControls* c = d ? d->controls : nullptr;
  if (message == WM_SETTEXT) {
    const std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    item.label = text;
    if (item.kind == Kind::EditCombo) item.edited = text;  // set, not typed: no CBN_EDITCHANGE
    if (c && !ShownAsButton(item)) c->SetText(item.id, text);
    return TRUE;
  }
  const std::string text = c && !ShownAsButton(item) ? c->GetText(item.id) : item.label;
  if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
  // WM_GETTEXT: wParam is the buffer's size with the terminator.
  if (!lParam || wParam == 0) return 0;
  const size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
  std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
  reinterpret_cast<char*>(lParam)[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT ControlWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Item* item = ItemOf(window);
  if (!item) return 0;
  if (message == WM_SETTEXT || message == WM_GETTEXT || message == WM_GETTEXTLENGTH)
    return ControlText(*item, message, wParam, lParam);
  const auto index = static_cast<intptr_t>(wParam);
  const bool valid = index >= 0 && index < static_cast<intptr_t>(item->entries.size());
  switch (message) {
    case CB_ADDSTRING:
      if (!lParam) return CB_ERR;
      item->entries.push_back(Entry{reinterpret_cast<const char*>(lParam), 0});
      return static_cast<LRESULT>(item->entries.size() - 1);
    case CB_SETITEMDATA:
      if (!valid) return CB_ERR;
      item->entries[static_cast<size_t>(index)].data = lParam;
      return CB_OKAY;
    case CB_GETITEMDATA: return valid ? item->entries[static_cast<size_t>(index)].data : CB_ERR;
    case CB_SETCURSEL:
      item->selected = valid ? static_cast<int>(index) : -1;
      return valid ? index : CB_ERR;
    case CB_GETCURSEL: return item->selected >= 0 ? item->selected : CB_ERR;
    case CB_GETCOUNT: return static_cast<LRESULT>(item->entries.size());
    case CB_RESETCONTENT:
      item->entries.clear();
      item->selected = -1;
      return CB_OKAY;
    case CB_GETLBTEXTLEN: return valid ? static_cast<LRESULT>(item->entries[static_cast<size_t>(index)].text.size()) : CB_ERR;
    case CB_GETLBTEXT: {
      // The caller's buffer holds at least CB_GETLBTEXTLEN + 1 characters.
      if (!valid || !lParam) return CB_ERR;
      const std::string& text = item->entries[static_cast<size_t>(index)].text;
      std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
      return static_cast<LRESULT>(text.size());
    }
    case BM_GETCHECK: return item->check;
    case BM_SETCHECK: item->check = static_cast<UINT>(wParam); return 0;
    default: return 0;
  }
}

}  // namespace

INT_PTR DialogBoxIndirectParam(HINSTANCE, const void* dialogTemplate, size_t size, HWND, DLGPROC proc,
                               LPARAM initParam) {
  dialog_detail::Template parsed;
  if (!proc || !dialog_detail::ParseTemplate(dialogTemplate, size, &parsed)) return -1;

  ShownDialogState d;
  d.proc = proc;
  d.initParam = initParam;
  d.pointSize = parsed.hasFont ? parsed.pointSize : 0;
  d.face = parsed.face;
  WindowDesc desc;
  desc.proc = &DialogWndProc;
  desc.style = parsed.style;
  d.hwnd = AddWindow(desc);
  std::string lastStatic;
  for (const dialog_detail::TemplateItem& t : parsed.items) {
    Item item;
    item.id = t.id;
    Classify(t, &item);
    item.group = (t.style & WS_GROUP) != 0;
    item.label = t.text;
    item.enabled = (t.style & WS_DISABLED) == 0;
    if (item.kind == Kind::Combo) item.listTitle = PlainLabel(lastStatic);
    if (SameClass(t.className, "Static")) lastStatic = t.text;
    WindowDesc control;
    control.proc = &ControlWndProc;
    control.style = t.style;
    item.hwnd = AddWindow(control);
    d.items.push_back(std::move(item));
  }
  g_dialogs.push_back(&d);

  // What the dialog layer shows: the same template with combo boxes, check boxes and radio buttons as push
  // buttons (a combo box's height in a template includes its opened list). The layer finds a control under
  // the pointer as the first one listed and keeps texts by id, so group boxes, which frame other controls,
  // are listed last, and controls without an id (0xFFFF, as labels are) get ids of their own that no
  // control has.
  DialogTemplateBuilder view(parsed.title, parsed.style, parsed.x, parsed.y, parsed.cx, parsed.cy, d.pointSize,
                             d.face);
  std::vector<int> used;
  for (const dialog_detail::TemplateItem& t : parsed.items) used.push_back(t.id);
  int spareId = 0xFFFF;
  auto viewId = [&](int id) {
    if (id != 0xFFFF) return id;
    do --spareId;
    while (spareId > 0 && std::find(used.begin(), used.end(), spareId) != used.end());
    return spareId;
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < parsed.items.size(); ++i) {
      const dialog_detail::TemplateItem& t = parsed.items[i];
      const bool groupBox = SameClass(t.className, "Button") && (t.style & 0xF) == BS_GROUPBOX;
      if (groupBox != (pass == 1)) continue;
      if (d.items[i].kind == Kind::EditCombo) {
        const DWORD style = (t.style & (WS_VISIBLE | WS_DISABLED | WS_GROUP)) | WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL;
        view.AddItem(DLG_CLASS_EDIT, t.text, t.id, style, t.x, t.y, t.cx, std::min(t.cy, 14));
      } else if (d.items[i].kind == Kind::OwnerDraw) {
        view.AddItem(DLG_CLASS_STATIC, "", t.id, t.style & ~0x1Fu, t.x, t.y, t.cx, t.cy);
      } else if (ShownAsButton(d.items[i])) {
        const DWORD style = (t.style & (WS_VISIBLE | WS_DISABLED | WS_GROUP)) | WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON;
        const int cy = d.items[i].kind == Kind::Combo ? std::min(t.cy, 14) : t.cy;
        view.AddItem(DLG_CLASS_BUTTON, "", t.id, style, t.x, t.y, t.cx, cy);
      } else {
        view.AddItem(t.className, t.text, viewId(t.id), t.style, t.x, t.y, t.cx, t.cy);
      }
    }
  }

  DialogOptions options;
  options.layout = [&d](DialogControls& c, int, int) {
    d.controls = &c;
    // A new size: owner-drawn pictures are drawn again at their new size.
    for (Item& item : d.items)
      if (item.kind == Kind::OwnerDraw) item.redraw = true;
    if (!d.initialised) {
      d.initialised = true;
      // The procedure sees the dialog where it will show and at its size, and may move it while it
      // initialises (an edit box put over the row it renames, a chooser beside the pointer).
      int width = 0, height = 0;
      c.GetClientSize(&width, &height);
      d.start = CentredOnDesktop(width, height);
      UpdateWindowRect(d.hwnd, d.start);
      SendMessage(d.hwnd, WM_INITDIALOG, 0, d.initParam);
      Deliver(d);
    }
    EditsAndDrawings(d, c);
    Sync(d, c);
  };
  options.place = [&d](int* x, int* y) {
    RECT r;
    if (!GetWindowRect(d.hwnd, &r) || (r.left == d.start.left && r.top == d.start.top)) return false;
    *x = r.left;
    *y = r.top;
    return true;
  };
  options.command = [&d](DialogControls& c, int id) {
    d.controls = &c;
    EditsAndDrawings(d, c);
    if (!d.ended) Press(d, c, id);
    Deliver(d);
    EditsAndDrawings(d, c);
    Sync(d, c);
    return d.ended;
  };
  options.idle = [&d](DialogControls& c) {
    d.controls = &c;
    const DWORD now = GetTickCount();
    for (size_t i = 0; i < d.timers.size() && !d.ended; ++i) {
      if (now - d.timers[i].last < d.timers[i].period) continue;
      d.timers[i].last = now;
      SendMessage(d.hwnd, WM_TIMER, d.timers[i].id, 0);
    }
    Deliver(d);
    EditsAndDrawings(d, c);
    Sync(d, c);
    return d.ended;
  };
  options.mouse = [&d](DialogControls& c, UINT message, int x, int y) {
    d.controls = &c;
    RECT origin;
    if (!GetWindowRect(d.hwnd, &origin)) origin = RECT{};
    SetCursorPos(origin.left + x, origin.top + y);
    // Presses over an owner-drawn picture, and moves and releases while its window holds the capture, go
    // to the window the picture reports to.
    for (Item& item : d.items) {
      if (item.kind != Kind::OwnerDraw) continue;
      const HWND to = item.parent ? item.parent : d.hwnd;
      RECT r;
      const bool over = c.GetRect(item.id, &r) && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      if ((message == WM_LBUTTONDOWN && over) || (message != WM_LBUTTONDOWN && GetCapture() == to)) {
        SendMessage(to, message, 0, MAKELPARAM(x - r.left, y - r.top));
        break;
      }
    }
    Deliver(d);
    EditsAndDrawings(d, c);
    Sync(d, c);
  };
  const DialogResult r = DialogBoxIndirect(view.Bytes().data(), view.Bytes().size(), options);

  g_dialogs.erase(std::find(g_dialogs.begin(), g_dialogs.end(), &d));
  Discard(d.hwnd);
  for (const Item& item : d.items) RemoveWindow(item.hwnd);
  RemoveWindow(d.hwnd);
  return d.ended ? d.result : r.id;
}

bool SetTimer(HWND dialog, UINT_PTR id, UINT milliseconds) {
  ShownDialogState* d = DialogOf(dialog);
  if (!d) return false;
  const ShownDialogState::Timer t{id, milliseconds, GetTickCount()};
  for (ShownDialogState::Timer& existing : d->timers)
    if (existing.id == id) {
      existing = t;
      return true;
    }
  d->timers.push_back(t);
  return true;
}

bool KillTimer(HWND dialog, UINT_PTR id) {
  ShownDialogState* d = DialogOf(dialog);
  if (!d) return false;
  const auto before = d->timers.size();
  d->timers.erase(std::remove_if(d->timers.begin(), d->timers.end(),
                                 [id](const ShownDialogState::Timer& t) { return t.id == id; }),
                  d->timers.end());
  return d->timers.size() != before;
}

bool EndDialog(HWND dialog, INT_PTR result) {
  ShownDialogState* d = DialogOf(dialog);
  if (!d) return false;
  d->ended = true;
  d->result = result;
  return true;
}

HWND GetDlgItem(HWND dialog, int id) {
  ShownDialogState* d = DialogOf(dialog);
  Item* item = d ? ItemById(*d, id) : nullptr;
  return item ? item->hwnd : nullptr;
}

bool SetFocus(HWND control) {
  Item* item = ItemOf(control);
  ShownDialogState* d = item ? DialogOfItem(item) : nullptr;
  if (!d || !d->controls) return false;
  d->controls->SetFocus(item->id);
  return true;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessage(control, message, wParam, lParam) : 0;
}

bool EnableWindow(HWND control, bool enable) {
  Item* item = ItemOf(control);
  if (!item) return false;
  const bool wasDisabled = !item->enabled;
  item->enabled = enable;
  return wasDisabled;
}

bool IsWindowEnabled(HWND control) {
  Item* item = ItemOf(control);
  return item && item->enabled;
}

// ---- What dialog hooks need: control ids and parents, enumeration, owner drawing ----

int GetDlgCtrlID(HWND control) {
  Item* item = ItemOf(control);
  return item ? item->id : 0;
}

// Parents of windows that are not controls of a shown dialog (a dialog hook's child window).
thread_local std::map<HWND, HWND> g_parents;

HWND GetParent(HWND window) {
  Item* item = ItemOf(window);
  if (!item) {
    auto it = g_parents.find(window);
    return it != g_parents.end() && IsWindow(window) ? it->second : nullptr;
  }
  if (item->parent) return item->parent;
  ShownDialogState* d = DialogOfItem(item);
  return d ? d->hwnd : nullptr;
}

bool SetControlParent(HWND control, HWND parent) {
  Item* item = ItemOf(control);
  if (!item) {
    if (!control) return false;
    g_parents[control] = parent;
    return true;
  }
  item->parent = parent;
  return true;
}

bool EnumChildWindows(HWND dialog, WNDENUMPROC proc, LPARAM lParam) {
  ShownDialogState* d = DialogOf(dialog);
  if (!d || !proc) return false;
  std::vector<HWND> children;
  for (const Item& item : d->items) children.push_back(item.hwnd);
  for (HWND h : children)
    if (!proc(h, lParam)) break;
  return true;
}

bool InvalidateRect(HWND window, const RECT*, BOOL) {
  Item* item = ItemOf(window);
  if (!item) return false;
  item->redraw = true;
  return true;
}

DWORD GetSysColor(int index) { return index == COLOR_BTNFACE ? 0x00F0F0F0 : 0; }

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT start,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
  ItemDc* target = nullptr;
  for (ItemDc* p : g_itemDcs)
    if (reinterpret_cast<HDC>(p) == dc) target = p;
  if (!target || !bits || !info) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0)
    return 0;
  const int64_t srcW = h.biWidth, srcH = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
  const int bpp = h.biBitCount / 8;
  const int64_t stride = (srcW * bpp + 3) / 4 * 4;
  // The block holds rows `start` .. start + lines - 1 counted from the bottom of the source picture.
  int copied = 0;
  for (int64_t row = start; row < int64_t(start) + lines && row < srcH; ++row) {
    const int64_t sy = srcH - 1 - row;  // source row from the top
    if (sy < ySrc || sy >= ySrc + int64_t(height)) continue;
    const int64_t ty = yDest + (sy - ySrc);
    if (ty < 0 || ty >= target->height) continue;
    const int64_t stored = h.biHeight > 0 ? row - start : sy - (srcH - int64_t(start) - lines);
    const uint8_t* src = static_cast<const uint8_t*>(bits) + stored * stride;
    for (int64_t x = 0; x < int64_t(width); ++x) {
      const int64_t sx = xSrc + x, tx = xDest + x;
      if (sx < 0 || sx >= srcW || tx < 0 || tx >= target->width) continue;
      const uint8_t* p = src + sx * bpp;
      target->pixels[static_cast<size_t>(ty * target->width + tx)] =
          0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    ++copied;
  }
  return copied;
}

bool GetOwnerDrawnImage(HWND control, int* width, int* height, std::vector<uint32_t>* argb) {
  Item* item = ItemOf(control);
  if (!item || item->image.empty()) return false;
  if (width) *width = item->imageWidth;
  if (height) *height = item->imageHeight;
  if (argb) *argb = item->image;
  return true;
}

bool CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return false;
  SendMessage(control, BM_SETCHECK, check, 0);
  return true;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

bool CheckRadioButton(HWND dialog, int first, int last, int check) {
  ShownDialogState* d = DialogOf(dialog);
  if (!d) return false;
  for (Item& item : d->items)
    if ((item.kind == Kind::Radio || item.kind == Kind::Check) && item.id >= first && item.id <= last)
      item.check = item.id == check ? BST_CHECKED : BST_UNCHECKED;
  return true;
}

}  // namespace platform
