// Effect shaders of the render system: files through the resource manager, the engine parameters by exact
// name (matrices transposed), compile errors in the log, includes that are missing or edited, real answers
// from Begin and the passes, and the shipped effects: each compiles, and the immediate-drawing ones draw.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/EngineLogCapture.h"
#include "engine_base/kResourceManager.h"
#include "render_dx9/d3dShaderFX.h"
#include "math/Matrix4D.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/Window.h"
#include "support/GlDevice.h"
#include "support/NullRenderSystem.h"
#include "support/TestSupport.h"

namespace {

// The fixture gives ShaderFX the address of CurrentTestDevice, a free function, so the device it
// returns has to live outside the fixture object. SetUp fills it and TearDown clears it.
IDirect3DDevice9* TestDevice = nullptr;
IDirect3DDevice9* CurrentTestDevice() { return TestDevice; }

// The state the engine parameters read.
class StateRenderSystem : public NullRenderSystem {
 public:
  Matrix4D TextureTM[8];
  // Packed as alpha, red, green, blue from the high byte down; the default is opaque white.
  uint32_t TextureFactor = 0xFFFFFFFF;
  int ColorConst = 0;
  float ShaderConst[4] = {0, 0, 0, 0};
  float FogDensity = 0;
  bool TimeFixed = false;
  float Time = 0;

  StateRenderSystem() {
    // Start every stage at identity, so a test that changes one stage knows what the others hold.
    for (Matrix4D& m : TextureTM) m = Matrix4D::identity;
  }
  const Matrix4D& GetTextureTM(int stage) override { return TextureTM[stage]; }
  uint32_t GetTextureFactor() override { return TextureFactor; }
  int GetColorConst() override { return ColorConst; }
  float GetShaderConst(int index) override { return ShaderConst[index]; }
  // The value that the effect parameter "FogDensity" is expected to receive.
  float GetFloatParam134() override { return FogDensity; }
  // Writes the time only when it is fixed. On false the output stays as it was, and the shader has
  // to use its own clock instead.
  bool GetFloatOverride163(float* out) override {
    if (TimeFixed && out) *out = Time;
    return TimeFixed;
  }
};

// A scene with at most one light node, "GameLight", known by the handle 7. Clearing present makes
// both the lookup and the colours fail, as if the node had been removed.
class FakeLights : public ISceneLightLookup {
 public:
  bool present = true;
  uint32_t ambient = 0, diffuse = 0, specular = 0;
  int32_t FindNode(const char* name) override { return present && std::strcmp(name, "GameLight") == 0 ? 7 : -1; }
  bool GetLightColors(int32_t handle, uint32_t* a, uint32_t* d, uint32_t* s) override {
    // The handle alone is not enough: one obtained before present was cleared gets no colours
    // either, and the three outputs are left unwritten.
    if (!present || handle != 7) return false;
    *a = ambient;
    *d = diffuse;
    *s = specular;
    return true;
  }
};

// A resource manager of the test's own, rooted at `root`, with the "Shaders" folder registered.
class ScopedResources {
 public:
  // Members are built in declaration order, so the change of folder comes before the manager is
  // constructed, and previous_ takes the old IRM before the body replaces it.
  explicit ScopedResources(const std::string& root) : into_(root), previous_(IRM) {
    IRM = &manager_;
    manager_.RegisterPath("Shaders", "Shaders", 1);
  }
  // The body runs before the members are destroyed, so IRM has stopped pointing at manager_ by the
  // time the manager goes. Tests declare this object before their shaders, which are therefore
  // destroyed while IRM is still the test's manager.
  ~ScopedResources() { IRM = previous_; }
  ResourceManager& Manager() { return manager_; }

 private:
  testing_support::ChangeDir into_;
  ResourceManager manager_;
  IResourceManager* previous_;
};

// The shipped effects are read straight from the source tree, whose path is fixed when the tests
// are compiled.
std::string DataFolder() {
  return (std::filesystem::path(MORVANE_SOURCE_DIR) / "data").string();
}

using testing_support::NearColour;

// Counts matching lines, not occurrences: a line holding the text twice counts once. The count is
// written even when it is zero.
bool LogHas(const engine_test::LogCapture& log, const std::string& text, int* count = nullptr) {
  int n = 0;
  for (const std::string& line : log.Lines())
    if (line.find(text) != std::string::npos) ++n;
  if (count) *count = n;
  return n > 0;
}

class ShaderFXTest : public testing_support::GlDeviceTest {
 protected:
  ShaderFXTest() : GlDeviceTest("ShaderFXTest", "shaders") {}

  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so it has to be checked
    // here before the device is used.
    if (HasFatalFailure()) return;
    TestDevice = device;
    // Both globals are remembered before they are replaced, so that TearDown can put them back for
    // whatever runs next in the process.
    previousSource = ShaderFX::SetDeviceSource(&CurrentTestDevice);
    previousIRS = IRS;
    IRS = &renderSystem;
  }

  void TearDown() override {
    // IRS points at a member of this fixture, so it must be put back before the fixture is
    // destroyed.
    IRS = previousIRS;
    ShaderFX::SetDeviceSource(previousSource);
    TestDevice = nullptr;
    GlDeviceTest::TearDown();  // every shader let go of its effect: the device's release is its last
  }

  StateRenderSystem renderSystem;
  IRenderSystem* previousIRS = nullptr;
  ShaderFX::DeviceSource previousSource = nullptr;
};

// The engine parameters next to others: an odd letter case, a custom one.
const char* const kEngineEffect = R"(
mat4 WorldViewProjTM;
mat4 worldtm;
vec4 LightPos = {1, 2, 3, 4};
float Time;
float FogDensity;
vec4 TFactor;
vec4 ViewPos;
float FarPlane;
float NearPlane;
float ShaderConst2;
vec4 ColorConst;
mat4 TextureTM1;
vec4 LightDiffuse;
vec4 LightAmbient;
vec4 MaterialSpecular;
float Custom = 5;
technique Main { pass P0 { } pass P1 { } }
)";

Matrix4D Transposed(const Matrix4D& m) {
  Matrix4D t;
  t.transpose(m);
  return t;
}

// Compares bits, with no tolerance: two products that round differently, or 0 and -0, count as
// different. Expected matrices therefore have to be multiplied in the same order as the shader's.
bool SameMatrix(const Matrix4D& a, const Matrix4D& b) { return std::memcmp(a.m, b.m, sizeof(a.m)) == 0; }

TEST_F(ShaderFXTest, EngineParametersAreBoundByExactNameAndMatricesSetTransposed) {
  testing_support::ScratchDir dir;
  dir.Write("Shaders/engine.fx", kEngineEffect);
  ScopedResources resources(dir.path());
  ShaderFX shader(device);
  ASSERT_TRUE(shader.Load("Shaders\\engine.fx"));

  // Parameters are numbered in the order the effect declares them. The bare indices further down
  // refer to this list, so a change to the effect text shifts them.
  const char* const order[] = {"WorldViewProjTM", "worldtm",   "LightPos",     "Time",         "FogDensity",
                               "TFactor",         "ViewPos",   "FarPlane",     "NearPlane",    "ShaderConst2",
                               "ColorConst",      "TextureTM1", "LightDiffuse", "LightAmbient", "MaterialSpecular",
                               "Custom"};
  ASSERT_EQ(shader.GetNumParams(), 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_STREQ(shader.GetParamName(i), order[i]);
    // Two of the sixteen are not the engine's: "worldtm", whose letter case differs from the
    // engine's name, and "Custom".
    bool engine = i != 1 && i != 15;
    EXPECT_EQ(shader.GetParamFlag(i), engine) << order[i];
  }
  EXPECT_TRUE(shader.GetParamFlag(16));  // out of range
  EXPECT_EQ(shader.FindParam("worldtm"), 1);
  // The lookup by name is case-sensitive too; the effect declares "worldtm" and nothing called
  // "WorldTM".
  EXPECT_EQ(shader.FindParam("WorldTM"), -1);
  ASSERT_EQ(shader.GetNumTechniques(), 1);
  EXPECT_STREQ(shader.GetTechniqueName(0), "Main");
  EXPECT_EQ(shader.GetNumPasses(0), 2);
  EXPECT_TRUE(shader.IsTechniqueValid(0));
  EXPECT_FALSE(shader.IsTechniqueValid(1));

  // Translations sit in the last row, here (4, 5, 6), so a point is a row vector on the left and
  // the product runs world, view, projection.
  Matrix4D world(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1);
  Matrix4D view(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1);
  // A perspective projection with near 0.5 and far 100.
  float n = 0.5f, f = 100.0f;
  // Both planes can be worked out from this matrix. With a = 100 / 99.5 = 1.005025 and b = -0.5 *
  // a = -0.502513, near is -b / a = 0.5 and far is b / (1 - a) = 100.
  Matrix4D proj(1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, f / (f - n), 1, 0, 0, -n * f / (f - n), 0);
  renderSystem.World = world;
  renderSystem.View = view;
  renderSystem.Projection = proj;
  // The digit at the end of the parameter's name is the stage, so "TextureTM1" reads entry 1.
  // "ShaderConst2" picks its constant the same way.
  renderSystem.TextureTM[1] = Matrix4D(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  // Alpha 0x80 = 128, red 0xFF = 255, green 0x40 = 64, blue 0. The four different bytes reveal a
  // swapped channel.
  renderSystem.TextureFactor = 0x80FF4000;
  renderSystem.ColorConst = static_cast<int>(0xFF0080FFu);
  renderSystem.ShaderConst[2] = 0.75f;
  renderSystem.FogDensity = 0.003f;
  renderSystem.TimeFixed = true;
  renderSystem.Time = 12.5f;
  // False sets all engine parameters; true, used further down, sets the transforms alone.
  shader.ParseParameters(false);

  Matrix4D wv, wvp, got;
  wv.mul(world, view);
  // World times view comes first and the projection last. The comparison is exact, so another
  // grouping could fail through rounding alone.
  wvp.mul(wv, proj);
  ASSERT_TRUE(shader.GetMatrix(0, &got));
  EXPECT_TRUE(SameMatrix(got, Transposed(wvp)));
  ASSERT_TRUE(shader.GetMatrix(11, &got));
  EXPECT_TRUE(SameMatrix(got, Transposed(renderSystem.TextureTM[1])));
  ASSERT_TRUE(shader.GetMatrix(1, &got));
  EXPECT_TRUE(SameMatrix(got, Matrix4D::null));  // "worldtm" is not the engine's

  float v[4];
  ASSERT_TRUE(shader.GetVector(2, v));  // LightPos: recognised, never set
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[3], 4.0f);
  float x = 0;
  ASSERT_TRUE(shader.GetFloat(3, &x));
  EXPECT_EQ(x, 12.5f);
  ASSERT_TRUE(shader.GetFloat(4, &x));
  EXPECT_EQ(x, 0.003f);
  ASSERT_TRUE(shader.GetVector(5, v));  // TFactor as r, g, b, a
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_FLOAT_EQ(v[1], 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(v[2], 0.0f);
  EXPECT_FLOAT_EQ(v[3], 128.0f / 255.0f);
  ASSERT_TRUE(shader.GetVector(6, v));  // the camera sits where the inverse view puts the origin
  Matrix4D inv;
  // For this view the camera is at (2, -1, 3): the rotation takes that point to (1, 2, 3), and the
  // translation (-1, -2, -3) brings it to the origin.
  inv.inverse(view);
  EXPECT_FLOAT_EQ(v[0], inv.m[3][0]);
  EXPECT_FLOAT_EQ(v[1], inv.m[3][1]);
  EXPECT_FLOAT_EQ(v[2], inv.m[3][2]);
  EXPECT_EQ(v[3], 1.0f);
  ASSERT_TRUE(shader.GetFloat(7, &x));
  // The test supplies a projection and no planes. Far depends on 1 - 1.005025, a difference of
  // nearly equal floats that loses digits, hence a wider tolerance than for near.
  EXPECT_NEAR(x, f, 1e-3);
  ASSERT_TRUE(shader.GetFloat(8, &x));
  EXPECT_NEAR(x, n, 1e-5);
  ASSERT_TRUE(shader.GetFloat(9, &x));
  EXPECT_EQ(x, 0.75f);
  ASSERT_TRUE(shader.GetVector(10, v));
  // 0xFF0080FF has red 0 and blue 255, so the first component is 0 and the third is 1.
  EXPECT_FLOAT_EQ(v[0], 0.0f);
  EXPECT_FLOAT_EQ(v[2], 1.0f);
  ASSERT_TRUE(shader.GetVector(12, v));  // no scene light: the default colours
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  ASSERT_TRUE(shader.GetVector(13, v));
  EXPECT_FLOAT_EQ(v[0], 64.0f / 255.0f);
  ASSERT_TRUE(shader.GetFloat(15, &x));
  // The value comes from the effect's own text: the engine leaves parameters it does not know
  // alone.
  EXPECT_EQ(x, 5.0f);

  // Transforms only: the matrices follow, the time and the colours keep their values.
  renderSystem.World = Matrix4D::identity;
  // The time and the factor change as well, so that a wrong write would show: the time would read
  // 99 and the factor's green 1 instead of 64/255.
  renderSystem.Time = 99.0f;
  renderSystem.TextureFactor = 0xFFFFFFFF;
  shader.ParseParameters(true);
  // The world matrix is now identity, so it drops out of the expected product.
  wvp.mul(view, proj);
  ASSERT_TRUE(shader.GetMatrix(0, &got));
  EXPECT_TRUE(SameMatrix(got, Transposed(wvp)));
  ASSERT_TRUE(shader.GetFloat(3, &x));
  EXPECT_EQ(x, 12.5f);
  ASSERT_TRUE(shader.GetVector(5, v));
  EXPECT_FLOAT_EQ(v[1], 64.0f / 255.0f);

  // Without a fixed time the shader clock runs from start-up.
  renderSystem.TimeFixed = false;
  shader.ParseParameters(false);
  ASSERT_TRUE(shader.GetFloat(3, &x));
  EXPECT_GE(x, 0.0f);
  // The render system still holds 99, so this shows that the value is ignored once the time is no
  // longer fixed.
  EXPECT_NE(x, 99.0f);
}

TEST_F(ShaderFXTest, LightColoursComeFromGameLightOrTheDefaults) {
  testing_support::ScratchDir dir;
  dir.Write("Shaders/light.fx", kEngineEffect);
  ScopedResources resources(dir.path());
  ShaderFX shader(device);
  ASSERT_TRUE(shader.Load("Shaders\\light.fx"));

  FakeLights lights;
  // Each colour has a channel that is easy to tell apart: ambient red 0x10 = 16, diffuse green
  // 0x80 = 128 with blue 0, specular alpha 0x80 = 128.
  lights.ambient = 0xFF102030;
  lights.diffuse = 0xFFFF8000;
  lights.specular = 0x80FFFFFF;
  ISceneLightLookup* previous = SetSceneLightLookup(&lights);
  shader.ParseParameters(false);
  float v[4];
  ASSERT_TRUE(shader.GetVector(12, v));  // LightDiffuse
  EXPECT_FLOAT_EQ(v[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(v[2], 0.0f);
  ASSERT_TRUE(shader.GetVector(13, v));  // LightAmbient
  EXPECT_FLOAT_EQ(v[0], 16.0f / 255.0f);
  ASSERT_TRUE(shader.GetVector(14, v));  // MaterialSpecular: the light's specular
  EXPECT_FLOAT_EQ(v[3], 128.0f / 255.0f);

  // The node goes away: the defaults, no crash.
  lights.present = false;
  shader.ParseParameters(false);
  ASSERT_TRUE(shader.GetVector(12, v));
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[2], 1.0f);
  ASSERT_TRUE(shader.GetVector(13, v));
  EXPECT_FLOAT_EQ(v[0], 64.0f / 255.0f);
  // The fake lights are a local object, so the lookup must stop pointing at them before the test
  // returns.
  SetSceneLightLookup(previous);
}

TEST_F(ShaderFXTest, ACompileErrorIsLoggedOnceAndLeavesTheShaderWithoutEffect) {
  testing_support::ScratchDir dir;
  // A version that compiles goes first, so that there is a parameter list and a working effect to
  // lose.
  dir.Write("Shaders/broken.fx", "float Good;\ntechnique T { pass P { } }\n");
  ScopedResources resources(dir.path());
  engine_test::LogCapture log;
  ShaderFX shader(device);
  ASSERT_TRUE(shader.Load("Shaders\\broken.fx"));
  ASSERT_TRUE(shader.SetFloat(0, 1.0f));

  // The fault is on the second line of the text, which is the 2 in "memory(2)". The log still
  // names the file loaded earlier, although this text comes from memory.
  const std::string bad = "float Good;\nfloat Bad = ;\n";
  EXPECT_FALSE(shader.CreateFromMemory(bad.data(), static_cast<int>(bad.size())));
  int count = 0;
  EXPECT_TRUE(LogHas(log, "Warning  | Error in shader Shaders\\broken.fx: memory(2): error: expected a number", &count));
  EXPECT_EQ(count, 1);
  // The last parameter list still answers; nothing reaches an effect.
  EXPECT_EQ(shader.FindParam("Good"), 0);
  // The name lookup answers from the list kept from the last good compile, while setting a value,
  // reading a name and counting techniques need an effect.
  EXPECT_FALSE(shader.SetFloat(0, 2.0f));
  EXPECT_STREQ(shader.GetParamName(0), "");
  EXPECT_EQ(shader.GetNumTechniques(), 0);
  EXPECT_FALSE(shader.Begin());
  EXPECT_FALSE(shader.BeginPass(0));
  EXPECT_FALSE(shader.End());
  shader.ParseParameters(false);  // nothing to do, nothing breaks

  // A missing file is silent.
  size_t lines = log.Lines().size();
  ShaderFX missing(device);
  EXPECT_FALSE(missing.Load("Shaders\\nowhere.fx"));
  EXPECT_EQ(log.Lines().size(), lines);
  // Empty text does not compile and says nothing.
  EXPECT_FALSE(missing.CreateFromMemory("", 0));
  EXPECT_EQ(log.Lines().size(), lines);
}

TEST_F(ShaderFXTest, AMissingIncludeFailsTheCompile) {
  testing_support::ScratchDir dir;
  dir.Write("Shaders/needs.fx", "#include \"absent.fxh\"\nfloat A;\n");
  ScopedResources resources(dir.path());
  engine_test::LogCapture log;
  ShaderFX shader(device);
  EXPECT_FALSE(shader.Load("Shaders\\needs.fx"));
  EXPECT_EQ(shader.GetEffect(), nullptr);
  EXPECT_TRUE(LogHas(log, "Error in shader Shaders\\needs.fx: memory(1): error: cannot open include file absent.fxh"));
  // The includer holds the shader being compiled in shared state. It has to be cleared on failure
  // too, or it would still point at this local shader after the test ends.
  EXPECT_EQ(ShaderIncluder.shader, nullptr);
  EXPECT_EQ(ShaderIncluder.entry, -1);
}

TEST_F(ShaderFXTest, IncludesResolveThroughTheResourceFoldersNotBesideTheIncludingFile) {
  testing_support::ScratchDir dir;
  dir.Write("Shaders/shared_low.fxh", "float Shared = 2;\n");
  // The shared file lies one folder above this one. A search beside the including file would look
  // for Shaders/low/shared_low.fxh, which does not exist.
  dir.Write("Shaders/low/variant.fx", "#include \"shared_low.fxh\"\nfloat Own;\n");
  ScopedResources resources(dir.path());
  ShaderFX shader(device);
  ASSERT_TRUE(shader.Load("Shaders\\low\\variant.fx"));
  // The included text takes the place of the directive, so its parameters are numbered before the
  // file's own.
  EXPECT_EQ(shader.FindParam("Shared"), 0);
  EXPECT_EQ(shader.FindParam("Own"), 1);
}

TEST_F(ShaderFXTest, EditingAnIncludedFileReloadsTheShaderCompiledLast) {
  testing_support::ScratchDir dir;
  dir.Write("Shaders/shared.fxh", "float Shared;\n");
  dir.Write("Shaders/first.fx", "#include \"shared.fxh\"\nfloat First;\n");
  dir.Write("Shaders/second.fx", "#include \"shared.fxh\"\nfloat Second;\n");
  ScopedResources resources(dir.path());
  // Both shaders include the same file and the second is loaded last, which decides which of them
  // the edit below reaches.
  ShaderFX first(device), second(device);
  ASSERT_TRUE(first.Load("Shaders\\first.fx"));
  ASSERT_TRUE(second.Load("Shaders\\second.fx"));
  ASSERT_EQ(first.GetNumParams(), 2);
  ASSERT_EQ(second.GetNumParams(), 2);

  auto touch = [&](const std::string& name, const std::string& text) {
    // The old time is read before the write and the new one set five seconds past it. Two writes
    // in quick succession could otherwise carry the same time, and the change would go unnoticed.
    auto when = std::filesystem::last_write_time(dir / name);
    dir.Write(name, text);
    std::filesystem::last_write_time(dir / name, when + std::chrono::seconds(5));
  };
  touch("Shaders/shared.fxh", "float Shared;\nfloat Added;\n");
  resources.Manager().ReloadChanged();
  // Shared, Added and Second: the new parameter takes index 1 and moves Second to 2.
  EXPECT_EQ(second.GetNumParams(), 3);
  EXPECT_EQ(second.FindParam("Added"), 1);
  EXPECT_EQ(first.GetNumParams(), 2);  // the include's entry holds the shader compiled last

  // Editing a shader's own file reloads that shader.
  touch("Shaders/first.fx", "#include \"shared.fxh\"\nfloat First;\nfloat Third;\n");
  resources.Manager().ReloadChanged();
  // Shared, Added, First and Third. Recompiling reads the include afresh, so this shader now picks
  // up Added as well.
  EXPECT_EQ(first.GetNumParams(), 4);
  EXPECT_EQ(first.FindParam("Third"), 3);
}

TEST_F(ShaderFXTest, BeginAndPassesAnswerWhatTheEffectAnswered) {
  testing_support::ScratchDir dir;
  dir.Write("Shaders/passes.fx", "technique T { pass A { ZEnable = false; } pass B { ZEnable = true; } }\n");
  ScopedResources resources(dir.path());
  ShaderFX shader(device);
  EXPECT_FALSE(shader.Begin());  // nothing compiled yet
  ASSERT_TRUE(shader.Load("Shaders\\passes.fx"));
  EXPECT_FALSE(shader.BeginPass(0));  // not begun
  EXPECT_FALSE(shader.EndPass());
  EXPECT_FALSE(shader.End());
  ASSERT_TRUE(shader.Begin());
  // The effect has passes 0 and 1, so 2 is the first index past the end. A refused pass leaves the
  // effect begun, and pass 0 can still follow.
  EXPECT_FALSE(shader.BeginPass(2));
  EXPECT_FALSE(shader.BeginPass(-1));
  ASSERT_TRUE(shader.BeginPass(0));
  ASSERT_TRUE(shader.EndPass());
  // The pass has already been ended, so a second call has nothing to end.
  EXPECT_FALSE(shader.EndPass());
  // Changing only the pass begins again without End in between.
  ASSERT_TRUE(shader.Begin());
  ASSERT_TRUE(shader.BeginPass(1));
  ASSERT_TRUE(shader.EndPass());
  ASSERT_TRUE(shader.End());
  EXPECT_FALSE(shader.End());

  EXPECT_TRUE(shader.SetTechnique(3));  // recorded only
  // The effect has a single technique, yet index 3 is accepted and returned, so a true answer does
  // not mean that the technique exists.
  EXPECT_EQ(shader.GetRecordedTechnique(), 3);
  shader.Release();
  EXPECT_FALSE(shader.Begin());
  EXPECT_EQ(shader.FindParam("anything"), -1);
  // Release drops the effect but not the file name, so Reload can compile it again without being
  // told the path.
  ASSERT_TRUE(shader.Reload());
  EXPECT_TRUE(shader.Begin());
  EXPECT_TRUE(shader.End());
}

TEST_F(ShaderFXTest, SettersCommitAndRefuseBadIndices) {
  testing_support::ScratchDir dir;
  dir.Write("Shaders/values.fx", "float F;\nint I;\nbool B;\nvec4 V;\nvec4 A[3];\nmat4 M;\ntexture T;\n");
  ScopedResources resources(dir.path());
  ShaderFX shader(device);
  ASSERT_TRUE(shader.Load("Shaders\\values.fx"));
  EXPECT_TRUE(shader.SetFloat(0, 1.5f));
  EXPECT_TRUE(shader.SetInt(1, -4));
  EXPECT_TRUE(shader.SetBool(2, true));
  const float v[4] = {1, 2, 3, 4};
  EXPECT_TRUE(shader.SetVector(3, v));
  const float a[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  // Fewer rows than the array holds are accepted: two of three here.
  EXPECT_TRUE(shader.SetVectorArray(4, a, 2));
  // Sixteen different values, so a transposed matrix cannot be mistaken for the original.
  Matrix4D m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_TRUE(shader.SetMatrix(5, &m));

  float f = 0;
  int i = 0;
  BOOL b = FALSE;
  float out[4];
  Matrix4D got;
  EXPECT_TRUE(shader.GetFloat(0, &f));
  EXPECT_EQ(f, 1.5f);
  EXPECT_TRUE(shader.GetInt(1, &i));
  EXPECT_EQ(i, -4);
  EXPECT_TRUE(shader.GetBool(2, &b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(shader.GetVector2(3, out));
  EXPECT_EQ(out[3], 4.0f);
  EXPECT_TRUE(shader.GetMatrix(5, &got));
  EXPECT_TRUE(SameMatrix(got, Transposed(m)));  // stored transposed, read back as stored

  ShaderParamValue value;
  ASSERT_TRUE(shader.ReadParamValue(5, SVT_Matrix, &value));
  // The first row of the stored transpose is 1, 5, 9, 13, so its second float is 5.
  EXPECT_EQ(value.m[1], 5.0f);
  ASSERT_TRUE(shader.ReadParamValue(3, SVT_Vector, &value));
  EXPECT_EQ(value.v[2], 3.0f);
  // A texture has no plain value to copy out, so the read is refused.
  EXPECT_FALSE(shader.ReadParamValue(6, SVT_Other, &value));

  // Kinds of values and indices that do not fit.
  EXPECT_FALSE(shader.SetMatrix(0, &m));
  EXPECT_FALSE(shader.SetFloat(6, 1.0f));  // a texture
  const float tooMany[4][4] = {};
  EXPECT_FALSE(shader.SetVectorArray(4, tooMany, 4));  // the array holds 3
  // The seven parameters have indices 0 to 6, which makes 7 the first one out of range.
  EXPECT_FALSE(shader.SetFloat(7, 1.0f));
  EXPECT_FALSE(shader.SetFloat(-1, 1.0f));
  EXPECT_FALSE(shader.GetFloat(7, &f));
}

// ---- The shipped effects ----

TEST_F(ShaderFXTest, EveryShippedEffectCompiles) {
  std::string data = DataFolder();
  ScopedResources resources(data);
  engine_test::LogCapture log;
  std::vector<std::string> names;
  // Subfolders are searched too, so variants in them are compiled as well; files with another
  // extension are passed over.
  for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(data) / "Shaders"))
    if (e.path().extension() == ".fx") {
      // Taken relative to the data folder, the path starts with "Shaders". The loop below gives it
      // the backslashes that the other Load calls use.
      std::string rel = std::filesystem::relative(e.path(), data).string();
      for (char& c : rel)
        if (c == '/') c = '\\';
      names.push_back(rel);
    }
  // The effects the render system asks for by name.
  for (const char* required : {"lines.fx", "linesZ.fx", "projected_shadow_caster.fx", "BloomDowngrade.fx",
                               "BloomSampler.fx", "Downgrade.fx", "PostEffects.fx"}) {
    bool found = false;
    // The whole path is compared, so a file of the same name in a subfolder does not count.
    for (const std::string& n : names) found |= n == std::string("Shaders\\") + required;
    EXPECT_TRUE(found) << required;
  }
  for (const std::string& n : names) {
    ShaderFX shader(device);
    // Expectations rather than assertions, so that one broken effect does not hide the others.
    EXPECT_TRUE(shader.Load(n.c_str())) << n;
    EXPECT_GE(shader.GetNumTechniques(), 1) << n;
    EXPECT_TRUE(shader.IsTechniqueValid(0)) << n;
  }
  // A shader can compile and still log something; any captured line fails the test.
  for (const std::string& line : log.Lines()) ADD_FAILURE() << line;
}

// Already in pixel coordinates, so no transform applies. The members must keep the order and size
// that D3DFVF_XYZRHW | D3DFVF_DIFFUSE describes.
struct RhwVertex {
  float x, y, z, rhw;
  DWORD color;
};

// Goes through the engine transforms. The layout matches D3DFVF_XYZ | D3DFVF_DIFFUSE.
struct WorldVertex {
  float x, y, z;
  DWORD color;
};

std::vector<RhwVertex> Quad(float x0, float y0, float x1, float y1, float z, DWORD c) {
  // Direct3D 9 puts pixel centres at whole coordinates, so edges are moved half a pixel to fall
  // between them. From 0 to 32 becomes -0.5 to 31.5 and covers exactly pixels 0 to 31.
  x0 -= 0.5f, y0 -= 0.5f, x1 -= 0.5f, y1 -= 0.5f;
  return {{x0, y0, z, 1, c}, {x1, y0, z, 1, c}, {x0, y1, z, 1, c},
          {x0, y1, z, 1, c}, {x1, y0, z, 1, c}, {x1, y1, z, 1, c}};
}

class ShippedEffect : public ShaderFXTest {
 protected:
  void Draw(ShaderFX& shader, const void* vertices, UINT triangles, UINT stride, DWORD fvf) {
    // The engine parameters are set before the pass begins, so the draw uses the matrices the test
    // has just put into the render system.
    shader.ParseParameters(false);
    ASSERT_TRUE(shader.Begin());
    ASSERT_TRUE(shader.BeginPass(0));
    ASSERT_EQ(device->SetFVF(fvf), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, vertices, stride), D3D_OK);
    ASSERT_TRUE(shader.EndPass());
    ASSERT_TRUE(shader.End());
  }
  void DrawQuad(ShaderFX& shader, const std::vector<RhwVertex>& v) {
    Draw(shader, v.data(), 2, sizeof(RhwVertex), D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  }
};

TEST_F(ShippedEffect, LinesDrawPixelQuadsBlendedAndWorldGeometryThroughTheEngineTransforms) {
  ScopedResources resources(DataFolder());
  ShaderFX lines(device);
  ASSERT_TRUE(lines.Load("Shaders\\lines.fx"));
  // World geometry: a clip-space square moved by the world matrix into the top-right quarter.
  renderSystem.World = Matrix4D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
  // Moved by 0.5 on both axes, the square spans 0 to 1 in x and y.
  const WorldVertex square[] = {{-0.5f, 0.5f, 0.5f, 0xFF00FF00}, {0.5f, 0.5f, 0.5f, 0xFF00FF00},
                                {-0.5f, -0.5f, 0.5f, 0xFF00FF00}, {-0.5f, -0.5f, 0.5f, 0xFF00FF00},
                                {0.5f, 0.5f, 0.5f, 0xFF00FF00},  {0.5f, -0.5f, 0.5f, 0xFF00FF00}};

  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // The world matrix is already set here, but these vertices are in pixels and are not moved by
  // it.
  DrawQuad(lines, Quad(0, 32, 32, 64, 0.5f, 0x80FF0000));  // half-transparent red, bottom-left
  Draw(lines, square, 2, sizeof(WorldVertex), D3DFVF_XYZ | D3DFVF_DIFFUSE);
  ASSERT_EQ(device->EndScene(), D3D_OK);

  std::vector<DWORD> px = ReadBack();
  // Alpha 0x80 over black leaves 255 * 128 / 255 = 128, which is 0x80 in red. This pixel and the
  // next are opposite corners of the quad; the two after them lie just outside it.
  EXPECT_TRUE(NearColour(At(px, 0, 32), 0xFF800000));
  EXPECT_TRUE(NearColour(At(px, 31, 63), 0xFF800000));
  EXPECT_TRUE(NearColour(At(px, 32, 63), 0xFF000000));
  EXPECT_TRUE(NearColour(At(px, 0, 31), 0xFF000000));
  // Without the world matrix the square would stay around the centre and this pixel would be
  // black.
  EXPECT_TRUE(NearColour(At(px, 48, 8), 0xFF00FF00));
  EXPECT_TRUE(NearColour(At(px, 16, 8), 0xFF000000));
  EXPECT_TRUE(NearColour(At(px, 48, 40), 0xFF000000));
}

TEST_F(ShippedEffect, LinesZHidesWhatLiesBehindAndLinesDoesNot) {
  ScopedResources resources(DataFolder());
  ShaderFX lines(device), linesZ(device);
  ASSERT_TRUE(lines.Load("Shaders\\lines.fx"));
  ASSERT_TRUE(linesZ.Load("Shaders\\linesZ.fx"));
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  DrawQuad(linesZ, Quad(0, 0, 64, 64, 0.2f, 0xFF0000FF));  // near, writes depth
  DrawQuad(linesZ, Quad(0, 0, 32, 64, 0.6f, 0xFFFF0000));  // behind: hidden
  DrawQuad(lines, Quad(32, 0, 64, 64, 0.6f, 0xFF00FF00));   // behind, but no depth test
  ASSERT_EQ(device->EndScene(), D3D_OK);
  std::vector<DWORD> px = ReadBack();
  // The red quad at depth 0.6 covered this pixel too, but failed against the 0.2 already in the
  // depth buffer.
  EXPECT_TRUE(NearColour(At(px, 10, 10), 0xFF0000FF));
  EXPECT_TRUE(NearColour(At(px, 50, 10), 0xFF00FF00));
  // Ending the effects put the device's depth test back.
  DWORD z = 0;
  ASSERT_EQ(device->GetRenderState(D3DRS_ZENABLE, &z), D3D_OK);
  EXPECT_EQ(z, static_cast<DWORD>(D3DZB_TRUE));
}

}  // namespace
