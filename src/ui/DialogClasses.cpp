#include "ui/DialogClasses.h"

#include <string>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "app_shell/AppClasses.h"
#include "simple_widgets/LocalText.h"
#include "ui/ModalDialog.h"

float AskAboutUV_class::AUTO_SMOOTH_LIMIT_ANGLE = 30.0f;

void AskAboutUV_class::RegisterMembers() {
  if (!BeginRegistration()) return;
  ::RegisterMember<Delimiter>(this, &Header, "OBJ_READING_HEADER");
  RegisterSliderMember(this, &MESH_RESOLUTION, "MESH_RESOLUTION", 0.3f, 20.0f, 4.0f);
  Enumerator* sizes = EnumeratorTable::Get("TEXTURE_SIZE_ENUM");
  RegisterValueMember<_index>(this, &TEXTURE_SIZE_X, "TEXTURE_SIZE_X", sizes);
  RegisterValueMember<_index>(this, &TEXTURE_SIZE_Y, "TEXTURE_SIZE_Y", sizes);
  RegisterValueMember<_index>(this, &UV_MAPPING_TYPE, "UV_MAPPING_TYPE", EnumeratorTable::Get("UV_MAPPING_ENUM"));
  RegisterValueMember<_index>(this, &SMOOTH_METHOD, "SMOOTH_METHOD", EnumeratorTable::Get("SMOOTH_METHOD_ENUM"));
  RegisterValueMember<_bool>(this, &SMOOTH_OBJECT, "SMOOTH_OBJECT");
  RegisterValueMember<_bool>(this, &PRESERVE_POSITIONS, "PRESERVE_POSITIONS");
  RegisterValueMember<_bool>(this, &AUTO_SMOOTH_GROUPS, "AUTO_SMOOTH_GROUPS");
  PendingFlags().Static = 1;
  RegisterSliderMember(this, &AUTO_SMOOTH_LIMIT_ANGLE, "AUTO_SMOOTH_LIMIT_ANGLE", 0.0f, 180.0f, 30.0f);
}

void uv_set_class::RegisterMembers() {
  if (!BeginRegistration()) return;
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
  return choice.UV_SOURCE - 1;
}
