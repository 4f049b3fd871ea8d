// Shared by the widget tests: the widget classes registered once per process, a render system that records
// the viewports and clears the widgets ask for, a scratch folder with its own resource manager for scripts,
// and a small widget class that records what reaches it.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/MemberBinding.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kResourceManager.h"
#include "platform/win/KeyState.h"
#include "support/NullRenderSystem.h"
#include "support/TestSupport.h"
#include "widgets/MainFrame.h"
#include "widgets/WidgetLibrary.h"

namespace widget_test {

// A widget that logs its handlers and draws; `consume` makes its handlers answer true.
class Probe : public Widget {
 public:
  const char* GetClassName() const override { return "Probe"; }
  void Expose(PropertyMap* map) override {
    map->SetWidgetClass("Probe", this);
    map->AddIntField("Count", &Count);
    map->AddMethod<Probe>("Exit", &Probe::Exit);
  }
  bool OnLButtonDown(int x, int y) override { return Log("lb", x, y); }
  bool OnKeyDown(int key, int) override { return Log("key", key, 0); }
  bool OnChar(int ch, int) override { return Log("char", ch, 0); }
  bool OnFocus() override { return Log("focus", 0, 0); }
  bool OnFocusLost() override { return Log("lost", 0, 0); }
  void Drop(int x, int y, IReflected*) override { Log("drop", x, y); }
  bool BeginDrag(int, int) override { return DragSource; }
  void Render() override { Log("draw", 0, 0); }
  void Exit() { ++Exits; }

  bool Log(const char* what, int a, int b) {
    Events.push_back(Name + ":" + what + "(" + std::to_string(a) + "," + std::to_string(b) + ")");
    if (Shared) Shared->push_back(Events.back());
    return Consume;
  }

  std::vector<std::string> Events;
  std::vector<std::string>* Shared = nullptr;
  bool Consume = false;
  bool DragSource = false;
  int32_t Count = 0;
  int Exits = 0;
};

inline void EnsureWidgetClasses() {
  static bool done = [] {
    RegisterWidgetClasses();
    RegisterSClass<Probe>("Probe");
    return true;
  }();
  (void)done;
}

// Records what the widgets ask of the render system.
class RecordingRenderSystem : public NullRenderSystem {
 public:
  void SetViewport(const Rct* viewport, float minZ, float maxZ, bool clip) override {
    NullRenderSystem::SetViewport(viewport, minZ, maxZ, clip);
    if (viewport) Viewports.push_back(*viewport);
  }
  void ClearDevice(uint32_t color, bool target, bool z, bool stencil) override {
    Clears.push_back(color);
    ClearedStencil = ClearedStencil || stencil;
    ClearedTarget = target && z;
  }
  std::vector<Rct> Viewports;
  std::vector<uint32_t> Clears;
  bool ClearedStencil = false;
  bool ClearedTarget = false;
};

// Installs a recording render system with a 1024 x 768 viewport, registers the widget classes and leaves
// no focus holder, key state or cursor behind.
class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetClasses();
    previous_ = IRS;
    rs.Viewport = Rct(0, 0, 1024, 768);
    IRS = &rs;
    KeyboardFocus = nullptr;
    CursorX = CursorY = PrevCursorX = PrevCursorY = 0;
    DragButtons = 0;
    platform::ClearKeyState();
  }
  void TearDown() override {
    if (KeyboardFocus) KeyboardFocus->SetFocus(false);
    KeyboardFocus = nullptr;
    platform::ClearKeyState();
    IRS = previous_;
  }

  RecordingRenderSystem rs;
  IRenderSystem* previous_ = nullptr;
};

// A scratch folder made the current directory with a resource manager of its own.
class ScriptFolder {
 public:
  ScriptFolder() : cd_(dir.path()), resources_(std::make_unique<ResourceManager>()), previous_(IRM) {
    IRM = resources_.get();
    // Names are looked up in the registered folders (and, with the first one, the current directory).
    resources_->RegisterPath("Scripts", nullptr, 1);
  }
  ~ScriptFolder() { IRM = previous_; }
  void Write(const std::string& name, const std::string& text) const { dir.Write(name, text); }

  testing_support::ScratchDir dir;

 private:
  testing_support::ChangeDir cd_;
  std::unique_ptr<ResourceManager> resources_;
  IResourceManager* previous_;
};

}  // namespace widget_test
