/*
 * Builds a tool's option panel members on top of the class engine: each helper marks the pending
 * member as static, then registers a process-wide variable, row or command under the caller's
 * mask.
 */
#include "tool_framework/ToolMembers.h"

#include "tool_framework/StoredToolData.h"

void StoreToolDataCommand(BasicTool* tool) {
  if (tool) tool->StoreData();
}

void RestoreToolDataCommand(BasicTool* tool) {
  if (tool) tool->RestoreData();
}

Enumerator* FillToolEnumerator(const char* name, std::initializer_list<const char*> texts) {
  Enumerator* e = EnumeratorTable::Get(name);
  // An enumerator that already holds entries keeps them and the given texts are ignored, even when
  // they differ; two texts added to an empty one get 0 and 1.
  if (e && e->GetAmount() == 0) {
    int32_t value = 0;
    for (const char* text : texts) e->Add(text, value++);
  }
  return e;
}

void RegisterGlobalIndex(BaseClass* tool, int32_t* variable, const char* name, const char* enumeratorName,
                         uint32_t mask) {
  Enumerator* e = EnumeratorTable::Get(enumeratorName);
  // No static mark is needed here, because RegisterGlobalMember sets it itself.
  RegisterGlobalMember<_index>(tool, variable, name, e, mask);
}

void RegisterGlobalSlider(BaseClass* tool, float* variable, const char* name, float lower, float upper,
                          float third, uint32_t mask) {
  // Must come before the registration call, which has no parameter for it.
  PendingFlags().Static = 1;
  RegisterSliderMember(tool, variable, name, lower, upper, third, mask);
}

void RegisterGlobalSlider(BaseClass* tool, int32_t* variable, const char* name, int32_t lower, int32_t upper,
                          int32_t third, uint32_t mask) {
  PendingFlags().Static = 1;
  RegisterSliderMember(tool, variable, name, lower, upper, third, mask);
}

void RegisterDelimiterRow(BaseClass* tool, Delimiter* row, const char* name, uint32_t mask) {
  PendingFlags().Static = 1;
  ::RegisterMember<Delimiter>(tool, row, name, nullptr, mask);
  RegisterMemberClass<Delimiter>(row, nullptr);
  row->SetParent(tool);
}

void RegisterStoreRestoreMembers(BasicTool* tool, const char* storeMember, const char* restoreMember,
                                 const char* storeName, uint32_t mask) {
  // Registration order is panel order, and the shared mask makes both buttons and the list appear
  // or vanish together.
  RegisterToolCommand<BasicTool>(tool, &StoreToolDataCommand, storeMember, mask);
  RegisterToolCommand<BasicTool>(tool, &RestoreToolDataCommand, restoreMember, mask);
  RegisterGlobalIndex(tool, &PendingRestoreIndex, "", storeName, mask);
}
