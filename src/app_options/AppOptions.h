// The painting application's persistent settings: every option is a static member of AppOptions, read
// and written directly by code anywhere; the one AppOptions object lets the class engine register, save
// and load them as "Options.xml" (root "AppOptions", one element per option in registration order, every
// option written, also those equal to their defaults). The render window's rectangle goes beside it in
// "window.txt" as "left top right bottom".
//
// Safety over the stored file: AutosaveTime is brought into the dialog's range 5..60 at load (0 would save
// every frame, a negative value never), both files are replaced only by complete new ones, and nothing is
// written before the file was read once (an exit during start-up would otherwise write the defaults over
// the user's settings).
//
// EditorPath starts as "xdg-open", the desktop's program for the file's type.
//
// ShowHints, InterfaceColor and HeadersColor are the simple widgets' own settings (WidgetShell), registered
// here under their option names.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ValueTypes.h"
#include "app_options/Presets.h"
#include "app_options/RememberedState.h"

class AppOptions : public BaseClass {
  CLASS_ENGINE_CLASS(AppOptions)

  static bool& ShowHints;
  static bool ShowGrid;
  static bool ShowAxis;
  static bool Autosave;
  static bool SmallInterface;
  static int32_t AutosaveTime;  // minutes
  static uint32_t BackgroundColor;
  static uint32_t GridColor;
  static uint32_t& InterfaceColor;
  static uint32_t& HeadersColor;
  static int32_t WHEEL_ACTION;
  static int32_t CTRL_WHEEL_ACTION;
  static int32_t SHIFT_WHEEL_ACTION;
  static int32_t ALT_WHEEL_ACTION;
  static uint32_t MainColor;
  static uint32_t BackColor;
  static uint8_t EnableChannels[4];  // index 2 is not saved
  static _str EditorPath;
  static int32_t MeshViewQuality;
  static int32_t NMAP_EXPORT_TYPE;
  static int32_t FILL_BORDERS_MODE;
  static int32_t BorderEdgesWidth;
  static float LightDirX, LightDirY, LightDirZ;
  static float MillionsOfPolygons;
  static int32_t TexSizeX, TexSizeY;
  static float LightAmbient;
  static bool LowShadersQuality;
  static ClonesArray<_str> ImgPath;
  static int32_t PickerType;
  static int32_t PickColorMode;
  static float PenSensivity;
  static ClonesArray<SliderState> SlidersStates;
  static ClonesArray<FolderState> FoldersStates;
  static float MovementSensitivity, ZoomModulator, PanUDModulator, PanRLModulator;
  static float RotationSensitivity, SpinModulator, TiltModulator, RollModulator;
  static int32_t M3D_ActivationKey;
  static float ZoomToVaryRadiusSensitivity, UpDonToVaryDepthSensitivity, RLToVaryTransparencySensitivity;
  static float SpinToVaryRotationSensitivity, TiltToVaryFocalShiftSensitivity, RollToVarySpecularSensitivity;
  static PresetsSettings PresSets;
  static ClonesArray<WindowPos> WPos;

  // The program that edits layers and pens as PSD files: the desktop's program for the file type.
  static constexpr const char* kDefaultEditorPath = "xdg-open";
  // Where the options live, relative to the working directory.
  static constexpr const char* kOptionsFile = "Options.xml";
  static constexpr const char* kWindowFile = "window.txt";
  // The ranges of the options the dialog sets with a slider (lower, upper, middle): a value read from the
  // file is brought into its slider's range, a number that is none to the middle.
  static constexpr SliderRange<int32_t> kAutosaveMinutes{5, 60, 15};
  static constexpr SliderRange<int32_t> kBorderEdgesWidths{5, 200, 64};
  static constexpr SliderRange<float> kPenSensitivities{0.0f, 2.0f, 1.0f};
  static constexpr SliderRange<float> kMouseFactors{0.25f, 4.0f, 1.0f};
  // The colour picker's fields ("HSL1" .. "HSL4", "IMG") and its sliders' kinds (HSL, RGB).
  static constexpr int32_t kPickerTypes = 5;
  static constexpr int32_t kPickerSliderKinds = 2;

  AppOptions();
  bool IsReflected() override { return true; }
  bool GetSaveFlag() override { return false; }
  void RegisterMembers() override;

  // Reads "Options.xml" over the current values, fixes them up and hands them to the live state; from then
  // on the simple widgets save the options, find saved frame positions and edit texts through them.
  void Load();
  // Records the window states, copies the live light and picker into the options and writes "Options.xml"
  // and "window.txt". Writes nothing before the first Load. False when "Options.xml" was not written (the
  // old file is kept and the failure logged).
  bool Save();
  static bool Loaded();
  // Every option back to its start-up value, the lists emptied, and no Load made yet (tests).
  static void RestoreDefaults();
};

// The process-wide options object.
AppOptions& TheAppOptions();

// Options to the live colours, colour slots and channel switches, and back.
void ApplyOptionColors();
void CaptureOptionColors();

// Whether the document is to be autosaved now (`now`: GetTickCount milliseconds); the interval restarts at
// every true answer, while autosave is off, and at ResetAutosaveTimer. A run driven from outside (the
// end-to-end tests) may set the interval in seconds (1 to 3600) through kAutosaveSecondsVariable; the
// option's minutes hold otherwise.
constexpr const char* kAutosaveSecondsVariable = "MORVANE_AUTOSAVE_SECONDS";
bool AutosaveDue(uint32_t now);
bool AutosaveDue();
void ResetAutosaveTimer();
extern uint32_t LastAutosaveTick;

// Fills the simple widgets' hooks: saving the options, saved frame positions, the text-input dialog (the
// program's wiring does it, and Load again). Saving does nothing and no frame position is found while the
// options are not loaded.
void InstallWidgetShellHooks();
