// The editor shell of Kestrune.h.
#include "editors/Kestrune.h"

#include "editors/Debugger.h"
#include "editors/EditorRegistrations.h"
#include "editors/SpritePalette.h"

#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kTimer.h"
#include "render_dx9/d3drender.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "widgets/MainFrame.h"
#include "widgets/WidgetLibrary.h"

namespace {

constexpr int kKeyQ = 81;

Widget* MakeModelEditor(bool* owned) {
  *owned = true;
  if (SClassCreator create = GetClassRegistry()->CreatorByName("ModelEditor")) {
    IReflected* object = create();
    if (Widget* w = dynamic_cast<Widget*>(object)) return w;
    delete object;
  }
  Widget* standIn = new EditorWindow;
  standIn->SetName("ModelEditor");
  return standIn;
}

void AttachShell(MainFrame* frame) { frame->LinkChild(GetKestrune()); }

void RegisterWidgetAndEditorClasses() {
  RegisterWidgetClasses();
  RegisterEditorClasses();
}

// A registration already made under the name wins, so a class the application registered earlier
// is kept and a repeated call adds nothing.
template <class T>
void RegisterIfAbsent(const char* name) {
  if (!GetClassRegistry()->CreatorByName(name)) RegisterSClass<T>(name);
}

}  // namespace

EditorWindow::EditorWindow() {
  AlignToViewPort(true);
  SetFlag(WF_DRAGGABLE, false);
  SetFlag(WF_KEPT_ALIGNED, true);
}

Kestrune::Kestrune() {
  AlignToViewPort(true);
  ModelEditorWidget = MakeModelEditor(&ownsModelEditor_);
  for (Widget* w : {ModelEditorWidget, static_cast<Widget*>(&Debugger), static_cast<Widget*>(&Scene),
                    static_cast<Widget*>(&Explorer), static_cast<Widget*>(&Widgets), static_cast<Widget*>(&Effects),
                    static_cast<Widget*>(&Physics)})
    AppendChild(w);
  if (SClassCreator create = GetClassRegistry()->CreatorByName("CharacterEditor")) {
    IReflected* object = create();
    CharacterEditor = dynamic_cast<Widget*>(object);
    if (!CharacterEditor) delete object;
    if (CharacterEditor) LinkChild(CharacterEditor);
  }
  MainMenu.SetName("MainMenu");
  Statistics.SetName("Statistics");
  AppendChild(&MainMenu);
  AppendChild(&Statistics);
  // Activate hides exactly the windows in this list, so a new editor must be added here as well as
  // to the children; otherwise it stays visible after a switch.
  Editors = {ModelEditorWidget, &Debugger, &Scene, &Explorer, &Widgets, &Effects, &Physics};
  if (CharacterEditor) Editors.push_back(CharacterEditor);
  SetName("Kestrune");
  SetFlag(WF_DRAGGABLE, false);
  SetFlag(WF_KEPT_ALIGNED, true);
  FPS = 0.0f;
}

Kestrune::~Kestrune() {
  // The members leave the child list with their own destructors; the separately made editors go here.
  delete CharacterEditor;
  if (ownsModelEditor_) delete ModelEditorWidget;
}

void Kestrune::Expose(PropertyMap* map) {
  map->SetClass("Kestrune", this);
  // The fraction is cut off, not rounded: 59.9 reads as 59.
  map->Add(new Property<Kestrune, int32_t>("FPS", "int", [](Kestrune& k) { return static_cast<int32_t>(k.FPS); }));
  map->AddMethod<Kestrune>("ActivateModelEditor", &Kestrune::ActivateModelEditor);
  map->AddMethod<Kestrune>("ActivateEffectEditor", &Kestrune::ActivateEffectEditor);
  map->AddMethod<Kestrune>("ActivateWidgetEditor", &Kestrune::ActivateWidgetEditor);
  map->AddMethod<Kestrune>("ActivateSceneEditor", &Kestrune::ActivateSceneEditor);
  map->AddMethod<Kestrune>("ActivateSystemExplorer", &Kestrune::ActivateSystemExplorer);
  map->AddMethod<Kestrune>("ActivateDebugger", &Kestrune::ActivateDebugger);
  map->AddMethod<Kestrune>("ActivateCharEditor", &Kestrune::ActivateCharEditor);
  map->AddMethod<Kestrune>("ActivatePhysics", &Kestrune::ActivatePhysics);
  map->AddMethod<Kestrune>("ReloadResources", &Kestrune::ReloadResources);
  map->AddMethod<Kestrune>("EditOptions", &Kestrune::EditOptions);
  map->AddMethod<Kestrune>("Exit", &Kestrune::Exit);
}

void Kestrune::Init() {
  MainMenu.LoadScript("kestrune_main_menu");
  Statistics.LoadScript("kestrune_statistics");
  ActivateModelEditor();
}

// The timer restarts on each draw, so FPS is the inverse of the last interval alone, without
// smoothing: 0.02 seconds gives 50. An interval of zero gives 0 instead of a division by zero.
void Kestrune::Render() {
  static Timer* timer = new Timer;
  const double seconds = timer->Seconds(true);
  timer->Reset(0.0f);
  FPS = seconds > 0.0 ? static_cast<float>(1.0 / seconds) : 0.0f;
}

bool Kestrune::OnKeyDown(int key, int flags) {
  if (platform::GetKeyState(VK_CONTROL) < 0 && key == kKeyQ) ReloadResources();
  if (key == VK_ESCAPE && !(uint32_t(flags) & kKeyDataWasDown)) MainMenu.ToggleVisible();
  return false;
}

// Hiding comes before showing because the chosen editor is normally in the list too and would
// otherwise be hidden again. The physics editor makes the model editor visible on each of its
// draws; the next call here hides it. A null editor changes nothing.
void Kestrune::Activate(Widget* editor) {
  if (!editor) return;
  for (Widget* w : Editors) w->SetFlag(WF_VISIBLE, false);
  editor->SetFlag(WF_VISIBLE, true);
  MainMenu.SetFlag(WF_VISIBLE, false);
}

void Kestrune::ReloadResources() {
  if (IRM) IRM->ReloadChanged();
}

void Kestrune::Exit() {
  RenderSystemDX9* rs = RenderSystemDX9::Get();
  HWND window = rs ? rs->GetHWND() : nullptr;
  if (!window) {
    Logger::Warning("Exit: no render window to close.");
    return;
  }
  // Posted rather than sent: the call returns at once, and the window handles the close later from
  // its message loop.
  platform::PostMessage(window, WM_CLOSE, 0, 0);
}

Kestrune* GetKestrune() {
  static Kestrune shell;
  return &shell;
}

Widget* GetModelEditor() { return GetKestrune()->ModelEditorWidget; }

void RegisterEditorClasses() {
  RegisterIfAbsent<Kestrune>("Kestrune");
  RegisterIfAbsent<SceneEditor>("SceneEditor");
  RegisterIfAbsent<ModelPalette>("ModelPalette");
  RegisterIfAbsent<SystemExplorer>("SystemExplorer");
  RegisterIfAbsent<AlgorithmDebugger>("AlgorithmDebugger");
  RegisterIfAbsent<WidgetEditor>("WidgetEditor");
  RegisterIfAbsent<EffectEditor>("EffectEditor");
  RegisterIfAbsent<PhysicsEditor>("PhysicsEditor");
  RegisterIfAbsent<SpritePalette>("SpritePalette");
  if (!GetClassRegistry()->CreatorByName("Gluer")) RegisterGluerClass();
  if (!GetClassRegistry()->CreatorByName("Utilities")) RegisterUtilitiesClass();
  RegisterDebuggerClass();
  if (!GetClassRegistry()->CreatorByName("TerrainEditor")) RegisterTerrainEditorClass();
}

// The shell is not built here. AttachShell creates it through GetKestrune when the hook runs,
// which leaves time to register the classes its constructor looks up.
void InstallEditorShell() {
  InstallWidgetLibrary();
  InstallClassLibrary(ClassLibrary::Widgets, &RegisterWidgetAndEditorClasses);
  MainFrameFirstDrawHook = &AttachShell;
}
