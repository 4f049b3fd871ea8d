// The render system's texture pixel formats, as IRenderSystem::GetTextureFormat reports them. Declared with the
// render interface so that code above the engine core reads a texture's format without the render system's
// own headers.
#pragma once
#include <cstdint>

// The engine's pixel formats.
enum ColorFormat : int32_t {
  CF_Unknown = 0,
  CF_ARGB4444 = 1,
  CF_XRGB1555 = 2,
  CF_ARGB8888 = 3,
  CF_RGB565 = 4,
  CF_A8 = 5,
  CF_RGB888 = 6,
  CF_XRGB8888 = 7,
  CF_V8U8 = 8,
  CF_R16F = 9,
  CF_GR16F = 10,
  CF_ABGR16F = 11,
  CF_R32F = 12,
  CF_GR32F = 13,
  CF_ABGR32F = 14,
  CF_DXT1 = 15,
  CF_DXT2 = 16,
  CF_DXT3 = 17,
  CF_DXT4 = 18,
  CF_DXT5 = 19,
  CF_Count = 20,
};
