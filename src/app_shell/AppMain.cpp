#include "app_shell/AppMain.h"

#include <algorithm>
#include <cstdlib>

#include "app_base/CrashHandler.h"
#include "app_shell/AppClasses.h"
#include "app_shell/ShellServices.h"
#include "app_view/ModelEditor.h"
#include "editors/Kestrune.h"
#include "engine_root/MediaManager.h"
#include "engine_root/Root.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "math/IRenderSystem.h"
#include "render_dx9/d3dapp.h"
#include "render_dx9/d3drender.h"
#include "platform/win/File.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Splash.h"
#include "platform/win/Time.h"
#include "particles/ParticleLibrary.h"
#include "physics/PhysicsSystem.h"
#include "platform/win/ReplacementFile.h"
#include "scene/LightSource.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/MessageLoop.h"
#include "simple_widgets/SimpleWidgets.h"
#include "engine_root/SceneLibrary.h"
#include "world/SpriteManager.h"
#include "world/WorldInstaller.h"

StartupHooks StartupServices;
uintptr_t StackTopAtStart = 0;
platform::SplashScreen* SplashWindow = nullptr;

namespace {

constexpr int32_t kFrameDrawCalls = 100000;
constexpr DWORD kSplashMs = 1000;
constexpr uint32_t kLowPhysicalMB = 700;
constexpr uint32_t kLowVirtualMB = 1700;

bool splashTimerStarted = false;
DWORD splashTimerStart = 0;

// The process's start for the first-frame figure: the first tick read by this module's initialisers.
const DWORD processStartTick = platform::GetTickCount();
uint32_t firstFrameMs = 0;

HWND RenderWindow() { return IRS ? IRS->GetHWND() : nullptr; }

// The default light: "GameLight" of the default scene, looked up once per process.
void SetUpDefaultLight() {
  static SNode* gameLight = GetRoot() ? GetRoot()->FindNodeByName("GameLight") : nullptr;
  ILight* light = dynamic_cast<ILight*>(gameLight);
  if (!light) return;
  light->SetDiffuse(0xFFA0A0A0);
  light->SetAmbient(0xFF303030);
  light->Apply();
}

// An editor node of the given class under the root, named; skipped when the class is not in the program.
void AddEditorNode(const char* className, const char* name) {
  Root* root = GetRoot();
  if (!root) return;
  SNode* node = MakeRegisteredNode(className, name);
  if (!node) return;
  root->LinkChild(node);
  Logger::Info("Start-up node \"%s\" of class %s added to the root", name, className);
}

}  // namespace

void InstallProgramLibraries() {
  InstallSceneLibrary();
  // The model cache loads each model once by name (IMM).
  InstallModelCache();
  // The widget library with the editor shell, which the main frame attaches on its first drawing.
  InstallEditorShell();
  InstallSpriteManager();
  // The world renderer: terrain, shadow manager, sky, water and the root's reflection map.
  InstallWorldRenderer();
  // The particle effects: the effect manager (IEM) in the root's frame, the model cache and the model editor.
  InstallParticleEffects();
  // The physics classes, so that node streams read bodies, joints and shapes before a physics system renders.
  InstallPhysicsLibrary();
  ShellServices.SetEffectsFlag = &SetEffectsHighlight;
}

namespace {

void DrawFrame() {
  IRS->SetDrawBudget(kFrameDrawCalls);
  if (Root* root = GetRoot()) root->Render();
  IRS->EndFrame();
  WidgetsFrame();
  CloseSplashAfterDelay();
  if (ShellServices.UpdateMouseDrag) ShellServices.UpdateMouseDrag();
  if (!firstFrameMs) {
    firstFrameMs = std::max<DWORD>(1, platform::GetTickCount() - processStartTick);
    Logger::Info("First frame drawn %u ms after start", firstFrameMs);
  }
}

}  // namespace

uint32_t StartToFirstFrameMs() { return firstFrameMs; }

void CloseSplashAfterDelay() {
  const DWORD now = platform::GetTickCount();
  if (!splashTimerStarted) {
    splashTimerStarted = true;
    splashTimerStart = now;
  }
  if (static_cast<DWORD>(now - splashTimerStart) > kSplashMs && SplashWindow) {
    platform::DestroySplashScreen(SplashWindow);
    SplashWindow = nullptr;
  }
}

void ResetSplashTimer() { splashTimerStarted = false; }

bool ConfirmShaderSupport() {
  const int answer = platform::MessageBox(GetLocalText("SHADERS_VER_ERROR"), GetLocalText("LOADING_ERROR"),
                                          MB_RETRYCANCEL | MB_ICONERROR);
  return answer != IDCANCEL;
}

std::string LowMemoryText(uint32_t physicalMB, uint32_t virtualMB) {
  std::string text;
  if (physicalMB < kLowPhysicalMB) text.append(GetLocalText("PERFORMANCE_WARNING_LOMPHYSEM")).append("\n\n");
  if (virtualMB < kLowVirtualMB) text.append(GetLocalText("PERFORMANCE_WARNING_LOMVIRTMEM")).append("\n\n");
  return text;
}

void WarnOnLowMemory(uint64_t totalPhysical, uint64_t totalVirtual) {
  // Sizes in MB, clamped so that a large machine never wraps into a small figure.
  auto mb = [](uint64_t bytes) { return static_cast<uint32_t>(std::min<uint64_t>(bytes >> 20, 0xFFFFFFFFu)); };
  const std::string text = LowMemoryText(mb(totalPhysical), mb(totalVirtual));
  if (text.empty()) return;
  // Information only: start-up goes on whatever the answer, so the box offers OK alone.
  platform::MessageBox(text.c_str(), GetLocalText("PERFORMANCE_WARNING"), MB_OK | MB_ICONINFORMATION);
}

int RunMainLoop() {
  MessageLoopSteps steps;
  steps.Frame = &DrawFrame;
  return RunMessageLoop(steps).ExitCode;
}

int WinMain(HINSTANCE instance, HINSTANCE, const char*, int) {
  int stackMark = 0;
  StackTopAtStart = reinterpret_cast<uintptr_t>(&stackMark);
  InstallCrashHandler();
  SplashWindow = platform::ShowSplashScreen(kSplashPicture);
  if (IRM) platform::SetCurrentDirectory(IRM->GetRootDir());
  // Temporary files of autosaves cut short by a kill or a crash are removed (a document's own ones go at
  // its next save).
  platform::RemoveStaleReplacements("UserData\\autosave.mvn");

  IRS->Init(instance, nullptr);
  Logger::Info("IRS init successful");
  RefreshCrashVideoText();

  if (!ShaderModel2Supported && !ConfirmShaderSupport()) std::exit(1);
  const platform::MemoryStatus& memory = GetCrashFacts().StartMemory;
  WarnOnLowMemory(memory.TotalPhys, memory.TotalVirtual);
  if (StartupServices.InitTablet) StartupServices.InitTablet(RenderWindow());

  if (Root* root = GetRoot()) root->CreateDefaultScene();
  IRS->EnableEngineGui(true);
  // The editor shell creates its model editor by class name.
  RegisterModelEditor();
  AddEditorNode("Utilities", "Utilities");
  AddEditorNode("Debugger", "Debug");
  if (ShellServices.SetEffectsFlag) ShellServices.SetEffectsFlag(true);
  IRS->BindTransparentTexture(3);
  SetUpDefaultLight();
  IRS->SetFog(0, 1.0f, 100000.0f, 0.0f, 0);

  const int code = RunMainLoop();
  RemoveCrashHandler();
  return code;
}

void RenderRoot() {
  if (Root* root = GetRoot()) root->Render();
}

uint16_t MinIndex(uint16_t a, uint16_t b) { return a < b ? a : b; }

uint16_t MinOf3Indices(const uint16_t* indices) { return MinIndex(indices[0], MinIndex(indices[1], indices[2])); }

int CompareTrianglesByMinIndex(const void* a, const void* b) {
  return static_cast<int>(MinOf3Indices(static_cast<const uint16_t*>(a))) -
         static_cast<int>(MinOf3Indices(static_cast<const uint16_t*>(b)));
}
