// The pen-channel controls' view of the painting-material pattern list: the current pattern's four image
// slots and their flags, saving every pattern, browsing for a slot's image, and the shaders and common
// texture of the slot previews. The pattern list's owner fills these hooks; unset, a slot has no texture
// (its preview shows the empty-slot icon), its flag reads 0 and nothing is saved or browsed.
//
// User-interface thread only.
#pragma once
#include <cstdint>

struct PenPatternHooks {
  // The texture id in that slot of the current pattern; -1 when it has none (or there is no pattern).
  int32_t (*SlotTexture)(int slot) = nullptr;
  // The current pattern's flag of the slot (0 or 1), and setting it.
  bool (*SlotFlag)(int slot) = nullptr;
  void (*SetSlotFlag)(int slot, bool on) = nullptr;
  // Writes every pattern of the list to the patterns folder.
  void (*SaveAllPatterns)() = nullptr;
  // Open-file dialog for the image of that slot of the current pattern (loads it on OK).
  void (*BrowseImageFile)(int slot) = nullptr;
  // Preview shaders: [0] for slot 0, [1] for the other slots; the common texture of stages 1 and 2.
  int32_t PreviewShaders[2] = {-1, -1};
  int32_t PreviewTexture = -1;
};

extern PenPatternHooks PenPatterns;

// Sets pen channel c (0..3) on or off: the option's switch and the pen state's copy that the strokes read
// change together. A channel outside 0..3 changes nothing.
void SetPenChannelSwitch(int channel, bool on);

// The empty-slot icon: cell 47 of the base icon sheet, laid out in 4 columns and 16 rows.
constexpr int kEmptySlotIcon = 47;
// Texture window of a slot preview at `ms` milliseconds of the tick count: left, top (size 0.25 each).
void ChannelPreviewWindow(uint32_t ms, float* u, float* v);
