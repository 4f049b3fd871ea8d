// MatrixStack: the fixed transform stack of a scene-graph walk. A node's transform is pushed (relative to
// the current top unless absolute) before its children are visited and popped afterwards; Reset starts a new
// walk from a root transform. 128 entries; entries beyond the count hold nothing meaningful, and the empty
// stack answers the identity.
#pragma once
#include "math/Matrix4D.h"

class MatrixStack {
 public:
  static constexpr int kCapacity = 128;

  MatrixStack() : count(0) {}

  // entry = m, or m*top when the stack is not empty and absolute is false. A push onto a full stack is
  // refused with an assertion report and the stack keeps its entries.
  void Push(const Matrix4D& m, bool absolute);
  // Drops the top; answers the new top, or the identity when the stack is (or was already) empty.
  const Matrix4D& Pop();
  const Matrix4D& Top() const { return count > 0 ? entry[count - 1] : Matrix4D::identity; }
  // count = 1, entry[0] = m.
  void Reset(const Matrix4D& m) {
    entry[0] = m;
    count = 1;
  }
  int GetCount() const { return count; }

 private:
  Matrix4D entry[kCapacity];
  int count;
};
