// Effects on the OpenGL device: every pass that names code blocks becomes one GLSL program (passes with the
// same pair share it); parameter values live here and are sent to a program when a pass begins or changes
// are committed, only those changed since that program last received them.
//
// Each stage's source is: the preprocessor definitions, a uniform for every numeric and sampler parameter,
// the layer's helpers (vertex stage), the `common` blocks, then the stage's own block, with #line
// directives so that compiler messages give the lines of the effect file.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d/Device.h"
#include "platform/d3d/Effect.h"
#include "platform/d3d/EffectFormat.h"
#include "platform/d3d/ShaderProgram.h"
#include "platform/win/File.h"

namespace platform::d3d {

namespace {

// Helpers of the vertex stage. An input the vertex lacks reads as zero (colours as opaque white), so a
// pretransformed vertex is told by POSITIONT0.w != 0; mv_ScreenToClip turns its render-target pixel
// position into clip space (the layer's half-pixel move then applies as for any vertex).
const char* const kVertexHelpers =
    "uniform vec4 mv_Viewport;\n"
    "vec4 mv_ScreenToClip(vec4 p) {\n"
    "  float w = p.w != 0.0 ? 1.0 / p.w : 1.0;\n"
    "  vec2 ndc = vec2((p.x - mv_Viewport.x) * 2.0 * mv_PixelOffset.x - 1.0,\n"
    "                  1.0 - (p.y - mv_Viewport.y) * 2.0 * mv_PixelOffset.y);\n"
    "  return vec4(ndc * w, p.z * w, w);\n"
    "}\n";

// Carries error text to the caller as a COM buffer. It starts with one reference, which belongs to
// whoever receives the pointer, and the private destructor means that only the last Release can
// free it.
class TextBuffer final : public ID3DXBuffer {
 public:
  // The text is copied, so the string passed in may go away. The added zero lets callers print the
  // buffer as a C string and is counted in its size: a text of 5 characters gives 6 bytes.
  explicit TextBuffer(const std::string& text) : bytes_(text.begin(), text.end()) { bytes_.push_back('\0'); }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is copied first because refs_ no longer exists once the object has deleted itself.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  void* GetBufferPointer() override { return bytes_.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

 private:
  ~TextBuffer() override = default;
  std::vector<char> bytes_;
  ULONG refs_ = 1;
};

// Parameter values are kept as raw 32-bit words whatever their type. Copying the bytes
// reinterprets them without breaking the aliasing rules, as a pointer cast would.
float AsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// The reverse of AsFloat: 1.0f becomes 0x3F800000, and converting back gives the same float.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Keeps the parsed description beside runtime copies of its parameters, techniques and passes.
// Handles given to callers are the addresses of those copies, so params_, techniques_ and the
// vectors nested in them that hold parameters or passes must keep their size after the
// constructor. The order of use is constructor, Build once, then Begin, BeginPass, EndPass and
// End.
class Effect final : public ID3DXEffect {
 public:
  Effect(Device* device, EffectDescription&& desc);
  // Compiles every pass program; false with the compiler's text in `errors`.
  bool Build(const D3DXMACRO* defines, std::string* errors);

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT GetDevice(IDirect3DDevice9** device) override;
  HRESULT GetDesc(D3DXEFFECT_DESC* desc) override;
  HRESULT GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) override;
  HRESULT GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) override;
  HRESULT GetPassDesc(D3DXHANDLE pass, D3DXPASS_DESC* desc) override;
  D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) override;
  D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) override;
  D3DXHANDLE GetTechnique(UINT index) override;
  D3DXHANDLE GetTechniqueByName(const char* name) override;
  D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) override;
  D3DXHANDLE GetPassByName(D3DXHANDLE technique, const char* name) override;
  D3DXHANDLE GetAnnotation(D3DXHANDLE object, UINT index) override;
  D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, const char* name) override;
  // The scalar setters all go through double, which holds every 32-bit integer and every float
  // exactly, so Store alone decides how a value is converted to the parameter's own type.
  HRESULT SetBool(D3DXHANDLE parameter, BOOL value) override { return SetScalar(parameter, value ? 1.0 : 0.0); }
  HRESULT GetBool(D3DXHANDLE parameter, BOOL* value) override;
  HRESULT SetInt(D3DXHANDLE parameter, INT value) override { return SetScalar(parameter, value); }
  HRESULT GetInt(D3DXHANDLE parameter, INT* value) override;
  HRESULT SetFloat(D3DXHANDLE parameter, FLOAT value) override { return SetScalar(parameter, value); }
  HRESULT GetFloat(D3DXHANDLE parameter, FLOAT* value) override;
  HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* value) override;
  HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* value) override;
  HRESULT SetVectorArray(D3DXHANDLE parameter, const D3DXVECTOR4* values, UINT count) override;
  HRESULT GetVectorArray(D3DXHANDLE parameter, D3DXVECTOR4* values, UINT count) override;
  HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* value) override;
  HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* value) override;
  HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) override;
  HRESULT GetString(D3DXHANDLE parameter, const char** text) override;
  HRESULT SetTechnique(D3DXHANDLE technique) override;
  D3DXHANDLE GetCurrentTechnique() override;
  HRESULT ValidateTechnique(D3DXHANDLE technique) override;
  HRESULT Begin(UINT* passes, DWORD flags) override;
  HRESULT BeginPass(UINT pass) override;
  HRESULT CommitChanges() override;
  HRESULT EndPass() override;
  HRESULT End() override;
  HRESULT OnLostDevice() override;
  HRESULT OnResetDevice() override;

 private:
  ~Effect() override;

  // Serves both top-level parameters and annotations. Only top-level ones are sent to programs,
  // and only they are found by name through ParamOf.
  struct Param {
    EffectParameter d;  // description; d.value holds the current value
    std::vector<Param> annotations;
    // Holds one reference, taken in SetTexture and given back when it is replaced or in
    // ReleaseTextures.
    IDirect3DBaseTexture9* texture = nullptr;
    // Grows with each stored change and is compared with Program::sent. It starts at 1 so that a
    // fresh program, whose entries are 0, receives the initial values too.
    uint64_t version = 1;
    int textureParam = -1;  // samplers: the texture parameter they bind
  };
  struct Pass {
    std::string name;
    std::vector<Param> annotations;
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
    int program = -1;           // -1: fixed function
    // Indices into params_, filled by Build from the program's uniform locations, so samplers that
    // the linked program dropped are neither saved nor set.
    std::vector<int> samplers;  // sampler parameters the program reads
  };
  struct Technique {
    std::string name;
    std::vector<Param> annotations;
    std::vector<Pass> passes;
  };
  // One linked program and what it holds at present. Both per-parameter vectors run parallel to
  // params_. As uniform values belong to the GL program, each one keeps its own record of
  // versions.
  struct Program {
    std::unique_ptr<ShaderProgram> gl;
    std::vector<GLint> location;  // per parameter, -1 when the program does not read it
    std::vector<uint64_t> sent;   // version of each parameter the program holds (0: none)
    GLint viewport = -1;
    std::vector<std::pair<GLuint, bool>> attributes;  // location, is a colour
  };
  // What a registered address points to. The handles are untyped pointers, so this tag is what
  // makes casting one back to its type valid.
  enum class Kind { Parameter, Annotation, Technique, Pass };

  static void MakeParam(const EffectParameter& d, Param* out);
  void Register(const void* p, Kind kind) { handles_[p] = kind; }
  bool Is(D3DXHANDLE h, Kind kind) const {
    auto it = handles_.find(h);
    return it != handles_.end() && it->second == kind;
  }
  bool Known(D3DXHANDLE h) const { return handles_.count(h) != 0; }
  // A parameter or annotation by handle, or a top-level parameter by name.
  Param* ParamOf(D3DXHANDLE h);
  Technique* TechniqueOf(D3DXHANDLE h);
  Pass* PassOf(D3DXHANDLE h);
  // Null when the handle names no object; an object without annotations gives an empty list
  // instead.
  std::vector<Param>* AnnotationsOf(D3DXHANDLE h);
  bool CompileProgram(const EffectDescription& desc, const EffectPass& pass, const D3DXMACRO* defines, Program* out,
                      std::string* log);

  static double Load(const Param& p, UINT slot);
  // Stores a converted value; true when it changed.
  static bool Store(Param& p, UINT slot, double v);
  HRESULT SetScalar(D3DXHANDLE h, double v);
  void Changed(Param& p) { ++p.version; }

  void SendValues(Program& program);
  void ApplySamplerTextures(const Pass& pass);
  void ReleaseTextures();

  Device* device_;
  ULONG refs_ = 1;
  EffectDescription desc_;
  std::vector<Param> params_;
  std::vector<Technique> techniques_;
  std::vector<Program> programs_;
  // Every address that can be given out as a handle, with its kind. It also tells handles from
  // names, since callers may pass either in the same argument.
  std::unordered_map<const void*, Kind> handles_;
  int current_ = 0;  // current technique (-1 when there is none)

  // Between Begin and End.
  bool begun_ = false;
  int activePass_ = -1;
  // Flags of the Begin that opened the current run; End needs them to decide whether to unset the
  // program.
  DWORD beginFlags_ = 0;
  std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> savedStates_;
  struct SavedSampler {
    DWORD stage;
    D3DSAMPLERSTATETYPE type;
    DWORD value;
  };
  std::vector<SavedSampler> savedSamplers_;
  // Each non-null texture here carries the reference that GetTexture took, which End releases
  // after putting the texture back.
  std::vector<std::pair<DWORD, IDirect3DBaseTexture9*>> savedTextures_;
};

// Builds the runtime copies and the handle table without compiling anything. The device is kept
// alive by a reference until the destructor.
Effect::Effect(Device* device, EffectDescription&& desc) : device_(device), desc_(std::move(desc)) {
  device_->AddRef();
  // Sized in one step before any address is registered, because growing the vector later would
  // move its elements and leave stale handles.
  params_.resize(desc_.parameters.size());
  for (size_t i = 0; i < params_.size(); ++i) MakeParam(desc_.parameters[i], &params_[i]);
  for (Param& p : params_) {
    Register(&p, Kind::Parameter);
    for (Param& a : p.annotations) Register(&a, Kind::Annotation);
    // Resolves the sampler's texture name to an index once, so passes need no name search. If no
    // parameter has that name, textureParam stays -1 and the stage's texture is left alone.
    if (p.d.IsSampler() && !p.d.texture.empty())
      for (size_t j = 0; j < params_.size(); ++j)
        if (params_[j].d.name == p.d.texture) p.textureParam = static_cast<int>(j);
  }
  techniques_.resize(desc_.techniques.size());
  for (size_t t = 0; t < techniques_.size(); ++t) {
    const EffectTechnique& dt = desc_.techniques[t];
    Technique& tech = techniques_[t];
    tech.name = dt.name;
    tech.annotations.resize(dt.annotations.size());
    for (size_t a = 0; a < dt.annotations.size(); ++a) MakeParam(dt.annotations[a], &tech.annotations[a]);
    tech.passes.resize(dt.passes.size());
    for (size_t p = 0; p < dt.passes.size(); ++p) {
      const EffectPass& dp = dt.passes[p];
      Pass& pass = tech.passes[p];
      pass.name = dp.name;
      pass.states = dp.states;
      pass.annotations.resize(dp.annotations.size());
      for (size_t a = 0; a < dp.annotations.size(); ++a) MakeParam(dp.annotations[a], &pass.annotations[a]);
    }
  }
  // Registered in a second sweep, when all the nested vectors have their final size and their
  // elements will not move again.
  for (Technique& t : techniques_) {
    Register(&t, Kind::Technique);
    for (Param& a : t.annotations) Register(&a, Kind::Annotation);
    for (Pass& p : t.passes) {
      Register(&p, Kind::Pass);
      for (Param& a : p.annotations) Register(&a, Kind::Annotation);
    }
  }
  // The first technique is current by default, so an effect can be begun without a call to
  // SetTechnique.
  current_ = techniques_.empty() ? -1 : 0;
}

// Runs from the last Release, or when Build has failed, so it must cope with only some of the
// programs present.
Effect::~Effect() {
  // Ending an open run restores the saved device state and releases the textures held in
  // savedTextures_, which would otherwise keep their references.
  if (begun_) End();
  ReleaseTextures();
  // Destroying programs may call GL, which acts on the current context, so this device's context
  // has to be current first.
  device_->MakeCurrent();
  // The device keeps a plain pointer to the program in use. It is cleared before the owner goes,
  // or the device would be left with a dangling pointer.
  for (Program& p : programs_)
    if (device_->Program() == p.gl.get()) device_->SetProgram(nullptr);
  programs_.clear();
  // Comes last because all the steps above still use the device.
  device_->Release();
}

// Copies a description and, by recursion, its annotations. The runtime annotations are separate
// objects, so writing one through its handle does not alter the copy inside d.annotations.
void Effect::MakeParam(const EffectParameter& d, Param* out) {
  out->d = d;
  out->annotations.resize(d.annotations.size());
  for (size_t i = 0; i < d.annotations.size(); ++i) MakeParam(d.annotations[i], &out->annotations[i]);
}

// Assembles both stages, links them, then records where each parameter, the viewport and the
// vertex inputs ended up. On success the new program is left in use; Build unbinds it after the
// last one.
bool Effect::CompileProgram(const EffectDescription& desc, const EffectPass& pass, const D3DXMACRO* defines,
                            Program* out, std::string* log) {
  std::string head;
  // The list ends at the entry with a null Name, and a null list is allowed. A macro with a null
  // Definition is defined as empty, which still satisfies #ifdef.
  for (const D3DXMACRO* m = defines; m && m->Name; ++m)
    head += std::string("#define ") + m->Name + " " + (m->Definition ? m->Definition : "") + "\n";
  // These declarations come ahead of the common blocks so that shared functions can read
  // parameters. A parameter without a GLSL type, for which GlslTypeName returns null, is not
  // declared.
  for (const EffectParameter& p : desc.parameters) {
    const char* type = GlslTypeName(p);
    if (!type) continue;
    head += std::string("uniform ") + type + " " + p.name;
    if (p.elements) head += "[" + std::to_string(p.elements) + "]";
    head += ";\n";
  }
  std::string common;
  for (const EffectCode& c : desc.code)
    if (c.kind == EffectCode::Common) common += "#line " + std::to_string(c.line) + "\n" + c.text + "\n";
  const EffectCode* vs = desc.FindCode(EffectCode::Vertex, pass.vertexShader);
  const EffectCode* fs = desc.FindCode(EffectCode::Fragment, pass.fragmentShader);
  std::string vertex = head + kVertexHelpers + common + "#line " + std::to_string(vs->line) + "\n" + vs->text + "\n";
  std::string fragment = head + common + "#line " + std::to_string(fs->line) + "\n" + fs->text + "\n";

  out->gl = std::make_unique<ShaderProgram>();
  if (!out->gl->Build(vertex, fragment, log)) {
    // Large constant arrays (a skin's bone palette) can pass what the driver offers: say so plainly.
    UINT needed = 0;
    // Estimates the space by giving each array element whole groups of four components. A
    // 3-component array of 10 elements counts ((3 + 3) / 4) * 4 * 10 = 40, not 30; a single value
    // counts just its own components.
    for (const EffectParameter& p : desc.parameters)
      if (GlslTypeName(p) && p.Numeric() && !p.IsSampler())
        needed += p.elements ? ((p.Components() + 3) / 4) * 4 * p.elements : p.Components();
    GLint offered = 0;
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &offered);
    // Only adds an explanation in front of the compiler's text. The estimate itself never rejects
    // an effect, as it counts parameters that the linker may have dropped.
    if (log && offered > 0 && needed > UINT(offered))
      *log = "the effect's parameters need " + std::to_string(needed) +
             " uniform components, the device offers " + std::to_string(offered) + " to a vertex stage; " + *log;
    return false;
  }
  GLuint name = out->gl->Name();
  // glUniform1i below writes to the program in use, so this one has to be bound first.
  glUseProgram(name);
  out->location.assign(params_.size(), -1);
  // 0 matches no parameter version, so the first SendValues uploads everything this program reads.
  out->sent.assign(params_.size(), 0);
  for (size_t i = 0; i < params_.size(); ++i) {
    const EffectParameter& p = params_[i].d;
    if (!GlslTypeName(p)) continue;
    out->location[i] = out->gl->Location(p.name);
    // A sampler uniform holds a texture unit number. The stage is fixed by the description, so it
    // is set once here and SendValues skips samplers.
    if (p.IsSampler() && out->location[i] >= 0) glUniform1i(out->location[i], p.stage);
  }
  // Gives -1 when no vertex code uses mv_ScreenToClip, since the compiler then drops the uniform;
  // SendValues tests for that.
  out->viewport = glGetUniformLocation(name, "mv_Viewport");
  // Asks for each usage and index pair and keeps the inputs the program really has. BeginPass
  // later gives them defaults, and needs the colour flag because colours default to one instead of
  // zero.
  for (BYTE usage = 0; usage <= D3DDECLUSAGE_SAMPLE; ++usage)
    for (BYTE index = 0; index < 16; ++index) {
      GLint loc = out->gl->AttributeLocation(usage, index);
      if (loc >= 0) out->attributes.emplace_back(static_cast<GLuint>(loc), usage == D3DDECLUSAGE_COLOR);
    }
  return true;
}

// Compiles the programs and links passes to them. It must run once only, as it appends to
// programs_ and to each pass's sampler list. On failure the effect is left half built, and Create
// releases it.
bool Effect::Build(const D3DXMACRO* defines, std::string* errors) {
  device_->MakeCurrent();
  std::unordered_map<std::string, int> byPair;
  for (size_t t = 0; t < techniques_.size(); ++t)
    for (size_t p = 0; p < techniques_[t].passes.size(); ++p) {
      const EffectPass& dp = desc_.techniques[t].passes[p];
      Pass& pass = techniques_[t].passes[p];
      // A pass without a vertex block keeps program -1 and is drawn with the fixed-function path.
      if (dp.vertexShader.empty()) continue;
      // The line break keeps the two names apart: without it, "ab" with "c" and "a" with "bc"
      // would give the same key.
      std::string key = dp.vertexShader + "\n" + dp.fragmentShader;
      auto it = byPair.find(key);
      if (it == byPair.end()) {
        Program program;
        std::string log;
        if (!CompileProgram(desc_, dp, defines, &program, &log)) {
          *errors = "technique " + techniques_[t].name + ", pass " + pass.name + ": " + log;
          glUseProgram(0);
          return false;
        }
        // Moving the struct, or growing the vector, does not move the ShaderProgram itself, which
        // sits behind a unique_ptr. The raw pointers later given to the device therefore stay
        // valid.
        programs_.push_back(std::move(program));
        it = byPair.emplace(key, static_cast<int>(programs_.size() - 1)).first;
      }
      pass.program = it->second;
      // Done for each pass, including those that reuse a program, because Begin and BeginPass read
      // the list from the pass.
      for (size_t i = 0; i < params_.size(); ++i)
        if (params_[i].d.IsSampler() && programs_[static_cast<size_t>(pass.program)].location[i] >= 0)
          pass.samplers.push_back(static_cast<int>(i));
    }
  glUseProgram(0);
  return true;
}

// ---- Handles ----

Effect::Param* Effect::ParamOf(D3DXHANDLE h) {
  if (!h) return nullptr;
  if (Is(h, Kind::Parameter) || Is(h, Kind::Annotation)) return const_cast<Param*>(reinterpret_cast<const Param*>(h));
  // A handle of another kind, such as a technique, must not reach the name search, which would
  // read the object's bytes as text.
  if (Known(h)) return nullptr;
  for (Param& p : params_)
    if (p.d.name == h) return &p;
  return nullptr;
}

// Follows the same steps as ParamOf: address first, then name, with registered handles of other
// kinds turned away in between.
Effect::Technique* Effect::TechniqueOf(D3DXHANDLE h) {
  if (!h) return nullptr;
  if (Is(h, Kind::Technique)) return const_cast<Technique*>(reinterpret_cast<const Technique*>(h));
  if (Known(h)) return nullptr;
  for (Technique& t : techniques_)
    if (t.name == h) return &t;
  return nullptr;
}

// Takes handles only. Pass names are resolved within one technique, which GetPassByName is given.
// Null is never registered, so it gives null.
Effect::Pass* Effect::PassOf(D3DXHANDLE h) {
  return Is(h, Kind::Pass) ? const_cast<Pass*>(reinterpret_cast<const Pass*>(h)) : nullptr;
}

// Passes match by handle alone, while techniques and parameters also match by name. If a technique
// and a parameter share a name, the technique's annotations are returned.
std::vector<Effect::Param>* Effect::AnnotationsOf(D3DXHANDLE h) {
  if (Pass* p = PassOf(h)) return &p->annotations;
  if (Technique* t = TechniqueOf(h)) return &t->annotations;
  if (Param* p = ParamOf(h)) return &p->annotations;
  return nullptr;
}

HRESULT Effect::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  // The caller receives its own reference and has to release it.
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

HRESULT Effect::GetDesc(D3DXEFFECT_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = D3DXEFFECT_DESC{};
  desc->Creator = "morvane";
  desc->Parameters = static_cast<UINT>(params_.size());
  desc->Techniques = static_cast<UINT>(techniques_.size());
  return D3D_OK;
}

HRESULT Effect::GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) {
  Param* p = ParamOf(parameter);
  if (!p || !desc) return D3DERR_INVALIDCALL;
  *desc = D3DXPARAMETER_DESC{};
  // Points into the effect's own string, so it is good only while the effect lives.
  desc->Name = p->d.name.c_str();
  desc->Class = p->d.cls;
  desc->Type = p->d.type;
  desc->Rows = p->d.rows;
  desc->Columns = p->d.columns;
  desc->Elements = p->d.elements;
  desc->Annotations = static_cast<UINT>(p->annotations.size());
  // Numeric values take 4 bytes per slot, so 16 slots report 64. A string reports the size of a
  // pointer, and other objects report 4.
  desc->Bytes = p->d.Numeric() ? p->d.Slots() * 4 : p->d.type == D3DXPT_STRING ? static_cast<UINT>(sizeof(char*)) : 4;
  return D3D_OK;
}

HRESULT Effect::GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) {
  Technique* t = TechniqueOf(technique);
  if (!t || !desc) return D3DERR_INVALIDCALL;
  desc->Name = t->name.c_str();
  desc->Passes = static_cast<UINT>(t->passes.size());
  desc->Annotations = static_cast<UINT>(t->annotations.size());
  return D3D_OK;
}

HRESULT Effect::GetPassDesc(D3DXHANDLE pass, D3DXPASS_DESC* desc) {
  Pass* p = PassOf(pass);
  if (!p || !desc) return D3DERR_INVALIDCALL;
  desc->Name = p->name.c_str();
  desc->Annotations = static_cast<UINT>(p->annotations.size());
  return D3D_OK;
}

D3DXHANDLE Effect::GetParameter(D3DXHANDLE parent, UINT index) {
  // Only top-level parameters can be listed. Any parent gives null, so structure members and array
  // elements have no handles of their own.
  if (parent || index >= params_.size()) return nullptr;
  return reinterpret_cast<D3DXHANDLE>(&params_[index]);
}

// Needs a real name and never interprets it as a handle, unlike ParamOf.
D3DXHANDLE Effect::GetParameterByName(D3DXHANDLE parent, const char* name) {
  if (parent || !name) return nullptr;
  for (Param& p : params_)
    if (p.d.name == name) return reinterpret_cast<D3DXHANDLE>(&p);
  return nullptr;
}

D3DXHANDLE Effect::GetTechnique(UINT index) {
  return index < techniques_.size() ? reinterpret_cast<D3DXHANDLE>(&techniques_[index]) : nullptr;
}

D3DXHANDLE Effect::GetTechniqueByName(const char* name) {
  if (!name) return nullptr;
  for (Technique& t : techniques_)
    if (t.name == name) return reinterpret_cast<D3DXHANDLE>(&t);
  return nullptr;
}

D3DXHANDLE Effect::GetPass(D3DXHANDLE technique, UINT index) {
  Technique* t = TechniqueOf(technique);
  if (!t || index >= t->passes.size()) return nullptr;
  return reinterpret_cast<D3DXHANDLE>(&t->passes[index]);
}

D3DXHANDLE Effect::GetPassByName(D3DXHANDLE technique, const char* name) {
  Technique* t = TechniqueOf(technique);
  if (!t || !name) return nullptr;
  for (Pass& p : t->passes)
    if (p.name == name) return reinterpret_cast<D3DXHANDLE>(&p);
  return nullptr;
}

D3DXHANDLE Effect::GetAnnotation(D3DXHANDLE object, UINT index) {
  std::vector<Param>* list = AnnotationsOf(object);
  if (!list || index >= list->size()) return nullptr;
  return reinterpret_cast<D3DXHANDLE>(&(*list)[index]);
}

D3DXHANDLE Effect::GetAnnotationByName(D3DXHANDLE object, const char* name) {
  std::vector<Param>* list = AnnotationsOf(object);
  if (!list || !name) return nullptr;
  for (Param& a : *list)
    if (a.d.name == name) return reinterpret_cast<D3DXHANDLE>(&a);
  return nullptr;
}

// ---- Values ----

double Effect::Load(const Param& p, UINT slot) {
  uint32_t u = p.d.value[slot];
  if (p.d.type == D3DXPT_FLOAT) return AsFloat(u);
  if (p.d.type == D3DXPT_BOOL) return u ? 1.0 : 0.0;
  return static_cast<int32_t>(u);
}

// Converts to the declared type and compares bit patterns, not numbers. A NaN stored twice thus
// counts as unchanged, while going from 0.0 to -0.0 counts as a change. The caller raises the
// version, once for a whole vector or matrix.
bool Effect::Store(Param& p, UINT slot, double v) {
  uint32_t u;
  if (p.d.type == D3DXPT_FLOAT)
    u = FloatBits(static_cast<float>(v));
  else if (p.d.type == D3DXPT_BOOL)
    u = v != 0.0 ? 1u : 0u;
  else if (std::isnan(v))
    u = 0;
  else
    u = static_cast<uint32_t>(static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)));
  if (p.d.value[slot] == u) return false;
  p.d.value[slot] = u;
  return true;
}

// Writes slot 0 only, so for a vector, matrix or array the remaining components keep their values.
// Setting an equal value leaves the version alone and causes no upload.
HRESULT Effect::SetScalar(D3DXHANDLE h, double v) {
  Param* p = ParamOf(h);
  if (!p || !p->d.Numeric()) return D3DERR_INVALIDCALL;
  if (Store(*p, 0, v)) Changed(*p);
  return D3D_OK;
}

HRESULT Effect::GetBool(D3DXHANDLE parameter, BOOL* value) {
  Param* p = ParamOf(parameter);
  if (!p || !value || !p->d.Numeric()) return D3DERR_INVALIDCALL;
  *value = Load(*p, 0) != 0.0 ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT Effect::GetInt(D3DXHANDLE parameter, INT* value) {
  Param* p = ParamOf(parameter);
  if (!p || !value || !p->d.Numeric()) return D3DERR_INVALIDCALL;
  double v = Load(*p, 0);
  *value = std::isnan(v) ? 0 : static_cast<INT>(std::clamp(v, -2147483648.0, 2147483647.0));
  return D3D_OK;
}

HRESULT Effect::GetFloat(D3DXHANDLE parameter, FLOAT* value) {
  Param* p = ParamOf(parameter);
  if (!p || !value || !p->d.Numeric()) return D3DERR_INVALIDCALL;
  *value = static_cast<float>(Load(*p, 0));
  return D3D_OK;
}

HRESULT Effect::SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* value) {
  return SetVectorArray(parameter, value, 1);
}

HRESULT Effect::GetVector(D3DXHANDLE parameter, D3DXVECTOR4* value) { return GetVectorArray(parameter, value, 1); }

// Elements are packed with no padding, by the parameter's own column count. With 3 columns, the y
// of element 2 goes to slot 2 * 3 + 1 = 7 and w is ignored. Matrices are refused, and elements
// past count keep their values.
HRESULT Effect::SetVectorArray(D3DXHANDLE parameter, const D3DXVECTOR4* values, UINT count) {
  Param* p = ParamOf(parameter);
  if (!p || !values || !p->d.Numeric() || p->d.cls == D3DXPC_MATRIX_ROWS || p->d.cls == D3DXPC_MATRIX_COLUMNS ||
      count > std::max<UINT>(1, p->d.elements))
    return D3DERR_INVALIDCALL;
  UINT cols = p->d.columns;
  bool changed = false;
  for (UINT e = 0; e < count; ++e) {
    const float v[4] = {values[e].x, values[e].y, values[e].z, values[e].w};
    for (UINT c = 0; c < cols && c < 4; ++c) changed |= Store(*p, e * cols + c, v[c]);
  }
  // One version step covers the whole array, which SendValues uploads in a single call.
  if (changed) Changed(*p);
  return D3D_OK;
}

HRESULT Effect::GetVectorArray(D3DXHANDLE parameter, D3DXVECTOR4* values, UINT count) {
  Param* p = ParamOf(parameter);
  if (!p || !values || !p->d.Numeric() || p->d.cls == D3DXPC_MATRIX_ROWS || p->d.cls == D3DXPC_MATRIX_COLUMNS ||
      count > std::max<UINT>(1, p->d.elements))
    return D3DERR_INVALIDCALL;
  UINT cols = p->d.columns;
  for (UINT e = 0; e < count; ++e) {
    // Components that the parameter lacks are returned as zero, so a 2-column value (5, 6) reads
    // back as (5, 6, 0, 0).
    float v[4] = {0, 0, 0, 0};
    for (UINT c = 0; c < cols && c < 4; ++c) v[c] = static_cast<float>(Load(*p, e * cols + c));
    values[e] = D3DXVECTOR4{v[0], v[1], v[2], v[3]};
  }
  return D3D_OK;
}

// Stores by rows for both matrix classes: with 4 columns, m[1][2] goes to slot 1 * 4 + 2 = 6.
// Cells of the source outside the declared rows and columns are ignored. For an array only the
// first matrix is written.
HRESULT Effect::SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* value) {
  Param* p = ParamOf(parameter);
  if (!p || !value || (p->d.cls != D3DXPC_MATRIX_ROWS && p->d.cls != D3DXPC_MATRIX_COLUMNS)) return D3DERR_INVALIDCALL;
  bool changed = false;
  for (UINT r = 0; r < p->d.rows; ++r)
    for (UINT c = 0; c < p->d.columns; ++c) changed |= Store(*p, r * p->d.columns + c, value->m[r][c]);
  if (changed) Changed(*p);
  return D3D_OK;
}

HRESULT Effect::GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* value) {
  Param* p = ParamOf(parameter);
  if (!p || !value || (p->d.cls != D3DXPC_MATRIX_ROWS && p->d.cls != D3DXPC_MATRIX_COLUMNS)) return D3DERR_INVALIDCALL;
  // Starts from the identity so that a smaller matrix comes back usable: a 3x3 one gets 0, 0, 0, 1
  // as its last row and column.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) value->m[r][c] = r == c ? 1.0f : 0.0f;
  for (UINT r = 0; r < p->d.rows; ++r)
    for (UINT c = 0; c < p->d.columns; ++c) value->m[r][c] = static_cast<float>(Load(*p, r * p->d.columns + c));
  return D3D_OK;
}

HRESULT Effect::SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) {
  Param* p = ParamOf(parameter);
  if (!p || !p->d.IsTexture()) return D3DERR_INVALIDCALL;
  if (p->texture == texture) return D3D_OK;
  // The new reference is taken before the old one is dropped, in case releasing the old texture
  // would also free the new one.
  if (texture) texture->AddRef();
  if (p->texture) p->texture->Release();
  p->texture = texture;
  Changed(*p);
  return D3D_OK;
}

HRESULT Effect::GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) {
  Param* p = ParamOf(parameter);
  if (!p || !texture || !p->d.IsTexture()) return D3DERR_INVALIDCALL;
  *texture = p->texture;
  // The caller gets its own reference. With no texture set, the result is null and the call still
  // succeeds.
  if (p->texture) p->texture->AddRef();
  return D3D_OK;
}

HRESULT Effect::GetString(D3DXHANDLE parameter, const char** text) {
  Param* p = ParamOf(parameter);
  if (!p || !text || p->d.type != D3DXPT_STRING) return D3DERR_INVALIDCALL;
  *text = p->d.text.c_str();
  return D3D_OK;
}

// Drops the references that parameters hold, which lets the textures be freed. Afterwards the
// parameters are null until the application sets them again.
void Effect::ReleaseTextures() {
  for (Param& p : params_)
    if (p.texture) {
      p.texture->Release();
      p.texture = nullptr;
      Changed(p);
    }
}

// ---- Techniques and passes ----

HRESULT Effect::SetTechnique(D3DXHANDLE technique) {
  Technique* t = TechniqueOf(technique);
  // Refused between Begin and End, because the saved state and the active pass index belong to the
  // technique that was begun.
  if (!t || begun_) return D3DERR_INVALIDCALL;
  // TechniqueOf returns an element of techniques_, so subtracting the start of the vector gives
  // its index.
  current_ = static_cast<int>(t - techniques_.data());
  return D3D_OK;
}

D3DXHANDLE Effect::GetCurrentTechnique() { return current_ >= 0 ? GetTechnique(static_cast<UINT>(current_)) : nullptr; }

HRESULT Effect::ValidateTechnique(D3DXHANDLE technique) {
  Technique* t = TechniqueOf(technique);
  if (!t) return D3DERR_INVALIDCALL;
  for (const Pass& p : t->passes)
    if (p.program >= 0 && !programs_[static_cast<size_t>(p.program)].gl->Valid()) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

// Saves the present value of everything the passes of the current technique may set, before any
// pass runs, so that End can restore it. Calling it again before End only reports the pass count;
// the first call's flags and saved values stay.
HRESULT Effect::Begin(UINT* passes, DWORD flags) {
  if (current_ < 0) return D3DERR_INVALIDCALL;
  Technique& t = techniques_[static_cast<size_t>(current_)];
  if (!begun_) {
    begun_ = true;
    beginFlags_ = flags;
    activePass_ = -1;
    if (!(flags & D3DXFX_DONOTSAVESTATE)) {
      for (const Pass& p : t.passes) {
        for (const auto& s : p.states) {
          bool known = false;
          // Two passes often set the same state. One entry is enough, since nothing has been
          // changed yet and both would read the same value.
          for (const auto& q : savedStates_) known |= q.first == s.first;
          DWORD v;
          if (!known && SUCCEEDED(device_->GetRenderState(s.first, &v))) savedStates_.emplace_back(s.first, v);
        }
        // This flag leaves out the textures as well as the sampler states, since both are saved in
        // the loop below.
        if (flags & D3DXFX_DONOTSAVESAMPLERSTATE) continue;
        for (int i : p.samplers) {
          const Param& sp = params_[static_cast<size_t>(i)];
          DWORD stage = static_cast<DWORD>(sp.d.stage);
          for (const auto& s : sp.d.samplerStates) {
            bool known = false;
            for (const SavedSampler& q : savedSamplers_) known |= q.stage == stage && q.type == s.first;
            DWORD v;
            if (!known && SUCCEEDED(device_->GetSamplerState(stage, s.first, &v)))
              savedSamplers_.push_back(SavedSampler{stage, s.first, v});
          }
          // ApplySamplerTextures leaves the stage of such a sampler alone, so there is no texture
          // to save.
          if (sp.textureParam < 0) continue;
          bool known = false;
          for (const auto& q : savedTextures_) known |= q.first == stage;
          IDirect3DBaseTexture9* old = nullptr;
          // The check for known stages also avoids a second GetTexture, which would take another
          // reference. A stage with no texture is saved as null, so End empties it again.
          if (!known && SUCCEEDED(device_->GetTexture(stage, &old))) savedTextures_.emplace_back(stage, old);
        }
      }
    }
  }
  if (passes) *passes = static_cast<UINT>(t.passes.size());
  return D3D_OK;
}

// Uploads the parameters whose version differs from the one this program holds. The program must
// already be in use, since glUniform calls act on the bound one. A value changed while another
// program was active is sent when this one next begins.
void Effect::SendValues(Program& program) {
  for (size_t i = 0; i < params_.size(); ++i) {
    GLint loc = program.location[i];
    Param& p = params_[i];
    if (loc < 0 || program.sent[i] == p.version || p.d.IsSampler()) continue;
    program.sent[i] = p.version;
    // GL wants a count of at least 1, while a parameter that is no array has 0 elements.
    GLsizei n = static_cast<GLsizei>(std::max<UINT>(1, p.d.elements));
    const uint32_t* data = p.d.value.data();
    // The same words serve as floats or integers, as Store has already written the bit pattern for
    // the parameter's type.
    const auto* f = reinterpret_cast<const GLfloat*>(data);
    const auto* iv = reinterpret_cast<const GLint*>(data);
    if (p.d.cls == D3DXPC_MATRIX_ROWS || p.d.cls == D3DXPC_MATRIX_COLUMNS) {
      // Row-major values read by GLSL as their transpose: `M * v` is the row-vector product v * M.
      if (p.d.rows == 2) glUniformMatrix2fv(loc, n, GL_FALSE, f);
      else if (p.d.rows == 3) glUniformMatrix3fv(loc, n, GL_FALSE, f);
      else glUniformMatrix4fv(loc, n, GL_FALSE, f);
    } else if (p.d.type == D3DXPT_FLOAT) {
      switch (p.d.columns) {
        case 1: glUniform1fv(loc, n, f); break;
        case 2: glUniform2fv(loc, n, f); break;
        case 3: glUniform3fv(loc, n, f); break;
        default: glUniform4fv(loc, n, f); break;
      }
    } else {
      // Integers and booleans share this path: GL accepts the integer calls for bool uniforms, and
      // Store keeps booleans as 0 or 1.
      switch (p.d.columns) {
        case 1: glUniform1iv(loc, n, iv); break;
        case 2: glUniform2iv(loc, n, iv); break;
        case 3: glUniform3iv(loc, n, iv); break;
        default: glUniform4iv(loc, n, iv); break;
      }
    }
  }
  // Sent every time and not tracked by version, because the viewport belongs to the device and can
  // change without the effect being told.
  if (program.viewport >= 0) {
    const D3DVIEWPORT9& vp = device_->Viewport();
    glUniform4f(program.viewport, static_cast<float>(vp.X), static_cast<float>(vp.Y), static_cast<float>(vp.Width),
                static_cast<float>(vp.Height));
  }
}

// Binds the texture that each sampler's texture parameter holds now. If that parameter is null,
// the stage keeps whatever was bound before, so a texture set directly on the device stays in use.
void Effect::ApplySamplerTextures(const Pass& pass) {
  for (int i : pass.samplers) {
    const Param& sp = params_[static_cast<size_t>(i)];
    if (sp.textureParam < 0) continue;
    IDirect3DBaseTexture9* t = params_[static_cast<size_t>(sp.textureParam)].texture;
    if (t) device_->SetTexture(static_cast<DWORD>(sp.d.stage), t);
  }
}

HRESULT Effect::BeginPass(UINT pass) {
  // Passes do not nest: EndPass has to be called before the next one begins.
  if (!begun_ || activePass_ >= 0 || current_ < 0) return D3DERR_INVALIDCALL;
  Technique& t = techniques_[static_cast<size_t>(current_)];
  if (pass >= t.passes.size()) return D3DERR_INVALIDCALL;
  Pass& p = t.passes[pass];
  device_->MakeCurrent();
  for (const auto& s : p.states) device_->SetRenderState(s.first, s.second);
  if (p.program < 0) {
    // Unsets any program left by an earlier pass, so that fixed-function drawing takes effect.
    device_->SetProgram(nullptr);
  } else {
    Program& program = programs_[static_cast<size_t>(p.program)];
    device_->SetProgram(program.gl.get());
    // SendValues and its glUniform calls need this program bound.
    glUseProgram(program.gl->Name());
    SendValues(program);
    // GL uses these constants for an input that has no enabled vertex array. They are context
    // state shared by all programs, so each pass sets them anew. All four components are written
    // because GL's own default has w = 1, which would make a missing POSITIONT0 look present.
    for (const auto& a : program.attributes) {
      float v = a.second ? 1.0f : 0.0f;
      glVertexAttrib4f(a.first, v, v, v, v);
    }
    for (int i : p.samplers) {
      const Param& sp = params_[static_cast<size_t>(i)];
      for (const auto& s : sp.d.samplerStates)
        device_->SetSamplerState(static_cast<DWORD>(sp.d.stage), s.first, s.second);
    }
    ApplySamplerTextures(p);
  }
  // Set last, when the pass is fully applied; from here CommitChanges sends changed values at
  // once.
  activePass_ = static_cast<int>(pass);
  return D3D_OK;
}

// Lets values change between draws within a pass. Only parameters, the viewport and textures are
// sent again; the pass's render states and sampler states are not reapplied.
HRESULT Effect::CommitChanges() {
  if (!begun_ || activePass_ < 0) return D3D_OK;  // values go out with the next pass
  Pass& p = techniques_[static_cast<size_t>(current_)].passes[static_cast<size_t>(activePass_)];
  if (p.program < 0) return D3D_OK;
  Program& program = programs_[static_cast<size_t>(p.program)];
  device_->MakeCurrent();
  glUseProgram(program.gl->Name());
  SendValues(program);
  ApplySamplerTextures(p);
  return D3D_OK;
}

// Restores nothing: the states and program of the pass stay on the device until the next pass
// changes them or End runs.
HRESULT Effect::EndPass() {
  if (!begun_ || activePass_ < 0) return D3DERR_INVALIDCALL;
  activePass_ = -1;
  return D3D_OK;
}

// Puts back what Begin saved and closes the run. It also works with a pass still active, which the
// destructor and OnLostDevice rely on.
HRESULT Effect::End() {
  if (!begun_) return D3DERR_INVALIDCALL;
  activePass_ = -1;
  begun_ = false;
  device_->MakeCurrent();
  for (const auto& s : savedStates_) device_->SetRenderState(s.first, s.second);
  for (const SavedSampler& s : savedSamplers_) device_->SetSamplerState(s.stage, s.type, s.value);
  for (const auto& t : savedTextures_) {
    device_->SetTexture(t.first, t.second);
    // The device is given the texture first; only then is the reference from Begin's GetTexture
    // dropped.
    if (t.second) t.second->Release();
  }
  // Begin adds to these lists and skips states it finds there, so stale entries would stop the
  // next run from saving current values.
  savedStates_.clear();
  savedSamplers_.clear();
  savedTextures_.clear();
  if (!(beginFlags_ & D3DXFX_DONOTSAVESHADERSTATE)) device_->SetProgram(nullptr);
  return D3D_OK;
}

// Ends an open run first, so that the references held for restoring are released along with those
// of the parameters. Values other than textures are kept.
HRESULT Effect::OnLostDevice() {
  if (begun_) End();
  ReleaseTextures();
  return D3D_OK;
}

// Marks every program as holding nothing. Versions start at 1 and only grow, so the next pass
// using each program uploads all its values again.
HRESULT Effect::OnResetDevice() {
  for (Program& p : programs_) std::fill(p.sent.begin(), p.sent.end(), 0);
  return D3D_OK;
}

// ---- Creation ----

bool ReadWholeFile(const std::string& path, std::string* text) {
  HANDLE f = platform::OpenFileForRead(path.c_str());
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD size = platform::GetFileSize(f);
  // GetFileSize reports failure with this value, which must not be used as a size.
  bool ok = size != 0xFFFFFFFFu;
  if (ok) {
    text->assign(size, '\0');
    DWORD got = 0;
    while (ok && got < size) {
      DWORD n = 0;
      ok = platform::ReadFile(f, text->data() + got, size - got, &n) && n > 0;
      got += n;
    }
  }
  // Reached on success and failure alike, so the handle is closed either way.
  platform::CloseHandle(f);
  return ok;
}

// The folder part of a Windows- or Linux-style path, with its separator ("" for a bare name).
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The shared path of both public functions: parse the text, build the effect, and hand it over
// only when complete. Parse and compile errors give E_FAIL with the text in errors, if the caller
// asked for it.
HRESULT Create(IDirect3DDevice9* device, const std::string& source, const std::string& sourceName,
               const std::string& includeFolder, const D3DXMACRO* defines, ID3DXInclude* include,
               ID3DXEffectPool* pool, ID3DXEffect** effect, ID3DXBuffer** errors) {
  // The effect needs this layer's own Device, so another implementation of the interface is
  // refused, as is any effect pool.
  auto* d = dynamic_cast<Device*>(device);
  if (!d || pool) return D3DERR_INVALIDCALL;
  EffectIncludeReader reader = [&](const std::string& name, std::string* text) {
    // Without an include handler, files are looked up relative to the folder of the main file.
    if (!include) return ReadWholeFile(includeFolder + name, text);
    const void* bytes = nullptr;
    UINT size = 0;
    if (FAILED(include->Open(D3DXINC_LOCAL, name.c_str(), nullptr, &bytes, &size))) return false;
    bool ok = bytes != nullptr;
    // The bytes belong to the handler and are valid only until Close, so they are copied before
    // it.
    if (ok) text->assign(static_cast<const char*>(bytes), size);
    include->Close(bytes);
    return ok;
  };
  // Text handed over with its closing zero byte ends there.
  std::string text = source.substr(0, source.find('\0'));
  EffectDescription desc;
  std::string log;
  if (!ParseEffect(text, sourceName, reader, &desc, &log)) {
    if (errors) *errors = new TextBuffer(log);
    return E_FAIL;
  }
  auto* e = new Effect(d, std::move(desc));
  if (!e->Build(defines, &log)) {
    // The object starts with one reference, so this destroys it, along with the programs compiled
    // before the failure.
    e->Release();
    if (errors) *errors = new TextBuffer(log);
    return E_FAIL;
  }
  *effect = e;
  return D3D_OK;
}

}  // namespace

}  // namespace platform::d3d

namespace platform {

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT length, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors) {
  // The outputs are cleared before any check, so a caller that gets an error does not find an old
  // pointer in them.
  if (effect) *effect = nullptr;
  if (errors) *errors = nullptr;
  if (!device || !data || !effect) return D3DERR_INVALIDCALL;
  // The length is given explicitly because the data need not end with a zero byte.
  std::string source(static_cast<const char*>(data), length);
  // Text from memory has no folder, so without an include handler the include names are opened as
  // they are written.
  return d3d::Create(device, source, "memory", std::string(), defines, include, pool, effect, errors);
}

HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, const char* path, const D3DXMACRO* defines,
                                  ID3DXInclude* include, DWORD, ID3DXEffectPool* pool, ID3DXEffect** effect,
                                  ID3DXBuffer** errors) {
  if (effect) *effect = nullptr;
  if (errors) *errors = nullptr;
  if (!device || !path || !effect) return D3DERR_INVALIDCALL;
  std::string source;
  // A missing or unreadable file gives its own code and no error text, unlike a failure to parse
  // or compile.
  if (!d3d::ReadWholeFile(path, &source)) return D3DERR_NOTFOUND;
  return d3d::Create(device, source, path, d3d::FolderOf(path), defines, include, pool, effect, errors);
}

}  // namespace platform
