// The colour picker panel: its state (`ColorPickerState`, declared with the main window's hook), the
// main window's `PickerState`, the picture history, the building of the panel and its commands (mode
// buttons, sliders, picture choice, paste), and the fading of the main window's timed notice.
//
// Colour triples are (blue, green, red) 0..1; hue in degrees, saturation and value 0..1. Swatch 0 follows
// the main pen colour and swatch 1 the second one: they read and write the pen colour slots
// (`PrimaryColor`, `SecondaryColor`) themselves, the one colour state of the program. The panel is built by `BuildColorPicker` (installed as the hook `BuildColorPickerPanel`): five
// mode buttons, the colour field (ColorFields.h), the picture row of the "IMG" mode, a preview of swatch 0
// and the H/S/L and R/G/B sliders bound to `Hsv` and `Rgb`.
//
// Lengths in pixels: the side panels' total horizontal margin is 8 and their left inset 4.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/ColorPickerHook.h"

class BaseWidget;
class TextWidget;

constexpr int kPickerMargin = 8;
constexpr int kPickerInset = 4;

// The main window's picker (reset at start).
extern ColorPickerState PickerState;
// Picture files of the "IMG" mode, the most recent first.
extern std::vector<std::string> PickImageHistory;
// The field mode the colour dialog starts in and hands back when it closes (initial 1).
extern int PickerModeMemory;

// (a, b, c) 0..1 packed with alpha 255, a in the lowest byte.
uint32_t PackSwatchColor(float a, float b, float c);

// The H/S/L sliders' values of a swatch triple and back. The sliders read hue as the user knows it
// (red 0, green 120, blue 240), so the triple's red comes first into the conversion.
Vector3D SwatchToSliderHsv(const Vector3D& swatch);
Vector3D SliderHsvToSwatch(const Vector3D& hsv);

// Builds the panel into `parent` (see the head comment); installed as `BuildColorPickerPanel`.
void BuildColorPicker(BaseWidget* parent, ColorPickerState* state, bool framed);

// The commands of the picture row; each sets `state->Rebuild` when the history changed.
// Opens a picture through the file dialog and puts it first; reloads the first picture in any case.
void PickerSelectImage(ColorPickerState* state);
// Moves history entry `index` to the front and reloads the first picture.
void PickerChooseHistory(ColorPickerState* state, int index);
// Saves a 24-bit clipboard image as "PickData\ClipImg<w>x<h> <n>.bmp" and puts it first. False when
// nothing was pasted (no image, no free name, the texture could not be made).
bool PickerPasteImage(ColorPickerState* state);
// The first free "PickData\ClipImg%dx%d %03d.bmp" name for n in 0..9999; empty when every one exists.
std::string FreeClipImageName(int width, int height);
// (Re)loads the picture of the first history entry as `state->ImageTexture` (-1 when none loads).
void ReloadPickerImage(ColorPickerState* state);

// The image clipboard: a new array (delete[]) of width x height pixels 0xFFRRGGBB, rows bottom-up, from a
// 24-bit image, or null. Until the clipboard owner installs a reader nothing is ever pasted. A seam the
// picker tests replace; InstallPaintingServices fills it (CopyPaste's clipboard image).
extern uint32_t* (*PickerClipboardReader)(int* width, int* height);

// The timed notice of the main window, t milliseconds after its notice time (the moment shown plus the
// duration minus 2000): opaque until t = 2000, fading out over the next second; false (hidden) from 3000 on.
bool HudNoticeColors(int32_t t, uint32_t* widgetColor, uint32_t* textColor);
// Its draw callback's work on the notice widget: colours or hidden after the notice time.
void FadeHudNotice(TextWidget* notice, uint32_t noticeTime, uint32_t now);
