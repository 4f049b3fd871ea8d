/*
 * Compiles effect text into a Direct3D effect and keeps index-based lists of its parameters and
 * techniques. Load fetches the text and passes it to CreateFromMemory, which compiles it and calls
 * BuildLists; that also records which parameters carry engine names. ParseParameters then walks
 * those bindings and SetEngineValue computes each value from the render system. The includer, the
 * clock, the device source and the remembered light node are shared by all shaders. To draw,
 * callers use Begin, then BeginPass and EndPass for a pass, then End.
 */
#include "render_dx9/d3dShaderFX.h"

#include <cstring>

#include "engine_base/kLog.h"
#include "engine_base/kTimer.h"
#include "math/IRenderSystem.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dutil.h"
#include "math/Matrix4D.h"
#include "math/ScalarColor.h"

FXIncluder ShaderIncluder;

namespace {

const char* const kSource = "d3dShaderFX";

// The position of a name is its engine parameter index, which SetEngineValue switches on, so
// reordering this table changes what a shader receives. The transform names must stay in front,
// because ParseParameters(true) selects them by index alone.
const char* const kEngineNames[ShaderFX::kEngineParamCount] = {
    "WorldTM",        "ViewTM",          "ProjTM",           "ViewProjTM",       "WorldViewProjTM",
    "WorldViewTM",    "ViewPos",         "LightPos",         "LightDir",         "LightPosObjSpace",
    "LightDirObjSpace", "LightDiffuse",  "LightSpecular",    "LightAmbient",     "MaterialDiffuse",
    "MaterialSpecular", "MaterialAmbient", "Time",           "FogDensity",       "TextureTM0",
    "TextureTM1",     "TextureTM2",      "TextureTM3",       "TFactor",          "FarPlane",
    "NearPlane",      "ColorConst",      "ShaderConst0",     "ShaderConst1",     "ShaderConst2",
    "ShaderConst3"};
constexpr int kTransformEntries = 7;  // 0 to 6

// The clock of the "Time" parameter: seconds since start-up, never wrapped.
Timer ShaderClock;

// May be replaced by null, in which case Device() answers null and compilation fails as it does
// without a device.
ShaderFX::DeviceSource DeviceSourceFn = &GetD3DDevice;

// A node handle means something only to the lookup that gave it, so these two are replaced
// together.
ISceneLightLookup* LightLookup = nullptr;  // the lookup LightNode was found through
int32_t LightNode = -1;                     // the "GameLight" node found last

// The colours of "GameLight", or the defaults when there is no such light.
void GameLightColors(uint32_t* ambient, uint32_t* diffuse, uint32_t* specular) {
  *ambient = kDefaultLightAmbient;
  *diffuse = kDefaultLightDiffuse;
  *specular = kDefaultLightSpecular;
  if (GetSceneLightLookup() != LightLookup) {
    // A lookup installed or removed since the last frame: its handles are its own.
    LightLookup = GetSceneLightLookup();
    // A negative handle forces a fresh FindNode below.
    LightNode = -1;
  }
  if (!LightLookup) return;
  uint32_t a, d, s;
  // Reading the colours doubles as the test that the remembered handle still works, so the search
  // by name is skipped while it does.
  if (LightNode < 0 || !LightLookup->GetLightColors(LightNode, &a, &d, &s)) {
    // Not looked up yet, or the node went away: ask again.
    LightNode = LightLookup->FindNode("GameLight");
    // On this return the outputs keep the defaults assigned at the top; a, d and s are read only
    // after a successful GetLightColors.
    if (LightNode < 0 || !LightLookup->GetLightColors(LightNode, &a, &d, &s)) return;
  }
  *ambient = a;
  *diffuse = d;
  *specular = s;
}

// Alpha moves from the front of the packed colour to the last component: the default ambient
// 0xFF404040 becomes about (0.25, 0.25, 0.25, 1).
D3DXVECTOR4 ColorVector(uint32_t c) {
  float a, r, g, b;
  UnpackColorARGB(c, &a, &r, &g, &b);
  return D3DXVECTOR4{r, g, b, a};
}

// The engine keeps translation in row 3, and the transpose puts it in the fourth column: m[3][0]
// ends up in out.m[0][3]. The copy relies on both types holding sixteen floats in the same order.
D3DXMATRIX Transposed(const Matrix4D& m) {
  Matrix4D t;
  t.transpose(m);
  D3DXMATRIX out;
  std::memcpy(out.m, t.m, sizeof(out.m));
  return out;
}

// Vectors and matrices are classified by shape alone, whatever their element type; only scalars
// are told apart by type. Objects and structs become SVT_Other, which ReadParamValue refuses.
int ValueTypeOf(const D3DXPARAMETER_DESC& d) {
  switch (d.Class) {
    case D3DXPC_SCALAR:
      if (d.Type == D3DXPT_BOOL) return SVT_Bool;
      if (d.Type == D3DXPT_FLOAT) return SVT_Float;
      if (d.Type == D3DXPT_INT) return SVT_Int;
      return SVT_Other;
    case D3DXPC_VECTOR: return SVT_Vector;
    case D3DXPC_MATRIX_ROWS:
    case D3DXPC_MATRIX_COLUMNS: return SVT_Matrix;
    default: return SVT_Other;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// FXIncluder

HRESULT FXIncluder::Open(D3DXINCLUDE_TYPE, const char* fileName, const void*, const void** out, UINT* bytes) {
  if (!IRM || !fileName || !out || !bytes) return E_FAIL;
  // The name is looked up as given; the parent data that could locate the including file is
  // ignored.
  int32_t index = IRM->FindResource(fileName);
  if (index < 0) return E_FAIL;
  // Editing the included file reloads the shader compiled now.
  if (shader) IRM->BindResource(index, shader);
  int32_t size = 0;
  char* read = IRM->ReadResource(index, &size);
  if (!read) return E_FAIL;
  // Close frees by entry index and not by the pointer it is handed, so the index must be
  // remembered here.
  data = read;
  entry = index;
  *out = read;
  *bytes = static_cast<UINT>(size);
  return S_OK;
}

HRESULT FXIncluder::Close(const void*) {
  // The bytes belong to the resource manager's copy of the entry (the only kind Open hands out).
  if (entry != -1 && IRM) IRM->FreeResourceData(entry);
  // With the entry reset, a second Close frees nothing.
  entry = -1;
  data = nullptr;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------------------
// ShaderFX

// Compilation goes to the render system's current device, not to the one the shader was made for.
ShaderFX::ShaderFX(IDirect3DDevice9*) {}

ShaderFX::ShaderFX() = default;

ShaderFX::~ShaderFX() {
  Release();
  // The shared includer holds a plain pointer and does not own the shader, so it must not outlive
  // this object.
  if (ShaderIncluder.shader == this) ShaderIncluder.shader = nullptr;
}

ShaderFX::DeviceSource ShaderFX::SetDeviceSource(DeviceSource source) {
  DeviceSource old = DeviceSourceFn;
  DeviceSourceFn = source;
  return old;
}

IDirect3DDevice9* ShaderFX::Device() const { return DeviceSourceFn ? DeviceSourceFn() : nullptr; }

const char* ShaderFX::EngineParamName(int index) {
  return index >= 0 && index < kEngineParamCount ? kEngineNames[index] : "";
}

bool ShaderFX::IsTechniqueValid(int i) {
  if (!effect_ || i < 0 || i >= static_cast<int>(techniques_.size())) return false;
  // Asks the device itself, so the answer can differ between graphics cards for the same effect.
  return SUCCEEDED(effect_->ValidateTechnique(techniques_[static_cast<size_t>(i)].handle));
}

const char* ShaderFX::GetTechniqueName(int i) {
  return i >= 0 && i < static_cast<int>(techniques_.size()) ? techniques_[static_cast<size_t>(i)].name.c_str() : "";
}

bool ShaderFX::SetTechnique(int i) {
  // The index is stored unchecked and not passed to the effect, so success here does not mean that
  // the technique exists.
  technique_ = i;
  return true;
}

// Answers from the list built at the last compilation and does not touch the effect.
int ShaderFX::GetNumPasses(int technique) {
  if (technique < 0 || technique >= static_cast<int>(techniques_.size())) return 0;
  return techniques_[static_cast<size_t>(technique)].passes;
}

const char* ShaderFX::GetParamName(int i) { return Valid(i) ? params_[static_cast<size_t>(i)].name.c_str() : ""; }

// The index found stays usable until the next successful compilation rebuilds the list, so callers
// that keep it must look it up again after a reload.
int ShaderFX::FindParam(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < params_.size(); ++i)
    if (params_[i].name == name) return static_cast<int>(i);
  return -1;
}

bool ShaderFX::GetParamFlag(int i) {
  if (i < 0 || i >= static_cast<int>(params_.size())) return true;
  return params_[static_cast<size_t>(i)].engine;
}

// Needs an effect; the callers check for one first. A value changed between BeginPass and EndPass
// reaches the device only through CommitChanges, so a draw call in the same pass would otherwise
// use the old value. A failure is logged but does not change the setter's answer.
void ShaderFX::Commit(int line) {
  HRESULT hr = effect_->CommitChanges();
  if (FAILED(hr)) Logger::ErrorAt(kSource, line, D3DErrorName(hr));
}

bool ShaderFX::SetVector(int i, const float value[4]) {
  if (!Valid(i) || !value) return false;
  D3DXVECTOR4 v{value[0], value[1], value[2], value[3]};
  HRESULT hr = effect_->SetVector(params_[static_cast<size_t>(i)].handle, &v);
  // The commit runs even when the effect refused the value; the returned result is that of the set
  // call alone.
  Commit(__LINE__);
  return SUCCEEDED(hr);
}

bool ShaderFX::SetVectorArray(int i, const float (*values)[4], int count) {
  if (!Valid(i) || !values || count < 0) return false;
  // Copied into the element type the effect call expects. A count of 0 passes the checks and hands
  // over an empty array.
  std::vector<D3DXVECTOR4> v(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) v[static_cast<size_t>(k)] = D3DXVECTOR4{values[k][0], values[k][1], values[k][2], values[k][3]};
  HRESULT hr = effect_->SetVectorArray(params_[static_cast<size_t>(i)].handle, v.data(), static_cast<UINT>(count));
  Commit(__LINE__);
  return SUCCEEDED(hr);
}

bool ShaderFX::SetMatrix(int i, const Matrix4D* value) {
  if (!Valid(i) || !value) return false;
  D3DXMATRIX m = Transposed(*value);
  HRESULT hr = effect_->SetMatrix(params_[static_cast<size_t>(i)].handle, &m);
  Commit(__LINE__);
  return SUCCEEDED(hr);
}

bool ShaderFX::SetInt(int i, int value) {
  if (!Valid(i)) return false;
  HRESULT hr = effect_->SetInt(params_[static_cast<size_t>(i)].handle, value);
  Commit(__LINE__);
  return SUCCEEDED(hr);
}

bool ShaderFX::SetFloat(int i, float value) {
  if (!Valid(i)) return false;
  HRESULT hr = effect_->SetFloat(params_[static_cast<size_t>(i)].handle, value);
  Commit(__LINE__);
  return SUCCEEDED(hr);
}

bool ShaderFX::SetBool(int i, bool value) {
  if (!Valid(i)) return false;
  HRESULT hr = effect_->SetBool(params_[static_cast<size_t>(i)].handle, value ? TRUE : FALSE);
  Commit(__LINE__);
  return SUCCEEDED(hr);
}

bool ShaderFX::GetVector(int i, float out[4]) {
  if (!Valid(i) || !out) return false;
  D3DXVECTOR4 v;
  // On failure `out` is left untouched, unlike in ReadParamValue, which clears it first.
  if (FAILED(effect_->GetVector(params_[static_cast<size_t>(i)].handle, &v))) return false;
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out[3] = v.w;
  return true;
}

bool ShaderFX::GetMatrix(int i, Matrix4D* out) {
  if (!Valid(i) || !out) return false;
  D3DXMATRIX m;
  if (FAILED(effect_->GetMatrix(params_[static_cast<size_t>(i)].handle, &m))) return false;
  std::memcpy(out->m, m.m, sizeof(m.m));
  return true;
}

bool ShaderFX::GetInt(int i, int* out) {
  if (!Valid(i) || !out) return false;
  return SUCCEEDED(effect_->GetInt(params_[static_cast<size_t>(i)].handle, out));
}

bool ShaderFX::GetFloat(int i, float* out) {
  if (!Valid(i) || !out) return false;
  return SUCCEEDED(effect_->GetFloat(params_[static_cast<size_t>(i)].handle, out));
}

bool ShaderFX::GetBool(int i, BOOL* out) {
  if (!Valid(i) || !out) return false;
  return SUCCEEDED(effect_->GetBool(params_[static_cast<size_t>(i)].handle, out));
}

bool ShaderFX::ReadParamValue(int i, int valueType, ShaderParamValue* out) {
  if (!Valid(i) || !out) return false;
  D3DXHANDLE h = params_[static_cast<size_t>(i)].handle;
  // Clears the whole union, so a failed read leaves zeros and a small kind leaves no stale bytes:
  // a float fills 4 of the 64.
  std::memset(out, 0, sizeof(*out));
  HRESULT hr;
  switch (valueType) {
    case SVT_Bool: hr = effect_->GetBool(h, &out->b); break;
    case SVT_Float: hr = effect_->GetFloat(h, &out->f); break;
    case SVT_Int: hr = effect_->GetInt(h, &out->i); break;
    case SVT_Matrix: {
      D3DXMATRIX m;
      hr = effect_->GetMatrix(h, &m);
      if (SUCCEEDED(hr)) std::memcpy(out->m, m.m, sizeof(out->m));
      break;
    }
    case SVT_Vector: {
      D3DXVECTOR4 v;
      hr = effect_->GetVector(h, &v);
      if (SUCCEEDED(hr)) {
        out->v[0] = v.x;
        out->v[1] = v.y;
        out->v[2] = v.z;
        out->v[3] = v.w;
      }
      break;
    }
    default: return false;
  }
  if (FAILED(hr)) Logger::ErrorAt(kSource, __LINE__, D3DErrorName(hr));
  return SUCCEEDED(hr);
}

// Writes straight to the effect without committing; ParseParameters commits once for the whole
// batch. S_OK also covers the cases where nothing is set, so those are not logged as errors.
HRESULT ShaderFX::SetEngineValue(D3DXHANDLE h, int index) {
  IRenderSystem* rs = IRS;
  if (!rs) return S_OK;
  switch (index) {
    case 0: {
      D3DXMATRIX m = Transposed(rs->GetWorldTM());
      return effect_->SetMatrix(h, &m);
    }
    case 1: {
      D3DXMATRIX m = Transposed(rs->GetViewTM());
      return effect_->SetMatrix(h, &m);
    }
    case 2: {
      D3DXMATRIX m = Transposed(rs->GetProjTM());
      return effect_->SetMatrix(h, &m);
    }
    case 3: {
      Matrix4D vp;
      // Vectors are rows, so the transform applied first stands on the left: view, then
      // projection.
      vp.mul(rs->GetViewTM(), rs->GetProjTM());
      D3DXMATRIX m = Transposed(vp);
      return effect_->SetMatrix(h, &m);
    }
    case 4: {
      Matrix4D wv, wvp;
      wv.mul(rs->GetWorldTM(), rs->GetViewTM());
      wvp.mul(wv, rs->GetProjTM());
      D3DXMATRIX m = Transposed(wvp);
      return effect_->SetMatrix(h, &m);
    }
    case 5: {
      Matrix4D wv;
      wv.mul(rs->GetWorldTM(), rs->GetViewTM());
      D3DXMATRIX m = Transposed(wv);
      return effect_->SetMatrix(h, &m);
    }
    case 6: {
      Matrix4D inv;
      // The inverse view maps the camera's origin back to the world, so its translation row is the
      // camera position. A view that only shifts by (0, 0, 5) gives (0, 0, -5).
      inv.inverse(rs->GetViewTM());
      D3DXVECTOR4 v{inv.m[3][0], inv.m[3][1], inv.m[3][2], 1.0f};
      return effect_->SetVector(h, &v);
    }
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16: {
      uint32_t ambient, diffuse, specular;
      GameLightColors(&ambient, &diffuse, &specular);
      // Index 11 and 14 give 0, 12 and 15 give 1, 13 and 16 give 2, so the material entries fall
      // on the light's colours.
      int kind = (index - 11) % 3;  // diffuse, specular, ambient
      D3DXVECTOR4 v = ColorVector(kind == 0 ? diffuse : kind == 1 ? specular : ambient);
      return effect_->SetVector(h, &v);
    }
    case 17: {
      float t = 0.0f;
      // The override wins when there is one; the clock is shared, so shaders agree on the time
      // base.
      if (!rs->GetFloatOverride163(&t)) t = static_cast<float>(ShaderClock.Seconds(true));
      return effect_->SetFloat(h, t);
    }
    case 18: return effect_->SetFloat(h, rs->GetFloatParam134());
    case 19:
    case 20:
    case 21:
    case 22: {
      D3DXMATRIX m = Transposed(rs->GetTextureTM(index - 19));
      return effect_->SetMatrix(h, &m);
    }
    case 23: {
      D3DXVECTOR4 v = ColorVector(rs->GetTextureFactor());
      return effect_->SetVector(h, &v);
    }
    case 24:
    case 25: {
      const Matrix4D& p = rs->GetProjTM();
      // Undoes a perspective projection with P[2][2] = f / (f - n) and P[3][2] = -n * f / (f - n).
      // For n = 1 and f = 5 these are 1.25 and -1.25: the near plane is 1.25 / 1.25 = 1 and the
      // far plane -1.25 / -0.25 = 5.
      float divisor = index == 24 ? 1.0f - p.m[2][2] : p.m[2][2];
      if (divisor == 0.0f) return S_OK;  // no finite plane: the value stays
      return effect_->SetFloat(h, index == 24 ? p.m[3][2] / divisor : -p.m[3][2] / divisor);
    }
    case 26: {
      D3DXVECTOR4 v = ColorVector(static_cast<uint32_t>(rs->GetColorConst()));
      return effect_->SetVector(h, &v);
    }
    case 27:
    case 28:
    case 29:
    case 30: return effect_->SetFloat(h, rs->GetShaderConst(index - 27));
    default: return S_OK;  // recognised, nothing set
  }
}

void ShaderFX::ParseParameters(bool transformsOnly) {
  if (!effect_) return;
  for (const auto& b : bindings_) {
    // Index 6, ViewPos, is the last one set in this mode; lights, time, fog and the rest keep what
    // the last full call gave them.
    if (transformsOnly && b.second >= kTransformEntries) continue;
    HRESULT hr = SetEngineValue(params_[static_cast<size_t>(b.first)].handle, b.second);
    // One refused value is logged and the loop goes on, so the remaining parameters are still set.
    if (FAILED(hr)) Logger::ErrorAt(kSource, __LINE__, D3DErrorName(hr));
  }
  Commit(__LINE__);
}

// Runs after failed compilations too. Without an effect the parameter list and bindings stay as
// they were, while the technique list is emptied.
void ShaderFX::BuildLists() {
  if (effect_) {
    D3DXEFFECT_DESC desc;
    effect_->GetDesc(&desc);
    params_.clear();
    for (UINT i = 0; i < desc.Parameters; ++i) {
      Param p;
      p.handle = effect_->GetParameter(nullptr, i);
      D3DXPARAMETER_DESC d;
      if (SUCCEEDED(effect_->GetParameterDesc(p.handle, &d))) {
        p.name = d.Name ? d.Name : "";
        p.valueType = ValueTypeOf(d);
      }
      // Added even when its description could not be read, as a nameless SVT_Other entry, so that
      // list positions keep matching the effect's own parameter indices.
      params_.push_back(std::move(p));
    }
    bindings_.clear();
    for (size_t j = 0; j < params_.size(); ++j)
      for (int k = 0; k < kEngineParamCount; ++k)
        if (params_[j].name == kEngineNames[k]) {
          params_[j].engine = true;
          // Bindings hold positions in params_, so the two must be rebuilt together. Engine names
          // are distinct, so a parameter gets at most one binding.
          bindings_.emplace_back(static_cast<int>(j), k);
        }
  }
  techniques_.clear();
  if (!effect_) return;
  D3DXEFFECT_DESC desc;
  effect_->GetDesc(&desc);
  for (UINT i = 0; i < desc.Techniques; ++i) {
    Technique t;
    t.handle = effect_->GetTechnique(i);
    D3DXTECHNIQUE_DESC d;
    if (SUCCEEDED(effect_->GetTechniqueDesc(t.handle, &d))) {
      t.name = d.Name ? d.Name : "";
      t.passes = static_cast<int>(d.Passes);
      t.annotations = static_cast<int>(d.Annotations);
    }
    // As with parameters, an entry without a description is kept so the indices match; it reports
    // no passes.
    techniques_.push_back(std::move(t));
  }
}

bool ShaderFX::Load(const char* fileName) {
  // Stored before the checks, so Reload and the compiler warnings have the name even if the file
  // is not found this time.
  fileName_ = fileName ? fileName : "";
  if (!IRM || !fileName) return false;
  int32_t index = IRM->FindResource(fileName);
  if (index < 0) return false;
  // Bound before compiling, so the binding is in place even when the text has errors and a later
  // edit can trigger a reload.
  IRM->BindResource(index, this);
  int32_t size = 0;
  char* data = IRM->ReadResource(index, &size);
  bool ok = CreateFromMemory(data, size);
  // The text is needed only while compiling, so it is given back whether or not that succeeded.
  IRM->FreeResourceData(index);
  return ok;
}

bool ShaderFX::CreateFromMemory(const void* data, int size) {
  // Missing or empty text returns before the old effect is released, so the shader keeps working;
  // a compilation that fails later leaves it without one.
  if (!data || size <= 0) return false;
  // A new compilation replaces the old effect (never leaks it).
  if (effect_) Release();
  IDirect3DDevice9* device = Device();
  ID3DXBuffer* errors = nullptr;
  // Stands as the result when there is no device, so that case takes the same failure path and is
  // logged.
  HRESULT hr = D3DERR_INVALIDCALL;
  if (device) {
    // Lets Open bind each included file to this shader while the compiler runs.
    ShaderIncluder.shader = this;
    hr = platform::D3DXCreateEffect(device, data, static_cast<UINT>(size), nullptr, &ShaderIncluder, 0, nullptr,
                                    &effect_, &errors);
    // The includer must not keep a shader that may be deleted before the next compilation.
    ShaderIncluder.shader = nullptr;
  }
  if (FAILED(hr)) {
    effect_ = nullptr;
    // The compiler may fail without supplying any text; the result code then chooses the message.
    const char* text = errors ? static_cast<const char*>(errors->GetBufferPointer()) : nullptr;
    if (text && *text)
      Logger::Warning("Error in shader %s: %s", fileName_.c_str(), text);
    else if (hr == E_OUTOFMEMORY)
      Logger::Warning("Not enough memory to compile shader %s", fileName_.c_str());
    else
      Logger::Warning("Could not compile shader %s:  %s", fileName_.c_str(), D3DErrorName(hr));
  }
  if (errors) errors->Release();
  BuildLists();
  return SUCCEEDED(hr);
}

// Passes no includer and leaves fileName_ alone, so a later Reload goes to the file last given to
// Load and not to this path. Without a device it fails without a log entry, since there is no
// compiler text.
bool ShaderFX::LoadFromFile(const char* path) {
  if (!path) return false;
  if (effect_) Release();
  IDirect3DDevice9* device = Device();
  ID3DXBuffer* errors = nullptr;
  HRESULT hr = device ? platform::D3DXCreateEffectFromFileA(device, path, nullptr, nullptr, 0, nullptr, &effect_, &errors)
                      : D3DERR_INVALIDCALL;
  if (FAILED(hr)) {
    effect_ = nullptr;
    const char* text = errors ? static_cast<const char*>(errors->GetBufferPointer()) : nullptr;
    if (text && *text) Logger::Error("Error in shader %s: %s", path, text);
  }
  if (errors) errors->Release();
  BuildLists();
  return SUCCEEDED(hr);
}

bool ShaderFX::Begin() {
  if (!effect_) return false;
  UINT passes = 0;
  // Flags of 0 make the effect save the device state here and restore it in End, so the two must
  // be paired. The pass count is dropped; callers get it from GetNumPasses.
  return SUCCEEDED(effect_->Begin(&passes, 0));
}

// Negative numbers are refused before the cast, which would turn -1 into 4294967295.
bool ShaderFX::BeginPass(int pass) { return effect_ && pass >= 0 && SUCCEEDED(effect_->BeginPass(static_cast<UINT>(pass))); }

bool ShaderFX::EndPass() { return effect_ && SUCCEEDED(effect_->EndPass()); }

bool ShaderFX::End() { return effect_ && SUCCEEDED(effect_->End()); }

bool ShaderFX::Reload() {
  // The old effect is gone before the file is looked up, so a missing file leaves the shader
  // without one.
  Release();
  return Load(fileName_.c_str());
}

void ShaderFX::Release() { ReleaseD3D(effect_); }

// Must run before the device is reset, since the effect can hold device resources that would make
// the reset fail.
void ShaderFX::OnLostDevice() {
  if (effect_) effect_->OnLostDevice();
}

// Belongs after a successful reset. The effect object itself survives, so parameter handles and
// lists stay usable without compiling again.
void ShaderFX::OnResetDevice() {
  if (effect_) effect_->OnResetDevice();
}
