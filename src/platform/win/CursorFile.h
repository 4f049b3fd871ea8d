// Cursor files: the Windows .cur form (an icon directory whose first image is a device-independent bitmap
// with its hot spot) and the animated .ani form (a RIFF "ACON" file whose "fram" list holds .cur images;
// its first frame is the one read). Only bitmap images are read; an image stored compressed (PNG) is
// refused. Every size and offset is checked against the data, so a truncated or hostile file is refused
// without reading outside it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct CursorImage {
  int width = 0, height = 0;
  int hotX = 0, hotY = 0;
  // 0xAARRGGBB, rows top down.
  std::vector<uint32_t> argb;
};

// Reads a .cur or .ani file image; false (out unchanged) for anything else.
bool ReadCursorFile(const uint8_t* data, size_t size, CursorImage* out);

}  // namespace platform
