// The texture bake on small painted models built in code: thread counts, misses, rounds per material,
// texture coordinates outside the image, the displacement TIFF read back, and a cancel by Esc.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "app_options/AppOptions.h"
#include "export/NormalMaps.h"
#include "imagefiles/TiffImage.h"
#include "model/SurfaceFixtures.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "platform/win/Thread.h"
#include "tools/BakeParams.h"
#include "tools/BakePipeline.h"

using namespace model_test;

namespace {

struct Rounds {
  std::map<int32_t, BakeBuffers> byMaterial;
  static void Keep(void* context, int32_t material, const BakeBuffers& b) {
    static_cast<Rounds*>(context)->byMaterial[material] = b;
  }
};

class BakePipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearMessageQueue();
    GetPolyMesh().Clear(true);
  }
  void TearDown() override {
    GetPolyMesh().Clear(true);
    platform::SetProcessorCountForTests(0);
    platform::ClearMessageQueue();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  // The painted model: an n x n sheet in z = 0 (model units 0..n), refined once, every sample painted with
  // a colour of its face and position, opacity 1, specular byte from the position.
  static PolyMesh& PaintedSheet(int n, int32_t samples) {
    PolyMesh& m = GetPolyMesh();
    BuildPaintedSheet(m, n, n, samples);
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      FaceRecord& r = m.FaceRecords[f];
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
        r.Samples[i].Color = uint32_t(i * 37 + f * 11) << 24 | uint32_t(f * 0x1d3b5) | uint32_t(i * 0x30507);
        r.Samples[i].Alpha = 1.0f;
      }
    }
    m.ViewScale = 1.0f;
    return m;
  }

  static BakeParams Params() {
    BakeParams p;
    p.TexSizeX = p.TexSizeY = 0;  // 512 x 512
    p.InScanDepth = p.OutScanDepth = 0.5f;
    return p;
  }

  BakeRequest Request(const BakeParams& p, int threads, Rounds& rounds) {
    BakeRequest r;
    r.params = &p;
    r.names[0] = "c.tga";
    r.names[1] = "s.tga";
    r.names[2] = "t.tga";
    r.names[3] = "w.tga";
    r.names[4] = "d.tif";
    r.threads = threads;
    r.writeFiles = false;
    r.onRound = &Rounds::Keep;
    r.context = &rounds;
    return r;
  }

  std::string Scratch(const char* name) {
    if (dir.empty()) {
      dir = std::filesystem::temp_directory_path() / ("bake_test_" + std::to_string(::getpid()));
      std::filesystem::create_directories(dir);
    }
    return (dir / name).string();
  }

  std::filesystem::path dir;
};

bool SameBits(const BakeImage<float>& a, const BakeImage<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// A plane of one quad at height z over the painted sheet (model units lo..hi in x and y) with the given
// texture coordinates of its corners.
comms::cMesh* LowPlane(float lo, float hi, float z, std::vector<std::pair<float, float>> uv) {
  return MakeMesh({{lo, lo, z}, {hi, lo, z}, {hi, hi, z}, {lo, hi, z}}, uv, {Poly({0, 1, 2, 3}, {0, 1, 2, 3})});
}

TEST_F(BakePipelineTest, OneThreadAndEightThreadsGiveTheSameMapsBitForBit) {
  PaintedSheet(6, 6000);
  BakeParams p = Params();
  p.SmoothMesh = false;
  Rounds one, eight;
  BakeReport r1 = RunTextureBake(Request(p, 1, one));
  BakeReport r8 = RunTextureBake(Request(p, 8, eight));
  ASSERT_EQ(r1.outcome, BakeOutcome::Baked);
  ASSERT_EQ(r8.outcome, BakeOutcome::Baked);
  EXPECT_EQ(r1.threads, 1);
  EXPECT_EQ(r8.threads, 8);
  ASSERT_EQ(one.byMaterial.size(), 1u);
  const BakeBuffers& a = one.byMaterial.begin()->second;
  const BakeBuffers& b = eight.byMaterial.begin()->second;
  EXPECT_EQ(a.colour, b.colour);
  EXPECT_EQ(a.specular, b.specular);
  EXPECT_EQ(a.tangentNormals, b.tangentNormals);
  EXPECT_EQ(a.worldNormals, b.worldNormals);
  EXPECT_TRUE(SameBits(a.displacement, b.displacement));
  // The time report: one processor time per worker, the passes within the whole.
  ASSERT_EQ(r8.workerCpuSeconds.size(), 8u);
  EXPECT_GT(r8.seconds, 0.0);
  EXPECT_LE(r8.passSeconds, r8.seconds);
  // The base polygons cover the whole texture and lie on the painted surface: hits everywhere inside.
  size_t hits = 0;
  for (uint32_t c : a.colour) hits += c != kBakeMissColor;
  EXPECT_GT(hits, a.colour.size() * 95 / 100);
  // A flat sheet facing +z: world normal (0, 0, 1) and tangent-space normal straight up.
  const size_t mid = 256 * 512 + 256;
  // (The sheet's front side, as the model winds it, faces -z.)
  EXPECT_EQ(a.worldNormals[mid], 0xff018080u);
  EXPECT_EQ(a.tangentNormals[mid] & 0xffu, 0xffu);
  EXPECT_EQ(a.colour[mid] >> 24, 0xffu);
  EXPECT_EQ(a.specular[mid], 0xff000000u | (a.specular[mid] & 0xffu) * 0x010101u);  // a grey
}

TEST_F(BakePipelineTest, EveryPassSplitGivesTheSameMaps) {
  PaintedSheet(4, 3000);
  BakeParams p = Params();
  BakeImage<uint32_t> first;
  for (int threads : {1, 2, 3, 5, 8}) {
    Rounds rounds;
    RunTextureBake(Request(p, threads, rounds));
    ASSERT_EQ(rounds.byMaterial.size(), 1u);
    const auto& colour = rounds.byMaterial.begin()->second.colour;
    if (first.empty())
      first = colour;
    else
      EXPECT_EQ(colour, first) << threads << " threads";
  }
}

TEST_F(BakePipelineTest, PlaneBeyondTheScanDepthMissesEverywhere) {
  PaintedSheet(2, 500);
  BakeParams p = Params();
  Rounds rounds;
  BakeRequest r = Request(p, 4, rounds);
  comms::cMesh* mesh = LowPlane(0, 2, 5.0f, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  r.mesh = mesh;
  BakeReport report = RunTextureBake(r);
  delete mesh;
  ASSERT_EQ(report.outcome, BakeOutcome::Baked);
  const BakeBuffers& b = rounds.byMaterial.begin()->second;
  for (size_t t = 0; t < b.colour.size(); ++t) {
    ASSERT_EQ(b.colour[t], 0xff070881u);
    ASSERT_EQ(b.specular[t], 0xff070881u);
    ASSERT_EQ(b.worldNormals[t], 0xff808080u);
    ASSERT_EQ(b.tangentNormals[t], 0xff808080u);
    ASSERT_EQ(b.displacement[t], 3.4028235e38f);
  }
}

TEST_F(BakePipelineTest, TheTwoNormalConventionsDifferInGreensSign) {
  PaintedSheet(2, 500);
  // A tilted painted surface: lift one side so the sample normals lean along y.
  PolyMesh& m = GetPolyMesh();
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = m.FaceRecords[f];
    for (int32_t i = 0; i < r.GridW * r.GridH; ++i) r.Samples[i].Normal = Vector3D(0, 0.6f, 0.8f);
  }
  BakeParams p = Params();
  const int32_t kept = AppOptions::NMAP_EXPORT_TYPE;
  uint32_t green[2];
  for (int convention : {0, 1}) {
    AppOptions::NMAP_EXPORT_TYPE = convention;
    Rounds rounds;
    RunTextureBake(Request(p, 2, rounds));
    green[convention] = rounds.byMaterial.begin()->second.tangentNormals[256 * 512 + 256] >> 8 & 0xff;
  }
  AppOptions::NMAP_EXPORT_TYPE = kept;
  EXPECT_NE(green[0], 128u);
  EXPECT_EQ(int(green[0]) - 128, -(int(green[1]) - 128)) << green[0] << " " << green[1];
}

TEST_F(BakePipelineTest, SixteenProcessorsBakeWithEightThreadsOneWithOne) {
  PaintedSheet(2, 500);
  BakeParams p = Params();
  const struct {
    int processors, threads;
  } cases[] = {{16, 8}, {8, 8}, {3, 3}, {1, 1}};
  for (auto c : cases) {
    platform::SetProcessorCountForTests(c.processors);
    EXPECT_EQ(BakeThreadCount(), c.threads);
    Rounds rounds;
    EXPECT_EQ(RunTextureBake(Request(p, 0, rounds)).threads, c.threads);
  }
}

TEST_F(BakePipelineTest, MaterialsZeroAndTwoGiveThreeRoundsAndNamedFiles) {
  PolyMesh& m = PaintedSheet(2, 500);
  // The base polygons take their material numbers from the painted faces of the same index.
  for (const char* name : {"rock", "grass", "stone"}) {
    auto* mat = new OneMaterial;
    mat->Name = name;
    m.Materials.Add(mat);
  }
  for (int32_t f = 0; f < 4; ++f) m.FaceRecords[f].Material = f == 0 ? 0 : 2;
  BakeParams p = Params();
  Rounds rounds;
  BakeReport report = RunTextureBake(Request(p, 3, rounds));
  EXPECT_EQ(report.rounds, 3);
  ASSERT_EQ(rounds.byMaterial.size(), 3u);
  for (uint32_t c : rounds.byMaterial[1].colour) ASSERT_EQ(c, kBakeMissColor);
  size_t hits0 = 0, hits2 = 0;
  for (uint32_t c : rounds.byMaterial[0].colour) hits0 += c != kBakeMissColor;
  for (uint32_t c : rounds.byMaterial[2].colour) hits2 += c != kBakeMissColor;
  EXPECT_GT(hits0, 0u);
  EXPECT_GT(hits2, hits0);

  PolyMesh low;
  for (const char* name : {"rock", "grass", "stone"}) {
    auto* mat = new OneMaterial;
    mat->Name = name;
    low.Materials.Add(mat);
  }
  std::string out;
  BuildBakeOutputName(out, "maps\\rock.tga", low, 2, 3);
  EXPECT_EQ(out, "maps\\rock_stone.tga");
  BuildBakeOutputName(out, "maps\\rock.tga", low, 2, 1);
  EXPECT_EQ(out, "maps\\rock.tga");
}

TEST_F(BakePipelineTest, TextureCoordinatesOutsideTheImageAreClipped) {
  PaintedSheet(2, 500);
  BakeParams p = Params();
  const std::vector<std::vector<std::pair<float, float>>> layouts = {
      {{-0.5f, -0.5f}, {1.5f, -0.5f}, {1.5f, 1.5f}, {-0.5f, 1.5f}},  // reaching out on every side
      {{0.5f, 0.5f}, {3.0f, 0.5f}, {3.0f, 3.0f}, {0.5f, 3.0f}},      // mostly outside
      {{2.0f, 2.0f}, {3.0f, 2.0f}, {3.0f, 3.0f}, {2.0f, 3.0f}},      // wholly outside
      {{0, 0}, {1e7f, 0}, {1e7f, 1}, {0, 1}},                        // beyond any raster
  };
  for (size_t i = 0; i < layouts.size(); ++i) {
    Rounds one, eight;
    for (auto [threads, rounds] : {std::pair{1, &one}, std::pair{8, &eight}}) {
      BakeRequest r = Request(p, threads, *rounds);
      comms::cMesh* mesh = LowPlane(0, 2, 0.0f, layouts[i]);
      r.mesh = mesh;
      EXPECT_EQ(RunTextureBake(r).outcome, BakeOutcome::Baked);
      delete mesh;
    }
    const auto& colour = one.byMaterial.begin()->second.colour;
    EXPECT_EQ(colour, eight.byMaterial.begin()->second.colour) << "layout " << i;
    size_t hits = 0;
    for (uint32_t c : colour) hits += c != kBakeMissColor;
    if (i == 0) EXPECT_EQ(hits, colour.size());
    if (i == 1) EXPECT_GT(hits, 0u);
    if (i >= 2) EXPECT_EQ(hits, 0u) << "layout " << i;
  }
}

TEST_F(BakePipelineTest, OverlappingFacesLeaveTheLastFacesTexelsForAnyWorkerCount) {
  PaintedSheet(4, 3000);
  BakeParams p = Params();
  p.TexSizeY = 1;  // 512 x 1024: bands of 16 rows
  // Two quads over different parts of the sheet, both over the same part of the image (rows 0 .. 716, so
  // across many bands); the second is alone over the rest of its square.
  const std::vector<std::pair<float, float>> uv = {{0.1f, 0.3f}, {0.9f, 0.3f}, {0.9f, 1.0f}, {0.1f, 1.0f},
                                                    {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  const std::vector<Vector3D> corners = {{0.5f, 0.5f, 0}, {1.5f, 0.5f, 0}, {1.5f, 1.5f, 0}, {0.5f, 1.5f, 0},
                                         {2.5f, 2.5f, 0}, {3.5f, 2.5f, 0}, {3.5f, 3.5f, 0}, {2.5f, 3.5f, 0}};
  auto bake = [&](std::vector<Poly> polys, int threads) {
    Rounds rounds;
    BakeRequest r = Request(p, threads, rounds);
    comms::cMesh* mesh = MakeMesh(corners, uv, polys);
    r.mesh = mesh;
    EXPECT_EQ(RunTextureBake(r).outcome, BakeOutcome::Baked);
    delete mesh;
    return rounds.byMaterial.begin()->second;
  };
  const Poly first({0, 1, 2, 3}, {0, 1, 2, 3}), second({4, 5, 6, 7}, {4, 5, 6, 7});
  // The second face alone gives every texel it covers; with both, those are its texels too.
  const BakeBuffers alone = bake({second}, 1);
  for (int threads : {1, 3, 8}) {
    const BakeBuffers both = bake({first, second}, threads);
    EXPECT_EQ(both.colour, alone.colour) << threads << " workers";
    EXPECT_EQ(both.worldNormals, alone.worldNormals) << threads << " workers";
    EXPECT_TRUE(SameBits(both.displacement, alone.displacement)) << threads << " workers";
  }
  // In the other order the first quad's texels show where the two overlap, and only there they differ.
  const BakeBuffers reversed = bake({second, first}, 8);
  size_t differing = 0;
  for (size_t t = 0; t < alone.colour.size(); ++t) differing += reversed.colour[t] != alone.colour[t];
  EXPECT_GT(differing, alone.colour.size() / 4);
  EXPECT_EQ(reversed.colour[size_t(1000) * 512 + 256], alone.colour[size_t(1000) * 512 + 256]);
}

TEST(BakeBandsTest, FacesAreListedInOrderInEveryBandTheirRowsReach) {
  GetPolyMesh().Clear(true);
  PolyMesh low;
  // Face texel rows (height 256, bands of 4 rows): v 1 .. 0.75 -> rows 0 .. 64; v 0.5 .. 0.49 -> rows
  // 128 .. 130.56; a face reaching below the image; one with a corner beyond any raster (its other corners
  // count); one of material 1. Every range gets a row of margin each way.
  struct FaceCase {
    float v0, v1;
    uint16_t material;
  } faces[] = {{1.0f, 0.75f, 0}, {0.5f, 0.49f, 0}, {0.1f, -0.5f, 0}, {0.5f, -1e7f, 0}, {0.5f, 0.4f, 1}};
  std::vector<Vector3D> positions;
  std::vector<std::pair<float, float>> uvs;
  std::vector<Poly> polys;
  for (const FaceCase& f : faces) {
    const int base = int(positions.size());
    for (int k = 0; k < 3; ++k) {
      positions.push_back(Vector3D(float(k), float(base), 0));
      uvs.push_back({0.5f, k == 2 ? f.v1 : f.v0});
    }
    polys.push_back(Poly({base, base + 1, base + 2}, {base, base + 1, base + 2}));
  }
  comms::cMesh* mesh = MakeMesh(positions, uvs, polys);
  bool missing = false;
  low.ImportMaterials(*mesh, "none", &missing);
  delete mesh;
  ASSERT_EQ(low.FaceRecords.GetAmount(), 5);
  low.FaceRecords[4].Material = 1;
  low.ComputeVertexNormals();
  PolyMesh::FaceCornerLists lists;
  low.GatherFaceCorners(lists, low.FaceRecords.GetAmount());
  BakeBands bands;
  GatherBakeBands(bands, low, lists, 0, 64, 256);
  ASSERT_EQ(bands.rows, 4);
  ASSERT_EQ(bands.count, 64);
  auto in = [&](int32_t band) {
    return std::vector<int32_t>(bands.faces.begin() + bands.start[size_t(band)],
                                bands.faces.begin() + bands.start[size_t(band) + 1]);
  };
  EXPECT_EQ(in(0), (std::vector<int32_t>{0}));
  EXPECT_EQ(in(16), (std::vector<int32_t>{0}));  // row 64, the face's last
  EXPECT_EQ(in(17), (std::vector<int32_t>{}));
  EXPECT_EQ(in(31), (std::vector<int32_t>{1, 3}));  // row 127: one row of margin above face 1
  EXPECT_EQ(in(32), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(in(63), (std::vector<int32_t>{2}));   // the part of face 2 inside the image
  EXPECT_EQ(in(57), (std::vector<int32_t>{2}));
  GatherBakeBands(bands, low, lists, 1, 64, 256);
  // Rows 127 .. 154 (128 .. 153.6 with the margin): bands 31 .. 38.
  EXPECT_EQ(bands.faces, std::vector<int32_t>(8, 4));
  EXPECT_EQ(bands.start[31], 0);
  EXPECT_EQ(bands.start[39], 8);
}

TEST_F(BakePipelineTest, ZeroDisplacementIsMidGreyInTheTiffAndEmptyTexelsHold1872) {
  PaintedSheet(2, 500);
  BakeParams p = Params();
  p.CreatePadding = false;
  const std::string tif = Scratch("disp.tif");
  p.DisplcementMap = tif.c_str();
  BakeRequest r;
  r.params = &p;
  r.names[4] = tif;
  r.threads = 4;
  // The low-poly plane reaches beyond the painted sheet: texels there find nothing.
  comms::cMesh* mesh = LowPlane(-2, 4, 0.0f, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  r.mesh = mesh;
  BakeReport report = RunTextureBake(r);
  delete mesh;
  ASSERT_EQ(report.outcome, BakeOutcome::Baked);
  ASSERT_EQ(report.written, std::vector<std::string>{tif});
  TiffImage image;
  ASSERT_TRUE(image.Read(tif.c_str()));
  ASSERT_EQ(image.GetWidth(), 512);
  ASSERT_EQ(image.GetBitsPerSample(), 16);
  auto at = [&](int x, int y) { return reinterpret_cast<const uint16_t*>(image.GetPixels())[y * 512 + x]; };
  EXPECT_EQ(at(256, 256), 32768);  // over the sheet
  EXPECT_EQ(at(10, 10), 1872);     // beyond it
}

TEST_F(BakePipelineTest, EscStopsTheWorkersAndWritesNothing) {
  PaintedSheet(4, 3000);
  BakeParams p = Params();
  const std::string colour = Scratch("colour.tif");
  Rounds rounds;
  BakeRequest r = Request(p, 8, rounds);
  for (auto& n : r.names) n.clear();
  r.names[4] = colour;
  p.DisplcementMap = colour.c_str();
  r.writeFiles = true;
  platform::PostMessage(nullptr, WM_KEYDOWN, WPARAM(VK_ESCAPE), 0);
  BakeReport report = RunTextureBake(r);
  EXPECT_EQ(report.outcome, BakeOutcome::Cancelled);
  EXPECT_EQ(report.rounds, 0);
  EXPECT_TRUE(rounds.byMaterial.empty());
  EXPECT_FALSE(std::filesystem::exists(colour));
  // The queue is left empty and the next bake runs whole.
  EXPECT_EQ(RunTextureBake(r).outcome, BakeOutcome::Baked);
  EXPECT_TRUE(std::filesystem::exists(colour));
}

TEST_F(BakePipelineTest, EscDuringALaterRoundKeepsTheFilesOfTheRoundsBefore) {
  PolyMesh& m = PaintedSheet(2, 500);
  auto* second = new OneMaterial;  // the sheet's own material "sheet" is number 0
  second->Name = "far";
  m.Materials.Add(second);
  for (int32_t f = 0; f < 4; ++f) m.FaceRecords[f].Material = f < 2 ? 0 : 1;
  BakeParams p = Params();
  const std::string tif = Scratch("d.tif");
  p.DisplcementMap = tif.c_str();
  BakeRequest r;
  r.params = &p;
  r.names[4] = tif;
  r.threads = 4;
  int calls = 0;
  r.context = &calls;
  // Esc arrives while the first round's files are written: the second round sees it at its first poll.
  r.onRound = [](void* context, int32_t, const BakeBuffers&) {
    ++*static_cast<int*>(context);
    platform::PostMessage(nullptr, WM_KEYDOWN, WPARAM(VK_ESCAPE), 0);
  };
  const BakeReport report = RunTextureBake(r);
  EXPECT_EQ(report.outcome, BakeOutcome::Cancelled);
  EXPECT_EQ(report.rounds, 1);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(std::filesystem::exists(Scratch("d_sheet.tif")));
  EXPECT_FALSE(std::filesystem::exists(Scratch("d_far.tif")));
}

TEST_F(BakePipelineTest, AQuitRequestCancelsAndIsPostedAgain) {
  PaintedSheet(2, 500);
  BakeParams p = Params();
  Rounds rounds;
  platform::PostQuitMessage(3);
  EXPECT_EQ(RunTextureBake(Request(p, 2, rounds)).outcome, BakeOutcome::Cancelled);
  MSG msg;
  ASSERT_TRUE(platform::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, WPARAM(3));
}

TEST_F(BakePipelineTest, AModelWithoutFacesBakesNothing) {
  BakeParams p = Params();
  Rounds rounds;
  BakeReport report = RunTextureBake(Request(p, 2, rounds));
  EXPECT_EQ(report.outcome, BakeOutcome::Empty);
  EXPECT_TRUE(rounds.byMaterial.empty());
}

}  // namespace

namespace {

TEST(BakeDisplacementScaleTest, IgnoresIsolatedSpikesAndEmptyTexels) {
  constexpr float kNone = 3.4028235e38f;
  const struct {
    const char* name;
    float fill;
    float spike;  // at (3, 3); kNone: no spike
    float expected;
  } cases[] = {
      {"all zero", 0.0f, kNone, 1.05f},
      {"all empty", kNone, kNone, 1.05f},
      {"uniform", 0.5f, kNone, 0.525f},
      {"negative values count by size", -0.5f, kNone, 0.525f},
      {"a single spike", 0.5f, 100.0f, 0.525f},
  };
  for (const auto& c : cases) {
    std::vector<float> d(8 * 8, c.fill);
    if (c.spike != kNone) d[3 * 8 + 3] = c.spike;
    EXPECT_FLOAT_EQ(BakeDisplacementScale(d.data(), 8, 8), c.expected) << c.name;
  }
  // A raised block wide enough to surround a texel sets the scale.
  std::vector<float> d(8 * 8, 0.5f);
  for (int y = 2; y <= 4; ++y)
    for (int x = 2; x <= 4; ++x) d[y * 8 + x] = 10.0f;
  EXPECT_FLOAT_EQ(BakeDisplacementScale(d.data(), 8, 8), 10.0f * 1.05f);
}

}  // namespace

namespace {

// A 64-bit FNV-1a hash of the bytes of the given maps (of 4-byte texels), in order.
template <class... Maps>
uint64_t MapsDigest(const Maps&... maps) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&h](const auto& map) {
    const auto* p = reinterpret_cast<const unsigned char*>(map.data());
    for (size_t i = 0; i < map.size() * 4; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  (add(maps), ...);
  return h;
}

// The maps of two bakes of a painted sheet, as bytes: the hashes were taken from the bake before its
// workers were moved onto the shared worker pool, so any change to what a texel receives shows here.
TEST_F(BakePipelineTest, MapsKeepTheirBytesOnAnyWorkerCount) {
  auto digest = [](const BakeBuffers& b) {
    return MapsDigest(b.colour, b.specular, b.tangentNormals, b.worldNormals, b.displacement);
  };
  struct Case {
    bool smooth;
    uint64_t expected;
  };
  const Case cases[] = {{false, 0x57a97e1ebcccc0b5ull}, {true, 0x873cd3c8c80a7f21ull}};
  PaintedSheet(5, 4000);
  for (const Case& c : cases) {
    BakeParams p = Params();
    p.SmoothMesh = c.smooth;
    for (int threads : {1, 3, 8}) {
      Rounds rounds;
      ASSERT_EQ(RunTextureBake(Request(p, threads, rounds)).outcome, BakeOutcome::Baked);
      ASSERT_EQ(rounds.byMaterial.size(), 1u);
      EXPECT_EQ(digest(rounds.byMaterial.begin()->second), c.expected)
          << std::hex << (c.smooth ? "smoothed, " : "plain, ") << std::dec << threads << " workers";
    }
  }
}

// A painted model whose corners hold tangent frames (a tangent-space normal map was made for it): the bake
// copies its base polygons with their frames and makes its own; its normal maps keep the bytes they have
// always had.
TEST_F(BakePipelineTest, NormalMapsOfAModelHoldingFramesKeepTheirBytes) {
  auto digest = [](const BakeBuffers& b) { return MapsDigest(b.tangentNormals, b.worldNormals); };
  PolyMesh& m = GetPolyMesh();
  BuildPaintedSheet(m, MakeBumpySheet(4, 4, 2.0f, 2.0f, 0.6f, 0.4f, 0.01f), 3000);
  RebuildCornerFrames(m, false);
  for (const auto& [smooth, expected] :
       {std::pair{false, 0x6cfc0ec09df78841ull}, std::pair{true, 0x9c57026d8a083454ull}}) {
    BakeParams p = Params();
    p.SmoothMesh = smooth;
    Rounds rounds;
    ASSERT_EQ(RunTextureBake(Request(p, 2, rounds)).outcome, BakeOutcome::Baked);
    ASSERT_EQ(rounds.byMaterial.size(), 1u);
    EXPECT_EQ(digest(rounds.byMaterial.begin()->second), expected)
        << std::hex << (smooth ? "smoothed " : "plain ") << digest(rounds.byMaterial.begin()->second);
  }
}

}  // namespace
