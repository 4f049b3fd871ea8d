/*
 * Registers the UV source choice as a reflected value, shows it in a modal dialog and turns the
 * pressed button and the edited value into one result code.
 */
#include "ui/DialogClasses.h"

#include <string>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "app_shell/AppClasses.h"
#include "simple_widgets/LocalText.h"
#include "ui/ModalDialog.h"

void uv_set_class::RegisterMembers() {
  if (!BeginRegistration()) return;
  // The enumerator is fetched from a table by name and may be filled already; only an empty one
  // gets its two values.
  Enumerator* sources = EnumeratorTable::Get("UV_SOURCE_ENUM");
  if (sources->GetAmount() == 0) {
    sources->Add("UV_CURRENT", 0);
    sources->Add("UV_ORIGINAL", 1);
  }
  RegisterValueMember<_index>(this, &UV_SOURCE, "UV_SOURCE", sources);
}

int AskUVSource() {
  uv_set_class choice;
  choice.UV_SOURCE = 1;
  std::vector<std::string> buttons;
  for (int32_t i = 0; i < OkCancelButtons.NValues; ++i)
    if (OkCancelButtons.Values[i]) buttons.emplace_back(GetLocalText(OkCancelButtons.Values[i]->c_str()));
  if (buttons.empty()) buttons = {GetLocalText("Ok"), GetLocalText("Cancel")};
  const int pressed = ShowModalDialog(GetLocalText("UV_SOUTCE_TEXT"), GetLocalText("UV_SOUTCE_HEADER"), buttons, 0,
                                      &choice, nullptr);
  // Cancel (button 2) and a quit arriving while asked (0) choose nothing: a result of its own, apart from
  // the current UV set's -1.
  if (pressed != 1) return kUVSourceCancelled;
  // The object was edited in place by the dialog: index 0 becomes -1, index 1 becomes 0.
  return choice.UV_SOURCE - 1;
}
