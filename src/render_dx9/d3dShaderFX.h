// Effect shaders. Every shader of the system is an effect file (".fx", data/Shaders/FORMAT.txt) compiled at
// run time into a ShaderFX, one per entry of the render system's shader table. The object loads the text
// through the resource manager (included files too, through FXIncluder), compiles it on the render
// system's current device, lists its parameters and techniques in file order, lets callers set and read
// parameters by index, and fills the engine parameters below from the render system's state (read
// through IRS only).
//
// Engine parameters: an effect parameter whose name is exactly one of these (letter case counts) is set
// by ParseParameters. Matrices are set transposed (a shader multiplies `v * WorldViewProjTM`); colours as
// four floats r, g, b, a in 0..1.
//    0 WorldTM, 1 ViewTM, 2 ProjTM, 3 ViewProjTM, 4 WorldViewProjTM (world x view x projection computed
//    here), 5 WorldViewTM, 6 ViewPos (the camera: translation row of the inverse view, w = 1),
//    7 LightPos, 8 LightDir, 9 LightPosObjSpace, 10 LightDirObjSpace (recognised, never set),
//    11 LightDiffuse, 12 LightSpecular, 13 LightAmbient, 14 MaterialDiffuse, 15 MaterialSpecular,
//    16 MaterialAmbient (the colours of the light node "GameLight"; the material entries repeat the light's),
//    17 Time (the render system's fixed time when set, else seconds since start-up), 18 FogDensity,
//    19-22 TextureTM0-3, 23 TFactor (texture factor), 24 FarPlane = P[3][2] / (1 - P[2][2]),
//    25 NearPlane = -P[3][2] / P[2][2] (P the projection; left as they were when the divisor is 0),
//    26 ColorConst, 27-30 ShaderConst0-3.
// Entries 0 to 6 depend on the transforms only; ParseParameters(true) sets just those.
//
// A shader without a compiled effect (never loaded, failed to compile, released) does nothing: its
// operations answer false, 0 or "", except that FindParam and GetParamFlag still answer from the last
// parameter list. Single-threaded (the render thread); compilations never overlap.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine_base/kResourceManager.h"
#include "scene/SceneLightLookup.h"
#include "platform/d3d/Effect.h"

class Matrix4D;

// The render system's effect interface.
class IShader {
 public:
  virtual ~IShader() = default;

  virtual const char* GetName() = 0;
  virtual void SetName(const char* name) = 0;
  virtual int GetID() = 0;
  virtual void SetID(int id) = 0;
  virtual int GetNumTechniques() = 0;
  // The device accepts technique i; false for an index out of range.
  virtual bool IsTechniqueValid(int i) = 0;
  // "" out of range.
  virtual const char* GetTechniqueName(int i) = 0;
  // Records the technique index; drawing keeps using the effect's first technique.
  virtual bool SetTechnique(int i) = 0;
  // Passes of technique i; 0 out of range.
  virtual int GetNumPasses(int technique) = 0;
  virtual int GetNumParams() = 0;
  // "" without an effect or out of range.
  virtual const char* GetParamName(int i) = 0;
  // Index of the first parameter with exactly that name; -1 when none.
  virtual int FindParam(const char* name) = 0;

  // Parameter values by index: false (and nothing done) without an effect or for an index out of range,
  // else whether the effect took the value. Setters commit it at once.
  virtual bool SetVector(int i, const float value[4]) = 0;
  virtual bool SetVectorArray(int i, const float (*values)[4], int count) = 0;
  virtual bool SetVector2(int i, const float value[4]) = 0;
  // Sets the transpose of the row-vector matrix.
  virtual bool SetMatrix(int i, const Matrix4D* value) = 0;
  virtual bool SetInt(int i, int value) = 0;
  virtual bool SetFloat(int i, float value) = 0;
  virtual bool SetBool(int i, bool value) = 0;
  virtual bool GetVector(int i, float out[4]) = 0;
  virtual bool GetVector2(int i, float out[4]) = 0;
  // The value as the effect holds it (not transposed back).
  virtual bool GetMatrix(int i, Matrix4D* out) = 0;
  virtual bool GetInt(int i, int* out) = 0;
  virtual bool GetFloat(int i, float* out) = 0;
  virtual bool GetBool(int i, BOOL* out) = 0;

  // Sets the engine parameters (all, or with `transformsOnly` those of the transforms) and commits.
  virtual void ParseParameters(bool transformsOnly) = 0;
  // Whether parameter i is an engine parameter; true for an index out of range.
  virtual bool GetParamFlag(int i) = 0;

  virtual bool Load(const char* fileName) = 0;
  // What the effect answered; false without an effect.
  virtual bool Begin() = 0;
  virtual bool BeginPass(int pass) = 0;
  virtual bool EndPass() = 0;
  virtual bool End() = 0;
  // Release, then Load of the same file.
  virtual bool Reload() = 0;
  // Releases the compiled effect; the lists stay until the next compilation.
  virtual void Release() = 0;
  virtual void OnLostDevice() = 0;
  virtual void OnResetDevice() = 0;
};

// The light parameters read the colours of the light node "GameLight" through the scene's light lookup
// (scene/SceneLightLookup.h); without a lookup, and whenever the node is missing, they get these colours.
constexpr uint32_t kDefaultLightAmbient = 0xFF404040;
constexpr uint32_t kDefaultLightDiffuse = 0xFFFFFFFF;
constexpr uint32_t kDefaultLightSpecular = 0xFFFFFFFF;

// Kinds of parameter values.
enum ShaderValueType : int32_t {
  SVT_Other = 0,  // textures, samplers, strings
  SVT_Bool = 1,
  SVT_Float = 2,
  SVT_Int = 3,
  SVT_Matrix = 4,
  SVT_Vector = 5,
};

// A parameter's value read by ReadParamValue: 64 bytes, the member of its kind.
struct ShaderParamValue {
  union {
    BOOL b;
    int32_t i;
    float f;
    float v[4];
    float m[16];
  };
};
static_assert(sizeof(ShaderParamValue) == 64);

class ShaderFX : public IShader, public IResource {
 public:
  struct Param {
    std::string name;
    int valueType = SVT_Other;
    D3DXHANDLE handle = nullptr;
    bool engine = false;
  };
  struct Technique {
    std::string name;
    D3DXHANDLE handle = nullptr;
    int passes = 0;
    int annotations = 0;
  };

  // The device is not kept: compilation always goes to the render system's current device.
  explicit ShaderFX(IDirect3DDevice9* device);
  ShaderFX();
  ~ShaderFX() override;
  ShaderFX(const ShaderFX&) = delete;
  ShaderFX& operator=(const ShaderFX&) = delete;

  const char* GetName() override { return name_.c_str(); }
  void SetName(const char* name) override { name_ = name ? name : ""; }
  int GetID() override { return id_; }
  void SetID(int id) override { id_ = id; }
  int GetNumTechniques() override { return static_cast<int>(techniques_.size()); }
  bool IsTechniqueValid(int i) override;
  const char* GetTechniqueName(int i) override;
  bool SetTechnique(int i) override;
  int GetNumPasses(int technique) override;
  int GetNumParams() override { return static_cast<int>(params_.size()); }
  const char* GetParamName(int i) override;
  int FindParam(const char* name) override;
  bool SetVector(int i, const float value[4]) override;
  bool SetVectorArray(int i, const float (*values)[4], int count) override;
  bool SetVector2(int i, const float value[4]) override { return SetVector(i, value); }
  bool SetMatrix(int i, const Matrix4D* value) override;
  bool SetInt(int i, int value) override;
  bool SetFloat(int i, float value) override;
  bool SetBool(int i, bool value) override;
  bool GetVector(int i, float out[4]) override;
  bool GetVector2(int i, float out[4]) override { return GetVector(i, out); }
  bool GetMatrix(int i, Matrix4D* out) override;
  bool GetInt(int i, int* out) override;
  bool GetFloat(int i, float* out) override;
  bool GetBool(int i, BOOL* out) override;
  void ParseParameters(bool transformsOnly) override;
  bool GetParamFlag(int i) override;
  // Finds the file through the resource manager (false, silently, when it is not there), binds this shader
  // to it for reloading, and compiles its text.
  bool Load(const char* fileName) override;
  bool Begin() override;
  bool BeginPass(int pass) override;
  bool EndPass() override;
  bool End() override;
  bool Reload() override;
  void Release() override;
  void OnLostDevice() override;
  void OnResetDevice() override;
  bool Unload() override { return false; }

  // Compiles a file straight from the disk (includes relative to it, no reloading); a compiler error is
  // logged as an error.
  bool LoadFromFile(const char* path);
  // Compiles effect text, includes read through the resource manager. On failure the warning "Error in
  // shader %s: %s" (file name, compiler text), "Not enough memory to compile shader %s" or "Could not
  // compile shader %s:  %s" (with the result's text) is logged once and the shader has no effect.
  bool CreateFromMemory(const void* data, int size);

  // Reads parameter i as `valueType` into `out` (a failed read is logged); false without an effect, for an
  // index out of range or a type that is not a value.
  bool ReadParamValue(int i, int valueType, ShaderParamValue* out);

  // Where compilation finds the render system's current device (GetD3DDevice unless replaced, as tests
  // do); returns the previous source.
  using DeviceSource = IDirect3DDevice9* (*)();
  static DeviceSource SetDeviceSource(DeviceSource source);

  // The engine parameter names in index order.
  static constexpr int kEngineParamCount = 31;
  static const char* EngineParamName(int index);

  ID3DXEffect* GetEffect() const { return effect_; }
  const std::string& GetFileName() const { return fileName_; }
  int GetRecordedTechnique() const { return technique_; }

 private:
  bool Valid(int i) const { return effect_ && i >= 0 && i < static_cast<int>(params_.size()); }
  IDirect3DDevice9* Device() const;
  // After a compilation: the parameter list (when an effect exists) and the technique list.
  void BuildLists();
  void Commit(int line);
  HRESULT SetEngineValue(D3DXHANDLE handle, int index);

  ID3DXEffect* effect_ = nullptr;
  std::vector<Param> params_;
  std::vector<std::pair<int, int>> bindings_;  // (parameter index, engine parameter index)
  std::vector<Technique> techniques_;
  std::string name_;
  std::string fileName_;
  int id_ = -1;
  int technique_ = 0;
};

// Reads the files an effect includes through the resource manager (by name, like any resource, not
// relative to the including file) and binds the shader being compiled to each, so that editing an
// included file reloads it. A resource entry holds one object: of several shaders including one file,
// the one compiled last is reloaded. One include is open at a time.
class FXIncluder : public ID3DXInclude {
 public:
  HRESULT Open(D3DXINCLUDE_TYPE type, const char* fileName, const void* parentData, const void** data,
               UINT* bytes) override;
  HRESULT Close(const void* data) override;

  int32_t entry = -1;
  const void* data = nullptr;
  ShaderFX* shader = nullptr;  // set only while that shader compiles
};

// The one includer every compilation uses.
extern FXIncluder ShaderIncluder;
