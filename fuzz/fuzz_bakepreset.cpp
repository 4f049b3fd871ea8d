// Fuzz target of the bake settings file ("ToolsPresets\BakeTexture.xml"): the input is read into settings
// holding known values:
//   - reading never crashes, whatever the file holds;
//   - a refused file changes nothing (the normal-map option included) and says why;
//   - accepted settings hold sizes of the enumeration and finite, non-negative depths, and what is written
//     reads back to the same values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "app_options/AppOptions.h"
#include "tools/BakeParams.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  fuzz_support::EnterScratchFolder("fuzz_bakepreset");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  fuzz_support::WriteInputFile("BakeTexture.xml", data, size);
  AppOptions::NMAP_EXPORT_TYPE = 1;
  BakeParams p;
  p.InScanDepth = 3.0f;
  p.TexSizeX = 2;
  std::string error;
  if (!p.LoadPreset("BakeTexture.xml", &error)) {
    fuzz_support::Check(!error.empty(), "a refusal says why");
    fuzz_support::Check(p.InScanDepth == 3.0f && p.TexSizeX == 2, "a refused file changes nothing");
    fuzz_support::Check(AppOptions::NMAP_EXPORT_TYPE == 1, "a refused file keeps the option");
    return 0;
  }
  fuzz_support::Check(p.TexSizeX >= 0 && p.TexSizeX <= 3 && p.TexSizeY >= 0 && p.TexSizeY <= 3, "sizes of the list");
  fuzz_support::Check(std::isfinite(p.InScanDepth) && p.InScanDepth >= 0, "inner depth");
  fuzz_support::Check(std::isfinite(p.OutScanDepth) && p.OutScanDepth >= 0, "outer depth");
  fuzz_support::Check(AppOptions::NMAP_EXPORT_TYPE == 0 || AppOptions::NMAP_EXPORT_TYPE == 1, "a convention");
  fuzz_support::Check(p.WriteToFile("again.xml"), "the settings are written");
  BakeParams q;
  q.UseCurrentLoPolyMesh = p.UseCurrentLoPolyMesh;
  q.SmoothMesh = p.SmoothMesh;
  fuzz_support::Check(q.LoadPreset("again.xml", &error), "what is written reads back");
  fuzz_support::Check(q.TexSizeX == p.TexSizeX && q.TexSizeY == p.TexSizeY && q.InScanDepth == p.InScanDepth &&
                          q.OutScanDepth == p.OutScanDepth && q.CreatePadding == p.CreatePadding &&
                          std::string(q.ColorMap.c_str()) == p.ColorMap.c_str(),
                      "the same values");
  return 0;
}
