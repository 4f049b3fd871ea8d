// Reading a render target of the started render system back into memory, a texture of one colour, and
// comparing 32-bit colours channel by channel, for the tests that check what was painted or drawn.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "render_dx9/d3drender.h"
#include "render_dx9/d3dtexture.h"

namespace render_test {

// The texels of a square render target `size` pixels wide, row by row from the top; empty when the target
// could not be read. One system-memory texture per size is made on first use and kept.
inline std::vector<uint32_t> ReadRenderTargetTexels(int target, int size) {
  static std::map<int, int> memoryBySize;
  int& memory = memoryBySize.try_emplace(size, -1).first->second;
  if (memory == -1)
    memory = IRS->CreateTexture(("readback_" + std::to_string(size)).c_str(), size, size, CF_ARGB8888, 1,
                                TEXKIND_SYSTEMMEM, false, 0, false);
  std::vector<uint32_t> texels;
  if (!IRS->ReadRenderTarget(target, memory)) return texels;
  int pitch = 0;
  auto* bits = static_cast<const char*>(IRS->LockTexture(memory, &pitch, 0));
  if (!bits) return texels;
  texels.resize(size_t(size) * size_t(size));
  for (int y = 0; y < size; ++y) std::memcpy(&texels[size_t(y) * size_t(size)], bits + y * pitch, size_t(size) * 4);
  IRS->UnlockTexture(memory, 0);
  return texels;
}

// A managed 4 x 4 texture (one level) of one 32-bit colour, entered under `name`; -1 when it could not be made.
inline int SolidTexture(const char* name, uint32_t colour) {
  const int texture = IRS->CreateTexture(name, 4, 4, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  int pitch = 0;
  auto* bits = static_cast<char*>(IRS->LockTexture(texture, &pitch, 0));
  if (!bits) return -1;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) reinterpret_cast<uint32_t*>(bits + y * pitch)[x] = colour;
  IRS->UnlockTexture(texture, 0);
  return texture;
}

// True when every channel of a and b differs by at most `tolerance`.
inline bool NearWord(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
  return true;
}

}  // namespace render_test
