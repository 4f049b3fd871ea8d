// The checked read-back of exchange files; see ExchangeFile.h.
#include "export/ExchangeFile.h"

#include <algorithm>
#include <memory>

#include "app_options/OptionsShell.h"
#include "engine_base/kLog.h"
#include "imagefiles/psd_Image.h"

namespace {
// Reopens an exported PSD, tests it against what was exported and turns its non-guide layers into
// flat pixel arrays. Read tests format, size, layer names and transparency before it asks for any
// layer's pixels. Each failure leaves through one local function, which keeps the reason and
// empties the result. Names are matched exactly, including case.
bool Contains(const std::vector<std::string>& list, const char* name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// PSD numbers the transparency mask -1 and red, green and blue 0, 1 and 2, so a layer listing only
// 0, 1 and 2 is refused.
bool HasTransparency(const psd_Layer& L) {
  bool a = false, r = false, g = false, b = false;
  for (int32_t k = 0; k < L.channelIds.GetAmount(); ++k) {
    const int16_t id = L.channelIds[k];
    a |= id == -1;
    r |= id == 0;
    g |= id == 1;
    b |= id == 2;
  }
  return a && r && g && b;
}
}  // namespace

bool ExchangeFile::Read(const char* path, int32_t w, int32_t h, const std::vector<std::string>& expected,
                        const std::vector<std::string>& guides) {
  layers.clear();
  error.clear();
  width = w;
  height = h;
  // Clears layers again because a failed allocation can come after some layers were already
  // stored.
  auto fail = [&](std::string why) {
    layers.clear();
    error = std::move(why);
    Logger::Warning("The exchange file %s is not read back: %s; nothing is changed", path ? path : "",
                    error.c_str());
    GetOptionsShell().ShowModalDialog("PSD_READBACK_FAILED", "FIND_PSD_HEADER", {"Ok"}, 0, nullptr);
    return false;
  };
  psd_Image image;
  if (!path || !image.Read(path)) return fail("it cannot be read as a PSD file (missing, cut short or damaged)");
  if (image.colorMode != 3 || image.depth != 8) return fail("it is no longer an RGB image of 8 bits per channel");
  // Has to stay ahead of the pixel copy below, which takes w * h values from each layer's array.
  if (image.width != w || image.height != h) {
    return fail("its size " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " differs from the exported " + std::to_string(w) + " x " + std::to_string(h));
  }
  for (const std::string& name : expected) {
    bool found = false;
    for (int i = 0; i < image.layers.GetAmount() && !found; ++i)
      found = image.GetLayer(i) && name == image.GetLayer(i)->name.c_str();
    if (!found) return fail("its layer \"" + name + "\" is missing");
  }
  for (int i = 0; i < image.layers.GetAmount(); ++i) {
    const psd_Layer* L = image.GetLayer(i);
    // A layer the user added is in neither list, so it needs transparency too and is returned with
    // the others.
    if (!L || Contains(guides, L->name.c_str())) continue;
    if (!HasTransparency(*L)) return fail(std::string("its layer \"") + L->name.c_str() + "\" has no transparency");
  }
  for (int i = 0; i < image.layers.GetAmount(); ++i) {
    const psd_Layer* L = image.GetLayer(i);
    if (!L || Contains(guides, L->name.c_str())) continue;
    std::unique_ptr<uint32_t[]> argb(image.GetLayerArgb(i));
    if (!argb) return fail("memory ran out");
    ExchangeLayer out;
    out.name = L->name.c_str();
    out.blendMode = L->blendMode;
    out.pixels.assign(argb.get(), argb.get() + size_t(w) * size_t(h));
    layers.push_back(std::move(out));
  }
  return true;
}
