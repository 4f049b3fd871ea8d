// Fuzz target of the engine's XML reader (XMLParser / XMLTreeParser), which reads scene-node scripts and
// effect files. Any bytes, taken as the text of a file (an embedded zero ends the text):
//   - parse without crashing and without an assertion report;
//   - the tree is well linked: children and attributes point back to their element, attributes hold no
//     lists of their own, element and attribute names are identifiers, element texts hold no '<';
//   - parsing is repeatable: the same bytes read through a stream give the same result and the same tree.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "engine_base/kLog.h"
#include "engine_base/kStream.h"
#include "engine_base/kXMLParser.h"

namespace {

using fuzz_support::Check;

bool IsIdentifier(const std::string& s) {
  if (s.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(s[0])) return false;
  for (char c : s)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

void CheckTree(const XMLElement& e, bool isRoot) {
  Check(isRoot ? (e.name.empty() || IsIdentifier(e.name)) : IsIdentifier(e.name), "element name");
  Check(e.value.find('<') == std::string::npos, "element text without '<'");
  for (const XMLElement* a = e.firstAttribute; a; a = a->next) {
    Check(a->parent == &e, "attribute parent");
    Check(IsIdentifier(a->name), "attribute name");
    Check(!a->firstChild && !a->firstAttribute, "attribute without lists");
  }
  for (const XMLElement* c = e.firstChild; c; c = c->next) {
    Check(c->parent == &e, "child parent");
    CheckTree(*c, false);
  }
}

bool SameTree(const XMLElement& a, const XMLElement& b) {
  if (a.name != b.name || a.value != b.value) return false;
  const XMLElement *x = a.firstAttribute, *y = b.firstAttribute;
  for (; x && y; x = x->next, y = y->next)
    if (x->name != y->name || x->value != y->value) return false;
  if (x || y) return false;
  x = a.firstChild;
  y = b.firstChild;
  for (; x && y; x = x->next, y = y->next)
    if (!SameTree(*x, *y)) return false;
  return !x && !y;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Errors go to the log, which is emptied now and then so that a long run does not fill the disk.
  static int runs = 0;
  if (++runs % 1000 == 0) Logger::Open();

  std::string text(reinterpret_cast<const char*>(data), size);
  XMLElement first;
  XMLTreeParser parser(&first);
  bool ok = parser.Parse(text.c_str());
  CheckTree(first, true);

  MemInStream in(data, int32_t(size));
  XMLElement second(in);
  Check(SameTree(first, second), "the same bytes give the same tree");
  XMLElement third;
  XMLTreeParser again(&third);
  Check(again.Parse(text.c_str()) == ok, "the same bytes give the same result");
  return 0;
}
