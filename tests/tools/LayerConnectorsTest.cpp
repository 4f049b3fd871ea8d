// Layers through the image editor: the exports (files, layers, blend modes, the editor started on the file
// through the stand-in editor script), and the read-back of edited files into the painted model: unchanged
// pixels keep their texels, erased ones drop the weight, blend operations the file cannot carry survive,
// a new PSD layer makes one model layer however often it is saved, two layers of one name, and the whole
// read-back undone in one step. Also the wireframe guide, the clipped line and the image comparison.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_options/AppOptions.h"
#include "export/EditorLink.h"
#include "export/FaceSampling.h"
#include "imagefiles/psd_Image.h"
#include "export/LayerExchangeFixtures.h"
#include "model/ModelDescriptions.h"
#include "model/SurfaceFixtures.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Path.h"
#include "tools/LayerConnectors.h"
#include "tools/PenFixtures.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/UndoFixtures.h"

namespace fs = std::filesystem;
using namespace exchange_test;

namespace {

// The path is built from a macro set by the build, so the script is found whatever directory the
// test runs in.
const std::string kStandIn = std::string(MORVANE_TESTS_DIR) + "/export/fake_image_editor.sh";

// Each test gets a freshly painted sheet with a 32 x 32 texture and drives a full round trip:
// export to a PSD, rewrite that file with Edit as an editor would, then call the connector's
// OnFileChanged directly instead of waiting for polling to notice the change. The mesh, the
// connector list and the editor path are process-wide, so TearDown has to put each of them back.
class LayerConnectorsTest : public undo_test::UndoStoreFixture {
 protected:
  void SetUp() override {
    UndoStoreFixture::SetUp();
    MakePaintedSheet(m, 2, 2, 32, 64);
    m.CurrentLayerID = 0;
    // Edits find the layer in the file through Named(layers, "Paint"), so layer 1 needs this exact
    // name before any export.
    named(1)->Name = "Paint";
    AppOptions::EditorPath = kStandIn.c_str();
    log = root.path() + "/editor.log";
    // The script runs as a process of its own and learns the log path and its mode from the
    // inherited environment, so both variables must be set before an export starts it.
    setenv("FAKE_EDITOR_LOG", log.c_str(), 1);
    setenv("FAKE_EDITOR_MODE", "record", 1);
    ResetConnectorPolling();
  }
  void TearDown() override {
    // An editor started by the test finishes before its folder goes.
    if (ConnectorList.GetAmount() > 0) testing_support::WaitForFile(log, 5000);
    // Emptied only after the wait above, which looks at this list to tell whether an editor may
    // still be running.
    ClearConnectors();
    unsetenv("FAKE_EDITOR_LOG");
    unsetenv("FAKE_EDITOR_MODE");
    AppOptions::EditorPath = AppOptions::kDefaultEditorPath;
    VertexSnapshots.Reset();
    m.ClearBackups();
    m.Clear(true);
    UndoStoreFixture::TearDown();
  }

  OneLayerInfo* named(int32_t id) { return m.FindOrAddLayer(id); }
  std::string File(const char* name) { return root.path() + "/Temp/" + name; }
  // Returns the first LayersConnector in the list, or null when there is none. Tests call it again
  // after a further export rather than reuse a pointer obtained before it.
  LayersConnector* Connector() {
    for (int32_t i = 0; i < ConnectorList.GetAmount(); ++i)
      if (auto* c = dynamic_cast<LayersConnector*>(ConnectorList[i])) return c;
    return nullptr;
  }
  // One layer of an exchange file as the tests edit it.
  struct PsdLayer {
    std::string name;
    // Holds the file's blendMode number; 0 is normal and 2 is overlay.
    int blend = 0;
    std::vector<uint32_t> px;
  };
  // Reads the exchange file, lets `edit` change its layers, writes it back in place (same size).
  template <class Fn>
  void Edit(const std::string& path, Fn&& edit) {
    // The file is rebuilt from the edited vector instead of being patched, so `edit` may append
    // layers as well as repaint them. Only name, blend mode and pixels are carried over; other
    // layer properties, such as the locked flag, take the values of a newly added layer.
    psd_Image image;
    ASSERT_TRUE(image.Read(path.c_str()));
    std::vector<PsdLayer> layers;
    for (int i = 0; i < image.layers.GetAmount(); ++i) {
      // GetLayerArgb hands over an array the caller must free, hence the owning pointer; the
      // pixels are copied out before it goes at the end of the pass.
      std::unique_ptr<uint32_t[]> px(image.GetLayerArgb(i));
      layers.push_back({image.GetLayer(i)->name.c_str(), image.GetLayer(i)->blendMode,
                        std::vector<uint32_t>(px.get(), px.get() + image.width * image.height)});
    }
    edit(layers);
    psd_Image out;
    // AddLayerFromArgb receives no dimensions, so the picture's size must be in place before the
    // first layer is added.
    out.width = image.width;
    out.height = image.height;
    for (const PsdLayer& L : layers) {
      ASSERT_TRUE(out.AddLayerFromArgb(L.px.data(), L.name.c_str()));
      // The blend mode is not an argument of AddLayerFromArgb, so it is set afterwards on the
      // layer just appended, the last in the list.
      out.GetLayer(out.layers.GetAmount() - 1)->blendMode = L.blend;
    }
    ASSERT_TRUE(out.Write(path.c_str()));
  }
  // Gives the first layer of that name. Without a match it records a failure and falls back to the
  // first layer, so `layers` must not be empty. The reference points into the vector and may
  // dangle once a layer is appended.
  static PsdLayer& Named(std::vector<PsdLayer>& layers, const char* name) {
    for (PsdLayer& L : layers)
      if (L.name == name) return L;
    ADD_FAILURE() << "no layer " << name;
    return layers.front();
  }
  // The 32 * 32 pixels match the fixture's texture; a picture of another size would need another
  // count. The colour is alpha, red, green, blue from the top byte down.
  static PsdLayer Filled(const char* name, uint32_t colour) { return {name, 0, std::vector<uint32_t>(32 * 32, colour)}; }

  PolyMesh& m = GetPolyMesh();
  std::string log;
  model_test::ScopedDialogShell shell;
};

TEST_F(LayerConnectorsTest, ExportWritesEveryLayerAndStartsTheEditorOnTheFile) {
  named(1)->ColorOp = 1;
  ExportAllLayersToEditor();
  // The editor runs alongside the test, so its log has to be waited for before it is read.
  ASSERT_TRUE(testing_support::WaitForFile(log));
  const std::string args = testing_support::ReadWholeFile(log);
  EXPECT_EQ(args, "1\n" + platform::ResolvePath(LinkedFilePath(kLayersExchangeFile)) + "\n");
  psd_Image image;
  ASSERT_TRUE(image.Read(File("Layers.psd").c_str()));
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.height, 32);
  ASSERT_EQ(image.layers.GetAmount(), m.Layers.GetAmount());
  psd_Layer* paint = image.GetLayer(image.layers.GetAmount() - 1);
  EXPECT_EQ(std::string(paint->name.c_str()), "Paint");
  EXPECT_EQ(paint->blendMode, 1);
  LayersConnector* c = Connector();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->linkId, kLayersLinkId);
  ASSERT_EQ(c->Layers.GetAmount(), m.Layers.GetAmount());
  EXPECT_NE(c->Layers[c->Layers.GetAmount() - 1]->Image, nullptr);
}

TEST_F(LayerConnectorsTest, CurrentLayerGoesUnderAWireframeGuide) {
  // The argument picks the layer: SetUp leaves CurrentLayerID at 0, yet "Paint", layer 1, is what
  // gets written.
  ExportCurrentLayerToEditor(1);
  psd_Image image;
  ASSERT_TRUE(image.Read(File("Layers.psd").c_str()));
  ASSERT_EQ(image.layers.GetAmount(), 2);
  EXPECT_EQ(std::string(image.GetLayer(0)->name.c_str()), "Wireframe");
  EXPECT_EQ(std::string(image.GetLayer(1)->name.c_str()), "Paint");
  LayersConnector* c = Connector();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->linkId, kCurrentLayerLinkId);
  // The file has two layers but the connector tracks one, since the guide has no model layer to be
  // read back into.
  ASSERT_EQ(c->Layers.GetAmount(), 1);
  // Reading back the untouched file (the guide ignored) changes nothing.
  const TexelSnapshot before = Snapshot(m);
  c->OnFileChanged();
  EXPECT_TRUE(Snapshot(m) == before);
}

TEST_F(LayerConnectorsTest, UnchangedPixelsKeepTheirTexelsAndErasedOnesLoseTheWeight) {
  ExportAllLayersToEditor();
  LayersConnector* c = Connector();
  ASSERT_NE(c, nullptr);
  const TexelSnapshot before = Snapshot(m);
  c->OnFileChanged();
  EXPECT_TRUE(Snapshot(m) == before) << "an unchanged file changes no texel";

  // Erase the bottom half of the picture (rows 16..31: texture v below one half).
  Edit(File("Layers.psd"), [](std::vector<PsdLayer>& layers) {
    std::vector<uint32_t>& px = Named(layers, "Paint").px;
    // Row 16 starts at pixel 16 * 32 = 512, so pixels 512 to 1023 become fully transparent.
    std::fill(px.begin() + 16 * 32, px.end(), 0u);
  });
  c->OnFileChanged();
  int erased = 0, kept = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    Vector3D p;
    SampleFace(m, f, 0.5f, 0.5f, &p, nullptr, nullptr, nullptr);
    const FaceLayerRef* L = m.GetFaceLayerData(f, 1, false);
    // The sheet is two units high, so face centres lie at y = 0.5 or 1.5. Picture rows run
    // downwards while y runs upwards, which puts the erased rows on the faces below 1.0.
    if (p.y < 1.0f) {
      // A face may lose its data for the layer altogether or keep texels whose weights are all 0;
      // both count as erased.
      if (!L) {
        ++erased;
        continue;
      }
      bool allZero = true;
      for (int32_t i = 0; i < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++i) allZero &= L->Texels[i].Weight == 0;
      erased += allZero;
    } else {
      ASSERT_NE(L, nullptr);
      ++kept;
    }
  }
  EXPECT_EQ(erased, 2);
  EXPECT_EQ(kept, 2);
}

TEST_F(LayerConnectorsTest, BlendOperationsTheFileCannotCarrySurviveUnlessTheModeChanged) {
  // All four operations are written to the file as normal. Reading normal back must therefore not
  // be taken as a choice made in the editor, or each would be lost on the first save.
  for (const int32_t op : {3, 4, 5, 6}) {
    named(1)->ColorOp = op;
    ExportAllLayersToEditor();
    LayersConnector* c = Connector();
    ASSERT_NE(c, nullptr);
    c->OnFileChanged();
    EXPECT_EQ(named(1)->ColorOp, op) << "the file says normal, as exported";
  }
  // Operation 4 also goes out as normal, but here the file comes back with 2. The mode differs
  // from the exported one, so it replaces the operation.
  named(1)->ColorOp = 4;
  ExportAllLayersToEditor();
  Edit(File("Layers.psd"), [](std::vector<PsdLayer>& layers) { Named(layers, "Paint").blend = 2; });
  Connector()->OnFileChanged();
  EXPECT_EQ(named(1)->ColorOp, 2) << "overlay chosen in the editor";
}

TEST_F(LayerConnectorsTest, ANewPsdLayerMakesOneModelLayerHoweverOftenItIsSaved) {
  ExportAllLayersToEditor();
  const int32_t layers = m.Layers.GetAmount();
  Edit(File("Layers.psd"), [](std::vector<PsdLayer>& layers) { layers.push_back(Filled("Fresh", 0xFF336699u)); });
  // Three saves of the same file: the first adds the layer, and the later two must recognise it
  // instead of adding more.
  for (int save = 0; save < 3; ++save) Connector()->OnFileChanged();
  ASSERT_EQ(m.Layers.GetAmount(), layers + 1);
  const OneLayerInfo* fresh = m.Layers[m.Layers.GetAmount() - 1];
  EXPECT_EQ(std::string(fresh->Name.c_str()), "Fresh");
  EXPECT_NE(m.CurrentLayerID, fresh->LayerID) << "not made current";
  const FaceLayerRef* L = m.GetFaceLayerData(0, fresh->LayerID, false);
  ASSERT_NE(L, nullptr);
  // The mask drops the top byte, so only red, green and blue are compared.
  EXPECT_EQ(L->Texels[0].Color & 0xFFFFFFu, 0x336699u);
}

TEST_F(LayerConnectorsTest, TwoLayersOfOneNameTakeEditsIntoTheLaterOne) {
  const int32_t second = m.NewLayer(false);
  named(second)->Name = "Paint";
  ExportAllLayersToEditor();
  const TexelSnapshot before = Snapshot(m);
  // Both PSD layers named "Paint" painted opaque green: all of it goes to the later model layer.
  Edit(File("Layers.psd"), [](std::vector<PsdLayer>& layers) {
    for (PsdLayer& L : layers)
      if (L.name == "Paint") std::fill(L.px.begin(), L.px.end(), 0xFF00FF00u);
  });
  Connector()->OnFileChanged();
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceLayerRef* L = m.GetFaceLayerData(f, second, false);
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->Texels[0].Color & 0xFFFFFFu, 0x00FF00u);
  }
  // Layer 1 keeps its texels.
  TexelSnapshot now = Snapshot(m);
  // Only layer 1 is compared, face by face, because the second layer's records are expected to
  // differ from the earlier snapshot.
  for (const auto& r : before.records)
    if (r.layer == 1)
      for (const auto& n : now.records)
        if (n.layer == 1 && n.face == r.face) {
          EXPECT_TRUE(n.bytes == r.bytes) << r.face;
        }
}

TEST_F(LayerConnectorsTest, AReadBackIsUndoneInOneStep) {
  ExportAllLayersToEditor();
  const TexelSnapshot before = Snapshot(m);
  Edit(File("Layers.psd"), [](std::vector<PsdLayer>& layers) {
    std::vector<uint32_t>& px = Named(layers, "Paint").px;
    // The fill has to come before the append: `px` refers into `layers`, and push_back may move
    // the elements.
    std::fill(px.begin(), px.begin() + 16 * 32, 0xFFC81E3Cu);
    layers.push_back(Filled("Fresh", 0xFF336699u));
  });
  const int32_t undoBefore = UndoCounter;
  Connector()->OnFileChanged();
  // Two layers were written, the repainted one and the new one, yet they share a single undo
  // record.
  ASSERT_EQ(UndoCounter, undoBefore + 1);
  EXPECT_FALSE(Snapshot(m) == before);
  PopUndo();
  EXPECT_EQ(UndoCounter, undoBefore);
  // The texels of every layer written are back (the new layer keeps its place but no texels).
  TexelSnapshot after = Snapshot(m);
  TexelSnapshot kept;
  for (auto& r : after.records)
    if (r.layer == 0 || r.layer == 1) kept.records.push_back(r);
  EXPECT_TRUE(kept == before);
}

TEST_F(LayerConnectorsTest, AFileOfAnotherSizeChangesNothing) {
  ExportAllLayersToEditor();
  const TexelSnapshot before = Snapshot(m);
  psd_Image other;
  // Written directly rather than through Edit, which would keep the exported 32 x 32 size.
  other.width = other.height = 16;
  std::vector<uint32_t> px(16 * 16, 0xFFFFFFFFu);
  ASSERT_TRUE(other.AddLayerFromArgb(px.data(), "Paint"));
  ASSERT_TRUE(other.Write(File("Layers.psd").c_str()));
  const int32_t undoBefore = UndoCounter;
  Connector()->OnFileChanged();
  EXPECT_TRUE(Snapshot(m) == before);
  EXPECT_EQ(UndoCounter, undoBefore);
  // The refusal is reported in exactly one dialog.
  EXPECT_EQ(shell.shell.dialogs.size(), 1u);
}

TEST_F(LayerConnectorsTest, AProjectionLandsOnTheSurfaceSeenAtExportAfterTheCameraMoved) {
  // The fixture's sheet is replaced by a single square, so the name and operation of layer 1 have
  // to be set again.
  m.Clear(true);
  MakePaintedSheet(m, 1, 1, 32, 400, false);
  named(1)->Name = "Paint";
  named(1)->ColorOp = 5;
  pen_test::MatrixRenderSystem rs;
  // With the matrix below, the sheet's centre (0.5, 0.5, 0) goes to clip position (2 * 0.5 - 1, 2
  // * 0.5 - 1, 0.5) = (0, 0, 0.5), the middle of this viewport.
  rs.Viewport = Rct(0, 0, 64, 64);
  // Orthographic: the sheet's 0..1 square onto the whole 64 x 64 picture.
  rs.WorldViewProj = Matrix4D(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0.5f, 1);
  IRenderSystem* previous = IRS;
  IRS = &rs;
  ExportProjectionToEditor();
  psd_Image image;
  ASSERT_TRUE(image.Read(File("LayersZ.psd").c_str()));
  EXPECT_EQ(image.width, 64);
  // The extra layer is the lightmap, placed last, in overlay mode and locked.
  ASSERT_EQ(image.layers.GetAmount(), m.Layers.GetAmount() + 1);
  const psd_Layer* light = image.GetLayer(image.layers.GetAmount() - 1);
  EXPECT_EQ(std::string(light->name.c_str()), "Lightmap");
  EXPECT_EQ(light->blendMode, 2);
  EXPECT_EQ(light->locked, 1);
  LayersZConnector* c = nullptr;
  for (int32_t i = 0; i < ConnectorList.GetAmount(); ++i)
    if (auto* z = dynamic_cast<LayersZConnector*>(ConnectorList[i])) c = z;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->linkId, kLayersDepthLinkId);

  const TexelSnapshot before = Snapshot(m);
  const int32_t undoBefore = UndoCounter;
  c->OnFileChanged();
  EXPECT_TRUE(Snapshot(m) == before) << "an unchanged picture changes nothing";
  EXPECT_EQ(named(1)->ColorOp, 5);

  // The camera moves away; the picture painted green still goes where the export saw the sheet.
  rs.WorldViewProj = Matrix4D(0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1, 0, 5, 5, 0.5f, 1);
  // Under the moved camera the sheet's corners (0, 0) and (1, 1) land at clip 5 and 5.1, far
  // outside -1 to 1. A read-back using the present camera would miss the sheet, so green texels
  // show that the export's view was used.
  Edit(File("LayersZ.psd"), [](std::vector<PsdLayer>& layers) {
    std::fill(Named(layers, "Paint").px.begin(), Named(layers, "Paint").px.end(), 0xFF00FF00u);
  });
  c->OnFileChanged();
  IRS = previous;
  ASSERT_EQ(UndoCounter, undoBefore + 1);
  const FaceLayerRef* L = m.GetFaceLayerData(0, 1, false);
  ASSERT_NE(L, nullptr);
  const FaceRecord& r = m.FaceRecords[0];
  // The index is that of the face's middle texel: half the rows down, half a row across.
  EXPECT_EQ(L->Texels[(r.GridH / 2) * r.GridW + r.GridW / 2].Color & 0xFFFFFFu, 0x00FF00u);
  PopUndo();
  EXPECT_TRUE(Snapshot(m) == before) << "one undo step takes the read-back away";
}

// ---- helpers ----

TEST(LayerImageHelpersTest, ImagesEqualIgnoresColoursOfTransparentPixels) {
  // `b` differs from `a` only in the colour of a pixel with alpha 0, which counts as equal. `c`
  // gives that pixel alpha 1, which is enough to make the pictures differ. With a count of 0
  // nothing is compared and the answer is true.
  const uint32_t a[3] = {0x00123456u, 0xFF000000u, 0x80FFFFFFu};
  const uint32_t b[3] = {0x00FFFFFFu, 0xFF000000u, 0x80FFFFFFu};
  const uint32_t c[3] = {0x01123456u, 0xFF000000u, 0x80FFFFFFu};
  EXPECT_TRUE(ImagesEqual(a, b, 3));
  EXPECT_FALSE(ImagesEqual(a, c, 3));
  EXPECT_TRUE(ImagesEqual(a, c, 0));
  EXPECT_EQ(IntMin(3, -2), -2);
}

TEST(LayerImageHelpersTest, ClippedLinesStepAlongTheLongerAxis) {
  std::vector<uint32_t> px(8 * 6, 0);
  DrawLineClipped(-2, 1, 9, 1, 2.0f, 7u, px.data(), 8, 0, 0, 8, 6);  // clipped at both ends
  // Row 1 starts at index 8; the ends at x = -2 and x = 9 are cut off, leaving all eight pixels
  // lit.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(px[size_t(8 + x)], 7u) << x;
  std::fill(px.begin(), px.end(), 0u);
  DrawLineClipped(1, 0, 3, 5, 2.0f, 9u, px.data(), 8, 0, 0, 8, 4);  // steep, stops at the clip's bottom
  int lit = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) lit += px[size_t(y * 8 + x)] == 9u;
  // The line steps along y, and the clip admits rows 0 to 3 only, one pixel each. Counting over
  // all six rows also shows that rows 4 and 5 stayed empty.
  EXPECT_EQ(lit, 4);
  EXPECT_EQ(px[0 * 8 + 1], 9u);
  EXPECT_EQ(px[3 * 8 + 2], 9u);  // x = 1 + 2 x 3 / 5 in integers
}

TEST_F(LayerConnectorsTest, WireframeOutlinesEveryFaceInTextureSpace) {
  // The caller owns the returned array. It is indexed as row * 32 + column: the two grey checks
  // lie on row 16 and column 16, and (8, 8) is inside a face.
  std::unique_ptr<uint32_t[]> wire(BuildWireframeImage());
  ASSERT_NE(wire, nullptr);
  // The sheet's UVs span the texture: its middle lines are face borders, the quarters are not.
  EXPECT_EQ(wire[16 * 32 + 5], 0xFF808080u);
  EXPECT_EQ(wire[5 * 32 + 16], 0xFF808080u);
  EXPECT_EQ(wire[8 * 32 + 8], 0u);
  // With no texture width there is no picture to draw, and the result is null rather than an empty
  // image.
  m.RenderTexW = 0;
  EXPECT_EQ(BuildWireframeImage(), nullptr);
}

}  // namespace
