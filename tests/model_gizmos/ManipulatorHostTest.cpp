// The manipulator host's lifecycle without a render system: which gizmo it keeps on which targets, what
// survives a change of targets, and the comms renderer's mesh building (winding, one pixel per point).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "comms/cInput.h"
#include "comms/cMoveTool.h"
#include "comms/cRotateTool.h"
#include "comms/cVertexLayout.h"
#include "comms/cViewer.h"
#include "comms/cWidget.h"
#include "math/Primitive.h"
#include "model_gizmos/ManipulatorHost.h"
#include "model_gizmos/RenderStub.h"

namespace {

using comms::cQuat;
using comms::cVec3;

// The host, its renderer, the widgets and the three Manipulator pointers are global, so each test
// must leave them empty for the next. SetTargets is given the addresses of the members below,
// which outlive the host because TearDown deletes it first.
class HostTest : public ::testing::Test {
 protected:
  void TearDown() override {
    delete cManipulatorHost::Current();
    ManipulatorScale = nullptr;
    ManipulatorOrientation = nullptr;
    ManipulatorPosition = nullptr;
    comms::cRemoveAllWidgets();
  }
  // The name of the current gizmo widget ("" for none).
  static std::string GizmoName(const cManipulatorHost& host) {
    comms::cWidget* w = comms::cGetWidget(host.GizmoId);
    return w ? w->name.c_str() : "";
  }

  cVec3 scale{1, 1, 1};
  cQuat orientation;
  cVec3 position;
};

TEST_F(HostTest, SetTargetsWithoutAHostDoesNothing) {
  // SetTargets is static and does not create a host: without one it leaves even the global
  // position pointer unset.
  cManipulatorHost::SetTargets(&scale, &orientation, &position);
  EXPECT_EQ(cManipulatorHost::Current(), nullptr);
  EXPECT_EQ(ManipulatorPosition, nullptr);
  EXPECT_EQ(comms::cCurrentRender, nullptr);
}

TEST_F(HostTest, TheFirstInstanceInstallsTheRendererAndViewerInMoveModeWithoutAGizmo) {
  cManipulatorHost* host = cManipulatorHost::Instance();
  EXPECT_EQ(cManipulatorHost::Instance(), host);
  EXPECT_TRUE(host->IsActive());
  EXPECT_EQ(host->GetMode(), 1);
  // Mode 1 is already selected, but no targets have been set to put a gizmo on, so the id is still
  // -1.
  EXPECT_EQ(host->GizmoId, -1);
  EXPECT_FALSE(host->GetOption());
  ASSERT_NE(comms::cCurrentRender, nullptr);
  EXPECT_EQ(comms::cCurrentRender->GetViewer(), host->GetViewer());
  EXPECT_FALSE(host->GetViewer()->rightHanded);
  EXPECT_EQ(comms::cCurrentRender->LoadTexture("white.dds", true), -1);
  delete host;
  EXPECT_EQ(comms::cCurrentRender, nullptr);
  EXPECT_EQ(cManipulatorHost::Current(), nullptr);
}

TEST_F(HostTest, ModesNeedTheirTargetsAndARefusedModeKeepsTheGizmo) {
  cManipulatorHost* host = cManipulatorHost::Instance();
  // Orientation and position allow modes 1 and 2; mode 3 also needs the scale left out here.
  // Setting targets builds the current mode's gizmo at once, without a SetMode call.
  cManipulatorHost::SetTargets(nullptr, &orientation, &position);
  ASSERT_TRUE(host->IsActive());
  EXPECT_EQ(host->GetMode(), 1);
  EXPECT_EQ(GizmoName(*host), "MoveTool");
  // The tool holds the address of the caller's vector, not a copy, so the vector must outlive the
  // gizmo.
  EXPECT_EQ(static_cast<comms::cMoveTool*>(comms::cGetWidget(host->GizmoId))->position, &position);
  const int32_t moveId = host->GizmoId;

  host->SetMode(3);  // no scale target
  EXPECT_EQ(host->GetMode(), 1);
  EXPECT_EQ(host->GizmoId, moveId);
  EXPECT_EQ(GizmoName(*host), "MoveTool");

  host->SetMode(2);
  EXPECT_EQ(host->GetMode(), 2);
  EXPECT_EQ(GizmoName(*host), "RotateTool");

  host->SetMode(0);
  EXPECT_EQ(host->GetMode(), 0);
  EXPECT_EQ(host->GizmoId, -1);

  cManipulatorHost::SetTargets(&scale, &orientation, &position);
  host->SetMode(3);
  EXPECT_EQ(host->GetMode(), 3);
  EXPECT_EQ(GizmoName(*host), "ScaleTool");
}

TEST_F(HostTest, WithoutAPositionTheHostStaysInactive) {
  cManipulatorHost* host = cManipulatorHost::Instance();
  // Position is the one target the host cannot do without: scale and orientation do not make up
  // for it, and neither does an explicit Activate.
  cManipulatorHost::SetTargets(&scale, &orientation, nullptr);
  EXPECT_FALSE(host->IsActive());
  host->SetMode(1);
  EXPECT_EQ(host->GizmoId, -1);
  host->Activate();
  EXPECT_FALSE(host->IsActive());
}

// The mode and option kept over a change of targets fall back to what the new targets allow.
TEST_F(HostTest, ResumedModeAndOptionFallBackToWhatTheNewTargetsAllow) {
  struct Case {
    const char* name;
    int mode;
    bool option;
    bool scale, orientation;  // the new targets (a position always)
    int resumed;
    bool optionAfter;
  };
  // In the second row mode 3 is set while all three targets exist; the new ones lack a scale, so
  // the host drops to mode 1. The option is judged separately: the last row keeps mode 1 but loses
  // the option with the orientation.
  const Case cases[] = {
      {"scale kept", 3, false, true, true, 3, false},
      {"scale without a scale target", 3, false, false, true, 1, false},
      {"rotate kept with option", 2, true, false, true, 2, true},
      {"rotate without an orientation", 2, true, false, false, 1, false},
      {"move with option, no orientation", 1, true, false, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cManipulatorHost* host = cManipulatorHost::Instance();
    // All three targets come first, so that the starting mode and option are accepted whatever the
    // row holds.
    cManipulatorHost::SetTargets(&scale, &orientation, &position);
    host->SetOption(c.option);
    host->SetMode(c.mode);
    ASSERT_EQ(host->GetMode(), c.mode);
    cManipulatorHost::SetTargets(c.scale ? &scale : nullptr, c.orientation ? &orientation : nullptr, &position);
    EXPECT_EQ(host->GetMode(), c.resumed);
    EXPECT_EQ(host->GetOption(), c.optionAfter);
    EXPECT_NE(host->GizmoId, -1);
    // Called by hand so that no row inherits the host of the row before. The framework's own call
    // afterwards deletes null, which does nothing.
    TearDown();
  }
}

TEST_F(HostTest, TheOptionRebuildsTheGizmoInLocalAxesAndNeedsAnOrientation) {
  cManipulatorHost* host = cManipulatorHost::Instance();
  // There is no orientation to take local axes from, so the option is refused and has to be
  // requested again once one is set.
  cManipulatorHost::SetTargets(nullptr, nullptr, &position);
  host->SetOption(true);
  EXPECT_FALSE(host->GetOption());
  cManipulatorHost::SetTargets(nullptr, &orientation, &position);
  host->SetOption(true);
  ASSERT_TRUE(host->GetOption());
  // The widget is looked up by id after each change, because a rebuild can leave an older pointer
  // dangling. Space is 1 with the option on and 0 with it off.
  EXPECT_EQ(static_cast<comms::cMoveTool*>(comms::cGetWidget(host->GizmoId))->space, 1);
  host->SetMode(2);
  EXPECT_EQ(static_cast<comms::cRotateTool*>(comms::cGetWidget(host->GizmoId))->space, 1);
  host->SetOption(false);
  EXPECT_FALSE(host->GetOption());
  EXPECT_EQ(static_cast<comms::cRotateTool*>(comms::cGetWidget(host->GizmoId))->space, 0);
}

TEST_F(HostTest, DeactivationRemovesTheGizmoAndDetachesTheInput) {
  cManipulatorHost* host = cManipulatorHost::Instance();
  cManipulatorHost::SetTargets(nullptr, &orientation, &position);
  EXPECT_NE(comms::cInputDevice, nullptr);
  const int32_t id = host->GizmoId;
  host->Deactivate();
  EXPECT_FALSE(host->IsActive());
  EXPECT_EQ(host->GetMode(), 0);
  EXPECT_EQ(comms::cGetWidget(id), nullptr);
  EXPECT_EQ(comms::cInputDevice, nullptr);
  host->Activate();
  EXPECT_EQ(host->GetMode(), 1);
}

TEST(RenderStub, ColoursFromAbgrTakeRedFromTheLowByte) {
  // From the top the bytes are alpha 0x80, blue 0xFF, green 0x40 and red 0x00, so green is 64 /
  // 255. ToArgb swaps red and blue: 0x80FF4000 becomes 0x800040FF.
  const comms::cColor c = Surface::cColorFromAbgr(0x80FF4000u);
  EXPECT_FLOAT_EQ(c.r, 0.0f);
  EXPECT_NEAR(c.g, 64 / 255.0f, 1e-6f);
  EXPECT_NEAR(c.b, 1.0f, 1e-6f);
  EXPECT_NEAR(c.a, 128 / 255.0f, 1e-6f);
  EXPECT_EQ(c.ToAbgr(), 0x80FF4000u);
  EXPECT_EQ(c.ToArgb(), 0x800040FFu);
}

// Laid over the mesh's raw vertex bytes by a cast, so the order and size of the fields must match
// the engine's vertex.
struct MeshVertex {
  float x, y, z, w;
  uint32_t diffuse, specular;
  float u, v;
};

TEST(RenderStub, TrianglesReachTheEngineWoundTheOtherWay) {
  const comms::cColorVertex v[4] = {{0, 0, 0, 0xFF0000FFu}, {1, 0, 0, 0xFF00FF00u}, {0, 1, 0, 0xFFFF0000u}, {1, 1, 0, 0}};
  const int32_t idx[6] = {0, 1, 2, 1, 3, 2};
  BaseMesh mesh;
  ASSERT_TRUE(Surface::BuildTriangleMesh(v, 4, idx, 6, mesh));
  EXPECT_EQ(mesh.getVertexFormat(), VertexFormat::VertexTS);
  EXPECT_EQ(mesh.getPriType(), PrimitiveType::TriangleList);
  EXPECT_EQ(mesh.getNVert(), 4);
  EXPECT_EQ(mesh.getNInd(), 6);
  EXPECT_EQ(mesh.getNPri(), 2);
  // The last two indices of each triangle change places: 0, 1, 2 becomes 0, 2, 1, and 1, 3, 2
  // becomes 1, 2, 3. They are also narrowed from 32 to 16 bits.
  const uint16_t expected[6] = {0, 2, 1, 1, 2, 3};
  EXPECT_EQ(std::memcmp(mesh.getIndices(), expected, sizeof(expected)), 0);
  const auto* out = static_cast<const MeshVertex*>(mesh.getVertexData());
  EXPECT_EQ(out[0].diffuse, 0xFFFF0000u);  // red
  EXPECT_EQ(out[2].specular, 0xFF0000FFu);  // blue
  EXPECT_EQ(out[1].w, 1.0f);
}

TEST(RenderStub, BrokenTriangleListsBuildNothing) {
  const comms::cColorVertex v[3] = {};
  const int32_t outside[3] = {0, 1, 3}, negative[3] = {0, -1, 2};
  BaseMesh mesh;
  EXPECT_FALSE(Surface::BuildTriangleMesh(v, 3, outside, 3, mesh));
  EXPECT_FALSE(Surface::BuildTriangleMesh(v, 3, negative, 3, mesh));
  EXPECT_FALSE(Surface::BuildTriangleMesh(v, 3, nullptr, 3, mesh));
  // Both indices read here, 0 and 1, are in range, so it is the count alone that is refused.
  EXPECT_FALSE(Surface::BuildTriangleMesh(v, 3, outside, 2, mesh));  // not one whole triangle
}

TEST(RenderStub, EachScreenPointCoversItsOwnPixelOnly) {
  const comms::cScreenPoint p[2] = {{10, 20, 0, 1, 0xFF00FF00u}, {3, 4, 0, 1, 0xFF0000FFu}};
  BaseMesh mesh;
  Surface::BuildPointMesh(p, 2, mesh);
  EXPECT_EQ(mesh.getVertexFormat(), VertexFormat::VertexTnL);
  // Each point becomes two triangles with six vertices of their own and no indices: 2 points give
  // 12 vertices and 4 triangles.
  EXPECT_EQ(mesh.getNVert(), 12);
  EXPECT_EQ(mesh.getNInd(), 0);
  EXPECT_EQ(mesh.getNPri(), 4);
  const auto* out = static_cast<const MeshVertex*>(mesh.getVertexData());
  for (int i = 0; i < 12; ++i) {
    // Vertices 0 to 5 belong to the first point, 6 to 11 to the second. No corner may lie more
    // than half a pixel from its point.
    const comms::cScreenPoint& src = p[i / 6];
    EXPECT_NEAR(out[i].x, src.x, 0.5f);
    EXPECT_NEAR(out[i].y, src.y, 0.5f);
    EXPECT_EQ(out[i].w, 1.0f);
    EXPECT_EQ(out[i].diffuse, i < 6 ? 0xFF00FF00u : 0xFFFF0000u);
  }
}

TEST(RenderStub, WithoutARenderSystemNothingIsDrawn) {
  Surface::gRenderStub stub;
  const comms::cColorVertex v[3] = {};
  const int32_t idx[3] = {0, 1, 2};
  stub.DrawPrimitive(4, comms::cColorVertexFormat(), v, 3, idx, 3, 0);
  EXPECT_EQ(stub.LoadTexture("grey.dds", false), -1);
}

}  // namespace
