// The texture table: every texture of the application is a TextureDX9 in one table of the render system,
// known to callers only by its index. Files are entered by name (GetTextureID reads only the image's size;
// the pixels load on the first bind); drawing surfaces are made by CreateTexture, which re-creates a texture
// of the same name in place so that its id survives a change of size. Entries are never removed: a deleted
// texture keeps its entry with an empty name, and the next new name entered by GetTextureID reuses it.
#include <cstring>
#include <filesystem>
#include <string>

#include "engine_base/FilePath.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dtexture.h"
#include "render_dx9/d3dutil.h"
#include "platform/d3d/D3DX9.h"

namespace {

constexpr const char* kTransparentTextureName = "transtex";

int AddHook(std::vector<TextureNameHook>& hooks, TextureNameHook hook) {
  for (size_t i = 0; i < hooks.size(); ++i)
    if (hooks[i] == hook) return int(i);
  hooks.push_back(hook);
  return int(hooks.size() - 1);
}

}  // namespace

// ---- Entering textures ----

int RenderSystemDX9::GetTextureID(const char* name) {
  if (!name || !*name) return -1;
  int freeEntry = -1;
  for (size_t i = 0; i < textures_.size(); ++i) {
    TextureDX9* texture = textures_[i];
    if (!texture) continue;
    const char* entryName = texture->GetName();
    if (!*entryName) {
      freeEntry = int(i);  // the last deleted entry is the one reused
      continue;
    }
    if (NameEqualNoCase(entryName, name)) {
      for (TextureNameHook hook : textureFoundHooks_) hook(name);
      return int(i);
    }
  }

  TextureDX9* texture = new TextureDX9(device);
  if (freeEntry < 0) {
    texture->SetID(int(textures_.size()));
  } else {
    delete textures_[size_t(freeEntry)];
    textures_[size_t(freeEntry)] = texture;
    texture->SetID(freeEntry);
  }
  texture->SetName(name);
  // The folder the name is resolved in is the current directory; reading the image information moves to
  // the resource manager's root, so the directory is put back afterwards.
  FilePath current;
  current.SetFromCwd();
  texture->SetFolder(current.c_str());
  // Only width and height are read; a name without a file still gets its id (its load fails later).
  texture->ReadImageInfo();
  if (freeEntry < 0) textures_.push_back(texture);
  current.ChDir();
  for (TextureNameHook hook : textureLoadHooks_) hook(name);
  return texture->GetID();
}

int RenderSystemDX9::CreateTexture(const char* name, int width, int height, int format, int mipLevels, int kind,
                                   bool renderTarget, int depthFormat, bool dynamic) {
  // An empty name would mark the entry free for reuse by GetTextureID while its creator still holds it.
  if (!name || !*name) return -1;
  TextureDX9* texture = nullptr;
  for (TextureDX9* entry : textures_) {
    if (entry && std::strcmp(entry->GetName(), name) == 0) {  // exact letter case, unlike GetTextureID
      texture = entry;
      texture->Release();
      break;
    }
  }
  if (!texture) {
    texture = new TextureDX9(device);
    texture->SetID(int(textures_.size()));
    textures_.push_back(texture);
    texture->SetName(name);
  }
  // A refused creation leaves the entry (with its name and id) without content: the caller gets -1.
  if (!texture->Create(width, height, format, mipLevels, kind, renderTarget, depthFormat, dynamic)) return -1;
  return texture->GetID();
}

bool RenderSystemDX9::DeleteTexture(int id) {
  if (RenderShutdown) return false;
  TextureDX9* texture = TextureAt(id);
  if (!texture) return false;
  texture->Release();
  texture->SetName("");
  return true;
}

int RenderSystemDX9::AddTextureFoundHook(TextureNameHook hook) {
  return hook ? AddHook(textureFoundHooks_, hook) : -1;
}

int RenderSystemDX9::AddTextureLoadHook(TextureNameHook hook) { return hook ? AddHook(textureLoadHooks_, hook) : -1; }

bool RenderSystemDX9::ReloadTextures() {
  // A deleted entry (no name) keeps its object for reuse but nothing on the device: it is not made again.
  for (TextureDX9* texture : textures_)
    if (texture && *texture->GetName()) texture->Recreate();
  return true;
}

// ---- Binding ----

void RenderSystemDX9::BindTexture(int id, int stage, int) {
  TextureDX9* texture = TextureAt(id);
  if (!texture || !ValidStage(stage)) return;
  boundTexture_[stage] = id;
  texture->Bind(stage);
}

int RenderSystemDX9::GetBoundTexture(int stage) { return ValidStage(stage) ? boundTexture_[stage] : -1; }

void RenderSystemDX9::SetStageTexture(int id, int stage) {
  if (!ValidStage(stage)) return;
  stageTexture_[stage] = id;
  BindTexture(id, stage, 0);
}

int RenderSystemDX9::GetStageTexture(int stage) { return ValidStage(stage) ? stageTexture_[stage] : -1; }

void RenderSystemDX9::BindTransparentTexture(int stage) {
  // Made on first use (and again should it have been deleted or refused): 2 x 2 texels of transparent black.
  TextureDX9* existing = TextureAt(transparentTexture_);
  if (!existing || std::strcmp(existing->GetName(), kTransparentTextureName) != 0) {
    transparentTexture_ =
        CreateTexture(kTransparentTextureName, 2, 2, CF_ARGB4444, 0, TEXKIND_MANAGED, false, 0, false);
    int pitch = 0;
    if (void* bits = LockTexture(transparentTexture_, &pitch, 0)) {
      std::memset(bits, 0, size_t(pitch) * 2);
      UnlockTexture(transparentTexture_, 0);
    }
  }
  SetStageTexture(transparentTexture_, stage);
}

// ---- Content ----

void* RenderSystemDX9::LockTexture(int id, int* pitch, int level) {
  TextureDX9* texture = TextureAt(id);
  if (!texture) return nullptr;
  int unused = 0;
  return texture->Lock(pitch ? pitch : &unused, level);
}

void* RenderSystemDX9::LockTextureRect(int id, const Rct* rectangle, int* pitch, int level) {
  TextureDX9* texture = TextureAt(id);
  if (!texture) return nullptr;
  int unused = 0;
  return texture->LockRect(pitch ? pitch : &unused, rectangle, level);
}

void RenderSystemDX9::UnlockTexture(int id, int level) {
  if (TextureDX9* texture = TextureAt(id)) texture->Unlock(level);
}

bool RenderSystemDX9::SaveTexture(int id, const char* path) {
  TextureDX9* texture = TextureAt(id);
  if (!texture || !path || !*path) return false;
  return texture->SaveToFile(path);
}

void RenderSystemDX9::CopyTexture(int destination, int source, const Rct* rectangles, int count) {
  TextureDX9* dst = TextureAt(destination);
  TextureDX9* src = TextureAt(source);
  if (!dst || !src || !device) return;
  const Rct whole(0.0f, 0.0f, float(src->GetWidth()), float(src->GetHeight()));
  if (!rectangles) {
    rectangles = &whole;
    count = 1;
  }
  IDirect3DTexture9* dstTexture = dst->GetD3DTexture2D();
  IDirect3DTexture9* srcTexture = src->GetD3DTexture2D();
  if (!dstTexture || !srcTexture) return;
  for (int i = 0; i < count; ++i) {
    const Rct& r = rectangles[i];
    const RECT dirty{LONG(r.x), LONG(r.y), LONG(r.x + r.w), LONG(r.y + r.h)};
    srcTexture->AddDirtyRect(&dirty);
  }
  const HRESULT hr = device->UpdateTexture(srcTexture, dstTexture);
  if (FAILED(hr)) LogFailure(763, hr);
}

void RenderSystemDX9::GenerateMipmaps(int id) {
  if (id < 1) return;  // id 0 is never filtered
  TextureDX9* texture = TextureAt(id);
  if (!texture || !texture->GetD3DTexture()) return;
  const DWORD filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR_U | D3DX_FILTER_MIRROR_V | D3DX_FILTER_DITHER;
  const HRESULT hr = platform::D3DXFilterTexture(texture->GetD3DTexture(), nullptr, 0, filter);
  if (FAILED(hr)) LogFailure(776, hr);
}

int RenderSystemDX9::CreateNormalMap(int id, float amplitude) {
  if (id < 1) return -1;  // id 0 is never a height map
  TextureDX9* source = TextureAt(id);
  if (!source) return -1;
  const std::string name = std::string(source->GetName()) + "_normalmap";
  const int width = source->GetWidth(), height = source->GetHeight();
  const int newId = CreateTexture(name.c_str(), width, height, CF_ARGB8888, 1, TEXKIND_DEVICE, false, 0, false);
  if (newId == -1) return -1;
  IDirect3DTexture9* from = source->GetD3DTexture2D();
  IDirect3DTexture9* to = TextureAt(newId)->GetD3DTexture2D();
  if (!from || !to) return -1;
  const HRESULT hr = platform::D3DXComputeNormalMap(to, from, nullptr, 0, D3DX_CHANNEL_RED, amplitude);
  if (FAILED(hr)) LogFailure(800, hr);
  return newId;
}

// ---- Queries ----

const char* RenderSystemDX9::GetTextureName(int id) {
  TextureDX9* texture = TextureAt(id);
  return texture ? texture->GetName() : "";
}

const char* RenderSystemDX9::GetTextureFolder(int id) {
  TextureDX9* texture = TextureAt(id);
  return texture ? texture->GetFolder() : "";
}

int RenderSystemDX9::GetTextureFormat(int id) {
  TextureDX9* texture = TextureAt(id);
  return texture ? int(texture->GetFormat()) : 0;
}

int RenderSystemDX9::GetNumTextures() { return int(textures_.size()); }

int RenderSystemDX9::GetTextureMemorySize(int id) {
  TextureDX9* texture = TextureAt(id);
  return texture ? texture->MemorySize() : 0;
}

int RenderSystemDX9::GetTextureKind(int id) {
  TextureDX9* texture = TextureAt(id);
  return texture ? texture->GetKind() : 0;
}

int RenderSystemDX9::GetTextureWidth(int id) {
  TextureDX9* texture = TextureAt(id);
  return texture ? texture->GetWidth() : 0;
}

int RenderSystemDX9::GetTextureHeight(int id) {
  TextureDX9* texture = TextureAt(id);
  return texture ? texture->GetHeight() : 0;
}

int RenderSystemDX9::GetTextureMipLevels(int id) {
  TextureDX9* texture = TextureAt(id);
  return texture ? texture->GetMipLevels() : 0;
}

uint32_t RenderSystemDX9::GetAvailableTextureMem() { return device ? device->GetAvailableTextureMem() : 0; }
