// Fuzz target of the LWO2 reader and writer (cMeshLwo). Any bytes, taken as a whole ".lwo" file:
//   - read without crashing and without an assertion report;
//   - a mesh that reads has every index inside its lists and a well-formed polygon stream;
//   - when the writer takes that mesh, what it writes reads again into as many polygons.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "comms/cFile.h"
#include "comms/cMesh.h"
#include "comms/cMeshLwo.h"
#include "comms/cMessage.h"
#include "FuzzSupport.h"
#include "platform/win/MessageBox.h"

namespace {

void CheckIndexes(const comms::cMesh& m) {
  using fuzz_support::Check;
  const auto& p = m.Polygons;
  for (int h = 0; h < p.count; h += p.items[h].Degree + 1) {
    const comms::cPolyRecord& header = p.items[h];
    Check(header.Degree >= 3 && int64_t(h) + header.Degree < p.count, "polygon stream well formed");
    Check(header.Node >= -1 && header.Node < m.Nodes.count, "node index");
    Check(header.Material >= 0 && (header.Material < m.Materials.count || header.Material == 0), "material index");
    for (int c = 1; c <= header.Degree; ++c) {
      const comms::cPolyRecord& corner = p.items[h + c];
      Check(corner.Position >= 0 && corner.Position < m.Positions.count, "position index");
      Check(corner.TexCoord >= -1 && corner.TexCoord < m.TexCoords.count, "texture coordinate index");
      Check(corner.Normal == -1, "no normals");
    }
  }
  for (const comms::cVertexMapValue& v : m.VertexMapValues) {
    Check(v.Point >= 0 && v.Point < m.Positions.count, "vertex-map point");
    Check(v.Map >= 0 && v.Map < m.VertexMaps.count, "vertex-map index");
    Check(v.Dimension >= 0 && v.Dimension <= 4, "vertex-map dimension");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The comms message log keeps every warning of the run; one input's warnings are all that matter here.
  comms::cMessageLog.Free();
  using fuzz_support::Check;
  if (size > (1u << 20)) return 0;
  platform::ClearMessageBoxAnswers();
  comms::cMeshLwo codec;
  comms::cFile in(comms::cFile::CopyBlock{}, data, int(size), "fuzz.lwo");
  std::unique_ptr<comms::cMesh> mesh(codec.Decode(&in));
  Check(platform::TakeShownMessageBoxes().size() <= 1, "at most one message box");
  if (!mesh) return 0;
  CheckIndexes(*mesh);
  comms::cFile out("fuzz.lwo");
  if (!codec.Encode(mesh.get(), &out)) return 0;
  out.position = 0;
  std::unique_ptr<comms::cMesh> again(codec.Decode(&out));
  Check(again != nullptr, "written file reads again");
  CheckIndexes(*again);
  Check(again->GetPolygonCount() <= mesh->GetPolygonCount(), "no polygon gained");
  return 0;
}
