/*
 * Binds the options form to the application's settings and shows it as a modal dialog. Nearly all
 * fields point straight at AppOptions, so loading or editing the form changes the live settings.
 * ShowOptionsDialog therefore saves the form to an XML snapshot first and loads it back when the
 * user cancels. SmallInterface is the exception: the form holds its own copy, which is carried in
 * before the snapshot and out after the dialog.
 */
#include "app_options/OptionsDialog.h"

#include "ClassEngine/Enumerator.h"
#include "ClassEngine/XmlNode.h"
#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"

namespace {

// The Static flag is raised again before each registration of an AppOptions member, whose storage
// lies outside the form. Fields of the form itself, SmallInterface and the separators, are
// registered without it.
template <class V, class M>
void Bound(BaseClass* form, M* option, const char* key, void* extra = nullptr) {
  PendingFlags().Static = 1;
  RegisterValueMember<V>(form, option, key, extra);
}

// The option and its range must have the same value type, because V is deduced from both.
template <class V>
void BoundSlider(BaseClass* form, V* option, const char* key, const SliderRange<V>& range) {
  PendingFlags().Static = 1;
  RegisterSliderMember(form, option, key, range.Lower, range.Upper, range.Middle);
}

}  // namespace

void OptForm::RegisterMembers() {
  // When registration is not to begin, nothing below may run and no member is added.
  if (!BeginRegistration()) return;
  using O = AppOptions;
  // Looked up once and shared by the four wheel settings, which offer the same choices.
  Enumerator* wheel = EnumeratorTable::Get("WHEEL_ACTION_ENUM");
  // All separators register the one Separator member; only the key differs.
  auto separator = [this](const char* key) { ::RegisterMember<Delimiter>(this, &Separator, key); };
  // One range serves all these factors, so changing it affects every slider registered through
  // this helper.
  auto mouseFactor = [this](float* option, const char* key) { BoundSlider(this, option, key, O::kMouseFactors); };
  Bound<_bool>(this, &O::Autosave, "PERFORM_AUTOSAVE");
  BoundSlider(this, &O::AutosaveTime, "AppOptions::AutosaveTime", O::kAutosaveMinutes);
  PendingFlags().Static = 1;
  ::RegisterMember<_str>(this, &O::EditorPath, "AppOptions::EditorPath", const_cast<char*>("*"));
  Bound<_bool>(this, &O::ShowHints, "SHOW_HINTS");
  Bound<_bool>(this, &O::ShowGrid, "SHOW_GRID");
  Bound<_bool>(this, &O::ShowAxis, "SHOW_AXIS");
  RegisterValueMember<_bool>(this, &SmallInterface, "SMALL_INTERFACE");
  Bound<_color>(this, &O::BackgroundColor, "BACKGR_COLOR");
  Bound<_color>(this, &O::GridColor, "GRID_COLOR");
  Bound<_color>(this, &O::InterfaceColor, "INTERFACE_COLOR");
  Bound<_color>(this, &O::HeadersColor, "HEADERS_COLOR");
  Bound<_bool>(this, &O::LowShadersQuality, "LOW_SHADERS_QUALITY");
  BoundSlider(this, &O::PenSensivity, "AppOptions::PenSensivity", O::kPenSensitivities);
  separator("D");
  Bound<_index>(this, &O::WHEEL_ACTION, "WHEEL_ACTION", wheel);
  Bound<_index>(this, &O::CTRL_WHEEL_ACTION, "CTRL_WHEEL_ACTION", wheel);
  Bound<_index>(this, &O::SHIFT_WHEEL_ACTION, "SHIFT_WHEEL_ACTION", wheel);
  Bound<_index>(this, &O::ALT_WHEEL_ACTION, "ALT_WHEEL_ACTION", wheel);
  separator("D");
  Bound<_index>(this, &O::NMAP_EXPORT_TYPE, "NMAP_EXPORT_TYPE", EnumeratorTable::Get("NMAPEXPORT_ENUM"));
  Bound<_index>(this, &O::FILL_BORDERS_MODE, "FILL_BORDERS_MODE", EnumeratorTable::Get("FILLBORDER_ENUM"));
  BoundSlider(this, &O::BorderEdgesWidth, "AppOptions::BorderEdgesWidth", O::kBorderEdgesWidths);
  separator("D");
  separator("3DXMouseOptions");
  separator("D");
  mouseFactor(&O::MovementSensitivity, "AppOptions::MovementSensitivity");
  mouseFactor(&O::ZoomModulator, "AppOptions::ZoomModulator");
  mouseFactor(&O::PanUDModulator, "AppOptions::PanUDModulator");
  mouseFactor(&O::PanRLModulator, "AppOptions::PanRLModulator");
  separator("D");
  mouseFactor(&O::RotationSensitivity, "AppOptions::RotationSensitivity");
  mouseFactor(&O::SpinModulator, "AppOptions::SpinModulator");
  mouseFactor(&O::TiltModulator, "AppOptions::TiltModulator");
  mouseFactor(&O::RollModulator, "AppOptions::RollModulator");
  separator("D");
  Bound<_index>(this, &O::M3D_ActivationKey, "AppOptions::M3D_ActivationKey", EnumeratorTable::Get("M3D_KEYS"));
  mouseFactor(&O::ZoomToVaryRadiusSensitivity, "AppOptions::ZoomToVaryRadiusSensitivity");
  mouseFactor(&O::UpDonToVaryDepthSensitivity, "AppOptions::UpDonToVaryDepthSensitivity");
  mouseFactor(&O::RLToVaryTransparencySensitivity, "AppOptions::RLToVaryTransparencySensitivity");
  mouseFactor(&O::SpinToVaryRotationSensitivity, "AppOptions::SpinToVaryRotationSensitivity");
  mouseFactor(&O::TiltToVaryFocalShiftSensitivity, "AppOptions::TiltToVaryFocalShiftSensitivity");
  mouseFactor(&O::RollToVarySpecularSensitivity, "AppOptions::RollToVarySpecularSensitivity");
}

void ShowOptionsDialog() {
  OptionsShell& shell = GetOptionsShell();
  OptForm form;
  // Has to come before the snapshot, or Cancel would bring back the form's initial value instead
  // of the current setting.
  form.SmallInterface = AppOptions::SmallInterface;
  XmlNode snapshot;
  form.Save(&snapshot, AsData(&form), nullptr);
  const int pressed = shell.ShowModalDialog("", "OPTIONS", {"Ok", "Cancel"}, 0, &form);
  // The buttons count from 1 in the order of the list, so 2 is Cancel. Any other result keeps the
  // edited values.
  if (pressed == 2) {
    // Load errors are collected here and dropped, so restoring shows no message.
    LoadErrors quiet;
    form.Load(&snapshot, AsData(&form), &quiet, nullptr);
  }
  // Correct on both paths, since after Cancel the form holds the restored value. The rebuild is
  // requested either way.
  AppOptions::SmallInterface = form.SmallInterface;
  shell.RequestUiRebuild();
}
