// The cursor file reader (.cur and .ani) on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "platform/win/CursorFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::CursorImage image;
  if (platform::ReadCursorFile(data, size, &image)) {
    volatile uint32_t sum = 0;
    for (uint32_t p : image.argb) sum = sum + p;
  }
  return 0;
}
