// The Direct3D object: one adapter, the OpenGL device of the primary display, with its modes, formats and
// capabilities, and device creation.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/crash/SystemFacts.h"
#include "platform/d3d/Device.h"
#include "platform/d3d/PixelFormat.h"
#include "platform/win/WindowSdl.h"

namespace platform::d3d {

namespace {

// These four formats can be a display mode's format. Those with a plain alpha channel, such as
// A8R8G8B8, are left out because they serve only as back buffers. The three Check methods that
// take a display or adapter format refuse anything else through this test.
bool IsDisplayFormat(D3DFORMAT f) {
  return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 || f == D3DFMT_A2R10G10B10;
}

// The display format a back-buffer format shows in full screen.
D3DFORMAT DisplayFormatOf(D3DFORMAT bb) {
  // Alpha is dropped in the 8888 and 1555 cases, so A8R8G8B8 gives X8R8G8B8. UNKNOWN can never
  // match in CheckDeviceType, because the display format has already passed IsDisplayFormat there.
  switch (bb) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return D3DFMT_X8R8G8B8;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5: return D3DFMT_X1R5G5B5;
    case D3DFMT_R5G6B5: return D3DFMT_R5G6B5;
    case D3DFMT_A2R10G10B10: return D3DFMT_A2R10G10B10;
    default: return D3DFMT_UNKNOWN;
  }
}

// Every depth other than 16 becomes X8R8G8B8, so 24 and 32 bits look the same to callers. Modes
// and Desktop both rely on this mapping, hence neither ever reports X1R5G5B5 or A2R10G10B10 for a
// mode they read.
D3DFORMAT FormatOfBits(int bits) { return bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8; }

}  // namespace

Direct3D::Direct3D() = default;

ULONG Direct3D::Release() {
  if (refs_ == 0) return 0;
  // The new count is kept in a local because refs_ is gone once the object deletes itself.
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

// Reads what the OpenGL driver offers through a short-lived hidden window.
bool Direct3D::Probe() {
  // The caller can only say that no device could be made; the reason goes to the error output.
  auto fail = [](const char* step) {
    SDL_Log("no OpenGL device: %s failed: %s", step, SDL_GetError());
    return false;
  };
  if (!detail::StartVideo()) return fail("starting the video subsystem");
  // SDL reads these attributes while it creates the window and the context, so they have to be set
  // first.
  detail::SetGLAttributes();
  SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) return fail("creating the probe window");
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) {
    // Logged before the window is destroyed, since later SDL calls may replace the text
    // SDL_GetError returns.
    fail("creating the OpenGL context");
    SDL_DestroyWindow(w);
    return false;
  }
  ForgetCurrentContext();
  // epoxy reports the version as major times ten plus minor, so 33 means 3.3. Clip control became
  // core in 4.5 and needs the extension below that: a 4.1 driver passes the first test, fails the
  // second and is accepted only if it lists GL_ARB_clip_control.
  bool ok = epoxy_gl_version() >= 33 && (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
  if (ok) {
    auto str = [](GLenum e) {
      // glGetString returns null on an error, and building a std::string from null is undefined,
      // so an empty string takes its place.
      const GLubyte* s = glGetString(e);
      return std::string(s ? reinterpret_cast<const char*>(s) : "");
    };
    renderer_ = str(GL_RENDERER);
    NoteVideoRenderer(renderer_);  // the crash files name the renderer
    version_ = str(GL_VERSION);
    vendor_ = str(GL_VENDOR);
    // Kept after the probe because the format checks pass it to GLFormatFor, at a time when no
    // context need be current.
    s3tc_ = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    GLint maxTex = 0, max3d = 0, maxViewport[2] = {0, 0};
    // These starting values stand if a query is skipped: without the anisotropy extension maxAniso
    // stays 1.
    GLfloat maxAniso = 1, pointRange[2] = {1, 1};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3d);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    GLint maxDrawBuffers = 1, maxAttachments = 1;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &maxDrawBuffers);
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &maxAttachments);
    // Anisotropic filtering is core from 4.6 on. On an older driver without the extension the
    // query would only raise a GL error.
    if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
      glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &maxAniso);
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, pointRange);

    // Filled while the probe context is still current. The reset on the next line makes each field
    // not set below read as zero, which for a capability bit means not supported.
    D3DCAPS9& c = caps_;
    c = D3DCAPS9{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    c.Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD | D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    c.CursorCaps = D3DCURSORCAPS_COLOR;
    c.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_CANBLTSYSTONONLOCAL |
                D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                          D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPPLANESCALEDPOINTS | D3DPMISCCAPS_TSSARGTEMP |
                          D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_PERSTAGECONSTANT | D3DPMISCCAPS_SEPARATEALPHABLEND;
    c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_MIPMAPLODBIAS |
                   D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_COLORPERSPECTIVE | D3DPRASTERCAPS_SCISSORTEST |
                   D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
    c.ZCmpCaps = c.AlphaCmpCaps = D3DPCMPCAPS_ALL;
    c.SrcBlendCaps = c.DestBlendCaps = D3DPBLENDCAPS_ALL;
    c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    // The POW2 and SQUAREONLY bits are restrictions rather than features. Leaving them out tells
    // the caller that texture sizes need be neither powers of two nor square.
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                    D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP |
                    D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                    D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                    D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    // The vertex texture filter field stays zero, in line with CheckDeviceFormat, which refuses
    // D3DUSAGE_QUERY_VERTEXTEXTURE.
    c.TextureFilterCaps = c.CubeTextureFilterCaps = c.VolumeTextureFilterCaps = filters;
    c.TextureAddressCaps = c.VolumeTextureAddressCaps =
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER |
        D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    c.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP;
    c.MaxTextureWidth = c.MaxTextureHeight = static_cast<DWORD>(maxTex);
    c.MaxVolumeExtent = static_cast<DWORD>(max3d);
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = static_cast<DWORD>(maxTex);
    c.MaxAnisotropy = static_cast<DWORD>(std::max(1.0f, maxAniso));
    c.MaxVertexW = 1e10f;
    // Both axes use the first viewport limit, the width: a limit of 16384 gives a band from -16384
    // to 16384.
    c.GuardBandLeft = c.GuardBandTop = -static_cast<float>(maxViewport[0]);
    c.GuardBandRight = c.GuardBandBottom = static_cast<float>(maxViewport[0]);
    c.StencilCaps = D3DSTENCILCAPS_ALL;
    // The low part of FVFCaps is a count of texture coordinate sets, so this states eight sets
    // plus a point size per vertex.
    c.FVFCaps = 8 | D3DFVFCAPS_PSIZE;
    c.TextureOpCaps = D3DTEXOPCAPS_ALL;
    c.MaxTextureBlendStages = c.MaxSimultaneousTextures = D3DMAX_TEXTURE_STAGES;
    c.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                             D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    c.MaxActiveLights = D3DMAX_LIGHTS;
    c.MaxUserClipPlanes = D3DMAX_CLIP_PLANES;
    c.MaxPointSize = pointRange[1];
    c.MaxPrimitiveCount = 0xFFFFFF;
    // A value above 0xFFFF tells the caller that 32-bit indices work, which agrees with
    // CheckDeviceFormat accepting D3DFMT_INDEX32.
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 508;
    c.VertexShaderVersion = D3DVS_VERSION(3, 0);
    c.MaxVertexShaderConst = 256;
    c.PixelShaderVersion = D3DPS_VERSION(3, 0);
    c.PixelShader1xMaxValue = 65504.0f;
    c.NumberOfAdaptersInGroup = 1;
    c.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N | D3DDTCAPS_USHORT2N |
                  D3DDTCAPS_USHORT4N | D3DDTCAPS_UDEC3 | D3DDTCAPS_DEC3N | D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    // A render target needs both a draw buffer and an attachment, so the smaller limit counts: 8
    // draw buffers and 4 attachments give 4. The result is then held between 1 and
    // D3DMAX_RENDER_TARGETS.
    c.NumSimultaneousRTs = static_cast<DWORD>(
        std::clamp<GLint>(std::min(maxDrawBuffers, maxAttachments), 1, static_cast<GLint>(D3DMAX_RENDER_TARGETS)));
    c.StretchRectFilterCaps =
        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.VS20Caps = D3DVSHADERCAPS2_0{1, 24, 32, 4};
    c.PS20Caps = D3DPSHADERCAPS2_0{0x1F, 24, 32, 4, 512};
    c.MaxVShaderInstructionsExecuted = c.MaxPShaderInstructionsExecuted = 65535;
    c.MaxVertexShader30InstructionSlots = c.MaxPixelShader30InstructionSlots = 512;
  }
  // This cleanup also runs when the version test failed. The context is released from the thread
  // before it is deleted, and the window it was made for goes last.
  SDL_GL_MakeCurrent(w, nullptr);
  SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(w);
  return ok;
}

// Nothing is cached, so each call reports the desktop as DesktopMode sees it at that moment.
D3DDISPLAYMODE Direct3D::Desktop() {
  D3DDISPLAYMODE m;
  detail::DisplayModeInfo d;
  if (detail::DesktopMode(&d)) {
    m.Width = static_cast<UINT>(d.width);
    m.Height = static_cast<UINT>(d.height);
    m.RefreshRate = static_cast<UINT>(d.refreshRate);
    m.Format = FormatOfBits(d.bitsPerPixel);
  }
  return m;
}

// Keeps the order of DisplayModes, which gives EnumAdapterModes its indices. The list is built
// anew on each call and is empty for a format FormatOfBits never returns.
std::vector<D3DDISPLAYMODE> Direct3D::Modes(D3DFORMAT format) {
  std::vector<D3DDISPLAYMODE> out;
  for (const detail::DisplayModeInfo& d : detail::DisplayModes()) {
    if (FormatOfBits(d.bitsPerPixel) != format) continue;
    D3DDISPLAYMODE m;
    m.Width = static_cast<UINT>(d.width);
    m.Height = static_cast<UINT>(d.height);
    m.RefreshRate = static_cast<UINT>(d.refreshRate);
    m.Format = format;
    out.push_back(m);
  }
  return out;
}

// The same six formats have a case in DisplayFormatOf. One added here alone would pass in a window
// but be refused in full screen, where it would map to UNKNOWN.
bool Direct3D::IsBackBufferFormat(D3DFORMAT f) const {
  return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
         f == D3DFMT_A1R5G5B5 || f == D3DFMT_A2R10G10B10;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) {
  if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
  *id = D3DADAPTER_IDENTIFIER9{};
  // snprintf cuts a long driver string to fit the fixed array and still ends it with a zero.
  // Fields not written here keep their reset values.
  std::snprintf(id->Driver, sizeof(id->Driver), "OpenGL %s", version_.c_str());
  std::snprintf(id->Description, sizeof(id->Description), "%s", renderer_.c_str());
  std::snprintf(id->DeviceName, sizeof(id->DeviceName), "\\\\.\\DISPLAY1");
  return D3D_OK;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
  if (adapter != 0) return 0;
  return static_cast<UINT>(Modes(format).size());
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) {
  if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
  std::vector<D3DDISPLAYMODE> modes = Modes(format);
  // The list is read again on each call, so an index taken from an earlier count may no longer
  // exist.
  if (mode >= modes.size()) return D3DERR_INVALIDCALL;
  *out = modes[mode];
  return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
  *mode = Desktop();
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                  BOOL windowed) {
  if (adapter != 0) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  if (!IsDisplayFormat(displayFormat)) return D3DERR_NOTAVAILABLE;
  if (windowed) {
    // A window shows on the desktop as it is; its back buffer is converted when presented.
    if (displayFormat != Desktop().Format) return D3DERR_NOTAVAILABLE;
    // In a window, UNKNOWN asks for the current display format, so it is allowed here but not in
    // full screen.
    if (backBufferFormat != D3DFMT_UNKNOWN && !IsBackBufferFormat(backBufferFormat)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }
  // Full screen needs a real mode to switch to. X1R5G5B5 and A2R10G10B10 stop here, since Modes
  // finds none for them.
  if (Modes(displayFormat).empty()) return D3DERR_NOTAVAILABLE;
  // No conversion is offered in full screen: X8R8G8B8 accepts an A8R8G8B8 back buffer but refuses
  // R5G6B5.
  if (!IsBackBufferFormat(backBufferFormat) || DisplayFormatOf(backBufferFormat) != displayFormat)
    return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  if (adapter != 0) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
  // One of these bits is enough for a refusal, whatever else is asked for.
  if (usage & (D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_QUERY_VERTEXTEXTURE | D3DUSAGE_QUERY_SRGBREAD |
               D3DUSAGE_QUERY_SRGBWRITE))
    return D3DERR_NOTAVAILABLE;
  // Buffers are settled before the GLFormatFor lookup, because their formats describe data layout
  // and not pixels.
  if (resourceType == D3DRTYPE_VERTEXBUFFER) return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
  if (resourceType == D3DRTYPE_INDEXBUFFER)
    return checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32 ? D3D_OK : D3DERR_NOTAVAILABLE;
  GLFormat gl;
  if (!GLFormatFor(checkFormat, s3tc_, &gl)) return D3DERR_NOTAVAILABLE;
  if (usage & D3DUSAGE_DEPTHSTENCIL)
    return gl.depth && (resourceType == D3DRTYPE_SURFACE || resourceType == D3DRTYPE_TEXTURE) ? D3D_OK
                                                                                               : D3DERR_NOTAVAILABLE;
  // Reached only without the depth-stencil usage, so a depth format must always be asked for with
  // that usage.
  if (gl.depth) return D3DERR_NOTAVAILABLE;
  if (usage & D3DUSAGE_RENDERTARGET) return gl.renderable && resourceType != D3DRTYPE_VOLUMETEXTURE ? D3D_OK : D3DERR_NOTAVAILABLE;
  if (usage & D3DUSAGE_QUERY_LEGACYBUMPMAP) return checkFormat == D3DFMT_V8U8 ? D3D_OK : D3DERR_NOTAVAILABLE;
  // A block format that GLFormatFor does not mark as compressed still passes for volumes.
  if (resourceType == D3DRTYPE_VOLUMETEXTURE && IsBlockCompressed(checkFormat) && gl.compressed)
    return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                             D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) {
  if (adapter != 0) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL || multiSample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  // One level means that quality 0 is the only valid choice. The pointer is optional and is left
  // untouched on a refusal.
  if (qualityLevels) *qualityLevels = 1;
  return D3D_OK;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
  if (adapter != 0) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
  GLFormat rt, ds;
  // The two formats are judged separately and their bit depths are not compared, so a 16-bit
  // colour target may go with a 24-bit depth format if both are supported.
  if (!GLFormatFor(renderTargetFormat, s3tc_, &rt) || !rt.renderable || rt.depth) return D3DERR_NOTAVAILABLE;
  if (!GLFormatFor(depthStencilFormat, s3tc_, &ds) || !ds.depth) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  *caps = caps_;
  return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = nullptr;
  CreateFailures& fail = PendingCreateFailures();
  // Planned failures come before the argument checks and use up one count per call: with a count
  // of 2, two calls return the stored result and the third goes on as normal.
  if (fail.count > 0) {
    --fail.count;
    return fail.result;
  }
  if (adapter != 0 || !params) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  DWORD vp = behaviourFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                               D3DCREATE_MIXED_VERTEXPROCESSING);
  // Exactly one of the three modes must be set. No bit gives 0, and software with hardware gives a
  // combined value; neither equals a single flag, so both are refused.
  if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
      vp != D3DCREATE_MIXED_VERTEXPROCESSING)
    return D3DERR_INVALIDCALL;
  if ((behaviourFlags & D3DCREATE_PUREDEVICE) && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING) return D3DERR_INVALIDCALL;
  // Either window will do, but the device needs at least one.
  if (!focusWindow && !params->hDeviceWindow) return D3DERR_INVALIDCALL;
  auto* d = new Device(this, focusWindow, behaviourFlags);
  HRESULT hr = d->Init(params);
  // Init does the work that can fail. On failure the device is let go through Release, and the
  // caller's pointer keeps the null set at the top.
  if (FAILED(hr)) {
    d->Release();
    return hr;
  }
  *device = d;
  return D3D_OK;
}

}  // namespace platform::d3d

namespace platform {

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  auto* d = new d3d::Direct3D();
  // The probe has to succeed before the object is handed out, because the capabilities, the
  // identifier and the format checks all answer from what it stored.
  if (!d->Probe()) {
    d->Release();
    return nullptr;
  }
  return d;
}

}  // namespace platform
