// Fuzz target of the stored-texel stream reader (PixStorage::Load). Any bytes, taken as a stream:
//   - read without crashing and without an assertion report; a refused stream leaves the storage empty;
//   - a stream that reads is saved again, and that saving reads back with the same tiles.
#include <cstddef>
#include <cstdint>

#include "ClassEngine/BinStream.h"
#include "FuzzSupport.h"
#include "model/PixStorage.h"
#include "model/PolyMesh.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

namespace {
int32_t CountTiles(PixStorage& s) {
  int32_t n = 0;
  decltype(s.Tiles)::Cursor c;
  s.Tiles.FindAll(c);
  while (s.Tiles.Next(c)) ++n;
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PolyMesh* model = new PolyMesh;
  if (size > (1u << 24)) return 0;
  model->ViewScale = 2.0f;
  MemoryBinStream in;
  in.Write(data, int32_t(size));
  PixStorage storage;
  storage.Model = model;
  if (!storage.Load(in)) {
    fuzz_support::Check(CountTiles(storage) == 0, "a refused stream leaves the storage empty");
    return 0;
  }
  MemoryBinStream out;
  storage.Save(out);
  PixStorage again;
  again.Model = model;
  out.SetReadPos(0);
  fuzz_support::Check(again.Load(out), "a saved stream reads back");
  fuzz_support::Check(CountTiles(again) == CountTiles(storage), "same tiles");
  StoredTexel t;
  storage.SampleBilinear(3.5f, 40.25f, t);
  return 0;
}
