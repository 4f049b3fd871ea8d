// The renderer base (shader choice, textures, flags, the draw-state sequence, ScaleAlpha) and the member
// declarations of the particle classes (lists, read-only members, the XML child readers).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ParticleTestSupport.h"
#include "engine_base/kStream.h"
#include "engine_base/kXMLParser.h"
#include "particles/PInitializers.h"
#include "particles/PTrigger.h"
#include "particles/ParticleMembers.h"

using particle_test::ManagerScope;

namespace {

// Checks the state a renderer sets up before drawing and the member lists through which particle
// objects are read and written as text. Expose fills a PropertyMap, whose members are then found
// by name and given the object to work on; MemberNames takes the same path and returns the names
// in list order, with the map's class name on request. Where drawing matters, ManagerScope
// supplies a recording render system that hands out shader and texture ids and keeps its calls as
// strings, so a test can compare their exact order.
std::vector<std::string> MemberNames(IReflected* object, std::string* className = nullptr) {
  PropertyMap map;
  object->Expose(&map);
  if (className) *className = map.className;
  std::vector<std::string> names;
  for (ClassMember* m : map.members) names.push_back(m->name);
  return names;
}

}  // namespace

TEST(RendererBase, ShadersAreLookedUpOnceInOrderAndChosenByBlendAndIntensity) {
  // Stands before the renderer because building the renderer already looks up the shaders, and
  // those lookups must land in this scope's render system.
  ManagerScope s;
  PRenderer r;
  // The constructor alone asks for all six names: the three additive ones first, then the three
  // multiplicative ones, each group from normal to four times.
  EXPECT_EQ(s.rs.ShaderNames,
            (std::vector<std::string>{"ps_Add", "ps_Add2x", "ps_Add4x", "ps_Mod", "ps_Mod2x", "ps_Mod4x"}));
  EXPECT_EQ(r.BlendMode, EffectBlendMode::Multiplicative);
  EXPECT_EQ(r.Intensity, EffectIntensity::Normal);
  EXPECT_EQ(r.PixelShader, s.rs.ShaderId("ps_Mod"));

  PropertyMap map;
  r.Expose(&map);
  // Each row is the text written to both members and the shader expected afterwards. The last row
  // writes "5", which lies past the last intensity; the write succeeds and the strongest shader is
  // chosen.
  struct Case {
    const char* blend;
    const char* intensity;
    const char* shader;
  } cases[] = {
      {"Additive", "Normal", "ps_Add"},    {"Additive", "Intense", "ps_Add2x"},
      {"Additive", "SuperIntense", "ps_Add4x"}, {"Multiplicative", "Intense", "ps_Mod2x"},
      {"Multiplicative", "SuperIntense", "ps_Mod4x"}, {"Multiplicative", "5", "ps_Mod4x"},
  };
  for (const Case& c : cases) {
    // Both values go in through their members, and the shader is compared only after the second
    // write, because in between the new blend mode is paired with the intensity of the row before.
    ASSERT_TRUE(map.FindMember("BlendMode")->FromString(&r, c.blend));
    ASSERT_TRUE(map.FindMember("Intensity")->FromString(&r, c.intensity));
    EXPECT_EQ(r.PixelShader, s.rs.ShaderId(c.shader)) << c.blend << " " << c.intensity;
  }
  EXPECT_EQ(s.rs.ShaderNames.size(), 6u) << "no further lookups";
}

TEST(RendererBase, BlendModeStepsWithoutWrapping) {
  PRenderer r;
  PropertyMap map;
  r.Expose(&map);
  ClassMember* blend = map.FindMember("BlendMode");
  // The default, Multiplicative, is the last value, so a step up returns false and leaves it
  // alone. One step down reaches Additive, the first value, where the next step down is refused
  // too.
  EXPECT_FALSE(blend->Increment(&r));
  EXPECT_EQ(r.BlendMode, EffectBlendMode::Multiplicative);
  EXPECT_TRUE(blend->Decrement(&r));
  EXPECT_EQ(r.BlendMode, EffectBlendMode::Additive);
  EXPECT_FALSE(blend->Decrement(&r));
}

TEST(RendererBase, FlagPropertiesAndTheFilterBitInverted) {
  PRenderer r;
  PropertyMap map;
  r.Expose(&map);
  char text[16];
  // The stored bit means no filtering, so the member shows its opposite: with the bit clear it
  // reads "true", and writing "false" sets the bit.
  ASSERT_TRUE(map.FindMember("FilterTexture")->ToString(&r, text, sizeof text));
  EXPECT_STREQ(text, "true");
  EXPECT_EQ(r.RenderFlags, RENDER_Z_TEST);
  ASSERT_TRUE(map.FindMember("FilterTexture")->FromString(&r, "false"));
  EXPECT_EQ(r.RenderFlags, RENDER_Z_TEST | RENDER_NO_FILTERING);
  // The loop starts from the flags left by the write above, so DoZTest begins set and the others
  // clear.
  struct Case {
    const char* name;
    uint32_t bit;
  } cases[] = {{"DoZTest", RENDER_Z_TEST},   {"DoZWrite", RENDER_Z_WRITE},   {"Dither", RENDER_DITHER},
               {"HeadMoveDir", RENDER_HEAD_MOVE_DIR}, {"NullLayer", RENDER_NULL_LAYER}};
  for (const Case& c : cases) {
    ClassMember* m = map.FindMember(c.name);
    ASSERT_TRUE(m) << c.name;
    // The old state is read first because the toggle must turn DoZTest off but the others on;
    // comparing with a constant would fail for one of them.
    const bool was = r.HasRenderFlag(c.bit);
    ASSERT_TRUE(m->Increment(&r)) << "the toggle";
    EXPECT_NE(r.HasRenderFlag(c.bit), was) << c.name;
  }
  // Compares the whole list, so a member that is added, dropped or moved makes this fail.
  EXPECT_EQ(MemberNames(&r), (std::vector<std::string>{"Invisible", "DrawGizmo", "Pixels", "Texture", "Pixels2",
                                                       "Texture2", "BlendMode", "Intensity", "DoZTest", "DoZWrite",
                                                       "Dither", "FilterTexture", "HeadMoveDir", "NullLayer", "ZBias",
                                                       "Tint"}));
}

TEST(RendererBase, TexturesKeepTheFileNameAndAnEmptySecondReadsAsGrey) {
  ManagerScope s;
  PRenderer r;
  // Only the part after the last backslash is kept, and the texture id is looked up under that
  // bare name.
  r.SetTextureFile("Effects\\fire\\spark.tga");
  EXPECT_EQ(r.Texture, "spark.tga");
  EXPECT_EQ(r.TextureID, s.rs.GetTextureID("spark.tga"));

  PRenderer written;
  // Writes an empty second name, to see what reading makes of it.
  written.Texture2 = "";
  MemOutStream out(1 << 12);
  written.Serialize(out);
  std::vector<unsigned char> record = {0, 0, 0, 0};
  // The bytes written lie in a buffer that is static to MemOutStream, so they are copied into the
  // record, behind its four zero bytes, and only as many as this stream wrote.
  record.insert(record.end(), MemOutStream::s_pBuf, MemOutStream::s_pBuf + out.GetTotalBytesWritten());
  PRenderer read;
  MemInStream in(record.data(), int32_t(record.size()));
  ASSERT_TRUE(read.Unserialize(in));
  EXPECT_EQ(read.Texture2, "grey2x2.dds");
  EXPECT_EQ(read.Texture2ID, -1) << "not resolved on reading";

  EmitterInstance i;
  PConstEmitter e;
  i.Emitter = &e;
  // The name now says grey, but the id is still -1, so drawing binds the white texture on stage 1.
  read.PrepareDrawState(i);
  const std::string white = "BindTexture " + std::to_string(s.rs.GetTextureID("white.tga")) + " 1";
  EXPECT_NE(std::find(s.rs.Calls.begin(), s.rs.Calls.end(), white), s.rs.Calls.end());
  PropertyMap map;
  read.Expose(&map);
  // Writing the very name the member already holds still resolves its id, and the next drawing
  // binds grey instead of white.
  ASSERT_TRUE(map.FindMember("Texture2")->FromString(&read, "grey2x2.dds"));
  // Without this the search below would also run over the calls of the first drawing.
  s.rs.Calls.clear();
  read.PrepareDrawState(i);
  const std::string grey = "BindTexture " + std::to_string(s.rs.GetTextureID("grey2x2.dds")) + " 1";
  EXPECT_NE(std::find(s.rs.Calls.begin(), s.rs.Calls.end(), grey), s.rs.Calls.end());
}

TEST(RendererBase, DrawStateSequence) {
  ManagerScope s;
  PConstEmitter e;
  EmitterInstance i;
  i.Emitter = &e;
  PRenderer r;
  r.SetTextureFile("p.tga");
  const int texture = r.TextureID, white = s.rs.GetTextureID("white.tga");
  const int mod = s.rs.ShaderId("ps_Mod");
  // Flags, highlight and the full list of calls expected. With only the depth test set, no depth
  // call is made at all; the second row drops the test and adds writing, which gives "EnableZWrite
  // 1" and "EnableZ 0". Dithering is set in every row, on or off, and filtering is turned off
  // before the textures are bound. In the highlighted row the second SetShader follows the normal
  // one and so replaces it.
  struct Case {
    uint32_t flags;
    bool highlight;
    std::vector<std::string> calls;
  } cases[] = {
      {RENDER_Z_TEST, false,
       {"SetShader " + std::to_string(mod) + " 0", "BindTexture " + std::to_string(texture) + " 0",
        "BindTexture " + std::to_string(white) + " 1", "EnableDither 0"}},
      {RENDER_Z_WRITE | RENDER_DITHER | RENDER_NO_FILTERING, false,
       {"SetShader " + std::to_string(mod) + " 0", "EnableTextureFiltering 0",
        "BindTexture " + std::to_string(texture) + " 0", "BindTexture " + std::to_string(white) + " 1",
        "EnableZWrite 1", "EnableZ 0", "EnableDither 1"}},
      {RENDER_Z_TEST, true,
       {"SetShader " + std::to_string(mod) + " 0", "SetShader 106 0", "BindTexture " + std::to_string(texture) + " 0",
        "BindTexture " + std::to_string(white) + " 1", "EnableDither 0"}},
  };
  r.PrepareDrawState(i);  // the lookups of the first drawing
  for (const Case& c : cases) {
    r.RenderFlags = c.flags;
    // The highlight needs both the manager's switch and a selected emitter, so the two are set
    // together.
    s.manager->SetHighlightSelected(c.highlight);
    e.Selected = c.highlight;
    s.rs.Calls.clear();
    r.PrepareDrawState(i);
    EXPECT_EQ(s.rs.Calls, c.calls) << c.flags;
  }
  EXPECT_EQ(s.rs.ShaderId("ps_selected"), 106) << "looked up at the first highlight";
}

TEST(RendererBase, HighlightReachesRenderersBelowASelectedEmitter) {
  ManagerScope s;
  s.manager->SetHighlightSelected(true);
  PConstEmitter top;
  auto* sub = particle_test::Child<PConstEmitter>(&top);
  // The renderer sits two levels below the emitter that gets selected, so the lookup has to climb
  // past the unselected one in between.
  auto* renderer = particle_test::Child<PRenderer>(sub);
  // The manager's switch is on, but nothing above the renderer is selected yet, so there is no
  // shader and the answer is -1.
  EXPECT_EQ(GetHighlightShader(renderer), -1);
  top.Selected = true;
  const int32_t shader = GetHighlightShader(renderer);
  EXPECT_EQ(shader, s.rs.ShaderId("ps_selected"));
  EXPECT_NE(shader, -1);
  // With the switch off the answer is -1 again, although the top emitter stays selected.
  s.manager->SetHighlightSelected(false);
  EXPECT_EQ(GetHighlightShader(renderer), -1);
}

TEST(RendererBase, ScaleAlphaTruncatesAndHoldsAt255) {
  // Only the top byte changes: 0x80 is 128, half of it 64 or 0x40, and the other three bytes pass
  // through. Fractions are cut, so 3 times 0.5 gives 1, and 255 times 2 is held at 255. A negative
  // factor ends at 255 as well, not at 0.
  struct Case {
    uint32_t colour;
    float factor;
    uint32_t expected;
  } cases[] = {
      {0x80FF0000, 0.5f, 0x40FF0000}, {0xFFFFFFFF, 2.0f, 0xFFFFFFFF}, {0x7F123456, 1.0f, 0x7F123456},
      {0x03000001, 0.5f, 0x01000001}, {0x80FFFFFF, 0.0f, 0x00FFFFFF}, {0x80FFFFFF, -1.0f, 0xFFFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(ScaleAlpha(c.colour, c.factor), c.expected) << std::hex << c.colour;
}

TEST(RendererBase, QuadsFillTheMeshAsAQuadList) {
  PRenderer r;
  EXPECT_TRUE(r.Mesh.isQuadList());
  EXPECT_EQ(r.Mesh.getMaxVert(), PRenderer::kMeshVertices);
  // A quad takes four vertices and counts as two primitives, so a quarter of kMeshVertices in
  // quads fills the mesh and gives half of kMeshVertices in primitives.
  for (int i = 0; i < PRenderer::kMeshVertices / 4; ++i)
    ASSERT_TRUE(r.AddQuad(Vector3D(), Vector3D(), Vector3D(), Vector3D(), Rct::unit, Rct::unit, 0));
  EXPECT_EQ(r.Mesh.getNPri(), PRenderer::kMeshVertices / 2);
  EXPECT_FALSE(r.AddQuad(Vector3D(), Vector3D(), Vector3D(), Vector3D(), Rct::unit, Rct::unit, 0)) << "full";
  // A full mesh refuses further quads until it is cleared, which brings the vertex count back to
  // zero.
  r.ClearMesh();
  EXPECT_EQ(r.Mesh.getNVert(), 0);
}

// ---- Member declarations ----

TEST(ParticleMembers, ListsFollowTheirBase) {
  struct Case {
    IReflected* object;
    const char* className;
    std::vector<std::string> names;
  };
  PConstEmitter constant;
  PModularEmitter modular;
  POnBirth birth;
  POnTimer timer;
  PColorInit colour;
  PFrameInit frame;
  const std::vector<std::string> emitter = {"Type",        "Name",        "Invisible",  "StartTime", "TotalTime",
                                            "WarmupTime",  "RandomWarmup", "Looped",    "AutoUpdate", "PlayForever",
                                            "WorldSpace",  "TimeToLive",  "+/- TimeToLive", "Selected"};
  // PConstEmitter lists what the emitter list holds and puts its own Rate at the end.
  std::vector<std::string> withRate = emitter;
  withRate.push_back("Rate");
  // The class name is the one the map carries after Expose, not always the object's own: POnBirth
  // shows the trigger's members under the name PTrigger, while POnTimer adds Time and appears
  // under its own name. PModularEmitter has a shorter list than the other emitter, without Type,
  // the lifetime members or Selected.
  const Case cases[] = {
      {&constant, "PConstEmitter", withRate},
      {&modular, "PModularEmitter",
       {"Name", "Invisible", "StartTime", "TotalTime", "WarmupTime", "RandomWarmup", "Looped", "AutoUpdate",
        "PlayForever", "WorldSpace"}},
      {&birth, "PTrigger", {"Invisible", "DrawGizmo", "Action", "Damping", "Timeout"}},
      {&timer, "POnTimer", {"Invisible", "DrawGizmo", "Action", "Damping", "Timeout", "Time"}},
      {&colour, "PColorInit", {"Invisible", "DrawGizmo", "Color", "dRed", "dGreen", "dBlue", "dAlpha"}},
      {&frame, "PFrameInit", {"Invisible", "DrawGizmo", "Columns", "Rows", "SecondChannel", "SequentialInit"}},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(MemberNames(c.object, &name), c.names) << c.className;
    EXPECT_EQ(name, c.className);
  }
}

TEST(ParticleMembers, ReadOnlyMembersRefuseWrites) {
  ManagerScope s;
  PRampEmitter ramp;
  PConstEmitter constant;
  PColorRampInit colourRamp;
  struct Case {
    IReflected* object;
    const char* member;
  } cases[] = {{&ramp, "NumKeys"},       {&constant, "Type"},        {&colourRamp, "NumKeys"},
               {s.manager.get(), "NumEmitterInst"}, {s.manager.get(), "PoolSize"}, {s.manager.get(), "NumParticles"},
               {s.manager.get(), "LastFreed"}};
  for (const Case& c : cases) {
    PropertyMap map;
    c.object->Expose(&map);
    ClassMember* m = map.FindMember(c.member);
    ASSERT_TRUE(m) << c.member;
    char before[64], after[64];
    ASSERT_TRUE(m->ToString(c.object, before, sizeof before)) << c.member;
    // A refusal has two parts: the write returns false, and the text read afterwards equals the
    // text read before.
    EXPECT_FALSE(m->FromString(c.object, "7")) << c.member;
    ASSERT_TRUE(m->ToString(c.object, after, sizeof after));
    EXPECT_STREQ(before, after) << c.member;
  }
  PropertyMap map;
  s.manager->Expose(&map);
  char text[32];
  ASSERT_TRUE(map.FindMember("PoolSize")->ToString(s.manager.get(), text, sizeof text));
  EXPECT_STREQ(text, "2883584") << "16384 records of 176 bytes";
}

TEST(ParticleMembers, RampPropertiesUseTheRampTextForms) {
  PColorRampInit c;
  PropertyMap map;
  c.Expose(&map);
  ClassMember* ramp = map.FindMember("Ramp");
  ASSERT_TRUE(ramp);
  EXPECT_EQ(ramp->typeName, "ColorRamp");
  // Each key is a brace pair of a time and a colour in eight hex digits, and the pairs are
  // separated by commas. Three pairs give a count of 3, which the read-only NumKeys then shows.
  ASSERT_TRUE(ramp->FromString(&c, "{0.000000,FFFF0000},{0.500000,FF00FF00},{1.000000,FF0000FF}"));
  EXPECT_EQ(c.Ramp.Count, 3);
  char text[256];
  ASSERT_TRUE(map.FindMember("NumKeys")->ToString(&c, text, sizeof text));
  EXPECT_STREQ(text, "3");
}

TEST(ParticleMembers, XmlChildReaders) {
  XMLElement root("<E><F>2.5</F><Empty></Empty><Bad>abc</Bad><I>42</I><B1>TRUE</B1><B2>1</B2><B3>false</B3>"
                  "<V>1 2 3</V><V2>1 2</V2></E>");
  // Starts at a value that isn't in the XML, so a successful read is visible. An empty element
  // counts as a success and gives 0.
  float f = -1;
  EXPECT_TRUE(ReadFloatChild(&root, "F", f));
  EXPECT_EQ(f, 2.5f);
  EXPECT_TRUE(ReadFloatChild(&root, "Empty", f));
  EXPECT_EQ(f, 0.0f);
  // Set to 9 so that the two failing reads, of text that is no number and of an absent element,
  // can be seen to leave the variable alone.
  f = 9;
  EXPECT_FALSE(ReadFloatChild(&root, "Bad", f));
  EXPECT_FALSE(ReadFloatChild(&root, "Missing", f));
  EXPECT_EQ(f, 9.0f);
  int32_t i = 0;
  EXPECT_TRUE(ReadIntChild(&root, "I", i));
  EXPECT_EQ(i, 42);
  EXPECT_FALSE(ReadIntChild(&root, "Bad", i));
  bool b = false;
  // The word is matched without regard to case.
  EXPECT_TRUE(ReadBoolChild(&root, "B1", b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(ReadBoolChild(&root, "B2", b)) << "\"1\" is no bool";
  // The refused "1" has left the earlier true in place.
  EXPECT_TRUE(b);
  EXPECT_TRUE(ReadBoolChild(&root, "B3", b));
  EXPECT_FALSE(b);
  Vector3D v;
  EXPECT_TRUE(ReadVec3Child(&root, "V", v));
  EXPECT_TRUE(v.isEqual(Vector3D(1, 2, 3), 1e-6f));
  // All three numbers are needed, so two are refused.
  EXPECT_FALSE(ReadVec3Child(&root, "V2", v));
}
