// Fuzz target of the curve and ramp readers (the records inside node streams and the text forms the
// property system reads). Any bytes, read as an alpha ramp record, a colour ramp record, a float and a
// quaternion curve record, and (as text) both ramp text forms:
//   - reading never crashes and reads only inside the bytes;
//   - a ramp always holds 2 to 32 keys, a refused record leaves its keys as they were;
//   - a curve that reads holds as many times as values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine_base/kStream.h"
#include "scene/AnimationCurve.h"
#include "scene/Ramp.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const int32_t n = static_cast<int32_t>(size);
  {
    MemInStream in(data, n);
    AlphaRamp ramp;
    ramp.AddKey(0.5f, 0.5f);
    const bool ok = ramp.Unserialize(in);
    Check(ramp.Count >= 2 && ramp.Count <= kRampCapacity);
    if (!ok) Check(ramp.Count == 3);
    char text[1024];
    ramp.ToString(text, sizeof text);
  }
  {
    MemInStream in(data, n);
    ColorRamp ramp;
    ramp.Unserialize(in);
    Check(ramp.Count >= 2 && ramp.Count <= kRampCapacity);
    for (int i = -1; i <= ramp.Count; ++i) ramp.GetKeyARGB(i);
    ramp.GetColorARGB(0.5f);
  }
  {
    MemInStream in(data, n);
    FloatCurve curve;
    if (curve.Unserialize(in)) Check(curve.Times.size() == curve.Values.size());
    curve.Eval(0.5f);
  }
  {
    MemInStream in(data, n);
    QuatCurve curve;
    if (curve.Unserialize(in)) Check(curve.Times.size() == curve.Values.size());
    curve.Eval(0.5f);
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  AlphaRamp alpha;
  alpha.FromString(text.c_str());
  Check(alpha.Count >= 2 && alpha.Count <= kRampCapacity);
  ColorRamp colour;
  colour.FromString(text.c_str());
  Check(colour.Count >= 2 && colour.Count <= kRampCapacity);
  return 0;
}
