// The device's life cycle, swap chain, resource creation, render targets, copies, cursor and loss.
#include "platform/d3d/Device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/d3d/FixedFunction.h"
#include "platform/d3d/PixelFormat.h"
#include "platform/d3d/ShaderProgram.h"
#include "platform/win/Display.h"
#include "platform/win/WindowSdl.h"

namespace platform::d3d {

namespace {

// It lets MakeCurrent skip the switch, so it must be cleared whenever something else changes the
// context.
Device* g_current = nullptr;  // the device whose context is current

// The devices made and not yet destroyed, oldest first. The test hooks act on the newest: when a newer
// device goes, an older one still in use (the render system's) is acted on again, not none.
std::vector<Device*>& LiveDevices() {
  static std::vector<Device*> devices;
  return devices;
}

// Init leaves this unit active and GetFrontBufferData binds its texture here, which keeps such
// work off the lower units.
constexpr GLenum kUploadUnit = GL_TEXTURE0 + 15;
// A notional 1 GiB, not a figure asked of the driver; GetAvailableTextureMem counts down from it.
constexpr long long kTextureBudget = 1024ll * 1024 * 1024;

// A zero back buffer size is accepted only in a window, where CreateSwapChain takes the client
// area instead. Multisampling and more than one back buffer are refused.
bool ValidParams(const D3DPRESENT_PARAMETERS* p) {
  if (!p) return false;
  if (p->BackBufferCount > 1) return false;
  if (p->SwapEffect < D3DSWAPEFFECT_DISCARD || p->SwapEffect > D3DSWAPEFFECT_COPY) return false;
  if (p->MultiSampleType != D3DMULTISAMPLE_NONE) return false;
  if (!p->Windowed && (p->BackBufferWidth == 0 || p->BackBufferHeight == 0)) return false;
  return true;
}

RECT FullRect(UINT w, UINT h) { return RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)}; }

// Hands a new resource to the caller through `out` once making its storage succeeded (`made`); on failure
// the resource is released, `out` stays null and the failure is answered.
template <class Resource, class Interface>
HRESULT HandOut(Resource* resource, HRESULT made, Interface** out) {
  // The resource owns its storage by now, so releasing it frees both.
  if (FAILED(made)) {
    resource->Release();
    return made;
  }
  *out = resource;
  return D3D_OK;
}

}  // namespace

// Makes the next MakeCurrent switch for real, even for the device that was last current.
void ForgetCurrentContext() { g_current = nullptr; }

// One record for the whole process, set by SimulateCreateDeviceFailures.
CreateFailures& PendingCreateFailures() {
  static CreateFailures f;
  return f;
}

// The newest live device, which need not be the one whose context is current; that one is
// `g_current`.
Device* Device::Current() { return LiveDevices().empty() ? nullptr : LiveDevices().back(); }

// Touches no OpenGL: that waits for Init, which can fail. The reference taken here is given back
// at the end of the destructor.
Device::Device(Direct3D* d3d, HWND focus, DWORD behaviour) : d3d_(d3d), focus_(focus), behaviour_(behaviour) {
  d3d_->AddRef();
}

// Builds the context, the fixed OpenGL state and the swap chain, in that order. A failure may
// leave the device half built; the destructor copes by looking at `context_`, and a failed device
// never enters LiveDevices.
HRESULT Device::Init(D3DPRESENT_PARAMETERS* params) {
  if (!ValidParams(params)) return D3DERR_INVALIDCALL;
  window_ = params->hDeviceWindow ? params->hDeviceWindow : focus_;
  desktop_ = detail::DesktopWindowOf(window_);
  if (!desktop_) return D3DERR_INVALIDCALL;
  detail::SetGLAttributes();
  SDL_GLContext ctx = SDL_GL_CreateContext(desktop_);
  if (!ctx) return D3DERR_NOTAVAILABLE;
  context_ = ctx;
  // SDL makes a new context current as it creates it, so the remembered device no longer holds.
  g_current = nullptr;
  MakeCurrent();
  // Clip control is core from OpenGL 4.5 and an extension before it. A 4.1 context passes only
  // with the extension, and anything below 3.3 is refused.
  if (epoxy_gl_version() < 33 || (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")))
    return D3DERR_NOTAVAILABLE;
  s3tc_ = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");

  // Depth runs from 0 to w in clip space as in Direct3D; rows stay as OpenGL counts them, the vertex
  // stage flips y, so clockwise on screen is counter-clockwise to OpenGL.
  glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  // Direct3D takes flat-shaded values from a primitive's first vertex, while OpenGL's default is
  // the last.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  glFrontFace(GL_CCW);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  // `fbo_` is the one draws go to. The two scratch ones serve copies, [0] for reading and [1] for
  // drawing, so a copy never disturbs the attachments of `fbo_`.
  glGenFramebuffers(1, &fbo_);
  glGenFramebuffers(2, scratchFbo_);
  glGenBuffers(1, &streamVbo_);
  glGenBuffers(1, &streamIbo_);
  // Direct3D keeps filtering and addressing with the stage, not with the texture. A sampler object
  // bound to a unit overrides the texture's own parameters, which gives the same split.
  glGenSamplers(D3DMAX_TEXTURE_STAGES, samplers_);
  for (GLuint i = 0; i < D3DMAX_TEXTURE_STAGES; ++i) glBindSampler(i, samplers_[i]);
  glActiveTexture(kUploadUnit);
  fixed_ = std::make_unique<FixedFunction>();
  std::string log;
  if (!fixed_->Build(&log)) {
    SDL_Log("fixed-function program: %s", log.c_str());
    return D3DERR_NOTAVAILABLE;
  }
  // CreateSwapChain fills in the defaults in this copy, and the caller receives the completed
  // values only on success.
  params_ = *params;
  HRESULT hr = CreateSwapChain();
  if (FAILED(hr)) return hr;
  *params = params_;
  ResetState();
  // Registered only once everything has succeeded, so Current never answers a half-built device.
  LiveDevices().push_back(this);
  // The callback holds a bare `this`, which is why the destructor removes it before anything else.
  detail::SetWindowRepaint(window_, this, [this] { ShowLastFrame(); });
  return D3D_OK;
}

// Teardown runs in reverse: the repaint callback, the bindings, the swap chain, the OpenGL objects
// and the context last. If Init failed before making a context, only the bookkeeping is undone.
Device::~Device() {
  detail::ClearWindowRepaint(window_, this);
  if (context_) {
    MakeCurrent();
    // Bindings are dropped while the context is current, so whatever the setters let go of can
    // still reach OpenGL.
    for (int s = 0; s < D3DMAX_TEXTURE_STAGES; ++s) SetTexture(static_cast<DWORD>(s), nullptr);
    for (UINT i = 0; i < streams_.size(); ++i) SetStreamSource(i, nullptr, 0, 0);
    SetIndices(nullptr);
    SetVertexDeclaration(nullptr);
    DestroySwapChain();
    fixed_.reset();
    if (submitted_) glDeleteSync(submitted_);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteFramebuffers(2, scratchFbo_);
    glDeleteBuffers(1, &streamVbo_);
    glDeleteBuffers(1, &streamIbo_);
    glDeleteSamplers(D3DMAX_TEXTURE_STAGES, samplers_);
    glDeleteVertexArrays(1, &vao_);
    // The context is detached from the thread before it is deleted.
    SDL_GL_MakeCurrent(desktop_, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  }
  if (g_current == this) g_current = nullptr;
  // Does nothing for a device that Init never registered.
  std::erase(LiveDevices(), this);
  d3d_->Release();
}

// The switch is skipped when this device is already current, so methods can call this freely
// before touching OpenGL.
void Device::MakeCurrent() {
  if (g_current == this) return;
  SDL_GL_MakeCurrent(desktop_, static_cast<SDL_GLContext>(context_));
  g_current = this;
}

// Flushes the queued commands, then waits for the batch of the call before, not for its own. The
// processor can thus run at most one batch ahead: the first call does not wait, the second waits
// for the first one's fence, and so on.
void Device::SubmitQueuedDraws() {
  MakeCurrent();
  // The new fence is made and flushed before the wait, so the GPU already has this batch while the
  // older one finishes.
  GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  if (submitted_) {
    // The commands before the fence were flushed by the call that made it, so the wait ends.
    GLenum waited = GL_TIMEOUT_EXPIRED;
    while (waited == GL_TIMEOUT_EXPIRED) waited = glClientWaitSync(submitted_, 0, 1000000000);
    glDeleteSync(submitted_);
  }
  // Kept for the next call to wait on; the destructor deletes the last one.
  submitted_ = fence;
}

// Hands out the smallest kept block that is large enough, or a new one. With blocks of 1 MB and 4
// MB kept, a request for 2 MB gets the 4 MB block. The contents are undefined, and the result is
// null when memory runs out.
std::unique_ptr<uint8_t[]> Device::TakeStaging(size_t size) {
  // An index equal to the list's size stands for no fit found yet.
  size_t best = staging_.size();
  for (size_t i = 0; i < staging_.size(); ++i)
    if (staging_[i].size >= size && (best == staging_.size() || staging_[i].size < staging_[best].size)) best = i;
  if (best < staging_.size()) {
    std::unique_ptr<uint8_t[]> block = std::move(staging_[best].bytes);
    // The entry leaves the list with its block, so two locks open at once cannot share memory.
    staging_.erase(staging_.begin() + static_cast<std::ptrdiff_t>(best));
    return block;
  }
  // Left uninitialised: a lock fills only its range, so the pages past it are never made resident.
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
}

// Takes a block back into the pool and owns it from then on; null is ignored.
void Device::GiveStaging(std::unique_ptr<uint8_t[]> block, size_t size) {
  if (!block) return;
  // The largest blocks are kept: any lock up to their size reuses them.
  constexpr size_t kKept = 2;
  // The block is added before the pool is trimmed, so it competes with the others: with 4 MB and 8
  // MB kept, a returned 2 MB block is the one freed.
  staging_.push_back(StagingBlock{std::move(block), size});
  if (staging_.size() > kKept) {
    auto smallest = std::min_element(staging_.begin(), staging_.end(),
                                     [](const StagingBlock& a, const StagingBlock& b) { return a.size < b.size; });
    staging_.erase(smallest);
  }
}

ULONG Device::AddRef() { return ++refs_; }

// Deletes the device when the count reaches zero; a call at zero changes nothing instead of
// wrapping round.
ULONG Device::Release() {
  if (refs_ == 0) return 0;
  // The count is copied because the member is gone after the delete.
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

// ---- Swap chain ----

HRESULT Device::CreateSwapChain() {
  // Works on `params_` itself, so the defaults filled in below are what Init and Reset report
  // back. A failure part way leaves some buffers made, and DestroySwapChain clears them up.
  D3DPRESENT_PARAMETERS& p = params_;
  if (p.BackBufferCount == 0) p.BackBufferCount = 1;
  if (p.Windowed) {
    RECT client;
    GetClientRect(window_, &client);
    // A minimised window can have an empty client area, and a texture needs at least one pixel
    // each way.
    if (p.BackBufferWidth == 0) p.BackBufferWidth = static_cast<UINT>(std::max<LONG>(1, client.right));
    if (p.BackBufferHeight == 0) p.BackBufferHeight = static_cast<UINT>(std::max<LONG>(1, client.bottom));
    if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = D3DFMT_X8R8G8B8;
  }
  if (!d3d_->IsBackBufferFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
  if (p.EnableAutoDepthStencil && !IsDepthFormat(p.AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
  // The format is a valid depth format here, but OpenGL may have no match for it, hence a
  // different error from the line above.
  if (p.EnableAutoDepthStencil && !GLFormatFor(p.AutoDepthStencilFormat, s3tc_, nullptr)) return D3DERR_NOTAVAILABLE;
  // Comes after the parameter checks, so a refused request does not change the window's mode.
  detail::SetWindowFullscreen(window_, !p.Windowed);

  // The back buffer is a texture, not the window's own framebuffer: its size need not match the
  // window's, and Present copies it across.
  auto color = std::make_unique<TextureStorage>(this, D3DRTYPE_TEXTURE, p.BackBufferWidth, p.BackBufferHeight, 1, 1,
                                                D3DUSAGE_RENDERTARGET, p.BackBufferFormat, D3DPOOL_DEFAULT);
  HRESULT hr = color->Create();
  if (FAILED(hr)) return hr;
  backBuffer_ = new SurfaceImpl(this, std::move(color), true);
  // The new front copy holds no picture yet, and this keeps ShowLastFrame from showing it.
  framePresented_ = false;
  front_ = std::make_unique<TextureStorage>(this, D3DRTYPE_TEXTURE, p.BackBufferWidth, p.BackBufferHeight, 1, 1,
                                            D3DUSAGE_RENDERTARGET, p.BackBufferFormat, D3DPOOL_DEFAULT);
  hr = front_->Create();
  if (FAILED(hr)) return hr;
  if (p.EnableAutoDepthStencil) {
    auto depth = std::make_unique<TextureStorage>(this, D3DRTYPE_TEXTURE, p.BackBufferWidth, p.BackBufferHeight, 1, 1,
                                                  D3DUSAGE_DEPTHSTENCIL, p.AutoDepthStencilFormat, D3DPOOL_DEFAULT);
    hr = depth->Create();
    if (FAILED(hr)) return hr;
    autoDepth_ = new SurfaceImpl(this, std::move(depth), true);
  }
  // Only the immediate interval turns off waiting for the display; each other value waits for one
  // refresh.
  SDL_GL_SetSwapInterval(p.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  // The device's own use of a surface is counted with Bind and Unbind, apart from the references
  // callers hold.
  renderTarget_ = backBuffer_;
  renderTarget_->Bind();
  depthStencil_ = autoDepth_;
  if (depthStencil_) depthStencil_->Bind();
  return D3D_OK;
}

// Accepts a partly built chain, since each pointer may be null. It also detaches surfaces the
// caller had set, which are unbound but not deleted.
void Device::DestroySwapChain() {
  MakeCurrent();
  if (renderTarget_) renderTarget_->Unbind();
  if (depthStencil_) depthStencil_->Unbind();
  // A reset device draws into its back buffer alone again.
  for (SurfaceImpl*& extra : extraTargets_) {
    if (extra) extra->Unbind();
    extra = nullptr;
  }
  renderTarget_ = nullptr;
  depthStencil_ = nullptr;
  // Deleted directly, whatever their counts. Reset therefore checks first that the caller holds no
  // reference to them.
  delete backBuffer_;
  delete autoDepth_;
  backBuffer_ = nullptr;
  autoDepth_ = nullptr;
  front_.reset();
}

// Binds the draw framebuffer again without touching its attachments; UpdateFramebuffer is for when
// the targets change.
void Device::RebindRenderTarget() {
  MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

// Rebuilds the attachments of `fbo_` from the current targets, and has to run after any of them
// changes.
void Device::UpdateFramebuffer() {
  MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  // Every slot is emptied first, or a target that has since been unset would stay attached.
  for (int i = 0; i < D3DMAX_RENDER_TARGETS; ++i)
    glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  if (renderTarget_) renderTarget_->Attach(GL_FRAMEBUFFER);
  if (depthStencil_) depthStencil_->Attach(GL_FRAMEBUFFER);
  // Output i of the fragment stage goes to target i; the list ends at the last target set.
  GLenum buffers[D3DMAX_RENDER_TARGETS] = {GL_COLOR_ATTACHMENT0};
  GLsizei count = 1;
  for (int i = 1; i < D3DMAX_RENDER_TARGETS; ++i) {
    // A gap discards its output. With targets 0 and 2 set the list is attachment 0, none,
    // attachment 2, and the count is 3.
    buffers[i] = GL_NONE;
    if (SurfaceImpl* extra = extraTargets_[i - 1]) {
      extra->Attach(GL_FRAMEBUFFER, i);
      buffers[i] = GLenum(GL_COLOR_ATTACHMENT0 + i);
      count = i + 1;
    }
  }
  if (count == 1)
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
  else
    glDrawBuffers(count, buffers);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// ---- Device-level queries ----

HRESULT Device::TestCooperativeLevel() {
  // Plays out a simulated loss. With `lostChecks` at 2, two calls answer that the device is lost,
  // and later ones that it awaits a reset, until Reset succeeds.
  if (lostChecks > 0) {
    if (--lostChecks == 0) notReset = true;
    return D3DERR_DEVICELOST;
  }
  if (notReset) return D3DERR_DEVICENOTRESET;
  return D3D_OK;
}

// Rounds down to a whole megabyte: with 1.5 MB in use, 1022 MB is reported. Use beyond the budget
// reports 0 rather than wrapping.
UINT Device::GetAvailableTextureMem() {
  long long left = kTextureBudget - textureBytes_;
  if (left < 0) left = 0;
  return static_cast<UINT>(left & ~0xFFFFFll);
}

HRESULT Device::GetDirect3D(IDirect3D9** d3d) {
  if (!d3d) return D3DERR_INVALIDCALL;
  // The caller receives its own reference and must release it.
  d3d_->AddRef();
  *d3d = d3d_;
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = d3d_->Caps();
  return D3D_OK;
}

// Answers the desktop's mode, whatever the back buffer's size.
HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
  if (!mode || swapChain != 0) return D3DERR_INVALIDCALL;
  *mode = d3d_->Desktop();
  return D3D_OK;
}

// Each output may be null when the caller does not want it.
HRESULT Device::GetCreationParameters(D3DDEVTYPE* type, HWND* focusWindow, DWORD* behaviourFlags) {
  if (type) *type = D3DDEVTYPE_HAL;
  if (focusWindow) *focusWindow = focus_;
  if (behaviourFlags) *behaviourFlags = behaviour_;
  return D3D_OK;
}

HRESULT Device::SetCursorProperties(UINT hotX, UINT hotY, IDirect3DSurface9* image) {
  // The cast also turns a null image into null, so one test covers both cases.
  auto* s = dynamic_cast<SurfaceImpl*>(image);
  if (!s || s->Storage().format != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
  ImageSurface pixels;
  if (!s->Storage().Read(s->Face(), s->Level(), &pixels)) return D3DERR_INVALIDCALL;
  if (hotX >= pixels.width || hotY >= pixels.height) return D3DERR_INVALIDCALL;
  std::vector<uint32_t> argb(static_cast<size_t>(pixels.width) * pixels.height);
  // The cursor code receives no pitch, so the rows are closed up into one tight block.
  for (UINT y = 0; y < pixels.height; ++y)
    std::memcpy(argb.data() + static_cast<size_t>(y) * pixels.width, pixels.bytes.data() + static_cast<size_t>(y) * pixels.rowPitch,
                pixels.width * 4);
  detail::SetDeviceCursorImage(argb.data(), static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                               static_cast<int>(hotX), static_cast<int>(hotY));
  return D3D_OK;
}

// The device cursor is the desktop's pointer image, so it follows the pointer by itself; the position is
// not forced (moving the pointer is the window layer's WarpCursorPos).
void Device::SetCursorPosition(int, int, DWORD) {}

BOOL Device::ShowCursor(BOOL show) { return detail::ShowDeviceCursor(show != 0) ? TRUE : FALSE; }

HRESULT Device::SetDialogBoxMode(BOOL enable) {
  // Switching the mode on needs a lockable back buffer; switching it off is accepted at any time.
  if (enable && !(params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER)) return D3DERR_INVALIDCALL;
  dialogBoxMode_ = enable != 0;
  return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
  if (!surface || swapChain != 0 || index != 0 || !backBuffer_) return D3DERR_INVALIDCALL;
  // Counts a caller's reference, and Reset is refused while one is outstanding.
  backBuffer_->AddRef();
  *surface = backBuffer_;
  return D3D_OK;
}

// ---- Loss, reset, present ----

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
  // Refused while the simulated loss still runs. Once TestCooperativeLevel has answered that a
  // reset is due, the call goes through.
  if (lostChecks > 0) return D3DERR_DEVICELOST;
  if (!ValidParams(params)) return D3DERR_INVALIDCALL;
  // Direct3D refuses to reset while the caller holds default-pool objects or the device's own buffers.
  if (defaultPoolObjects_ > 0) return D3DERR_INVALIDCALL;
  if ((backBuffer_ && backBuffer_->ImplicitRefs() > 0) || (autoDepth_ && autoDepth_->ImplicitRefs() > 0))
    return D3DERR_INVALIDCALL;
  MakeCurrent();
  // Textures, streams, indices and declaration are unbound only after the checks, so a refused
  // reset leaves them in place.
  for (int s = 0; s < D3DMAX_TEXTURE_STAGES; ++s) SetTexture(static_cast<DWORD>(s), nullptr);
  for (UINT i = 0; i < streams_.size(); ++i) SetStreamSource(i, nullptr, 0, 0);
  SetIndices(nullptr);
  SetVertexDeclaration(nullptr);
  DestroySwapChain();
  // Kept so that a failed change can fall back to the chain that worked before.
  D3DPRESENT_PARAMETERS old = params_;
  params_ = *params;
  HRESULT hr = CreateSwapChain();
  // The failed chain is cleared and the old one rebuilt, but the answer is still the first
  // failure. `notReset` stays as it was, so a device awaiting a reset still does.
  if (FAILED(hr)) {
    DestroySwapChain();
    params_ = old;
    if (SUCCEEDED(CreateSwapChain())) ResetState();
    return hr;
  }
  *params = params_;
  ResetState();
  notReset = false;
  inScene_ = false;
  return D3D_OK;
}

// Copies the back buffer to the front copy and then to the window. The rectangles and the window
// argument are ignored: the whole frame goes to the device's window.
HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*) {
  if (IsLost()) return D3DERR_DEVICELOST;
  MakeCurrent();
  TextureStorage& back = backBuffer_->Storage();
  GLint w = static_cast<GLint>(back.width), h = static_cast<GLint>(back.height);
  // The scissor test also clips blits, so it is off for both copies and restored after.
  GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, scratchFbo_[0]);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, back.name, 0);
  // The front copy serves GetFrontBufferData.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratchFbo_[1]);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, front_->name, 0);
  // Both textures have the same size, so the copy is exact and the rows keep their order.
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  ShowReadFramebuffer(w, h);
  framePresented_ = true;
  if (scissor) glEnable(GL_SCISSOR_TEST);
  // Restores both the read and the draw binding for later draws.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  return D3D_OK;
}

// Expects the picture bound as the read framebuffer and the scissor test off. It leaves the
// window's framebuffer bound for drawing, so callers rebind `fbo_` afterwards.
void Device::ShowReadFramebuffer(GLint w, GLint h) {
  // A window destroyed by another client shows nothing more: drawing into it can fault the driver.
  if (detail::DesktopWindowGone(desktop_)) return;
  // Memory row 0 is the top of the picture; the window's row 0 is its bottom.
  int dw = 0, dh = 0;
  // Measured in pixels, which can differ from the window's size in desktop units on a high-density
  // display.
  SDL_GL_GetDrawableSize(desktop_, &dw, &dh);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDrawBuffer(GL_BACK);
  // The destination runs from `dh` down to 0, which does the flip: with 480 rows on both sides,
  // source row 0 lands at the window's top. Smoothing is used only when the sizes differ.
  glBlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR);
  SDL_GL_SwapWindow(desktop_);
}

// Runs when the window needs repainting between frames. It uses the front copy because the back
// buffer may hold a half-drawn frame.
void Device::ShowLastFrame() {
  if (IsLost() || !front_ || !framePresented_) return;
  MakeCurrent();
  GLint w = static_cast<GLint>(front_->width), h = static_cast<GLint>(front_->height);
  GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, scratchFbo_[0]);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, front_->name, 0);
  // The front copy keeps the back buffer's rows: it is flipped as Present flips them.
  ShowReadFramebuffer(w, h);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

// ---- Resource creation ----

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, void*) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  const D3DCAPS9& caps = d3d_->Caps();
  if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
    return D3DERR_INVALIDCALL;
  GLFormat gl;
  if (!GLFormatFor(format, s3tc_, &gl)) return D3DERR_INVALIDCALL;
  // Render targets live only in the default pool, and need a colour format OpenGL can render to.
  if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !gl.renderable || gl.depth))
    return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DEPTHSTENCIL) && (pool != D3DPOOL_DEFAULT || !gl.depth)) return D3DERR_INVALIDCALL;
  // A depth format without the depth usage is refused too, so the format and the usage always
  // agree.
  if (gl.depth && !(usage & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  UINT full = FullMipCount(width, height);
  // Zero levels asks for the full chain; 256 x 64 gives 9, counted from the longer side.
  if (levels == 0) levels = full;
  if (levels > full) return D3DERR_INVALIDCALL;
  // `kUsageAlwaysLockable` is the device's own mark, set by CreateOffscreenPlainSurface, so it is
  // stripped from a caller's usage.
  auto storage = std::make_unique<TextureStorage>(this, D3DRTYPE_TEXTURE, width, height, 1, levels,
                                                  usage & ~kUsageAlwaysLockable, format, pool);
  // Ownership passes to the texture on the next line, and this plain pointer keeps the storage
  // reachable.
  TextureStorage* s = storage.get();
  auto* t = new Texture2D(this, std::move(storage));
  HRESULT hr = s->Create();
  // These textures can be the source of UpdateTexture, which copies only the dirty area. Marking
  // all of it makes the first update complete.
  if (SUCCEEDED(hr) && (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH)) s->AddDirty(nullptr);
  return HandOut(t, hr, texture);
}

HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DVolumeTexture9** texture, void*) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  const D3DCAPS9& caps = d3d_->Caps();
  if (width == 0 || height == 0 || depth == 0 || width > caps.MaxVolumeExtent || height > caps.MaxVolumeExtent ||
      depth > caps.MaxVolumeExtent)
    return D3DERR_INVALIDCALL;
  GLFormat gl;
  if (!GLFormatFor(format, s3tc_, &gl) || gl.depth || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
    return D3DERR_INVALIDCALL;
  // Block-compressed volumes are refused where OpenGL would hold them compressed, and accepted
  // where it holds them in another form.
  if (IsBlockCompressed(format) && gl.compressed) return D3DERR_INVALIDCALL;
  UINT full = FullMipCount(width, height, depth);
  if (levels == 0) levels = full;
  if (levels > full) return D3DERR_INVALIDCALL;
  auto storage = std::make_unique<TextureStorage>(this, D3DRTYPE_VOLUMETEXTURE, width, height, depth, levels, usage,
                                                  format, pool);
  TextureStorage* s = storage.get();
  auto* t = new TextureVolume(this, std::move(storage));
  return HandOut(t, s->Create(), texture);
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** texture, void*) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  const D3DCAPS9& caps = d3d_->Caps();
  // One edge serves both directions, so it is checked against the width limit alone.
  if (edge == 0 || edge > caps.MaxTextureWidth) return D3DERR_INVALIDCALL;
  GLFormat gl;
  if (!GLFormatFor(format, s3tc_, &gl) || gl.depth || (usage & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !gl.renderable)) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  UINT full = FullMipCount(edge, edge);
  if (levels == 0) levels = full;
  if (levels > full) return D3DERR_INVALIDCALL;
  auto storage =
      std::make_unique<TextureStorage>(this, D3DRTYPE_CUBETEXTURE, edge, edge, 1, levels, usage, format, pool);
  TextureStorage* s = storage.get();
  auto* t = new TextureCube(this, std::move(storage));
  return HandOut(t, s->Create(), texture);
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                   void*) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  // Buffers cannot live in the scratch pool, whose resources the device cannot use.
  if (length == 0 || pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  auto* b = new VertexBufferImpl(this, length, usage, fvf, pool);
  return HandOut(b, b->Create(), buffer);
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, void*) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  // Only the two index sizes are valid formats here.
  if (length == 0 || pool == D3DPOOL_SCRATCH || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  auto* b = new IndexBufferImpl(this, length, usage, format, pool);
  return HandOut(b, b->Create(), buffer);
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          DWORD, BOOL, IDirect3DSurface9** surface, void*) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (width == 0 || height == 0 || !IsDepthFormat(format) || multiSample != D3DMULTISAMPLE_NONE)
    return D3DERR_INVALIDCALL;
  if (!GLFormatFor(format, s3tc_, nullptr)) return D3DERR_NOTAVAILABLE;
  auto storage = std::make_unique<TextureStorage>(this, D3DRTYPE_TEXTURE, width, height, 1, 1, D3DUSAGE_DEPTHSTENCIL,
                                                  format, D3DPOOL_DEFAULT);
  HRESULT hr = storage->Create();
  // No surface exists yet, so the unique_ptr frees the storage on the way out.
  if (FAILED(hr)) return hr;
  *surface = new SurfaceImpl(this, std::move(storage), false);
  return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, void*) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // The managed pool is refused for plain surfaces, and depth formats have their own creation
  // call.
  if (width == 0 || height == 0 || pool == D3DPOOL_MANAGED || !IsStorableColorFormat(format)) return D3DERR_INVALIDCALL;
  // The usage marks the storage as lockable even in the default pool.
  auto storage = std::make_unique<TextureStorage>(this, D3DRTYPE_TEXTURE, width, height, 1, 1, kUsageAlwaysLockable,
                                                  format, pool);
  HRESULT hr = storage->Create();
  if (FAILED(hr)) return hr;
  *surface = new SurfaceImpl(this, std::move(storage), false);
  return D3D_OK;
}

// ---- Copies ----

namespace {

// Copies a rectangle of one level from memory bytes into a storage (its memory and its OpenGL texture).
void CopyRect(TextureStorage& dst, UINT face, UINT level, const ImageSurface& src, RECT r) {
  D3DFORMAT f = dst.format;
  bool blocks = IsBlockCompressed(f);
  // Compressed data can only be copied in whole 4 x 4 blocks, so the near corner moves back to a
  // block edge: left 5 becomes 4.
  if (blocks) {
    r.left &= ~3;
    r.top &= ~3;
  }
  if (dst.hasMemory) {
    ImageSurface& d = dst.memory.At(face, level);
    // Rows are counted in blocks for DXTn, with the end rounded up: a bottom of 10 gives (10 + 3)
    // / 4 = 3 block rows, the last one partly used.
    UINT rows0 = blocks ? static_cast<UINT>(r.top) / 4 : static_cast<UINT>(r.top);
    UINT rows1 = blocks ? (static_cast<UINT>(r.bottom) + 3) / 4 : static_cast<UINT>(r.bottom);
    // Byte offsets within a row. The same ones serve source and destination, which must therefore
    // share format and level size.
    size_t x0 = blocks ? static_cast<size_t>(r.left / 4) * BytesPerBlock(f) : static_cast<size_t>(r.left) * BytesPerPixel(f);
    size_t x1 = blocks ? static_cast<size_t>((r.right + 3) / 4) * BytesPerBlock(f)
                       : static_cast<size_t>(r.right) * BytesPerPixel(f);
    for (UINT y = rows0; y < rows1; ++y)
      std::memcpy(d.bytes.data() + y * d.rowPitch + x0, src.bytes.data() + y * src.rowPitch + x0, x1 - x0);
    // The memory copy is updated first; the upload then brings the texture into line over the same
    // rectangle.
    dst.Upload(face, level, &r);
    return;
  }
  // A render target without memory takes the whole level.
  dst.Write(face, level, src);
}

}  // namespace

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) {
  TextureBase* st = TextureOf(source);
  TextureBase* dt = TextureOf(destination);
  if (!st || !dt) return D3DERR_INVALIDCALL;
  TextureStorage& s = st->Storage();
  TextureStorage& d = dt->Storage();
  if (s.pool != D3DPOOL_SYSTEMMEM || d.pool != D3DPOOL_DEFAULT || s.type != d.type || s.format != d.format ||
      s.levels < d.levels || s.type == D3DRTYPE_VOLUMETEXTURE)
    return D3DERR_INVALIDCALL;
  // A source with more levels gives its smallest ones. A 256 x 256 source with 9 levels feeds a 64
  // x 64 destination with 7 from its level 2.
  UINT skip = s.levels - d.levels;
  if (MipSize(s.width, skip) != d.width || MipSize(s.height, skip) != d.height) return D3DERR_INVALIDCALL;
  // Nothing has changed since the last update, so there is nothing to copy.
  if (!s.dirtySet) return D3D_OK;
  MakeCurrent();
  for (UINT f = 0; f < s.faces; ++f) {
    for (UINT l = 0; l < d.levels; ++l) {
      UINT sl = l + skip;
      const ImageSurface& src = s.memory.At(f, sl);
      // The dirty area is scaled to the level, rounding the near edges down and the far edges up
      // so that no touched texel is missed: columns 5 to 7 become 2 to 4 at level 1.
      RECT r{s.dirty.left >> sl, s.dirty.top >> sl, (s.dirty.right + (1 << sl) - 1) >> sl,
             (s.dirty.bottom + (1 << sl) - 1) >> sl};
      // Rounding up can pass the edge of a small level, so the far sides are clamped.
      r.right = std::min<LONG>(r.right, static_cast<LONG>(src.width));
      r.bottom = std::min<LONG>(r.bottom, static_cast<LONG>(src.height));
      if (r.right <= r.left || r.bottom <= r.top) continue;
      CopyRect(d, f, l, src, r);
    }
  }
  // The dirty area belongs to the source, so another update copies nothing until the source is
  // marked again.
  s.dirtySet = false;
  return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) {
  auto* src = dynamic_cast<SurfaceImpl*>(renderTarget);
  auto* dst = dynamic_cast<SurfaceImpl*>(destination);
  if (!src || !dst) return D3DERR_INVALIDCALL;
  TextureStorage& s = src->Storage();
  TextureStorage& d = dst->Storage();
  // Only a colour render target held by the GPU can be read back.
  if (!s.onGpu || s.gl.depth || !(s.usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  // There is no conversion or scaling: format and size must match, since the pixels go straight
  // into the destination's memory.
  if (d.pool != D3DPOOL_SYSTEMMEM || !d.hasMemory || d.format != s.format || dst->Width() != src->Width() ||
      dst->Height() != src->Height())
    return D3DERR_INVALIDCALL;
  MakeCurrent();
  ImageSurface& out = d.memory.At(dst->Face(), dst->Level());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, scratchFbo_[0]);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, s.FaceTarget(src->Face()), s.name,
                         static_cast<GLint>(src->Level()));
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(out.width));
  // Waits for the draws queued on the target. No flip is needed, as row 0 is the top on both
  // sides.
  glReadPixels(0, 0, static_cast<GLsizei>(out.width), static_cast<GLsizei>(out.height), s.gl.format, s.gl.type,
               out.bytes.data());
  // Pixel store settings belong to the context, so a row length left here would skew later reads.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  // Lets a later UpdateTexture from this storage carry the new pixels.
  d.AddDirty(nullptr);
  return D3D_OK;
}

// Builds a picture of the whole desktop: the last presented frame at the window's place, and zeros
// everywhere else.
HRESULT Device::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) {
  auto* dst = dynamic_cast<SurfaceImpl*>(destination);
  if (swapChain != 0 || !dst) return D3DERR_INVALIDCALL;
  TextureStorage& d = dst->Storage();
  D3DDISPLAYMODE desk = d3d_->Desktop();
  // The destination must have the desktop's size, not the back buffer's.
  if (d.format != D3DFMT_A8R8G8B8 || !d.hasMemory || (d.pool != D3DPOOL_SYSTEMMEM && d.pool != D3DPOOL_SCRATCH) ||
      dst->Width() != desk.Width || dst->Height() != desk.Height)
    return D3DERR_INVALIDCALL;
  MakeCurrent();
  ImageSurface& out = d.memory.At(dst->Face(), dst->Level());
  std::fill(out.bytes.begin(), out.bytes.end(), 0);
  UINT fw = front_->width, fh = front_->height;
  std::vector<uint32_t> frame(static_cast<size_t>(fw) * fh);
  glActiveTexture(kUploadUnit);
  glBindTexture(GL_TEXTURE_2D, front_->name);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // This layout reads as 0xAARRGGBB in each 32-bit value, the same as A8R8G8B8.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, frame.data());
  // The window shows the frame stretched over its client area, at its place on the desktop.
  RECT win;
  GetWindowRect(window_, &win);
  LONG cw = win.right - win.left, ch = win.bottom - win.top;
  for (LONG y = 0; y < ch; ++y) {
    LONG sy = win.top + y;
    // Parts of the window beyond the desktop's edge are skipped, which keeps the writes inside the
    // destination.
    if (sy < 0 || sy >= static_cast<LONG>(desk.Height)) continue;
    // Picks the nearest frame row without blending: with a window 600 high and a frame of 300
    // rows, y = 599 takes row 299. The 64-bit product cannot overflow.
    UINT fy = static_cast<UINT>(static_cast<long long>(y) * fh / ch);
    uint32_t* row = reinterpret_cast<uint32_t*>(out.bytes.data() + static_cast<size_t>(sy) * out.rowPitch);
    for (LONG x = 0; x < cw; ++x) {
      LONG sx = win.left + x;
      if (sx < 0 || sx >= static_cast<LONG>(desk.Width)) continue;
      UINT fx = static_cast<UINT>(static_cast<long long>(x) * fw / cw);
      uint32_t p = frame[static_cast<size_t>(fy) * fw + fx];
      // Only A8R8G8B8 back buffers carry real alpha; for the others the pixel is made opaque.
      if (params_.BackBufferFormat != D3DFMT_A8R8G8B8) p |= 0xFF000000u;
      row[sx] = p;
    }
  }
  return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
  auto* src = dynamic_cast<SurfaceImpl*>(source);
  auto* dst = dynamic_cast<SurfaceImpl*>(destination);
  if (!src || !dst || src == dst) return D3DERR_INVALIDCALL;
  TextureStorage& s = src->Storage();
  TextureStorage& d = dst->Storage();
  if (!s.onGpu || !d.onGpu || s.pool != D3DPOOL_DEFAULT || d.pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  // Depth can be copied only to depth, and colour only to colour.
  if (s.gl.depth != d.gl.depth) return D3DERR_INVALIDCALL;
  RECT sr = sourceRect ? *sourceRect : FullRect(src->Width(), src->Height());
  RECT dr = destRect ? *destRect : FullRect(dst->Width(), dst->Height());
  // Rectangles must be non-empty and lie wholly inside their surface; they are refused rather than
  // clipped.
  auto inside = [](const RECT& r, UINT w, UINT h) {
    return r.left >= 0 && r.top >= 0 && r.right <= static_cast<LONG>(w) && r.bottom <= static_cast<LONG>(h) &&
           r.left < r.right && r.top < r.bottom;
  };
  if (!inside(sr, src->Width(), src->Height()) || !inside(dr, dst->Width(), dst->Height())) return D3DERR_INVALIDCALL;
  // Depth is copied only as a whole and between surfaces of equal size.
  if (s.gl.depth && (sourceRect || destRect || src->Width() != dst->Width() || src->Height() != dst->Height()))
    return D3DERR_INVALIDCALL;
  MakeCurrent();
  GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  GLenum attach = s.gl.depth ? (s.gl.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT) : GL_COLOR_ATTACHMENT0;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, scratchFbo_[0]);
  // The scratch framebuffers are shared by several copies, so anything left from an earlier one is
  // detached before the new surface goes on.
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attach, s.FaceTarget(src->Face()), s.name, static_cast<GLint>(src->Level()));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratchFbo_[1]);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attach, d.FaceTarget(dst->Face()), d.name, static_cast<GLint>(dst->Level()));
  // Stencil goes along only when both surfaces have it.
  GLbitfield mask = s.gl.depth ? (GL_DEPTH_BUFFER_BIT | (s.gl.stencil && d.gl.stencil ? GL_STENCIL_BUFFER_BIT : 0))
                               : GL_COLOR_BUFFER_BIT;
  // OpenGL accepts only nearest filtering when depth or stencil is blitted.
  GLenum glFilter = (!s.gl.depth && filter == D3DTEXF_LINEAR) ? GL_LINEAR : GL_NEAREST;
  glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom, mask, glFilter);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  if (d.hasMemory) {
    // A lockable destination keeps its memory copy in step with what was drawn into it.
    ImageSurface copy;
    bool had = d.hasMemory;
    // With the flag off, Read fetches the pixels from the texture instead of the outdated memory
    // copy. The flag is put back whether or not that succeeds.
    d.hasMemory = false;
    if (d.Read(dst->Face(), dst->Level(), &copy)) d.memory.At(dst->Face(), dst->Level()) = std::move(copy);
    d.hasMemory = had;
  }
  return D3D_OK;
}

// ---- Render targets ----

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  if (index >= d3d_->Caps().NumSimultaneousRTs) return D3DERR_INVALIDCALL;
  auto* s = dynamic_cast<SurfaceImpl*>(surface);
  // A surface that is given but is not one of this implementation's is an error, unlike a null
  // one.
  if (surface && !s) return D3DERR_INVALIDCALL;
  if (s) {
    TextureStorage& st = s->Storage();
    if (!st.onGpu || st.gl.depth || !(st.usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  }
  if (index > 0) {
    // A further target: none (then only the targets before it are drawn), or a surface of the first
    // target's size that no other index holds.
    SurfaceImpl*& slot = extraTargets_[index - 1];
    // One surface cannot be the target at two indices, so it is looked for in every slot; setting
    // the one a slot already holds is harmless.
    if (s && s != slot) {
      if (s == renderTarget_ || std::find(std::begin(extraTargets_), std::end(extraTargets_), s) !=
                                    std::end(extraTargets_))
        return D3DERR_INVALIDCALL;
      if (renderTarget_ && (s->Width() != renderTarget_->Width() || s->Height() != renderTarget_->Height()))
        return D3DERR_INVALIDCALL;
    }
    if (s != slot) {
      if (s) s->Bind();
      if (slot) slot->Unbind();
      slot = s;
      UpdateFramebuffer();
    }
    return D3D_OK;
  }
  // The first target can be replaced but never removed.
  if (!s) return D3DERR_INVALIDCALL;
  if (s != renderTarget_ &&
      std::find(std::begin(extraTargets_), std::end(extraTargets_), s) != std::end(extraTargets_))
    return D3DERR_INVALIDCALL;
  // Only the attachments are skipped when the surface is already set; the viewport and the scissor
  // rectangle below are still reset.
  if (s != renderTarget_) {
    s->Bind();
    if (renderTarget_) renderTarget_->Unbind();
    renderTarget_ = s;
    UpdateFramebuffer();
  }
  // Setting a render target makes the viewport and the scissor rectangle cover it.
  viewport_ = D3DVIEWPORT9{0, 0, s->Width(), s->Height(), 0.0f, 1.0f};
  scissor_ = FullRect(s->Width(), s->Height());
  ApplyViewport();
  ApplyScissor();
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // An index past the table is an error; an empty slot within it answers not found instead.
  if (index >= static_cast<DWORD>(D3DMAX_RENDER_TARGETS)) return D3DERR_INVALIDCALL;
  SurfaceImpl* s = index == 0 ? renderTarget_ : extraTargets_[index - 1];
  if (!s) return D3DERR_NOTFOUND;
  s->AddRef();
  *surface = s;
  return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  auto* s = dynamic_cast<SurfaceImpl*>(surface);
  // Null is valid and means drawing without depth. Clear then refuses its depth and stencil flags.
  if (surface && (!s || !s->Storage().gl.depth)) return D3DERR_INVALIDCALL;
  if (s == depthStencil_) return D3D_OK;
  if (s) s->Bind();
  if (depthStencil_) depthStencil_->Unbind();
  depthStencil_ = s;
  UpdateFramebuffer();
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (!depthStencil_) return D3DERR_NOTFOUND;
  depthStencil_->AddRef();
  *surface = depthStencil_;
  return D3D_OK;
}

// ---- Scenes and clearing ----

HRESULT Device::BeginScene() {
  // Scenes do not nest: a second begin without an end fails and leaves the first one open.
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

// Ends the scene without flushing: the render system wraps every draw in its own scene, and a flush per
// draw hands each draw alone to a software rasteriser's threads (waking them and waiting for them), which
// cost the view most of its frame time. The context keeps its commands in order; Present's swap, the
// read-backs and a switch to another device's context submit what is queued.
HRESULT Device::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, DWORD color, float z, DWORD stencil) {
  // These checks come before any change, so a refused clear leaves everything as it was.
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && !depthStencil_->Storage().gl.stencil) return D3DERR_INVALIDCALL;
  if (count > 0 && !rects) return D3DERR_INVALIDCALL;
  MakeCurrent();
  // Clearing covers the viewport (and the scissor rectangle while it is on), never more.
  RECT area{static_cast<LONG>(viewport_.X), static_cast<LONG>(viewport_.Y),
            static_cast<LONG>(viewport_.X + viewport_.Width), static_cast<LONG>(viewport_.Y + viewport_.Height)};
  // The scissor rectangle can only shrink the area, never extend it past the viewport.
  if (renderStates_[D3DRS_SCISSORTESTENABLE]) {
    area.left = std::max(area.left, scissor_.left);
    area.top = std::max(area.top, scissor_.top);
    area.right = std::min(area.right, scissor_.right);
    area.bottom = std::min(area.bottom, scissor_.bottom);
  }
  GLbitfield bits = 0;
  if (flags & D3DCLEAR_TARGET) bits |= GL_COLOR_BUFFER_BIT;
  if (flags & D3DCLEAR_ZBUFFER) bits |= GL_DEPTH_BUFFER_BIT;
  if (flags & D3DCLEAR_STENCIL) bits |= GL_STENCIL_BUFFER_BIT;
  if (!bits) return D3D_OK;
  // glClear obeys the write masks, whereas a Direct3D clear ignores them, so all are opened here
  // and set back from the render states at the end.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  // The colour is packed as ARGB: 0x80FF0000 gives red 1.0, green and blue 0, and alpha 128 / 255.
  glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
               ((color >> 24) & 0xFF) / 255.0f);
  glClearDepth(z);
  glClearStencil(static_cast<GLint>(stencil & 0xFF));
  // glClear has no rectangle of its own; the scissor test is what confines it.
  glEnable(GL_SCISSOR_TEST);
  // Without rectangles the loop runs once, for the whole area.
  DWORD n = count ? count : 1;
  for (DWORD i = 0; i < n; ++i) {
    RECT r = area;
    if (count) {
      r.left = std::max<LONG>(r.left, rects[i].x1);
      r.top = std::max<LONG>(r.top, rects[i].y1);
      r.right = std::min<LONG>(r.right, rects[i].x2);
      r.bottom = std::min<LONG>(r.bottom, rects[i].y2);
    }
    // A rectangle wholly outside the area ends up empty or inverted; glScissor would reject a
    // negative size.
    if (r.right <= r.left || r.bottom <= r.top) continue;
    // Y is passed unflipped, since row 0 of a target is the top of its picture.
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glClear(bits);
  }
  // These three put back the masks opened above, and ApplyScissor the scissor state the loop
  // replaced.
  ApplyRenderState(D3DRS_COLORWRITEENABLE);
  ApplyRenderState(D3DRS_ZWRITEENABLE);
  ApplyRenderState(D3DRS_STENCILWRITEMASK);
  ApplyScissor();
  return D3D_OK;
}

}  // namespace platform::d3d

namespace platform::d3d {

// A positive count makes the newest device answer as lost for that many checks and then as
// awaiting a reset. Zero or less goes straight to awaiting a reset.
void SimulateDeviceLost(int lostChecks) {
  Device* d = Device::Current();
  if (!d) return;
  d->lostChecks = lostChecks > 0 ? lostChecks : 0;
  d->notReset = lostChecks <= 0;
}

void SubmitQueuedDraws() {
  // Acts on the device whose context is current, since that is where draws are queued, and does
  // nothing when there is none.
  if (g_current) g_current->SubmitQueuedDraws();
}

void SimulateCreateDeviceFailures(int count, HRESULT result) {
  // Only records the request; both values replace those of any earlier call.
  PendingCreateFailures().count = count;
  PendingCreateFailures().result = result;
}

}  // namespace platform::d3d
