/*
 * Sets up the shell's class registrations and button lists at start-up, and decides at the end
 * whether the program may close. Work owned by other modules is reached through function pointers
 * in ShellServices, each tested before its call, so a hook left null skips its step; only the exit
 * question has a substitute, a system message box.
 */
#include "app_shell/AppClasses.h"

#include "app_options/AppOptions.h"
#include "app_shell/ShellServices.h"
#include "math/IRenderSystem.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "simple_widgets/LocalText.h"

ClassArray<_str> OkCancelButtons;
ClassArray<_str> OkButtons;
ClassArray<_str> YesNoButtons;
bool ExitUnderway = false;

namespace {

template <class T>
void RegisterWithTemporary() {
  T* temporary = new T;
  RegisterClass<T>(temporary, nullptr);
  delete temporary;
}

// A class known only by its maker: registered under the name its temporary object gives.
void RegisterMade(BaseClass* (*make)()) {
  // A null maker, or one that returns null, leaves its class unregistered without any report.
  if (!make) return;
  BaseClass* temporary = make();
  if (!temporary) return;
  RegisterClass(temporary, nullptr, temporary->GetClassName(), false);
  delete temporary;
}

void AddButton(ClassArray<_str>& list, const char* name) { list.Add(new _str(name)); }

bool AskYesNo(const char* textKey, const char* captionKey) {
  // The hook takes the text keys themselves, whereas the message box below needs them looked up
  // first.
  if (ShellServices.MsgBoxYesNo) return ShellServices.MsgBoxYesNo(textKey, captionKey);
  // Without the main window's dialog the question is still asked: unsaved work is never dropped silently.
  return platform::MessageBox(GetLocalText(textKey), GetLocalText(captionKey), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

}  // namespace

void RegisterAppClasses() {
  RegisterWithTemporary<CtrlFSlider>();
  RegisterWithTemporary<CtrlISlider>();
  RegisterMade(ShellServices.NewOneMaterial);
  RegisterMade(ShellServices.NewOneSubObject);
  RegisterMade(ShellServices.NewOneLayerInfo);

  AddButton(OkCancelButtons, "Ok");
  AddButton(OkCancelButtons, "Cancel");
  AddButton(OkButtons, "Ok");
  AddButton(YesNoButtons, "Yes");
  AddButton(YesNoButtons, "No");
}

void SaveAppOptions() {
  if (ShellServices.SavePatternPenParams) ShellServices.SavePatternPenParams();
  TheAppOptions().Save();
}

bool QueryExit() {
  // Runs before the question, so a refused exit has still written the options.
  SaveAppOptions();
  // With no hook installed the document counts as unmodified, and the exit goes ahead unasked.
  const bool modified = ShellServices.IsDocumentModified && ShellServices.IsDocumentModified();
  if (modified && platform::IsWindowDestroyedElsewhere(IRS ? IRS->GetHWND() : nullptr)) {
    if (ShellServices.KeepUnsavedWork) ShellServices.KeepUnsavedWork();
  } else if (modified) {
    if (!AskYesNo("WANT_TO_EXIT", "EXIT_PROGRAM")) return true;
    if (ShellServices.ClearUndo) ShellServices.ClearUndo();
  }
  ExitUnderway = true;
  return false;
}
