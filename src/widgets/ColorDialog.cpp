// The colour dialog of ColorDialog.h.
#include "widgets/ColorDialog.h"

#include "math/IRenderSystem.h"

namespace {

// Packs red into the low byte and blue into the third: Ref(255, 104, 32) is 0x002068FF.
constexpr COLORREF Ref(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

}  // namespace

COLORREF ColorDialogCustomColors[16] = {
    Ref(0, 0, 0),       Ref(165, 42, 0),    Ref(75, 0, 130),    Ref(40, 40, 40),
    Ref(255, 104, 32),  Ref(0, 147, 0),     Ref(56, 142, 142),  Ref(0, 0, 255),
    Ref(255, 0, 0),     Ref(50, 205, 50),   Ref(127, 255, 212), Ref(128, 0, 128),
    Ref(255, 255, 0),   Ref(192, 192, 192), Ref(255, 228, 225), Ref(255, 255, 255),
};
CHOOSECOLORA ColorChooserRecord;

uint32_t ColorRefToArgb(uint32_t c) {
  // Red and blue trade places, green stays and alpha is forced to 255: 0x002068FF becomes
  // 0xFFFF6820.
  return ((c << 16) & 0xFF0000u) | ((c >> 16) & 0xFFu) | (c & 0xFF00u) | 0xFF000000u;
}

ColorDialog::ColorDialog(uint32_t startArgb) {
  // The record is global, so preparing a new dialog wipes the previous one's result; read Result
  // before constructing another.
  ColorChooserRecord = CHOOSECOLORA{};
  ColorChooserRecord.lStructSize = kChooseColorSize;
  ColorChooserRecord.hwndOwner = IRS ? IRS->GetHWND() : nullptr;
  ColorChooserRecord.rgbResult = ColorRefToArgb(startArgb);
  ColorChooserRecord.lpCustColors = ColorDialogCustomColors;
  ColorChooserRecord.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
}

bool ColorDialog::Show() { return platform::ChooseColorA(&ColorChooserRecord) != 0; }

// A cancelled dialog leaves *chosen untouched. With initial 0x80FF0000 and a pick of 0xFF00FF00
// the answer is 0x8000FF00.
bool ChooseColorBox(uint32_t initial, uint32_t* chosen) {
  ColorDialog dialog(initial);
  if (!dialog.Show()) return false;
  *chosen = (initial & 0xFF000000u) | (dialog.Result() & 0x00FFFFFFu);
  return true;
}
