// Models from other programs take paint: a sphere written as other programs write it (counter-clockwise
// faces, y up), as OBJ and as FBX, with and without texture coordinates, is imported and stroked with the
// standard pen the way the frame routine drives it (pick under the cursor, pen hit, pen region, the tool's
// frame), on the OpenGL device. The texels under the stroke change; those on the far side do not. The same
// holds once the model has been exported and the export imported again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app_options/OptionsShell.h"
#include "render_dx9/d3drender.h"
#include "export/ExportDriver.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/KeyState.h"
#include "support/GlRenderFixture.h"
#include "support/MeshFiles.h"
#include "tool_framework/BasicTool.h"
#include "painting/PaintingServices.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/StandardPenSettings.h"
#include "tool_framework/UndoRecords.h"
#include "tool_framework/UndoStore.h"

namespace {

struct ForeignFile {
  const char* name;
  bool fbx;
  bool uvs;
};

// The colour of every texel of the painted model, face by face.
std::vector<uint32_t> TexelColours(PolyMesh& m) {
  std::vector<uint32_t> out;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    for (int32_t i = 0; i < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++i)
      out.push_back(m.FaceRecords[f].Samples[i].Color);
  return out;
}

class ImportedModelPaint : public ::testing::TestWithParam<ForeignFile> {
 protected:
  static void SetUpTestSuite() {
    static render_test::ScratchData data;
    render_test::StartedRenderSystem();
  }
  void SetUp() override {
    render_test::StartedRenderSystem().active = true;
    IRS->SetDrawBudget(1000000);
    InstallPaintingServices();
    for (int32_t i = 0; i < UndoMakers.GetAmount(); ++i) delete UndoMakers.Values[i];
    UndoMakers.Free();
    RegisterUndoMakers();
    platform::ClearKeyState();
    ResetPenState();
    savedOptions = ImportOptionDefaults();
    ImportOptionDefaults().MeshResolution = 0.05f;
    CurrentPen = &pen;
    StrokeColor = Vector4D(0, 0, 1, 1);  // red
    ASSERT_EQ(FindToolByName("StdPen"), &StdPenTool::Instance);
  }
  void TearDown() override {
    CommitTouchedVertices();
    ClearUndo();
    PolyMesh& m = GetPolyMesh();
    m.ClearBackups();
    m.Clear(true);
    if (m.NormalsRT != -1) IRS->DeleteTexture(m.NormalsRT);
    if (m.ColorsRT != -1) IRS->DeleteTexture(m.ColorsRT);
    m.NormalsRT = m.ColorsRT = -1;
    DeactivateActiveTools();
    CursorOnModel = PenPressed = false;
    ResetPenState();
    ResetPenTexelSettings();
    ImportOptionDefaults() = savedOptions;
  }


 public:
  // One frame of the pen with the cursor ray through (x, y) along +z (model units), pressed or not.
  static void Frame(float x, float y, bool pressed) {
    PolyMesh& m = GetPolyMesh();
    PenViewDir = Vector3D(0, 0, 1);
    PenViewUp = Vector3D(0, 1, 0);
    PenViewRight = Vector3D(1, 0, 0);
    const bool wasPressed = PenPressed;
    PenPressed = pressed;
    int32_t face = -1;
    m.CursorPoint = m.PickRay(Vector3D(x, y, -10) * m.ViewScale, Vector3D(0, 0, 1), face, nullptr);
    m.CursorFace = face;
    m.CursorHit = CursorOnModel = face >= 0;
    UpdatePenHit(&m, 0.2f * m.ViewScale);
    if (CursorOnModel) {
      Vector3D n;
      CollectPenRegion(n);
    }
    GetCurrentTool()->OnFrame();
    if (wasPressed && !pressed) CommitTouchedVertices();
    m.Render(false);
  }

  // Render targets for the imported model, its faces drawn, the standard pen selected, the pen at rest.
  static void PrepareToPaint() {
    PolyMesh& m = GetPolyMesh();
    m.RenderTexW = m.RenderTexH = 128;
    ASSERT_TRUE(m.CreateRenderTargets());
    m.MarkAllFacesDirty();
    m.Render(false);
    SelectToolByName("StdPen");
    ASSERT_EQ(GetCurrentTool(), &StdPenTool::Instance);
    Frame(-0.3f, 0, false);
  }

  ImportOptions savedOptions;
  BasicPenShape pen;
};

// A stroke across the sphere's side that faces the pen (-z), along y = 0: the texels under it change,
// those on the far side do not.
void ExpectStrokePaints(PolyMesh& m) {
  const std::vector<uint32_t> before = TexelColours(m);
  for (float x = -0.3f; x <= 0.3f; x += 0.05f) ImportedModelPaint::Frame(x, 0, true);
  ImportedModelPaint::Frame(0.3f, 0, false);
  const std::vector<uint32_t> after = TexelColours(m);
  ASSERT_EQ(before.size(), after.size());
  int near = 0, nearChanged = 0, farChanged = 0;
  size_t i = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    for (int32_t k = 0; k < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++k, ++i) {
      const Vector3D p = m.FaceRecords[f].Samples[k].Pos + m.Origin;
      const bool changed = before[i] != after[i];
      if (p.z > 0.2f) farChanged += changed;
      if (p.z < -0.8f && std::fabs(p.y) < 0.05f && std::fabs(p.x) < 0.25f) {
        ++near;
        nearChanged += changed;
      }
    }
  ASSERT_GT(near, 10);
  EXPECT_GT(nearChanged, near * 9 / 10) << nearChanged << " of " << near << " texels under the stroke changed";
  EXPECT_EQ(farChanged, 0) << "the pens leave the far side alone";
}

// Answers the export's options dialog with Ok, the mesh alone written.
class MeshOnlyExport : public OptionsShell {
 public:
  int ShowModalDialog(const char*, const char*, const std::vector<std::string>&, int, BaseClass* object) override {
    if (auto* o = dynamic_cast<ExportOpt*>(object))
      o->ExportColor = o->ExportSpecular = o->ExportNormalmap = o->ExportBump = false;
    return 1;
  }
};

}  // namespace

TEST_P(ImportedModelPaint, AStrokeChangesTheTexelsUnderIt) {
  const ForeignFile& file = GetParam();
  testing_support::SphereFileOptions options;
  options.uvs = file.uvs;
  const std::string path = std::string("ball.") + (file.fbx ? "fbx" : "obj");
  std::ofstream(path) << (file.fbx ? testing_support::CounterClockwiseSphereFbx(options)
                                   : testing_support::CounterClockwiseSphereObj(options));
  PolyMesh& m = GetPolyMesh();
  ASSERT_TRUE(m.ImportMesh(path.c_str()));
  PrepareToPaint();
  ExpectStrokePaints(m);

  // Exported (the refined faces, as painted) and imported again, the model takes paint the same way.
  MeshOnlyExport shell;
  SetOptionsShell(&shell);
  ASSERT_TRUE(ExportModel(m, "exported.obj"));
  InstallPaintingServices();
  ASSERT_TRUE(m.ImportMesh("exported.obj"));
  PrepareToPaint();
  ExpectStrokePaints(m);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImportedModelPaint,
                         ::testing::Values(ForeignFile{"obj_uv", false, true}, ForeignFile{"obj_no_uv", false, false},
                                           ForeignFile{"fbx_uv", true, true}, ForeignFile{"fbx_no_uv", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });
