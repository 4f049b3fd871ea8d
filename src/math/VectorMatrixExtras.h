// Packing a direction into a colour and converting a vector into a tangent frame. (The text forms, the 4x4
// inverse, factorisation and the shadow matrix are members of the math classes.)
#pragma once
#include <cstdint>

#include "math/Vector3D.h"

// 0xAARRGGBB with red, green, blue = v.x, v.y, v.z times 127 plus 128 and alpha = alpha times 255, each
// truncated toward zero and clamped to 0..255.
uint32_t VectorToColor(const Vector3D& v, float alpha);

// v in the frame of the tangent a and the second edge b: with n = a x b normalised, b' = n x a normalised and
// a' = a normalised, the result is (v.b', v.n, v.a').
Vector3D ToTangentSpace(const Vector3D& v, const Vector3D& a, const Vector3D& b);
