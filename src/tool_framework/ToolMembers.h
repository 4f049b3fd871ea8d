// What every painting tool shares beyond BasicTool: the helpers its RegisterMembers uses to declare the
// reflected members of its option panel, the two stored-data commands, and the tool factory.
//
// Members are declared once per class, in panel order, inside RegisterMembers after BeginRegistration
// (which hands the tool as owner to its reflected members on every later call). Tool settings are
// process-wide variables bound by absolute address ("global" members), so that every object of a tool
// class shares them. Each helper takes a mask word: -1 shows the member always; a mode bit shows, saves
// and counts it only while the tool's GetMemberMask has that bit (the class engine filters panels, XML
// and binary forms alike).
//
// Delimiter rows (the panel builder reads the name): "D" a plain separator line; one digit N the next N
// members side by side, each 1/N of the width; any other name a caption row with that text. One
// Delimiter object may be registered several times under different names.
//
// Stored data: a STORE_x / RESTORE_x pair is two command members running StoreToolDataCommand and
// RestoreToolDataCommand, followed by the CURR_STORE_IDX member: an unnamed _index bound to the shared
// store index (PendingRestoreIndex, StoredToolData.h) that shows the stored-data enumerator of the store
// name. Choosing an entry there makes the frame's tool service load that file once and set the index
// back to 0 (ServiceCurrentTool).
//
// User-interface thread only; the records made at registration (command objects, slider ranges) live
// for the whole run.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/Enumerator.h"
#include "ClassEngine/MemberViews.h"
#include "ClassEngine/ValueTypes.h"
#include "tool_framework/BasicTool.h"

constexpr uint32_t kAllMembers = 0xFFFFFFFF;

// The command functions of every STORE_x and RESTORE_x member: BasicTool::StoreData / RestoreData on the
// tool, nothing else (nothing for a null tool).
void StoreToolDataCommand(BasicTool* tool);
void RestoreToolDataCommand(BasicTool* tool);

// The enumerator of that name (created when missing); the texts are added with the values 0, 1, 2 ...
// only while it is empty, so building a panel again never doubles them.
Enumerator* FillToolEnumerator(const char* name, std::initializer_list<const char*> texts);

// A setting bound by absolute address: _bool, _int, _float, _color ... (V), with the class engine's type
// check ("Incompartible type used for ...", the member stays registered).
template <class V, class M>
void RegisterGlobalMember(BaseClass* tool, M* variable, const char* name, void* extra = nullptr,
                          uint32_t mask = kAllMembers) {
  PendingFlags().Static = 1;
  RegisterValueMember<V>(tool, variable, name, extra, mask);
}
// An _index setting shown as a choice from the named enumerator (created empty when missing).
void RegisterGlobalIndex(BaseClass* tool, int32_t* variable, const char* name, const char* enumeratorName,
                         uint32_t mask = kAllMembers);
// Slider settings; the range record (lower, upper, third value) is made once here and never freed.
void RegisterGlobalSlider(BaseClass* tool, float* variable, const char* name, float lower, float upper,
                          float third, uint32_t mask = kAllMembers);
void RegisterGlobalSlider(BaseClass* tool, int32_t* variable, const char* name, int32_t lower, int32_t upper,
                          int32_t third, uint32_t mask = kAllMembers);
// A panel row (see the head comment); the row object gets the tool as owner.
void RegisterDelimiterRow(BaseClass* tool, Delimiter* row, const char* name, uint32_t mask = kAllMembers);

// A command member (a button) of a tool of class T running function(tool). The command object is made
// here, serves as the member's type and its bound object, and knows the tool as its owner, so the panel
// may hand it either the tool or the member object.
template <class T>
void RegisterToolCommand(T* tool, void (*function)(T*), const char* name, uint32_t mask = kAllMembers) {
  auto* command = new _method<T>(function);
  PendingFlags().Static = 1;
  tool->BaseClass::RegisterMember(command, command, name, nullptr, tool->GetClassName(), 0, mask);
  command->SetParent(tool);
}

// STORE_x, RESTORE_x and CURR_STORE_IDX in that order: the two commands under the given member names and
// the store list of the store name (the first text of the tool's GetDataNames, "VertSelection" ...).
void RegisterStoreRestoreMembers(BasicTool* tool, const char* storeMember, const char* restoreMember,
                                 const char* storeName, uint32_t mask = kAllMembers);

// The factory of a reflected tool: a new object whose reflected members know it as their owner. The tool
// list is untouched: the constructor registers the class's fixed global instance, which is listed once.
template <class T>
BaseClass* NewToolObject() {
  T* tool = new T;
  tool->SetParent(nullptr);
  return tool;
}

// CLASS_ENGINE_CLASS for a tool with members of its own: the factory is NewToolObject.
#define TOOL_CLASS(Cls)                                              \
 public:                                                             \
  const char* GetClassName() override { return #Cls; }               \
  BaseClass* New() override { return NewToolObject<Cls>(); }         \
  ClassDescriptor* GetClassDescriptor() override {                   \
    static ClassDescriptor* descriptor = nullptr;                    \
    if (!descriptor) descriptor = ClassTable::Get(GetClassName());   \
    return descriptor;                                               \
  }
