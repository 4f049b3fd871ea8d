// The render system's shader table on the OpenGL device: effects found by name and entered once, with their
// low-quality and shadow-pass variants; the variant switch; parameters set by index; SetShader beginning,
// changing and ending passes; compile errors; edited effects recompiled under their ids; ids across a reset.
//
// Effect files are written into "Shaders" under the resource manager's root (the test process's own
// folder). The table is the process's one table and only grows, so every test uses names of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/EngineLogCapture.h"
#include "engine_base/kResourceManager.h"
#include "render_dx9/d3dShaderFX.h"
#include "render_dx9/d3drender.h"
#include "math/Matrix4D.h"
#include "math/Vector4D.h"
#include "platform/d3d/D3D9.h"
#include "support/GlRenderFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

RenderSystemDX9& RS() { return render_test::StartedRenderSystem(); }

fs::path ShaderFolder() { return fs::path(IRM->GetRootDir()) / "Shaders"; }

// The effects the application ships, copied once into the test's own "Shaders".
void CopyShippedEffects() {
  const fs::path data = MORVANE_SOURCE_DIR;
  // This file serves as the marker that the copy has been made, so later tests skip the work.
  if (fs::exists(ShaderFolder() / "FORMAT.txt")) return;
  fs::create_directories(ShaderFolder());
  // Skipping existing files keeps an effect that a test has already written under the same name.
  fs::copy(data / "data" / "Shaders", ShaderFolder(), fs::copy_options::recursive | fs::copy_options::skip_existing);
}

// Writes an effect file (a path under "Shaders", '/' between folders).
void WriteEffect(const std::string& name, const std::string& text) {
  const fs::path path = ShaderFolder() / name;
  // Names such as "low/x.fx" need their subfolder before the file can be opened.
  fs::create_directories(path.parent_path());
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the caller loads it. Truncating lets a test replace an effect with shorter text.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// An effect of one parameter block and two techniques: "Main" with two passes, "Second" with one.
std::string Effect(const std::string& parameters, const std::string& pass0States = "ZEnable = false;",
                   const std::string& pass1States = "FillMode = Wireframe;") {
  // The parameters come first, so the first one declared has index 0, which several tests rely on.
  // The extra states go into the two passes of "Main"; "Second" sets its shaders and nothing else.
  return parameters +
         "\nvertex VS {\n  in vec4 POSITIONT0;\n  void main() { gl_Position = mv_ScreenToClip(POSITIONT0); }\n}\n"
         "fragment FS {\n  void main() { gl_FragColor = vec4(1.0); }\n}\n"
         "technique Main {\n"
         "  pass P0 { VertexShader = VS; FragmentShader = FS; " + pass0States + " }\n"
         "  pass P1 { VertexShader = VS; FragmentShader = FS; " + pass1States + " }\n"
         "}\n"
         "technique Second {\n  pass P0 { VertexShader = VS; FragmentShader = FS; }\n}\n";
}

// The number of entries of the table.
int TableSize() {
  // Walks up from id 0 to the first one without a shader, which works because ids have no gaps.
  // The result is also the id the next new effect will get.
  int n = 0;
  while (IRS->GetShader(n)) ++n;
  return n;
}

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  // Searching backwards from position 0 can match only at the start of the line, so text further
  // along does not count. The comparison adds 1 or 0.
  for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0;
  return n;
}

DWORD RenderState(D3DRENDERSTATETYPE state) {
  // The starting value equals none of the states the tests expect, so a read that wrote nothing
  // would fail the comparison.
  DWORD value = 0xDEADBEEF;
  GetD3DDevice()->GetRenderState(state, &value);
  return value;
}

class ShaderTable : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    ASSERT_NE(GetD3DDevice(), nullptr);
    rs->active = true;
    CopyShippedEffects();
    // The default shadow caster is entered with the first effect; enter it now so that sizes counted by a
    // test are not moved by it.
    caster = IRS->GetShaderID("projected_shadow_caster");
    // The id is kept because the shadow variant falls back to this effect when an effect has no
    // shadow version of its own.
    ASSERT_GE(caster, 0);
  }
  void TearDown() override {
    // The render system is shared by all tests, so the variant and the current effect must not
    // leak into the next one.
    IRS->SetShaderVariant(0);
    IRS->SetShader(-1, 0);
  }

  RenderSystemDX9* rs = nullptr;
  int caster = -1;
};

// ---- Finding and loading ----

TEST_F(ShaderTable, EffectsAreEnteredOnceWithConsecutiveIdsAndFoundIgnoringCase) {
  WriteEffect("table_a.fx", Effect("float A = 1;"));
  WriteEffect("table_b.fx", Effect("float B = 2;"));
  // Measured after SetUp has entered the default caster, so the two effects below account for all
  // the growth.
  const int size = TableSize();
  const int a = IRS->GetShaderID("table_a");
  const int b = IRS->GetShaderID("table_b");
  EXPECT_EQ(a, size);
  EXPECT_EQ(b, size + 1);
  EXPECT_EQ(IRS->GetShaderID("TABLE_A"), a);
  EXPECT_EQ(IRS->GetShaderID("table_b"), b);
  // Four lookups of two effects add two entries.
  EXPECT_EQ(TableSize(), size + 2);

  EXPECT_STREQ(IRS->GetShaderName(a), "table_a");
  EXPECT_STREQ(IRS->GetShaderName(caster), "projected_shadow_caster");
  ASSERT_NE(IRS->GetShader(b), nullptr);
  EXPECT_EQ(IRS->GetShader(b)->GetID(), b);
  // Indices belong to one effect: "B" is number 0 here, and the other effect's "A" is not found.
  EXPECT_EQ(IRS->FindShaderParam(b, "B"), 0);
  EXPECT_EQ(IRS->FindShaderParam(b, "A"), -1);

  // No file, no name: nothing entered.
  EXPECT_EQ(IRS->GetShaderID("no_such_effect"), -1);
  EXPECT_EQ(IRS->GetShaderID(nullptr), -1);
  EXPECT_EQ(TableSize(), size + 2);
}

TEST_F(ShaderTable, ASyntaxErrorIsLoggedEnteredNeverAndReadAgainUntilMended) {
  WriteEffect("syntax_error.fx", "float Broken = ;\n");
  const int size = TableSize();
  {
    // The capture has its own scope, so it ends before the mended file is loaded.
    engine_test::LogCapture log;
    EXPECT_EQ(IRS->GetShaderID("syntax_error"), -1);
    EXPECT_EQ(IRS->GetShaderID("syntax_error"), -1);
    const std::vector<std::string> lines = log.Lines();
    // Two lookups give two warnings: a failure is not remembered, so the file is read and compiled
    // again on each request. That is what lets the mended file load later without a restart.
    EXPECT_EQ(Count(lines, "Warning  | Error in shader Shaders\\syntax_error.fx: "), 2) << testing::PrintToString(lines);
  }
  EXPECT_EQ(TableSize(), size);

  WriteEffect("syntax_error.fx", Effect("float Mended = 1;"));
  const int id = IRS->GetShaderID("syntax_error");
  // The failed attempts used up no id.
  EXPECT_EQ(id, size);
  EXPECT_GE(IRS->FindShaderParam(id, "Mended"), 0);
}

// ---- Variants ----

TEST_F(ShaderTable, TheVariantSwitchMakesLowAndShadowEffectsCurrentButNeverForIdZero) {
  WriteEffect("var_full.fx", Effect("float Level = 0;"));
  WriteEffect("low/var_full.fx", Effect("float Level = 1;"));
  WriteEffect("shadows/var_full.fx", Effect("float Level = 2;"));
  // Has neither a low nor a shadow version, to show what each switch value does then.
  WriteEffect("var_plain.fx", Effect("float Level = 3;"));
  const int full = IRS->GetShaderID("var_full");
  const int plain = IRS->GetShaderID("var_plain");
  ASSERT_GE(full, 0);
  ASSERT_GE(plain, 0);
  // The variants were entered under their own names while the effect was loaded.
  const int low = IRS->GetShaderID("low\\var_full");
  const int shadow = IRS->GetShaderID("shadows\\var_full");
  ASSERT_GE(low, 0);
  ASSERT_GE(shadow, 0);
  // The variants are entered before the effect that asks for them, so their ids are lower.
  EXPECT_LT(low, full);
  EXPECT_LT(shadow, full);

  // 255 selects the shadow version and falls back to the default caster; 1 and 7 select the low
  // version and fall back to the effect itself. Id 0 stays 0 under both kinds of switch.
  struct Case {
    int variant, requested, current;
  } cases[] = {
      {0, full, full},     {255, full, shadow}, {1, full, low},      {7, full, low},
      {255, plain, caster}, {1, plain, plain},  {255, 0, 0},         {1, 0, 0},
  };
  for (const Case& c : cases) {
    IRS->SetShaderVariant(c.variant);
    EXPECT_EQ(IRS->GetShaderVariant(), c.variant);
    IRS->SetShader(c.requested, 0);
    EXPECT_EQ(IRS->GetCurrentShader(), c.current) << "variant " << c.variant << " requested " << c.requested;
    // Ends the effect, so that each case starts with nothing current.
    IRS->SetShader(-1, 0);
  }

  // The parameter setters follow the switch, except the vector-array setter.
  const int level = IRS->FindShaderParam(full, "Level");
  // The caller passes an index found in the full effect, and the setter uses it on the low one.
  // That works only when both declare the parameter at the same place.
  ASSERT_EQ(level, IRS->FindShaderParam(low, "Level"));
  IRS->SetShaderVariant(1);
  // The call names the full effect, but with variant 1 the value goes to the low one: 5 there,
  // while the full effect keeps its 0.
  EXPECT_TRUE(IRS->SetShaderFloat(full, level, 5.0f));
  float value = -1.0f;
  ASSERT_TRUE(IRS->GetShader(low)->GetFloat(level, &value));
  EXPECT_EQ(value, 5.0f);
  ASSERT_TRUE(IRS->GetShader(full)->GetFloat(level, &value));
  EXPECT_EQ(value, 0.0f);
  IRS->SetShaderVariant(0);
}

TEST_F(ShaderTable, ALowVariantThatFailsIsLoggedAndTheEffectKeepsItsOwnId) {
  WriteEffect("badlow.fx", Effect("float Level = 0;"));
  // The pass names a vertex shader that the file does not define, so this version cannot compile.
  WriteEffect("low/badlow.fx", "technique Main { pass P0 { VertexShader = Missing; } }\n");
  engine_test::LogCapture log;
  const int id = IRS->GetShaderID("badlow");
  ASSERT_GE(id, 0);
  // The line names the effect that was asked for, not the low file that failed.
  EXPECT_EQ(Count(log.Lines(), "Error    | Could not load shader: badlow"), 1) << testing::PrintToString(log.Lines());
  IRS->SetShaderVariant(1);
  IRS->SetShader(id, 0);
  // With no low version entered, the switch leaves the effect as it is.
  EXPECT_EQ(IRS->GetCurrentShader(), id);
}

// ---- Parameters ----

TEST_F(ShaderTable, ParametersTechniquesAndPassesByIndex) {
  WriteEffect("params.fx", Effect("float Value = 0.5;\nvec4 Tint = {1, 1, 1, 1};\nint Count = 3;\nbool Flag = false;\n"
                                  "mat4 M;\nvec4 Rows[3];\n"));
  const int id = IRS->GetShaderID("params");
  ASSERT_GE(id, 0);
  IShader* shader = IRS->GetShader(id);
  // Six parameters in declaration order, so "Value" is 0 and "Rows" is 5.
  EXPECT_EQ(IRS->GetNumShaderParams(id), 6);
  const int value = IRS->FindShaderParam(id, "Value"), tint = IRS->FindShaderParam(id, "Tint"),
            count = IRS->FindShaderParam(id, "Count"), flag = IRS->FindShaderParam(id, "Flag"),
            m = IRS->FindShaderParam(id, "M"), rows = IRS->FindShaderParam(id, "Rows");
  EXPECT_EQ(value, 0);
  EXPECT_EQ(rows, 5);

  // The passes of technique 0, whatever technique is chosen.
  EXPECT_TRUE(IRS->SetShaderTechnique(id, 1));
  // Technique 1 has one pass, yet the answer is the two passes of "Main".
  EXPECT_EQ(IRS->GetShaderNumPasses(id), 2);

  const Vector4D v(0.25f, 0.5f, 0.75f, 1.0f);
  const Vector4D three[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  const Matrix4D matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  // The fractions used here are exact in binary, so they can be compared for equality when read
  // back.
  EXPECT_TRUE(IRS->SetShaderFloat(id, value, 0.125f));
  EXPECT_TRUE(IRS->SetShaderVectorA(id, tint, &v));
  EXPECT_TRUE(IRS->SetShaderInt(id, count, 7));
  EXPECT_TRUE(IRS->SetShaderBool(id, flag, true));
  EXPECT_TRUE(IRS->SetShaderMatrix(id, m, &matrix));
  EXPECT_TRUE(IRS->SetShaderVectorArray(id, rows, three, 3));

  float f = 0;
  int i = 0;
  BOOL b = FALSE;
  float vec[4] = {};
  Matrix4D held;
  ASSERT_TRUE(shader->GetFloat(value, &f));
  EXPECT_EQ(f, 0.125f);
  ASSERT_TRUE(shader->GetVector(tint, vec));
  EXPECT_EQ(vec[2], 0.75f);
  ASSERT_TRUE(shader->GetInt(count, &i));
  EXPECT_EQ(i, 7);
  ASSERT_TRUE(shader->GetBool(flag, &b));
  EXPECT_TRUE(b);
  ASSERT_TRUE(shader->GetMatrix(m, &held));
  // Row 1, column 0 of the matrix passed in is 5, and the transpose has it in row 0, column 1.
  EXPECT_EQ(held.m[0][1], 5.0f);  // the effect holds the transpose
  // The other single-vector setter writes the same parameter: the third row starts with 9,
  // replacing the 0.25 set before.
  EXPECT_TRUE(IRS->SetShaderVectorB(id, tint, &three[2]));
  ASSERT_TRUE(shader->GetVector(tint, vec));
  EXPECT_EQ(vec[0], 9.0f);
}

TEST_F(ShaderTable, OperationsOnABadIdAnswerTheirNeutralValueAndSettersFalse) {
  WriteEffect("neutral.fx", Effect("float Value = 0;"));
  const int good = IRS->GetShaderID("neutral");
  ASSERT_GE(good, 0);
  const Vector4D v(1, 2, 3, 4);
  const Matrix4D m = Matrix4D::identity;
  // Every setter is called through one signature, so the loops below try each of them with each
  // bad id.
  const std::vector<std::pair<const char*, std::function<bool(int id, int parameter)>>> setters = {
      {"SetShaderVectorA", [&](int id, int p) { return IRS->SetShaderVectorA(id, p, &v); }},
      {"SetShaderVectorArray", [&](int id, int p) { return IRS->SetShaderVectorArray(id, p, &v, 1); }},
      {"SetShaderVectorB", [&](int id, int p) { return IRS->SetShaderVectorB(id, p, &v); }},
      {"SetShaderMatrix", [&](int id, int p) { return IRS->SetShaderMatrix(id, p, &m); }},
      {"SetShaderInt", [&](int id, int p) { return IRS->SetShaderInt(id, p, 1); }},
      {"SetShaderFloat", [&](int id, int p) { return IRS->SetShaderFloat(id, p, 1.0f); }},
      {"SetShaderBool", [&](int id, int p) { return IRS->SetShaderBool(id, p, true); }},
  };
  // A negative id, the first one past the end, and one far beyond the table.
  const int badIds[] = {-1, TableSize(), 1 << 30};
  for (int bad : badIds) {
    EXPECT_EQ(IRS->GetShader(bad), nullptr) << bad;
    EXPECT_STREQ(IRS->GetShaderName(bad), "") << bad;
    EXPECT_FALSE(IRS->SetShaderTechnique(bad, 0)) << bad;
    EXPECT_EQ(IRS->GetNumShaderParams(bad), 0) << bad;
    EXPECT_EQ(IRS->GetShaderNumPasses(bad), 0) << bad;
    EXPECT_EQ(IRS->FindShaderParam(bad, "Value"), -1) << bad;
    // Parameter 0 exists in the good effect, so the id is the one thing wrong here.
    for (const auto& setter : setters) EXPECT_FALSE(setter.second(bad, 0)) << setter.first << " id " << bad;
  }
  // A good id with a parameter index the effect does not have.
  for (const auto& setter : setters) EXPECT_FALSE(setter.second(good, 99)) << setter.first;
}

TEST_F(ShaderTable, CommitSetsTheEngineParametersOfTheCurrentEffectOnly) {
  WriteEffect("commit.fx", Effect("mat4 WorldTM;\nfloat ShaderConst0;\n"));
  const int id = IRS->GetShaderID("commit");
  ASSERT_GE(id, 0);
  IShader* shader = IRS->GetShader(id);
  const int world = IRS->FindShaderParam(id, "WorldTM"), constant = IRS->FindShaderParam(id, "ShaderConst0");
  // The translation (7, 8, 9) is in the last row, so in the transposed copy it is the last column
  // and 7 appears in row 0, column 3.
  const Matrix4D placed(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1);
  IRS->SetWorldTM(placed);
  IRS->SetShaderConst(0, 0.25f);

  IRS->CommitShaderParams(false);  // nothing current: nothing set
  float f = -1.0f;
  ASSERT_TRUE(shader->GetFloat(constant, &f));
  EXPECT_EQ(f, 0.0f);

  IRS->SetShader(id, 0);
  IRS->CommitShaderParams(true);  // the transforms only
  Matrix4D held;
  ASSERT_TRUE(shader->GetMatrix(world, &held));
  EXPECT_EQ(held.m[0][3], 7.0f);  // transposed
  ASSERT_TRUE(shader->GetFloat(constant, &f));
  // Still the initial 0: a commit of the transforms does not touch the shader constants. The full
  // commit below brings in 0.25.
  EXPECT_EQ(f, 0.0f);
  IRS->CommitShaderParams(false);
  ASSERT_TRUE(shader->GetFloat(constant, &f));
  EXPECT_EQ(f, 0.25f);
  // The world matrix and the constant belong to the shared render system, so they are put back for
  // the tests that follow.
  IRS->ResetWorldTM();
  IRS->SetShaderConst(0, 0.0f);
}

TEST_F(ShaderTable, ShaderConstantsOutsideZeroToThreeWarnAndChangeNothing) {
  // Each slot gets its own value (0.5, 1.5, 2.5, 3.5), so a write to the wrong one would show up
  // in the checks at the end.
  for (int i = 0; i < 4; ++i) IRS->SetShaderConst(i, float(i) + 0.5f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(IRS->GetShaderConst(i), float(i) + 0.5f);
  for (int bad : {-1, 4, 100}) {
    // A new capture for each index, so the expected lines belong to this index alone.
    engine_test::LogCapture log;
    IRS->SetShaderConst(bad, 9.0f);
    EXPECT_EQ(IRS->GetShaderConst(bad), 0.0f);
    const std::string warning = "Warning  | Shader const out of rang: " + std::to_string(bad);
    // The same text twice: once from the setter and once from the getter, which also answers 0.
    EXPECT_EQ(log.Lines(), std::vector<std::string>({warning, warning}));
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(IRS->GetShaderConst(i), float(i) + 0.5f);
  for (int i = 0; i < 4; ++i) IRS->SetShaderConst(i, 0.0f);
}

// ---- Making effects current ----

TEST_F(ShaderTable, SetShaderBeginsAPassChangesPassesAndEndingPutsTheStatesBack) {
  WriteEffect("passes.fx", Effect("float Value = 0;", "ZEnable = false;", "FillMode = Wireframe;"));
  const int id = IRS->GetShaderID("passes");
  ASSERT_GE(id, 0);
  IDirect3DDevice9* device = GetD3DDevice();
  // The states are set to known values that differ from those in the passes, so both the change
  // and the return can be seen.
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  device->SetRenderState(D3DRS_FOGENABLE, TRUE);

  IRS->SetShader(id, 0);
  EXPECT_EQ(IRS->GetCurrentShader(), id);
  EXPECT_EQ(RenderState(D3DRS_ZENABLE), DWORD(D3DZB_FALSE));
  EXPECT_EQ(RenderState(D3DRS_FOGENABLE), DWORD(FALSE));  // effects draw without fixed-function fog

  IRS->SetShader(id, 1);  // the same effect, another pass
  EXPECT_EQ(IRS->GetCurrentShader(), id);
  EXPECT_EQ(RenderState(D3DRS_FILLMODE), DWORD(D3DFILL_WIREFRAME));

  IRS->SetShader(-1, 0);
  EXPECT_EQ(IRS->GetCurrentShader(), -1);
  // The depth test was changed by pass 0 and the fill mode by pass 1. Ending the effect once
  // brings back both, although pass 1 was the last one active.
  EXPECT_EQ(RenderState(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
  EXPECT_EQ(RenderState(D3DRS_FILLMODE), DWORD(D3DFILL_SOLID));

  // A bad id ends the current effect like -1 does.
  IRS->SetShader(id, 0);
  // Five past the end of the table, so no effect has this id.
  IRS->SetShader(TableSize() + 5, 0);
  EXPECT_EQ(IRS->GetCurrentShader(), -1);
  EXPECT_EQ(RenderState(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
}

// ---- Reloading ----

TEST_F(ShaderTable, AnEditedEffectIsRecompiledUnderItsIdAndResetShadersRecompilesAll) {
  WriteEffect("edited.fx", Effect("float Before = 0;"));
  const int id = IRS->GetShaderID("edited");
  ASSERT_GE(id, 0);
  const int size = TableSize();
  ASSERT_GE(IRS->FindShaderParam(id, "Before"), 0);

  // The resource manager sees the change by the file's time.
  WriteEffect("edited.fx", Effect("float After = 0;"));
  const fs::path file = ShaderFolder() / "edited.fx";
  // The rewrite may fall within the resolution of the file's time, so it is moved five seconds
  // ahead to make the change certain to be seen.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  IRM->ReloadChanged();
  // Parameter indices come from the new text after a reload, so an index found earlier may no
  // longer be valid, while the id stays.
  EXPECT_GE(IRS->FindShaderParam(id, "After"), 0);
  EXPECT_EQ(IRS->FindShaderParam(id, "Before"), -1);
  EXPECT_STREQ(IRS->GetShaderName(id), "edited");
  EXPECT_EQ(IRS->GetShaderID("edited"), id);

  WriteEffect("edited.fx", Effect("float Third = 0;"));
  // The file's time is not moved this time: resetting recompiles without waiting for a change to
  // be noticed.
  EXPECT_TRUE(IRS->ResetShaders());
  EXPECT_GE(IRS->FindShaderParam(id, "Third"), 0);
  // Neither way of recompiling adds an entry.
  EXPECT_EQ(TableSize(), size);
}

TEST_F(ShaderTable, AnEffectCurrentAcrossADeviceResetKeepsItsIdAndIsBegunAgain) {
  WriteEffect("survivor.fx", Effect("float Value = 0;"));
  const int id = IRS->GetShaderID("survivor");
  ASSERT_GE(id, 0);
  IRS->SetShader(id, 0);
  ASSERT_EQ(rs->Reset3DEnvironment(), S_OK);
  EXPECT_EQ(IRS->GetCurrentShader(), -1);  // the lost effect was ended

  EXPECT_STREQ(IRS->GetShaderName(id), "survivor");
  EXPECT_EQ(IRS->GetShaderID("survivor"), id);
  // The depth test is switched on first, so the check after SetShader can pass only if the pass
  // really set its states again.
  GetD3DDevice()->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  IRS->SetShader(id, 0);  // the same effect and pass as before the reset: begun again
  EXPECT_EQ(RenderState(D3DRS_ZENABLE), DWORD(D3DZB_FALSE));
  // The effect also accepts values after the reset, under an index looked up anew.
  EXPECT_TRUE(IRS->SetShaderFloat(id, IRS->FindShaderParam(id, "Value"), 2.0f));
}

}  // namespace
