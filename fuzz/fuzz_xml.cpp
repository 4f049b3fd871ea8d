// Fuzz target of the XML reader (XmlNode::Parse), which reads every settings file and the XML blocks of the
// document file. Any bytes, taken as the text of a file (an embedded zero ends the text, as it does there):
//   - parse without crashing and without an assertion report;
//   - show at most one "XML parsing error!" box;
//   - when they parse, the tree written out parses again and writes out the same text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ClassEngine/XmlNode.h"
#include "FuzzSupport.h"
#include "platform/win/MessageBox.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_support::Check;
  if (size > (1u << 20)) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);

  platform::ClearMessageBoxAnswers();
  platform::QueueMessageBoxAnswer(IDOK);
  platform::QueueMessageBoxAnswer(IDOK);
  XmlNode node;
  int used = node.Parse(text.c_str());
  Check(platform::TakeShownMessageBoxes().size() <= (used < 0 ? 1u : 0u), "one box per failed parse");
  Check(used >= -1 && used <= int(std::strlen(text.c_str())), "consumed count within the text");

  if (used > 0) {
    DString first;
    node.Write(first, 0);
    XmlNode again;
    Check(again.Parse(first.buf) == first.len - 1, "written text parses up to its last '>'");
    DString second;
    again.Write(second, 0);
    Check(first.len == second.len && std::memcmp(first.buf, second.buf, size_t(first.len)) == 0,
          "written text is a fixed point");
    Check(platform::TakeShownMessageBoxes().empty(), "written text parses without a box");
  }
  platform::ClearMessageBoxAnswers();
  return 0;
}
