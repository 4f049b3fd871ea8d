// Effects with the shape of the Direct3D extension library's effect interface: an effect file is compiled
// on the device into parameters, techniques and passes; callers set parameter values by handle or by name,
// and draw each pass between Begin/BeginPass and EndPass/End. The file format is our own (GLSL vertex and
// fragment code, parameter declarations, techniques with per-pass render states, #include); it is described
// in data/Shaders/FORMAT.txt.
//
// Handles: a D3DXHANDLE is either a handle returned by this effect (parameter, annotation, technique, pass)
// or the name of one, as text. Parameters, techniques and passes are listed in file order.
//
// Values: matrices are Direct3D row-vector matrices; SetMatrix(M) makes `M * v` in GLSL compute the
// Direct3D product v * M (the matrix is uploaded as the device uploads its own, read by GLSL as its
// transpose). GetMatrix gives back exactly what was set. Scalar setters and getters work on any numeric
// parameter (its first component, converted between bool, int and float); vector ones on scalar and vector
// parameters; matrix ones on matrix parameters only; textures on texture parameters only.
//
// Begin saves the device states that the technique's passes change (render states, sampler states, the
// textures its samplers bind) unless D3DXFX_DONOTSAVESTATE is given, and End puts them back and returns the
// device to its fixed-function pipeline. BeginPass applies a pass: its program, uniforms, samplers and
// render states. CommitChanges sends values set since inside a pass. A second Begin before End keeps what
// the first one saved.
//
// Effects hold a reference on their device and on every texture set into them. OnLostDevice ends an
// effect still begun and drops its texture references (so that a reset can go ahead); OnResetDevice makes
// the next pass send every value again.
#pragma once
#include <cstdint>

#include "platform/d3d/D3D9.h"

using D3DXHANDLE = const char*;

struct D3DXVECTOR4 {
  float x = 0, y = 0, z = 0, w = 0;
};
using D3DXMATRIX = D3DMATRIX;

// A preprocessor definition handed to the GLSL code of every stage ("#define Name Definition").
struct D3DXMACRO {
  const char* Name;
  const char* Definition;
};

enum D3DXPARAMETER_CLASS : uint32_t {
  D3DXPC_SCALAR = 0,
  D3DXPC_VECTOR = 1,
  D3DXPC_MATRIX_ROWS = 2,
  D3DXPC_MATRIX_COLUMNS = 3,
  D3DXPC_OBJECT = 4,
  D3DXPC_STRUCT = 5
};

enum D3DXPARAMETER_TYPE : uint32_t {
  D3DXPT_VOID = 0,
  D3DXPT_BOOL = 1,
  D3DXPT_INT = 2,
  D3DXPT_FLOAT = 3,
  D3DXPT_STRING = 4,
  D3DXPT_TEXTURE = 5,
  D3DXPT_TEXTURE1D = 6,
  D3DXPT_TEXTURE2D = 7,
  D3DXPT_TEXTURE3D = 8,
  D3DXPT_TEXTURECUBE = 9,
  D3DXPT_SAMPLER = 10,
  D3DXPT_SAMPLER1D = 11,
  D3DXPT_SAMPLER2D = 12,
  D3DXPT_SAMPLER3D = 13,
  D3DXPT_SAMPLERCUBE = 14
};

enum D3DXINCLUDE_TYPE : uint32_t { D3DXINC_LOCAL = 0, D3DXINC_SYSTEM = 1 };

// Begin flags.
constexpr DWORD D3DXFX_DONOTSAVESTATE = 1;
constexpr DWORD D3DXFX_DONOTSAVESHADERSTATE = 2;
constexpr DWORD D3DXFX_DONOTSAVESAMPLERSTATE = 4;

struct D3DXEFFECT_DESC {
  const char* Creator = nullptr;
  UINT Parameters = 0;
  UINT Techniques = 0;
  UINT Functions = 0;
};

struct D3DXPARAMETER_DESC {
  const char* Name = nullptr;
  const char* Semantic = nullptr;
  D3DXPARAMETER_CLASS Class = D3DXPC_SCALAR;
  D3DXPARAMETER_TYPE Type = D3DXPT_VOID;
  UINT Rows = 0;
  UINT Columns = 0;
  UINT Elements = 0;  // 0 for a parameter that is not an array
  UINT Annotations = 0;
  UINT StructMembers = 0;
  DWORD Flags = 0;
  UINT Bytes = 0;
};

struct D3DXTECHNIQUE_DESC {
  const char* Name = nullptr;
  UINT Passes = 0;
  UINT Annotations = 0;
};

struct D3DXPASS_DESC {
  const char* Name = nullptr;
  UINT Annotations = 0;
};

// Supplies the text of an included file. Open answers S_OK with the bytes (which stay valid until Close),
// or a failure code, which fails the compilation.
class ID3DXInclude {
 public:
  virtual HRESULT Open(D3DXINCLUDE_TYPE type, const char* fileName, const void* parentData, const void** data,
                       UINT* bytes) = 0;
  virtual HRESULT Close(const void* data) = 0;

 protected:
  ~ID3DXInclude() = default;
};

// A block of bytes (the compiler's error text, zero-terminated).
class ID3DXBuffer : public IUnknown {
 public:
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};

// Effects share no parameters here: a pool is refused.
class ID3DXEffectPool;

class ID3DXEffect : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual HRESULT GetDesc(D3DXEFFECT_DESC* desc) = 0;
  virtual HRESULT GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) = 0;
  virtual HRESULT GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) = 0;
  virtual HRESULT GetPassDesc(D3DXHANDLE pass, D3DXPASS_DESC* desc) = 0;

  // Top-level parameters (parent null) in file order; parameters have no members here.
  virtual D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) = 0;
  virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
  virtual D3DXHANDLE GetTechnique(UINT index) = 0;
  virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
  virtual D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) = 0;
  virtual D3DXHANDLE GetPassByName(D3DXHANDLE technique, const char* name) = 0;
  // Annotations of a parameter, technique or pass; read them with the getters.
  virtual D3DXHANDLE GetAnnotation(D3DXHANDLE object, UINT index) = 0;
  virtual D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, const char* name) = 0;

  virtual HRESULT SetBool(D3DXHANDLE parameter, BOOL value) = 0;
  virtual HRESULT GetBool(D3DXHANDLE parameter, BOOL* value) = 0;
  virtual HRESULT SetInt(D3DXHANDLE parameter, INT value) = 0;
  virtual HRESULT GetInt(D3DXHANDLE parameter, INT* value) = 0;
  virtual HRESULT SetFloat(D3DXHANDLE parameter, FLOAT value) = 0;
  virtual HRESULT GetFloat(D3DXHANDLE parameter, FLOAT* value) = 0;
  virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* value) = 0;
  virtual HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* value) = 0;
  // `count` elements of an array parameter, from the first.
  virtual HRESULT SetVectorArray(D3DXHANDLE parameter, const D3DXVECTOR4* values, UINT count) = 0;
  virtual HRESULT GetVectorArray(D3DXHANDLE parameter, D3DXVECTOR4* values, UINT count) = 0;
  virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* value) = 0;
  virtual HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* value) = 0;
  virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
  // The texture with a reference added for the caller (null when none is set).
  virtual HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) = 0;
  virtual HRESULT GetString(D3DXHANDLE parameter, const char** text) = 0;

  virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
  virtual D3DXHANDLE GetCurrentTechnique() = 0;
  virtual HRESULT ValidateTechnique(D3DXHANDLE technique) = 0;

  virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
  virtual HRESULT BeginPass(UINT pass) = 0;
  virtual HRESULT CommitChanges() = 0;
  virtual HRESULT EndPass() = 0;
  virtual HRESULT End() = 0;

  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
};

namespace platform {

// Compiles an effect from its text. Includes are read through `include`; without one they are read from
// files relative to the current directory. On failure *effect is null and *errors (when asked for) holds
// the compiler's text: "name(line): error: ..." lines for the file format, the GLSL compiler's log for the
// code, with the pass it belongs to. `flags` is ignored; `pool` must be null.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT length, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors);
// The same from a file; without an include handler, includes are read relative to the file's folder.
HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, const char* path, const D3DXMACRO* defines,
                                  ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                                  ID3DXBuffer** errors);

}  // namespace platform
