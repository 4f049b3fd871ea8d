// Fuzz target of the painting-material pattern files: any bytes taken as the text of such a file, parsed
// by the XML reader and read into a material (PatternFromXml), as the material folder's scan does.
//   - reading never crashes or trips an assertion report;
//   - the material written back (PatternToXml) and read again holds the same image names and flags.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ClassEngine/XmlNode.h"
#include "FuzzSupport.h"
#include "engine_base/kResourceManager.h"
#include "tool_framework/PenImages.h"
#include "platform/win/MessageBox.h"
#include "main_window/PatternFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  // Names stay as read: no data root to make them relative to.
  IRM = nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_support::Check;
  if (size > (1u << 20)) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  platform::ClearMessageBoxAnswers();
  platform::QueueMessageBoxAnswer(IDOK);
  XmlNode node;
  if (node.Parse(text.c_str()) > 0) {
    MtlImages first;
    PatternFromXml(first, node);
    XmlNode written;
    PatternToXml(first, written);
    DString out;
    written.Write(out, 0);
    XmlNode reread;
    Check(reread.Parse(out.buf) > 0, "a written pattern parses");
    MtlImages second;
    PatternFromXml(second, reread);
    for (int i = 0; i < 4; ++i) {
      Check(std::string(first.imageNames[i].c_str()) == second.imageNames[i].c_str(), "image names round-trip");
      if (*first.imageNames[i].c_str()) Check(first.enabled[i] == second.enabled[i], "flags round-trip");
    }
  }
  platform::TakeShownMessageBoxes();
  platform::ClearMessageBoxAnswers();
  return 0;
}
