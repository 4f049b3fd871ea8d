// The editor shell: one full-screen frame window of the widget GUI that owns every editor window of the
// engine and shows one of them at a time, a main-menu window and a statistics window filled from the
// widget scripts "kestrune_main_menu" and "kestrune_statistics", and the frame rate it measures. It is the
// window the painting tool runs in: its first editor is the model editor, created by its class name
// "ModelEditor" through the class registry (the application shell registers that class); while the class
// is not registered an empty window named "ModelEditor" stands in. The other editors are empty windows
// under their class names, except the effect editor (EffectEditor.h).
//
// Keys (the shell's own key-down handler, which never consumes the key, so the visible editor still gets
// it): Ctrl+Q reloads changed resources; each press of Escape (not its auto-repeat) shows or hides the
// main menu. "Exit" asks the render window to close, so the application's exit question is asked and the
// program ends the normal way.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "editors/AlgorithmDebugger.h"
#include "editors/EditorWindow.h"
#include "editors/EffectEditor.h"
#include "editors/PhysicsEditor.h"
#include "editors/SceneEditor.h"
#include "editors/SystemExplorer.h"
#include "editors/WidgetEditor.h"
#include "widgets/Window.h"

class Kestrune : public FrameWindow {
 public:
  Kestrune();
  ~Kestrune() override;

  // Only the shell's own members: "FPS" (read-only int) and the methods below.
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Kestrune"; }
  // Loads the two scripts (a missing script leaves its window empty) and activates the model editor.
  void Init() override;
  // Measures the frame rate; draws nothing.
  void Render() override;
  bool OnKeyDown(int key, int flags) override;

  // Hide every listed editor, show the chosen one, close the main menu.
  void Activate(Widget* editor);
  void ActivateModelEditor() { Activate(ModelEditorWidget); }
  void ActivateEffectEditor() { Activate(&Effects); }
  void ActivateWidgetEditor() { Activate(&Widgets); }
  void ActivateSceneEditor() { Activate(&Scene); }
  void ActivateSystemExplorer() { Activate(&Explorer); }
  void ActivateDebugger() { Activate(&Debugger); }
  // Nothing without a character editor.
  void ActivateCharEditor() {
    if (CharacterEditor) Activate(CharacterEditor);
  }
  void ActivatePhysics() { Activate(&Physics); }
  void ReloadResources();
  void EditOptions() {}
  // Posts a close request to the render window (its exit question decides); nothing without a window.
  void Exit();

  Widget* ModelEditorWidget = nullptr;
  SceneEditor Scene;
  SystemExplorer Explorer;
  AlgorithmDebugger Debugger;
  WidgetEditor Widgets;
  EffectEditor Effects;
  PhysicsEditor Physics;
  Window MainMenu;
  Window Statistics;
  Widget* CharacterEditor = nullptr;
  float FPS = 0.0f;
  std::vector<Widget*> Editors;

 private:
  bool ownsModelEditor_ = false;
};

// The working shell, created on first use; it lives until the process ends.
Kestrune* GetKestrune();
// The shell's model editor.
Widget* GetModelEditor();

// Registers the shell, the editor window classes and the editors' node classes (those not registered yet).
void RegisterEditorClasses();
// Links the editor shell into the program: the widget library's class registration also registers the
// editor classes, and the main frame appends the shell as its last child when it is first drawn.
void InstallEditorShell();
