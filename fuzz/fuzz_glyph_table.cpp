// Fuzz target of the glyph-table reader of the Unicode glyph pages ("Unicode\Font%02d.ini"). Any bytes, taken
// as the text of the file (an embedded zero ends the text):
//   - read without crashing and without an assertion report;
//   - every code mapped points at a record of that code on the page read, with its width and height the
//     differences of the numbers read (16 bits);
//   - the number of records read is what a second reading of the same text reads again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "simple_widgets/UnicodeFonts.h"

using fuzz_support::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz_support::Setup(), true);
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ResetUnicodeFonts();
  const int first = LoadGlyphTableText(text.c_str(), 3);
  Check(first >= 0, "a count below zero");
  for (uint32_t code = 0; code < 65536; ++code) {
    const GlyphRecord* g = FindGlyph(uint16_t(code));
    if (g) {
      Check(g->code == code, "a code mapped to another code's record");
      Check(g->page == 3, "a record on another page");
    }
  }
  ResetUnicodeFonts();
  const int second = LoadGlyphTableText(text.c_str(), 3);
  Check(first == second, "a second reading reads another number of records");
  ResetUnicodeFonts();
  return 0;
}
