// Fuzz target of the MTL diffuse-map lookup (cMeshObj::FindDiffuseMap). The first line of the input is the
// material name, the rest the MTL text:
//   - the lookup neither crashes nor reads outside the text;
//   - a map found is one line's tail: it holds no line break and lies inside the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "comms/cMeshObj.h"
#include "comms/cMessage.h"
#include "FuzzSupport.h"
#include "platform/win/Dialog.h"

using namespace comms;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  // Warnings are answered at once, as a person pressing Ignore would.
  platform::SetDialogAnswerer([](const platform::ShownDialog&) { return platform::DialogAnswer{kMessageIgnore, {}}; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t cut = all.find('\n');
  const std::string name = all.substr(0, cut == std::string::npos ? all.size() : cut);
  const std::string text = cut == std::string::npos ? std::string() : all.substr(cut + 1);
  // The text keeps any bytes (zeros included); its copy on the heap lets the sanitizer see an overrun.
  char* block = new char[text.size() + 1];
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = 0;
  cStr value;
  if (cMeshObj::FindDiffuseMap(block, static_cast<int>(text.size()), name.c_str(), value)) {
    const std::string v = value.c_str();
    fuzz_support::Check(v.find('\r') == std::string::npos && v.find('\n') == std::string::npos, "one line");
    fuzz_support::Check(text.find(v) != std::string::npos, "the map is part of the text");
  }
  delete[] block;
  cMessageLog = "";
  platform::TakeShownDialogs();
  return 0;
}
