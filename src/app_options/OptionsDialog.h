// The options dialog: a reflected form whose rows are bound to the option variables themselves, shown as a
// property panel in the application's modal dialog with "Ok" and "Cancel". Edits act on the options at
// once (the view is drawn with them while the dialog shows); Cancel loads back the snapshot taken when the
// dialog opened. SMALL_INTERFACE edits the form's own copy, which becomes the option when the dialog closes,
// so the layout changes only after it. The interface is rebuilt after either button.
#pragma once
#include <cstdint>

#include "ClassEngine/ValueTypes.h"

class OptForm : public BaseClass {
  CLASS_ENGINE_CLASS(OptForm)
  bool SmallInterface = false;
  Delimiter Separator;  // the one data object behind every separator row

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

void ShowOptionsDialog();
