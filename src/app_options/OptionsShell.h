// What the options, the options dialog and the presets need of the live application state that later
// layers own: the main window (live colours, light, colour picker, the modal dialog, the rebuild request),
// the pen state (radius, depth, channels ...), the pen, strip and material lists, the fill tool and the
// current tool's panel. The owners install their implementation with SetOptionsShell; until they do, the
// base class below answers with the start values of that state and empty lists, so options and presets
// load, save and apply without them.
//
// Pens and strips are named by their index in the pen list or the strip list (strip 0 is "no strip").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Dialog.h"

class BaseClass;

class OptionsShell {
 public:
  virtual ~OptionsShell() = default;

  // --- Main window ---
  // The light of the model view: x, y, z, w (w always 1).
  virtual void GetLightDirection(float out[4]);
  virtual void SetLightDirection(const float direction[4]);
  // The live main (slot 0) and second (slot 1) colour, four components 0..1 in byte order of a packed
  // colour (blue, green, red, alpha). The program's shell answers with the pen colour slots themselves;
  // the base class keeps a copy only for the options without the painting library (their tests).
  virtual void GetLiveColor(int slot, float out[4]);
  virtual void SetLiveColor(int slot, const float color[4]);
  virtual int GetPickerType() { return pickerType_; }
  virtual int GetPickerMode() { return pickerMode_; }
  virtual void SetPickerType(int type) { pickerType_ = type; }
  virtual void SetPickerMode(int mode) { pickerMode_ = mode; }
  // The colour toggle of the material options (painting colour switched on).
  virtual bool GetMaterialColorToggle() { return colorToggle_; }
  virtual void SetMaterialColorToggle(bool on) { colorToggle_ = on; }
  // The application's modal dialog: the text of `textKey` (may be empty), the caption of `captionKey`, one
  // button per entry of `buttons` (text keys), an icon kind (0 none), and `object` shown as a property panel
  // (may be null). Answers the number of the pressed button, 1 for the first; 0 when the application quits
  // while the dialog shows. Without a main window: 0.
  // The base class runs OptionsModalDialog.
  virtual int ShowModalDialog(const char* textKey, const char* captionKey, const std::vector<std::string>& buttons,
                              int icon, BaseClass* object);
  // The painting tool rebuilds its main user interface on the next frame.
  virtual void RequestUiRebuild() {}
  // The render window (owner of message boxes, source of "window.txt"); null when there is none.
  virtual HWND RenderWindow();
  // Loads the Unicode bitmap fonts (once); true when their glyph map exists.
  virtual bool LoadUnicodeFonts();

  // --- Pen state ---
  // Focal is the focal shift (-1..1); Angle the pen's rotation about the surface normal (radians).
  enum PenValue { Radius, Depth, Smooth, Focal, Opacity, SpecOpacity, Specular, Angle, kPenValues };
  virtual float GetPenValue(PenValue which) { return pen_[which]; }
  virtual void SetPenValue(PenValue which, float value) { pen_[which] = value; }
  // The four channel switches: 0 depth, 1 colour, 2 (unread), 3 specular.
  virtual void GetPenChannels(uint8_t out[4]);
  virtual void SetPenChannels(const uint8_t channels[4]);
  // Colour slot 0 or 1 of the pens, components 0..1.
  virtual void SetColorSlot(int /*slot*/, float /*r*/, float /*g*/, float /*b*/, float /*a*/) {}

  // --- Pen and strip lists ---
  virtual int PenCount() { return 0; }
  // True when pen i is an image pen (a pattern pen, named); its name then identifies it.
  virtual bool PenIsPattern(int /*i*/) { return false; }
  virtual std::string PenName(int /*i*/) { return std::string(); }
  // Preview texture id of pen i (made on first use); -1 when none.
  virtual int PenPreview(int /*i*/) { return -1; }
  virtual void FreePenImage(int /*i*/) {}
  virtual void LoadPenImage(int /*i*/) {}
  virtual void FreeAllPenImages() {}
  virtual int CurrentPen() { return currentPen_; }
  virtual void SetCurrentPen(int i) { currentPen_ = i; }
  // The pen indices of the random-pen selection.
  virtual std::vector<int32_t>& RandomPens() { return randomPens_; }

  virtual int StripCount() { return 0; }
  virtual bool StripIsPattern(int /*i*/) { return false; }
  virtual std::string StripName(int /*i*/) { return std::string(); }
  virtual int StripPreview(int /*i*/) { return -1; }
  virtual void FreeStripImage(int /*i*/) {}
  virtual void LoadStripImage(int /*i*/) {}
  virtual int CurrentStrip() { return currentStrip_; }
  virtual void SetCurrentStrip(int i) { currentStrip_ = i; }

  // --- Materials ---
  virtual int MaterialCount() { return 0; }
  virtual int MaterialPreview(int /*i*/) { return -1; }
  // Index of the current material, -1 when there is none.
  virtual int CurrentMaterial() { return currentMaterial_; }
  // The current material (if any) frees its images, material i becomes current and loads its images.
  virtual void SelectMaterial(int i) { currentMaterial_ = i; }

  // --- Fill tool and tool panel ---
  // The fill tool's reflected settings; null when there is no fill tool.
  virtual BaseClass* FillToolSettings() { return nullptr; }
  virtual void RebuildToolPanel() {}

 private:
  float light_[4] = {-0.450733f, -0.013461f, 0.602237f, 1.0f};
  float colors_[2][4] = {{0.25f, 0.8f, 0.25f, 1}, {0, 0, 0, 1}};
  int pickerType_ = 1, pickerMode_ = 0;
  bool colorToggle_ = true;
  float pen_[kPenValues] = {5.0f, 0.5f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
  uint8_t channels_[4] = {1, 1, 0, 0};
  int currentPen_ = 0, currentStrip_ = 0, currentMaterial_ = -1;
  std::vector<int32_t> randomPens_;
};

// The modal dialog that the base class's ShowModalDialog runs, installed by the dialogs' owner; null:
// ShowModalDialog answers 0.
extern int (*OptionsModalDialog)(const char* textKey, const char* captionKey, const std::vector<std::string>& buttons,
                                 int icon, BaseClass* object);

// The installed shell (the base class until an owner installs another). Not owned.
OptionsShell& GetOptionsShell();
// Installs `shell`; null puts the base class back.
void SetOptionsShell(OptionsShell* shell);
