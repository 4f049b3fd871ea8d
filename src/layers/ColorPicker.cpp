/*
 * Builds the colour picker inside a parent widget and ties its sliders, colour field and picture
 * list to one state object. Widget callbacks go through a single stateless command object, which
 * receives the state and widgets as arguments and writes the result to swatch 0. Changes of mode
 * or slider group only show or hide rows at the next draw, while a new picture or a resize sets
 * `Rebuild`, and the parent's draw callback then replaces the widgets. The front of the picture
 * history is the picture in use. The fading of a timed notice is separate from all this.
 */
#include "layers/ColorPicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app_services/TexImage.h"
#include "app_options/OptionsShell.h"
#include "app_options/RememberedState.h"
#include "engine_base/FilePath.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "math/IRenderSystem.h"
#include "layers/ColorFields.h"
#include "layers/ColorOperations.h"
#include "tool_framework/PenTexels.h"
#include "math/rsDraw.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "ui/FileDialogHelper.h"
#include "widgets/FileDialog.h"

ColorPickerState PickerState;
// The file dialog and pasting insert at the front without looking for duplicates.
std::vector<std::string> PickImageHistory;
int PickerModeMemory = 1;
// The reader hands over a `new[]` buffer of width * height pixels, bottom row first, which the
// paste frees with `delete[]`; null means there is nothing to paste.
uint32_t* (*PickerClipboardReader)(int* width, int* height) = nullptr;

namespace {

constexpr int kRow = 20;
constexpr const char* kSkyPicture = "PickData\\sky.jpg";
// Names of the widgets whose visibility follows the state at drawing time.
constexpr const char* kPictureRow = "PICKER_PICTURE_ROW";
constexpr const char* kHslGroup = "PICKER_HSL_GROUP";
constexpr const char* kRgbGroup = "PICKER_RGB_GROUP";

struct PickerStateReset {
  PickerStateReset() { PickerState.Reset(); }
} g_resetAtStart;

uint8_t ToByte(float v) { return uint8_t(std::clamp(std::lround(v * 255.0f), 0L, 255L)); }

// These casts check nothing, so the arguments given to `Cmd` must match the method's parameters in
// order and type, and the state must outlive the widgets that carry it.
ColorPickerState* AsState(CallbackArg a) { return reinterpret_cast<ColorPickerState*>(a); }
BaseWidget* AsWidget(CallbackArg a) { return reinterpret_cast<BaseWidget*>(a); }

// Depth 0 looks at direct children only; the 2 used by the draw callback reaches three levels,
// enough for rows inside the frame. Destroyed widgets are skipped because in a rebuild the old
// rows can still be listed under the same names.
BaseWidget* FindNamed(BaseWidget* w, const char* name, int depth) {
  for (int32_t i = 0; i < w->SubWidgets.NValues; ++i) {
    BaseWidget* s = w->SubWidgets.Values[i];
    if (s->Destroyed) continue;
    if (std::strcmp(s->Name.c_str(), name) == 0) return s;
    if (depth > 0)
      if (BaseWidget* f = FindNamed(s, name, depth - 1)) return f;
  }
  return nullptr;
}

// The targets of the panel's callbacks; they keep no state of their own.
class PickerCommands {
 public:
  // The parent's draw callback: a requested rebuild, and the visibility of the mode-dependent rows.
  bool ParentDraw(CallbackArg parent, CallbackArg state, CallbackArg framed) {
    ColorPickerState* s = AsState(state);
    BaseWidget* p = AsWidget(parent);
    // Everything from `FirstWidget` on is destroyed, including widgets others added after the
    // picker. Returning at once is fine for the visibility, which the build sets from the same
    // state.
    if (s->Rebuild) {
      s->Rebuild = false;
      for (int32_t i = s->FirstWidget; i < p->SubWidgets.NValues; ++i) p->SubWidgets.Values[i]->Destroy();
      BuildColorPicker(p, s, framed != 0);
      return false;
    }
    // The slider groups carry their names only in a narrow panel, where one of them is shown.
    if (BaseWidget* row = FindNamed(p, kPictureRow, 2)) row->Visible = s->Mode == 4;
    if (BaseWidget* g = FindNamed(p, kHslGroup, 2)) g->Visible = s->SliderKind == 0;
    if (BaseWidget* g = FindNamed(p, kRgbGroup, 2)) g->Visible = s->SliderKind == 1;
    return false;
  }
  // The layout change of a framed picker: the frame takes the parent's width, the panel is rebuilt.
  bool ParentResized(CallbackArg parent, CallbackArg state) {
    BaseWidget* p = AsWidget(parent);
    if (p->SubWidgets.NValues > 0) p->SubWidgets.Values[0]->Rect.w = p->Rect.w;
    AsState(state)->Rebuild = true;
    return false;
  }
  // Needs no rebuild, since the mode buttons and the picture row read `Mode` again when drawn.
  bool SetMode(CallbackArg state, CallbackArg mode) {
    AsState(state)->Mode = int(mode);
    return false;
  }
  bool ModeButtonColor(CallbackArg button, CallbackArg state, CallbackArg mode) {
    BaseWidget* b = AsWidget(button);
    b->Color = b->MouseOver ? 0xFFB0B0B0u : AsState(state)->Mode == int(mode) ? 0xFFC0C080u : 0xFF808080u;
    return false;
  }
  // The button skin: the normal colour, the pressed colour while the button is held down.
  bool SkinButtonColor(CallbackArg button) {
    auto* b = static_cast<TextWidget*>(AsWidget(button));
    b->Color = b->Pressed ? 0xFF808080u : 0xFFB0B0B0u;
    return false;
  }
  bool KindButton(CallbackArg button, CallbackArg state) {
    auto* t = static_cast<TextWidget*>(AsWidget(button));
    const char* text = AsState(state)->SliderKind == 0 ? "HSL" : "RGB";
    if (std::strcmp(t->Text.c_str(), text) != 0) t->Text = text;
    return SkinButtonColor(button);
  }
  bool SwitchKind(CallbackArg state) {
    ColorPickerState* s = AsState(state);
    s->SliderKind = s->SliderKind == 0 ? 1 : 0;
    return false;
  }
  bool Preview(CallbackArg widget, CallbackArg state) {
    BaseWidget* w = AsWidget(widget);
    const Vector3D c = AsState(state)->GetSwatch(0);
    rsRect(Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h), 0, PackSwatchColor(c.x, c.y, c.z));
    rsFlush(true);
    return false;
  }
  // The slider edits `Hsv` itself through the pointer it was given; this only converts the result
  // to swatch order, where x is blue.
  bool HsvChanged(CallbackArg state) {
    ColorPickerState* s = AsState(state);
    const Vector3D c = SliderHsvToSwatch(s->Hsv);
    s->SetSwatch(0, c.x, c.y, c.z);
    return false;
  }
  bool RgbChanged(CallbackArg state) {
    ColorPickerState* s = AsState(state);
    s->SetSwatch(0, s->Rgb.x, s->Rgb.y, s->Rgb.z);
    return false;
  }
  bool FieldDown(CallbackArg state, CallbackArg field) {
    OnPickerButtonDown(AsState(state), AsWidget(field));
    // The press is the field's (its drag follows the buttons' key state): left set, the toolkit's button
    // flags told the painting frame that a button was held over the model behind the panel or the colour
    // dialog, and every pick painted a dot there.
    LeftButtonDown = RightButtonDown = false;
    return true;
  }
  bool FieldMove(CallbackArg state, CallbackArg field) {
    OnPickerDrag(AsState(state), AsWidget(field));
    return false;
  }
  bool FieldDraw(CallbackArg state, CallbackArg field) {
    DrawColorField(AsState(state), AsWidget(field));
    return false;
  }
  bool SelectImage(CallbackArg state) {
    PickerSelectImage(AsState(state));
    return true;
  }
  bool Paste(CallbackArg state) {
    PickerPasteImage(AsState(state));
    return true;
  }
  // `Selected` can serve as the history index because the build adds one item per entry in the
  // same order.
  bool History(CallbackArg state, CallbackArg combo) {
    PickerChooseHistory(AsState(state), static_cast<ComboBox*>(AsWidget(combo))->Selected);
    return false;
  }
};

PickerCommands g_commands;

template <class... A>
WBaseCallback* Cmd(bool (PickerCommands::*f)(A...), auto... args) {
  return Callback(&g_commands, f, args...);
}

// Binds `record` on the parent unless the parent carries the same binding already (a rebuild runs from
// inside that very record); other records of a picker on the parent (another state) are dropped. The
// parent's own callbacks stay.
void BindOnParent(BaseWidget* parent, int code, WBaseCallback* record) {
  record->Message = code;
  bool bound = false;
  for (int32_t i = 0; i < parent->Callbacks.NValues;) {
    WBaseCallback* c = parent->Callbacks.Values[i];
    if (c->Message == code && dynamic_cast<wpcallback<PickerCommands>*>(c)) {
      // The first equal record is kept because deleting it in a rebuild would free the callback
      // being run; further equal ones are removed.
      if (!bound && c->SameBinding(record)) {
        bound = true;
        ++i;
        continue;
      }
      parent->Callbacks.DelElement(i);
    } else {
      ++i;
    }
  }
  if (bound)
    delete record;
  else
    parent->AddCallback(code, record);
}

FrameWidget* AddButton(BaseWidget* into, const Rct& r, const char* text, const char* hintKey) {
  auto* b = new FrameWidget;
  b->Rect = r;
  b->Text = text;
  b->Align = 1;
  if (hintKey) b->SetHint(hintKey);
  into->AddSubWidget(b);
  return b;
}

// `var` points into the state and is edited in place, while `hsv` picks which of the two handlers
// carries the new value into swatch 0.
SimpleSlider* AddSlider(BaseWidget* into, const Rct& r, const char* key, float* var, float lo, float hi, float scale,
                        ColorPickerState* state, bool hsv) {
  auto* s = new SimpleSlider(0xFFFFFFFF, var, lo, hi);
  s->Rect = r;
  s->Scale = scale;
  s->Caption = GetLocalText(key);
  s->AddCallback(kWidgetChanged, hsv ? Cmd(&PickerCommands::HsvChanged, state) : Cmd(&PickerCommands::RgbChanged, state));
  into->AddSubWidget(s);
  return s;
}

std::string RelativeName(const std::string& name) {
  if (IRM) {
    const char* r = IRM->MakeRelative(name.c_str());
    if (r) return r;
  }
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// State

void ColorPickerState::Reset() {
  Mode = 1;
  DragPart = 1;
  SliderKind = 0;
  FirstWidget = 0;
  Hsv = Vector3D(0, 0, 0);
  Rgb = Vector3D(0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    SwatchVectors[i] = nullptr;
    // Swatches 0 and 1 start on the two pen colours; 2 and 3 have no target, so they read as black
    // and ignore writes until one is bound.
    SwatchSlots[i] = i < 2 ? i : -1;
    SwatchColors[i] = nullptr;
  }
}

// Takes the first target bound, in the order vector, pen slot, packed colour, and scales only the
// packed one from 0..255 down to 0..1. An index outside 0..3 reads as black.
Vector3D ColorPickerState::GetSwatch(int i) const {
  if (i < 0 || i > 3) return Vector3D(0, 0, 0);
  if (SwatchVectors[i]) return *SwatchVectors[i];
  if (SwatchSlots[i] >= 0) {
    const Vector4D& c = *PenColorSlots[SwatchSlots[i] & 1];
    return Vector3D(c.x, c.y, c.z);
  }
  if (SwatchColors[i]) {
    const Vector4D v = ColorToVector4D(*SwatchColors[i]);
    return Vector3D(v.x / 255.0f, v.y / 255.0f, v.z / 255.0f);
  }
  return Vector3D(0, 0, 0);
}

// Unlike GetSwatch, this writes every target bound to the swatch. The w of a pen slot and the top
// byte of a packed colour are not part of a swatch and keep their values.
void ColorPickerState::SetSwatch(int i, float a, float b, float c) {
  if (i < 0 || i > 3) return;
  if (SwatchVectors[i]) *SwatchVectors[i] = Vector3D(a, b, c);
  if (SwatchSlots[i] >= 0) {
    Vector4D& slot = *PenColorSlots[SwatchSlots[i] & 1];
    slot.x = a, slot.y = b, slot.z = c;
  }
  if (SwatchColors[i]) {
    const uint32_t top = *SwatchColors[i] >> 24;
    *SwatchColors[i] = Vector4DToColor(Vector4D(float(ToByte(a)), float(ToByte(b)), float(ToByte(c)), float(top)));
  }
}

// The first component lands in the lowest byte: (1, 0.5, 0) packs to 0xFF0080FF, opaque with full
// blue and half green.
uint32_t PackSwatchColor(float a, float b, float c) {
  return 0xFF000000u | uint32_t(ToByte(c)) << 16 | uint32_t(ToByte(b)) << 8 | uint32_t(ToByte(a));
}

// Swaps the ends so that the sliders work with the usual hue: swatch (0, 0, 1) is red and gives
// hue 0, saturation 1, value 1.
Vector3D SwatchToSliderHsv(const Vector3D& swatch) { return RgbToHsv(swatch.z, swatch.y, swatch.x); }

Vector3D SliderHsvToSwatch(const Vector3D& hsv) {
  const Vector3D rgb = HsvToRgb(hsv.x, hsv.y, hsv.z);
  return Vector3D(rgb.z, rgb.y, rgb.x);
}

// ---------------------------------------------------------------------------------------------------------
// Building

void BuildColorPicker(BaseWidget* parent, ColorPickerState* state, bool framed) {
  if (!parent || !state) return;
  state->FirstWidget = 0;
  // Counts the widgets that precede the picker on the parent. It stops at a destroyed one because
  // in a rebuild the old picker still fills the list from there, and that is where the new one
  // starts once the old is gone.
  while (state->FirstWidget < parent->SubWidgets.NValues && !parent->SubWidgets.Values[state->FirstWidget]->Destroyed)
    ++state->FirstWidget;
  BindOnParent(parent, kWidgetDraw, Cmd(&PickerCommands::ParentDraw, parent, state, int(framed)));
  state->Framed = framed;

  BaseWidget* into = parent;
  if (framed) {
    BindOnParent(parent, kWidgetResized, Cmd(&PickerCommands::ParentResized, parent, state));
    auto* frame = new FrameWidget;
    frame->Rect = Rct(0, 0, std::fabs(parent->Rect.w), std::fabs(parent->Rect.h));
    frame->FrameTexture = -3;
    parent->AddSubWidget(frame);
    into = frame;
  }
  const float W = into->Rect.w, H = into->Rect.h;
  const int M = kPickerMargin, L = kPickerInset;

  // Mode buttons.
  static const char* const kModes[5] = {"HSL1", "HSL2", "HSL3", "HSL4", "IMG"};
  const int b = int((W - M) / 5);
  for (int i = 0; i < 5; ++i) {
    FrameWidget* m = AddButton(into, Rct(float(L + i * b), 0, float(b), 18), kModes[i], nullptr);
    m->InsertCallback(kWidgetDraw, Cmd(&PickerCommands::ModeButtonColor, m, state, i));
    m->AddCallback(514, Cmd(&PickerCommands::SetMode, state, i));
  }

  // The colour field.
  auto* field = new BaseWidget;
  // Fills the height between the 18-high mode row and the three 20-high slider rows, so a change
  // to either must be repeated here.
  field->Rect = Rct(float(L), 18, W - M, H - 18 - M - 3 * kRow);
  field->SetHint("COLOR_PICKER_HINT");
  field->AddCallback(513, Cmd(&PickerCommands::FieldDown, state, field));
  field->AddCallback(516, Cmd(&PickerCommands::FieldDown, state, field));
  field->AddCallback(512, Cmd(&PickerCommands::FieldMove, state, field));
  field->AddCallback(kWidgetDraw, Cmd(&PickerCommands::FieldDraw, state, field));
  into->AddSubWidget(field);

  // The picture row of the "IMG" mode.
  auto* row = new BaseWidget;
  row->Name = kPictureRow;
  // Lies over the field's lowest 20 units and ends where the sliders begin.
  row->Rect = Rct(0, H - M - 4 * kRow, W, kRow);
  row->Visible = state->Mode == 4;
  into->AddSubWidget(row);
  FrameWidget* sel = AddButton(row, Rct(float(L), 0, 56, kRow), GetLocalText("SelImg"), "SelImg_HINT");
  sel->InsertCallback(kWidgetDraw, Cmd(&PickerCommands::SkinButtonColor, sel));
  sel->AddCallback(514, Cmd(&PickerCommands::SelectImage, state));
  FrameWidget* paste = AddButton(row, Rct(float(L + 56), 0, 56, kRow), GetLocalText("Paste"), "Paste_HINT");
  paste->InsertCallback(kWidgetDraw, Cmd(&PickerCommands::SkinButtonColor, paste));
  paste->AddCallback(514, Cmd(&PickerCommands::Paste, state));
  auto* history = new ComboBox;
  history->Rect = Rct(float(L + 112), 0, W - M - 112, kRow);
  history->SetHint("ImgHistory_HINT");
  row->AddSubWidget(history);
  // Guarantees a front entry, whose texture is the one loaded in the loop; the others are only
  // listed.
  if (PickImageHistory.empty()) PickImageHistory.push_back(kSkyPicture);
  for (size_t i = 0; i < PickImageHistory.size(); ++i) {
    history->AddItem(("#" + RelativeName(PickImageHistory[i])).c_str(), nullptr);
    if (i == 0) state->ImageTexture = IRS ? IRS->GetTextureID(PickImageHistory[0].c_str()) : -1;
  }
  history->AddCallback(kWidgetChanged, Cmd(&PickerCommands::History, state, history));

  // Preview and sliders.
  const float y0 = H - M - 3 * kRow;
  const int P = std::min(int(W / 3), 60);
  // Above 320 the two slider groups stand side by side; otherwise both get the same rectangle and
  // `SliderKind` decides which one shows.
  const bool wide = W > 320;
  auto* preview = new BaseWidget;
  // The narrow preview leaves 18 of the 60 units for the button that switches the slider groups.
  preview->Rect = Rct(float(L), y0, float(P - L), wide ? 60.0f : 42.0f);
  preview->AddCallback(kWidgetDraw, Cmd(&PickerCommands::Preview, preview, state));
  into->AddSubWidget(preview);

  const float columns = wide ? 2.0f : 1.0f;
  const float cw = (W - M - P) / columns;
  auto* hsl = new BaseWidget;
  if (!wide) hsl->Name = kHslGroup;
  hsl->Rect = Rct(float(L + P), y0, cw, 3 * kRow);
  auto* rgb = new BaseWidget;
  if (!wide) rgb->Name = kRgbGroup;
  rgb->Rect = Rct(float(L + P) + (wide ? cw : 0), y0, cw, 3 * kRow);
  hsl->Visible = wide || state->SliderKind == 0;
  rgb->Visible = wide || state->SliderKind == 1;
  into->AddSubWidget(hsl);
  into->AddSubWidget(rgb);
  AddSlider(hsl, Rct(0, 0, cw, kRow), "Hue", &state->Hsv.x, 0, 360, 1, state, true);
  AddSlider(hsl, Rct(0, kRow, cw, kRow), "Saturation", &state->Hsv.y, 0, 1, 100, state, true);
  // Stops just above 0 because RgbToHsv returns hue 0 and saturation 0 for black, so converting
  // back would lose both settings; 0.00001 still rounds to byte 0.
  AddSlider(hsl, Rct(0, 2 * kRow, cw, kRow), "Lightness", &state->Hsv.z, 0.00001f, 1, 100, state, true);
  // Red edits z and blue edits x because `Rgb` follows the swatch order, which lets RgbChanged
  // copy it without swapping.
  AddSlider(rgb, Rct(0, 0, cw, kRow), "Red", &state->Rgb.z, 0, 1, 255, state, false);
  AddSlider(rgb, Rct(0, kRow, cw, kRow), "Green", &state->Rgb.y, 0, 1, 255, state, false);
  AddSlider(rgb, Rct(0, 2 * kRow, cw, kRow), "Blue", &state->Rgb.x, 0, 1, 255, state, false);
  if (!wide) {
    FrameWidget* k = AddButton(into, Rct(float(L), y0 + 42, float(P - L), 18), state->SliderKind == 0 ? "HSL" : "RGB",
                               nullptr);
    k->InsertCallback(kWidgetDraw, Cmd(&PickerCommands::KindButton, k, state));
    k->AddCallback(514, Cmd(&PickerCommands::SwitchKind, state));
  }
}

// ---------------------------------------------------------------------------------------------------------
// Pictures

void ReloadPickerImage(ColorPickerState* state) {
  state->ImageTexture = -1;
  if (PickImageHistory.empty() || !IRS) return;
  const char* name = PickImageHistory.front().c_str();
  const int old = IRS->GetTextureID(name);
  // With the old texture gone, the next lookup has to load the file again. `ImageTexture` stays -1
  // if that fails or the picture has no size.
  if (old >= 0) IRS->DeleteTexture(old);
  const int id = IRS->GetTextureID(name);
  if (id >= 0 && IRS->GetTextureWidth(id) > 0 && IRS->GetTextureHeight(id) > 0) state->ImageTexture = id;
}

void PickerSelectImage(ColorPickerState* state) {
  OpenFileDialog dialog;
  dialog.AddFilter("tga,bmp,png,jpg - files", "*.tga;*.bmp;*.png;*.jpg");
  dialog.SetDefaultExt("jpg");
  char folder[kRememberedFolderSize] = "";
  GetRememberedFolder("PICKIMG", folder, int(sizeof folder));
  if (ShowFileDialogIn(&dialog, folder)) {
    SetRememberedFolder("PICKIMG", folder);
    PickImageHistory.insert(PickImageHistory.begin(), dialog.FileName);
    state->Rebuild = true;
  }
  // Runs after a cancelled dialog too, which just reloads the current picture.
  ReloadPickerImage(state);
}

void PickerChooseHistory(ColorPickerState* state, int index) {
  if (index < 0 || index >= int(PickImageHistory.size())) return;
  // Moves the chosen entry to the front and keeps the others in order: index 2 of A, B, C, D gives
  // C, A, B, D.
  std::rotate(PickImageHistory.begin(), PickImageHistory.begin() + index, PickImageHistory.begin() + index + 1);
  state->Rebuild = true;
  ReloadPickerImage(state);
}

// Returns the first name not yet on disk, trying `PickData\ClipImg64x32 000.bmp` first for a 64 x
// 32 picture. The check uses the resolved path, but the short name is returned because the texture
// calls and the history take that form.
std::string FreeClipImageName(int width, int height) {
  char name[300];
  for (int n = 0; n <= 9999; ++n) {
    std::snprintf(name, sizeof name, "PickData\\ClipImg%dx%d %03d.bmp", width, height, n);
    if (!FileExists(platform::ResolvePath(name).c_str())) return name;
  }
  return std::string();
}

// The texture made here only serves to write the file and is deleted again; the rebuild loads the
// picture by name. Once a buffer has arrived, every path must run down to the `delete[]`, so no
// early return belongs in between.
bool PickerPasteImage(ColorPickerState* state) {
  int w = 0, h = 0;
  uint32_t* pixels = PickerClipboardReader ? PickerClipboardReader(&w, &h) : nullptr;
  if (!pixels) return false;
  bool pasted = false;
  const std::string name = w > 0 && h > 0 ? FreeClipImageName(w, h) : std::string();
  if (name.empty()) {
    // Every number is taken: an existing picture is never overwritten.
    if (w > 0 && h > 0) Logger::Warning("Clipboard picture not saved: every ClipImg%dx%d name is taken", w, h);
  } else if (IRS) {
    platform::CreateDirectory(platform::ResolvePath("PickData").c_str());
    const int id = IRS->CreateTexture(name.c_str(), w, h, 3, 1, 1, false, 0, false);
    int pitch = 0;
    auto* bits = id >= 0 ? static_cast<uint8_t*>(IRS->LockTexture(id, &pitch, 0)) : nullptr;
    // `pitch` counts bytes, so a texture row must hold w * 4 of them or the copies would run past
    // it.
    if (bits && pitch >= w * 4) {
      for (int y = 0; y < h; ++y)  // the clipboard's rows run bottom-up
        std::memcpy(bits + size_t(y) * size_t(pitch), pixels + size_t(h - 1 - y) * size_t(w), size_t(w) * 4);
      IRS->UnlockTexture(id, 0);
      pasted = IRS->SaveTexture(id, name.c_str());
    } else if (bits) {
      IRS->UnlockTexture(id, 0);
    }
    if (id >= 0) IRS->DeleteTexture(id);
  }
  delete[] pixels;
  // A failed paste leaves the history and the panel as they were.
  if (!pasted) return false;
  PickImageHistory.insert(PickImageHistory.begin(), name);
  state->Rebuild = true;
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// The timed notice

bool HudNoticeColors(int32_t t, uint32_t* widgetColor, uint32_t* textColor) {
  if (t >= 3000) return false;
  const int a = std::clamp(255 - (t - 2000) * 255 / 1000, 0, 255);
  if (widgetColor) *widgetColor = uint32_t(a) << 24 | 0x808080u;
  // The multiplication copies the alpha into all four bytes, so 128 gives 0x80808080 and the text
  // darkens as it fades.
  if (textColor) *textColor = uint32_t(a) * 0x01010101u;
  return true;
}

void FadeHudNotice(TextWidget* notice, uint32_t noticeTime, uint32_t now) {
  if (!notice) return;
  uint32_t frame = 0, text = 0;
  // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 it is 512.
  if (HudNoticeColors(int32_t(now - noticeTime), &frame, &text)) {
    notice->Color = frame;
    notice->TextColor = text;
  } else {
    // The notice is hidden, not destroyed, and nothing here shows it again, so whoever reuses it
    // has to set `Visible`.
    notice->Visible = false;
  }
}

