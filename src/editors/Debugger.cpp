// The debugger panel of Debugger.h.
#include "editors/Debugger.h"

#include "editors/VIPMDebugger.h"
#include "engine/kClassRegistry.h"
#include "math/Rct.h"
#include "math/rsDraw.h"

namespace {

// Creates a T, names it and links it under the parent. The order of the calls decides the child's
// index.
template <class T>
void AddView(SNode* parent, const char* name) {
  T* child = new T;
  child->SetName(name);
  parent->LinkChild(child);
}

// Leaves an existing registration alone, so RegisterDebuggerClass can be called repeatedly.
template <class T>
void RegisterIfAbsent(const char* name) {
  if (!GetClassRegistry()->CreatorByName(name)) RegisterSClass<T>(name);
}

}  // namespace

// Each name's place in the array is its enum value, so array, loop bound and enum must change
// together.
void EnumTraits<DebuggerType>::Fill(EnumValueTable& t) {
  static const char* const kNames[] = {"Current", "Lodder", "Impostor", "Animation", "Math",     "LightSource",
                                       "Reflection", "VIPM", "Skin",     "SkinCache", "Gui"};
  for (int32_t i = 0; i < 11; ++i) t.Add(i, kNames[i]);
}

void MathDebugger::Render() {
  rsFrame(Rct{0.0f, 0.0f, 500.0f, 500.0f}, 0.0f, 0xFFFF0000);
  rsFlush(true);
}

void ReflectionDebugger::Expose(PropertyMap* map) {
  map->SetClass("ReflectionDebugger", this);
  map->AddBoolField("DrawScene", &DrawScene);
}

// CurDebugger selects by position, so inserting or moving a line here changes what the stored
// values show: 5 picks the sixth child, the VIPMDebugger. The leading :: is needed because the
// member CurDebugger hides the class of that name.
Debugger::Debugger() {
  AddView<::CurDebugger>(this, "Current");
  AddView<LODDebugger>(this, "LOD");
  AddView<AnimDebugger>(this, "Animation");
  AddView<MathDebugger>(this, "Math");
  AddView<ReflectionDebugger>(this, "ReflectionDebugger");
  AddView<VIPMDebugger>(this, "Lodder");
  AddView<GuiDebugger>(this, "Gui");
}

void Debugger::Expose(PropertyMap* map) {
  map->SetClass("Debugger", this);
  map->Add(new Field<DebuggerType>("CurDebugger", nullptr, this, &CurDebugger, false));
}

SNode* Debugger::ActiveChild() const { return static_cast<SNode*>(GetChild(static_cast<int32_t>(CurDebugger))); }

void Debugger::Render() {
  if (SNode* child = ActiveChild()) child->Render();
}

// The cast yields null both for a missing child and for a node that is no Dialog, and either case
// answers false.
bool Debugger::OnLButtonDown(int x, int y) {
  Dialog* child = dynamic_cast<Dialog*>(ActiveChild());
  return child && child->OnLButtonDown(x, y);
}

bool Debugger::OnMouseMove(int x, int y, int state) {
  Dialog* child = dynamic_cast<Dialog*>(ActiveChild());
  return child && child->OnMouseMove(x, y, state);
}

bool Debugger::OnLButtonUp(int x, int y) {
  Dialog* child = dynamic_cast<Dialog*>(ActiveChild());
  return child && child->OnLButtonUp(x, y);
}

// Goes through the input dispatcher interface and calls mouse_rb_up, not the child's own
// OnDebugInput.
bool Debugger::OnDebugInput(int x, int y) {
  IInputDispatcher* child = dynamic_cast<IInputDispatcher*>(ActiveChild());
  return child && child->mouse_rb_up(x, y);
}

void RegisterDebuggerClass() {
  RegisterIfAbsent<VIPMDebugger>("VIPMDebugger");
  RegisterIfAbsent<LODDebugger>("LODDebugger");
  RegisterIfAbsent<ReflectionDebugger>("ReflectionDebugger");
  RegisterIfAbsent<AnimDebugger>("AnimDebugger");
  RegisterIfAbsent<::CurDebugger>("CurDebugger");
  RegisterIfAbsent<GuiDebugger>("GuiDebugger");
  RegisterIfAbsent<Debugger>("Debugger");
}
