// A stand-in for the live application state the options and presets reach through OptionsShell: a pen
// list whose entries are image pens (named) or procedural pens, a strip list, materials, a fill tool's
// settings, a render window, and a modal dialog that runs the test's script.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "app_options/OptionsShell.h"

struct FakePen {
  bool pattern = false;
  std::string name;
  int preview = -1;
};

class FakeShell : public OptionsShell {
 public:
  std::vector<FakePen> pens, strips;
  std::vector<int> materials;  // preview id per material
  std::vector<std::string> calls;  // image loads and frees, material choices, panel rebuilds
  BaseClass* fill = nullptr;
  HWND window = nullptr;
  bool glyphMap = false;
  int rebuilds = 0;
  // The modal dialog: edits through the object, then the pressed button.
  std::function<int(BaseClass*)> dialog;
  std::vector<std::string> dialogButtons;
  std::string dialogCaption;

  FakeShell() { SetOptionsShell(this); }
  ~FakeShell() override { SetOptionsShell(nullptr); }

  int ShowModalDialog(const char*, const char* captionKey, const std::vector<std::string>& buttons, int,
                      BaseClass* object) override {
    dialogCaption = captionKey;
    dialogButtons = buttons;
    return dialog ? dialog(object) : 0;
  }
  void RequestUiRebuild() override { ++rebuilds; }
  HWND RenderWindow() override { return window; }
  bool LoadUnicodeFonts() override { return glyphMap; }

  int PenCount() override { return int(pens.size()); }
  bool PenIsPattern(int i) override { return pens[size_t(i)].pattern; }
  std::string PenName(int i) override { return pens[size_t(i)].name; }
  int PenPreview(int i) override { return pens[size_t(i)].preview; }
  void FreePenImage(int i) override { calls.push_back("free pen " + std::to_string(i)); }
  void LoadPenImage(int i) override { calls.push_back("load pen " + std::to_string(i)); }
  void FreeAllPenImages() override { calls.push_back("free all pens"); }

  int StripCount() override { return int(strips.size()); }
  bool StripIsPattern(int i) override { return strips[size_t(i)].pattern; }
  std::string StripName(int i) override { return strips[size_t(i)].name; }
  int StripPreview(int i) override { return strips[size_t(i)].preview; }

  int MaterialCount() override { return int(materials.size()); }
  int MaterialPreview(int i) override { return materials[size_t(i)]; }
  void SelectMaterial(int i) override {
    calls.push_back("material " + std::to_string(i));
    OptionsShell::SelectMaterial(i);
  }

  BaseClass* FillToolSettings() override { return fill; }
  void RebuildToolPanel() override { calls.push_back("rebuild tool panel"); }
};
