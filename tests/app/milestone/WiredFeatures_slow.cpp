// Features that reach the painting only through the program's wiring, checked in the real program as a
// user meets them: each result is read from the screen or from the saved document.
//  - a colour picked in the main colour picker is the colour the next stroke paints and the document keeps;
//  - a preset that stores colours, applied from the presets window, gives the next stroke its colour;
//  - the pen ring is drawn over the model under the cursor;
//  - "Fill layer" in a layer's commands fills the layer with the pen colour;
//  - a painting material whose colour picture holds two colours paints both;
//  - a model exported through the File menu imports again and paints;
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

  // Starts the program with the answer file's lines, the cursor parked in the lower left, and imports the
  // plane: its box on the screen (empty when it did not show); w_ and h_ are the screen's size.
  Box StartWithPlane(const std::vector<std::string>& answers) {
    Start(answers);
    const Picture first = Shot();
    EXPECT_GT(first.width, 0);
    if (first.width == 0) return Box();
    w_ = first.width;
    h_ = first.height;
    MoveTo(w_ / 3, h_ - 120);
    Settle();
    return ImportPlane(Shot());
  }
  // A wide stroke (the pen widened by sixteen wheel steps) from x0 to x1 along row y, then the cursor parked
  // off the model: the settled picture.
  Picture WideStroke(const Box& model, int x0, int x1, int y) {
    MoveTo(x0, y);
    EXPECT_EQ(X({"xdotool", "click", "--repeat", "16", "--delay", "150", "4"}), 0);
    Settle();
    Drag(x0, y, x1, y);
    MoveTo(w_ / 3, h_ - 120);
    return SteadyShot(model);
  }
  // Ctrl+S to the path the answer file names; waits until the document is there.
  void SaveTo(const fs::path& saved) {
    Key("ctrl+s");
    ASSERT_TRUE(Eventually([&] { return fs::exists(saved); })) << Log();
    std::this_thread::sleep_for(500ms);
  }
  int w_ = 0, h_ = 0;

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
  const Box model = StartWithPlane({(dir_ / "plane.obj").string(), "Ok", saved.string()});
  ASSERT_FALSE(model.empty());
  const int w = w_, h = h_;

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
  const Picture painted = WideStroke(model, cx - half, cx + half, cy);
  const Box stroke = Changed(before, painted, model.x0, model.y0, model.x1, model.y1, 8);
  EXPECT_GT(stroke.count, 100) << "the stroke shows";
  SaveTo(saved);

  // The document's covered texels hold the picked colour, and none the main colour of before.
  int pickedTexels = 0, oldTexels = 0;
  for (const auto& [colour, count] : CoveredTexelColours(saved)) {
    pickedTexels += Near(colour, picked, 2) ? count : 0;
    oldTexels += Near(colour, kMainColour, 2) ? count : 0;
  }
  EXPECT_GT(pickedTexels, 50) << "texels of the picked colour " << std::hex << picked;
  EXPECT_EQ(oldTexels, 0) << "no texel keeps the colour the picker replaced";
  Key("alt+F4");
  EXPECT_EQ(testing_support::WaitFor(morvane_, 60000ms), 0) << Log();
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
  const Box model = StartWithPlane({(dir_ / "plane.obj").string(), "Ok", saved.string()});
  ASSERT_FALSE(model.empty());
  Click(kFirstPresetX, kFirstPresetY);

  const int cx = (model.x0 + model.x1) / 2, cy = (model.y0 + model.y1) / 2;
  const int half = std::max(8, (model.x1 - model.x0) / 4);
  WideStroke(model, cx - half, cx + half, cy);
  SaveTo(saved);

  int presetTexels = 0, oldTexels = 0;
  for (const auto& [colour, count] : CoveredTexelColours(saved)) {
    presetTexels += Near(colour, kPresetColour, 2) ? count : 0;
    oldTexels += Near(colour, kMainColour, 2) ? count : 0;
  }
  EXPECT_GT(presetTexels, 50) << "texels of the preset's colour";
  EXPECT_EQ(oldTexels, 0) << "no texel of the main colour the preset replaced";
  Key("alt+F4");
  EXPECT_EQ(testing_support::WaitFor(morvane_, 60000ms), 0) << Log();
  morvane_ = -1;
}

TEST_F(WiredFeatures, ThePenRingIsDrawnOverTheModelUnderTheCursor) {
  const Box model = StartWithPlane({(dir_ / "plane.obj").string(), "Ok"});
  ASSERT_FALSE(model.empty());
  const int w = w_, h = h_;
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
  EXPECT_EQ(testing_support::WaitFor(morvane_, 60000ms), 0) << Log();
  morvane_ = -1;
}

// Where the layers window, opened with L, puts the row of the painted layer ("Layer 1", the upper of the
// two rows) relative to the cursor; and where "Fill layer" (the thirteenth command, after three
// separators) lies below the top edge of the layer commands' popup.
constexpr int kLayerRowDx = 111, kLayerRowDy = 49;
constexpr int kFillLayerBelowTop = 297;

TEST_F(WiredFeatures, FillLayerFillsThePaintedLayerWithThePenColour) {
  const fs::path saved = dir_ / "filled.mvn";
  const Box model = StartWithPlane({(dir_ / "plane.obj").string(), "Ok", saved.string()});
  ASSERT_FALSE(model.empty());
  const int w = w_, h = h_;
  const int cx = (model.x0 + model.x1) / 2, cy = (model.y0 + model.y1) / 2;

  // Each step waits until the window shows what it opened: frames are slow on a loaded machine.
  auto shows = [&](const Picture& before, int x0, int y0, int x1, int y1) {
    return Eventually([&] {
      const Picture now = Shot();
      return now.width > 0 && Changed(before, now, x0, y0, x1, y1, 24).count > 200;
    });
  };
  const int atX = cx - 140, atY = cy - 40;
  MoveTo(atX, atY);
  Settle();
  Picture before = SteadyShot(model);
  Key("l");
  ASSERT_TRUE(shows(before, atX, atY, atX + 180, atY + 80)) << "the layers window at the cursor";
  Settle();
  const int rowX = atX + kLayerRowDx, rowY = atY + kLayerRowDy;
  MoveTo(rowX, rowY);
  Settle();
  before = Shot();
  ASSERT_EQ(X({"xdotool", "mousedown", "3"}), 0);
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(X({"xdotool", "mouseup", "3"}), 0);
  ASSERT_TRUE(shows(before, rowX - 90, rowY + 60, rowX + 90, rowY + 110)) << "the layer commands";
  Settle();
  // The popup is what changed around the cursor (its 440 pixels of height centred there, or pushed down
  // by the window's top edge).
  const Box popup = Changed(before, Shot(), rowX - 120, std::max(0, rowY - 260), rowX + 120, rowY + 260, 24);
  ASSERT_FALSE(popup.empty());
  Click((popup.x0 + popup.x1) / 2, popup.y0 + kFillLayerBelowTop);
  MoveTo(w / 3, h - 120);

  // The plane's lit white turns the pen colour, lit: as many green pixels below the popup's row as there
  // were white ones before (the popup closes, the cursor is away).
  auto green = [](uint32_t c) { return (c >> 8 & 0xFF) > (c >> 16 & 0xFF) + 60 && (c >> 8 & 0xFF) > (c & 0xFF) + 60; };
  auto white = [](uint32_t c) { return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 200; };
  auto count = [&](const Picture& p, auto match) {
    int n = 0;
    for (int y = popup.y1 + 10; y < model.y1; ++y)
      for (int x = model.x0; x < model.x1; ++x) n += match(p.At(x, y));
    return n;
  };
  const int plane = count(before, white);
  ASSERT_GT(plane, 20000) << "the plane below the popup";
  EXPECT_TRUE(Eventually([&] {
    const Picture now = Shot();
    return now.width > 0 && count(now, green) > plane * 9 / 10;
  })) << "the plane turns the pen colour\n" << Log();
  SaveTo(saved);

  int filled = 0, other = 0;
  for (const auto& [colour, count] : CoveredTexelColours(saved)) (Near(colour, kMainColour, 2) ? filled : other) += count;
  // The base layer keeps its white on every texel; the filled layer covers as many in the pen colour.
  EXPECT_GT(filled, 1000) << "texels of the pen colour";
  EXPECT_GE(filled, other) << "texels of another colour";
  // The layers window and its commands show texts, never keys.
  EXPECT_EQ(Log().find("has no text for the key"), std::string::npos) << Log();
  EXPECT_EQ(Quit(), 0) << Log();
}

// A painting material of the user's: its colour picture is red on the left half, blue on the right.
void WriteTwoColourMaterial(const fs::path& data) {
  testing_support::WriteTga((data / "patterns" / "two.tga").string(), 64, 64,
                            [](int x, int) { return x < 32 ? 0xFFFF0000u : 0xFF0000FFu; });
  std::ofstream(data / "patterns" / "0003.xml")
      << "<>\n <Pattern1>\n  <Texture>patterns\\two.tga</Texture>\n  <Enabled>true</Enabled>\n </Pattern1>\n</>\n";
}

bool Red(uint32_t c) { return (c >> 16 & 0xFF) > 150 && (c >> 8 & 0xFF) < 90 && (c & 0xFF) < 90; }
bool Blue(uint32_t c) { return (c & 0xFF) > 150 && (c >> 16 & 0xFF) < 90 && (c >> 8 & 0xFF) < 90; }

TEST_F(WiredFeatures, ATwoColourPictureMaterialPaintsBothColours) {
  WriteTwoColourMaterial(data_);
  const fs::path saved = dir_ / "material.mvn";
  const Box model = StartWithPlane({(dir_ / "plane.obj").string(), "Ok", saved.string()});
  ASSERT_FALSE(model.empty());
  const int w = w_, h = h_;

  // The material button of the right-hand column opens the materials: our picture's preview is the one
  // with red beside blue.
  Click(w - 52, 254);
  Box red, blue;
  ASSERT_TRUE(Eventually([&] {
    const Picture now = Shot();
    red = Box();
    blue = Box();
    for (int y = 200; y < 330; ++y)  // the previews' row, below the colour palette's swatches
      for (int x = w - 330; x < w - 120; ++x) {
        if (Red(now.At(x, y))) red.Add(x, y);
        if (Blue(now.At(x, y))) blue.Add(x, y);
      }
    return !red.empty() && !blue.empty() && std::abs(red.y0 - blue.y0) < 4;
  })) << "the material's preview\n" << Log();
  Click((red.x0 + blue.x1) / 2, (red.y0 + red.y1) / 2);
  MoveTo(w / 3, h - 120);
  Settle();

  const int cx = (model.x0 + model.x1) / 2, cy = (model.y0 + model.y1 + 200) / 2;
  const int half = (model.x1 - model.x0) / 3;
  WideStroke(model, cx - half, cx + half, cy);
  SaveTo(saved);

  // The picture tints the pen colour (red 0x40, blue 0x40 of it): texels where red, or blue, stands alone.
  auto alone = [](uint32_t c, int shift) {
    const int v = int(c >> shift & 0xFF), r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
    return v >= 0x30 && r + g + b - v < v / 3;
  };
  int redTexels = 0, blueTexels = 0;
  for (const auto& [colour, count] : CoveredTexelColours(saved)) {
    redTexels += alone(colour, 16) ? count : 0;
    blueTexels += alone(colour, 0) ? count : 0;
  }
  EXPECT_GT(redTexels, 50) << "texels of the picture's red";
  EXPECT_GT(blueTexels, 50) << "texels of the picture's blue";
  EXPECT_EQ(Quit(), 0) << Log();
}

TEST_F(WiredFeatures, TheWorldRendererTakesThePaintingViewsShadowQuality) {
  Start({(dir_ / "plane.obj").string(), "Ok"});
  EXPECT_TRUE(Eventually([&] { return Log().find("World renderer installed") != std::string::npos; })) << Log();
  EXPECT_TRUE(Eventually([&] {
    return Log().find("Shadow quality 2 taken: a 256 x 256 shadow map") != std::string::npos;
  })) << Log();
  EXPECT_EQ(Log().find("Service slot left empty: ModelEditorServices.RenderSky"), std::string::npos);
  Key("alt+F4");
  EXPECT_EQ(testing_support::WaitFor(morvane_, 60000ms), 0) << Log();
  morvane_ = -1;
}

// Where the File menu's title and its "Export model..." row are (1280 x 1024).
constexpr int kFileMenuX = 16, kFileMenuY = 11, kExportRowX = 70, kExportRowY = 131;

TEST_F(WiredFeatures, AModelExportedThroughTheFileMenuImportsAgainAndPaints) {
  // The imported polygons, not the subdivided painting mesh, keep the exported file small.
  std::ofstream(data_ / "Export.xml") << "<ExportOpt><ExportResolution>LOW-POLY</ExportResolution></ExportOpt>\n";
  const fs::path exported = dir_ / "exported.obj", saved = dir_ / "again.mvn";
  const Box model = StartWithPlane({(dir_ / "plane.obj").string(), "Ok", exported.string(), "Ok", "Yes",
                                    exported.string(), "Ok", saved.string()});
  ASSERT_FALSE(model.empty());
  PaintStroke(model);  // unsaved work: the next import asks first

  Click(kFileMenuX, kFileMenuY);
  Settle();
  Click(kExportRowX, kExportRowY);
  ASSERT_TRUE(Eventually([&] { return Log().find("modal dialog \"Export\" -> \"Ok\"") != std::string::npos; })) << Log();
  ASSERT_TRUE(Eventually([&] { return fs::exists(exported) && fs::file_size(exported) > 0; })) << Log();
  Settle();

  Key("ctrl+shift+o");
  auto imports = [&] {
    const std::string log = Log();
    int n = 0;
    for (size_t at = 0; (at = log.find("modal dialog \"Mesh import\" -> \"Ok\"", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  ASSERT_TRUE(Eventually([&] { return imports() == 2; }, 120000ms)) << Log();
  Box again;
  ASSERT_TRUE(Eventually([&] { return ModelIn(SteadyShot(model), &again); }, 120000ms)) << "the model shows again";

  // Saved before and after a stroke on the imported model: the stroke adds texels of the pen colour.
  auto penTexels = [&] {
    int n = 0;
    for (const auto& [colour, count] : CoveredTexelColours(saved)) n += Near(colour, kMainColour, 2) ? count : 0;
    return n;
  };
  SaveTo(saved);
  const int before = penTexels();
  const auto written = fs::last_write_time(saved);
  PaintStroke(again);
  SteadyShot(again);
  Key("ctrl+s");
  ASSERT_TRUE(Eventually([&] { return fs::last_write_time(saved) != written; })) << Log();
  std::this_thread::sleep_for(500ms);
  EXPECT_GT(penTexels(), before + 50) << "the stroke on the imported model";
  EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
