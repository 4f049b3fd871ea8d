// Pixel work shared by the quad and GU2D packages, on ARGB 4-4-4-4 pixels (alpha bits 12-15).
//
// Tint: per group of 4 consecutive pixels. A group with no odd alpha gets the lowest alpha bit set on every
// visible pixel; otherwise each odd-alpha pixel a becomes opaque and each channel c becomes
// min(255, 16c + ((T & 0xF0) * 16 * (a - 1)) div 256) >> 4 (T the tint byte of the channel), the other
// pixels of the group staying as they are. Tint colour 0x00RRGGBB.
//
// Cell fill by level: 0 copies, 1 the 2:1 reduction, 2 the 4:1 reduction. A reduced pixel from the 2 x 2
// samples p0..p3 (alpha sum S): with 0 < S < 52, unequal alphas take the sample of largest alpha (first on a
// tie) and equal alphas average each channel as (p0 + sum / 4) / 2; otherwise every channel and the alpha
// are the block's mean (2 x 2, or all 16 pixels of a 4 x 4 block at level 2).
#pragma once
#include <cstdint>

void TintPixels(uint16_t* pixels, uint32_t count, uint32_t colour);
// Writes (side >> level) rows of (side >> level) pixels to dst (pitch in bytes) from side x side source
// pixels with a row stride of srcStride pixels. level is 0, 1 or 2 and side >> level is at least 1.
void FillCell(uint8_t* dst, int pitch, const uint16_t* src, int srcStride, int side, int level);
