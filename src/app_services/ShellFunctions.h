// Free functions of the application shell: the cursor in client coordinates of the render window, free
// disk space, the real roots of a cubic, and two per-channel operations on packed 0xAARRGGBB colours.
#pragma once
#include <cstdint>

#include "platform/win/KeyState.h"

// The cursor position in client pixels of the render window; the point is converted even when reading the
// cursor fails, and the answer is whether the reading succeeded.
bool GetCursorClientPos(POINT* point);
// Moves the cursor to a client position of the render window; the answer of the move.
bool SetCursorClientPos(int x, int y);
// Free bytes available to the user on the file system holding the path (64-bit); 0 when the path does not
// exist or the space cannot be read.
uint64_t GetFreeDiskSpace(const char* path);
// Real roots of x^3 + a x^2 + b x + c = 0 into roots[0..2]; returns 1 or 3 (single precision throughout).
int SolveCubic(float* roots, float a, float b, float c);
// Weighted mix per byte: (c1 * w1 + (w1 + w2) / 2 + c2 * w2) >> 8, capped at 255; weights clamped to 0..255.
uint32_t MixColors(uint32_t c1, uint32_t c2, int w1, int w2);
// Blue, green, red scaled by k0, k1, k2 times s, alpha by k3 times sA; each clamped to 0..255, truncated.
uint32_t ScaleColorChannels(uint32_t c, float k0, float k1, float k2, float k3, float s, float sA);
