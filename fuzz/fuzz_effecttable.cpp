// Fuzz target of effect tables (XML files of effect nodes): the bytes are a table file loaded into a fresh
// effect manager. A table that loads adds exactly one row, its effects keep names and files of bounded
// length, and every cell can be searched, attached to a small model tree, rendered and given alpha and
// emission without a model cache; a table that does not load adds no row.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "engine/InstancePath.h"
#include "engine/kClassRegistry.h"
#include "particles/PEffect.h"
#include "particles/PEffectManager.h"
#include "particles/POperator.h"
#include "particles/ParticleLibrary.h"
#include "engine_root/SceneLibrary.h"

using fuzz_support::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  fuzz_support::EnterScratchFolder("fuzz_effecttable");
  InstallSceneLibrary();
  ForceLinkSceneClasses();
  RegisterParticleClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  {
    std::ofstream out("table.xml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  PEffectManager m;
  SetActiveEffectManager(&m);
  const int32_t row = m.LoadEffectTable("table.xml");
  Check(row == -1 || row == 0, "one row or none");
  Check(m.GetNumTableRows() == (row == 0 ? 1 : 0), "rows only for tables that load");
  if (row == 0) {
    TransformNode model;
    TransformNode* bone = new TransformNode;
    bone->SetName("Bone");
    model.LinkChild(bone);
    Check(m.AttachTableRow(row, int32_t(model.id)), "attaching to an existing node");
    for (int32_t column = 0; column < m.GetTableRowSize(row); ++column) {
      PEffect* e = m.GetTableEffect(row, column);
      Check(e != nullptr, "every cell of the row");
      Check(e->EffectFile.size() <= PEffect::kMaxFileName, "file names are bounded");
      Check(m.FindInTableRow(row, e->name.c_str()) <= column, "names are found at or before their cell");
      Matrix4D at = Matrix4D::identity;
      Check(m.RenderTableEffect(row, column, &at), "cells render");
      m.SetTableEffectAlpha(row, column, 0.5f);
      m.SetTableEffectEmission(row, column, 2.0f);
      Check(GetInstancePath()->count == 0, "the path is left as found");
    }
    Check(m.GetTableEffect(row, m.GetTableRowSize(row)) == nullptr, "no cell past the row");
    // The effects stay with the table; the tree goes first.
    for (SNode* c : bone->children) {
      c->parent = nullptr;
      --c->refCount;
    }
    bone->children.clear();
    model.children.clear();
    delete bone;
  }
  SetActiveEffectManager(nullptr);
  return 0;
}
