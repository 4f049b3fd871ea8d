// Fuzz target of the document reader (PolyMesh::ReadDocument), without a device. Any bytes, taken as a
// ".mvn" document:
//   - read without crashing and without an assertion report;
//   - a document that reads is written again, and that writing reads back with the same faces, corners,
//     vertices and layers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ClassEngine/BinStream.h"
#include "FuzzSupport.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  SuppressProgress(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PolyMesh* model = new PolyMesh;
  static PolyMesh* again = new PolyMesh;
  model->Clear(true);
  std::string error;
  if (!model->ReadDocument(data, int64_t(size), "fuzz.mvn", &error, nullptr)) return 0;
  MemoryBinStream out;
  if (!model->WriteDocument(out, &error)) return 0;
  again->Clear(true);
  const bool ok = again->ReadDocument(out.GetData(), out.Size(), "fuzz.mvn", &error, nullptr);
  fuzz_support::Check(ok, "a written document reads back");
  fuzz_support::Check(again->FaceRecords.GetAmount() == model->FaceRecords.GetAmount(), "same faces");
  fuzz_support::Check(again->Corners.GetAmount() == model->Corners.GetAmount(), "same corners");
  fuzz_support::Check(again->Vertices.GetAmount() == model->Vertices.GetAmount(), "same vertices");
  fuzz_support::Check(again->Layers.GetAmount() == model->Layers.GetAmount(), "same layers");
  return 0;
}
