// The document an import leads to, byte for byte: small meshes imported with fixed options are written as
// documents whose bytes must not move when the import's inner workings (tables, buffers, order of work)
// change. The expected values are the 64-bit FNV-1a hashes and sizes of the documents as this import has
// always written them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "ClassEngine/BinStream.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "support/TestSupport.h"

namespace {

uint64_t Fnv1a64(const uint8_t* p, int64_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int64_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

class FixedAnswerHost : public ModelHost {
 public:
  void AskObjImportOptions(int32_t uvDefault, ImportOptions& options) override {
    options = answer;
    if (options.UvMapping < 0) options.UvMapping = uvDefault;
  }
  ImportOptions answer;
};

// A wavy 5 x 4 patch: triangles on the left half, quads on the right, one pentagon, texture coordinates over
// the square; every kind of face the refinement meets. With `faceNormals` every face has a normal of its
// own in the file (flat shading), each a little tilted.
std::string PatchObj(bool faceNormals = false) {
  std::string text;
  const int nx = 5, ny = 4;
  for (int y = 0; y <= ny; ++y)
    for (int x = 0; x <= nx; ++x)
      text += "v " + std::to_string(x * 0.2) + " " + std::to_string(0.05 * std::sin(x * 1.3 + y * 0.7)) + " " +
              std::to_string(y * 0.25) + "\n";
  for (int y = 0; y <= ny; ++y)
    for (int x = 0; x <= nx; ++x)
      text += "vt " + std::to_string(double(x) / nx) + " " + std::to_string(double(y) / ny) + "\n";
  int faces = 0;
  auto at = [&](int x, int y) { return std::to_string(y * (nx + 1) + x + 1); };
  auto corner = [&](int x, int y) {
    return " " + at(x, y) + "/" + at(x, y) + (faceNormals ? "/" + std::to_string(faces + 1) : std::string());
  };
  auto normal = [&]() {
    if (faceNormals)
      text += "vn " + std::to_string(0.05 * (faces % 3)) + " 1 " + std::to_string(0.03 * (faces % 5)) + "\n";
  };
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      // Each face's normal is listed before the face that uses it.
      normal();
      if (y == ny - 1 && x == nx - 2) {
        // The pentagon takes this cell and the next one.
        text += "f" + corner(x, y) + corner(x + 1, y) + corner(x + 2, y) + corner(x + 2, y + 1) + corner(x, y + 1) +
                "\n";
        break;
      }
      if (x < 2) {
        text += "f" + corner(x, y) + corner(x + 1, y) + corner(x + 1, y + 1) + "\n";
        ++faces;
        normal();
        text += "f" + corner(x, y) + corner(x + 1, y + 1) + corner(x, y + 1) + "\n";
      } else {
        text += "f" + corner(x, y) + corner(x + 1, y) + corner(x + 1, y + 1) + corner(x, y + 1) + "\n";
      }
      ++faces;
    }
  return text;
}

struct ImportCase {
  const char* name;
  bool smooth;
  float resolution;  // millions of samples
  int64_t size;
  uint64_t hash;
  bool faceNormals = false;    // the file gives every face a normal
  bool smoothByDefault = true;  // what the options propose before the answer
};

class ImportDocumentBytes : public ::testing::TestWithParam<ImportCase> {
 protected:
  void SetUp() override {
    old = SetModelHost(&host);
    GetPolyMesh().Clear(false);
    // The document records the render-texture size, which the model keeps across a clear: the expected
    // bytes are those of a process that has not set one (a test run before this one may have).
    PolyMesh& m = GetPolyMesh();
    std::swap(savedW, m.RenderTexW);
    std::swap(savedH, m.RenderTexH);
  }
  void TearDown() override {
    ImportOptionDefaults().SmoothObject = savedSmooth;
    GetPolyMesh().Clear(false);
    PolyMesh& m = GetPolyMesh();
    m.RenderTexW = savedW;
    m.RenderTexH = savedH;
    SetModelHost(old);
  }
  int32_t savedW = 0, savedH = 0;
  bool savedSmooth = ImportOptionDefaults().SmoothObject;
  FixedAnswerHost host;
  ModelHost* old = nullptr;
  testing_support::ScratchDir dir;
};

}  // namespace

TEST_P(ImportDocumentBytes, TheDocumentIsTheSameBytes) {
  const ImportCase& c = GetParam();
  host.answer.SmoothObject = c.smooth;
  host.answer.MeshResolution = c.resolution;
  ImportOptionDefaults().SmoothObject = c.smoothByDefault;
  dir.Write("patch.obj", PatchObj(c.faceNormals));
  PolyMesh& m = GetPolyMesh();
  ASSERT_TRUE(m.ImportMesh((dir / "patch.obj").c_str()));
  m.FileName = "patch.obj";  // the scratch folder's name is not part of what is compared
  MemoryBinStream doc;
  ASSERT_TRUE(m.WriteDocument(doc, nullptr));
  EXPECT_EQ(doc.Size(), c.size);
  EXPECT_EQ(Fnv1a64(static_cast<const uint8_t*>(doc.GetData()), doc.Size()), c.hash)
      << std::hex << "0x" << Fnv1a64(static_cast<const uint8_t*>(doc.GetData()), doc.Size());
}

const ImportCase kImportCases[] = {
    {"Smoothed", true, 0.05f, 32151975, 0x6792f9870a430084ull},
    {"Flat", false, 0.02f, 32151975, 0x1a7f4b823064b254ull},
    // A file's own normals are left out of a smoothed model and kept in a flat one, whichever the options
    // proposed before the answer.
    {"SmoothedFileNormals", true, 0.05f, 32151975, 0x6792f9870a430084ull, true, true},
    {"FlatFileNormals", false, 0.02f, 32354703, 0x9d0f62a9d9494360ull, true, true},
    {"SmoothedFileNormalsProposedFlat", true, 0.05f, 32151975, 0x6792f9870a430084ull, true, false},
    {"FlatFileNormalsProposedFlat", false, 0.02f, 32354703, 0x9d0f62a9d9494360ull, true, false},
};
INSTANTIATE_TEST_SUITE_P(Patch, ImportDocumentBytes, ::testing::ValuesIn(kImportCases),
                         [](const auto& info) { return std::string(info.param.name); });
