// The copy-and-paste tool on the painted model (a sheet of 16 faces with 4 x 4 grids, world units 1000 per
// model unit): the clip's side, the copy and its clipboard picture, pastes (mirrored, by the pen shape or
// whole with Num Lock, the relief scaled by the pen radius, once per mirror copy), clipboard pictures
// merged into the clip or routed to the rectangle tool, the pen made of a copy, and the clip file. The
// clipboard stays inside the process (no display).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "layers/ColorPicker.h"
#include "model/LayerDisplacements.h"
#include "model/SurfaceFixtures.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImage.h"
#include "tool_framework/PenShapes.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Dib.h"
#include "platform/win/KeyState.h"
#include "support/TestSupport.h"
#include "tools/CopyPaste.h"
#include "tools/PenFixtures.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRed = 0x7FFF0000u;   // specular 0x7F, red
constexpr uint32_t kBlue = 0x200000FFu;                // specular 0x20, blue

// A pen of constant height.
class FlatPen : public BasicPenShape {
 public:
  explicit FlatPen(float h) : h_(h) {}
  float GetHeight(float, float) override { return h_; }

 private:
  float h_;
};

// A 24-bit bottom-up DIB of w x h pixels of one colour.
std::vector<uint8_t> Dib24(int w, int h, uint32_t rgb) {
  std::vector<uint8_t> b(40, 0);
  auto put = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put(0, 40), put(4, uint32_t(w)), put(8, uint32_t(h));
  b[12] = 1, b[14] = 24;
  const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      b.push_back(uint8_t(rgb)), b.push_back(uint8_t(rgb >> 8)), b.push_back(uint8_t(rgb >> 16));
    }
    b.resize(b.size() + stride - size_t(w) * 3, 0);
  }
  return b;
}

class CopyPasteTest : public pen_test::PenStateTest {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    savedDisplay_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    platform::ResetImageClipboard();
    platform::ClearKeyState();
    PolyMesh& m = Model();
    model_test::BuildPaintedSheet(m, 2, 2, 256);
    m.ViewScale = 1000.0f;
    m.RebuildCells();
    // Layer 0: red left of x = 1 (model), blue right of it; weight 1, no relief.
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      FaceRecord& r = m.FaceRecords[f];
      FaceLayerRef* L = m.GetFaceCurrentLayerData(f, true);
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
        L->Texels[i].Color = r.Samples[i].Pos.x < 1.0f ? kRed : kBlue;
        L->Texels[i].Weight = 1.0f;
        SetDisplacementAt(r, *L, i, Vector3D(0, 0, 0));
      }
      m.ComposeFaceLayers(f);
    }
    PenViewDir = Vector3D(0, 0, 1);
    PenViewUp = Vector3D(0, 1, 0);
    PenViewRight = Vector3D(1, 0, 0);
    PenNormal = Vector3D(0, 0, -1);
    CurrentPen = &pen;
    // Reaches the eight vertices around the centre (500 and 707 units away): the clip spans them.
    PenRadius = 800.0f;
    PenChannels[0] = PenChannels[1] = true;
    PenChannels[2] = PenChannels[3] = false;
    tool().SetClip(nullptr);
    tool().CopyPenRadius = 0;
    ClipSize = 512;
    ClipFromClipboard = CopyMakesPen = PasteMirrored = false;
    ClipPenRadius = 0;
    ClipDepthScale = 1.0f;
    ClipImageKind = 1;
  }
  void TearDown() override {
    tool().SetClip(nullptr);
    VertexSnapshots.Reset();
    Model().ClearBackups();
    Model().Clear(false);
    platform::ClearKeyState();
    platform::ResetImageClipboard();
    RectTransformPasteFromClipboard = nullptr;
    SymmetryMask = 0;
    if (!savedDisplay_.empty()) setenv("DISPLAY", savedDisplay_.c_str(), 1);
    PenStateTest::TearDown();
  }

  static PolyMesh& Model() { return GetPolyMesh(); }
  static CopyPaste& tool() { return CopyPaste::Instance; }

  // The cursor hits the sheet at (x, y) world units and the pen follows (twice: no stroke segment).
  void PenAt(float x, float y) {
    PolyMesh& m = Model();
    int32_t face = -1;
    m.CursorPoint = m.PickRay(Vector3D(x, y, 10.0f), Vector3D(0, 0, -1), face, nullptr);
    m.CursorFace = face;
    m.CursorHit = face >= 0;
    UpdatePenHit(&m, PenRadius);
    UpdatePenHit(&m, PenRadius);
  }
  // The layer-0 texel nearest a world point.
  LayerTexel& TexelNear(float x, float y, const Vector3D** displacement = nullptr) {
    PolyMesh& m = Model();
    const Vector3D p(x / 1000.0f, y / 1000.0f, 0);
    LayerTexel* best = nullptr;
    float bestD = 1e30f;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      FaceRecord& r = m.FaceRecords[f];
      FaceLayerRef* L = m.GetFaceCurrentLayerData(f, true);
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
        Vector3D q = r.Samples[i].Pos - p;
        q.z = 0;  // pasted relief lifts the samples off the plane
        const float d = q.norm();
        if (d < bestD) {
          bestD = d, best = &L->Texels[i];
          if (displacement) *displacement = &DisplacementAt(r, *L, i);
        }
      }
    }
    return *best;
  }
  // The displacement of that texel.
  const Vector3D& DisplacementNear(float x, float y) {
    const Vector3D* d = nullptr;
    TexelNear(x, y, &d);
    return *d;
  }
  // A clip of side n: left half (columns < n/2) one colour, right half another; weight 1, depth `depth`.
  ClipTexel* HalfClip(int32_t n, uint32_t left, uint32_t right, float depth = 0) {
    auto* clip = new ClipTexel[size_t(n) * size_t(n)];
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < n; ++x) clip[y * n + x] = ClipTexel{x < n / 2 ? left : right, 1.0f, depth};
    return clip;
  }
  // Puts a clip of side n into the tool as a copied clip.
  void UseClip(ClipTexel* clip, int32_t n) {
    tool().SetClip(clip);
    ClipSize = n;
    tool().CopyPenRadius = PenRadius;
  }
  // A fresh model and state for the next case of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }
  void PressCtrl(bool shift = false) {
    platform::SetKeyDown(VK_CONTROL, true);
    if (shift) platform::SetKeyDown(VK_SHIFT, true);
  }
  void ReleaseKeys() {
    platform::SetKeyDown(VK_CONTROL, false);
    platform::SetKeyDown(VK_SHIFT, false);
  }

  BasicPenShape pen;
  std::string savedDisplay_;
};

// ---- the side of a copy ----

TEST(ClipSideTest, ClipSideFollowsTheRegionsSampleCount) {
  struct Case {
    int64_t samples;
    int32_t side;
  };
  // s = (int)(2 sqrt(T)) at most 512; the side doubles from 128 while below s.
  const Case cases[] = {{0, 128},     {2000, 128},  {4160, 128},  {4161, 256},  {4900, 256},  {16512, 256},
                        {16513, 512}, {30000, 512}, {65536, 512}, {70000, 512}, {int64_t(1) << 40, 512}};
  for (const Case& c : cases) EXPECT_EQ(ClipSideForSamples(c.samples, 128), c.side) << c.samples;
}

// ---- copy ----

TEST_F(CopyPasteTest, CopyBuildsTheClipAndPutsAThirtyTwoBitPictureOnTheClipboard) {
  PenAt(1000, 1000);
  tool().Copy();
  ASSERT_NE(tool().Clip, nullptr);
  EXPECT_EQ(ClipSize, 128);
  EXPECT_EQ(tool().CopyPenRadius, 800.0f);
  EXPECT_EQ(ClipImageKind, 1);
  EXPECT_GT(ClipPenRadius, 0.0f);
  Vector3D X, N, Y;
  GetPenFrame(X, N, Y, false);
  // Columns run along the pen's X axis: the red (x < 1) half lies on the side where X points to -x.
  const ClipTexel& left = tool().Clip[64 * 128 + 20];
  const ClipTexel& right = tool().Clip[64 * 128 + 107];
  const uint32_t expectLeft = X.x > 0 ? kRed : kBlue, expectRight = X.x > 0 ? kBlue : kRed;
  EXPECT_EQ(left.Color, expectLeft);
  EXPECT_EQ(right.Color, expectRight);
  EXPECT_NEAR(left.Weight, 1.0f, 1e-5f);
  EXPECT_EQ(left.Depth, 0.0f);

  // The clipboard: one CF_DIB of the clip's side, 32 bits, bottom-up, the golden header.
  std::vector<uint8_t> dib;
  ASSERT_EQ(platform::GetClipboardDib(dib), 1);
  ASSERT_EQ(dib.size(), 40u + 128u * 128u * 4u);
  const std::vector<uint8_t> head(dib.begin(), dib.begin() + 40);
  const std::vector<uint8_t> golden = {40, 0, 0, 0, 128, 0, 0, 0, 128, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0,
                                       0,  0, 0, 0, 1,   0, 0, 0, 1,   0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0};
  EXPECT_EQ(head, golden);
  // Clip row 64 is picture row 64 from the top, stored row 127 - 64.
  auto pixel = [&dib](int x, int storedRow) {
    const uint8_t* p = dib.data() + 40 + (size_t(storedRow) * 128 + size_t(x)) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  EXPECT_EQ(pixel(20, 127 - 64), expectLeft);

  // The picker (and the paste) take 24-bit pictures only: the clip's own 32-bit copy is refused.
  int32_t w = 5, h = 5;
  EXPECT_EQ(ReadClipboardImage(w, h), nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);

  // Copied at the rim, the clip reaches past the sheet: a pixel no face covers stays empty and is
  // transparent black in the picture.
  PenAt(250, 1000);
  tool().Copy();
  ASSERT_NE(tool().Clip, nullptr);
  const int32_t outside = X.x > 0 ? 0 : ClipSize - 1;
  const ClipTexel& empty = tool().Clip[64 * ClipSize + outside];
  EXPECT_EQ(empty.Color, 0u);
  EXPECT_EQ(empty.Weight, 0.0f);
  EXPECT_EQ(empty.Depth, 0.0f);
  ASSERT_EQ(platform::GetClipboardDib(dib), 1);
  const uint8_t* p = dib.data() + 40 + (size_t(ClipSize - 1 - 64) * size_t(ClipSize) + size_t(outside)) * 4;
  EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0);
}

TEST_F(CopyPasteTest, CopyBeforeThePenTouchedTheModelDoesNothing) {
  tool().Copy();
  EXPECT_EQ(tool().Clip, nullptr);
  std::vector<uint8_t> dib;
  EXPECT_EQ(platform::GetClipboardDib(dib), 0);
}

TEST_F(CopyPasteTest, ReliefCopiesAsGreyWithTheColourChannelOff) {
  PolyMesh& m = Model();
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = m.FaceRecords[f];
    FaceLayerRef* L = m.GetFaceCurrentLayerData(f, true);
    for (int32_t i = 0; i < r.GridW * r.GridH; ++i) SetDisplacementAt(r, *L, i, BaseNormalAt(r, i) * 0.02f);
    m.ComposeFaceLayers(f);
  }
  PenChannels[1] = false;
  PenAt(1000, 1000);
  tool().Copy();
  ASSERT_NE(tool().Clip, nullptr);
  EXPECT_EQ(ClipImageKind, 0);
  EXPECT_NEAR(ClipDepthScale, 0.02f, 1e-4f);
  EXPECT_NEAR(tool().Clip[64 * 128 + 64].Depth, 0.02f, 1e-4f);
  std::vector<uint8_t> dib;
  ASSERT_EQ(platform::GetClipboardDib(dib), 1);
  const uint8_t* centre = dib.data() + 40 + (size_t(127 - 64) * 128 + 64) * 4;
  EXPECT_EQ(centre[0], 255);  // (int)(1 x 127 + 128), at full depth
  EXPECT_EQ(centre[1], 255);
  EXPECT_EQ(centre[3], 255);
}

// ---- paste ----

TEST_F(CopyPasteTest, ShiftMirrorsThePasteAlongThePensXAxis) {
  for (const bool mirrored : {false, true}) {
    if (mirrored) Fresh();
    platform::SetKeyDown(VK_NUMLOCK, true);  // toggled on: the clip's own coverage
    platform::SetKeyDown(VK_NUMLOCK, false);
    PenChannels[0] = false;
    UseClip(HalfClip(64, 0xFF00FF00u, 0xFFFFFF00u), 64);  // green left columns, yellow right ones
    PenAt(1000, 1000);
    Vector3D X, N, Y;
    GetPenFrame(X, N, Y, false);
    PasteMirrored = mirrored;
    tool().Paste();
    const float sx = X.x > 0 ? 1.0f : -1.0f;
    // A point 100 units along +X lies in the right half of an unmirrored paste.
    const uint32_t plusX = TexelNear(1000 + sx * 100, 1000).Color;
    const uint32_t minusX = TexelNear(1000 - sx * 100, 1000).Color;
    EXPECT_EQ(plusX & 0xFFFFFFu, mirrored ? 0x00FF00u : 0xFFFF00u) << mirrored;
    EXPECT_EQ(minusX & 0xFFFFFFu, mirrored ? 0xFFFF00u : 0x00FF00u) << mirrored;
    // The specular switch is off: the texels keep their specular byte.
    EXPECT_EQ(plusX >> 24, (sx > 0 ? kBlue : kRed) >> 24);
  }
}

TEST_F(CopyPasteTest, NumLockPastesTheWholeCoverageElseThePenShapeWeighs) {
  FlatPen half(0.5f);
  for (const bool numLock : {false, true}) {
    if (numLock) Fresh();
    CurrentPen = &half;
    if (numLock) {
      platform::SetKeyDown(VK_NUMLOCK, true);
      platform::SetKeyDown(VK_NUMLOCK, false);
    }
    PenChannels[0] = false;
    UseClip(HalfClip(64, 0x00000000u, 0x00000000u), 64);  // black, specular 0
    PenAt(700, 1000);                                     // inside the red half
    tool().Paste();
    const LayerTexel& t = TexelNear(700, 1000);
    const uint32_t red = (t.Color >> 16) & 0xFF;
    // Numlock: black over red at full coverage; otherwise half of it (pen height 0.5).
    EXPECT_EQ(red, numLock ? 0u : 128u) << numLock;
    EXPECT_EQ(t.Weight, 1.0f);
  }
}

TEST_F(CopyPasteTest, TwiceThePenRadiusPastesTwiceTheRelief) {
  for (const float factor : {1.0f, 2.0f}) {
    if (factor > 1.0f) Fresh();
    platform::SetKeyDown(VK_NUMLOCK, true);
    platform::SetKeyDown(VK_NUMLOCK, false);
    PenChannels[1] = false;
    UseClip(HalfClip(64, 0, 0, 0.01f), 64);
    tool().CopyPenRadius = 800.0f;
    PenRadius = 800.0f * factor;
    PenAt(1000, 1000);
    tool().Paste();
    EXPECT_NEAR(DisplacementNear(1000, 1000).norm(), 0.01f * factor, 1e-5f) << factor;
  }
}

TEST_F(CopyPasteTest, ASymmetryOfXAndYPastesFourTimes) {
  SymmetryMask = 3;
  SymmetryCentre = Vector3D(1000, 1000, 0);
  PenChannels[0] = false;
  platform::SetKeyDown(VK_NUMLOCK, true);
  platform::SetKeyDown(VK_NUMLOCK, false);
  PenRadius = 150.0f;
  UseClip(HalfClip(64, 0xFF00FF00u, 0xFF00FF00u), 64);
  PenAt(600, 600);
  PressCtrl();
  EXPECT_TRUE(tool().OnHotKey('V'));
  ReleaseKeys();
  for (const auto& [x, y] : {std::pair{600.f, 600.f}, std::pair{1400.f, 600.f}, std::pair{600.f, 1400.f},
                             std::pair{1400.f, 1400.f}})
    EXPECT_EQ(TexelNear(x, y).Color & 0xFFFFFFu, 0x00FF00u) << x << ", " << y;
  EXPECT_NE(TexelNear(1000, 1000).Color & 0xFFFFFFu, 0x00FF00u);
}

TEST_F(CopyPasteTest, AltHeldOrNoCtrlLeavesTheKeysAlone) {
  AltHeld = true;
  PressCtrl();
  EXPECT_FALSE(tool().OnHotKey('C'));
  AltHeld = false;
  ReleaseKeys();
  EXPECT_FALSE(tool().OnHotKey('V'));
  PressCtrl();
  EXPECT_FALSE(tool().OnHotKey('X'));
  ReleaseKeys();
}

TEST_F(CopyPasteTest, ATwentyFourBitPictureOfTheClipsSideReplacesTheCopiedColour) {
  PenAt(1000, 1000);
  PressCtrl();
  ASSERT_TRUE(tool().OnHotKey('C'));
  ReleaseKeys();
  ASSERT_EQ(ClipSize, 128);
  const uint32_t specular = tool().Clip[64 * 128 + 64].Color >> 24;
  const std::vector<uint8_t> picture = Dib24(128, 128, 0x00FF00);
  ASSERT_TRUE(platform::SetClipboardDib(picture.data(), picture.size()));
  PenAt(1000, 1000);
  PressCtrl();
  ASSERT_TRUE(tool().OnHotKey('V'));
  ReleaseKeys();
  // Merged into the copied clip: colour replaced, specular kept, still a copied clip.
  EXPECT_FALSE(ClipFromClipboard);
  EXPECT_EQ(tool().Clip[64 * 128 + 64].Color, specular << 24 | 0x00FF00u);
  EXPECT_EQ(TexelNear(1000, 1000).Color & 0xFFFFFFu, 0x00FF00u);
}

TEST_F(CopyPasteTest, APictureOfAnotherSideGoesToTheRectangleTool) {
  BasicTool* listed = FindToolByName("RectTransformTool");
  ASSERT_NE(listed, nullptr);
  BasicTool& rect = *listed;
  static int handed = 0;
  handed = 0;
  RectTransformPasteFromClipboard = [] {
    ++handed;
    return true;
  };
  ClipSize = 300;
  const std::vector<uint8_t> picture = Dib24(300, 200, 0x123456);
  ASSERT_TRUE(platform::SetClipboardDib(picture.data(), picture.size()));
  EXPECT_TRUE(ClipboardWantsRectTransform());
  PenAt(1000, 1000);
  const uint32_t before = TexelNear(1000, 1000).Color;
  PressCtrl();
  EXPECT_TRUE(tool().OnHotKey('V'));
  ReleaseKeys();
  EXPECT_EQ(handed, 1);
  EXPECT_EQ(GetCurrentTool(), &rect);
  EXPECT_EQ(tool().Clip, nullptr);
  EXPECT_EQ(TexelNear(1000, 1000).Color, before);
  rect.Deactivate();

  // A picture of the clip's size belongs to the rectangle tool only while that tool is current.
  ClipSize = 256;
  const std::vector<uint8_t> square = Dib24(256, 256, 0x123456);
  ASSERT_TRUE(platform::SetClipboardDib(square.data(), square.size()));
  EXPECT_FALSE(ClipboardWantsRectTransform());
  rect.Activate();
  EXPECT_TRUE(ClipboardWantsRectTransform());
  rect.Deactivate();
}

TEST_F(CopyPasteTest, AClipboardPictureBeforeAnyCopyMakesANewClipWithItsRelief) {
  // Relief only: a grey picture becomes depths of scale 2 x PenCurRadius x PenDepth (model units).
  PenChannels[1] = false;
  PenDepth = 0.02f;
  platform::SetKeyDown(VK_NUMLOCK, true);
  platform::SetKeyDown(VK_NUMLOCK, false);
  ClipSize = 64;
  const std::vector<uint8_t> picture = Dib24(64, 64, 0xFFFFFF);  // grey 255
  ASSERT_TRUE(platform::SetClipboardDib(picture.data(), picture.size()));
  PenAt(1000, 1000);
  tool().Paste();
  ASSERT_NE(tool().Clip, nullptr);
  EXPECT_TRUE(ClipFromClipboard);
  EXPECT_EQ(ClipImageKind, 0);
  const float scale = 2.0f * PenCurRadius * PenDepth / 1000.0f;
  EXPECT_NEAR(ClipDepthScale, scale, 1e-6f);
  EXPECT_NEAR(tool().Clip[0].Depth, scale, 1e-6f);
  // No copy radius yet: the relief is pasted unscaled (never a division by zero), times the pen shape 1.
  const Vector3D& d = DisplacementNear(1000, 1000);
  EXPECT_TRUE(std::isfinite(d.norm()));
  EXPECT_NEAR(d.norm(), scale, 1e-5f);
}

TEST_F(CopyPasteTest, TheColourPickerPastesTheSameTwentyFourBitPictures) {
  auto* const previous = PickerClipboardReader;
  InstallCopyPaste();
  ASSERT_NE(PickerClipboardReader, nullptr);
  int w = 9, h = 9;
  EXPECT_EQ(PickerClipboardReader(&w, &h), nullptr);  // an empty clipboard
  EXPECT_EQ(w, 0);
  const std::vector<uint8_t> picture = Dib24(3, 2, 0x123456);
  ASSERT_TRUE(platform::SetClipboardDib(picture.data(), picture.size()));
  std::unique_ptr<uint32_t[]> pixels(PickerClipboardReader(&w, &h));
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pixels[i], 0xFF123456u) << i;
  PickerClipboardReader = previous;
}

// ---- a pen of the copy ----

TEST_F(CopyPasteTest, CtrlShiftCMakesAPenUnderTheFirstFreeNameAndNeverOverwrites) {
  testing_support::ScratchDir dir;
  testing_support::ChangeDir at(dir.path());
  fs::create_directories("textures/patterns");
  std::ofstream("textures/patterns/zData000000.mclp") << "kept";
  const int32_t pens = PenList.GetAmount();
  PenAt(1000, 1000);
  PressCtrl(true);
  ASSERT_TRUE(tool().OnHotKey('C'));
  ReleaseKeys();
  EXPECT_TRUE(CopyMakesPen);
  ASSERT_EQ(PenList.GetAmount(), pens + 1);
  auto* made = dynamic_cast<PatternPen*>(PenList[pens]);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(fs::exists("textures/patterns/zData000001.mclp"));
  EXPECT_EQ(testing_support::ReadWholeFile("textures/patterns/zData000000.mclp"), "kept");
  ASSERT_EQ(made->Image.Width, 128);
  // Opacity from the weight, colour from the clip, specular from its top byte.
  const PenTexel& centre = made->Image.Texels[64 * 128 + 64];
  EXPECT_EQ(centre.Color >> 24, 255u);
  EXPECT_EQ(centre.Color & 0xFFFFFFu, tool().Clip[64 * 128 + 64].Color & 0xFFFFFFu);
  EXPECT_NEAR(centre.Specular, float(tool().Clip[64 * 128 + 64].Color >> 24) / 255.0f, 1e-6f);
  PenList.NValues = pens;
  delete made;

  // Every name taken: no pen, no file rewritten.
  for (int n = 0; n <= 9999; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "textures/patterns/zData%06d.mclp", n);
    std::ofstream(name) << "kept";
  }
  PressCtrl(true);
  ASSERT_TRUE(tool().OnHotKey('C'));
  ReleaseKeys();
  EXPECT_EQ(PenList.GetAmount(), pens);
  EXPECT_EQ(testing_support::ReadWholeFile("textures/patterns/zData009999.mclp"), "kept");
  EXPECT_NE(tool().Clip, nullptr);  // the clip is still made
}

// ---- the clip file ----

TEST_F(CopyPasteTest, ClipFileHasTheGoldenHeaderAndRoundTrips) {
  PenAt(1000, 1000);
  tool().Copy();
  ASSERT_EQ(ClipSize, 128);
  tool().Clip[5].Depth = 0.004f;
  testing_support::ScratchDir dir;
  const std::string path = dir.path() + "/a.clip";
  tool().SaveData(path.c_str());
  const std::string bytes = testing_support::ReadWholeFile(path);
  ASSERT_EQ(bytes.size(), 16u + 196608u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("PILC"));
  float stored = 0;
  std::memcpy(&stored, bytes.data() + 16 + 5 * 12 + 8, 4);
  EXPECT_FLOAT_EQ(stored, 4.0f);  // depths in world units
  std::vector<ClipTexel> before(tool().Clip, tool().Clip + 128 * 128);

  tool().SetClip(nullptr);
  ClipSize = 512;
  tool().CopyPenRadius = 0;
  ASSERT_TRUE(tool().LoadData(path.c_str()));
  EXPECT_EQ(ClipSize, 128);
  EXPECT_EQ(tool().CopyPenRadius, 800.0f);
  for (int i = 0; i < 128 * 128; ++i) {
    ASSERT_EQ(tool().Clip[i].Color, before[size_t(i)].Color) << i;
    ASSERT_EQ(tool().Clip[i].Weight, before[size_t(i)].Weight) << i;
    ASSERT_NEAR(tool().Clip[i].Depth, before[size_t(i)].Depth, 1e-9f) << i;
  }
}

TEST_F(CopyPasteTest, RefusedClipFilesLeaveTheClip) {
  testing_support::ScratchDir dir;
  auto write = [&dir](const std::string& name, const std::string& bytes) {
    std::ofstream(dir.path() + "/" + name, std::ios::binary) << bytes;
    return dir.path() + "/" + name;
  };
  auto header = [](const char tag[4], uint32_t n) {
    std::string s(tag, 4);
    const float r = 1, d = 1;
    s.append(reinterpret_cast<const char*>(&r), 4);
    s.append(reinterpret_cast<const char*>(&d), 4);
    s.append(reinterpret_cast<const char*>(&n), 4);
    return s;
  };
  std::string nan = header("PILC", 1);
  const uint32_t one[3] = {0, 0x7FC00000u, 0};
  nan.append(reinterpret_cast<const char*>(one), 12);
  const std::pair<const char*, std::string> cases[] = {
      {"wrong tag", header("CLIP", 1) + std::string(12, '\0')},
      {"side 0", header("PILC", 0)},
      {"side beyond the bytes", header("PILC", 2) + std::string(12 * 3, '\0')},
      {"huge side", header("PILC", 0xFFFFFFFFu) + std::string(12, '\0')},
      {"cut in the header", std::string("PILC", 4) + "ab"},
      {"a weight that is no number", nan},
  };
  UseClip(HalfClip(4, 1, 2), 4);
  ClipTexel* clip = tool().Clip;
  for (const auto& [what, bytes] : cases) {
    EXPECT_FALSE(tool().LoadData(write("bad.clip", bytes).c_str())) << what;
    EXPECT_EQ(tool().Clip, clip) << what;
    EXPECT_EQ(ClipSize, 4) << what;
  }
  EXPECT_FALSE(tool().LoadData((dir.path() + "/missing.clip").c_str()));
  EXPECT_EQ(tool().Clip, clip);
}

}  // namespace
