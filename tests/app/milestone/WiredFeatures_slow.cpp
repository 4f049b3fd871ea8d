// Features that reach the painting only through the program's wiring, checked in the real program as a
// user meets them: each result is read from the screen or from the saved document.
//  - a colour picked in the main colour picker is the colour the next stroke paints and the document keeps;
//  - a preset that stores colours, applied from the presets window, gives the next stroke its colour;
//  - the pen ring is drawn over the model under the cursor;
//  - the world renderer is installed and the painting view's shadow quality 2 is taken (a 256 x 256 map).
#include <gtest/gtest.h>

#include "app/milestone/ProgramSession.h"
#include "model/ModelRecords.h"
#include "model/PolyMesh.h"

namespace {

using namespace milestone;

// The main colour of the options as the picker's preview shows it (unlit): red 0x40, green 0xCC, blue 0x40.
constexpr uint32_t kMainColour = 0x40CC40;

class WiredFeatures : public ProgramSession {
 protected:
  // Room for the whole colour picker in the lower right, its preview included.
  WiredFeatures() { screen_ = "1280x1024x24"; }

  // The box of the pixels inside the area for which `match` holds at the pixel and its eight neighbours (the
  // inside of flat patches, without the odd matching pixel of a gradient).
  template <class Match>
  static Box FlatPatch(const Picture& p, int x0, int y0, int x1, int y1, Match match) {
    Box box;
    for (int y = std::max(y0, 1); y < std::min(y1, p.height - 1); ++y)
      for (int x = std::max(x0, 1); x < std::min(x1, p.width - 1); ++x) {
        bool all = true;
        for (int dy = -1; dy <= 1 && all; ++dy)
          for (int dx = -1; dx <= 1 && all; ++dx) all = match(p.At(x + dx, y + dy));
        if (all) box.Add(x, y);
      }
    return box;
  }

  // The colours (0xRRGGBB) of the covered texels of every layer of a saved document, with their counts.
  static std::map<uint32_t, int> CoveredTexelColours(const fs::path& document) {
    std::map<uint32_t, int> colours;
    const std::string bytes = ReadWholeFile(document);
    PolyMesh back;
    std::string error;
    EXPECT_TRUE(back.ReadDocument(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()),
                                  document.c_str(), &error, nullptr))
        << error;
    for (int32_t f = 0; f < back.FaceRecords.GetAmount(); ++f) {
      FaceRecord& face = back.FaceRecords[f];
      for (int32_t l = 0; l < face.Layers.GetAmount(); ++l) {
        const FaceLayerRef& layer = face.Layers[l];
        if (!layer.Texels) continue;
        for (int32_t t = 0; t < face.GridW * face.GridH; ++t)
          if (layer.Texels[t].Weight > 0) ++colours[layer.Texels[t].Color & 0xFFFFFF];
      }
    }
    return colours;
  }
};

// A saturated pixel: its largest channel exceeds its smallest by more than 150 (the picker's field; the
// preview's green and the lit model stay below).
bool Saturated(uint32_t c) {
  const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
  return std::max({r, g, b}) - std::min({r, g, b}) > 150;
}

TEST_F(WiredFeatures, APickedColourIsWhatTheStrokePaintsAndTheDocumentKeeps) {
  const fs::path saved = dir_ / "picked.mvn";
  Start({(dir_ / "plane.obj").string(), "Ok", saved.string()});
  const Picture first = Shot();
  ASSERT_GT(first.width, 0);
  const int w = first.width, h = first.height;
  MoveTo(w / 3, h - 120);
  Settle();
  const Box model = ImportPlane(Shot());
  ASSERT_FALSE(model.empty());

  // The picker sits in the lower right: its preview shows the main colour flat, its field lies above the
  // preview and is the one saturated area there.
  const Picture before = Shot();
  const Box preview = FlatPatch(before, w / 2, h / 2, w, h, [](uint32_t c) { return c == kMainColour; });
  ASSERT_GT(preview.count, 200) << "the picker's preview of the main colour";
  const Box field = FlatPatch(before, w / 2, h / 2, w, preview.y0, [](uint32_t c) { return Saturated(c); });
  ASSERT_GT(field.count, 2000) << "the picker's colour field above its preview";

  // A left click in the field's upper right part picks a saturated colour for the main pen colour; the
  // preview shows it at once.
  Click(field.x0 + (field.x1 - field.x0) * 4 / 5, field.y0 + (field.y1 - field.y0) / 6);
  const int px = (preview.x0 + preview.x1) / 2, py = (preview.y0 + preview.y1) / 2;
  uint32_t picked = 0;
  ASSERT_TRUE(Eventually([&] { return !Near(picked = Shot().At(px, py), kMainColour, 16); }, 10000ms))
      << "the preview shows the picked colour";
  ASSERT_TRUE(Saturated(picked)) << std::hex << picked;

  // A stroke across the middle of the plane, then Ctrl+S to the answered path.
  const int cx = (model.x0 + model.x1) / 2, cy = (model.y0 + model.y1) / 2;
  const int half = std::max(8, (model.x1 - model.x0) / 4);
  MoveTo(cx - half, cy);
  ASSERT_EQ(X({"xdotool", "click", "--repeat", "16", "--delay", "150", "4"}), 0);
  Settle();
  Drag(cx - half, cy, cx + half, cy);
  MoveTo(w / 3, h - 120);
  const Picture painted = SteadyShot(model);
  const Box stroke = Changed(before, painted, model.x0, model.y0, model.x1, model.y1, 8);
  EXPECT_GT(stroke.count, 100) << "the stroke shows";
  Key("ctrl+s");
  ASSERT_TRUE(Eventually([&] { return fs::exists(saved); })) << Log();
  std::this_thread::sleep_for(500ms);

  // The document's covered texels hold the picked colour, and none the main colour of before.
  int pickedTexels = 0, oldTexels = 0;
  for (const auto& [colour, count] : CoveredTexelColours(saved)) {
    pickedTexels += Near(colour, picked, 2) ? count : 0;
    oldTexels += Near(colour, kMainColour, 2) ? count : 0;
  }
  EXPECT_GT(pickedTexels, 50) << "texels of the picked colour " << std::hex << picked;
  EXPECT_EQ(oldTexels, 0) << "no texel keeps the colour the picker replaced";
  Key("alt+F4");
  EXPECT_EQ(testing_support::WaitFor(morvane_, 20000ms), 0) << Log();
  morvane_ = -1;
}

// A preset that brings back its colours only: main colour red 0x20, green 0x40, blue 0xE0 (packed 0xFF2040E0).
constexpr uint32_t kPresetColour = 0x2040E0;
const char kPresetFile[] =
    "<PresetsManager><Presets><OnePreset><Name>blue</Name><Sets>"
    "<StorePenShape>false</StorePenShape><StoreStrip>false</StoreStrip><StoreRadius>false</StoreRadius>"
    "<StoreDepth>false</StoreDepth><StoreFocal>false</StoreFocal><StoreSmooth>false</StoreSmooth>"
    "<StoreColors>true</StoreColors><StoreOpacity>false</StoreOpacity><StoreSpecular>false</StoreSpecular>"
    "<StoreSpeclOpacity>false</StoreSpeclOpacity><StoreMaterial>false</StoreMaterial>"
    "<StoreFillPattern>false</StoreFillPattern></Sets>"
    "<Color>-14663456</Color><Color2>-16777216</Color2><IgnoreColor>false</IgnoreColor>"
    "</OnePreset></Presets></PresetsManager>\n";

// Where the first row of the presets window's list is on a 1280 x 1024 screen (the window hangs under the
// bar, left of the palette).
constexpr int kFirstPresetX = 900, kFirstPresetY = 120;

TEST_F(WiredFeatures, AnAppliedPresetsColourIsWhatTheNextStrokePaints) {
  std::ofstream(data_ / "Presets.xml") << kPresetFile;
  const fs::path saved = dir_ / "preset.mvn";
  Start({(dir_ / "plane.obj").string(), "Ok", saved.string()});
  const Picture first = Shot();
  ASSERT_GT(first.width, 0);
  const int w = first.width, h = first.height;
  MoveTo(w / 3, h - 120);
  Settle();
  const Box model = ImportPlane(Shot());
  ASSERT_FALSE(model.empty());
  Click(kFirstPresetX, kFirstPresetY);

  const int cx = (model.x0 + model.x1) / 2, cy = (model.y0 + model.y1) / 2;
  const int half = std::max(8, (model.x1 - model.x0) / 4);
  MoveTo(cx - half, cy);
  ASSERT_EQ(X({"xdotool", "click", "--repeat", "16", "--delay", "150", "4"}), 0);
  Settle();
  Drag(cx - half, cy, cx + half, cy);
  MoveTo(w / 3, h - 120);
  SteadyShot(model);
  Key("ctrl+s");
  ASSERT_TRUE(Eventually([&] { return fs::exists(saved); })) << Log();
  std::this_thread::sleep_for(500ms);

  int presetTexels = 0, oldTexels = 0;
  for (const auto& [colour, count] : CoveredTexelColours(saved)) {
    presetTexels += Near(colour, kPresetColour, 2) ? count : 0;
    oldTexels += Near(colour, kMainColour, 2) ? count : 0;
  }
  EXPECT_GT(presetTexels, 50) << "texels of the preset's colour";
  EXPECT_EQ(oldTexels, 0) << "no texel of the main colour the preset replaced";
  Key("alt+F4");
  EXPECT_EQ(testing_support::WaitFor(morvane_, 20000ms), 0) << Log();
  morvane_ = -1;
}

TEST_F(WiredFeatures, ThePenRingIsDrawnOverTheModelUnderTheCursor) {
  Start({(dir_ / "plane.obj").string(), "Ok"});
  const Picture first = Shot();
  ASSERT_GT(first.width, 0);
  const int w = first.width, h = first.height;
  MoveTo(w / 3, h - 120);
  Settle();
  const Box model = ImportPlane(Shot());
  ASSERT_FALSE(model.empty());
  const int cx = (model.x0 + model.x1) / 2, cy = (model.y0 + model.y1) / 2;

  // Off the model there is no ring; over it the ring is drawn around the cursor in the pen's yellow, which
  // the white plane does not have.
  MoveTo(w / 3, h - 120);
  const Picture away = SteadyShot(model);
  MoveTo(cx, cy);
  Settle();
  const Picture over = SteadyShot(model);
  auto yellow = [](uint32_t c) { return (c >> 16 & 0xFF) > 160 && (c >> 8 & 0xFF) > 160 && (c & 0xFF) < 110; };
  const int r = std::max(20, (model.x1 - model.x0) / 3);
  int ringOver = 0, ringAway = 0;
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x) {
      ringOver += yellow(over.At(x, y));
      ringAway += yellow(away.At(x, y));
    }
  EXPECT_GT(ringOver, 20) << "the pen ring around the cursor";
  EXPECT_EQ(ringAway, 0) << "no ring while the cursor is off the model";
  EXPECT_GT(Changed(away, over, cx - r, cy - r, cx + r, cy + r, 8).count, 20);
  Key("alt+F4");
  EXPECT_EQ(testing_support::WaitFor(morvane_, 20000ms), 0) << Log();
  morvane_ = -1;
}

TEST_F(WiredFeatures, TheWorldRendererTakesThePaintingViewsShadowQuality) {
  Start({(dir_ / "plane.obj").string(), "Ok"});
  EXPECT_TRUE(Eventually([&] { return Log().find("World renderer installed") != std::string::npos; })) << Log();
  EXPECT_TRUE(Eventually([&] {
    return Log().find("Shadow quality 2 taken: a 256 x 256 shadow map") != std::string::npos;
  })) << Log();
  EXPECT_EQ(Log().find("Service slot left empty: ModelEditorServices.RenderSky"), std::string::npos);
  Key("alt+F4");
  EXPECT_EQ(testing_support::WaitFor(morvane_, 20000ms), 0) << Log();
  morvane_ = -1;
}

}  // namespace
