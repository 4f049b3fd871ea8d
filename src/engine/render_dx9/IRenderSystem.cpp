// The neutral defaults of the render-system interface: nothing is done, and the answer is false, 0, null,
// -1 (ids) or the empty text (names); matrices read as the identity and bump records as zero.
#include "engine/render_dx9/IRenderSystem.h"

#include "math/Matrix3D.h"
#include "math/Vector4D.h"

IRenderSystem* IRS = nullptr;

namespace {

const Matrix4D& Identity() {
  static const Matrix4D identity = Matrix4D::identity;
  return identity;
}

}  // namespace

void IRenderSystem::Init(HINSTANCE, HWND) {}
void IRenderSystem::Shutdown() {}
bool IRenderSystem::SetDisplayMode(const ScreenMode*) { return false; }
ScreenMode* IRenderSystem::GetScreenMode(ScreenMode* out) { return out; }
int IRenderSystem::GetNumDisplayModes() { return 0; }
void IRenderSystem::GetDisplayModeAt(int, int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
}
void IRenderSystem::Reserved6() {}
void IRenderSystem::ClearDevice(uint32_t, bool, bool, bool) {}
int IRenderSystem::GetFrameCount() { return 0; }
void IRenderSystem::AddDeviceClient(IDeviceClient*) {}
float IRenderSystem::GetFPS() { return 0.0f; }
void IRenderSystem::BeginPostEffects(bool, float, float, float, float) {}
void IRenderSystem::BindPostEffectTarget() {}
void IRenderSystem::ApplyPostEffects() {}

void IRenderSystem::SetViewTM(const Matrix4D&) {}
void IRenderSystem::SetProjTM(const Matrix4D&) {}
void IRenderSystem::SetWorldTM(const Matrix4D&) {}
void IRenderSystem::SetWorldViewProjTM(const Matrix4D&) {}
void IRenderSystem::ResetWorldTM() {}
void IRenderSystem::SetTextureTM(const Matrix4D&, int) {}
void IRenderSystem::SetBumpMatrix(const Matrix3D&, int) {}
const Matrix4D& IRenderSystem::GetWorldTM() { return Identity(); }
const Matrix4D& IRenderSystem::GetWorldViewProjTM() { return Identity(); }
const Matrix4D& IRenderSystem::GetTextureTM(int) { return Identity(); }
const Matrix3D& IRenderSystem::GetBumpMatrix(int) {
  static const Matrix3D zero(0, 0, 0, 0, 0, 0, 0, 0, 0);
  return zero;
}
bool IRenderSystem::Reserved27() { return false; }
bool IRenderSystem::SetCursorPosition(int, int, bool) { return false; }
void IRenderSystem::ShowCursor(bool) {}

int IRenderSystem::RegisterVertexFormat(const VertexDeclaration&) { return -1; }
void* IRenderSystem::LockVB(int, int, int, int*) { return nullptr; }
void* IRenderSystem::AppendVB(int, int, int*, int*) { return nullptr; }
void IRenderSystem::UnlockVB(int) {}
bool IRenderSystem::IsVBStampValid(int, int) { return false; }
int IRenderSystem::FindVB(const char*) { return -1; }
bool IRenderSystem::Reserved36() { return false; }
int IRenderSystem::CreateVB(const char*, int, int, bool) { return -1; }
bool IRenderSystem::DeleteVB(int) { return false; }
bool IRenderSystem::SetVB(int, int, int, int) { return false; }
void* IRenderSystem::LockIB(int, int, int, int*) { return nullptr; }
void* IRenderSystem::AppendIB(int, int, int*, int*) { return nullptr; }
bool IRenderSystem::IsIBStampValid(int, int) { return false; }
void IRenderSystem::UnlockIB(int) {}
int IRenderSystem::FindIB(const char*) { return -1; }
bool IRenderSystem::Reserved45() { return false; }
int IRenderSystem::CreateIB(const char*, int, int, bool) { return -1; }
bool IRenderSystem::DeleteIB(int) { return false; }
bool IRenderSystem::SetIB(int) { return false; }

bool IRenderSystem::BeginFrame() { return false; }
void IRenderSystem::EndFrame() {}
void IRenderSystem::DrawPrimitive(int, int, int, int, int) {}

bool IRenderSystem::ReloadTextures() { return false; }
void IRenderSystem::SetStageTexture(int, int) {}
int IRenderSystem::GetStageTexture(int) { return -1; }
void IRenderSystem::BindTransparentTexture(int) {}
void IRenderSystem::BindTexture(int, int, int) {}
int IRenderSystem::GetBoundTexture(int) { return -1; }
const char* IRenderSystem::GetTextureFolder(int) { return ""; }
IShader* IRenderSystem::GetShader(int) { return nullptr; }
int IRenderSystem::GetCurrentShader() { return -1; }
bool IRenderSystem::SaveTexture(int, const char*) { return false; }
void IRenderSystem::CopyTexture(int, int, const Rct*, int) {}
void IRenderSystem::GenerateMipmaps(int) {}
int IRenderSystem::GetTextureID(const char*) { return -1; }
bool IRenderSystem::ReadRenderTarget(int, int) { return false; }
int IRenderSystem::AddTextureFoundHook(TextureNameHook) { return -1; }
int IRenderSystem::AddTextureLoadHook(TextureNameHook) { return -1; }
int IRenderSystem::CreateTexture(const char*, int, int, int, int, int, bool, int, bool) { return -1; }
int IRenderSystem::CreateNormalMap(int, float) { return -1; }
bool IRenderSystem::DeleteTexture(int) { return false; }
void* IRenderSystem::LockTextureRect(int, const Rct*, int*, int) { return nullptr; }
void* IRenderSystem::LockTexture(int, int*, int) { return nullptr; }
void IRenderSystem::UnlockTexture(int, int) {}
const char* IRenderSystem::GetTextureName(int) { return ""; }
int IRenderSystem::GetTextureFormat(int) { return 0; }
int IRenderSystem::GetNumTextures() { return 0; }
int IRenderSystem::GetTextureMemorySize(int) { return 0; }
int IRenderSystem::GetTextureKind(int) { return 0; }
int IRenderSystem::GetTextureWidth(int) { return 0; }
int IRenderSystem::GetTextureHeight(int) { return 0; }
int IRenderSystem::GetTextureMipLevels(int) { return 0; }
uint32_t IRenderSystem::GetAvailableTextureMem() { return 0; }

int IRenderSystem::GetShaderID(const char*) { return -1; }
const char* IRenderSystem::GetShaderName(int) { return ""; }
bool IRenderSystem::SetShaderTechnique(int, int) { return false; }
int IRenderSystem::GetNumShaderParams(int) { return 0; }
int IRenderSystem::GetShaderNumPasses(int) { return 0; }
int IRenderSystem::FindShaderParam(int, const char*) { return -1; }
bool IRenderSystem::SetShaderVectorA(int, int, const Vector4D*) { return false; }
bool IRenderSystem::SetShaderVectorArray(int, int, const Vector4D*, int) { return false; }
bool IRenderSystem::SetShaderVectorB(int, int, const Vector4D*) { return false; }
bool IRenderSystem::SetShaderMatrix(int, int, const Matrix4D*) { return false; }
bool IRenderSystem::SetShaderInt(int, int, int) { return false; }
bool IRenderSystem::SetShaderFloat(int, int, float) { return false; }
bool IRenderSystem::SetShaderBool(int, int, bool) { return false; }
bool IRenderSystem::ResetShaders() { return false; }
void IRenderSystem::SetShader(int, int) {}
void IRenderSystem::CommitShaderParams(bool) {}
bool IRenderSystem::Reserved99() { return false; }
void IRenderSystem::SetShaderVariant(int) {}
int IRenderSystem::GetShaderVariant() { return 0; }
void IRenderSystem::SetShaderFlag102(bool) {}
bool IRenderSystem::GetShaderFlag102() { return false; }
void IRenderSystem::SetShaderConst(int, float) {}
float IRenderSystem::GetShaderConst(int) { return 0.0f; }

bool IRenderSystem::SetClipPlane(int, const float*) { return false; }
bool IRenderSystem::SetRenderTarget(int, int) { return false; }
bool IRenderSystem::RestoreRenderTarget() { return false; }
void IRenderSystem::SetViewport(const Rct*, float, float, bool) {}
Rct* IRenderSystem::GetViewport(Rct* out) {
  if (out) *out = GetViewport();
  return out;
}
void IRenderSystem::SetTextureFactor(uint32_t) {}
uint32_t IRenderSystem::GetTextureFactor() { return 0; }
void IRenderSystem::SetAlphaRef(uint32_t) {}
void IRenderSystem::EnableZ(bool) {}
void IRenderSystem::EnableZWrite(bool) {}
void IRenderSystem::EnableDither(bool) {}
void IRenderSystem::EnableTextureFiltering(bool) {}
void IRenderSystem::SetWireframe(bool) {}
void IRenderSystem::SetColorConst(int) {}
int IRenderSystem::GetColorConst() { return 0; }
void IRenderSystem::Reserved121() {}
bool IRenderSystem::Reserved122() { return false; }
bool IRenderSystem::Reserved123() { return false; }
void IRenderSystem::Reserved124() {}
void IRenderSystem::Reserved125() {}
int IRenderSystem::Reserved126() { return 0; }

void IRenderSystem::AddDirectionalLight(LightSource*, int*) {}
void IRenderSystem::AddPointLight(LightSource*, int*) {}
void IRenderSystem::AddSpotLight(LightSource*, int*) {}
void IRenderSystem::SetFog(uint32_t, float, float, float, int) {}
void IRenderSystem::DisableFog() {}
void IRenderSystem::ResetLights() {}
void IRenderSystem::SetMaterial(uint32_t, uint32_t, uint32_t, uint32_t, float) {}
float IRenderSystem::GetFloatParam134() { return 0.0f; }
void IRenderSystem::SetFloatParam135(float) {}
int IRenderSystem::GetFontID(const char*) { return -1; }
void IRenderSystem::Reserved137() {}
void IRenderSystem::Reserved138() {}
void IRenderSystem::Reserved139() {}
void IRenderSystem::Reserved140() {}
void IRenderSystem::Reserved141() {}
void IRenderSystem::Reserved142() {}
void IRenderSystem::Reserved143() {}
void IRenderSystem::Reserved144() {}
void IRenderSystem::Reserved145() {}
void IRenderSystem::Reserved146() {}
void IRenderSystem::Reserved147() {}
void IRenderSystem::Reserved148() {}
void IRenderSystem::Reserved149() {}
void IRenderSystem::Reserved150() {}
void IRenderSystem::Reserved151() {}
void IRenderSystem::Reserved152() {}
void IRenderSystem::Reserved153() {}
void IRenderSystem::Reserved154() {}
void IRenderSystem::Reserved155() {}

int IRenderSystem::DiscardStaticBuffers() { return 0; }
DrawCall* IRenderSystem::AllocDrawCall() { return nullptr; }
void IRenderSystem::FlushDrawCalls() {}
int32_t IRenderSystem::SaveScreenshot(const char*) { return -1; }
int32_t IRenderSystem::SaveScreenshotAlt(const char*) { return -1; }
void IRenderSystem::SetFloatOverride161(float) {}
void IRenderSystem::ClearFloatOverride162() {}
bool IRenderSystem::GetFloatOverride163(float*) { return false; }
int32_t IRenderSystem::DeviceOption164() { return -1; }
int32_t IRenderSystem::DeviceOption165() { return -1; }
bool IRenderSystem::IsDeviceOption166() { return false; }
int32_t IRenderSystem::DeviceOption167() { return -1; }
int32_t IRenderSystem::DeviceOption168() { return -1; }
bool IRenderSystem::IsDeviceOption169() { return false; }
bool IRenderSystem::GetDisplayMode(int*, int*, int*, int*) { return false; }
int32_t IRenderSystem::SetDeviceOverride171(int) { return -1; }
void IRenderSystem::ClearDeviceOverride172() {}
bool IRenderSystem::GetDeviceOverride173(int*) { return false; }
HWND IRenderSystem::GetHWND() { return nullptr; }
void IRenderSystem::AddDisplayMode(int, int, int) {}
