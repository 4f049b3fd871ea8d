// The painting application's frame: run once per drawn frame by the model editor's draw operation
// (ModelEditorServices.PaintAppFrame), inside the render system's frame. Its first call builds the
// application (options, palette, undo makers, the empty painted model, the main user interface and the
// two invisible widgets that route mouse and key messages to the current tool); every call then keeps the
// layout in step with the window, draws the painted model, turns held keys into pen changes, chooses the
// stroke colour, tracks the pen on the model (pressure, radius jitter, symmetry), runs the current tool,
// autosaves, draws the axis gizmo, the widgets and the statistics line, and keeps the window title.
//
// Pen and view state lives with its owners: the pen settings, pen mode, symmetry and stroke seed in
// tool_framework/PenState.h, the colours in tool_framework/PenTexels.h and pens/PenLists.h, the orbit centre CameraPivot in
// app_view/MayaController.h. What only this routine keeps is declared below.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "math/Vector4D.h"
#include "platform/crash/SystemFacts.h"

class BaseWidget;

void PaintAppFrame();

// F11: the front buffer into the next free "ScreenShots\Screen%.4d.bmp". When every name is taken nothing
// is written (no screenshot is ever overwritten) and the user is told so.
void SaveScreenshot();
// Makes the folder "ScreenShots" and writes the first name "ScreenShots\Screen%.4d.bmp" (0 .. 9998) whose
// file cannot be opened for reading into `buffer` (at least 128 characters). False, with the buffer
// emptied, when all of them exist.
bool MakeScreenshotName(char* buffer);
// The non-negative value with its thousands separated by blanks ("1 234 567"); `buffer` holds at least 16
// characters.
void FormatThousands(int32_t value, char* buffer);
// The window title: the file-name part of the painted model's source file (else of the document path),
// " - ", then the version text; the version text alone when both are empty.
std::string MakeWindowTitle();

// Held keys change the pen settings by the time step dt (see the frame's key table); Shift chooses
// smoothing over depth for '=' and '-'. Nothing changes while Ctrl or Alt is down (a shortcut's letter).
void ApplyHeldPenKeys(float dt, bool shift);
// The key-repeat time step: (now - previous tick) / 3000, at most 0.1; the previous tick becomes now. The
// first call only takes the tick and answers 0.
float TakeFrameTimeStep(uint32_t now);
// The "Free" megabytes of the statistics line: the memory the program can still be given (available
// physical memory and free swap), as an int. The address space left is no measure on a 64-bit system.
int StatisticsFreeMb(const platform::MemoryStatus& memory);
// The frame-rate counter of the engine shell sits at the window's bottom right, in a window this wide
// ("kestrune_statistics"); the statistics line ends this far left of the window's right edge.
constexpr int kFrameRateCounterWidth = 90 + 8;
// The statistics text as the line shows it in `room` pixels of the current font: cut at its end as the
// widgets cut their labels (CutTextToWidth; the line changes every frame, so no cut is logged), and nothing
// at all when even the cut text is wider than the room (a negative room, or one narrower than the ellipsis):
// the line never runs on under the frame-rate counter.
std::string StatisticsTextShown(const std::string& text, int room);

// The invisible top-level widgets made by the first frame: the main view (mouse messages to the tool,
// the view's hint) and the key widget (key-down messages to the tool). Null before the first frame.
extern BaseWidget* MainViewWidget;
extern BaseWidget* KeyWidget;

// The colour of the previous stroke step (the step colour itself is StrokeColor).
extern Vector4D PrevStrokeColor;
// Whether the mirror planes of the symmetry are drawn.
extern bool ShowSymmetryPlanes;

// The version text of the window title.
constexpr const char* kAppVersionText = "Morvane 1.0";
