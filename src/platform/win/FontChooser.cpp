// The font dialog of FontChooser.h.
#include "platform/win/FontChooser.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/font/SystemFont.h"
#include "platform/win/DialogTemplate.h"

namespace platform {

namespace {

constexpr int kMaxPoints = 999;

// The button's caption is the only store of a switch's state: SwitchOn reads back the suffix
// written here, so the two must change together.
std::string SwitchText(const char* name, bool on) { return std::string(name) + (on ? ": on" : ": off"); }
bool SwitchOn(const std::string& text) { return text.ends_with(": on"); }

// The installed family of that name (letter case aside), as fontconfig spells it; empty when none.
std::string InstalledFamily(const std::vector<std::string>& families, const std::string& face) {
  for (const std::string& f : families)
    if (strcasecmp(f.c_str(), face.c_str()) == 0) return f;
  return {};
}

// 1 .. kMaxPoints, or 0 for a text that is no size.
int ParsePoints(const std::string& text) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // No digits leave end at the start, and trailing text such as "12pt" leaves it before the
  // terminator. A number too large for long comes back as LONG_MAX and fails the upper limit.
  if (end == text.c_str() || *end != 0 || v < 1 || v > kMaxPoints) return 0;
  return int(v);
}

// The size to show for a record's height, either sign taken as pixels: -16 at 96 pixels per inch
// gives 16 * 72 / 96 = 12 points. The clamp keeps the result within what ParsePoints accepts.
int PointsOf(const LOGFONTA& lf) {
  if (lf.lfHeight == 0) return 10;
  const int pixels = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  return std::clamp(MulDiv(pixels, 72, kScreenPixelsPerInchY), 1, kMaxPoints);
}

// The face, size, list and switch texts are empty here because ChooseFontA supplies them by
// control id. The list is a read-only edit control, so the face is taken from the face field
// alone.
DialogTemplateBuilder ChooserTemplate() {
  DialogTemplateBuilder b("Font", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 220, 140, 8,
                          "MS Shell Dlg");
  b.AddItem(DLG_CLASS_STATIC, "Installed fonts:", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 7, 100, 10);
  b.AddItem(DLG_CLASS_EDIT, "", kFontListId,
            WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 7, 19, 110,
            95);
  b.AddItem(DLG_CLASS_STATIC, "Font:", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 125, 7, 88, 10);
  b.AddItem(DLG_CLASS_EDIT, "", kFontFaceId, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 125, 19, 88, 14);
  b.AddItem(DLG_CLASS_STATIC, "Size (points):", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 125, 39, 88, 10);
  b.AddItem(DLG_CLASS_EDIT, "", kFontSizeId, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_NUMBER, 125, 51, 40, 14);
  b.AddItem(DLG_CLASS_BUTTON, "", kFontBoldId, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 125, 73, 88, 14);
  b.AddItem(DLG_CLASS_BUTTON, "", kFontItalicId, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 125, 91, 88, 14);
  b.AddItem(DLG_CLASS_BUTTON, "OK", IDOK, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 107, 120, 50, 14);
  b.AddItem(DLG_CLASS_BUTTON, "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 163, 120, 50, 14);
  return b;
}

}  // namespace

std::vector<std::string> ListFontFamilies() {
  std::vector<std::string> families;
  if (!FcInit()) return families;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  for (int i = 0; set && i < set->nfont; ++i) {
    // A font may carry several family names; each is a family it answers to.
    FcChar8* name = nullptr;
    // The string belongs to the pattern, so it is copied before the font set is destroyed below.
    for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &name) == FcResultMatch && name; ++k)
      families.emplace_back(reinterpret_cast<const char*>(name));
  }
  if (set) FcFontSetDestroy(set);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  // Fonts of one family repeat its name, and unique drops only adjacent duplicates, so the sort
  // must come first.
  std::sort(families.begin(), families.end());
  families.erase(std::unique(families.begin(), families.end()), families.end());
  return families;
}

BOOL ChooseFontA(CHOOSEFONTA* cf) {
  // The size is compared with the 32-bit constant and not with sizeof, which is larger where
  // pointers take 8 bytes.
  if (!cf || cf->lStructSize != kChooseFontSize || !cf->lpLogFont) return FALSE;
  LOGFONTA& lf = *cf->lpLogFont;
  const std::vector<std::string> families = ListFontFamilies();
  const bool init = (cf->Flags & CF_INITTOLOGFONTSTRUCT) != 0;

  std::string list;
  for (const std::string& f : families) list += f + "\r\n";
  DialogOptions options;
  options.texts[kFontListId] = list;
  // strnlen stops at the field's end, since a name that fills all 32 bytes has no terminator.
  options.texts[kFontFaceId] = init ? std::string(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName)) : "";
  options.texts[kFontSizeId] = std::to_string(init ? PointsOf(lf) : 10);
  options.texts[kFontBoldId] = SwitchText("Bold", init && lf.lfWeight >= FW_BOLD);
  options.texts[kFontItalicId] = SwitchText("Italic", init && lf.lfItalic != 0);
  options.defaultId = IDOK;
  // What OK confirmed, read from the controls when it is pressed (the switches are buttons).
  std::string face;
  int points = 0;
  bool bold = false, italic = false;
  // Returning false keeps the dialog open. The lambda writes to the locals above by reference, and
  // they are read again once the dialog has returned.
  options.command = [&](DialogControls& controls, int id) {
    if (id == kFontBoldId || id == kFontItalicId) {
      const char* name = id == kFontBoldId ? "Bold" : "Italic";
      // The new caption is the old state inverted: "Bold: off" becomes "Bold: on".
      controls.SetText(id, SwitchText(name, !SwitchOn(controls.GetText(id))));
      return false;
    }
    if (id != IDOK) return true;
    // OK needs an installed face that fits the record's field (31 characters) and a size.
    face = InstalledFamily(families, controls.GetText(kFontFaceId));
    points = ParsePoints(controls.GetText(kFontSizeId));
    bold = SwitchOn(controls.GetText(kFontBoldId));
    italic = SwitchOn(controls.GetText(kFontItalicId));
    return !face.empty() && face.size() < sizeof(LOGFONTA::lfFaceName) && points > 0;
  };
  const DialogTemplateBuilder b = ChooserTemplate();
  const DialogResult r = DialogBoxIndirect(b.Bytes().data(), b.Bytes().size(), options);
  // The caller's record is written only past this check, so a cancelled dialog leaves it as it
  // was. The length limit also bounds the memcpy below.
  if (r.id != IDOK || face.empty() || face.size() >= sizeof lf.lfFaceName || points == 0) return FALSE;
  // Clearing the whole field first supplies the terminator, as the copied name has at most 31
  // characters.
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  std::memcpy(lf.lfFaceName, face.data(), face.size());
  // The inverse of PointsOf, negative to mean character height: 12 points give -(12 * 96 / 72) =
  // -16, and iPointSize becomes 120.
  lf.lfHeight = -MulDiv(points, kScreenPixelsPerInchY, 72);
  lf.lfWidth = 0;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = italic ? 1 : 0;
  cf->iPointSize = points * 10;
  return TRUE;
}

}  // namespace platform
