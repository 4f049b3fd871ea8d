// Texture edge filling and image saving.
//
// FillTextureEdges grows the covered texels of a texture outward into the empty ones (those equal to the
// key), one texel ring per pass, so that filtering and mipmapping at the edges of UV islands never pull the
// key value in. Texels: width x height, rows `pitch` bytes apart (width and height at most 32767). Seeding
// fills each empty interior texel (not in the outermost rows and columns) from its first covered neighbour
// (left, right, up, down, as they were before seeding); every pass then visits only the texels filled by
// the seeding or the previous pass, so a pass costs the band it fills, not the texture. A final value other than 0 replaces every texel still empty.
//
// With more than 10 passes the call is a texture save: the option FILL_BORDERS_MODE decides (ask, always,
// never) and the pass count becomes BorderEdgesWidth. A series of saves (ReuseEdgeFillAnswer set from its
// second texture on) asks once and applies the first answer to the rest.
#pragma once
#include <cstdint>

extern bool ReuseEdgeFillAnswer;
extern bool EdgeFillAnswer;

void FillTextureEdges(uint32_t* texels, int width, int height, int pitch, uint32_t key, int passes,
                      uint32_t finalValue);
void FillTextureEdges16(uint16_t* texels, int width, int height, int pitch, uint16_t key, int passes,
                        uint16_t finalValue);

// Writes width x height tightly packed 0xAARRGGBB pixels to an image file of the path's format through a
// temporary texture of the render system. False (and logged) when the texture cannot be made, locked or
// saved; nothing is written then.
bool SaveArgbImage(const char* path, const uint32_t* pixels, int width, int height);
// Writes values in -1..1 as an opaque grey image (v x 127 + 128, clamped to 0..255 per channel).
bool SaveFloatImage(const char* path, const float* values, int width, int height);
