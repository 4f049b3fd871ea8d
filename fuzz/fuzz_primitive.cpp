// Fuzz target of the mesh record reader (the Primitive inside geometry and skin node records of model files).
// Any bytes:
//   - read without crashing and without an assertion report;
//   - the mesh read is sane (counts within capacities, every index names a vertex it has room for) and has
//     room for two more vertices than it holds, or is empty after a refused record;
//   - a record that reads writes back to exactly the bytes it was read from;
//   - the whole-mesh operations (bounds, normals, picking, tears, copies, appends) run on what was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine_base/kStream.h"
#include "math/Line3D.h"
#include "math/Primitive.h"
#include "math/Sphere.h"

namespace {

using fuzz_support::Check;

class Bytes : public OutStream {
 public:
  uint32_t OnWrite(const void* data, uint32_t n) override {
    text.append(static_cast<const char*>(data), n);
    return n;
  }
  std::string text;
};

// A stream that tells how much of the input the reader took.
class CountedIn : public MemInStream {
 public:
  using MemInStream::MemInStream;
  int32_t Taken() const { return GetTotalBytesRead(); }
};

bool IndicesWithinRoom(const Primitive& m) {
  for (int i = 0; i < m.getNInd(); ++i)
    if (m.getIndices()[i] >= m.getMaxVert()) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  CountedIn in(data, int32_t(size));
  BaseMesh mesh;
  in >> mesh;

  if (mesh.getNVert() == 0 && mesh.getNInd() == 0 && mesh.getNPri() == 0 && mesh.getMaxVert() == 0) return 0;
  Check(mesh.getMaxVert() == mesh.getNVert() + 2, "room for two more vertices");
  Check(mesh.getNInd() <= mesh.getMaxInd(), "indices within capacity");
  Check(IndicesWithinRoom(mesh), "indices name vertices the mesh has room for");

  Bytes out;
  out << mesh;
  Check(int32_t(out.text.size()) == in.Taken(), "record written back is as long as the one read");
  Check(out.text == std::string(reinterpret_cast<const char*>(data), size_t(in.Taken())),
        "record written back gives the bytes read");

  mesh.GetAABB();
  Vector3D centre;
  mesh.GetCentroid(centre);
  Sphere sphere;
  mesh.GetBoundSphere(sphere);
  int triangle = -1;
  mesh.PickPoly(Line3D(Vector3D(0, 0, -10), Vector3D(0, 0, 1)), triangle);
  Vector3D a, b, c;
  mesh.GetTriangle(0, a, b, c);

  BaseMesh tears;
  CreateEdgeTearMesh(mesh, tears, 0xFFFF0000);
  Check(tears.getNVert() == 2 * tears.getNPri(), "two vertices per torn edge");

  BaseMesh copy(mesh);
  if (mesh.getNVert() <= 0x7FFF) copy += mesh;
  copy.calcNormals();
  copy.convertVF(VertexFormat::VertexN);
  copy.convertVF(VertexFormat::VertexN2T);
  mesh.calcNormals();
  return 0;
}
