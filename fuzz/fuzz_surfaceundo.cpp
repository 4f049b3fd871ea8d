// Fuzz target of the surface undo record body reader (ReadSurfaceUndoRecord) over a small painted model.
// Any bytes, taken as a body after the record's tag:
//   - read without crashing and without an assertion report;
//   - a body that reads is restored into the model and written again, and that writing reads back with the
//     same records.
#include <cstddef>
#include <cstdint>

#include "ClassEngine/BinStream.h"
#include "FuzzModel.h"
#include "FuzzSupport.h"
#include "model/ShowProgress.h"
#include "model/SurfaceBackups.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  SuppressProgress(true);
  return 0;
}

namespace {
void FreeAll(OneBackupItem& item) {
  for (int32_t i = 0; i < item.Items.GetAmount(); ++i) item.Items.Values[i].Free();
  item.Items.NValues = 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PolyMesh* model = [] {
    auto* m = new PolyMesh;
    fuzz_support::BuildSheetModel(*m);
    return m;
  }();
  if (size > (1u << 24)) return 0;
  MemoryBinStream in;
  in.Write(data, int32_t(size));
  OneBackupItem item;
  item.Model = model;
  if (!ReadSurfaceUndoRecord(item, in, nullptr)) {
    fuzz_support::Check(item.Items.GetAmount() == 0, "a refused body adds no record");
    return 0;
  }
  MemoryBinStream out;
  WriteSurfaceUndoRecord(item, out);
  OneBackupItem again;
  again.Model = model;
  out.SetReadPos(0);
  fuzz_support::Check(ReadSurfaceUndoRecord(again, out, nullptr), "a written body reads back");
  fuzz_support::Check(again.Items.GetAmount() == item.Items.GetAmount(), "same records");
  FreeAll(again);
  item.Restore();
  item.DropRestored();
  FreeAll(item);
  return 0;
}
