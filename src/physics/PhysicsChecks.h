// Guards between the scene and ODE, and references to nodes that may go.
//
// ODE ends the process on a bad argument (a negative size, a zero axis, a non-finite number), so every value
// that comes from a file or the inspector passes one of these checks before it is handed over. A refused
// value is logged as "Physics: <node> refused: <what> ..." and the ODE object is not made (nothing else
// changes). Conversions to ODE's vectors and quaternions live here too.
//
// NodeRef: a node that another node uses but does not own (a joint's bodies, a shape's body, a body's driven
// node) is held by its node-pool handle, which stops resolving once the node has been destroyed.
#pragma once
#include <cstdint>

#include <ode/ode.h>

#include "engine/NodePool.h"
#include "engine/SNode.h"
#include "math/AABoundBox.h"
#include "math/Matrix4D.h"
#include "math/Quaternion.h"
#include "math/Vector3D.h"

static_assert(sizeof(dReal) == 8, "the physics library expects ODE built in double precision");

namespace physics {

// Log a refusal naming the node and the value.
void Refuse(const SNode* node, const char* what, double value);
bool IsFinite(double v);
// Finite, else refused.
bool CheckFinite(const SNode* node, const char* what, double v);
// Finite and above 0, else refused.
bool CheckPositive(const SNode* node, const char* what, double v);
bool CheckFiniteVector(const SNode* node, const char* what, const Vector3D& v);
// Finite and longer than 1e-6.
bool CheckDirection(const SNode* node, const char* what, const Vector3D& v);
// Positions and sizes in simulation units stay within this bound: ODE computes with what it is given, and a
// pose far out (a damaged matrix, an anchor read as 1e30) turns into velocities it cannot integrate.
constexpr double kMaxSimulationLength = 1e6;
constexpr double kMinSimulationLength = 1e-6;
// Masses and the diagonal of inertia tensors stay within these, for the same reason: a denormal mass makes
// the solver's accelerations overflow.
constexpr double kMinMass = 1e-6, kMaxMass = 1e9;
constexpr double kMinInertia = 1e-12, kMaxInertia = 1e15;
// A point in simulation units: finite, every coordinate within the bound.
bool CheckPoint(const SNode* node, const char* what, double x, double y, double z);
// A length in simulation units: finite, within [kMinSimulationLength, kMaxSimulationLength].
bool CheckSize(const SNode* node, const char* what, double v);
// A mass record ODE accepts (positive definite) with mass and inertia diagonal within the bounds.
bool CheckMass(const SNode* node, const dMass& m);

// A pose ready for ODE: the matrix factorised into scale, rotation and translation.
struct Pose {
  Vector3D scale{1, 1, 1};
  Quaternion rotation;
  Vector3D translation;
};
// False (refused and logged) when the matrix holds a non-finite value or a scale of 0.
bool FactorizePose(const SNode* node, const Matrix4D& m, Pose& pose);
// ODE's quaternion order is (w, x, y, z); the engine's is (x, y, z, w).
void ToODE(const Quaternion& q, dQuaternion out);
Quaternion FromODE(const dReal* q);

// a × b (a applied first).
inline Matrix4D Mul(const Matrix4D& a, const Matrix4D& b) {
  Matrix4D r;
  r.mul(a, b);
  return r;
}
inline AABoundBox Box(const Vector3D& lo, const Vector3D& hi) {
  AABoundBox b(lo);
  b.maxv = hi;
  return b;
}

template <class T>
class NodeRef {
 public:
  NodeRef() = default;
  void Set(SNode* node) { handle_ = node ? node->id : 0; }
  void Clear() { handle_ = 0; }
  T* Get() const {
    if (!handle_) return nullptr;
    return dynamic_cast<T*>(GetNodePool()->Get(handle_));
  }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  uint32_t handle_ = 0;
};

}  // namespace physics
