#include "app/shell/ShellServices.h"

ShellHooks ShellServices;

Kestrune* ShellKestrune() { return ShellServices.GetKestrune ? ShellServices.GetKestrune() : nullptr; }

Widget* ShellModelEditor() {
  // The shell first: asking for its editor constructs it.
  if (!ShellKestrune()) return nullptr;
  return ShellServices.GetModelEditor ? ShellServices.GetModelEditor() : nullptr;
}
