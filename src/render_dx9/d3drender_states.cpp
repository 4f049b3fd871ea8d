// Transforms, viewport and fixed-function states of the render system. Each setter keeps the value in its
// field (read back by callers and by the effect-parameter binding) and passes it to the device; the
// texture factor and the identity world matrix are cached, so repeating them costs no device call.
// Matrices are row-vector matrices, passed to the device as they are.
#include <cstring>

#include "engine_base/kLog.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dutil.h"
#include "scene/LightSource.h"

namespace {

// Copies the sixteen floats bytewise without transposing. `getBuf()` must therefore give 64
// contiguous bytes, in the row order Direct3D expects.
D3DMATRIX ToD3D(const Matrix4D& m) {
  D3DMATRIX out;
  std::memcpy(out.m, m.getBuf(), sizeof(out.m));
  return out;
}

// Direct3D takes every render and stage state as a DWORD, and float-valued ones must arrive as raw
// bits. 1.0f has to become 0x3F800000; a plain cast would give 1, which the device would read as a
// tiny denormal. memcpy does this without breaking the aliasing rules.
DWORD FloatBits(float f) {
  DWORD bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// A function-local static, so `GetBumpMatrix` can return a reference that stays valid when the
// stage is out of range.
const Matrix3D& ZeroBump() {
  static const Matrix3D zero(0, 0, 0, 0, 0, 0, 0, 0, 0);
  return zero;
}

}  // namespace

// ---- Transforms ----

void RenderSystemDX9::SetViewTM(const Matrix4D& m) {
  if (RenderShutdown) return;
  // Stored before the device check, so `GetViewTM` returns the new matrix even when there is no
  // device or the call fails.
  view_ = m;
  if (!device) return;
  const D3DMATRIX d = ToD3D(m);
  const HRESULT hr = device->SetTransform(D3DTS_VIEW, &d);
  if (FAILED(hr)) LogFailure(466, hr);
}

void RenderSystemDX9::SetProjTM(const Matrix4D& m) {
  if (RenderShutdown) return;
  projection_ = m;
  if (!device) return;
  const D3DMATRIX d = ToD3D(m);
  const HRESULT hr = device->SetTransform(D3DTS_PROJECTION, &d);
  if (FAILED(hr)) LogFailure(475, hr);
}

void RenderSystemDX9::SetWorldTM(const Matrix4D& m) {
  if (RenderShutdown) return;
  world_ = m;
  // Cleared even if m happens to be the identity. If it stayed true, the next `ResetWorldTM` would
  // return early and leave this matrix on the device.
  worldIsIdentity_ = false;
  if (!device) return;
  const D3DMATRIX d = ToD3D(m);
  const HRESULT hr = device->SetTransform(D3DTS_WORLD, &d);
  if (FAILED(hr)) LogFailure(486, hr);
}

// Only stored: the fixed-function pipeline has no slot for a combined matrix. Nothing here
// recomputes it when the world, view or projection matrix changes, so the caller has to supply a
// matching product.
void RenderSystemDX9::SetWorldViewProjTM(const Matrix4D& m) { worldViewProj_ = m; }

void RenderSystemDX9::ResetWorldTM() {
  if (worldIsIdentity_) return;
  world_ = Matrix4D::identity;
  worldIsIdentity_ = true;
  if (!device) return;
  const D3DMATRIX d = ToD3D(world_);
  const HRESULT hr = device->SetTransform(D3DTS_WORLD, &d);
  if (FAILED(hr)) LogFailure(505, hr);
}

void RenderSystemDX9::SetTextureTM(const Matrix4D& m, int stage) {
  if (!ValidStage(stage)) return;
  textureTM_[stage] = m;
  if (!device) return;
  const D3DMATRIX d = ToD3D(m);
  // The texture transform codes are consecutive, so stage 2 gives D3DTS_TEXTURE2.
  const HRESULT hr = device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &d);
  if (FAILED(hr)) LogFailure(516, hr);
}

// One 3 x 3 matrix carries six stage states: the upper left 2 x 2 block is the bump matrix, [2][2]
// the luminance scale and [2][0] the luminance offset. The other three elements are kept in the
// field but never reach the device.
void RenderSystemDX9::SetBumpMatrix(const Matrix3D& bump, int stage) {
  if (!ValidStage(stage)) return;
  if (device) {
    // Each value is the float's bit pattern.
    const struct {
      D3DTEXTURESTAGESTATETYPE state;
      float value;
      int line;
    } states[] = {
        {D3DTSS_BUMPENVMAT00, bump.m[0][0], 523}, {D3DTSS_BUMPENVMAT10, bump.m[1][0], 524},
        {D3DTSS_BUMPENVMAT01, bump.m[0][1], 525}, {D3DTSS_BUMPENVMAT11, bump.m[1][1], 526},
        {D3DTSS_BUMPENVLSCALE, bump.m[2][2], 527}, {D3DTSS_BUMPENVLOFFSET, bump.m[2][0], 528},
    };
    // A refused state is logged under its own number and the remaining ones are still sent.
    for (const auto& s : states) {
      const HRESULT hr = device->SetTextureStageState(DWORD(stage), s.state, FloatBits(s.value));
      if (FAILED(hr)) LogFailure(s.line, hr);
    }
  }
  bump_[stage] = bump;
}

// These getters return references to the fields, so a held reference shows the next Set call. To
// restore a matrix later, copy it first.
const Matrix4D& RenderSystemDX9::GetViewTM() { return view_; }
const Matrix4D& RenderSystemDX9::GetProjTM() { return projection_; }
const Matrix4D& RenderSystemDX9::GetWorldTM() { return world_; }
const Matrix4D& RenderSystemDX9::GetWorldViewProjTM() { return worldViewProj_; }

const Matrix4D& RenderSystemDX9::GetTextureTM(int stage) {
  return ValidStage(stage) ? textureTM_[stage] : Matrix4D::identity;
}

const Matrix3D& RenderSystemDX9::GetBumpMatrix(int stage) { return ValidStage(stage) ? bump_[stage] : ZeroBump(); }

// ---- Clear and viewport ----

void RenderSystemDX9::ClearDevice(uint32_t color, bool target, bool z, bool stencil) {
  if (RenderShutdown || !device) return;
  const DWORD flags = (target ? D3DCLEAR_TARGET : 0) | (z ? D3DCLEAR_ZBUFFER : 0) | (stencil ? D3DCLEAR_STENCIL : 0);
  // With no rectangles, Clear covers the current viewport, which may be smaller than the target.
  // Depth is cleared to 1.0, the far end, and stencil to 0. Asking for z or stencil while no depth
  // buffer is bound makes the call fail, so passes that push a target with depth -1 must leave
  // both off.
  const HRESULT hr = device->Clear(0, nullptr, flags, color, 1.0f, 0);
  if (FAILED(hr)) LogFailure(552, hr);
}

void RenderSystemDX9::SetViewport(const Rct* rect, float minZ, float maxZ, bool clip) {
  if (RenderShutdown || !rect) return;
  viewport_ = *rect;
  minZ_ = minZ;
  maxZ_ = maxZ;
  if (clip) Rct(0.0f, 0.0f, float(clientRect.right), float(clientRect.bottom)).Clip(viewport_);
  if (!device) return;
  // Whole pixels, truncated toward zero.
  D3DVIEWPORT9 vp;
  // Position and size are truncated separately: x = 10.6 with w = 20.6 becomes 10 and 20, ending
  // at 30 although the unrounded edge is 31.2. The step through int matters because converting a
  // negative float directly to an unsigned type is undefined.
  vp.X = DWORD(int(viewport_.x));
  vp.Y = DWORD(int(viewport_.y));
  vp.Width = DWORD(int(viewport_.w));
  vp.Height = DWORD(int(viewport_.h));
  vp.MinZ = minZ_;
  vp.MaxZ = maxZ_;
  const HRESULT hr = device->SetViewport(&vp);
  if (FAILED(hr)) LogFailure(1158, hr);
}

Rct* RenderSystemDX9::GetViewport(Rct* out) {
  // Copies the stored float rectangle, not the whole-pixel values the device received.
  if (out) *out = viewport_;
  return out;
}

// Only loads the plane's four coefficients. It clips nothing until its bit is set through
// `SetClipPlaneEnable`: plane 2 needs mask 0x4.
bool RenderSystemDX9::SetClipPlane(int index, const float plane[4]) {
  if (RenderShutdown || !device || !plane) return false;
  if (FAILED(device->SetClipPlane(DWORD(index), plane))) {
    Logger::Error("Could not set user clipping plane %d", index);
    return false;
  }
  return true;
}

void RenderSystemDX9::SetClipPlaneEnable(uint32_t mask) {
  if (RenderShutdown || mask == clipPlaneMask_) return;
  if (device) {
    const HRESULT hr = device->SetRenderState(D3DRS_CLIPPLANEENABLE, mask);
    if (FAILED(hr)) {
      Logger::Error("Could not enable user clipping planes %#x", mask);
      // Leaves the cached mask unchanged, so asking for the same mask again retries the device
      // instead of being skipped as a repeat.
      return;
    }
  }
  clipPlaneMask_ = mask;
}

// ---- Render states ----

void RenderSystemDX9::SetTextureFactor(uint32_t color) {
  // `ApplyPostEffects` sends its adapted tint through here; once the tint settles on the same
  // whole channel values, the call ends at this test.
  if (color == textureFactor_) return;
  if (device) {
    const HRESULT hr = device->SetRenderState(D3DRS_TEXTUREFACTOR, color);
    if (FAILED(hr)) LogFailure(1254, hr);
  }
  textureFactor_ = color;
}

uint32_t RenderSystemDX9::GetTextureFactor() { return textureFactor_; }

void RenderSystemDX9::SetAlphaRef(uint32_t value) {
  if (!device) return;
  // Keeps the low eight bits rather than clamping: 0x180 arrives as 0x80, not 0xFF.
  const HRESULT hr = device->SetRenderState(D3DRS_ALPHAREF, value & 0xFFu);
  if (FAILED(hr)) LogFailure(1313, hr);
}

void RenderSystemDX9::EnableZ(bool enable) {
  if (!device) return;
  const HRESULT hr = device->SetRenderState(D3DRS_ZENABLE, enable ? 1 : 0);
  if (FAILED(hr)) LogFailure(1262, hr);
}

void RenderSystemDX9::EnableZWrite(bool enable) {
  if (!device) return;
  // Has an effect only while `EnableZ` is on, since Direct3D writes no depth with depth buffering
  // off.
  const HRESULT hr = device->SetRenderState(D3DRS_ZWRITEENABLE, enable ? 1 : 0);
  if (FAILED(hr)) LogFailure(1269, hr);
}

void RenderSystemDX9::EnableDither(bool enable) {
  if (!device) return;
  const HRESULT hr = device->SetRenderState(D3DRS_DITHERENABLE, enable ? 1 : 0);
  if (FAILED(hr)) LogFailure(1276, hr);
}

void RenderSystemDX9::EnableTextureFiltering(bool enable) {
  if (!device) return;
  // Sampler 0 only.
  const DWORD filter = enable ? D3DTEXF_LINEAR : D3DTEXF_POINT;
  // Magnification and minification change together; the mip filter is not touched, so the choice
  // between mip levels stays as it was.
  HRESULT hr = device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
  if (FAILED(hr)) LogFailure(enable ? 1285 : 1290, hr);
  hr = device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
  if (FAILED(hr)) LogFailure(enable ? 1286 : 1291, hr);
}

void RenderSystemDX9::SetWireframe(bool wireframe) {
  if (!device) return;
  const HRESULT hr = device->SetRenderState(D3DRS_FILLMODE, wireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
  if (FAILED(hr)) LogFailure(1306, hr);
}

// ---- Lights, material, fog ----

void RenderSystemDX9::AddDirectionalLight(LightSource* light, int* lightIndex) {
  if (!light || !lightIndex) return;
  // -1 stands for no slot yet. Slot 0 is written back to the caller, even without a device, and
  // later calls with that variable use it again; other values are taken as they are.
  if (*lightIndex == -1) *lightIndex = 0;
  // Read through the light interface: the direction, then the diffuse, specular and ambient colours.
  ILight* source = light;
  const Vector3D direction = source->GetDirection();
  const uint32_t diffuse = source->GetDiffuse();
  const uint32_t specular = source->GetSpecular();
  const uint32_t ambient = source->GetAmbient();
  D3DLIGHT9 d3dLight;
  d3dLight.Type = D3DLIGHT_DIRECTIONAL;
  UnpackColorValue(&d3dLight.Diffuse, diffuse);
  UnpackColorValue(&d3dLight.Specular, specular);
  UnpackColorValue(&d3dLight.Ambient, ambient);
  // Direct3D ignores position, range, falloff, attenuation and cone angles for a directional
  // light. They are still filled in because the structure starts uninitialised and would otherwise
  // pass on indeterminate values.
  d3dLight.Position = D3DVECTOR{0.0f, 0.0f, 0.0f};
  d3dLight.Direction = D3DVECTOR{direction.x, direction.y, direction.z};
  d3dLight.Range = 100000.0f;
  d3dLight.Falloff = 1.0f;
  d3dLight.Attenuation0 = 1.0f;
  d3dLight.Attenuation1 = 0.0f;
  d3dLight.Attenuation2 = 0.0f;
  d3dLight.Theta = 3.1415927f;
  d3dLight.Phi = 3.1415927f;
  if (!device) return;
  HRESULT hr = device->SetLight(DWORD(*lightIndex), &d3dLight);
  if (FAILED(hr)) LogFailure(1427, hr);
  // SetLight only defines the light; it adds nothing to the scene until its slot is enabled.
  hr = device->LightEnable(DWORD(*lightIndex), TRUE);
  if (FAILED(hr)) LogFailure(1428, hr);
}

void RenderSystemDX9::AddPointLight(LightSource*, int*) {}
void RenderSystemDX9::AddSpotLight(LightSource*, int*) {}
void RenderSystemDX9::ResetLights() {}

void RenderSystemDX9::SetMaterial(uint32_t ambient, uint32_t diffuse, uint32_t specular, uint32_t emissive,
                                  float power) {
  if (!device) return;
  D3DMATERIAL9 material;
  // The parameters begin with ambient but the structure with Diffuse. All four colours share one
  // type, so the compiler would not notice a swap.
  UnpackColorValue(&material.Diffuse, diffuse);
  UnpackColorValue(&material.Ambient, ambient);
  UnpackColorValue(&material.Specular, specular);
  UnpackColorValue(&material.Emissive, emissive);
  material.Power = power;
  const HRESULT hr = device->SetMaterial(&material);
  if (FAILED(hr)) LogFailure(1464, hr);
}

void RenderSystemDX9::SetFog(uint32_t color, float start, float end, float density, int mode) {
  fogColor_ = color;
  fogStart_ = start;
  fogEnd_ = end;
  fogDensity_ = density;
  // Kept as a float beside the other fog fields, while the device gets the integer below.
  fogMode_ = float(mode);
  // Colour 0 means no fog: the fields are updated, but the device keeps its earlier fog states.
  // Only an exact 0 counts, so opaque black, 0xFF000000, is sent.
  if (color == 0 || !device) return;
  // The fixed-function fog switch stays off: the effects compute fog from these states.
  const struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
    int line;
  } states[] = {
      {D3DRS_FOGCOLOR, color, 1476},
      {D3DRS_FOGSTART, FloatBits(start), 1477},
      {D3DRS_FOGEND, FloatBits(end), 1478},
      {D3DRS_FOGDENSITY, FloatBits(density), 1479},
      {D3DRS_FOGTABLEMODE, DWORD(mode), 1480},
      {D3DRS_FOGVERTEXMODE, DWORD(mode), 1481},
      {D3DRS_FOGENABLE, 0, 1482},
  };
  for (const auto& s : states) {
    const HRESULT hr = device->SetRenderState(s.state, s.value);
    if (FAILED(hr)) LogFailure(s.line, hr);
  }
}

void RenderSystemDX9::DisableFog() {
  // Reaches the device only while the stored colour is 0, the case in which `SetFog` returns
  // without a device call.
  if (fogColor_ != 0 || !device) return;
  const HRESULT hr = device->SetRenderState(D3DRS_FOGENABLE, 0);
  if (FAILED(hr)) LogFailure(1488, hr);
}

float RenderSystemDX9::GetFloatParam134() { return fogDensity_; }
// Changes the field alone: the device's fog density stays at the value last sent by `SetFog`,
// while `GetFloatParam134` returns the new one.
void RenderSystemDX9::SetFloatParam135(float value) { fogDensity_ = value; }
