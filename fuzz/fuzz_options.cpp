// Fuzz target of the options file: the input is "Options.xml"; it is read into the options, fixed up and
// written again:
//   - reading never crashes, whatever the file holds;
//   - after the fix-ups AutosaveTime lies in 5..60, MeshViewQuality is 0, at most 20 picture paths are kept
//     and the live light direction is not zero;
//   - what is written reads back to the same AutosaveTime and picture paths.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  fuzz_support::EnterScratchFolder("fuzz_options");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  AppOptions::RestoreDefaults();
  fuzz_support::WriteInputFile("Options.xml", data, size);
  TheAppOptions().Load();
  fuzz_support::Check(AppOptions::AutosaveTime >= 5 && AppOptions::AutosaveTime <= 60, "autosave minutes in range");
  fuzz_support::Check(AppOptions::MeshViewQuality == 0, "mesh view quality reset");
  fuzz_support::Check(AppOptions::ImgPath.NValues <= 20, "at most 20 picture paths");
  float light[4];
  GetOptionsShell().GetLightDirection(light);
  fuzz_support::Check(!(std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]) < 0.0001f),
                      "a light direction");
  const int32_t minutes = AppOptions::AutosaveTime;
  const int32_t paths = AppOptions::ImgPath.NValues;
  fuzz_support::Check(TheAppOptions().Save(), "the options are written");
  AppOptions::RestoreDefaults();
  TheAppOptions().Load();
  fuzz_support::Check(AppOptions::AutosaveTime == minutes, "autosave minutes read back");
  fuzz_support::Check(AppOptions::ImgPath.NValues == paths, "picture paths read back");
  return 0;
}
