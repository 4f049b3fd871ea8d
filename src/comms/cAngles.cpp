/*
 * Turns the three angles into a quaternion from the sines and cosines of their halves, and into
 * text by way of cFormatFloats.
 */
#include "comms/cAngles.h"

#include <cmath>

#include "comms/cMathConstants.h"
#include "comms/cQuat.h"
#include "comms/cStr.h"

namespace comms {

cQuat cAngles::ToQuat() const {
  const float hx = x * cDegToRad * 0.5f, hy = y * cDegToRad * 0.5f, hz = z * cDegToRad * 0.5f;
  const float sx = std::sin(hx), cx = std::cos(hx);
  const float sy = std::sin(hy), cy = std::cos(hy);
  const float sz = std::sin(hz), cz = std::cos(hz);
  // Zero angles leave only the cosine products, so the result is {0, 0, 0, 1}.
  return {cz * sx * sy - sz * cx * cy, -cz * sx * cy - sz * cx * sy, sz * sx * cy - cz * cx * sy,
          cz * cx * cy + sz * sx * sy};
}

cStr cAngles::Format(int decimals) const {
  const float v[3] = {x, y, z};
  return cFormatFloats(v, 3, decimals, " ");
}

}  // namespace comms
