// Operations of the render system whose tables and device work are not part of this build yet: the
// draw-call queue, vertex and index buffers and vertex formats, effect shaders, render targets and post
// effects, display modes, screenshots, device options and fonts. Each answers the neutral value of a bad id
// (0, false, -1, null or the empty text) and does nothing; the device-object hooks have no effects,
// buffers or fonts to handle.
//
// Also here: the directional light, whose colours and direction are read through the scene library's light
// interface; without it only the caller's light index is settled and no light reaches the device.
#include "engine/render_dx9/d3drender.h"

// ---- Device-object hooks of the effect, buffer, vertex-format and font tables ----

void RenderSystemDX9::RegisterStandardVertexFormats() {}
void RenderSystemDX9::RestoreEffectsBuffersFonts() {}
void RenderSystemDX9::FillQuadsIndexBuffer() {}
void RenderSystemDX9::InvalidateEffectsBuffersFonts() {}
void RenderSystemDX9::DeleteEffectsBuffersFonts() {}
void RenderSystemDX9::DestroyEffectsBuffersFonts() {}

// ---- Display modes, cursor, screenshots, device options, fonts ----

bool RenderSystemDX9::SetDisplayMode(const ScreenMode*) { return false; }
ScreenMode* RenderSystemDX9::GetScreenMode(ScreenMode* out) { return out; }
int RenderSystemDX9::GetNumDisplayModes() { return 0; }
void RenderSystemDX9::GetDisplayModeAt(int, int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
}
bool RenderSystemDX9::SetCursorPosition(int, int, bool) { return false; }
void RenderSystemDX9::ShowCursor(bool) {}
int RenderSystemDX9::GetFontID(const char*) { return -1; }
int32_t RenderSystemDX9::SaveScreenshot(const char*) { return -1; }
int32_t RenderSystemDX9::SaveScreenshotAlt(const char*) { return -1; }
void RenderSystemDX9::SetFloatOverride161(float) {}
void RenderSystemDX9::ClearFloatOverride162() {}
bool RenderSystemDX9::GetFloatOverride163(float*) { return false; }
int32_t RenderSystemDX9::DeviceOption164() { return -1; }
int32_t RenderSystemDX9::DeviceOption165() { return -1; }
bool RenderSystemDX9::IsDeviceOption166() { return false; }
int32_t RenderSystemDX9::DeviceOption167() { return -1; }
int32_t RenderSystemDX9::DeviceOption168() { return -1; }
bool RenderSystemDX9::IsDeviceOption169() { return false; }
bool RenderSystemDX9::GetDisplayMode(int*, int*, int*, int*) { return false; }
int32_t RenderSystemDX9::SetDeviceOverride171(int) { return -1; }
void RenderSystemDX9::ClearDeviceOverride172() {}
bool RenderSystemDX9::GetDeviceOverride173(int*) { return false; }
void RenderSystemDX9::AddDisplayMode(int, int, int) {}

// ---- Render targets and post effects ----

void RenderSystemDX9::BeginPostEffects(bool, float, float, float, float) {}
void RenderSystemDX9::BindPostEffectTarget() {}
void RenderSystemDX9::ApplyPostEffects() {}
bool RenderSystemDX9::ReadRenderTarget(int, int) { return false; }
bool RenderSystemDX9::SetRenderTarget(int, int) { return false; }
bool RenderSystemDX9::RestoreRenderTarget() { return false; }

// ---- Vertex and index buffers ----

int RenderSystemDX9::RegisterVertexFormat(const VertexDeclaration&) { return -1; }
void* RenderSystemDX9::LockVB(int, int, int, int*) { return nullptr; }
void* RenderSystemDX9::AppendVB(int, int, int*, int*) { return nullptr; }
void RenderSystemDX9::UnlockVB(int) {}
bool RenderSystemDX9::IsVBStampValid(int, int) { return false; }
int RenderSystemDX9::FindVB(const char*) { return -1; }
int RenderSystemDX9::CreateVB(const char*, int, int, bool) { return -1; }
bool RenderSystemDX9::DeleteVB(int) { return false; }
bool RenderSystemDX9::SetVB(int, int, int, int) { return false; }
void* RenderSystemDX9::LockIB(int, int, int, int*) { return nullptr; }
void* RenderSystemDX9::AppendIB(int, int, int*, int*) { return nullptr; }
bool RenderSystemDX9::IsIBStampValid(int, int) { return false; }
void RenderSystemDX9::UnlockIB(int) {}
int RenderSystemDX9::FindIB(const char*) { return -1; }
int RenderSystemDX9::CreateIB(const char*, int, int, bool) { return -1; }
bool RenderSystemDX9::DeleteIB(int) { return false; }
bool RenderSystemDX9::SetIB(int) { return false; }
int RenderSystemDX9::DiscardStaticBuffers() { return 0; }

// ---- Draw-call queue ----

void RenderSystemDX9::DrawPrimitive(int, int, int, int, int) {}
DrawCall* RenderSystemDX9::AllocDrawCall() { return nullptr; }
void RenderSystemDX9::FlushDrawCalls() {}

// ---- Effect shaders ----

IShader* RenderSystemDX9::GetShader(int) { return nullptr; }
int RenderSystemDX9::GetCurrentShader() { return -1; }
int RenderSystemDX9::GetShaderID(const char*) { return -1; }
const char* RenderSystemDX9::GetShaderName(int) { return ""; }
bool RenderSystemDX9::SetShaderTechnique(int, int) { return false; }
int RenderSystemDX9::GetNumShaderParams(int) { return 0; }
int RenderSystemDX9::GetShaderNumPasses(int) { return 0; }
int RenderSystemDX9::FindShaderParam(int, const char*) { return -1; }
bool RenderSystemDX9::SetShaderVectorA(int, int, const Vector4D*) { return false; }
bool RenderSystemDX9::SetShaderVectorArray(int, int, const Vector4D*, int) { return false; }
bool RenderSystemDX9::SetShaderVectorB(int, int, const Vector4D*) { return false; }
bool RenderSystemDX9::SetShaderMatrix(int, int, const Matrix4D*) { return false; }
bool RenderSystemDX9::SetShaderInt(int, int, int) { return false; }
bool RenderSystemDX9::SetShaderFloat(int, int, float) { return false; }
bool RenderSystemDX9::SetShaderBool(int, int, bool) { return false; }
bool RenderSystemDX9::ResetShaders() { return false; }
void RenderSystemDX9::SetShader(int, int) {}
void RenderSystemDX9::CommitShaderParams(bool) {}
void RenderSystemDX9::SetShaderVariant(int) {}
int RenderSystemDX9::GetShaderVariant() { return 0; }
void RenderSystemDX9::SetShaderConst(int, float) {}
float RenderSystemDX9::GetShaderConst(int) { return 0.0f; }

// ---- Lights ----

void RenderSystemDX9::AddDirectionalLight(LightSource* light, int* lightIndex) {
  if (!light || !lightIndex) return;
  if (*lightIndex == -1) *lightIndex = 0;
}
