// The colour dialog of ColorChooser.h.
#include "platform/win/ColorChooser.h"

#include <cstdio>
#include <cstdlib>

#include "platform/win/CommonDialog.h"
#include "platform/win/DialogProc.h"
#include "platform/win/DialogTemplate.h"
#include "platform/win/Messages.h"
#include "platform/win/Process.h"

namespace platform {

namespace {

bool g_externalAllowed = true;

// Red sits in the lowest byte of a COLORREF, so the bytes are printed from low to high: 0x000080FF
// gives "#FF8000".
std::string Hex(COLORREF c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(c & 0xFF),
                static_cast<unsigned>((c >> 8) & 0xFF), static_cast<unsigned>((c >> 16) & 0xFF));
  return text;
}

// The inverse of Hex's byte order; each part is cut to its low 8 bits, so callers check ranges
// first.
COLORREF Rgb(unsigned r, unsigned g, unsigned b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

bool DisplayPresent() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

// 1 confirmed, 0 cancelled, -1 no outside chooser could run.
int ExternalChooser(CHOOSECOLORA* cc) {
  if (!g_externalAllowed || !DisplayPresent()) return -1;
  const char* program = IsOnPath("zenity") ? "zenity" : (IsOnPath("kdialog") ? "kdialog" : nullptr);
  if (!program) return -1;
  std::string out;
  const int code = RunProcessForOutput(ColorChooserArgs(program, cc->rgbResult), &out);
  // A negative code is passed on as -1, which makes ChooseColorA fall back to the in-engine
  // dialog.
  if (code < 0) return -1;
  COLORREF c = 0;
  // A non-zero exit or unreadable output counts as cancelled, and rgbResult keeps its old value.
  if (code != 0 || !ParseChosenColor(out, &c)) return 0;
  cc->rgbResult = c;
  return 1;
}

// Shared by the plain and the hooked in-engine dialog; both rely on the ids kColorFieldId, IDOK
// and IDCANCEL set here.
DialogTemplateBuilder ChooserTemplate() {
  DialogTemplateBuilder b("Colour", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 160,
                          60, 8, "MS Shell Dlg");
  b.AddItem(DLG_CLASS_STATIC, "Colour (#RRGGBB):", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 9, 70, 10);
  b.AddItem(DLG_CLASS_EDIT, "", kColorFieldId, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 80, 7, 70, 14);
  b.AddItem(DLG_CLASS_BUTTON, "OK", IDOK, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 46, 36, 50, 14);
  b.AddItem(DLG_CLASS_BUTTON, "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 102, 36, 50, 14);
  return b;
}

BOOL InEngineChooser(CHOOSECOLORA* cc) {
  const DialogTemplateBuilder b = ChooserTemplate();
  DialogOptions options;
  // Without CC_RGBINIT the field starts at black, "#000000".
  options.texts[kColorFieldId] = Hex((cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0);
  options.defaultId = IDOK;
  // OK with a text that is no colour keeps the dialog open.
  options.command = [](DialogControls& controls, int id) {
    COLORREF c = 0;
    return id != IDOK || ParseChosenColor(controls.GetText(kColorFieldId), &c);
  };
  const DialogResult r = DialogBoxIndirect(b.Bytes().data(), b.Bytes().size(), options);
  if (r.id != IDOK) return FALSE;
  const auto text = r.texts.find(kColorFieldId);
  COLORREF c = 0;
  // The command callback only checks the text and discards its colour, so the final text is parsed
  // again here.
  if (text == r.texts.end() || !ParseChosenColor(text->second, &c)) return FALSE;
  cc->rgbResult = c;
  return TRUE;
}

// The chooser of a hooked call, for its procedure (one at a time).
CHOOSECOLORA* g_hooked = nullptr;

// Reaches its record through g_hooked, since HookedChooser passes 0 as the dialog's parameter;
// g_hooked must therefore stay set for as long as the dialog runs.
INT_PTR HookedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto hook = reinterpret_cast<LPCCHOOKPROC>(g_hooked->lpfnHook);
  if (message == WM_INITDIALOG) {
    const std::string start = Hex((g_hooked->Flags & CC_RGBINIT) ? g_hooked->rgbResult : 0);
    // The field is filled before the hook sees WM_INITDIALOG, so a hook that changes the text has
    // the last word.
    SendDlgItemMessage(dialog, kColorFieldId, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(start.c_str()));
    hook(dialog, message, wParam, reinterpret_cast<LPARAM>(g_hooked));
    return TRUE;
  }
  if (hook(dialog, message, wParam, lParam)) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  if (id == IDOK) {
    char text[64] = {};
    SendDlgItemMessage(dialog, kColorFieldId, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    COLORREF c = 0;
    if (ParseChosenColor(text, &c)) {  // a text that is no colour keeps the dialog open
      g_hooked->rgbResult = c;
      EndDialog(dialog, IDOK);
    }
  } else if (id == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
  }
  // Every WM_COMMAND that gets this far counts as handled, including an OK whose text was
  // rejected.
  return TRUE;
}

BOOL HookedChooser(CHOOSECOLORA* cc) {
  // There is one slot for the record, so a hook that opens another hooked chooser gets FALSE at
  // once instead of replacing the record in use.
  if (g_hooked) return FALSE;
  const DialogTemplateBuilder b = ChooserTemplate();
  g_hooked = cc;
  const INT_PTR r = DialogBoxIndirectParam(nullptr, b.Bytes().data(), b.Bytes().size(), cc->hwndOwner, &HookedProc, 0);
  // Must be cleared once the dialog returns, or every later hooked call would be refused.
  g_hooked = nullptr;
  return r == IDOK ? TRUE : FALSE;
}

}  // namespace

void SetExternalDialogsAllowed(bool allowed) { g_externalAllowed = allowed; }
bool ExternalDialogsAllowed() { return g_externalAllowed; }

std::vector<std::string> ColorChooserArgs(const std::string& program, COLORREF start) {
  if (program == "kdialog") return {"kdialog", "--title", "Colour", "--getcolor", "--default", Hex(start)};
  return {"zenity", "--color-selection", "--title=Colour", "--color=" + Hex(start)};
}

bool ParseChosenColor(const std::string& text, COLORREF* out) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
  unsigned r = 0, g = 0, b = 0;
  char tail = 0;
  // The trailing %c catches leftovers: "#12345G" has the right length, but G lands in tail, sscanf
  // returns 4 and the text is refused.
  if (t.size() == 7 && t[0] == '#' && std::sscanf(t.c_str() + 1, "%2x%2x%2x%c", &r, &g, &b, &tail) == 3) {
    *out = Rgb(r, g, b);
    return true;
  }
  float a = 0;
  // As above, a filled tail raises the count and rejects the text. The range check comes before
  // Rgb because its mask would turn 256 into 0. Alpha is read but dropped: "rgba(255,128,0,0.5)"
  // gives 0x000080FF.
  if ((std::sscanf(t.c_str(), "rgb(%u,%u,%u)%c", &r, &g, &b, &tail) == 3 ||
       std::sscanf(t.c_str(), "rgba(%u,%u,%u,%f)%c", &r, &g, &b, &a, &tail) == 4) &&
      r < 256 && g < 256 && b < 256) {
    *out = Rgb(r, g, b);
    return true;
  }
  return false;
}

BOOL ChooseColorA(CHOOSECOLORA* cc) {
  // The size is compared with the fixed 36 and not with sizeof, which is larger where pointers
  // take 8 bytes.
  if (!cc || cc->lStructSize != kChooseColorSize) return FALSE;
  if ((cc->Flags & CC_ENABLEHOOK) && cc->lpfnHook) return HookedChooser(cc);
  const int external = ExternalChooser(cc);
  // Cancelling outside is final; only -1 goes on to the in-engine dialog, so the user isn't asked
  // twice.
  if (external >= 0) return external == 1 ? TRUE : FALSE;
  return InEngineChooser(cc);
}

}  // namespace platform
