// The shader table: every effect file the application draws with is one ShaderFX in one table of the render
// system, known to callers by its index. Effects are loaded on first request from "Shaders\<name>.fx" and
// stay for the life of the render system; the table only grows, so an id never changes meaning.
//
// Each effect may have two variants, found by file name when the effect is first loaded: a low-quality one
// ("Shaders\low\<name>.fx") and a shadow-pass one ("Shaders\shadows\<name>.fx", by default the
// "projected_shadow_caster" effect). The variant switch makes SetShader and most parameter setters use the
// variant's id in place of the one asked for, so a scene can be drawn in low quality or into a shadow map
// without its objects knowing. Id 0 is never replaced by a variant.
//
// Reloading: ShaderFX::Load binds each effect (and each file it includes) to its resource-manager entry, so
// the manager's check for changed files recompiles an edited effect in place under the same id;
// ResetShaders recompiles them all.
#include <cstring>
#include <string>

#include "engine_base/FilePath.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "render_dx9/d3dShaderFX.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dutil.h"
#include "math/Matrix4D.h"
#include "math/Vector4D.h"
#include "platform/win/File.h"

namespace {

// The shadow variant of every effect without a file of its own in "Shaders\shadows": -1 until looked up,
// -2 while it is being looked up (the nested GetShaderID must not start the lookup again).
int DefaultShadowCaster = -1;

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

}  // namespace

bool RenderSystemDX9::ValidShader(int id) const { return id >= 0 && static_cast<size_t>(id) < shaders_.size(); }

int RenderSystemDX9::MapShaderVariant(int id) const {
  if (shaderVariant_ == 0 || id <= 0 || !ValidShader(id)) return id;
  const size_t i = static_cast<size_t>(id);
  if (shaderVariant_ == 255) return shadowVariant_[i] >= 0 ? shadowVariant_[i] : id;
  return lowVariant_[i] > 0 ? lowVariant_[i] : id;
}

// ---- Finding and loading ----

int RenderSystemDX9::GetShaderID(const char* name) {
  if (!initialized_ || !name) return -1;

  if (DefaultShadowCaster == -1) {
    DefaultShadowCaster = -2;
    DefaultShadowCaster = GetShaderID("projected_shadow_caster");
  }
  int shadowId = DefaultShadowCaster >= 0 ? DefaultShadowCaster : -1;
  int lowId = -1;

  // Variant files are looked for relative to the data root; the directory stays there.
  if (IRM) platform::SetCurrentDirectory(IRM->GetRootDir());

  if (!Contains(name, "low\\")) {
    const std::string lowFile = std::string("Shaders\\low\\") + name + ".fx";
    if (FileExists(lowFile.c_str())) lowId = GetShaderID((std::string("low\\") + name).c_str());
  }
  if (Contains(name, "shadows\\")) {
    shadowId = -1;
  } else {
    const std::string shadowFile = std::string("Shaders\\shadows\\") + name + ".fx";
    if (FileExists(shadowFile.c_str())) shadowId = GetShaderID((std::string("shadows\\") + name).c_str());
  }

  for (size_t i = 0; i < shaders_.size(); ++i)
    if (NameEqualNoCase(shaders_[i]->GetName(), name)) return static_cast<int>(i);

  std::string path = std::string("Shaders\\") + name;
  if (!Contains(path.c_str(), ".fx")) path += ".fx";
  ShaderFX* shader = new ShaderFX(device);
  if (!shader->Load(path.c_str())) {
    // Nothing is entered: the file is read again at the next request, so a mended file loads then.
    if (Contains(name, "low\\")) Logger::Error("Could not load shader: %s", name + 4);
    delete shader;
    return lowId;
  }
  const int id = static_cast<int>(shaders_.size());
  shader->SetName(name);
  shader->SetID(id);
  shaders_.push_back(shader);
  lowVariant_.push_back(lowId);
  shadowVariant_.push_back(shadowId);
  return id;
}

IShader* RenderSystemDX9::GetShader(int id) { return ValidShader(id) ? shaders_[static_cast<size_t>(id)] : nullptr; }

int RenderSystemDX9::GetCurrentShader() { return currentShader_; }

const char* RenderSystemDX9::GetShaderName(int id) {
  IShader* shader = GetShader(id);
  return shader ? shader->GetName() : "";
}

// ---- Making an effect current ----

void RenderSystemDX9::SetShader(int id, int pass) {
  id = MapShaderVariant(id);
  if (pass == currentPass_ && id == currentShader_) return;
  if (currentShader_ >= 0) {
    IShader* current = shaders_[static_cast<size_t>(currentShader_)];
    current->EndPass();
    if (id != currentShader_) current->End();
  }
  if (!ValidShader(id)) {
    currentShader_ = -1;
    return;
  }
  // A change of pass begins the same effect again without ending it; the effect keeps the render states it
  // saved at its first Begin.
  currentShader_ = id;
  IShader* shader = shaders_[static_cast<size_t>(id)];
  shader->Begin();
  shader->BeginPass(pass);
  DisableFog();
  currentPass_ = pass;
}

void RenderSystemDX9::CommitShaderParams(bool onlyTransforms) {
  if (currentShader_ < 0) return;
  shaders_[static_cast<size_t>(currentShader_)]->ParseParameters(onlyTransforms);
}

void RenderSystemDX9::SetShaderVariant(int variant) { shaderVariant_ = variant; }
int RenderSystemDX9::GetShaderVariant() { return shaderVariant_; }

bool RenderSystemDX9::ResetShaders() {
  for (IShader* shader : shaders_) shader->Reload();
  return true;
}

// ---- Techniques and parameters ----

bool RenderSystemDX9::SetShaderTechnique(int id, int technique) {
  IShader* shader = GetShader(id);
  return shader ? shader->SetTechnique(technique) : false;
}

int RenderSystemDX9::GetNumShaderParams(int id) {
  IShader* shader = GetShader(id);
  return shader ? shader->GetNumParams() : 0;
}

int RenderSystemDX9::GetShaderNumPasses(int id) {
  IShader* shader = GetShader(id);
  return shader ? shader->GetNumPasses(0) : 0;
}

int RenderSystemDX9::FindShaderParam(int id, const char* name) {
  IShader* shader = GetShader(id);
  return shader ? shader->FindParam(name) : -1;
}

// The setters answer what the effect answered, and false for a bad id (nothing was set).

bool RenderSystemDX9::SetShaderVectorA(int id, int parameter, const Vector4D* value) {
  IShader* shader = GetShader(MapShaderVariant(id));
  return shader && value ? shader->SetVector(parameter, &value->x) : false;
}

bool RenderSystemDX9::SetShaderVectorArray(int id, int parameter, const Vector4D* values, int count) {
  static_assert(sizeof(Vector4D) == 4 * sizeof(float), "a Vector4D array is read as rows of four floats");
  IShader* shader = GetShader(id);
  if (!shader || !values) return false;
  return shader->SetVectorArray(parameter, reinterpret_cast<const float(*)[4]>(&values->x), count);
}

bool RenderSystemDX9::SetShaderVectorB(int id, int parameter, const Vector4D* value) {
  IShader* shader = GetShader(MapShaderVariant(id));
  return shader && value ? shader->SetVector2(parameter, &value->x) : false;
}

bool RenderSystemDX9::SetShaderMatrix(int id, int parameter, const Matrix4D* value) {
  IShader* shader = GetShader(MapShaderVariant(id));
  return shader ? shader->SetMatrix(parameter, value) : false;
}

bool RenderSystemDX9::SetShaderInt(int id, int parameter, int value) {
  IShader* shader = GetShader(MapShaderVariant(id));
  return shader ? shader->SetInt(parameter, value) : false;
}

bool RenderSystemDX9::SetShaderFloat(int id, int parameter, float value) {
  IShader* shader = GetShader(MapShaderVariant(id));
  return shader ? shader->SetFloat(parameter, value) : false;
}

bool RenderSystemDX9::SetShaderBool(int id, int parameter, bool value) {
  IShader* shader = GetShader(MapShaderVariant(id));
  return shader ? shader->SetBool(parameter, value) : false;
}

// ---- User constants ----

void RenderSystemDX9::SetShaderConst(int index, float value) {
  if (index < 0 || index > 3) {
    Logger::Warning("Shader const out of rang: %d", index);
    return;
  }
  shaderConst_[index] = value;
}

float RenderSystemDX9::GetShaderConst(int index) {
  if (index < 0 || index > 3) {
    Logger::Warning("Shader const out of rang: %d", index);
    return 0.0f;
  }
  return shaderConst_[index];
}

// ---- The effects around the device's life ----

void RenderSystemDX9::RestoreShaders() {
  for (IShader* shader : shaders_) shader->OnResetDevice();
}

void RenderSystemDX9::InvalidateShaders() {
  // A lost effect ends itself; the table must not believe it is still begun, or the first SetShader after
  // the reset (same id, same pass) would leave it unbegun.
  SetShader(-1, currentPass_);
  for (IShader* shader : shaders_) shader->OnLostDevice();
}

void RenderSystemDX9::DeleteShaders() {
  SetShader(-1, currentPass_);
  for (IShader* shader : shaders_) shader->Release();
}

void RenderSystemDX9::DestroyShaders() {
  for (IShader* shader : shaders_) delete shader;
  shaders_.clear();
  lowVariant_.clear();
  shadowVariant_.clear();
  currentShader_ = -1;
}
