// The corners' tangent frames through every step that makes, copies, reorders or drops corners: a painted
// bumpy sheet is given its frames by the tangent-space normal map's step (RebuildCornerFrames), then one
// step runs. What is compared is what the user gets: the document's bytes (every corner stored whole, its
// frame inside), the frames the tangent-space export reads at every sample, and the document read back and
// written again. The expected values are the 64-bit FNV-1a hashes and sizes these models have always given,
// from the time each corner held its frame in its own record. The bake reads the frames of its own copy of
// the base polygons: its tangent-space map is compared the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "export/NormalMaps.h"
#include "model/SurfaceFixtures.h"
#include "tools/BakeParams.h"
#include "tools/BakePipeline.h"
#include "tools/UndoFixtures.h"
#include "uv_tool/UnWrapper.h"
#include "uv_tool/UvFixtures.h"
#include "uv_tool/UvMapTool.h"
#include "uv_tool/UvMapper.h"

namespace {

using model_test::BuildImportedSheet;
using model_test::BumpySheet;
using model_test::DocumentBytes;
using model_test::Fnv1a64;

// The tangent, normal and binormal the tangent-space export reads at every sample of every face.
uint64_t SampleFramesHash(PolyMesh& m) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    if (!r.Samples) continue;
    for (int32_t y = 0; y < r.GridH; ++y)
      for (int32_t x = 0; x < r.GridW; ++x) {
        const SampleRef s = m.GetCellSamples(f, x, y);
        Vector3D t[3];
        m.GetTangentFrame(s, t[0], t[1], t[2]);
        h = Fnv1a64(t, sizeof t, h);
      }
  }
  return h;
}

// Answers every modal dialog with its first button.
class FirstButtonShell : public OptionsShell {
 public:
  int ShowModalDialog(const char*, const char*, const std::vector<std::string>&, int, BaseClass*) override {
    return 1;
  }
};

// The bumpy 4 x 3 sheet refined once, with grids of about 1200 samples.
void BuildSheet(PolyMesh& m) { model_test::BuildPaintedSheet(m, BumpySheet(), 1200); }

void Refine(PolyMesh& m) { model_test::RefineImportedSheet(m); }

struct FrameCase {
  const char* name;
  bool imported;              // the sheet as the import holds it before its refinement, else painted
  bool frames;                // the tangent-space step runs before the step
  void (*step)(PolyMesh& m);  // null: none
  bool held;                  // frames held after the step
  int64_t size;
  uint64_t document, samples;
};

class CornerFrames : public uv_test::UvStepsFixture<FirstButtonShell>,
                     public ::testing::WithParamInterface<FrameCase> {};

}  // namespace

TEST_P(CornerFrames, DocumentAndExportFramesAreTheSame) {
  const FrameCase& c = GetParam();
  PolyMesh& m = GetPolyMesh();
  if (c.imported)
    BuildImportedSheet(m);
  else
    BuildSheet(m);
  if (c.frames) RebuildCornerFrames(m, false);
  if (c.step) c.step(m);
  EXPECT_EQ(m.Corners.HasFrames(), c.held);
  ASSERT_TRUE(!m.Corners.HasFrames() || m.Corners.Frames.GetAmount() == m.Corners.GetAmount());
  const std::vector<uint8_t> doc = DocumentBytes(m);
  EXPECT_EQ(int64_t(doc.size()), c.size);
  EXPECT_EQ(Fnv1a64(doc.data(), doc.size()), c.document) << std::hex << "0x" << Fnv1a64(doc.data(), doc.size());
  const uint64_t samples = SampleFramesHash(m);
  EXPECT_EQ(samples, c.samples) << std::hex << "0x" << samples;

  // Read back: the same frames, held only when one is not zero, and the same bytes written again.
  PolyMesh back;
  std::string error;
  ASSERT_TRUE(back.ReadDocument(doc.data(), int64_t(doc.size()), "sheet.mvn", &error, nullptr)) << error;
  EXPECT_EQ(back.Corners.HasFrames(), c.held);
  EXPECT_EQ(DocumentBytes(back), doc);
}

const FrameCase kFrameCases[] = {
    {"NoFrames", false, false, nullptr, false, 47255, 0xe9002818e86ca086ull, 0xb1fe079bf312ab71ull},
    {"FramesWritten", false, true, nullptr, true, 47255, 0x3eb03d327a7d144ull, 0x7136a71d7fb38934ull},
    // New corners (mid-edge and centre) with zero frames; the grids made anew.
    {"Subdivided", false, true,
     [](PolyMesh& m) {
       model_test::SubdividePass(m);
       m.ComputeSideMasks();
       m.BuildTexelGrids(1200, false);
     },
     true, 70517, 0x858ce4f1ff67cfa6ull, 0xb3f8b9dc71d9aea9ull},
    {"Tessellated", false, true,
     [](PolyMesh& m) {
       m.BuildTopology(0.4f, false);
       m.BuildTexelGrids(1200, false);
     },
     true, 86309, 0xc95b09ca835c5e26ull, 0x2db54d1d862c64c6ull},
    // Every corner made anew: no frame is left.
    {"SmoothGroupsBuilt", false, true,
     [](PolyMesh& m) {
       m.BuildSmoothGroups(20.0f);
       m.BuildTexelGrids(1200, false);
     },
     false, 48481, 0xca158b9d90ff4aaull, 0x2523dc41b348e272ull},
    // Each new corner a copy of an old one, with its frame.
    {"Unwrapped", true, true,
     [](PolyMesh& m) {
       AutoUnwrapModel(m, false);
       Refine(m);
     },
     true, 47255, 0x7232fc3162d913abull, 0x609585cbb3e98736ull},
    // Every corner made anew from the islands: no frame is left.
    {"Repacked", true, true,
     [](PolyMesh& m) {
       ClusterSet set;
       EXPECT_TRUE(set.BuildAndPack(m, true));
       Refine(m);
     },
     false, 47255, 0x3f94ec7545a580bbull, 0xb1fe079bf312ab71ull},
    {"UvApplied", false, true,
     [](PolyMesh&) {
       UV_map_Tool& tool = UV_map_Tool::Instance;
       tool.Activate();
       UnwrapCommand(&tool);
       ApplyUVCommand(&tool);
     },
     false, 47257, 0xef41c59dd3e972a1ull, 0x9f95684083eee115ull},
};
INSTANTIATE_TEST_SUITE_P(Sheet, CornerFrames, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });
