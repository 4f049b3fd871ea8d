// The render system object: creation, Init and Shutdown, the device-object hooks of D3DApplication, the
// frame (BeginFrame / EndFrame), device clients, and the window procedure that feeds the input root.
#include "render_dx9/d3drender.h"

#include <cstdlib>

#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kTimer.h"
#include "render_dx9/d3dtexture.h"
#include "render_dx9/d3dutil.h"
#include "platform/win/MessageBox.h"
#include "render_dx9/IInputDispatcher.h"
#include "engine/RenderStartHook.h"

bool EngineGuiEnabled = false;
int32_t DrawBudget = 1000000;
bool ShaderModel2Supported = true;

namespace {

RenderSystemDX9* instance = nullptr;

// The render system exists before the application's entry point runs.
IRenderSystem* const startupRenderSystem = GetRenderSystem();

}  // namespace

IRenderSystem* GetRenderSystem() {
  // Texture objects unbind themselves from the resource manager when they are destroyed: the manager is
  // made first so that it is destroyed after the render system.
  GetResourceManager();
  static RenderSystemDX9 renderSystem;
  return &renderSystem;
}

IDirect3DDevice9* GetD3DDevice() { return instance ? instance->device : nullptr; }

IDirect3DSurface9* GetTextureSurface(int id) {
  TextureDX9* texture = instance ? instance->TextureAt(id) : nullptr;
  return texture ? texture->GetSurface(0) : nullptr;
}

RenderSystemDX9* RenderSystemDX9::Get() { return instance; }

RenderSystemDX9::RenderSystemDX9() {
  for (int s = 0; s < kStages; ++s) {
    textureTM_[s] = Matrix4D::identity;
    bump_[s] = Matrix3D(0, 0, 0, 0, 0, 0, 0, 0, 0);
    boundTexture_[s] = -1;
  }
  title = "Morvane";
  enumeration.usesDepthBuffer = true;
  // creationWidth and creationHeight (the desktop work area) are read by Init, right before the window is
  // made: nothing here may touch the display system, which is chosen after static initialisation.
  instance = this;
  IRS = this;
}

RenderSystemDX9::~RenderSystemDX9() {
  for (TextureDX9*& texture : textures_) {
    delete texture;
    texture = nullptr;
  }
  textures_.clear();
  DestroyEffectsBuffersFonts();
  RenderShutdown = true;
  if (instance == this) instance = nullptr;
}

TextureDX9* RenderSystemDX9::TextureAt(int id) const { return ValidTexture(id) ? textures_[size_t(id)] : nullptr; }

void RenderSystemDX9::LogFailure(int line, HRESULT result) {
  Logger::ErrorAt("d3drender.cpp", line, D3DErrorName(result));
}

void RenderSystemDX9::LogFailureHere(HRESULT result, std::source_location where) {
  Logger::ErrorAt(where.file_name(), static_cast<int>(where.line()), D3DErrorName(result));
}

Rct RenderSystemDX9::BackBufferRect() const {
  return Rct(0.0f, 0.0f, float(presentParams.BackBufferWidth), float(presentParams.BackBufferHeight));
}

// ---- Init and Shutdown ----

void RenderSystemDX9::Init(HINSTANCE instanceHandle, HWND windowHandle) {
  if (initialized_) {
    Logger::Warning("RenderSystemDX9: trying to initialize twice.");
    return;
  }
  RECT work{};
  if (platform::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0)) {
    creationWidth = work.right - work.left;
    creationHeight = work.bottom - work.top;
  }
  if (FAILED(Create(instanceHandle, windowHandle))) {
    platform::MessageBox(
        "Unable to initialize DirectX9. Please install DirectX9c. You can download it from "
        "the graphics driver packages of your system",
        "Initialisation error", MB_ICONERROR);
    std::exit(1);
  }
  initialized_ = true;
  if (IRM) {
    IRM->RegisterPath("Shaders", "Shaders", 1);
    IRM->RegisterPath("Models", "Models", 1);
    IRM->RegisterPath("Textures", "Textures", 1);
    IRM->RegisterPath("Scripts", "Scripts", 1);
  }
  RunRenderStartHook();
}

void RenderSystemDX9::Shutdown() { Cleanup3DEnvironment(); }

// ---- D3DApplication hooks ----

HRESULT RenderSystemDX9::ConfirmDevice(const D3DCAPS9* deviceCaps, DWORD behaviorFlags, D3DFORMAT, D3DFORMAT) {
  if (!deviceCaps || (behaviorFlags & D3DCREATE_PUREDEVICE)) return E_FAIL;
  if (deviceCaps->PixelShaderVersion < D3DPS_VERSION(2, 0)) ShaderModel2Supported = false;
  if (deviceCaps->PixelShaderVersion >= D3DPS_VERSION(1, 1) &&
      (deviceCaps->VertexShaderVersion > D3DVS_VERSION(1, 0) ||
       (behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING)))
    return S_OK;
  return E_FAIL;
}

HRESULT RenderSystemDX9::OneTimeSceneInit() { return S_OK; }
HRESULT RenderSystemDX9::FinalCleanup() { return S_OK; }

HRESULT RenderSystemDX9::InitDeviceObjects() {
  // Names entered before the device was made (at start-up, by code that runs before the window) load on it,
  // and so do textures made on a device this one replaces.
  for (TextureDX9* texture : textures_)
    if (texture) texture->AttachDevice(device);
  RegisterStandardVertexFormats();
  CreateSharedBuffers();
  viewport_ = BackBufferRect();
  clipPlaneMask_ = 0;  // a reset device starts with clipping off
  TakeDefaultSurfaces();
  return S_OK;
}

HRESULT RenderSystemDX9::RestoreDeviceObjects() {
  for (TextureDX9* texture : textures_)
    if (texture && *texture->GetName()) texture->Restore();  // deleted entries stay empty
  RestoreEffectsBuffersFonts();
  viewport_ = BackBufferRect();
  TakeDefaultSurfaces();
  FillQuadsIndexBuffer();
  for (IDeviceClient* client : deviceClients_) client->DeviceRestored();
  return S_OK;
}

HRESULT RenderSystemDX9::InvalidateDeviceObjects() {
  for (TextureDX9* texture : textures_)
    if (texture) texture->Invalidate();
  InvalidateEffectsBuffersFonts();
  ReleaseDefaultSurfaces();
  return S_OK;
}

HRESULT RenderSystemDX9::DeleteDeviceObjects() {
  for (TextureDX9* texture : textures_)
    if (texture) texture->Release();
  DeleteEffectsBuffersFonts();
  ReleaseDefaultSurfaces();
  return S_OK;
}

// The device-object hooks of the effect, buffer and font tables, each handling them in the order effects
// (d3drender_shaders.cpp), vertex and index buffers (d3drender_buffers.cpp), fonts (d3drender_display.cpp).
void RenderSystemDX9::RestoreEffectsBuffersFonts() {
  RestoreShaders();
  RestoreBuffers();
  RestoreFonts();
}
void RenderSystemDX9::InvalidateEffectsBuffersFonts() {
  InvalidateShaders();
  InvalidateBuffers();
  InvalidateFonts();
}
void RenderSystemDX9::DeleteEffectsBuffersFonts() {
  DeleteShaders();
  DeleteBuffers();
  ReleaseFonts();
}
void RenderSystemDX9::DestroyEffectsBuffersFonts() {
  DestroyShaders();
  DestroyBuffers();
  DestroyFonts();
}

// The buffers every immediate drawer shares; sizes in bytes (262140 16-bit indices; vertices whose stride
// the first SetVB gives). The shared static pair is made by the first look-up of its name (FindVB, FindIB).
void RenderSystemDX9::CreateSharedBuffers() {
  CreateIB("SharedDynamic", 524280, 0, true);
  CreateIB("Quads", 524280, 0, false);
  CreateVB("SharedDynamic", 4194240, -1, true);
}

void RenderSystemDX9::TakeDefaultSurfaces() {
  ReleaseDefaultSurfaces();
  if (!device) return;
  HRESULT hr = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &defaultColorSurface_);
  if (FAILED(hr)) LogFailureHere(hr);
  hr = device->GetDepthStencilSurface(&defaultDepthSurface_);
  if (FAILED(hr)) LogFailureHere(hr);
}

void RenderSystemDX9::ReleaseDefaultSurfaces() {
  ReleaseD3D(defaultColorSurface_);
  ReleaseD3D(defaultDepthSurface_);
}

// ---- Frame ----

bool RenderSystemDX9::BeginFrame() {
  if (!active || !device) return false;
  if (deviceLost) {
    const HRESULT hr = device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICENOTRESET) {
      if (windowed && d3d) {
        DeviceSettingsBlock& block = settings.Active();
        d3d->GetAdapterDisplayMode(block.AdapterOrdinal(), &settings.windowed.displayMode);
        presentParams.BackBufferFormat = settings.windowed.displayMode.Format;
      }
      Reset3DEnvironment();
      return false;  // drawing starts with the next frame
    }
    if (FAILED(hr)) return false;
    deviceLost = false;
  }
  const float appTime = AppClock(CLOCK_GETAPPTIME);
  const float elapsed = AppClock(CLOCK_GETELAPSEDTIME);
  if (elapsed == 0.0f && frameMoving) return true;
  time = appTime;
  elapsedTime = elapsed;
  viewport_ = BackBufferRect();
  // Through the cache, whatever it holds: the device ends with an opaque white texture factor.
  SetTextureFactor(0xFFFFFFFFu);
  SetTextureFactor(0x00FFFFFFu);
  SetTextureFactor(0xFFFFFFFFu);
  return true;
}

void RenderSystemDX9::EndFrame() {
  SetShader(-1, 0);
  if (EngineGuiEnabled) RenderMainFrame();
  ++frameCount_;
  FlushDrawCalls();
  SetShader(-1, 0);

  // The rate of this one frame, not an average.
  static Timer timer;
  static double previous = timer.Seconds();
  const double now = timer.Seconds();
  fps_ = float(1.0 / (now - previous));
  previous = now;

  if (device && !RenderShutdown) {
    if (device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) deviceLost = true;
  }
}

int RenderSystemDX9::GetFrameCount() { return frameCount_; }

void RenderSystemDX9::AddDeviceClient(IDeviceClient* client) {
  if (client) deviceClients_.push_back(client);
}

float RenderSystemDX9::GetFPS() { return fps_; }

// ---- Window messages ----

LRESULT RenderSystemDX9::MsgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  IInputDispatcher* root = InputRoot;
  if (!root) return D3DApplication::MsgProc(hwnd, message, wParam, lParam);
  const int x = GET_X_LPARAM(lParam);
  const int y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_KEYDOWN:
      root->key_down(int(wParam), int(lParam));
      break;
    case WM_KEYUP:
      root->key_up(int(wParam), int(lParam));
      break;
    case WM_CHAR:
      root->char_(int(wParam), int(lParam));
      break;
    case WM_MOUSEMOVE:
      root->mouse_move(x, y, int(wParam));
      break;
    case WM_LBUTTONDOWN:
      root->mouse_lb_down(x, y);
      break;
    case WM_LBUTTONUP:
      root->mouse_lb_up(x, y);
      break;
    case WM_LBUTTONDBLCLK:
      root->mouse_lb_dbl(x, y);
      break;
    case WM_RBUTTONDOWN:
      root->mouse_rb_down(x, y);
      break;
    case WM_RBUTTONUP:
      root->mouse_rb_up(x, y);
      break;
    case WM_RBUTTONDBLCLK:
      root->mouse_rb_dbl(x, y);
      break;
    case WM_MBUTTONDOWN:
      root->mouse_mb_down(x, y);
      break;
    case WM_MBUTTONUP:
      root->mouse_mb_up(x, y);
      break;
    case WM_MBUTTONDBLCLK:
      root->mouse_mb_dbl(x, y);
      break;
    case WM_MOUSEWHEEL:
      root->mouse_wheel(GET_WHEEL_DELTA_WPARAM(wParam));
      break;
    default:
      break;
  }
  return D3DApplication::MsgProc(hwnd, message, wParam, lParam);
}

// ---- Small operations of the interface ----

void RenderSystemDX9::SetShaderFlag102(bool flag) { shaderFlag102_ = flag; }
bool RenderSystemDX9::GetShaderFlag102() { return shaderFlag102_; }
void RenderSystemDX9::SetColorConst(int value) { colorConst_ = value; }
int RenderSystemDX9::GetColorConst() { return colorConst_; }
HWND RenderSystemDX9::GetHWND() { return window; }

void RenderSystemDX9::SetDrawBudget(int32_t drawCalls) { DrawBudget = drawCalls; }
int32_t RenderSystemDX9::GetDrawBudget() { return DrawBudget; }
void RenderSystemDX9::EnableEngineGui(bool enable) { EngineGuiEnabled = enable; }
bool RenderSystemDX9::IsEngineGuiEnabled() { return EngineGuiEnabled; }

bool RenderSystemDX9::TakeDeviceReset() {
  const bool reset = DeviceResetFlag != 0;
  DeviceResetFlag = 0;
  return reset;
}

void RenderSystemDX9::Reserved6() {}
bool RenderSystemDX9::Reserved27() { return false; }
bool RenderSystemDX9::Reserved36() { return false; }
bool RenderSystemDX9::Reserved45() { return false; }
bool RenderSystemDX9::Reserved99() { return false; }
bool RenderSystemDX9::Reserved122() { return false; }
bool RenderSystemDX9::Reserved123() { return false; }
void RenderSystemDX9::Reserved124() {}
void RenderSystemDX9::Reserved125() {}
int RenderSystemDX9::Reserved126() { return 0; }
void RenderSystemDX9::Reserved137() {}
void RenderSystemDX9::Reserved138() {}
void RenderSystemDX9::Reserved139() {}
void RenderSystemDX9::Reserved140() {}
void RenderSystemDX9::Reserved141() {}
void RenderSystemDX9::Reserved142() {}
void RenderSystemDX9::Reserved143() {}
void RenderSystemDX9::Reserved144() {}
void RenderSystemDX9::Reserved145() {}
void RenderSystemDX9::Reserved146() {}
void RenderSystemDX9::Reserved147() {}
void RenderSystemDX9::Reserved148() {}
void RenderSystemDX9::Reserved149() {}
void RenderSystemDX9::Reserved150() {}
void RenderSystemDX9::Reserved151() {}
void RenderSystemDX9::Reserved152() {}
void RenderSystemDX9::Reserved153() {}
void RenderSystemDX9::Reserved154() {}
void RenderSystemDX9::Reserved155() {}
