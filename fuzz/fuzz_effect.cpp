// Fuzz target of the effect-file reader (the text form of data/Shaders/*.fx, read without a GL device). The
// input up to its first zero byte is the effect; what follows is served as the text of every file it
// includes. Any bytes must parse or fail without a crash, and a failure always comes with its error text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/d3d/EffectFormat.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::string all(reinterpret_cast<const char*>(data), size);
  size_t zero = all.find('\0');
  std::string text = all.substr(0, zero);
  std::string included = zero == std::string::npos ? std::string() : all.substr(zero + 1);
  auto include = [&included](const std::string&, std::string* out) {
    *out = included;
    return true;
  };
  platform::d3d::EffectDescription effect;
  std::string errors;
  bool ok = platform::d3d::ParseEffect(text, "fuzz.fx", include, &effect, &errors);
  fuzz_support::Check(ok || !errors.empty(), "a failed parse says why");
  for (const platform::d3d::EffectTechnique& t : effect.techniques)
    for (const platform::d3d::EffectPass& p : t.passes) {
      if (!p.vertexShader.empty())
        fuzz_support::Check(!ok || effect.FindCode(platform::d3d::EffectCode::Vertex, p.vertexShader),
                            "a pass names a vertex block that exists");
    }
  return 0;
}
