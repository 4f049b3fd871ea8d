// Pen images loaded on demand, and the painting materials' images and previews (see PenImages.h).
//
// The preview is drawn into a 64 x 64 render target ("prv%d", numbered by a counter that grows at every
// creation of the run, failed ones included) with the image stretched over it, and saved as the cache
// file. The render system enters any name it is asked for, so a name counts as loaded only when its
// texture has a width; an entry that loaded nothing is deleted again, so that a cache file written later
// in the run is read from disk.
#include "tool_framework/PenImages.h"

#include <cstdio>
#include <string>

#include "app_services/TexImage.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "math/rsDraw.h"
#include "tool_framework/PenShapes.h"
#include "platform/win/File.h"
#include "tool_framework/PenState.h"

void (*MaterialFromXml)(MtlImages& material, const XmlNode& element) = nullptr;

namespace {

const char* Text(const _str& s) { return s.buf ? s.buf : ""; }

constexpr int kPreviewSize = 64;
constexpr int kFormatRGB888 = 6;
constexpr int kPoolVideoMemory = 2;

int g_previewCounter = 0;

// The id of a texture that loaded, or -1 (an entry entered without content is deleted again).
int LoadedTexture(const char* name) {
  const int id = IRS->GetTextureID(name);
  if (id == -1) return -1;
  if (IRS->GetTextureWidth(id) != 0) return id;
  IRS->DeleteTexture(id);
  return -1;
}

// The cache file is there and not older than the image it was made from (an image whose time cannot be
// read does not make the cache stale).
bool CacheIsCurrent(const char* cacheName, const char* imageName) {
  FILETIME cache, image;
  if (!platform::GetFileLastWriteTime(cacheName, &cache)) return false;
  if (!platform::GetFileLastWriteTime(imageName, &image)) return true;
  return platform::CompareFileTime(image, cache) <= 0;
}

}  // namespace

_str PreviewCacheName(const char* imageName) {
  _str name(imageName ? imageName : "");
  name.RemoveExtension();
  return _str((std::string(Text(name)) + "_preview.tga").c_str());
}

// ---------------------------------------------------------------------------------------------------------
// MtlImages

MtlImages::~MtlImages() {
  FreeImages();
  if (preview != -1 && IRS) IRS->DeleteTexture(preview);
  preview = -1;
}

void MtlImages::LoadImages() {
  for (int i = 0; i < 4; ++i) {
    if (images[i] || !*Text(imageNames[i])) continue;
    images[i] = new TexImage;
    const int id = IRS ? IRS->GetTextureID(Text(imageNames[i])) : -1;
    if (id != -1) images[i]->CopyFromTexture(id, i != 1);
    images[i]->Name = imageNames[i];
  }
}

void MtlImages::FreeImages() {
  for (TexImage*& image : images) {
    if (!image) continue;
    if (image->TextureID != -1 && IRS) IRS->DeleteTexture(image->TextureID);
    delete image;
    image = nullptr;
  }
}

void MtlImages::MakePreview() {
  if (!IRS) return;
  if (preview != -1) {
    IRS->DeleteTexture(preview);
    preview = -1;
  }
  static const int kSlotOrder[] = {1, 0, 3};
  for (int slot : kSlotOrder) {
    const char* name = Text(imageNames[slot]);
    if (!*name) continue;
    const _str cacheName = PreviewCacheName(name);
    if (CacheIsCurrent(Text(cacheName), name)) {
      const int cached = LoadedTexture(Text(cacheName));
      if (cached != -1) {
        preview = cached;
        return;
      }
    } else {
      // A preview of an older image may sit in the texture table under the cache name: drop it.
      const int stale = IRS->GetTextureID(Text(cacheName));
      if (stale != -1) IRS->DeleteTexture(stale);
    }
    const int image = LoadedTexture(name);
    if (image == -1) continue;
    char previewName[32];
    std::snprintf(previewName, sizeof previewName, "prv%d", g_previewCounter++);
    const int target = IRS->CreateTexture(previewName, kPreviewSize, kPreviewSize, kFormatRGB888, 0, kPoolVideoMemory,
                                          true, 0, false);
    if (target == -1) continue;
    preview = target;
    IRS->SetRenderTarget(preview, -1);
    IRS->ClearDevice(0, true, false, false);
    rsSetTexture(image, 0);
    rsSetShader(IRS->GetShaderID("hud_smooth_sharp"));
    rsRect(Rct(0, 0, float(kPreviewSize), float(kPreviewSize)), Rct(0, 0, 1, 1), 0, 0xFFFFFFFFu);
    rsFlush(true);
    rsRestoreShader();
    IRS->RestoreRenderTarget();
    if (!IRS->SaveTexture(preview, Text(cacheName)))
      Logger::Warning("material preview %s could not be written", Text(cacheName));
    return;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Pen images

void FreeAllPenImages() {
  for (int i = 0; i < PenList.GetAmount(); ++i) PenList[i]->FreeImage();
}

void EnsurePenImageLoaded(int index, bool keep) {
  if (index < 0 || index >= PenList.GetAmount()) return;
  if (!keep) {
    FreeAllPenImages();
    RandomPenSet.clear();
  }
  RandomPenSet.push_back(index);
  PenList[index]->LoadImage();
}
