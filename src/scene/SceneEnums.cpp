/*
 * Supplies the display names and value tables through which the generic enum functions turn
 * texture sides and memory pools into text and back.
 */
#include "scene/SceneEnums.h"

const char* EnumTraits<PowerOfTwo>::DisplayName() { return "PowerOfTwo"; }

void EnumTraits<PowerOfTwo>::Fill(EnumValueTable& t) {
  static const char* const kNames[17] = {"1",    "2",    "4",    "8",    "16",   "32",    "64",    "128",  "256",
                                         "512",  "1024", "2048", "4096", "8192", "16384", "32768", "65536"};
  // The value comes from the position, so the names must stay in ascending order: i = 10 gives
  // 1024.
  for (int32_t i = 0; i < 17; ++i) t.Add(int32_t(1) << i, kNames[i]);
}

const char* EnumTraits<MemoryPool>::DisplayName() { return "Memory Pool"; }

void EnumTraits<MemoryPool>::Fill(EnumValueTable& t) {
  t.Add(0, "Unknown");
  t.Add(1, "System Memory");
  t.Add(2, "Video Memory");
  t.Add(3, "Managed");
}
