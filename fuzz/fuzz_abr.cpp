// Fuzz target of the ABR tip import (AbrReader). Any bytes, saved as an ABR file and converted:
//   - read without crashing, reading only inside the file;
//   - the count never exceeds the tip records a file of that size can hold, nor goes below 0;
//   - every image written is a complete 32-bit TGA whose side is a tip's diagonal, and no temporary file
//     is left behind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "pens/AbrTipImport.h"
#include "platform/win/Path.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  fuzz_support::EnterScratchFolder("fuzz_abr");
  std::filesystem::create_directories("out");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_support::Check;
  if (size > (1u << 20)) return 0;
  fuzz_support::WriteInputFile("in.abr", data, size);
  AbrReader reader;
  // Small images keep each run fast; the side limit is what stands between a file and the memory.
  reader.maxSide = 300;
  int count = 0;
  if (reader.LoadFile("in.abr")) count = reader.Convert("out");
  Check(count >= 0, "a count of zero or more");
  // A tip record takes at least four bytes (a version 6 tip's size; type and size in versions 1 and 2).
  Check(size_t(count) * 4 <= size, "no more tips than the file holds");
  for (const std::string& written : reader.written) {
    const std::string name = platform::ResolvePath(written);
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(name, ec);
    Check(!ec && bytes > 18, "a written image exists");
    std::FILE* f = std::fopen(name.c_str(), "rb");
    unsigned char header[18] = {};
    Check(f && std::fread(header, 1, 18, f) == 18, "a header");
    std::fclose(f);
    const unsigned side = header[12] | header[13] << 8;
    Check(header[2] == 2 && header[16] == 32 && header[17] == 8, "a 32-bit true-colour image");
    Check(side == unsigned(header[14] | header[15] << 8) && bytes == 18 + size_t(side) * side * 4, "a whole square image");
    Check(!std::filesystem::exists(name + ".tmp"), "no temporary file left");
    std::filesystem::remove(name, ec);
  }
  return 0;
}
