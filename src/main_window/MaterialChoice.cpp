#include "main_window/MaterialChoice.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "app_options/OptionsShell.h"
#include "export/ExportDriver.h"
#include "model/PolyMesh.h"

void SelMtl::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterValueMember<_index>(this, &MATERIAL, "MATERIAL", EnumeratorTable::Get("MTLLIST"));
}

namespace {

void EnsureRegistered() {
  static bool registered = false;
  if (registered) return;
  auto* prototype = new SelMtl;
  RegisterClass<SelMtl>(prototype, nullptr);
  delete prototype;
  registered = true;
}

// Refills "MTLLIST" with the textured materials; `indices` receives their material numbers in list order
// and `last` the last of them (0 when there is none). Two materials of one name get distinct entries (the
// list keys its entries by text): the later one carries its number.
void FillMaterialList(PolyMesh& m, std::vector<int32_t>& indices, int32_t& last) {
  Enumerator* list = EnumeratorTable::Get("MTLLIST");
  list->Clear();
  indices.clear();
  last = 0;
  for (int32_t i = 0; i < m.Materials.GetAmount(); ++i) {
    const OneMaterial* mtl = m.Materials.Values[i];
    if (!mtl || mtl->rtSizeX == 0) continue;
    std::string text = std::string("#") + (mtl->Name.c_str() ? mtl->Name.c_str() : "");
    if (list->FindStr(text.c_str()) >= 0) text += " (" + std::to_string(i + 1) + ")";
    list->Add(text.c_str(), int32_t(indices.size()));
    indices.push_back(i);
    last = i;
  }
}

// Steps shared by both directions; answers true when the choice is already made (no dialog).
bool PrepareChoice(PolyMesh& m, std::vector<int32_t>& indices) {
  m.SelectFirstTexturedMaterial();
  if (!UseSourceUV) return true;
  EnsureRegistered();
  int32_t last = 0;
  FillMaterialList(m, indices, last);
  if (indices.size() < 2) {
    m.CurrentMaterial = last;
    return true;
  }
  return false;
}

bool AskChoice(PolyMesh& m, SelMtl& choice, const std::vector<int32_t>& indices, const char* textKey,
               const char* captionKey) {
  const int32_t entries = int32_t(indices.size());
  // The remembered entry may come from a model with other materials: it stays inside this list.
  choice.MATERIAL = std::clamp(choice.MATERIAL, int32_t(0), entries - 1);
  const int pressed = GetOptionsShell().ShowModalDialog(textKey, captionKey, {"Ok", "Cancel"}, 0, &choice);
  if (pressed != 1) return false;
  choice.MATERIAL = std::clamp(choice.MATERIAL, int32_t(0), entries - 1);
  m.CurrentMaterial = indices[size_t(choice.MATERIAL)];
  return true;
}

}  // namespace

bool SelectMaterialToExport() {
  static SelMtl choice;
  PolyMesh& m = GetPolyMesh();
  std::vector<int32_t> indices;
  if (PrepareChoice(m, indices)) return true;
  EnumeratorTable::Get("MTLLIST")->Add("SAVEALL", int32_t(indices.size()));
  indices.push_back(kAllMaterials);
  const int32_t count = m.Materials.GetAmount();
  if (choice.MATERIAL == -1 || choice.MATERIAL >= count) choice.MATERIAL = count - 1;
  return AskChoice(m, choice, indices, "SEL_MTL_TO_EXPORT", "SEL_MTL_HEADER");
}

bool SelectMaterialToImport() {
  static SelMtl choice;
  PolyMesh& m = GetPolyMesh();
  std::vector<int32_t> indices;
  if (PrepareChoice(m, indices)) return true;
  if (choice.MATERIAL == -1 || choice.MATERIAL >= m.Materials.GetAmount()) choice.MATERIAL = 0;
  return AskChoice(m, choice, indices, "SEL_MTL_TO_IMPORT", "SEL_MTL_IMPORT_HEADER");
}
