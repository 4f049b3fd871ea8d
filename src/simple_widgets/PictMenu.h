// A button showing one picture of a list that opens a grid of all pictures to choose from (the tool
// selector). The grid opens after 150 ms of hovering, or at the cursor on a hot key, and can be pinned.
#pragma once
#include <vector>

#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/TextWidget.h"

class PictMenu : public BaseWidget {
  CLASS_ENGINE_CLASS(PictMenu)

  int32_t Border = 2;
  int32_t* SelectionVar = nullptr;
  int32_t Selected = 0;
  int32_t Texture = -1;
  int32_t Columns = 1;
  int32_t Rows = 1;
  int32_t ForcedPicture = -1;
  int32_t CellSize = 0;
  std::vector<int32_t> Pictures;
  std::vector<_str> HintKeys;  // copies: the caller's key texts need not outlive the menu
  int32_t Direction = 3;
  FrameWidget* Popup = nullptr;
  DrawTexRect* CurrentPicture = nullptr;

  PictMenu();
  void InitFields() {}
  void Reset(void*) override {}
  void RegisterMembers() override;

  void Init(float x, float y, float w, float h, int texture, int columns, int rows, int32_t* selection,
            int direction);
  void InitWithBaseIcons(float x, float y, float w, float h, int32_t* selection, int direction);
  void AddItem(int picture, const char* hintKey);
  bool Draw();
  bool OnHoverTick(CallbackArg popup);
  bool Choose(CallbackArg index);
};

void SetHotKeyThroughOwner(PictMenu* menu, int key, bool shift, bool ctrl, bool alt);
// The largest whole number whose square is at most n (1..99; 100 when n is at least 9801).
int IntSqrt(int n);
