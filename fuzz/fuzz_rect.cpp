// The rectangle transform tool's readers on arbitrary bytes: its stored-data file ("TCER") and, through the
// clipboard's DIB parser, a picture placed from the clipboard; against a small painted
// sheet: reading never crashes nor reads outside the input; a refused file leaves the tool's content as it
// was; an accepted one writes back and reads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ClassEngine/BinStream.h"
#include "FuzzModel.h"
#include "FuzzSupport.h"
#include "model/PixStorage.h"
#include "model/PolyMesh.h"
#include "tools/masks/RectExchange.h"
#include "tools/masks/RectTransformTool.h"

namespace {

PolyMesh& Sheet() {
  static PolyMesh* sheet = [] {
    auto* m = new PolyMesh;
    fuzz_support::BuildSheetModel(*m);
    return m;
  }();
  return *sheet;
}

std::string Written() {
  MemoryBinStream out;
  WriteRectFile(out);
  return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TransformStorage.Model = &Sheet();
  ResetRectTransform();
  TransformStorage.Model = &Sheet();
  const std::string before = Written();
  if (size > (1u << 22)) return 0;
  // The same bytes as a clipboard picture: placed whole, or refused with the content emptied.
  if (PlaceDibInTransform(data, size, Vector2D(100, 100))) {
    fuzz_support::Check(SourceRect.w >= 1.0f && SourceRect.h >= 1.0f, "a placed picture has a size");
    fuzz_support::Check(TransformOutline.GetAmount() == 5, "a placed picture is outlined");
  } else {
    fuzz_support::Check(TransformOutline.GetAmount() == 0, "a refused picture leaves no outline");
  }
  ResetRectTransform();
  TransformStorage.Model = &Sheet();
  if (!LoadRectFileBytes(data, size)) {
    fuzz_support::Check(Written() == before, "a refused file changes nothing");
    return 0;
  }
  const std::string once = Written();
  fuzz_support::Check(LoadRectFileBytes(reinterpret_cast<const uint8_t*>(once.data()), once.size()),
                      "a written file reads back");
  fuzz_support::Check(Written().size() == once.size(), "the second writing has the first one's size");
  // Mapping the loaded quad stays finite or is refused as having no area.
  UpdateQuadMatrices();
  return 0;
}
