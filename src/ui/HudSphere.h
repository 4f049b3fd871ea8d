// Small shaded spheres that the tools show at 3D points: one 16 x 16 sphere mesh of radius 1, built on first
// use, scaled and moved to the point and tinted by the colour (the "sphere" shader reads the texture factor).
#pragma once
#include <cstdint>

#include "math/Vector3D.h"

void DrawHudSphere(const Vector3D& centre, float radius, uint32_t color);
