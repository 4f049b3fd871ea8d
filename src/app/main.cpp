// Entry point of the morvane executable: the log opens itself before main (writing the session start to
// "log.txt" in the starting directory), then the start-up and the main loop run (app/startup/AppMain.h).
//
// Started with the crash-report argument, the program is the crash handler's report helper: it writes the
// report of the process that crashed and ends.
#include <cstring>
#include <string>

#include "app/CrashReport.h"
#include "app/devices/SpaceMouse.h"
#include "app/devices/Tablet.h"
#include "app/startup/AppMain.h"
#include "app/view/ModelEditor.h"
#include "platform/win/DialogScript.h"
#include "platform/win/ReplacementFile.h"
#include "editors/Kestrune.h"
#include "tools/PaintingServices.h"
#include "ui/ModalDialog.h"
#include "ui/main/MainWindowServices.h"
#include "world/FontManager.h"
#include "engine/kLog.h"

namespace {

// The 3D mouse's reset key puts the model editor's cameras back.
void ResetModelEditorCamera() {
  if (auto* editor = dynamic_cast<ModelEditor*>(GetModelEditor())) editor->ResetCamera();
}

// The input devices lie above the start-up module: they are handed to it here.
void InstallInputDevices() {
  StartupServices.InitTablet = &InitTablet;
  SetSpaceMouseCameraReset(&ResetModelEditorCamera);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], kCrashReportArgument) == 0) return RunCrashReportHelper(argv[2]);
  // A save that crosses the file-size limit fails and is reported like a full disk, instead of the
  // system ending the program with the unsaved work.
  platform::IgnoreFileSizeLimitSignal();
  if (!Logger::IsOpen()) Logger::Open();
  // Dialog answers named by the environment (runs driven from outside) are read once, here, and logged.
  platform::SetDialogScriptLog([](const char* line) { Logger::Message("%s", line); });
  platform::LoadDialogAnswersFromEnvironment();
  InstallInputDevices();
  // Text is drawn through the world's font manager, which installs itself when its file is part of the
  // program: registering its class is what brings it in (without it every text of the interface is blank).
  RegisterFontManagerClass();
  // The application's own dialogs answer the options' and the shell's questions.
  InstallDialogServices();
  // The pens, layers and tools answer the painted model, the options and the shell.
  InstallPaintingServices();
  // The main window answers the tool framework's panel rows and the pattern files of the materials.
  InstallMainWindowServices();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine.append(i > 1 ? " " : "").append(argv[i]);
  return WinMain(nullptr, nullptr, commandLine.c_str(), SW_SHOWNORMAL);
}
