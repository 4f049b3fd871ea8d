// The checked read-back of an exchange file: what a connector reads when the image editor has saved the
// PSD file it exported. The file must still be what was exported: RGB, 8 bits per sample, the exported
// size, every exported layer present, and every layer that carries pixels back with its transparency
// channel (a layer without one would read as fully opaque and overwrite every weight). A file that fails
// any check changes nothing: no layer is returned, the reason is logged and one message is shown. A file
// caught half-written fails the same way; the editor's next save (a new write time) is read again.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ExchangeLayer {
  std::string name;
  int32_t blendMode = 0;
  std::vector<uint32_t> pixels;  // width x height 0xAARRGGBB, rows from the top
};

struct ExchangeFile {
  int32_t width = 0, height = 0;
  std::vector<ExchangeLayer> layers;  // file order, guide layers left out

  // Reads `path` expecting width x height; `expected` names the exported layers, `guides` the layers that
  // only guide the user ("Wireframe", "Lightmap": neither checked nor returned). False (and a message)
  // when any check fails; `layers` is then empty.
  bool Read(const char* path, int32_t width, int32_t height, const std::vector<std::string>& expected,
            const std::vector<std::string>& guides);
  // The reason of the last failure.
  std::string error;
};
