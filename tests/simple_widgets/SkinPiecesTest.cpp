// The nine pieces of a skin cell, cut on eighths: sizes, origins, and cells away from the texture origin.
#include <gtest/gtest.h>

#include "simple_widgets/SkinRect.h"

namespace {

TEST(SkinPieces, CornersAreAQuarterOfTheCellWithTheirOriginInTheMiddle) {
  const Rct cell(0, 0, 64, 64);
  const TexFrame topLeft(cell, 0, 0, 2, 2, 1, 1), bottomRight(cell, 6, 6, 2, 2, 7, 7), top(cell, 2, 0, 4, 2, 2, 1);
  EXPECT_EQ(topLeft.w, 16);
  EXPECT_EQ(topLeft.originX, 8);
  EXPECT_EQ(bottomRight.x, 48);
  EXPECT_EQ(bottomRight.originY, 56);
  EXPECT_EQ(top.w, 32);
}

TEST(SkinPieces, CellOffsetIsAddedWhole) {
  // The second 32-texel cell of a 64 x 32 sheet: its pieces stay inside it.
  const Rct cell(32, 0, 32, 32);
  const TexFrame topLeft(cell, 0, 0, 2, 2, 1, 1), right(cell, 6, 2, 2, 4, 7, 2);
  EXPECT_EQ(topLeft.x, 32);
  EXPECT_EQ(topLeft.originX, 36);
  EXPECT_EQ(right.x, 56);
  EXPECT_EQ(right.x + right.w, 64);
}

}  // namespace
