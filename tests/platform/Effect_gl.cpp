// Effects on the device: the file format (parameters, annotations, techniques and passes in file order,
// includes, errors with their lines), parameter values, pass states saved and restored, and what a pass
// draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d/D3D9.h"
#include "platform/d3d/Effect.h"
#include "platform/win/Window.h"
#include "support/GlDevice.h"
#include "support/TestSupport.h"

namespace {

// Compiles small effect texts on a real device and checks what comes back through handles, device
// states and drawn pixels. Compile fills the fixture's effect and errors, a test then sets values
// by name or handle, and InFirstPass brackets a draw with scene, Begin and BeginPass in the order
// the effect demands. ReadBack and At then fetch the pixels for comparison with colours worked out
// by hand. The effect pointer is shared by the whole fixture and released in TearDown, where its
// count must reach zero, so a reference kept too long shows up as a failure.
struct RhwVertex {
  float x, y, z, rhw;
  DWORD color;
};
// The flags describe RhwVertex byte by byte: four floats of screen position, then the packed
// colour. A field added or moved in the struct needs the same change here, or the device reads the
// wrong bytes.
constexpr DWORD kRhwFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// A screen-space vertex with one texture coordinate pair in place of the colour, 24 bytes in all.
struct RhwTexVertex {
  float x, y, z, rhw;
  float u, v;
};
// D3DFVF_TEX1 without a size flag means one set of two floats, which is what u and v supply.
constexpr DWORD kRhwTexFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

// A position alone, left for the effect's own matrix to transform. With no colour in it, a shader
// input of COLOR0 has nothing to read from the vertex.
struct Vertex {
  float x, y, z;
};
constexpr DWORD kFvf = D3DFVF_XYZ;

using testing_support::NearColour;

// An include handler serving texts from a table; it records every call and, like the engine's, holds one
// open file at a time.
class TableInclude : public ID3DXInclude {
 public:
  // Name and text pairs, searched in order, so the first of two equal names wins. Open hands out
  // pointers into these strings, so the table must stay unchanged while a file is open.
  std::vector<std::pair<std::string, std::string>> files;
  // Calls in the order they came, refused opens included, as "open <name>" and "close".
  std::vector<std::string> calls;
  // Makes Open report success without writing the data pointer or the size, so that a caller
  // trusting the result alone is found out.
  bool answerEmptySuccess = false;

  // Logs the call before deciding anything, then lends out the table's own string. Nothing is
  // copied, so Close has nothing to free.
  HRESULT Open(D3DXINCLUDE_TYPE, const char* fileName, const void*, const void** data, UINT* bytes) override {
    calls.push_back(std::string("open ") + fileName);
    // A second open before the matching Close is refused, which turns a compiler that nests its
    // opens into a failed compile.
    if (open_) return E_FAIL;
    if (answerEmptySuccess) return S_OK;
    for (const auto& f : files)
      if (f.first == fileName) {
        // Remembered so that Close can tell whether it is given the same data back.
        open_ = &f.second;
        *data = f.second.data();
        *bytes = static_cast<UINT>(f.second.size());
        return S_OK;
      }
    return E_FAIL;
  }
  // Frees the slot if the pointer is the one Open gave out. With another pointer the slot stays
  // taken and the next Open fails, though Close itself still answers S_OK.
  HRESULT Close(const void* data) override {
    calls.push_back("close");
    if (open_ && data == open_->data()) open_ = nullptr;
    return S_OK;
  }

 private:
  // Points into files and owns nothing; null means no file is open.
  const std::string* open_ = nullptr;
};

// Fixture holding one effect on the base class's device. Tests reach the effect through Compile or
// by creating straight into the member, and in both cases TearDown gives up the reference.
class Effect : public testing_support::GlDeviceTest {
 protected:
  Effect() : GlDeviceTest("EffectTest", "effect") {}

  // Runs `draw` inside a scene, within the first pass of the effect's current technique.
  void InFirstPass(const std::function<void()>& draw) {
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    // A fatal assertion inside draw returns from the lambda alone, so the pass, the effect and the
    // scene are still closed below. Callers wrap the whole call in ASSERT_NO_FATAL_FAILURE to stop
    // the test itself.
    draw();
    ASSERT_EQ(effect->EndPass(), D3D_OK);
    ASSERT_EQ(effect->End(), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
  }

  // The effect was created on the device, so it is released before the base class takes its own
  // things down.
  void TearDown() override {
    if (effect) {
      // EXPECT and not ASSERT: a wrong count must not return early and skip the base TearDown. A
      // count above 0 means that someone still holds the effect.
      EXPECT_EQ(effect->Release(), 0u);
    }
    GlDeviceTest::TearDown();
  }

  // Compiles `text` into `effect`; the compiler's text is kept in `errors`.
  HRESULT Compile(const std::string& text, ID3DXInclude* include = nullptr) {
    // Lets a test compile several times. Clearing the pointer as well means that a null effect
    // after a failed compile is not a leftover of the previous one.
    if (effect) effect->Release();
    effect = nullptr;
    ID3DXBuffer* buffer = nullptr;
    // The length is passed explicitly and counts no terminator. Defines, flags and pool are left
    // out here; a test that needs defines calls D3DXCreateEffect itself.
    HRESULT hr = platform::D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()), nullptr, include, 0,
                                            nullptr, &effect, &buffer);
    // The text is copied into the string before the buffer is released, since the pointer belongs
    // to the buffer. No buffer gives an empty string.
    errors = buffer ? static_cast<const char*>(buffer->GetBufferPointer()) : "";
    if (buffer) buffer->Release();
    return hr;
  }

  // Two triangles covering the pixels x0..x1-1, y0..y1-1 (pixel centres on integer coordinates).
  static std::vector<RhwVertex> Quad(float x0, float y0, float x1, float y1, DWORD c) {
    // Moves the edges half a pixel so that they run between pixel centres. Quad(0, 0, 32, 64)
    // spans x from -0.5 to 31.5 and covers centres 0 to 31; a neighbour starting at 32 begins at
    // 31.5, leaving neither gap nor overlap.
    x0 -= 0.5f, y0 -= 0.5f, x1 -= 0.5f, y1 -= 0.5f;
    // Both triangles wind the same way, clockwise on screen, at depth 0.5 and with rhw 1, so the
    // position is used without a perspective divide.
    return {{x0, y0, 0.5f, 1, c}, {x1, y0, 0.5f, 1, c}, {x0, y1, 0.5f, 1, c},
            {x0, y1, 0.5f, 1, c}, {x1, y0, 0.5f, 1, c}, {x1, y1, 0.5f, 1, c}};
  }
  // Draws from the caller's memory with no vertex buffer. The count of two triangles is fixed, so
  // v must hold at least six vertices, as Quad returns.
  void DrawQuad(const std::vector<RhwVertex>& v) {
    ASSERT_EQ(device->SetFVF(kRhwFvf), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v.data(), sizeof(RhwVertex)), D3D_OK);
  }

  // The fixture's single reference; null before the first compile and after a failed one.
  ID3DXEffect* effect = nullptr;
  // Text of the last Compile, printed by the assertions when a compile goes wrong.
  std::string errors;
};

// A pretransformed, vertex-coloured pass whose colour is scaled by Tint.
const char* const kColourEffect = R"(
vec4 Tint = {1, 1, 1, 1};
vertex vs {
  in vec4 POSITIONT0;
  in vec4 COLOR0;
  out vec4 colour;
  void main() { gl_Position = mv_ScreenToClip(POSITIONT0); colour = COLOR0 * Tint; }
}
fragment fs {
  in vec4 colour;
  void main() { gl_FragColor = colour; }
}
technique Main {
  pass P0 { VertexShader = vs; FragmentShader = fs; CullMode = None; ZEnable = false; }
}
)";

// Walks the parameters by index against a table in file order, then looks each one up by name and
// expects the identical handle. Techniques, passes and annotations are checked the same two ways.
TEST_F(Effect, ParametersTechniquesAndPassesComeInFileOrderWithTheirDescriptions) {
  ASSERT_EQ(Compile(R"(
    // Parameters of every kind, in an order that is not alphabetical.
    mat4 WorldTM;
    float Time = 2.5;
    vec4 Colour <string UIName = "Colour"; float UIMax = 2.0;> = vec4(1, 0.5, 0.25, 1);
    bool Enabled = true;
    int Count = -3;
    vec4 Bones[3];
    texture Diffuse;
    sampler2D DiffuseSampler : stage 1 { Texture = Diffuse; MinFilter = Linear; };
    string Note = "a note";
    technique Zeta <int Order = 2;> { pass First { ZEnable = true; } pass Second <bool Last = true;> { } }
    technique Alpha { pass Only { } }
  )"),
            D3D_OK)
      << errors;
  D3DXEFFECT_DESC desc;
  ASSERT_EQ(effect->GetDesc(&desc), D3D_OK);
  // The annotations UIName and UIMax belong to Colour and are not counted as parameters of the
  // effect.
  ASSERT_EQ(desc.Parameters, 9u);
  ASSERT_EQ(desc.Techniques, 2u);

  struct Expected {
    const char* name;
    D3DXPARAMETER_CLASS cls;
    D3DXPARAMETER_TYPE type;
    UINT rows, columns, elements, annotations;
  };
  // A value that is no array reports 0 elements, not 1, while Bones reports 3. A vec4 is one row
  // of four columns, and textures, samplers and strings have no rows or columns at all.
  const Expected expected[] = {
      {"WorldTM", D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 4, 4, 0, 0},
      {"Time", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 0, 0},
      {"Colour", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 0, 2},
      {"Enabled", D3DXPC_SCALAR, D3DXPT_BOOL, 1, 1, 0, 0},
      {"Count", D3DXPC_SCALAR, D3DXPT_INT, 1, 1, 0, 0},
      {"Bones", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 3, 0},
      {"Diffuse", D3DXPC_OBJECT, D3DXPT_TEXTURE, 0, 0, 0, 0},
      {"DiffuseSampler", D3DXPC_OBJECT, D3DXPT_SAMPLER2D, 0, 0, 0, 0},
      {"Note", D3DXPC_OBJECT, D3DXPT_STRING, 0, 0, 0, 0},
  };
  for (UINT i = 0; i < 9; ++i) {
    SCOPED_TRACE(expected[i].name);
    D3DXHANDLE h = effect->GetParameter(nullptr, i);
    ASSERT_NE(h, nullptr);
    D3DXPARAMETER_DESC p;
    ASSERT_EQ(effect->GetParameterDesc(h, &p), D3D_OK);
    EXPECT_STREQ(p.Name, expected[i].name);
    EXPECT_EQ(p.Class, expected[i].cls);
    EXPECT_EQ(p.Type, expected[i].type);
    EXPECT_EQ(p.Rows, expected[i].rows);
    EXPECT_EQ(p.Columns, expected[i].columns);
    EXPECT_EQ(p.Elements, expected[i].elements);
    EXPECT_EQ(p.Annotations, expected[i].annotations);
    EXPECT_EQ(effect->GetParameterByName(nullptr, expected[i].name), h);
  }
  // Nine parameters have indices 0 to 8, so 9 is the first one past the end and answers null.
  EXPECT_EQ(effect->GetParameter(nullptr, 9), nullptr);
  EXPECT_EQ(effect->GetParameterByName(nullptr, "time"), nullptr);  // names are exact

  // Annotations are read like parameters.
  D3DXHANDLE uiName = effect->GetAnnotation("Colour", 0);
  const char* text = nullptr;
  ASSERT_EQ(effect->GetString(uiName, &text), D3D_OK);
  EXPECT_STREQ(text, "Colour");
  float uiMax = 0;
  // A parameter's name stands in for its handle here, as in the calls that pass "Note" or "Colour"
  // directly.
  ASSERT_EQ(effect->GetFloat(effect->GetAnnotationByName("Colour", "UIMax"), &uiMax), D3D_OK);
  EXPECT_EQ(uiMax, 2.0f);
  ASSERT_EQ(effect->GetString("Note", &text), D3D_OK);
  EXPECT_STREQ(text, "a note");

  const char* const techniqueNames[] = {"Zeta", "Alpha"};
  const UINT passCounts[] = {2, 1};
  for (UINT t = 0; t < 2; ++t) {
    D3DXTECHNIQUE_DESC td;
    ASSERT_EQ(effect->GetTechniqueDesc(effect->GetTechnique(t), &td), D3D_OK);
    EXPECT_STREQ(td.Name, techniqueNames[t]);
    EXPECT_EQ(td.Passes, passCounts[t]);
  }
  D3DXHANDLE zeta = effect->GetTechniqueByName("Zeta");
  INT order = 0;
  ASSERT_EQ(effect->GetInt(effect->GetAnnotation(zeta, 0), &order), D3D_OK);
  EXPECT_EQ(order, 2);
  D3DXPASS_DESC pd;
  ASSERT_EQ(effect->GetPassDesc(effect->GetPass(zeta, 1), &pd), D3D_OK);
  EXPECT_STREQ(pd.Name, "Second");
  EXPECT_EQ(pd.Annotations, 1u);
  // Lookup by name and by index must lead to the same pass handle, not to two handles for one
  // pass.
  EXPECT_EQ(effect->GetPassByName(zeta, "First"), effect->GetPass(zeta, 0));
  EXPECT_EQ(effect->GetCurrentTechnique(), zeta);  // the first technique is current
  EXPECT_EQ(effect->ValidateTechnique(zeta), D3D_OK);
  // A name that matches no technique is refused rather than falling back to the current one.
  EXPECT_EQ(effect->ValidateTechnique("Missing"), D3DERR_INVALIDCALL);
}

// Reads the initial values first, then overwrites some through setters of another kind, and last
// tries setters that must be refused. The later checks depend on the earlier writes, as with Time,
// which holds 4 from SetVector onwards.
TEST_F(Effect, ValuesStartFromTheFileAndConvertBetweenKinds) {
  ASSERT_EQ(Compile(R"(
    float Time = 2.5;
    vec3 Direction = {0, -1, 0.5};
    bool Enabled = TRUE;
    int Count = -3;
    mat3 Basis = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    vec4 Bones[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    texture Diffuse;
  )"),
            D3D_OK)
      << errors;
  float f = 0;
  ASSERT_EQ(effect->GetFloat("Time", &f), D3D_OK);
  EXPECT_EQ(f, 2.5f);
  D3DXVECTOR4 v;
  ASSERT_EQ(effect->GetVector("Direction", &v), D3D_OK);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, -1.0f);
  EXPECT_EQ(v.z, 0.5f);
  // Direction has three components; the fourth reads back as 0.
  EXPECT_EQ(v.w, 0.0f);
  BOOL b = FALSE;
  ASSERT_EQ(effect->GetBool("Enabled", &b), D3D_OK);
  EXPECT_TRUE(b);
  INT i = 0;
  ASSERT_EQ(effect->GetInt("Count", &i), D3D_OK);
  EXPECT_EQ(i, -3);
  D3DXMATRIX m;
  ASSERT_EQ(effect->GetMatrix("Basis", &m), D3D_OK);
  // The nine numbers fill the matrix row by row: the third, 3, lands in row 0 column 2 and the
  // seventh, 7, in row 2 column 0.
  EXPECT_EQ(m.m[0][2], 3.0f);  // rows as written
  EXPECT_EQ(m.m[2][0], 7.0f);
  // Outside the 3 x 3 part the diagonal element reads 1, as in an identity matrix.
  EXPECT_EQ(m.m[3][3], 1.0f);
  D3DXVECTOR4 bones[2];
  // The second inner list becomes the second vector, so bones[1] runs from 5 to 8.
  ASSERT_EQ(effect->GetVectorArray("Bones", bones, 2), D3D_OK);
  EXPECT_EQ(bones[1].x, 5.0f);
  EXPECT_EQ(bones[1].w, 8.0f);

  // Conversions: a float set into an int truncates, an int into a bool tests non-zero, a vector into a
  // float keeps x, and by handle works as by name.
  D3DXHANDLE count = effect->GetParameterByName(nullptr, "Count");
  ASSERT_EQ(effect->SetFloat(count, 7.9f), D3D_OK);
  ASSERT_EQ(effect->GetInt(count, &i), D3D_OK);
  // Rounding would give 8.
  EXPECT_EQ(i, 7);
  ASSERT_EQ(effect->SetInt("Enabled", 0), D3D_OK);
  ASSERT_EQ(effect->GetBool("Enabled", &b), D3D_OK);
  EXPECT_FALSE(b);
  D3DXVECTOR4 x{4, 5, 6, 7};
  ASSERT_EQ(effect->SetVector("Time", &x), D3D_OK);
  ASSERT_EQ(effect->GetFloat("Time", &f), D3D_OK);
  EXPECT_EQ(f, 4.0f);

  // A matrix comes back exactly as set (not transposed); a 3 x 3 keeps its upper-left part.
  D3DXMATRIX set;
  // Every element encodes its own place as 10 * row + column, so a transposed matrix cannot pass:
  // [1][2] must be 12 and [2][1] must be 21. Element [3][0] is set to 30 but lies outside the 3 x
  // 3 part and reads back as 0.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) set.m[r][c] = static_cast<float>(10 * r + c);
  ASSERT_EQ(effect->SetMatrix("Basis", &set), D3D_OK);
  ASSERT_EQ(effect->GetMatrix("Basis", &m), D3D_OK);
  EXPECT_EQ(m.m[1][2], 12.0f);
  EXPECT_EQ(m.m[2][1], 21.0f);
  EXPECT_EQ(m.m[3][0], 0.0f);

  // Kinds that do not fit are refused and change nothing.
  EXPECT_EQ(effect->SetMatrix("Direction", &set), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetVector("Basis", &x), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetFloat("Diffuse", 1.0f), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetTexture("Time", nullptr), D3DERR_INVALIDCALL);
  // Bones has two elements, so writing three is refused as a whole.
  EXPECT_EQ(effect->SetVectorArray("Bones", bones, 3), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetFloat("Missing", 1.0f), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetFloat(nullptr, 1.0f), D3DERR_INVALIDCALL);
  // Time still holds the 4 taken from the vector's x, untouched by the refused SetTexture.
  ASSERT_EQ(effect->GetFloat("Time", &f), D3D_OK);
  EXPECT_EQ(f, 4.0f);

  // A texture set into the effect is held until replaced.
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  ASSERT_EQ(effect->SetTexture("Diffuse", tex), D3D_OK);
  IDirect3DBaseTexture9* got = nullptr;
  ASSERT_EQ(effect->GetTexture("Diffuse", &got), D3D_OK);
  EXPECT_EQ(got, tex);
  // GetTexture added a reference of its own, which must be given back. The count goes from 1 at
  // creation to 2 with SetTexture and 3 with GetTexture, then down to 2 here, so the test's own
  // Release below returns 1.
  got->Release();
  EXPECT_EQ(tex->Release(), 1u);  // the effect's reference
  // Drops the last reference, so tex must not be used after this.
  ASSERT_EQ(effect->SetTexture("Diffuse", nullptr), D3D_OK);
}

TEST_F(Effect, BadTextFailsWithTheLineAndWhatIsWrong) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"float A = 1\nfloat B;", "memory(2): error: expected ';' after the declaration of A"},
      {"float A;\nfloat A;", "memory(2): error: A is declared twice"},
      {"vec4 V = {1, 2, 3};", "V needs 4 values, has 3"},
      {"float mv_Time;", "names beginning mv_ or gl_ are reserved"},
      {"technique T {\n pass P { Zenable = maybe; } }", "memory(2): error: 'maybe' is not a value of Zenable"},
      {"technique T { pass P { Shininess = 1; } }", "unknown render state Shininess"},
      {"technique T { }", "technique T has no pass"},
      {"vertex vs { void main() {}", "the vertex block is not closed"},
      {"technique T { pass P { VertexShader = vs; } }", "needs both a vertex and a fragment shader"},
      {"vertex vs { void main() {} }\nfragment fs { void main() {} }\n"
       "technique T { pass P { VertexShader = vs; FragmentShader = other; } }",
       "no fragment block other"},
      {"texture T;\nsampler2D S { Texture = Missing; };", "sampler S binds Missing, which is not a texture parameter"},
      {"sampler2D S : stage 9;", "stage must be 0 to 7"},
      {"#define X 1", "unknown directive '#define'"},
      {"#include \"absent.fxh\"", "memory(1): error: cannot open include file absent.fxh"},
      {"banana;", "unexpected 'banana' at the top level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Compile(c.text), E_FAIL);
    EXPECT_EQ(effect, nullptr);
    // The full text goes into the failure output, so a changed message can be read there directly.
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
  }
}

TEST_F(Effect, GlslErrorsNameThePassAndTheEffectLine) {
  // The vertex stage is correct, so the failure has to come from the fragment stage. The numbers
  // on the right are lines of the whole effect text.
  std::string text =
      "float Scale = 1.0;\n"                                         // 1
      "vertex vs {\n"                                                // 2
      "  in vec4 POSITION0;\n"                                       // 3
      "  void main() { gl_Position = POSITION0 * Scale; }\n"         // 4
      "}\n"                                                          // 5
      "fragment fs {\n"                                              // 6
      "  void main() { gl_FragColor = vec4(1.0) + undeclared; }\n"  // 7
      "}\n"
      "technique Main { pass Draw { VertexShader = vs; FragmentShader = fs; } }\n";
  EXPECT_EQ(Compile(text), E_FAIL);
  EXPECT_EQ(effect, nullptr);
  EXPECT_NE(errors.find("technique Main, pass Draw: fragment shader:"), std::string::npos) << errors;
  EXPECT_NE(errors.find(":7("), std::string::npos) << errors;
  EXPECT_NE(errors.find("undeclared"), std::string::npos) << errors;
}

// A constant array beyond what the device gives a vertex stage fails the compile with a plain account of
// the need and the offer (a skin's bone palette is such an array).
TEST_F(Effect, ParametersBeyondTheVertexUniformsSaySo) {
  // Two of the largest arrays the effect format takes, beyond the vertex uniforms of the test device.
  const std::string text = "vec4 Bones[4096];\nvec4 More[4096];\n"
      "vertex vs {\n"
      "  in vec4 POSITION0;\n"
      "  void main() { gl_Position = POSITION0 + Bones[int(POSITION0.x)] + More[int(POSITION0.y)]; }\n"
      "}\n"
      "fragment fs { void main() { gl_FragColor = vec4(1.0); } }\n"
      "technique Main { pass Draw { VertexShader = vs; FragmentShader = fs; } }\n";
  EXPECT_EQ(Compile(text), E_FAIL);
  // Two arrays of 4096 vectors with 4 components each make 2 * 4096 * 4 = 32768. The fragment
  // stops before the offered number, which depends on the device.
  EXPECT_NE(errors.find("the effect's parameters need 32768 uniform components, the device offers"),
            std::string::npos)
      << errors;
}

TEST_F(Effect, IncludesAreReadWhereTheyStandOneAtATime) {
  TableInclude include;
  // The outer file has a declaration on both sides of its include, so the order of the parameters
  // shows whether the inner text was put exactly where the directive stands.
  include.files = {{"outer.fxh", "float Outer;\n#include \"inner.fxh\"\nfloat AfterInner;\n"},
                   {"inner.fxh", "float Inner;\n"}};
  ASSERT_EQ(Compile("float First;\n#include \"outer.fxh\"\nfloat Last;\n", &include), D3D_OK) << errors;
  const char* const names[] = {"First", "Outer", "Inner", "AfterInner", "Last"};
  // Include order becomes parameter order: Inner must come between Outer and AfterInner, and Last
  // after everything from the includes.
  for (UINT i = 0; i < 5; ++i) {
    D3DXPARAMETER_DESC p;
    ASSERT_EQ(effect->GetParameterDesc(effect->GetParameter(nullptr, i), &p), D3D_OK);
    EXPECT_STREQ(p.Name, names[i]);
  }
  // Each file is closed before the next one is opened.
  EXPECT_EQ(include.calls, (std::vector<std::string>{"open outer.fxh", "close", "open inner.fxh", "close"}));
}

// Covers two ways to get no data: a handler that reports failure, and one that reports success but
// hands over nothing.
TEST_F(Effect, AnIncludeThatGivesNoDataFailsTheCompile) {
  TableInclude include;
  include.files = {{"inner.fxh", "float Inner;\n"}};
  EXPECT_EQ(Compile("#include \"elsewhere.fxh\"\n", &include), E_FAIL);
  EXPECT_NE(errors.find("cannot open include file elsewhere.fxh"), std::string::npos) << errors;

  // The flag is tested before the table is searched, so inner.fxh is not delivered although it is
  // listed. The compiler has to look at what it received and report the include's own line, 2.
  include.answerEmptySuccess = true;
  EXPECT_EQ(Compile("float A;\n#include \"inner.fxh\"\n", &include), E_FAIL);
  EXPECT_EQ(effect, nullptr);
  EXPECT_NE(errors.find("memory(2): error: cannot open include file inner.fxh"), std::string::npos) << errors;
}

TEST_F(Effect, IncludesNestedTooDeepFail) {
  TableInclude include;
  // A file that includes itself would go on for ever, so the compile ends only if the compiler
  // limits the depth.
  include.files = {{"self.fxh", "#include \"self.fxh\"\n"}};
  // The one-slot handler would refuse a nested open: files are read whole and closed before their includes.
  EXPECT_EQ(Compile("#include \"self.fxh\"\n", &include), E_FAIL);
  // The message must be about depth and not about a file that cannot be opened, which is what a
  // refused second open would produce.
  EXPECT_NE(errors.find("includes nested too deep"), std::string::npos) << errors;
}

TEST_F(Effect, FromFileIncludesRelativeToTheFile) {
  testing_support::ScratchDir dir;
  dir.Write("fx/main.fx", "#include \"common.fxh\"\nfloat Own;\n");
  dir.Write("fx/common.fxh", "float Shared = 3;\n");
  ID3DXBuffer* buffer = nullptr;
  // No include handler is passed, so the loader itself has to find common.fxh beside main.fx in
  // the fx directory.
  ASSERT_EQ(platform::D3DXCreateEffectFromFileA(device, (dir / "fx/main.fx").c_str(), nullptr, nullptr, 0, nullptr,
                                                &effect, &buffer),
            D3D_OK);
  // A compile without complaints leaves the buffer pointer null, so there is nothing to release.
  EXPECT_EQ(buffer, nullptr);
  float shared = 0;
  ASSERT_EQ(effect->GetFloat("Shared", &shared), D3D_OK);
  EXPECT_EQ(shared, 3.0f);
  ID3DXEffect* missing = nullptr;
  // A file that does not exist answers D3DERR_NOTFOUND, distinct from the E_FAIL of a bad text,
  // and the error buffer may be left out.
  EXPECT_EQ(platform::D3DXCreateEffectFromFileA(device, (dir / "fx/none.fx").c_str(), nullptr, nullptr, 0, nullptr,
                                                &missing, nullptr),
            D3DERR_NOTFOUND);
  EXPECT_EQ(missing, nullptr);
}

// Steps through the begin and pass sequence and tries a call out of order at each stage. The
// refused calls must leave the state as it was, since the valid call that follows each of them
// still has to succeed.
TEST_F(Effect, BeginAndPassesAnswerWhatHappened) {
  ASSERT_EQ(Compile(std::string(kColourEffect) + "technique Two { pass A { } pass B { } }"), D3D_OK) << errors;
  EXPECT_EQ(effect->BeginPass(0), D3DERR_INVALIDCALL);  // not begun
  EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL);
  ASSERT_EQ(effect->SetTechnique("Two"), D3D_OK);
  UINT passes = 0;
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  EXPECT_EQ(passes, 2u);
  EXPECT_EQ(effect->SetTechnique("Main"), D3DERR_INVALIDCALL);  // not while begun
  EXPECT_EQ(effect->EndPass(), D3DERR_INVALIDCALL);             // no pass yet
  // Technique Two has passes 0 and 1. The refusal must not count as an open pass, or the next
  // BeginPass would fail too.
  EXPECT_EQ(effect->BeginPass(2), D3DERR_INVALIDCALL);
  ASSERT_EQ(effect->BeginPass(1), D3D_OK);
  EXPECT_EQ(effect->BeginPass(0), D3DERR_INVALIDCALL);  // a pass is still on
  EXPECT_EQ(effect->CommitChanges(), D3D_OK);
  ASSERT_EQ(effect->EndPass(), D3D_OK);
  ASSERT_EQ(effect->End(), D3D_OK);

  // Compile replaces the effect. A text of parameters alone is valid, yet Begin has no technique
  // to work with.
  ASSERT_EQ(Compile("float A;"), D3D_OK);  // no technique: nothing to begin
  EXPECT_EQ(effect->Begin(&passes, 0), D3DERR_INVALIDCALL);
}

// Sets known device states, runs two passes of one technique and compares the states inside the
// passes and after End. The sampler's stage and filters count as pass state too, because the
// fragment stage of P0 reads S.
TEST_F(Effect, APassSetsItsStatesAndEndPutsBackWhatWasThere) {
  ASSERT_EQ(Compile(R"(
    texture Tex;
    sampler2D S : stage 2 { Texture = Tex; MinFilter = Linear; AddressU = Clamp; };
    vertex vs { in vec4 POSITIONT0; void main() { gl_Position = mv_ScreenToClip(POSITIONT0); } }
    fragment fs { void main() { gl_FragColor = texture(S, vec2(0.5)); } }
    technique T {
      pass P0 { VertexShader = vs; FragmentShader = fs;
                ZEnable = false; AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
                CullMode = None; ColorWriteEnable = Red | Alpha; DepthBias = 0.5; }
      pass P1 { ZFunc = Greater; }
    }
  )"),
            D3D_OK)
      << errors;
  IDirect3DTexture9* before = nullptr;
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &before, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  ASSERT_EQ(device->SetTexture(2, before), D3D_OK);
  ASSERT_EQ(effect->SetTexture("Tex", tex), D3D_OK);
  // These starting values differ from what the passes set, so that both the change and the return
  // are visible.
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);

  // The odd starting value shows up in a failure if GetRenderState writes nothing.
  auto state = [&](D3DRENDERSTATETYPE s) {
    DWORD v = 0xDEAD;
    device->GetRenderState(s, &v);
    return v;
  };
  auto sampler = [&](DWORD stage, D3DSAMPLERSTATETYPE s) {
    DWORD v = 0xDEAD;
    device->GetSamplerState(stage, s, &v);
    return v;
  };
  // GetTexture adds a reference, which is given back at once so that the counts at the end come
  // out right. The pointer returned is meant for comparison only.
  auto bound = [&](DWORD stage) {
    IDirect3DBaseTexture9* t = nullptr;
    device->GetTexture(stage, &t);
    if (t) t->Release();
    return t;
  };

  UINT passes = 0;
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  EXPECT_EQ(state(D3DRS_ZENABLE), 0u);
  EXPECT_EQ(state(D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(state(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(state(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(state(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
  EXPECT_EQ(state(D3DRS_COLORWRITEENABLE), D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA);
  float bias = 0;
  // Depth bias is a float carried as its bit pattern in a DWORD, so the bits are copied back into
  // a float before comparing.
  DWORD biasBits = state(D3DRS_DEPTHBIAS);
  std::memcpy(&bias, &biasBits, 4);
  EXPECT_EQ(bias, 0.5f);
  EXPECT_EQ(sampler(2, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
  EXPECT_EQ(sampler(2, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  EXPECT_EQ(bound(2), tex);
  ASSERT_EQ(effect->EndPass(), D3D_OK);

  // A second Begin (a pass change without End) keeps what the first one saved.
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  ASSERT_EQ(effect->BeginPass(1), D3D_OK);
  EXPECT_EQ(state(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_GREATER));
  ASSERT_EQ(effect->EndPass(), D3D_OK);
  // One End answers for both Begins. Saving afresh at the second Begin could record values set by
  // P0, and End would then put those back.
  ASSERT_EQ(effect->End(), D3D_OK);

  EXPECT_EQ(state(D3DRS_ZENABLE), static_cast<DWORD>(D3DZB_TRUE));
  EXPECT_EQ(state(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
  // The test set neither this state nor the blend, colour write, bias and sampler states below, so
  // they must return to the values the device started with.
  EXPECT_EQ(state(D3DRS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(state(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
  EXPECT_EQ(state(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
  EXPECT_EQ(state(D3DRS_COLORWRITEENABLE), 0x0Fu);
  EXPECT_EQ(state(D3DRS_DEPTHBIAS), 0u);
  EXPECT_EQ(sampler(2, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_POINT));
  EXPECT_EQ(sampler(2, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
  EXPECT_EQ(bound(2), before);

  // Without saving, the pass's states stay.
  ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  ASSERT_EQ(effect->EndPass(), D3D_OK);
  ASSERT_EQ(effect->End(), D3D_OK);
  // P0 turned depth testing off, and with nothing saved End has nothing to put back.
  EXPECT_EQ(state(D3DRS_ZENABLE), 0u);

  // The last run restored nothing, so stage 2 still holds tex, and the effect holds it as well.
  // Both must let go before the counts below can reach 0.
  device->SetTexture(2, nullptr);
  effect->SetTexture("Tex", nullptr);
  EXPECT_EQ(before->Release(), 0u);
  EXPECT_EQ(tex->Release(), 0u);
}

// Draws the same colour twice in one pass, the left half with Tint as the file gives it and the
// right half with a halved Tint.
TEST_F(Effect, APassDrawsWithItsProgramAndCommittedValues) {
  ASSERT_EQ(Compile(kColourEffect), D3D_OK) << errors;
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  ASSERT_NO_FATAL_FAILURE(InFirstPass([&] {
    DrawQuad(Quad(0, 0, 32, 64, 0xFF40C020));
    // A value set inside the pass reaches the next draw once committed.
    D3DXVECTOR4 half{0.5f, 0.5f, 0.5f, 1.0f};
    ASSERT_EQ(effect->SetVector("Tint", &half), D3D_OK);
    ASSERT_EQ(effect->CommitChanges(), D3D_OK);
    DrawQuad(Quad(32, 0, 64, 64, 0xFF40C020));
  }));

  std::vector<DWORD> px = ReadBack();
  EXPECT_TRUE(NearColour(At(px, 0, 0), 0xFF40C020));
  EXPECT_TRUE(NearColour(At(px, 31, 63), 0xFF40C020));
  // Half of 0x40, 0xC0 and 0x20 is 0x20, 0x60 and 0x10; alpha stays full because Tint's w is 1.
  // Columns 31 and 32 sit on either side of the seam, so a value reaching the wrong draw is
  // noticed.
  EXPECT_TRUE(NearColour(At(px, 32, 0), 0xFF206010));
  EXPECT_TRUE(NearColour(At(px, 63, 63), 0xFF206010));
}

TEST_F(Effect, MatricesActAsRowVectorTransformsAndMissingColoursReadWhite) {
  ASSERT_EQ(Compile(R"(
    mat4 Transform;
    vertex vs {
      in vec4 POSITION0;
      in vec4 COLOR0;  // not in the vertex: opaque white
      out vec4 colour;
      void main() { gl_Position = Transform * POSITION0; colour = COLOR0; }
    }
    fragment fs { in vec4 colour; void main() { gl_FragColor = colour; } }
    technique T { pass P { VertexShader = vs; FragmentShader = fs; CullMode = None; } }
  )"),
            D3D_OK)
      << errors;
  // A square of clip space -0.5..0.5 moved by (0.5, 0.5): the translation is the fourth row.
  D3DXMATRIX m{};
  // Identity plus a translation in the fourth row, where row vectors expect it.
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
  m.m[3][0] = 0.5f;
  m.m[3][1] = 0.5f;
  ASSERT_EQ(effect->SetMatrix("Transform", &m), D3D_OK);
  const Vertex v[] = {{-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f},
                      {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}};
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  ASSERT_NO_FATAL_FAILURE(InFirstPass([&] {
    ASSERT_EQ(device->SetFVF(kFvf), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(Vertex)), D3D_OK);
  }));

  // Clip x 0..1 is pixels 32..63; clip y 0..1 (up) is rows 0..31.
  std::vector<DWORD> px = ReadBack();
  // Left unmoved, the square would cover pixels 16 to 47 in both directions. Row 8 lies outside
  // that, so white at (48, 8) needs the translation to be applied, to the right and upwards. The
  // white itself comes from COLOR0, which the vertex does not supply.
  EXPECT_TRUE(NearColour(At(px, 48, 8), 0xFFFFFFFF));
  EXPECT_TRUE(NearColour(At(px, 33, 30), 0xFFFFFFFF));
  EXPECT_TRUE(NearColour(At(px, 16, 8), 0xFF000000));
  EXPECT_TRUE(NearColour(At(px, 48, 40), 0xFF000000));
}

TEST_F(Effect, ASamplerReadsTheTextureItBindsTopRowFirst) {
  ASSERT_EQ(Compile(R"(
    texture Picture;
    sampler2D Image : stage 0 { Texture = Picture; MinFilter = Point; MagFilter = Point; };
    vertex vs {
      in vec4 POSITIONT0;
      in vec4 TEXCOORD0;
      out vec2 uv;
      void main() { gl_Position = mv_ScreenToClip(POSITIONT0); uv = TEXCOORD0.xy; }
    }
    fragment fs { in vec2 uv; void main() { gl_FragColor = texture(Image, uv); } }
    technique T { pass P { VertexShader = vs; FragmentShader = fs; CullMode = None; ZEnable = false; } }
  )"),
            D3D_OK)
      << errors;
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  auto* row0 = static_cast<DWORD*>(lr.pBits);
  // The second row is found through Pitch, since a locked row may be longer than its two texels of
  // 4 bytes.
  auto* row1 = reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + lr.Pitch);
  // Four different colours, so a picture turned over or mirrored puts a wrong one in at least one
  // quarter.
  row0[0] = 0xFFFF0000;
  row0[1] = 0xFF00FF00;
  row1[0] = 0xFF0000FF;
  row1[1] = 0xFFFFFFFF;
  ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
  ASSERT_EQ(effect->SetTexture("Picture", tex), D3D_OK);

  // The coordinates run from 0 to 1 over 64 pixels, with the corners moved by half a pixel. Pixel
  // 10 reads at 10.5 / 64, about 0.16, in the first texel; pixel 50 reads at 50.5 / 64, about
  // 0.79, in the second.
  const RhwTexVertex v[] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},  {63.5f, -0.5f, 0.5f, 1, 1, 0},
                            {-0.5f, 63.5f, 0.5f, 1, 0, 1},  {-0.5f, 63.5f, 0.5f, 1, 0, 1},
                            {63.5f, -0.5f, 0.5f, 1, 1, 0},  {63.5f, 63.5f, 0.5f, 1, 1, 1}};
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  ASSERT_NO_FATAL_FAILURE(InFirstPass([&] {
    ASSERT_EQ(device->SetFVF(kRhwTexFvf), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(RhwTexVertex)), D3D_OK);
  }));

  std::vector<DWORD> px = ReadBack();
  EXPECT_TRUE(NearColour(At(px, 10, 10), 0xFFFF0000));
  EXPECT_TRUE(NearColour(At(px, 50, 10), 0xFF00FF00));
  EXPECT_TRUE(NearColour(At(px, 10, 50), 0xFF0000FF));
  EXPECT_TRUE(NearColour(At(px, 50, 50), 0xFFFFFFFF));
  EXPECT_EQ(tex->Release(), 1u);  // the effect still holds it
}

TEST_F(Effect, AFixedFunctionPassDrawsWithTheDevicePipelineAndItsStates) {
  // The pass names no shaders, so the vertex colour reaches the target through the fixed pipeline
  // while the pass still applies its blend states.
  ASSERT_EQ(Compile("technique T { pass P { AlphaBlendEnable = true; SrcBlend = One; DestBlend = One; "
                    "CullMode = None; ZEnable = false; } }"),
            D3D_OK)
      << errors;
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
  ASSERT_NO_FATAL_FAILURE(InFirstPass([&] {
    DrawQuad(Quad(0, 0, 64, 64, 0xFF201008));
  }));
  // With both factors One the channels add up: 0x10 + 0x20 = 0x30, 0x20 + 0x10 = 0x30 and 0x30 +
  // 0x08 = 0x38.
  EXPECT_TRUE(NearColour(At(ReadBack(), 20, 20), 0xFF303038));  // added to what was there
}

TEST_F(Effect, LosingTheDeviceDropsTexturesSoTheResetGoesAhead) {
  ASSERT_EQ(Compile(std::string(kColourEffect) + "texture Target;"), D3D_OK) << errors;
  IDirect3DTexture9* target = nullptr;
  // A render target lives in the default pool, and Direct3D 9 refuses Reset while such a resource
  // is still alive. An effect that kept its reference would therefore block the reset.
  ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
  ASSERT_EQ(effect->SetTexture("Target", target), D3D_OK);
  UINT passes = 0;
  // Begin and BeginPass are left open on purpose, so the loss arrives in the middle of a pass.
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);

  ASSERT_EQ(effect->OnLostDevice(), D3D_OK);
  EXPECT_EQ(target->Release(), 0u);  // the effect let go of it
  // Starts as a non-null value that is never dereferenced, so null afterwards proves that
  // GetTexture wrote it.
  IDirect3DBaseTexture9* held = reinterpret_cast<IDirect3DBaseTexture9*>(1);
  ASSERT_EQ(effect->GetTexture("Target", &held), D3D_OK);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL);  // the loss ended it

  ASSERT_EQ(device->Reset(&params), D3D_OK);  // the parameters the device was made with
  ASSERT_EQ(effect->OnResetDevice(), D3D_OK);

  // Values set before the reset are sent again.
  D3DXVECTOR4 red{1, 0, 0, 1};
  ASSERT_EQ(effect->SetVector("Tint", &red), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  ASSERT_NO_FATAL_FAILURE(InFirstPass([&] {
    DrawQuad(Quad(0, 0, 64, 64, 0xFFFFFFFF));
  }));
  // White times a Tint of (1, 0, 0, 1) is pure red, so both the program and its parameter work
  // again after the reset.
  EXPECT_TRUE(NearColour(At(ReadBack(), 5, 5), 0xFFFF0000));
}

// A fragment stage writing two outputs draws output i into colour target i in one draw; with the second
// target unset again a pass draws into the first alone.
TEST_F(Effect, TwoOutputsDrawIntoTwoTargetsAtOnce) {
  ASSERT_EQ(Compile(R"(
vertex vs {
  in vec4 POSITIONT0;
  in vec4 COLOR0;
  out vec4 colour;
  void main() { gl_Position = mv_ScreenToClip(POSITIONT0); colour = COLOR0; }
}
fragment fs {
  in vec4 colour;
  void main() { gl_FragData[0] = colour; gl_FragData[1] = vec4(1.0) - colour; }
}
technique Main {
  pass P0 { VertexShader = vs; FragmentShader = fs; CullMode = None; ZEnable = false; }
}
)"),
            D3D_OK)
      << errors;
  IDirect3DTexture9* tex = nullptr;
  IDirect3DSurface9* second = nullptr;
  // Hands back a texture and its surface, and the test releases both at the end.
  ASSERT_TRUE(testing_support::MakeTargetTexture(device, kSize, kSize, &tex, &second));
  auto readSecond = [&]() {
    std::vector<DWORD> out = testing_support::ReadTargetPixels(device, second);
    // An ASSERT cannot stand here, because it returns without a value and this lambda returns the
    // pixels.
    EXPECT_EQ(out.size(), size_t(kSize) * kSize) << "the second target could not be read";
    return out;
  };
  ASSERT_EQ(device->SetRenderTarget(1, second), D3D_OK);
  // With both targets bound one Clear fills both, which is why the undrawn pixel at column 40 is
  // expected to be opaque black in the second target too.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  ASSERT_NO_FATAL_FAILURE(InFirstPass([&] { DrawQuad(Quad(0, 0, 32, 64, 0xFF40C020)); }));
  std::vector<DWORD> first = ReadBack(), other = readSecond();
  EXPECT_TRUE(NearColour(At(first, 5, 5), 0xFF40C020));
  // One minus each channel of 0xFF40C020: alpha 0xFF gives 0x00, 0x40 gives 0xBF, 0xC0 gives 0x3F
  // and 0x20 gives 0xDF. The index is row 5, column 5.
  EXPECT_EQ(other[5 * kSize + 5], 0x00BF3FDFu);
  EXPECT_TRUE(NearColour(At(first, 40, 5), 0xFF000000));
  EXPECT_EQ(other[5 * kSize + 40], 0xFF000000u);

  ASSERT_EQ(device->SetRenderTarget(1, nullptr), D3D_OK);
  ASSERT_NO_FATAL_FAILURE(InFirstPass([&] { DrawQuad(Quad(32, 0, 64, 64, 0xFF2040C0)); }));
  first = ReadBack();
  other = readSecond();
  EXPECT_TRUE(NearColour(At(first, 40, 5), 0xFF2040C0));
  // The second draw covered column 40 in the first target alone. The second target keeps its
  // cleared black there, and its inverted colour from the first draw at column 5.
  EXPECT_EQ(other[5 * kSize + 40], 0xFF000000u);
  EXPECT_EQ(other[5 * kSize + 5], 0x00BF3FDFu);
  second->Release();
  // Reaching 0 shows that neither the device nor the effect kept hold of the unbound target.
  EXPECT_EQ(tex->Release(), 0u);
}

TEST_F(Effect, DefinitionsAndCommonCodeReachBothStages) {
  // The list ends with a pair of null pointers, since no count is passed.
  const D3DXMACRO defines[] = {{"SHADE", "vec4(0.0, 1.0, 0.0, 1.0)"}, {nullptr, nullptr}};
  std::string text = R"(
    common { vec4 Shade() { return SHADE; } }
    vertex vs {
      in vec4 POSITIONT0;
      out vec4 fromVertex;
      void main() { gl_Position = mv_ScreenToClip(POSITIONT0); fromVertex = Shade(); }
    }
    fragment fs { in vec4 fromVertex; void main() { gl_FragColor = Shade() * fromVertex; } }
    technique T { pass P { VertexShader = vs; FragmentShader = fs; CullMode = None; ZEnable = false; } }
  )";
  // Called directly because Compile passes no defines. The member is still null at this point, so
  // no earlier effect is overwritten, and TearDown releases the new one.
  ASSERT_EQ(platform::D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()), defines, nullptr, 0,
                                       nullptr, &effect, nullptr),
            D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  ASSERT_NO_FATAL_FAILURE(InFirstPass([&] {
    DrawQuad(Quad(0, 0, 64, 64, 0xFFFFFFFF));
  }));
  // Green times green stays green. Both stages call Shade, so the common block and the replaced
  // SHADE must have reached each of them for the effect to compile at all.
  EXPECT_TRUE(NearColour(At(ReadBack(), 5, 5), 0xFF00FF00));
}

}  // namespace
