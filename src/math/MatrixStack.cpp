/*
 * Keeps accumulated transforms: a relative push stores the product with the top, so a pop needs no
 * inverse.
 */
#include "math/MatrixStack.h"

#include "platform/win/Assert.h"

void MatrixStack::Push(const Matrix4D& m, bool absolute) {
  if (!MV_ASSERT(count < kCapacity)) return;
  if (count > 0 && !absolute)
    entry[count].mul(m, entry[count - 1]);
  else
    entry[count] = m;
  ++count;
}

const Matrix4D& MatrixStack::Pop() {
  if (count > 0) --count;
  return Top();
}
