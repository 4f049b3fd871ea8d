// The UV-mapping tool's panel (its members in panel order and the "UV preview" frame under the option panel)
// and the cached draw meshes that it draws in place of the model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_services/TexImage.h"
#include "math/Primitive.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextWidget.h"
#include "tools/MemberOrder.h"
#include "tools/StandardPenSettings.h"
#include "uv_tool/UvFixtures.h"
#include "uv_tool/UvMapTool.h"

namespace {

FrameWidget* g_column = nullptr;

// Stands in for the main window's option panel: a header 16 high with a body of 100 under it.
void FakeToolPanel(const char*, BaseClass*) {
  auto* header = new FrameWidget;
  header->Rect = Rct(0, 0, 210, 16);
  auto* body = new FrameWidget;
  body->Rect = Rct(0, 16, 210, 100);
  header->AddSubWidget(body);
  g_column->AddSubWidget(header);
}

TEST(UvToolPanel, PreviewFrameSitsSixteenPixelsBelowTheOptionPanel) {
  UV_map_Tool& tool = UV_map_Tool::Instance;
  auto* column = new FrameWidget;
  g_column = column;
  BaseWidget* savedPanel = ToolParamsPanel;
  auto* savedCreate = CreateToolPanel;
  ToolParamsPanel = column;
  CreateToolPanel = &FakeToolPanel;
  tool.AddPenControls();
  ToolParamsPanel = savedPanel;
  CreateToolPanel = savedCreate;

  ASSERT_EQ(column->SubWidgets.GetAmount(), 2);
  auto* frame = dynamic_cast<FrameWidget*>(column->SubWidgets.Values[1]);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(tool.PreviewFrame, frame);
  EXPECT_EQ(std::string(frame->Text.c_str()), "UV preview");
  EXPECT_FLOAT_EQ(frame->Rect.x, 0);
  EXPECT_FLOAT_EQ(frame->Rect.y, 116 + 16);
  EXPECT_FLOAT_EQ(frame->Rect.w, 264);
  EXPECT_FLOAT_EQ(frame->Rect.h, 14 + 264);
  ASSERT_EQ(frame->SubWidgets.GetAmount(), 1);
  BaseWidget* inner = frame->SubWidgets.Values[0];
  EXPECT_FLOAT_EQ(inner->Rect.x, 0);
  EXPECT_FLOAT_EQ(inner->Rect.y, 14);
  EXPECT_FLOAT_EQ(inner->Rect.w, 264);
  EXPECT_FLOAT_EQ(inner->Rect.h, 264);
  EXPECT_EQ(inner->Color, 0x80808080u);
  WBaseCallback* draw = nullptr;
  for (int32_t i = 0; i < inner->Callbacks.GetAmount(); ++i) {
    auto* own = dynamic_cast<wpcallback<UV_map_Tool>*>(inner->Callbacks.Values[i]);
    if (!own) continue;
    EXPECT_EQ(draw, nullptr) << "one callback of the tool";
    EXPECT_EQ(own->Message, kWidgetDraw);
    EXPECT_EQ(own->Target, &tool);
    draw = own;
  }
  ASSERT_NE(draw, nullptr);
  // The draw callback answers false (drawing goes on) and draws nothing without a hovered cluster.
  SetCurrentWidget(inner);
  EXPECT_FALSE(draw->Call());
  RestoreCurrentWidget();
  tool.PreviewFrame = nullptr;
  delete column;
}

TEST(UvToolPanel, ApplyUVFollowsUnwrapAmongTheMembers) {
  UV_map_Tool& tool = UV_map_Tool::Instance;
  tool.RegisterMembers();
  tool_test::ExpectStaticMembersInOrder(
      tool, {"UV_WorkMode", "EdgesWidth", "ClearClusters", "ClearEdges", "AutoEdges", "Unwrap", "ApplyUV"});
}

// A mapper of `count` separate quads, each in cluster 1 + (index mod 3), without a model table.
void FillQuads(UvMapper& m, int32_t count) {
  for (int32_t p = 0; p < count; ++p) {
    UvFace f;
    f.Cluster = 1 + p % 3;
    f.Normal = Vector3D(0, 0, 1);
    m.Faces.Add(f);
    for (int k = 0; k <= 4; ++k) m.PolyVerts.Add(UniKey1(uint32_t(p)), 4 * p + k % 4);
    for (int k = 0; k < 4; ++k) m.Positions.Add(Vector3D(float(p), float(k & 1), float(k >> 1)));
  }
}

TEST(UvDrawMeshes, MeshesSplitOnceTheirVerticesPassTheLimit) {
  const struct {
    int32_t quads;
    std::vector<int> vertices;  // per mesh
  } cases[] = {
      {3, {12}},
      {16250, {65000}},           // exactly at the limit: one mesh
      {16251, {65004}},           // the quad that passes the limit still goes in
      {16300, {65004, 196}},
  };
  ClusterPalette.Free();
  ClusterPalette.Add(0xFF112233u);
  ClusterPalette.Add(0xFF445566u);
  PolyMesh model;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quads);
    UvMapper m;
    FillQuads(m, c.quads);
    std::vector<BaseMesh*> meshes;
    BuildUvDrawMeshes(m, model, 7, meshes);
    ASSERT_EQ(meshes.size(), c.vertices.size());
    for (size_t i = 0; i < meshes.size(); ++i) {
      EXPECT_EQ(meshes[i]->getNVert(), c.vertices[i]);
      EXPECT_EQ(meshes[i]->getNInd(), c.vertices[i] / 4 * 6);
      EXPECT_EQ(meshes[i]->getVertexFormat(), VertexFormat::Vertex5C);
      EXPECT_EQ(meshes[i]->getShader(), 7);
      EXPECT_TRUE(meshes[i]->CheckSanity());
    }
    // First quad: cluster 1 in palette entry 1, the normal (0, 0, 1) packed as (128, 128, 255).
    const auto* v = static_cast<const uint32_t*>(meshes[0]->getVertexData(0));
    EXPECT_EQ(v[3], 0xFF445566u);
    EXPECT_EQ(v[4], Vector4DToColor(Vector4D(128, 128, 255, 255)));
    EXPECT_EQ(meshes[0]->getIndices()[0], 0);
    EXPECT_EQ(meshes[0]->getIndices()[1], 1);
    EXPECT_EQ(meshes[0]->getIndices()[2], 2);
    for (BaseMesh* mesh : meshes) delete mesh;
  }
  ClusterPalette.Free();
}

}  // namespace
