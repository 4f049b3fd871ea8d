// Fuzz target of the user's fill pattern files ("FillPatterns\%04d.xml"): the input is the one pattern file
// of the folder, read as the distortion list reads it at start-up, then the list is switched to it:
//   - reading never crashes, whatever the file holds, and always yields one pattern;
//   - the pattern evaluates to finite colour factors and value (no render system: no images);
//   - the switch writes the pattern back, and what is written reads back to the same settings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "FuzzSupport.h"
#include "tools/fill/FillCustomPattern.h"
#include "tools/fill/FillPatternList.h"
#include "tools/fill/FillSettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  fuzz_support::EnterScratchFolder("fuzz_fillpattern");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::filesystem::remove_all("FillPatterns");
  std::filesystem::create_directories("FillPatterns");
  fuzz_support::WriteInputFile("FillPatterns/0016.xml", data, size);
  ResetDistortionList();
  ResetFillSettings();
  BuildDistortionPrototypes();
  RebuildDistortionEnum();
  fuzz_support::Check(DistortionPrototypes.GetAmount() == 17, "one pattern per file");
  auto* pattern = dynamic_cast<CustomPattern*>(DistortionPrototypes[16]);
  fuzz_support::Check(pattern != nullptr, "the file's entry is a pattern");
  Vector4D out;
  pattern->EvaluateColor(out, Vector3D(0.3f, -1.5f, 2.0f), Vector3D(0.2f, 0.9f, -0.1f));
  fuzz_support::Check(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z) && std::isfinite(out.w),
                      "finite evaluation");

  const std::string name = pattern->Name.buf ? pattern->Name.buf : "";
  const float contrast = pattern->EdgeContrast;
  DistortionType = 17;
  SwitchDistortion();
  ResetDistortionList();
  BuildDistortionPrototypes();
  fuzz_support::Check(DistortionPrototypes.GetAmount() == 17, "the written file is listed again");
  auto* again = dynamic_cast<CustomPattern*>(DistortionPrototypes[16]);
  fuzz_support::Check(again && name == (again->Name.buf ? again->Name.buf : ""), "the same name");
  fuzz_support::Check(again && (again->EdgeContrast == contrast || (std::isnan(contrast) && std::isnan(again->EdgeContrast))),
                      "the same edge contrast");
  ResetDistortionList();
  return 0;
}
