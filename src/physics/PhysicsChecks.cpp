/*
 * Screens numbers before they reach ODE and converts poses and quaternions between the engine's
 * form and ODE's. A check returns true silently, or reports the offending value through Refuse and
 * returns false, and the caller must then skip the ODE call. Testing stops at the first bad value,
 * so one check logs at most one warning.
 */
#include "physics/PhysicsChecks.h"

#include <cmath>

#include "engine_base/kLog.h"
#include "math/Matrix3D.h"

namespace physics {

void Refuse(const SNode* node, const char* what, double value) {
  Logger::Warning("Physics: %s \"%s\" refused: %s %g", node ? node->GetClassName() : "node",
                  node ? node->name.c_str() : "", what, value);
}

bool IsFinite(double v) { return std::isfinite(v); }

bool CheckFinite(const SNode* node, const char* what, double v) {
  if (IsFinite(v)) return true;
  Refuse(node, what, v);
  return false;
}

bool CheckPositive(const SNode* node, const char* what, double v) {
  if (IsFinite(v) && v > 0.0) return true;
  Refuse(node, what, v);
  return false;
}

bool CheckFiniteVector(const SNode* node, const char* what, const Vector3D& v) {
  return CheckFinite(node, what, v.x) && CheckFinite(node, what, v.y) && CheckFinite(node, what, v.z);
}

bool CheckDirection(const SNode* node, const char* what, const Vector3D& v) {
  if (!CheckFiniteVector(node, what, v)) return false;
  // Squared in double: a float component of 1e25 gives 1e50, which would overflow in float. A
  // vector such as (0, 0, 1e-7) is finite but too short, so it is refused.
  const double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  if (len > 1e-6) return true;
  Refuse(node, what, len);
  return false;
}

bool CheckPoint(const SNode* node, const char* what, double x, double y, double z) {
  for (double c : {x, y, z})
    if (!IsFinite(c) || std::fabs(c) > kMaxSimulationLength) {
      Refuse(node, what, c);
      return false;
    }
  return true;
}

bool CheckSize(const SNode* node, const char* what, double v) {
  if (IsFinite(v) && v >= kMinSimulationLength && v <= kMaxSimulationLength) return true;
  Refuse(node, what, v);
  return false;
}

bool CheckMass(const SNode* node, const dMass& m) {
  if (!IsFinite(m.mass) || m.mass < kMinMass || m.mass > kMaxMass) {
    Refuse(node, "mass", m.mass);
    return false;
  }
  // ODE stores the tensor in rows of four, so the diagonal is elements 0, 5 and 10. The upper
  // limit covers all nine entries by magnitude, the lower one just the diagonal, since
  // off-diagonal entries may be zero or negative.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      if (!IsFinite(m.I[i * 4 + j]) || std::fabs(m.I[i * 4 + j]) > kMaxInertia) {
        Refuse(node, "inertia", m.I[i * 4 + j]);
        return false;
      }
    if (m.I[i * 4 + i] < kMinInertia) {
      Refuse(node, "inertia", m.I[i * 4 + i]);
      return false;
    }
  }
  if (!dMassCheck(&m)) {
    Refuse(node, "mass distribution, mass", m.mass);
    return false;
  }
  return true;
}

// The pose is filled in step by step, so after a false return it may be partly written and must
// not be used.
bool FactorizePose(const SNode* node, const Matrix4D& m, Pose& pose) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      if (!CheckFinite(node, "matrix element", m.m[r][c])) return false;
  Matrix3D rotation;
  m.Factorize(pose.scale, rotation, pose.translation);
  if (!CheckPositive(node, "scale", pose.scale.x) || !CheckPositive(node, "scale", pose.scale.y) ||
      !CheckPositive(node, "scale", pose.scale.z))
    return false;
  pose.rotation.FromMatrix(rotation);
  const Quaternion& q = pose.rotation;
  // Measured before normalize(), because a near-zero quaternion cannot be scaled to unit length.
  const double len = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.s) * q.s);
  if (!IsFinite(len) || len < 1e-6) {
    Refuse(node, "rotation", len);
    return false;
  }
  pose.rotation.normalize();
  return true;
}

void ToODE(const Quaternion& q, dQuaternion out) {
  out[0] = q.s;
  out[1] = q.x;
  out[2] = q.y;
  out[3] = q.z;
}

Quaternion FromODE(const dReal* q) {
  Quaternion r;
  r.s = float(q[0]);
  r.x = float(q[1]);
  r.y = float(q[2]);
  r.z = float(q[3]);
  return r;
}

}  // namespace physics
