// Fuzz target of the Wavefront OBJ reader (cMeshObj::Decode). Any bytes, taken as the text of an OBJ file:
//   - read without crashing and without an assertion report;
//   - a mesh that comes back holds only indices into its own lists, and polygons of three or more corners;
//   - written out again and read back, it has the same polygons with the same corner counts;
//   - read in blocks of a few bytes (lines and numbers cut anywhere), it is the same mesh.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "comms/cFile.h"
#include "comms/cMesh.h"
#include "comms/cMeshObj.h"
#include "comms/cMessage.h"
#include "FuzzSupport.h"
#include "platform/win/Dialog.h"

using namespace comms;

namespace {

// Whether two lists' first n elements hold the same bytes (an empty list may have no buffer at all).
template <class T>
bool SameItems(const cList<T>& a, const cList<T>& b, int n) {
  return n <= 0 || std::memcmp(a.items, b.items, sizeof(T) * size_t(n)) == 0;
}

std::vector<int> Degrees(const cMesh& m) {
  std::vector<int> d;
  for (int h = 0; h < m.Polygons.count; h += m.Polygons.items[h].Degree + 1) d.push_back(m.Polygons.items[h].Degree);
  return d;
}

void CheckIndices(const cMesh& m) {
  using fuzz_support::Check;
  const cList<cPolyRecord>& s = m.Polygons;
  for (int h = 0; h < s.count;) {
    const cPolyRecord& header = s.items[h];
    Check(header.Degree >= 3 && h + header.Degree < s.count, "complete polygons of three or more corners");
    Check(header.Material >= 0 && header.Material < m.Materials.count, "material index in range");
    Check(header.Node >= 0 && header.Node < m.Nodes.count, "node index in range");
    for (int c = 1; c <= header.Degree; ++c) {
      const cPolyRecord& k = s.items[h + c];
      Check(k.Position >= 0 && k.Position < m.Positions.count, "position index in range");
      Check(k.TexCoord >= -1 && (k.TexCoord < m.TexCoords.count || k.TexCoord == 0), "texture index in range");
      Check(k.Normal >= -1 && (k.Normal < m.Normals.count || k.Normal == 0), "normal index in range");
    }
    h += header.Degree + 1;
  }
  Check(m.Materials.count >= 1, "at least one material");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  // Warnings are answered at once, as a person pressing Ignore would.
  platform::SetDialogAnswerer([](const platform::ShownDialog&) { return platform::DialogAnswer{kMessageIgnore, {}}; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  cFile file(cFile::CopyBlock{}, data, static_cast<int>(size), "fuzz.obj");
  cMeshObj codec;
  cMesh* mesh = codec.Decode(&file);
  {
    const int saved = cMeshObj::ReadBlock;
    cMeshObj::ReadBlock = size ? 1 + data[0] % 13 : 1;
    cFile again(cFile::CopyBlock{}, data, static_cast<int>(size), "fuzz.obj");
    cMesh* small = codec.Decode(&again);
    cMeshObj::ReadBlock = saved;
    fuzz_support::Check((small != nullptr) == (mesh != nullptr), "small blocks read or fail alike");
    if (small && mesh) {
      fuzz_support::Check(small->Positions.count == mesh->Positions.count &&
                              SameItems(small->Positions, mesh->Positions, mesh->Positions.count),
                          "same positions in small blocks");
      fuzz_support::Check(small->Polygons.count == mesh->Polygons.count &&
                              SameItems(small->Polygons, mesh->Polygons, mesh->Polygons.count),
                          "same polygons in small blocks");
      fuzz_support::Check(small->TexCoords.count == mesh->TexCoords.count &&
                              small->Normals.count == mesh->Normals.count &&
                              small->Materials.count == mesh->Materials.count &&
                              small->Nodes.count == mesh->Nodes.count,
                          "same lists in small blocks");
    }
    delete small;
  }
  if (mesh) {
    CheckIndices(*mesh);
    // The companion MTL goes nowhere: its folder does not exist.
    cFile out("/nonexistent-folder/fuzz.obj");
    fuzz_support::Check(codec.Encode(mesh, &out), "a read mesh can be written");
    out.position = 0;
    cMesh* again = codec.Decode(&out);
    fuzz_support::Check(again != nullptr, "written text reads back");
    if (again) {
      CheckIndices(*again);
      fuzz_support::Check(Degrees(*again) == Degrees(*mesh), "same polygons after a round trip");
    }
    delete again;
  }
  delete mesh;
  // Warnings join the process-wide log and the record of shown dialogs; keep both from growing over
  // millions of runs.
  cMessageLog = "";
  platform::TakeShownDialogs();
  return 0;
}
