// Pen images and material previews: pixel data loaded only while it is in use.
//
// Pens. The folder scan lists image pens with their images freed. `EnsurePenImageLoaded` loads a pen when
// it becomes current or joins the random pen set (`RandomPenSet`, indices into PenList); choosing a pen
// without Ctrl or Shift first frees every other pen's image and empties the set.
//
// Materials. `MtlImages` is one painting material: four image slots (0 depth, 1 colour and opacity,
// 2 opacity, 3 specular) with their file names and enabled flags, the material's XML file, and a 64 x 64
// preview texture. Images load when the material becomes current and are freed when another is chosen.
// The preview is rendered from the first named image in the order colour, depth, specular and cached on
// disk beside it as the image name without extension followed by "_preview.tga"; a cache file older than
// its image is rendered again.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/ValueTypes.h"

class TexImage;
class XmlNode;

class MtlImages {
 public:
  TexImage* images[4] = {};  // owned; null while not loaded
  bool enabled[4] = {};      // the slot takes part in painting
  _str fileName;             // the material's XML file; "" for the empty material
  _str imageNames[4];        // "" for a slot without image
  int32_t preview = -1;      // texture id of the preview; -1 while there is none

  MtlImages() = default;
  // Frees the images and the preview texture.
  ~MtlImages();
  MtlImages(const MtlImages&) = delete;
  MtlImages& operator=(const MtlImages&) = delete;

  // Loads every named slot that is not loaded yet: 8-bit for slots 0, 2 and 3, 32-bit colour for slot 1.
  // A name that loads no texture leaves an empty image in its slot.
  void LoadImages();
  // Releases the loaded images and their textures.
  void FreeImages();
  // Builds the preview, or reloads it from its cache file; preview stays -1 when no slot gives one.
  void MakePreview();
};

// The name of a material's preview cache file: the image name without extension + "_preview.tga".
_str PreviewCacheName(const char* imageName);

// Fills a material's image names and flags from its XML element (the material file's form belongs to the
// main window's material files). Null until that owner installs it: materials then read no images, get no
// preview and are not listed.
extern void (*MaterialFromXml)(MtlImages& material, const XmlNode& element);

// FreeImage on every pen of PenList, in order.
void FreeAllPenImages();
// Adds pen `index` to RandomPenSet and loads its image; with keep false every pen image is freed and the
// set emptied first. An index outside PenList does nothing.
void EnsurePenImageLoaded(int index, bool keep);
