// The tools that write the freeze mask, each run on the same sheet: the mask values and the samples they
// leave, hashed. The hashes were taken when the values were still a field of every sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "MaskFixtures.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/StrokeContext.h"
#include "tools/masks/FreezeMask.h"
#include "tools/masks/FreezeTool.h"

using mask_test::MaskOf;
using mask_test::MaskTest;
using mask_test::SetFaceMask;

namespace {

// A running hash: each byte is xored in before the multiply, so byte order matters. The value
// carries over between Add calls, so splitting the same bytes over several calls gives the same
// result. Changing either constant invalidates every expected hash below.
struct Fnv {
  uint64_t value = 1469598103934665603ull;
  void Add(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) value = (value ^ b[i]) * 1099511628211ull;
  }
};

class FreezeToolsBytesTest : public mask_test::FreezeSettingsTest {
 public:
  void SetUp() override {
    FreezeSettingsTest::SetUp();
    FreezeCommand = 0;
  }
  // Gives the shared tool instance one frame with the pen up while the sheet still exists; the
  // base TearDown clears the mesh afterwards.
  void TearDown() override {
    PenPressed = false;
    FreezeTool::Instance.OnFrame();
    FreezeSettingsTest::TearDown();
  }
  // The mask values, then every sample's position, normal, colour and opacity.
  static uint64_t Hash(PolyMesh& m) {
    Fnv h;
    const std::vector<float> mask = MaskOf(m);
    h.Add(mask.data(), mask.size() * sizeof(float));
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      // A face without samples adds nothing here, just as MaskOf skips it.
      for (int32_t j = 0; r.Samples && j < r.GridW * r.GridH; ++j) {
        const SurfaceSample& s = r.Samples[j];
        // Fields are hashed one by one, so padding and other sample fields stay out. Raw bytes are
        // compared, with no tolerance: even 0.0f and -0.0f differ.
        h.Add(&s.Pos, sizeof s.Pos);
        h.Add(&s.Normal, sizeof s.Normal);
        h.Add(&s.Color, sizeof s.Color);
        h.Add(&s.Alpha, sizeof s.Alpha);
      }
    }
    return h.value;
  }
  // Public because the case lambdas call it through a reference to the fixture, which protected
  // access would refuse.
  void Stroke(float y) {
    FreezeTool::Instance.Activate();
    PenPressed = true;
    // The steps are 400 apart with a radius of 300, so neighbouring pen positions overlap by 200.
    for (float x : {900.0f, 1300.0f, 1700.0f, 2100.0f}) Frame(FreezeTool::Instance, x, y, 300);
    PenPressed = false;
    // The tool sees the release at the last pen position, before the touched vertices are
    // committed.
    Frame(FreezeTool::Instance, 2100, y, 300);
    CommitTouchedVertices();
  }
  // The per-texel operation over every sample of face f, as a walk aims its targets.
  static void EveryTexel(PolyMesh& m, int32_t f, float (*texel)(float, StrokeTarget*, float, float), float u) {
    FaceRecord& r = m.FaceRecords[f];
    // Every target points at this one context, so it must outlive the loops.
    const StrokeContext stroke = StrokeContext::FromPenState();
    for (int32_t y = 0; y < r.GridH; ++y)
      for (int32_t x = 0; x < r.GridW; ++x) {
        StrokeTarget t = mask_test::SampleTarget(m, f, x, y);
        t.Stroke = &stroke;
        t.Normal = t.Sample->Normal;
        // Ramps across the columns without reaching u: with u = 1.2 and a grid 8 wide it runs 0,
        // 0.15, up to 1.05.
        t.PenU = u * float(x) / float(r.GridW);
        texel(1.0f, &t, 2.0f, 1.5f);
      }
  }
};

TEST_F(FreezeToolsBytesTest, EveryToolLeavesTheSameMaskAndSamples) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture and get the fixture and mesh as
    // arguments.
    void (*run)(FreezeToolsBytesTest&, PolyMesh&);
    uint64_t hash;
  };
  const Case cases[] = {
      {"a stroke of the level mode", [](FreezeToolsBytesTest& t, PolyMesh&) { t.Stroke(1500); }, 0xbee02399b61e5d9dull},
      {"a stroke of the height mode",
       [](FreezeToolsBytesTest& t, PolyMesh&) {
         FreezeMode = 1;
         t.Stroke(1400);
       },
       0x989069d3e09c4740ull},
      {"a stroke of the colour mode",
       [](FreezeToolsBytesTest& t, PolyMesh&) {
         FreezeMode = 3;
         PrimaryColor = Vector4D(0.5f, 0.5f, 0.5f, 1);
         t.Stroke(1600);
       },
       0xae4aad4150bbf077ull},
      {"the whole model by condition",
       [](FreezeToolsBytesTest&, PolyMesh& m) {
         FreezeMode = 2;
         FreezeByCondition(m);
       },
       0x9654400bdcb1203eull},
      {"invert, then blur",
       [](FreezeToolsBytesTest&, PolyMesh& m) {
         SetFaceMask(m, 14, 1.0f);
         SetFaceMask(m, 20, 0.5f);
         InvertFreeze(m);
         FilterFreeze(m, 0.5f);
       },
       0x98e0058770828fbeull},
      {"sharpen",
       [](FreezeToolsBytesTest&, PolyMesh& m) {
         SetFaceMask(m, 14, 0.75f);
         SetFaceMask(m, 15, 0.25f);
         // The sign picks the filter: negative here to sharpen, positive in the blur case above.
         FilterFreeze(m, -0.5f);
       },
       0x6ebcdb2384f9671full},
      {"unfreeze all", [](FreezeToolsBytesTest&, PolyMesh& m) {
         SetFaceMask(m, 14, 0.75f);
         UnfreezeAll(m);
       },
       0xe2e63513df06f869ull},
      {"the freeze and smoothing texels",
       [](FreezeToolsBytesTest&, PolyMesh& m) {
         SetFaceMask(m, 15, 1.0f);
         EveryTexel(m, 14, &FreezeTexel, 1.2f);
         EveryTexel(m, 16, &SmoothFreezeTexel, 0.0f);
         // Set only after faces 14 and 16 are done, so just the last pass, over the prefilled face
         // 15, runs with it.
         FreezeCtrlState = true;
         EveryTexel(m, 15, &FreezeTexel, 0.8f);
       },
       0x232ff457199ef456ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PolyMesh& m = Sheet(36 * 64);
    // Earlier cases change these globals, so they are reset before run, which may then set its
    // own.
    FreezeMode = 0;
    FreezeCtrlState = false;
    PrimaryColor = Vector4D(1, 1, 1, 1);
    c.run(*this, m);
    // A mismatch prints the actual hash in hex, and the remaining cases still run.
    EXPECT_EQ(Hash(m), c.hash) << std::hex << Hash(m);
  }
}

}  // namespace
