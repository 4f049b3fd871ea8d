// The pen channel frames of the right-hand column: one square frame each for the depth (0), colour (1) and
// specular (3) channels, showing what the channel takes from the current material (its image, or the
// blank-channel icon), greyed over while the channel is off. Resting the mouse on a frame, or pressing the
// channel's key, opens its popup: the channel's sliders and four buttons (take an image file, use the
// material's image, use no image, switch the channel off). The frame's contents are built by its draw
// callback, BuildChannelFrame (a PenInterface member, ui/MainWindowShared.h), on its first draw.
//
// The same module holds the small commands of the colour area and the column's keys (SwapMainColors,
// ToggleUseColor, ShowIfColorIgnored, UndoOnCtrlZ, ShowIfMaterialSelected) and the pen-usage pair
// (ToggleAdditivePenUsage, DrawPenUsageText).
//
// User-interface thread only.
#pragma once
#include <cstdint>

class BaseWidget;

constexpr int kChannelPopupWidth = 240;

// Per channel 0..3.
struct ChannelTable {
  const char* frameHint;
  const char* popupTitle;
  const char* openHint;
  const char* materialHint;
  const char* blankHint;
  const char* disableHint;
  int key;        // virtual key that opens the popup over the frame; 0: none
  int blankIcon;  // cell of the 4 x 16 base icon sheet
  int sliders;
};
extern const ChannelTable ChannelTables[4];

// The popup's height for channel c: 24 per slider row, 40 for the icon row, 4, and 24 more for the depth
// channel's check line or 20 for the colour channel's drop-down.
int ChannelPopupHeight(int channel);

// A widget's colour keeps only the top bit of its alpha byte (colour AND 0x80FFFFFF).
void DimWidgetColor(BaseWidget* widget);
