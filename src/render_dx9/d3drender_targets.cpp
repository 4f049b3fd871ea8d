// Render targets and the post-effect pass.
//
// Targets: callers draw into textures by pushing (colour texture, depth choice) and popping it again; pushes
// nest, and the empty stack means the device's own back buffer and depth buffer. A depth choice above 0 is a
// depth texture of the table, 0 the device's own depth buffer, below 0 no depth buffer. An entry may hold a
// second colour texture (SetRenderTargetPair), the device's target 1 while the entry is on top; entries
// above it take it off the device and going back to it puts it on again. The device is only called when a
// surface actually changes. The render system holds no reference on a surface while it is the
// target (the device's binding keeps it alive): every reference a lookup takes is given back before the
// operation returns.
//
// Post effects: while they are on, the scene is drawn into an off-screen copy of the screen
// ("PostEffBackbuffer" with its depth buffer "PostEffectZBuffer"), and ApplyPostEffects
//   1. keeps the bright part of it in a 256 x 256 texture ("BloomDowngrade"),
//   2. blurs that into 128 x 128 ("BloomSampler"), the bloom,
//   3. halves the bloom twice to 32 x 32 ("Downgrade") and reads that back to measure the image's colour,
//      each texel weighted by its green channel raised to the exponent,
//   4. lets the texture factor follow the measured colour over time (eye adaptation), and
//   5. composites the scene and the bloom onto the back buffer ("PostEffects"), blended by a vertex alpha.
// Time constants are per 30 ms so that adaptation and blending do not depend on the frame rate: with dt the
// milliseconds since the last pass, the tint moves by f = 1 - (1 - 1/adaptation)^(dt/30) of the way to the
// measurement, and the composite is drawn with alpha 1 - (1 - blend)^(dt/30).
// Every pass is one screen rectangle drawn through the immediate-drawing batches (rsRect, rsFlush) with the
// pass's effect and the textures of stages 0 and 1; the batches get their own shader back at the end. The
// effect is given to the batches after the rectangle is queued: the batches' first append of the process
// switches them to the lines shader, which would otherwise replace the pass's effect.
#include <algorithm>
#include <cmath>

#include "render_dx9/d3ddisplay.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dtexture.h"
#include "math/rsDraw.h"
#include "platform/win/Time.h"

namespace {

// A surface taken for the length of one operation. The level-0 surface of a colour texture comes with a
// reference that is given back here; the depth surface of a depth texture and the device's own surfaces
// (held by the render system) come without one.
class SurfaceRef {
 public:
  SurfaceRef() = default;
  SurfaceRef(IDirect3DSurface9* surface, bool owned) : surface_(surface), owned_(owned && surface) {}
  ~SurfaceRef() { Reset(); }
  SurfaceRef(const SurfaceRef&) = delete;
  SurfaceRef& operator=(const SurfaceRef&) = delete;
  SurfaceRef& operator=(SurfaceRef&& other) noexcept {
    if (this != &other) {
      Reset();
      surface_ = other.surface_;
      owned_ = other.owned_;
      other.surface_ = nullptr;
      other.owned_ = false;
    }
    return *this;
  }
  IDirect3DSurface9* get() const { return surface_; }

 private:
  void Reset() {
    if (owned_) surface_->Release();
    surface_ = nullptr;
    owned_ = false;
  }
  IDirect3DSurface9* surface_ = nullptr;
  bool owned_ = false;
};

// The surface of a texture of the table: its level 0, or its depth surface.
SurfaceRef TextureSurface(TextureDX9* texture) {
  if (!texture) return SurfaceRef();
  return SurfaceRef(texture->GetSurface(0), !texture->HasUsage());
}

// Texture names, sizes and codes of the post-effect pass (formats and kinds as CreateTexture takes them).
constexpr const char* kPostColorName = "PostEffBackbuffer";
constexpr const char* kPostDepthName = "PostEffectZBuffer";
constexpr int kPostDepthFormat = 5;  // any depth format code above 4: 16-bit depth
struct BloomTexture {
  const char* name;
  int size;
  int format;
  int kind;
  bool renderTarget;
};
constexpr BloomTexture kBloomTextures[5] = {
    {"BloomTex1", 256, CF_RGB888, TEXKIND_DEVICE, true},
    {"BloomTex2", 128, CF_RGB888, TEXKIND_DEVICE, true},
    {"BloomTex3", 64, CF_RGB888, TEXKIND_DEVICE, true},
    {"BloomTex4", 32, CF_ARGB8888, TEXKIND_DEVICE, true},
    {"BloomTex4s", 32, CF_ARGB8888, TEXKIND_SYSTEMMEM, false},
};
enum { kBright, kBlur, kHalf, kQuarter, kReadBack };

constexpr float kRectDepth = 0.99f;

// What the post-effect pass keeps from one run to the next.
struct PostEffectState {
  DWORD previousTick = 0;
  bool made = false;
  int bloom[5] = {-1, -1, -1, -1, -1};
  int brightShader = -1;  // "BloomDowngrade"
  int blurShader = -1;    // "BloomSampler"
  int compositeShader = -1;  // "PostEffects"
  int halveShader = -1;   // "Downgrade"
  float adapted[3] = {0.0f, 0.0f, 0.0f};  // red, green, blue in 0..255
};
PostEffectState Post;

RenderSystemDX9::PostEffectClock Clock = &platform::GetTickCount;

// 1 - (1 - rate)^(dt / 30): the share of the way covered in dt milliseconds by a change of `rate` per 30 ms.
// Nothing moves in no time; a rate of 1 or more (or none at all) moves all the way at once, one of 0 or less
// not at all, so the result is always in 0..1.
float TimeShare(float rate, DWORD dt) {
  if (dt == 0) return 0.0f;
  if (!(rate < 1.0f)) return 1.0f;
  if (!(rate > 0.0f)) return 0.0f;
  return 1.0f - std::pow(1.0f - rate, float(dt) / 30.0f);
}

// A channel value in 0..255 as a whole number.
uint32_t Channel(float value) {
  if (!(value > 0.0f)) return 0;
  return value >= 255.0f ? 255u : uint32_t(value);
}

}  // namespace

// The surfaces of one stack entry, or of the empty stack (the device's own).
struct RenderSystemDX9::HeldSurfaces {
  SurfaceRef color;
  SurfaceRef depth;
  SurfaceRef second;  // the second colour target, or none
};

void RenderSystemDX9::SurfacesOf(const RenderTargetEntry* entry, HeldSurfaces& out) const {
  if (!entry) {
    out.color = SurfaceRef(defaultColorSurface_, false);
    out.depth = SurfaceRef(defaultDepthSurface_, false);
    return;
  }
  out.color = TextureSurface(TextureAt(entry->color));
  out.second = entry->second >= 0 ? TextureSurface(TextureAt(entry->second)) : SurfaceRef();
  if (entry->depth > 0)
    out.depth = TextureSurface(TextureAt(entry->depth));
  else if (entry->depth == 0)
    out.depth = SurfaceRef(defaultDepthSurface_, false);
  else
    out.depth = SurfaceRef();
}

RenderSystemDX9::PostEffectClock RenderSystemDX9::SetPostEffectClock(PostEffectClock clock) {
  PostEffectClock previous = Clock;
  Clock = clock ? clock : &platform::GetTickCount;
  return previous;
}

// ---- Render targets ----

namespace {
int TargetLimit = 0;  // LimitRenderTargets'
}  // namespace

int RenderSystemDX9::LimitRenderTargets(int count) {
  const int previous = TargetLimit;
  TargetLimit = count;
  return previous;
}

int RenderSystemDX9::GetRenderTargetCount() {
  if (RenderShutdown || !device) return 1;
  D3DCAPS9 caps;
  if (FAILED(device->GetDeviceCaps(&caps))) return 1;
  int count = std::max(1, int(caps.NumSimultaneousRTs));
  if (TargetLimit > 0) count = std::min(count, TargetLimit);
  return count;
}

bool RenderSystemDX9::ChangeSurfaces(const HeldSurfaces& from, const HeldSurfaces& to) {
  bool accepted = true;
  auto check = [&](HRESULT hr, std::source_location where = std::source_location::current()) {
    if (FAILED(hr)) {
      LogFailureHere(hr, where);
      accepted = false;
    }
  };
  // The second target goes first, so that a surface moving between the two places is never held by both.
  const bool secondChanges = to.second.get() != from.second.get();
  if (secondChanges && from.second.get()) check(device->SetRenderTarget(1, nullptr));
  if (to.color.get() != from.color.get()) check(device->SetRenderTarget(0, to.color.get()));
  if (secondChanges && to.second.get()) check(device->SetRenderTarget(1, to.second.get()));
  if (to.depth.get() != from.depth.get()) check(device->SetDepthStencilSurface(to.depth.get()));
  return accepted;
}

bool RenderSystemDX9::SetRenderTarget(int colorId, int depthId) {
  if (RenderShutdown || !device) return false;
  if (!ValidTexture(colorId)) return false;
  HeldSurfaces current, next;
  SurfacesOf(targetStack_.empty() ? nullptr : &targetStack_.back(), current);
  const RenderTargetEntry entry{colorId, depthId};
  SurfacesOf(&entry, next);
  // Pushed even when the device refuses, so that the caller's RestoreRenderTarget still pops its own entry.
  targetStack_.push_back(entry);
  return ChangeSurfaces(current, next);
}

bool RenderSystemDX9::SetRenderTargetPair(int colorId, int secondId, int depthId) {
  if (RenderShutdown || !device) return false;
  if (!ValidTexture(colorId) || !ValidTexture(secondId) || colorId == secondId) return false;
  if (GetRenderTargetCount() < 2) return false;
  HeldSurfaces current, next;
  SurfacesOf(targetStack_.empty() ? nullptr : &targetStack_.back(), current);
  const RenderTargetEntry entry{colorId, depthId, secondId};
  SurfacesOf(&entry, next);
  if (!next.color.get() || !next.second.get()) return false;
  targetStack_.push_back(entry);
  if (ChangeSurfaces(current, next)) return true;
  // Refused: the entry goes again and the device gets the previous targets back.
  targetStack_.pop_back();
  ChangeSurfaces(next, current);
  return false;
}

bool RenderSystemDX9::RestoreRenderTarget() {
  if (RenderShutdown || !device) return false;
  if (targetStack_.empty()) return false;
  HeldSurfaces popped, now;
  SurfacesOf(&targetStack_.back(), popped);
  targetStack_.pop_back();
  SurfacesOf(targetStack_.empty() ? nullptr : &targetStack_.back(), now);
  return ChangeSurfaces(popped, now);
}

bool RenderSystemDX9::ReadRenderTarget(int renderTargetId, int memoryId) {
  if (RenderShutdown || !device) return false;
  const SurfaceRef source = TextureSurface(TextureAt(renderTargetId));
  const SurfaceRef destination = TextureSurface(TextureAt(memoryId));
  if (!source.get() || !destination.get()) return false;
  const HRESULT hr = device->GetRenderTargetData(source.get(), destination.get());
  if (FAILED(hr)) LogFailure(2563, hr);
  return SUCCEEDED(hr);
}

// ---- Post effects ----

bool RenderSystemDX9::ScreenSize(int* width, int* height) {
  ScreenMode mode;
  mode.width = 0;  // stays 0 when the mode cannot be read
  mode.height = 0;
  GetScreenMode(&mode);
  *width = mode.width;
  *height = mode.height;
  return mode.width > 0 && mode.height > 0;
}

void RenderSystemDX9::CreatePostEffectTextures() {
  int width = 0, height = 0;
  if (!ScreenSize(&width, &height)) return;
  postBackbuffer_ = CreateTexture(kPostColorName, width, height, CF_ARGB8888, 1, TEXKIND_DEVICE, true, 0, false);
  postDepth_ = CreateTexture(kPostDepthName, width, height, CF_Unknown, 1, TEXKIND_DEVICE, false, kPostDepthFormat,
                             false);
}

void RenderSystemDX9::BeginPostEffects(bool on, float exponent, float adaptation, float, float blend) {
  if (on) {
    if (postBackbuffer_ == -1) CreatePostEffectTextures();
    postEffectsOn_ = 1;
    postAdaptation_ = adaptation;
    postExponent_ = exponent;
    postBlend_ = blend;
    return;
  }
  postEffectsOn_ = 0;
  if (postBackbuffer_ != -1) DeleteTexture(postBackbuffer_);
  if (postDepth_ != -1) DeleteTexture(postDepth_);
  postBackbuffer_ = -1;
  postDepth_ = -1;
}

void RenderSystemDX9::BindPostEffectTarget() {
  if (postEffectsOn_ && postBackbuffer_ != -1) SetRenderTarget(postBackbuffer_, postDepth_);
}

void RenderSystemDX9::ApplyPostEffects() {
  if (!postEffectsOn_ || postBackbuffer_ == -1) return;
  // The scene still queued (draw calls, immediate drawing) belongs in the post-effect buffer, drawn with its
  // own shaders: left queued it would land in the bloom textures under the bloom effects, or over the
  // composite.
  FlushDrawCalls();
  rsFlush(true);
  RestoreRenderTarget();  // the post-effect buffer set by BindPostEffectTarget

  const DWORD now = Clock();
  const DWORD dt = now - Post.previousTick;  // unsigned: right across the clock's wrap
  Post.previousTick = now;

  int width = 0, height = 0;
  ScreenSize(&width, &height);
  if (width != GetTextureWidth(postBackbuffer_) || height != GetTextureHeight(postBackbuffer_)) {
    DeleteTexture(postBackbuffer_);
    DeleteTexture(postDepth_);
    postBackbuffer_ = -1;
    postDepth_ = -1;
    CreatePostEffectTextures();
    if (postBackbuffer_ == -1) {
      BeginPostEffects(false, postExponent_, postAdaptation_, 0.0f, postBlend_);
      return;
    }
  }

  if (!Post.made) {
    Post.made = true;
    Post.brightShader = GetShaderID("BloomDowngrade");
    Post.blurShader = GetShaderID("BloomSampler");
    Post.compositeShader = GetShaderID("PostEffects");
    Post.halveShader = GetShaderID("Downgrade");
  }
  // Made on the first run; one the device refused is asked for again on the next.
  bool bloomReady = true;
  for (int i = 0; i < 5; ++i) {
    const BloomTexture& t = kBloomTextures[i];
    if (Post.bloom[i] == -1)
      Post.bloom[i] = CreateTexture(t.name, t.size, t.size, t.format, 1, t.kind, t.renderTarget, 0, false);
    bloomReady = bloomReady && Post.bloom[i] != -1;
  }
  const Rct unit(0.0f, 0.0f, 1.0f, 1.0f);

  // Without its textures the bloom is skipped (nothing may be pushed that is not popped); the composite and
  // the tint still follow.
  if (bloomReady) {
    // Bright pass.
    const int bright = Post.bloom[kBright];
    SetRenderTarget(bright, -1);
    rsSetTexture(postBackbuffer_, 0);
    rsSetTexture(-1, 1);
    rsRect(Rct(0.0f, 0.0f, 256.0f, 256.0f), unit, kRectDepth, 0xFFFFFFFFu);
    rsSetShader(Post.brightShader);
    rsFlush(true);
    RestoreRenderTarget();

    // Blur: sixteen taps of one sixteenth each (0x10 per channel).
    const int blur = Post.bloom[kBlur];
    SetRenderTarget(blur, -1);
    ClearDevice(0, true, false, false);
    rsSetTexture(bright, 0);
    rsSetTexture(-1, 1);
    rsRect(Rct(0.0f, 0.0f, float(GetTextureWidth(blur)), float(GetTextureHeight(blur))), unit, kRectDepth,
           0xFF101010u);
    rsSetShader(Post.blurShader);
    rsFlush(true);
    RestoreRenderTarget();

    // Halving twice, 128 -> 64 -> 32.
    const int halving[2][2] = {{blur, Post.bloom[kHalf]}, {Post.bloom[kHalf], Post.bloom[kQuarter]}};
    for (const auto& step : halving) {
      const float n = float(GetTextureWidth(step[1]));
      const float edge = n - 0.5f / n;
      SetRenderTarget(step[1], -1);
      rsSetTexture(step[0], 0);
      rsRect(Rct(0.0f, 0.0f, edge, edge), Rct(0.5f / n, 0.5f / n, 1.0f, 1.0f), kRectDepth, 0xFFFFFFFFu);
      rsSetShader(Post.halveShader);
      rsFlush(true);
      RestoreRenderTarget();
    }

    // Brightness of the 32 x 32 copy, read row by row at the pitch the lock gives. A failed read-back or
    // lock leaves the tint as it was.
    const int readBack = Post.bloom[kReadBack];
    const int rw = GetTextureWidth(readBack), rh = GetTextureHeight(readBack);
    int pitch = 0;
    const Rct whole(0.0f, 0.0f, float(rw), float(rh));
    const unsigned char* bits = nullptr;
    if (ReadRenderTarget(Post.bloom[kQuarter], readBack))
      bits = static_cast<const unsigned char*>(LockTextureRect(readBack, &whole, &pitch, 0));
    if (bits && pitch < rw * 4) {  // not rows of 32-bit texels: nothing to measure
      UnlockTexture(readBack, 0);
      bits = nullptr;
    }
    if (bits) {
      double sumR = 0.0, sumG = 0.0, sumB = 0.0, sumW = 0.0;
      for (int y = 0; y < rh; ++y) {
        const unsigned char* row = bits + size_t(y) * size_t(pitch);
        for (int x = 0; x < rw; ++x) {
          // A8R8G8B8 texels: blue, green, red, alpha in memory order.
          const float blue = row[4 * x], green = row[4 * x + 1], red = row[4 * x + 2];
          const float w = std::pow(green, postExponent_);
          if (!std::isfinite(w)) continue;  // a black texel under a negative exponent
          sumR += red * w;
          sumG += green * w;
          sumB += blue * w;
          sumW += w;
        }
      }
      float measured[3] = {0.0f, 0.0f, 0.0f};
      if (sumW > 0.0) {
        measured[0] = float(sumR / sumW);
        measured[1] = float(sumG / sumW);
        measured[2] = float(sumB / sumW);
      }
      const float f = TimeShare(1.0f / postAdaptation_, dt);
      for (int c = 0; c < 3; ++c) Post.adapted[c] = Post.adapted[c] * (1.0f - f) + measured[c] * f;
      SetTextureFactor(0xFF000000u + Channel(Post.adapted[0]) * 65536u + Channel(Post.adapted[1]) * 256u +
                       Channel(Post.adapted[2]));
      UnlockTexture(readBack, 0);
    }
  }

  // Composite onto the back buffer, the target again.
  ScreenSize(&width, &height);
  const float w = float(width), h = float(height);
  const float alpha = TimeShare(postBlend_, dt);
  const uint32_t color = (uint32_t(alpha * 255.0f) << 24) + 0xFFFFFFu;
  rsSetTexture(postBackbuffer_, 0);
  rsSetTexture(Post.bloom[kBlur], 1);
  rsRect(Rct(0.0f, 0.0f, w, h), Rct(0.5f / w, 0.5f / h, 1.0f - 0.5f / w, 1.0f - 0.5f / h), kRectDepth, color);
  rsSetShader(Post.compositeShader);
  rsFlush(true);
  rsRestoreShader();
}
