// The small callbacks the main window's panels share: choosing a painting material by its cell and the
// picture commands of the material options.
#include <gtest/gtest.h>

#include "app_services/PictureProjection.h"
#include "main_window/MainWindowShared.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"

namespace {

// Checks callbacks that work on global state by setting that state, calling through
// GetPenInterface() and reading the globals back. The fixture puts three materials in MaterialList
// with the middle one current, so a choice shows in both CurrentMaterialIndex and CurrentMaterial,
// which must agree. The picture test uses no fixture and restores the globals it touches itself.
class MaterialCells : public ::testing::Test {
 protected:
  MaterialCells() {
    for (int i = 0; i < 3; ++i) MaterialList.Add(new MtlImages);
    CurrentMaterialIndex = 1;
    CurrentMaterial = MaterialList[1];
  }
  ~MaterialCells() override {
    // The list holds plain pointers, so the materials are deleted while it can still be indexed,
    // before Free.
    for (int i = 0; i < MaterialList.GetAmount(); ++i) delete MaterialList[i];
    MaterialList.Free();
    CurrentMaterial = nullptr;
    CurrentMaterialIndex = 0;
  }
};

TEST_F(MaterialCells, ACellInsideTheListChoosesItsMaterialAndOneOutsideChoosesNothing) {
  // The result is false for a chosen cell too, so only the index and the pointer show whether a
  // choice was made.
  EXPECT_FALSE(GetPenInterface()->SelectMaterial(2));
  EXPECT_EQ(CurrentMaterialIndex, 2);
  EXPECT_EQ(CurrentMaterial, MaterialList[2]);
  for (CallbackArg outside : {CallbackArg(-1), CallbackArg(3), CallbackArg(1000)}) {
    SCOPED_TRACE(outside);
    EXPECT_FALSE(GetPenInterface()->SelectMaterial(outside));
    EXPECT_EQ(CurrentMaterialIndex, 2);
    EXPECT_EQ(CurrentMaterial, MaterialList[2]);
  }
}

TEST(PictureCommands, FlippingTwiceGivesThePlacementBack) {
  const Matrix4D saved = PictureMatrix;
  const float savedScale = PictureScale;
  PictureMatrix = Matrix4D::identity;
  // An offset away from the origin lets the last comparison notice a flip that loses or changes
  // the translation.
  PictureMatrix.setTranslation(Vector3D(3, 4, 0));
  const Matrix4D start = PictureMatrix;
  EXPECT_TRUE(GetPenInterface()->FlipPictureX());
  // Mirrored about the origin: the x of a point changes sign before the placement.
  EXPECT_FLOAT_EQ(PictureMatrix.m[0][0], -1);
  EXPECT_FLOAT_EQ(PictureMatrix.m[1][1], 1);
  EXPECT_TRUE(GetPenInterface()->FlipPictureX());
  EXPECT_TRUE(GetPenInterface()->FlipPictureY());
  EXPECT_FLOAT_EQ(PictureMatrix.m[1][1], -1);
  EXPECT_TRUE(GetPenInterface()->FlipPictureY());
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(PictureMatrix.m[i][j], start.m[i][j]) << i << "," << j;
  PictureMatrix = saved;
  PictureScale = savedScale;
}

}  // namespace
