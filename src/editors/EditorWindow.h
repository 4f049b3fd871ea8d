// The base of the editor shell's windows: aligned to the view port, not draggable, kept aligned.
#pragma once

#include "widgets/Window.h"

class EditorWindow : public Window {
 public:
  EditorWindow();
  const char* GetClassName() const override { return "EditorWindow"; }
};
