// The collapsible group of a panel: a captioned header that shows or hides the widgets inside it and pushes
// the widgets below it down or up by the height of its body, growing or shrinking the panel.
#pragma once
#include "simple_widgets/TextWidget.h"

class WidgetsFolder : public TextWidget {
  CLASS_ENGINE_CLASS(WidgetsFolder)

  BaseWidget* LayoutParent;
  bool Open;
  bool KeepLayout;
  int32_t Border;

  WidgetsFolder();
  void InitFields();
  void Reset(void* data) override;
  void RegisterMembers() override;

  void SetOpen(bool open);
  bool Toggle();
  bool Draw();
};
