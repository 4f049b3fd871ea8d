/*
 * Checks the math extras with hand-worked values: packing a direction into a colour word,
 * expressing a vector in a frame built from two edges, and the text that vectors and matrices
 * write to a file. The text test writes into a scratch directory and compares the whole file.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "MathExpect.h"
#include "math/VectorMatrixExtras.h"
#include "support/TestSupport.h"

namespace {

// Each component c becomes the byte 128 + 127c, so -1 gives 1. Clamping comes after scaling: x =
// -2 gives -126 and ends as 0, not 1.
TEST(VectorToColor, PacksDirectionsAsBytes) {
  struct Case {
    Vector3D v;
    float alpha;
    uint32_t want;
  };
  const Case cases[] = {
      {Vector3D(0, 0, 1), 1, 0xFF8080FFu},
      {Vector3D(-1, -1, -1), 0, 0x00010101u},
      {Vector3D(1, 1, 1), 2, 0xFFFFFFFFu},
      {Vector3D(-2, 0.5f, 5), -1, 0x0000BFFFu},  // 128 + 63.5 truncates to 191
  };
  for (const Case& c : cases) EXPECT_EQ(VectorToColor(c.v, c.alpha), c.want) << std::hex << c.want;
}

TEST(ToTangentSpace, ExpressesTheVectorInTheEdgeFrame) {
  const Vector3D a(2, 0, 0), b(0, 3, 0);
  // Frame: b' = n x a = +y, n = +z, a' = +x.
  EXPECT_TRUE(Near3(ToTangentSpace(Vector3D(1, 2, 3), a, b), Vector3D(2, 3, 1)));
  // The second edge is not perpendicular to the first, yet the normal is still +z and maps to the
  // middle component.
  EXPECT_TRUE(Near3(ToTangentSpace(Vector3D(0, 0, 1), a, Vector3D(1, 1, 0)), Vector3D(0, 1, 0)));
}

TEST(TextForms, VectorsAndMatrices) {
  testing_support::ScratchDir dir;
  FILE* f = std::fopen((dir / "t.txt").c_str(), "w");
  ASSERT_TRUE(f);
  Vector3D(1, -2, 0.5f).txtSave(f, "pos");
  Vector3D(0, 0, 0).txtSave(f, nullptr);
  Vector4D(1, 2, 3, 4).txtSave(f);
  Matrix4D::identity.txtSave(f, "M");
  Matrix4D::null.txtSave(f, nullptr);
  // Closing flushes the buffered text; reading earlier could see an incomplete file.
  std::fclose(f);
  EXPECT_EQ(dir.Read("t.txt"),
            "pos={ 1.00000000, -2.00000000, 0.50000000 }\n"
            "={ 0.00000000, 0.00000000, 0.00000000 }\n"
            "={ 1.00000000, 2.00000000, 3.00000000, 4.00000000 }\n"
            "M={\n{1.00000000, 0.00000000, 0.00000000, 0.00000000}, \n"
            "{0.00000000, 1.00000000, 0.00000000, 0.00000000}, \n"
            "{0.00000000, 0.00000000, 1.00000000, 0.00000000}, \n"
            "{0.00000000, 0.00000000, 0.00000000, 1.00000000} \n}\n"
            "={\n{0.00000000, 0.00000000, 0.00000000, 0.00000000}, \n"
            "{0.00000000, 0.00000000, 0.00000000, 0.00000000}, \n"
            "{0.00000000, 0.00000000, 0.00000000, 0.00000000}, \n"
            "{0.00000000, 0.00000000, 0.00000000, 0.00000000} \n}\n");
}
}  // namespace
