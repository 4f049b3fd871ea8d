// Fuzz target of the FBX reader (cMeshFbx on the FBX kit). Any bytes, stored as a ".fbx" file and read through
// the codec, with the FBX reader process's side (reading, checking and parsing the file, writing the reply) run
// in this process, so that its faults show here, and the importer's decoding of that reply after it:
//   - read without crashing, without an assertion report and without leaking (the kit has leak checking pass
//     over leaks inside the parsing library itself);
//   - a mesh that reads has every index inside its lists and a well-formed polygon stream, and at least one
//     material.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "comms/cFile.h"
#include "comms/cMesh.h"
#include "comms/cMeshFbx.h"
#include "comms/cMessage.h"
#include "FuzzSupport.h"
#include "platform/fbx/FbxHelper.h"
#include "fbx_reader/FbxReader.h"

namespace {

std::string g_path;

void CheckIndexes(const comms::cMesh& m) {
  using fuzz_support::Check;
  Check(m.Materials.count >= 1, "a material");
  const auto& p = m.Polygons;
  for (int h = 0; h < p.count; h += p.items[h].Degree + 1) {
    const comms::cPolyRecord& header = p.items[h];
    Check(header.Degree >= 3 && int64_t(h) + header.Degree < p.count, "polygon stream well formed");
    Check(header.Node >= 0 && header.Node < m.Nodes.count, "node index");
    Check(header.Material >= 0 && header.Material < m.Materials.count, "material index");
    for (int c = 1; c <= header.Degree; ++c) {
      const comms::cPolyRecord& corner = p.items[h + c];
      Check(corner.Position >= 0 && corner.Position < m.Positions.count, "position index");
      Check(corner.TexCoord >= -1 && corner.TexCoord < m.TexCoords.count, "texture coordinate index");
      Check(corner.Normal >= -1 && corner.Normal < m.Normals.count, "normal index");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  platform::fbx::SetInProcessReader(&platform::fbx::ReadFileToReply);
  // One input file per run, so that parallel runs do not share it.
  g_path = (std::filesystem::temp_directory_path() / ("fuzz_fbx_" + std::to_string(std::random_device()()) + ".fbx"))
               .string();
  std::atexit([] { std::remove(g_path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The comms message log keeps every warning of the run; one input's warnings are all that matter here.
  comms::cMessageLog.Free();
  if (size > (1u << 20)) return 0;
  std::FILE* f = std::fopen(g_path.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!written) return 0;
  comms::cMeshFbx codec;
  comms::cFile in(g_path.c_str());
  std::unique_ptr<comms::cMesh> mesh(codec.Decode(&in));
  if (mesh) CheckIndexes(*mesh);
  return 0;
}
