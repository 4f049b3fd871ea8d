// What a click fill writes, byte for byte: a small painted sheet of varied colour is filled in each of the
// tool's treatments (plain paint, fractal patterns, the mask, smoothing, the line gradient) and the bytes of
// every sample, every layer texel and the region are hashed. The hashes were taken from the plain
// one-thread fill; the fill must give the same bytes however many processors it may use.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "math/Random.h"
#include "model/PolyMesh.h"
#include "model/SurfaceFixtures.h"
#include "pens/PenLists.h"
#include "platform/win/Thread.h"
#include "support/TestSupport.h"
#include "tool_framework/PenState.h"
#include "tools/fill/FillDistortions.h"
#include "tools/fill/FillNoise.h"
#include "tools/fill/FillRegion.h"
#include "tools/fill/FillTestState.h"

namespace {

enum class Pattern { None, Fractal, Ridges, Pores, Wood, Noise };

struct BytesCase {
  const char* name;
  Pattern pattern;
  bool freeze, smooth, gradient;
  uint64_t expected;
};

class Fnv {
 public:
  void Add(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 1099511628211ull;
  }
  uint64_t Value() const { return h_; }

 private:
  uint64_t h_ = 14695981039346656037ull;
};

BasicDistortion* MakePattern(Pattern p) {
  switch (p) {
    case Pattern::Fractal: return new FractalNoise;
    case Pattern::Ridges: return new FractalNoise2;
    case Pattern::Pores: return new FractalPores;
    case Pattern::Wood: return new FractalWood2;
    case Pattern::Noise: return new SimpleNoise;
    case Pattern::None: break;
  }
  return nullptr;
}

class FillResultBytesTest : public ::testing::TestWithParam<BytesCase> {
 protected:
  testing_support::ScratchDir dir;
  testing_support::ChangeDir here{dir.path()};
  model_test::ScopedSurfaceHost host;
  PolyMesh& m = GetPolyMesh();
  int32_t region = 0;

  void SetUp() override {
    ResetFillTestState();
    model_test::BuildPaintedSheet(m, 3, 2, 8192);
    m.ViewScale = 1.0f;
    // Colours that drift across the sheet in steps, so the region stops part-way and weights vary.
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      FaceRecord& r = m.FaceRecords[f];
      FaceLayerRef* base = m.GetFaceLayerData(f, 0, true);
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
        const Vector3D& p = r.Samples[i].Pos;
        const uint32_t red = 0x60 + uint32_t(int32_t(p.x * 12.0f) & 0x3F);
        const uint32_t green = 0x80 + uint32_t(int32_t(p.y * 10.0f) & 0x1F);
        r.Samples[i].Color = 0xFF000000u | red << 16 | green << 8 | 0x40u;
        base->Texels[i].Color = r.Samples[i].Color;
        base->Texels[i].Weight = 1.0f;
      }
    }
  }
  void TearDown() override {
    platform::SetProcessorCountForTests(0);
    m.Clear(false);
    DistortionPtr.Set(nullptr);
    ResetFillTestState();
    ForgetFillNoiseTables();
  }

  uint64_t Fill(const BytesCase& c) {
    SetRandomSeed(7);
    std::srand(7);
    ForgetFillNoiseTables();
    PenChannels[0] = PenChannels[1] = PenChannels[3] = true;
    PenDepth = 0.3f;
    PenSpecular = 0.6f;
    StrokeColor = Vector4D(0.2f, 0.7f, 0.4f, 0.9f);
    FillWithFreeze = c.freeze;
    FreezeDegree = 0.7f;
    FillWithSmooth = c.smooth;
    PenSmooth = 0.6f;
    LinesMode = c.gradient;
    PenMode = c.gradient ? 4 : 0;
    PrimaryColor = Vector4D(1, 0, 0, 1);
    SecondaryColor = Vector4D(0, 0, 1, 1);
    PenPrevPoint = Vector3D(0, 0.5f, 0);
    PenPoint = Vector3D(3, 1.5f, 0);
    PenPrevRadius = PenCurRadius = 5;
    // A fill off the line keeps the fill space's last line start: every case starts from the same one.
    FillLineStart = FillLineEnd = Vector3D(0, 0, 0);
    DistortionType = c.pattern == Pattern::None ? 0 : 1;
    DistortionPtr.Set(MakePattern(c.pattern));
    TheFillModificator.Prepare();
    ActiveGlobalModificator = c.pattern == Pattern::None ? nullptr : &TheFillModificator;
    // The cursor over the sheet's middle.
    m.CursorPoint = Vector3D(1.4f, 0.9f, 0);
    m.CursorFace = -1;
    float best = 1e30f;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i)
        if (const float d = r.Samples[i].Pos.distance2(m.CursorPoint); d < best) best = d, m.CursorFace = f;
    }
    CursorOnModel = true;
    FillTool::Instance.ClickFill();
    region = FillRegion.GetAmount();

    Fnv h;
    for (int32_t i = 0; i < FillRegion.GetAmount(); ++i) h.Add(&FillRegion.Values[i], sizeof(FillRegionEntry));
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      const size_t n = size_t(r.GridW) * size_t(r.GridH);
      const std::vector<uint8_t> whole = model_test::WholeSamples(m, f);
      h.Add(whole.data(), whole.size());
      for (int32_t l = 0; l < r.Layers.NValues; ++l)
        if (const LayerTexel* t = r.Layers.Values[l].Texels) {
          const std::vector<uint8_t> whole = model_test::WholeTexels(m, r.Layers.Values[l].LayerID, t, n);
          h.Add(whole.data(), whole.size());
        }
    }
    return h.Value();
  }
};

TEST_P(FillResultBytesTest, TheSameBytesOnOneProcessorAndOnMany) {
  const BytesCase& c = GetParam();
  for (int32_t processors : {1, 3, 8}) {
    if (processors != 1) {  // every fill starts from a fresh sheet
      TearDown();
      SetUp();
    }
    platform::SetProcessorCountForTests(processors);
    EXPECT_EQ(Fill(c), c.expected) << c.name << " on " << processors << " processors";
    // The region crosses faces and stops part-way: 7,920 of the sheet's 11,616 samples.
    EXPECT_EQ(region, 7920);
  }
}

const BytesCase kCases[] = {
    {"paint", Pattern::None, false, false, false, 10732955809986533904ull},
    {"fractal", Pattern::Fractal, false, false, false, 6176775998696750439ull},
    {"ridges", Pattern::Ridges, false, false, false, 17953671395789230094ull},
    {"pores", Pattern::Pores, false, false, false, 14114666798710577397ull},
    {"wood", Pattern::Wood, false, false, false, 13681955418886513702ull},
    {"noise", Pattern::Noise, false, false, false, 5037802095819805532ull},
    {"mask", Pattern::None, true, false, false, 15757777983404065433ull},
    {"maskFractal", Pattern::Fractal, true, false, false, 9434084191703928009ull},
    {"smooth", Pattern::None, false, true, false, 17858846122725798001ull},
    {"gradient", Pattern::None, false, false, true, 1078432516912387480ull},
    {"gradientFractal", Pattern::Fractal, false, false, true, 4543115635353556558ull},
};
INSTANTIATE_TEST_SUITE_P(Treatments, FillResultBytesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
