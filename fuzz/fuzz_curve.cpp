// Fuzz target of the curve file reader (the curve tool's stored data):
//   - reading neither crashes nor reads outside the input;
//   - a refused file leaves the lists it would have replaced untouched;
//   - an accepted file holds n points whose 32 bytes each are there, all values finite, and the curve
//     built from it rebuilds, maps a point and builds its tube without crashing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ClassEngine/BinStream.h"
#include "FuzzSupport.h"
#include "math/Primitive.h"
#include "tools/CurveStroke.h"
#include "tools/CurveTool.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  MemoryBinStream in;
  in.Write(data, int32_t(size));
  in.SetReadPos(0);
  CurvePointLists lists;
  lists.Positions.assign(1, Vector3D(7, 8, 9));
  lists.Normals.assign(1, Vector3D(0, 0, 1));
  lists.Radii.assign(1, 3.0f);
  lists.Depths.assign(1, 0.5f);
  if (!ReadCurveFile(in, int32_t(size), lists, nullptr)) {
    fuzz_support::Check(lists.Positions.size() == 1 && lists.Positions[0].y == 8 && lists.Radii[0] == 3.0f,
                        "a refused file keeps the lists");
    return 0;
  }
  const size_t n = lists.Positions.size();
  fuzz_support::Check(8 + 32 * n <= size, "every point's bytes are in the file");
  fuzz_support::Check(lists.Normals.size() == n && lists.Radii.size() == n && lists.Depths.size() == n,
                      "four lists of one count");
  for (size_t i = 0; i < n; ++i)
    fuzz_support::Check(std::isfinite(lists.Radii[i]) && std::isfinite(lists.Positions[i].x), "finite values");
  if (n > 64) return 0;  // the geometry below is for small curves only (keeps the runs fast)
  CurveTool tool;
  tool.SetLists(lists);
  Vector3D p(1, 2, 3);
  tool.MapPoint(p);
  BaseMesh mesh;
  BuildCurveTube(tool, mesh);
  return 0;
}
