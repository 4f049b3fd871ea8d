/*
 * Holds the program's settings as static variables, loads and saves them through the class engine,
 * and moves them between their stored form and the live state behind OptionsShell. Load registers
 * the classes, fills the enumerators, reads the file, corrects the values, pushes them to the
 * shell and only then sets g_loaded, which Save checks first. Save goes the other way for window
 * places, picker and light; live colours come back only through CaptureOptionColors. The autosave
 * timer keeps its own tick and only answers whether a save is due; the caller does the saving.
 */
#include "app_options/AppOptions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "ClassEngine/Enumerator.h"
#include "app_services/TexImage.h"
#include "app_options/InputDialogs.h"
#include "app_options/OptionsShell.h"
#include "engine_base/kLog.h"
#include "math/Vector4D.h"
#include "platform/win/Time.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/WidgetShell.h"

// A reference into the widget shell's settings, as are InterfaceColor and HeadersColor below:
// writing the option changes the widgets at once, with no copy to keep in step.
bool& AppOptions::ShowHints = WidgetShell().ShowHints;
bool AppOptions::ShowGrid = true;
bool AppOptions::ShowAxis = false;
bool AppOptions::Autosave = false;
bool AppOptions::SmallInterface = false;
int32_t AppOptions::AutosaveTime = 15;
uint32_t AppOptions::BackgroundColor = 0xFF202020;
uint32_t AppOptions::GridColor = 0xFF505050;
uint32_t& AppOptions::InterfaceColor = WidgetShell().InterfaceColor;
uint32_t& AppOptions::HeadersColor = WidgetShell().HeadersColor;
int32_t AppOptions::WHEEL_ACTION = 0;
int32_t AppOptions::CTRL_WHEEL_ACTION = 1;
int32_t AppOptions::SHIFT_WHEEL_ACTION = 3;
int32_t AppOptions::ALT_WHEEL_ACTION = 2;
uint32_t AppOptions::MainColor = 0xFF40CC40;
uint32_t AppOptions::BackColor = 0xFF000000;
uint8_t AppOptions::EnableChannels[4] = {1, 1, 0, 1};
_str AppOptions::EditorPath(AppOptions::kDefaultEditorPath);
int32_t AppOptions::MeshViewQuality = 0;
int32_t AppOptions::NMAP_EXPORT_TYPE = 0;
int32_t AppOptions::FILL_BORDERS_MODE = 0;
int32_t AppOptions::BorderEdgesWidth = 64;
float AppOptions::LightDirX = -0.450733f;
float AppOptions::LightDirY = -0.013461f;
float AppOptions::LightDirZ = 0.602237f;
float AppOptions::MillionsOfPolygons = 4.0f;
int32_t AppOptions::TexSizeX = 2;
int32_t AppOptions::TexSizeY = 2;
float AppOptions::LightAmbient = 0.0f;
bool AppOptions::LowShadersQuality = false;
ClonesArray<_str> AppOptions::ImgPath;
int32_t AppOptions::PickerType = 1;
int32_t AppOptions::PickColorMode = 0;
float AppOptions::PenSensivity = 1.0f;
ClonesArray<SliderState> AppOptions::SlidersStates;
ClonesArray<FolderState> AppOptions::FoldersStates;
float AppOptions::MovementSensitivity = 1, AppOptions::ZoomModulator = 1, AppOptions::PanUDModulator = 1,
      AppOptions::PanRLModulator = 1;
float AppOptions::RotationSensitivity = 1, AppOptions::SpinModulator = 1, AppOptions::TiltModulator = 1,
      AppOptions::RollModulator = 1;
int32_t AppOptions::M3D_ActivationKey = 1;
float AppOptions::ZoomToVaryRadiusSensitivity = 1, AppOptions::UpDonToVaryDepthSensitivity = 1,
      AppOptions::RLToVaryTransparencySensitivity = 1;
float AppOptions::SpinToVaryRotationSensitivity = 1, AppOptions::TiltToVaryFocalShiftSensitivity = 1,
      AppOptions::RollToVarySpecularSensitivity = 1;
PresetsSettings AppOptions::PresSets;
ClonesArray<WindowPos> AppOptions::WPos;

// Starts at 0, so until the timer is reset or AutosaveDue runs with autosave off, the elapsed time
// is the whole tick count.
uint32_t LastAutosaveTick = 0;

namespace {

// Gate for Save: set at the end of Load, cleared by RestoreDefaults.
bool g_loaded = false;

// The enumerators of the options, in the order Load fills them.
struct EnumItems {
  const char* name;
  std::vector<const char*> items;
};
const EnumItems kEnums[] = {
    {"WHEEL_ACTION_ENUM",
     {"WHEEL_CHANGE_RADIUS", "WHEEL_CHANGE_PRESSURE", "WHEEL_CHANGE_OPACITY", "WHEEL_CHANGE_SMOOTH",
      "WHEEL_CHANGE_SPECULAR", "WHEEL_CHANGE_SPECULAR_OPACITY", "WHEEL_CHANGE_ANGLE", "WHEEL_CHANGE_FOCAL"}},
    {"NMAPEXPORT_ENUM", {"NM_3DMAX", "NM_MAYA"}},
    {"FILLBORDER_ENUM", {"FILLB_ASK", "FILLB_FILL", "FILLB_NOFILL"}},
    {"MESH_VIEW_QUALITY", {"LOW_QUALITY_MESH", "HIGH_QUALITY_MESH"}},
};

// Each item's value is its position in the list. An enumerator that already has entries is left
// alone, so a second Load adds no duplicates and a key list filled earlier by the 3D mouse
// survives.
void FillEnumerator(const char* name, const std::vector<const char*>& items) {
  Enumerator* e = EnumeratorTable::Get(name);
  if (e->GetAmount() > 0) return;
  for (size_t i = 0; i < items.size(); ++i) e->Add(items[i], int32_t(i));
}

// Marks the member about to be registered as static. It is set anew before each registration,
// because the options are static variables and not fields of the object passed as owner.
void Static() { PendingFlags().Static = 1; }

template <class V, class M>
void Value(BaseClass* owner, M* member, const char* name, void* extra = nullptr) {
  Static();
  RegisterValueMember<V>(owner, member, name, extra);
}

template <class T>
void Object(BaseClass* owner, T* member, const char* name) {
  Static();
  RegisterObjectMember<T>(owner, member, name);
}

// The 3D mouse's factors, each set in the dialog with a slider of kMouseFactors.
std::array<float*, 14> MouseFactors() {
  using O = AppOptions;
  // Load clamps and RestoreDefaults resets the factors through this one list, so a new factor has
  // to be added here as well as registered.
  return {&O::MovementSensitivity, &O::ZoomModulator, &O::PanUDModulator, &O::PanRLModulator,
          &O::RotationSensitivity, &O::SpinModulator, &O::TiltModulator, &O::RollModulator,
          &O::ZoomToVaryRadiusSensitivity, &O::UpDonToVaryDepthSensitivity, &O::RLToVaryTransparencySensitivity,
          &O::SpinToVaryRotationSensitivity, &O::TiltToVaryFocalShiftSensitivity, &O::RollToVarySpecularSensitivity};
}

template <class V>
void IntoRange(V& value, const SliderRange<V>& range) {
  if constexpr (std::is_floating_point_v<V>) {
    // NaN has to be caught first: it compares false with both bounds, so clamp would hand it back
    // unchanged. Infinities need no such case and end at a bound.
    if (std::isnan(value)) value = range.Middle;
  }
  value = std::clamp(value, range.Lower, range.Upper);
}

}  // namespace

// These are statics, so constructing any AppOptions object resets the light for the whole program.
// Load makes its temporary object before it reads the file, which keeps the stored light from
// being overwritten.
AppOptions::AppOptions() {
  LightDirX = -0.450733f;
  LightDirY = -0.013461f;
  LightDirZ = 0.602237f;
  LightAmbient = 0.0f;
}

void AppOptions::RegisterMembers() {
  if (!BeginRegistration()) return;
  // The enumerators may still be empty here, since Load registers the class before it fills them;
  // only the pointer is needed now.
  Enumerator* wheel = EnumeratorTable::Get("WHEEL_ACTION_ENUM");
  Value<_bool>(this, &ShowHints, "ShowHints");
  Value<_bool>(this, &ShowGrid, "ShowGrid");
  Value<_bool>(this, &ShowAxis, "ShowAxis");
  Value<_bool>(this, &Autosave, "Autosave");
  Value<_bool>(this, &SmallInterface, "SmallInterface");
  Value<_int>(this, &AutosaveTime, "AutosaveTime");
  Value<_color>(this, &BackgroundColor, "BackgroundColor");
  Value<_color>(this, &GridColor, "GridColor");
  Value<_color>(this, &InterfaceColor, "InterfaceColor");
  Value<_color>(this, &HeadersColor, "HeadersColor");
  Value<_index>(this, &WHEEL_ACTION, "WHEEL_ACTION", wheel);
  Value<_index>(this, &CTRL_WHEEL_ACTION, "CTRL_WHEEL_ACTION", wheel);
  Value<_index>(this, &SHIFT_WHEEL_ACTION, "SHIFT_WHEEL_ACTION", wheel);
  Value<_index>(this, &ALT_WHEEL_ACTION, "ALT_WHEEL_ACTION", wheel);
  Value<_color>(this, &MainColor, "MainColor");
  Value<_color>(this, &BackColor, "BackColor");
  Value<_bool>(this, &EnableChannels[0], "EnableChannels[0]");
  Value<_bool>(this, &EnableChannels[1], "EnableChannels[1]");
  Value<_bool>(this, &EnableChannels[3], "EnableChannels[3]");
  // Registrations that bypass the Value and Object helpers have to set the static mark themselves.
  Static();
  ::RegisterMember<_str>(this, &EditorPath, "EditorPath");
  Value<_int>(this, &MeshViewQuality, "MeshViewQuality", EnumeratorTable::Get("MESH_VIEW_QUALITY"));
  Value<_index>(this, &NMAP_EXPORT_TYPE, "NMAP_EXPORT_TYPE", EnumeratorTable::Get("NMAPEXPORT_ENUM"));
  Value<_index>(this, &FILL_BORDERS_MODE, "FILL_BORDERS_MODE", EnumeratorTable::Get("FILLBORDER_ENUM"));
  Static();
  RegisterSliderMember(this, &BorderEdgesWidth, "BorderEdgesWidth", kBorderEdgesWidths.Lower, kBorderEdgesWidths.Upper,
                       kBorderEdgesWidths.Middle);
  Value<_float>(this, &LightDirX, "LightDirX");
  Value<_float>(this, &LightDirY, "LightDirY");
  Value<_float>(this, &LightDirZ, "LightDirZ");
  Value<_float>(this, &MillionsOfPolygons, "MillionsOfPolygons");
  Value<_int>(this, &TexSizeX, "TexSizeX");
  Value<_int>(this, &TexSizeY, "TexSizeY");
  Value<_float>(this, &LightAmbient, "LightAmbient");
  Value<_bool>(this, &LowShadersQuality, "LowShadersQuality");
  Object(this, &ImgPath, "ImgPath");
  Value<_int>(this, &PickerType, "PickerType");
  Value<_int>(this, &PickColorMode, "PickColorMode");
  Static();
  RegisterSliderMember(this, &PenSensivity, "PenSensivity", kPenSensitivities.Lower, kPenSensitivities.Upper,
                       kPenSensitivities.Middle);
  Object(this, &SlidersStates, "SlidersStates");
  Object(this, &FoldersStates, "FoldersStates");
  Value<_float>(this, &MovementSensitivity, "MovementSensitivity");
  Value<_float>(this, &ZoomModulator, "ZoomModulator");
  Value<_float>(this, &PanUDModulator, "PanUDModulator");
  Value<_float>(this, &PanRLModulator, "PanRLModulator");
  Value<_float>(this, &RotationSensitivity, "RotationSensitivity");
  Value<_float>(this, &SpinModulator, "SpinModulator");
  Value<_float>(this, &TiltModulator, "TiltModulator");
  Value<_float>(this, &RollModulator, "RollModulator");
  Value<_index>(this, &M3D_ActivationKey, "M3D_ActivationKey", EnumeratorTable::Get("M3D_KEYS"));
  Value<_float>(this, &ZoomToVaryRadiusSensitivity, "ZoomToVaryRadiusSensitivity");
  Value<_float>(this, &UpDonToVaryDepthSensitivity, "UpDonToVaryDepthSensitivity");
  Value<_float>(this, &RLToVaryTransparencySensitivity, "RLToVaryTransparencySensitivity");
  Value<_float>(this, &SpinToVaryRotationSensitivity, "SpinToVaryRotationSensitivity");
  Value<_float>(this, &TiltToVaryFocalShiftSensitivity, "TiltToVaryFocalShiftSensitivity");
  Value<_float>(this, &RollToVarySpecularSensitivity, "RollToVarySpecularSensitivity");
  Object(this, &PresSets, "PresSets");
  Object(this, &WPos, "WPos");
}

AppOptions& TheAppOptions() {
  static AppOptions options;
  return options;
}

bool AppOptions::Loaded() { return g_loaded; }

// Changes the option values only: nothing is pushed to the shell, so the live colours, light and
// picker stay as they were until the next Load.
void AppOptions::RestoreDefaults() {
  ShowHints = true;
  ShowGrid = true;
  ShowAxis = false;
  Autosave = false;
  SmallInterface = false;
  AutosaveTime = 15;
  BackgroundColor = 0xFF202020;
  GridColor = 0xFF505050;
  InterfaceColor = 0xFF808080;
  HeadersColor = 0xFF808080;
  WHEEL_ACTION = 0;
  CTRL_WHEEL_ACTION = 1;
  SHIFT_WHEEL_ACTION = 3;
  ALT_WHEEL_ACTION = 2;
  MainColor = 0xFF40CC40;
  BackColor = 0xFF000000;
  EnableChannels[0] = EnableChannels[1] = EnableChannels[3] = 1;
  EnableChannels[2] = 0;
  EditorPath = kDefaultEditorPath;
  MeshViewQuality = NMAP_EXPORT_TYPE = FILL_BORDERS_MODE = 0;
  BorderEdgesWidth = 64;
  LightDirX = -0.450733f;
  LightDirY = -0.013461f;
  LightDirZ = 0.602237f;
  MillionsOfPolygons = 4.0f;
  TexSizeX = TexSizeY = 2;
  LightAmbient = 0.0f;
  LowShadersQuality = false;
  ImgPath.DeleteElements();
  PickerType = 1;
  PickColorMode = 0;
  PenSensivity = 1.0f;
  SlidersStates.DeleteElements();
  FoldersStates.DeleteElements();
  for (float* f : MouseFactors()) *f = kMouseFactors.Middle;
  M3D_ActivationKey = 1;
  PresSets.SetDefaults();
  PresSets.StoreFillPattern = false;
  WPos.DeleteElements();
  // From here Save refuses to write until Load has run again, so these defaults cannot replace a
  // stored file.
  g_loaded = false;
}

void AppOptions::Load() {
  OptionsShell& shell = GetOptionsShell();
  const bool glyphMap = shell.LoadUnicodeFonts();
  EditorPath = kDefaultEditorPath;
  {
    // A temporary object of each class is enough to register it; this has to happen before
    // ReadFromFile, which creates list elements by class.
    AppOptions* a = new AppOptions;
    RegisterClass<AppOptions>(a, nullptr);
    delete a;
    SliderState* s = new SliderState;
    RegisterClass<SliderState>(s, nullptr);
    delete s;
    FolderState* f = new FolderState;
    RegisterClass<FolderState>(f, nullptr);
    delete f;
    // The remembered window places are elements of a list too: unregistered, the reader could make none
    // of them and every moved panel went back to its first place at the next start.
    WindowPos* w = new WindowPos;
    RegisterClass<WindowPos>(w, nullptr);
    delete w;
  }
  // Set before the file is read, so it serves as a default that a stored value replaces: 1 when
  // the shell reports a glyph map, else 4.
  MillionsOfPolygons = glyphMap ? 1.0f : 4.0f;
  for (const EnumItems& e : kEnums) FillEnumerator(e.name, e.items);
  // The 3D mouse fills its key list when a device is there; without one the stored key still has to read
  // back, so the list starts with the keys every device has.
  FillEnumerator("M3D_KEYS", {"None", "Key 1", "Key 2"});
  // The result is not examined. If nothing could be read, the values already in place go through
  // the same corrections and g_loaded is still set, so a first run can write its own file.
  ReadFromFile(kOptionsFile);
  // A hand-edited or damaged file may hold what the dialog cannot set: each slider's option is brought into
  // its slider (minutes between autosaves of 0 would save every frame, a negative or huge number never; a pen
  // sensitivity of -0.25 divides the pressure's exponent by nothing), the picker's field and slider kind to
  // those it has (another one leaves the colour field blank).
  IntoRange(AutosaveTime, kAutosaveMinutes);
  IntoRange(BorderEdgesWidth, kBorderEdgesWidths);
  IntoRange(PenSensivity, kPenSensitivities);
  for (float* f : MouseFactors()) IntoRange(*f, kMouseFactors);
  // An unknown type falls back to the default 1 and not to the nearest valid one: with five types,
  // both 7 and -3 become 1.
  if (PickerType < 0 || PickerType >= kPickerTypes) PickerType = 1;
  if (PickColorMode < 0 || PickColorMode >= kPickerSliderKinds) PickColorMode = 0;
  ApplyOptionColors();
  float light[4] = {LightDirX, LightDirY, LightDirZ, 1.0f};
  // Written as a negated comparison so that a NaN length fails too. A stored 0 0 0 has length 0
  // and is replaced by the direction below; the options themselves keep the old numbers until Save
  // copies the live light back.
  if (!(std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]) >= 0.0001f)) {
    light[0] = -0.866f;
    light[1] = 0.43f;
    light[2] = 0.43f;
  }
  shell.SetLightDirection(light);
  // The stored quality is discarded, so each load starts at index 0, LOW_QUALITY_MESH. The loop
  // that follows deletes index 20 until at most 20 image paths are left.
  MeshViewQuality = 0;
  while (ImgPath.NValues > 20) ImgPath.DelElement(20);
  shell.SetPickerMode(PickColorMode);
  shell.SetPickerType(PickerType);
  // Set only after the light and picker reached the shell: Save reads them back from there, and an
  // earlier save would overwrite the loaded options with the shell's previous state.
  g_loaded = true;
  InstallWidgetShellHooks();
}

bool AppOptions::Save() {
  if (!g_loaded) return false;
  OptionsShell& shell = GetOptionsShell();
  // Brings the remembered places of the active widgets up to date first, since they are written as
  // part of the options.
  for (int32_t i = 0; i < ActiveWidgets.NValues; ++i) StoreWindowPos(ActiveWidgets.Values[i]);
  PickColorMode = shell.GetPickerMode();
  PickerType = shell.GetPickerType();
  float light[4];
  shell.GetLightDirection(light);
  LightDirX = light[0];
  LightDirY = light[1];
  LightDirZ = light[2];
  // Only this result is returned; a failure to write the window rectangle is logged and does not
  // change it.
  const bool written = SaveToXmlFile(this, kOptionsFile);
  RECT r;
  HWND window = shell.RenderWindow();
  if (window && platform::GetWindowRect(window, &r)) {
    char text[64];
    // Four ints of at most 11 characters, three spaces and the terminator need 48 bytes, so 64
    // cannot truncate.
    std::snprintf(text, sizeof text, "%d %d %d %d", int(r.left), int(r.top), int(r.right), int(r.bottom));
    DString line(text);
    if (!line.WriteToFile(kWindowFile)) Logger::Warning("Unable to write %s; the old file is kept", kWindowFile);
  }
  return written;
}

void ApplyOptionColors() {
  OptionsShell& shell = GetOptionsShell();
  const uint32_t packed[2] = {AppOptions::MainColor, AppOptions::BackColor};
  float live[2][4];
  for (int slot = 0; slot < 2; ++slot) {
    // The shell takes components from 0 to 1. For the default MainColor 0xFF40CC40, the bytes 64,
    // 204 and 255 become about 0.251, 0.8 and 1.
    Vector4D v = ColorToVector4D(packed[slot]);
    live[slot][0] = v.x / 255.0f;
    live[slot][1] = v.y / 255.0f;
    live[slot][2] = v.z / 255.0f;
    live[slot][3] = v.w / 255.0f;
    shell.SetLiveColor(slot, live[slot]);
  }
  for (int slot = 0; slot < 2; ++slot)
    shell.SetColorSlot(slot, live[slot][0], live[slot][1], live[slot][2], live[slot][3]);
  shell.SetPenChannels(AppOptions::EnableChannels);
}

// The inverse of ApplyOptionColors: slot 0 goes to MainColor and slot 1 to BackColor, scaled by
// 255 and packed. Call it before Save if live colour changes are to reach the file.
void CaptureOptionColors() {
  OptionsShell& shell = GetOptionsShell();
  uint32_t* packed[2] = {&AppOptions::MainColor, &AppOptions::BackColor};
  for (int slot = 0; slot < 2; ++slot) {
    float c[4];
    shell.GetLiveColor(slot, c);
    *packed[slot] = Vector4DToColor(Vector4D(c[0] * 255, c[1] * 255, c[2] * 255, c[3] * 255));
  }
  shell.GetPenChannels(AppOptions::EnableChannels);
}

namespace {
// The interval that runs driven from outside set through kAutosaveSecondsVariable; 0 when not set (or not
// a whole number of seconds from 1 to 3600).
int64_t DrivenAutosaveMs() {
  // Evaluated once, at the first call; later changes to the environment variable have no effect.
  static const int64_t ms = [] {
    const char* text = std::getenv(kAutosaveSecondsVariable);
    if (!text || !*text) return int64_t(0);
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    // The whole text must be a number: "30" gives 30000 ms, while "30s" stops at the s and gives
    // 0. A number too large for long comes back as its limit and fails the range test.
    return *end == 0 && seconds >= 1 && seconds <= 3600 ? int64_t(seconds) * 1000 : int64_t(0);
  }();
  return ms;
}
}  // namespace

bool AutosaveDue(uint32_t now) {
  if (!AppOptions::Autosave) {
    // Keeps the timer current while autosave is off, so switching it on waits one full interval
    // instead of firing at once.
    LastAutosaveTick = now;
    return false;
  }
  // For example, a last tick of 0xFFFFFF00 and a now of 0x100 give 512 ms.
  const uint32_t elapsed = now - LastAutosaveTick;  // unsigned: right across the counter's wrap
  // Clamped again although Load does it, because the option can be changed directly afterwards.
  // The default of 15 minutes gives 900000 ms.
  const int64_t minutes = std::clamp(AppOptions::AutosaveTime, int32_t(5), int32_t(60));
  const int64_t interval = DrivenAutosaveMs() ? DrivenAutosaveMs() : minutes * 60 * 1000;
  // Strictly greater: at exactly 900000 ms the answer is still false. The timer restarts before
  // the caller has saved, so a failed save is not retried until another interval has passed.
  if (int64_t(elapsed) > interval) {
    LastAutosaveTick = now;
    return true;
  }
  return false;
}

bool AutosaveDue() { return AutosaveDue(platform::GetTickCount()); }
void ResetAutosaveTimer() { LastAutosaveTick = platform::GetTickCount(); }

namespace {

// Translates a stored WindowPos into the widget shell's own structure, turning its integers into
// floats. On false, out is left untouched.
bool FindSavedWindow(const char* name, SavedWindowPos* out) {
  WindowPos* p = FindWindowPos(name);
  if (!p || !out) return false;
  out->x = float(p->x);
  out->y = float(p->y);
  out->pinned = p->EnableTopmost;
  out->floating = p->EnablePopup;
  out->floatX = float(p->tpX);
  out->floatY = float(p->tpY);
  out->hasSize = p->EnableSize;
  out->width = float(p->Width);
  out->height = float(p->Height);
  return true;
}

// Edits a copy, so the caller's text stays as it was when the dialog returns false. Text beyond
// 255 characters is cut before it is shown.
bool TextDialog(int x, int y, char* text, int size) {
  if (!text || size <= 0) return false;
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  if (!InputTextDialog(x, y, buffer)) return false;
  // The answer is cut to the caller's size, terminator included: a size of 32 keeps at most 31
  // characters.
  std::snprintf(text, size_t(size), "%s", buffer);
  return true;
}

}  // namespace

// Plain assignments, so a repeated call changes nothing. The save hook looks up the options object
// when it is called and relies on Save's own check of g_loaded.
void InstallWidgetShellHooks() {
  WidgetShell().SaveOptions = [] { TheAppOptions().Save(); };
  WidgetShell().FindWindowPos = &FindSavedWindow;
  WidgetShell().InputTextDialog = &TextDialog;
}
