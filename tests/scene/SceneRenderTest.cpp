// The render-system calls each scene node's Render makes, in order, through a recording render system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/CallLogRenderSystem.h"
#include "SceneTestSupport.h"
#include "scene/BumpMatrix.h"
#include "scene/Geometry.h"
#include "scene/LightSource.h"
#include "scene/Shader.h"
#include "scene/SurfaceMaterial.h"
#include "scene/Texture.h"
#include "scene/TransformNode.h"

using Calls = std::vector<std::string>;

// Installs rs as the global IRS for one test, so what a node sends to the render system ends up as
// text in rs.Calls, which the tests compare in order. rs is declared before scope_ and therefore
// outlives it: scope_ puts the previous IRS back while rs still exists. Nodes local to a test body
// are gone before the fixture is, so their destructors still run with rs installed.
class SceneRenderTest : public ::testing::Test {
 protected:
  SceneRenderTest() : scope_(&rs) {}
  CallLogRenderSystem rs;

 private:
  scene_test::RenderSystemScope scope_;
};

TEST_F(SceneRenderTest, MaterialSetsItsColoursWithZeroEmissiveAndRendersNoChildren) {
  SurfaceMaterial m;
  m.Ambient = 0xFF000001;
  m.Diffuse = 0xFF000002;
  m.Specular = 0xFF000003;
  m.Shininess = 2.5f;
  m.Transparency = 0;
  // A rendered shader would log SetShader, so a log with the one SetMaterial line proves the child
  // was skipped.
  Shader child;
  m.LinkChild(&child);
  m.Render();
  EXPECT_EQ(rs.Calls, (Calls{"SetMaterial FF000001 FF000002 FF000003 0 2.5"}));
  // The child is a stack object destroyed before m. Emptying the list by hand keeps m from holding
  // a dangling pointer when its own destructor runs.
  m.children.clear();
}

// The second Render shows that the failed lookup is remembered too: it binds 0 again without
// another GetShaderID.
TEST_F(SceneRenderTest, ShaderLooksItsNameUpOnceAndBindsZeroWhenUnknown) {
  Shader s;
  s.SetName("missing");
  s.Render();
  s.Render();
  EXPECT_EQ(rs.Calls, (Calls{"GetShaderID missing", "SetShader 0 0", "SetShader 0 0"}));

  rs.Calls.clear();
  rs.ShaderLookup = 4;
  ClassMember* script = nullptr;
  PropertyMap map;
  // Expose fills the map with the class's members; the member found there writes into whichever
  // object FromString is given.
  s.Expose(&map);
  script = map.FindMember("Script");
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->typeName, "#shaderscript");
  // The path loses its folder and extension, so "c:\\Shaders\\bump.fx" becomes the name "bump".
  // Setting it also drops the remembered lookup, which is why the next Render asks for the shader
  // again.
  ASSERT_TRUE(script->FromString(&s, "c:\\Shaders\\bump.fx"));
  EXPECT_EQ(s.name, "bump");
  s.Render();
  EXPECT_EQ(rs.Calls, (Calls{"GetShaderID bump", "SetShader 4 0"}));
}

TEST_F(SceneRenderTest, TextureResolvesOnceBindsItsStageAndLooksUpAgainAfterRelease) {
  Texture a, b;
  a.SetName("rock.dds");
  b.SetName("ROCK.dds");
  a.Stage = 2;
  a.Render();
  b.Render();
  // Names differing only in letter case end at one texture id, although a and b each make their
  // own lookup.
  EXPECT_EQ(a.TexID, b.TexID);
  a.Render();
  EXPECT_EQ(rs.Calls, (Calls{"GetTextureID rock.dds", "BindTexture 0 2", "GetTextureID ROCK.dds",
                             "BindTexture 0 0", "BindTexture 0 2"}));

  // Reading a payload into one deletes its texture; that one looks its name up again, the other keeps its id.
  rs.Calls.clear();
  // Four leading bytes, the 14 bytes of the SNode part and the 30 of the texture's payload. The
  // payload thus starts at 4 + 14 = 18, with the low byte of the stage.
  std::vector<unsigned char> record(4 + 14 + 30, 0);
  record[18] = 1;  // stage 1
  MemInStream in(record.data(), int32_t(record.size()));
  ASSERT_TRUE(a.Unserialize(in));
  EXPECT_EQ(a.TexID, -1);
  EXPECT_EQ(a.Stage, 1);
  EXPECT_EQ(b.TexID, 0);
  EXPECT_EQ(rs.Calls, (Calls{"DeleteTexture 0"}));
}

TEST_F(SceneRenderTest, BumpMatrixSetsTheRecordThenRendersChildren) {
  BumpMatrix bump;
  bump.Stage = 1;
  SurfaceMaterial child;
  bump.LinkChild(&child);
  PropertyMap map;
  bump.Expose(&map);
  ASSERT_TRUE(map.FindMember("LuminanceScale")->FromString(&bump, "0.5"));
  ASSERT_TRUE(map.FindMember("LuminanceOffset")->FromString(&bump, "0.25"));
  bump.Render();
  ASSERT_EQ(rs.Calls.size(), 2u);
  EXPECT_EQ(rs.Calls[0], "SetBumpMatrix 1");
  // rfind from position 0 is a starts-with test: only the order matters here, not the child's
  // colours.
  EXPECT_EQ(rs.Calls[1].rfind("SetMaterial", 0), 0u);
  // The members reach the elements the render system applies as luminance scale and offset.
  EXPECT_EQ(rs.Bump.m[2][2], 0.5f);
  EXPECT_EQ(rs.Bump.m[2][0], 0.25f);
  // The rest of the matrix keeps its identity values when the two members are set.
  EXPECT_EQ(rs.Bump.m[0][0], 1.0f);
  bump.children.clear();
}

TEST_F(SceneRenderTest, RenderTargetSwitchesClearsRendersAndRestores) {
  // The viewport the caller had. The node has to put it back after its children, as the last
  // expected call shows.
  rs.Viewport = Rct(0, 0, 640, 480);
  Texture color, depth;
  color.SetName("target");
  depth.SetName("depth");
  RenderTarget rt;
  rt.SetTarget(&color, &depth);
  rt.Viewport = Rct(0, 0, 256, 128);
  rt.Clear = true;
  rt.ClearColor = 0xFF112233;
  SurfaceMaterial child;
  rt.LinkChild(&child);
  rt.Render();
  // Both textures are looked up before the switch, giving ids 0 and 1. The viewport and the clear
  // come after the switch, so that they act on the new target, and the child draws before the
  // restore.
  EXPECT_EQ(rs.Calls, (Calls{"GetTextureID target", "GetTextureID depth", "SetRenderTarget 0 1",
                             "SetViewport 0 0 256 128 0 1 1", "ClearDevice FF112233 1 1 0",
                             "SetMaterial FFFFFFFF FFFFFFFF FFFFFFFF 0 0", "RestoreRenderTarget",
                             "SetViewport 0 0 640 480 0 1 1"}));
  rt.children.clear();
}

// After a refused switch there is nothing to undo, and a restore would disturb the target the
// caller had set. The viewport is still put back.
TEST_F(SceneRenderTest, RefusedTargetSwitchLeavesTheCallersTargetInPlace) {
  rs.AcceptTarget = false;
  Texture color;
  color.SetName("target");
  RenderTarget rt;
  rt.SetTarget(&color, nullptr);
  rt.Render();
  for (const std::string& call : rs.Calls) EXPECT_NE(call, "RestoreRenderTarget");
  EXPECT_EQ(rs.Calls.back(), "SetViewport 0 0 0 0 0 1 1");
}

TEST_F(SceneRenderTest, TargetWithoutTextureChildRendersIntoTheCurrentTarget) {
  RenderTarget rt;
  rt.Clear = false;
  SurfaceMaterial owned;
  rt.LinkChild(&owned);
  rt.Render();
  EXPECT_EQ(rs.Calls, (Calls{"SetViewport 0 0 0 0 0 1 1", "SetMaterial FFFFFFFF FFFFFFFF FFFFFFFF 0 0",
                             "SetViewport 0 0 0 0 0 1 1"}));
  rt.children.clear();

  // A texture linked from elsewhere (not owned) is taken as the colour target.
  SNode owner;
  Texture linked;
  linked.SetName("linked");
  owner.LinkChild(&linked);
  RenderTarget second;
  // Pushed directly into the list, the texture keeps owner as its parent, where LinkChild would
  // have made it second's own. That difference is what GetLinkedChild looks for: it finds the
  // texture under second but returns null for owner.
  second.children.push_back(&linked);
  EXPECT_EQ(GetLinkedChild(&second, 0), &linked);
  EXPECT_EQ(GetLinkedChild(&owner, 0), nullptr);
  second.Render();
  EXPECT_EQ(second.ColorTexture, &linked);
  second.children.clear();
  owner.children.clear();
}

TEST_F(SceneRenderTest, LightsHandThemselvesToTheRenderSystem) {
  DirectionalLight a, b;
  a.Render();
  b.Render();
  // Neither index was set: both use device light 0.
  EXPECT_EQ(a.LightIndex, 0);
  EXPECT_EQ(b.LightIndex, 0);
  PointLight point;
  point.LightIndex = 2;
  point.Render();
  SpotLight spot;
  spot.LightIndex = 3;
  spot.Render();
  LightSource plain;
  SurfaceMaterial child;
  plain.LinkChild(&child);
  plain.Render();
  static_cast<ILight&>(plain).Apply();
  // The directional lights are logged with the index they had on arrival, -1, and come back
  // holding 0. A spot light makes two calls, first as a point light and then as a spot light. The
  // plain LightSource adds nothing, neither by Render nor by Apply, and its child is not rendered.
  EXPECT_EQ(rs.Calls, (Calls{"AddDirectionalLight -1", "AddDirectionalLight -1", "AddPointLight 2",
                             "AddPointLight 3", "AddSpotLight 3"}));
  plain.children.clear();
}

TEST_F(SceneRenderTest, GeometryDrawsUnderTheStackTopAndUploadsOnlyWhenItsCopyIsGone) {
  ResetWorldTMStack(nullptr);
  // A global switch, so it is set back to false right after the render to keep it from affecting
  // other tests.
  ComposeWorldTM = true;
  TransformNode place;
  place.LocalTM.setTranslation(Vector3D(5, 6, 7));
  Geometry g;
  g.SetName("cube");
  g.Mesh.createUnitCube(1.0f);
  place.LinkChild(&g);
  place.Render();
  ComposeWorldTM = false;

  const int32_t format = int32_t(g.Mesh.getVertexFormat());
  // The index data goes up before the vertex data, and both before the draw call is allocated.
  // Buffer ids 7 and 9 are the recorder's answers, while the format and counts are taken from the
  // mesh.
  const Calls expected = {"SetWorldTM 5 6 7",
                          "FindIB SharedStatic",
                          "FindVB SharedStatic",
                          "SetVB 7 " + std::to_string(format) + " 0 1",
                          "AppendIB 9 " + std::to_string(g.Mesh.getNInd()),
                          "UnlockIB 9",
                          "AppendVB 7 " + std::to_string(g.Mesh.getNVert()),
                          "UnlockVB 7",
                          "AllocDrawCall",
                          "ResetWorldTM"};
  EXPECT_EQ(rs.Calls, expected);
  ASSERT_EQ(rs.Draws.size(), 1u);
  const DrawCall& dc = rs.Draws[0];
  EXPECT_EQ(dc.shader, 3);
  EXPECT_EQ(dc.textures[0], 10);
  EXPECT_EQ(dc.textures[1], 11);
  EXPECT_EQ(dc.textures[2], -1);
  EXPECT_EQ(dc.vertexBuffer, 7);
  EXPECT_EQ(dc.firstVertex, 200);
  EXPECT_EQ(dc.indexBuffer, 9);
  EXPECT_EQ(dc.startIndex, 100);
  EXPECT_EQ(dc.vertexCount, g.Mesh.getNVert());
  EXPECT_EQ(dc.indexCount, g.Mesh.getNInd());
  EXPECT_EQ(dc.primitiveType, int32_t(g.Mesh.getPriType()));
  EXPECT_TRUE(dc.hasWorld);
  EXPECT_TRUE(dc.callerFlag);
  // Translation sits in the fourth row, so m[3][1] is the y of (5, 6, 7).
  EXPECT_EQ(dc.world.m[3][1], 6.0f);
  EXPECT_STREQ(dc.label, "cube");
  EXPECT_EQ(g.IBStamp, 5);
  EXPECT_EQ(g.VBStamp, 6);

  // With its copies still valid, the next frame draws without uploading.
  rs.Calls.clear();
  // Makes the recorder report the uploaded copies as still present. The find, append and unlock
  // calls then disappear, and with the stack reset and place left out the world translation is 0 0
  // 0.
  rs.StampsValid = true;
  ResetWorldTMStack(nullptr);
  g.Render();
  EXPECT_EQ(rs.Calls, (Calls{"SetWorldTM 0 0 0", "SetVB 7 " + std::to_string(format) + " 0 1", "AllocDrawCall",
                             "ResetWorldTM"}));
  place.children.clear();
}

TEST_F(SceneRenderTest, StaticMeshesAreNumberedByTwos) {
  // The counter is static and shared by the whole process, so it must start from 0 for the names
  // to be predictable. Each mesh moves it on by two, giving 01 and then 03. The sizes are 4
  // vertices x 32 bytes = 128 and 6 indices x 2 bytes = 12.
  StaticMesh::s_Counter = 0;
  StaticMesh first, second;
  first.Create(4, 6, VertexFormat::VertexN);
  second.Create(4, 6, VertexFormat::VertexN);
  EXPECT_EQ(rs.Calls, (Calls{"CreateVB StaticMeshVB01 128 4", "CreateIB StaticMeshIB01 12 0",
                             "CreateVB StaticMeshVB03 128 4", "CreateIB StaticMeshIB03 12 0"}));
}
