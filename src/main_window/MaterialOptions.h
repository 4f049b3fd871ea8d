// The material options panel: a strip centred at the top of the screen that controls how the current
// material's picture is projected onto the model: its opacity, when it is previewed ("Hide", "Show",
// "Auto"), whether it stays locked to the model while the camera moves, reset and mirroring of the picture,
// and the projection kind (camera or cube). Its buttons are PenInterface callbacks (ui/MainWindowShared.h):
// DrawPreviewModeText, CyclePreviewMode, DrawLockScaleText, ToggleLockScale and the picture commands
// ResetPictureCmd, FlipPictureX, FlipPictureY.
//
// The settings are the pen cursor's picture settings (pens/PenCursor.h) under the names this panel gives
// them; presets store the mapping kind.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Rct.h"

class BaseWidget;

extern float& MaterialOpacity;          // 0..1 (0.3); the picture is not drawn below 0.01
extern int32_t& MaterialPreviewMode;    // 0 "Hide": always drawn, 1 "Show": while the right button is held,
                                        // 2 "Auto": except while the left button is held (0)
extern int32_t& LockScale;              // 1: the picture follows camera moves to stay put on the model (1)
extern int& MaterialMappingType;        // 0 camera projection ("MTL_CAMERA"), 1 cube ("MTL_CUBE") (0)
// The panel of the last build; null before it.
extern BaseWidget* MaterialOptionsPanel;

constexpr int kMaterialOptionsWidth = 520;
constexpr int kMaterialOptionsHeight = 40;

// The panel's rectangle in MainColumn on a screen `screenWidth` wide with the column `columnWidth` wide:
// x = -(screenWidth / 2 - columnWidth) - 260, 520 x 40 (centred on the screen); y 2 pixels below the top
// bars when the strip ends left of the side panels' row (NavigatorPanelX, a gap kept), else 8 pixels below
// the presets panel, so that it hides none of the row's controls.
Rct MaterialOptionsRect(int screenWidth, int columnWidth);
// Builds the panel, hidden, into MainColumn (nothing without it) at MaterialOptionsRect. Its visibility then follows the current material's picture each frame.
void BuildMaterialOptionsPanel();
