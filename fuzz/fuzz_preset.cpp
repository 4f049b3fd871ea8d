// Fuzz target of ".preset" files: the input is read as a preset file (replacing the list) and every preset
// is applied to a stand-in of the live pen state with a pen list, strips, materials and fill settings:
//   - reading and applying never crash, whatever the references ("#index", names), the fill text or the
//     colours hold;
//   - applying leaves the current pen, strip and material inside their lists;
//   - a written store reads back with as many presets.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"
#include "app_options/Presets.h"

namespace {

class FillSettings : public BaseClass {
  CLASS_ENGINE_CLASS(FillSettings)
  int32_t Mode = 0;
  float Tolerance = 0.5f;
  _str Pattern;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_int>(this, &Mode, "Mode");
    RegisterValueMember<_float>(this, &Tolerance, "Tolerance");
    RegisterObjectMember<_str>(this, &Pattern, "Pattern");
  }
};

// Pens 0..9 (even ones image pens "p0", "p2" ...), strips 0..3, two materials.
class Shell : public OptionsShell {
 public:
  FillSettings fill;
  int PenCount() override { return 10; }
  bool PenIsPattern(int i) override { return i % 2 == 0; }
  std::string PenName(int i) override { return "p" + std::to_string(i); }
  int PenPreview(int i) override { return 100 + i; }
  int StripCount() override { return 4; }
  bool StripIsPattern(int i) override { return i > 0; }
  std::string StripName(int i) override { return "s" + std::to_string(i); }
  int MaterialCount() override { return 2; }
  int MaterialPreview(int i) override { return 300 + i; }
  BaseClass* FillToolSettings() override { return &fill; }
};


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  fuzz_support::EnterScratchFolder("fuzz_preset");
  static Shell shell;
  SetOptionsShell(&shell);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  OptionsShell& shell = GetOptionsShell();
  fuzz_support::WriteInputFile("in.preset", data, size);
  PresetsManager& store = ThePresetsManager();
  store.LoadFile("in.preset", true);
  const int count = store.Presets.NValues;
  for (int i = 0; i < count && i < 64; ++i) {
    store.Apply(i);
    fuzz_support::Check(shell.CurrentPen() >= 0 && shell.CurrentPen() < shell.PenCount(), "pen in the list");
    fuzz_support::Check(shell.CurrentStrip() >= 0 && shell.CurrentStrip() < shell.StripCount(), "strip in the list");
    fuzz_support::Check(shell.CurrentMaterial() >= -1 && shell.CurrentMaterial() < shell.MaterialCount(),
                        "material in the list");
    for (int32_t n : shell.RandomPens()) fuzz_support::Check(n >= 0 && n < shell.PenCount(), "random pen in the list");
  }
  fuzz_support::Check(SaveToXmlFile(&store, "out.preset"), "the store is written");
  store.LoadFile("out.preset", true);
  fuzz_support::Check(store.Presets.NValues == count, "as many presets read back");
  store.Presets.DeleteElements();
  return 0;
}
