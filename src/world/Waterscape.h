// Waterscape: a flat water surface at one height over the terrain's rectangle (IWaterscape).
//
// The rectangle is cut into 64 columns x 128 rows of cells (index row x 64 + column). Each visible cell is
// a 7 x 7-quad patch (8 x 8 vertices, 294 indices, alternating diagonals) whose vertex colours carry the
// water depth in alpha (deep opaque, shallow clear); a cell whose patch has no alpha anywhere is dry and
// skipped until cleared. Patches are appended to the shared ring buffers "WaterRenderer" (1 MB of indices,
// 8 MB of vertices) and reused while the render system reports their stamps valid. Each cell is one queued
// draw: the 3D noise on stage 0, the reflection map on stage 1 (its matrix as texture matrix 1) and the
// shadow map on stage 2 (texture matrix 2); a missing reflection or shadow map leaves its stage empty.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "math/Rct.h"
#include "math/VertexFormat.h"

using WaterColorFunc = uint32_t (*)(float x, float y);

class IWaterscape {
 public:
  virtual void Render() = 0;
  virtual void ClearCells() = 0;
  virtual void ClearCellsInRect(const Rct& rect) = 0;
  virtual void SetColorFunc(WaterColorFunc f) = 0;
  virtual void EnableOrthoShader() = 0;
  virtual void DisableOrthoShader() = 0;
  virtual void SelectShader(bool highQuality) = 0;
  // Also moves the reflection map's mirror plane to z (IRMap).
  virtual void SetWaterLevel(float z) = 0;
  virtual float GetWaterLevel() = 0;
  virtual Rct GetVisibleRect() = 0;
  virtual void SetBoilingCoef(float f) = 0;

 protected:
  ~IWaterscape() = default;
};

struct WaterCell {
  int32_t indexStamp = 0;
  int32_t vertexStamp = 0;
  int32_t firstIndex = 0;
  int32_t firstVertex = 0;
  bool dry = false;
};

// A patch vertex (the Vertex2t layout): position, colour, two texture coordinate sets.
struct WaterVertex {
  float x, y, z;
  uint32_t diffuse;
  float u0, v0, u1, v1;
};

class Waterscape : public IWaterscape {
 public:
  static constexpr int kColumns = 64;
  static constexpr int kRows = 128;
  static constexpr int kCells = kColumns * kRows;
  static constexpr int kPatchSide = 8;  // vertices per side of a cell's patch
  static constexpr int kPatchVertices = kPatchSide * kPatchSide;
  static constexpr int kPatchIndices = 7 * 7 * 6;

  Waterscape();

  void Render() override;
  void ClearCells() override;
  void ClearCellsInRect(const Rct& rect) override;
  void SetColorFunc(WaterColorFunc f) override { colorFunc_ = f; }
  void EnableOrthoShader() override { useOrthoShader_ = true; }
  void DisableOrthoShader() override { useOrthoShader_ = false; }
  void SelectShader(bool highQuality) override;
  void SetWaterLevel(float z) override;
  float GetWaterLevel() override { return waterLevel_; }
  Rct GetVisibleRect() override;
  void SetBoilingCoef(float f) override { boilingCoef_ = f; }

  const WaterCell& Cell(int index) const { return cells_[size_t(index)]; }
  int32_t ShaderId() const { return shaderId_; }
  int32_t VertexBuffer() const { return vertexBufferId_; }
  int32_t IndexBuffer() const { return indexBufferId_; }
  float BoilingCoef() const { return boilingCoef_; }
  // The cell range the frame draws for a visible rectangle inside the ground rectangle: columns c0..c1 and
  // rows r0..r1, inclusive, each within the grid.
  struct CellRange {
    int c0, r0, c1, r1;
  };
  static CellRange DrawnCells(const Rct& visible, const Rct& ground);
  // The template patch over the unit square.
  const std::vector<WaterVertex>& TemplateVertices() const { return templateVertices_; }
  const std::vector<uint16_t>& TemplateIndices() const { return templateIndices_; }

 private:
  // Rewrites the working patch for cell (c, r) of the ground rectangle; false when it has no water.
  bool BuildPatch(int c, int r, const Rct& ground);

  int32_t indexBufferId_ = -1;
  int32_t vertexBufferId_ = -1;
  int32_t shaderId_ = -1;
  VertexDeclaration vertexDecl_;
  int32_t vertexDeclId_ = -1;
  std::vector<WaterVertex> patch_;
  std::vector<WaterVertex> templateVertices_;
  std::vector<uint16_t> templateIndices_;
  std::vector<WaterCell> cells_;
  WaterColorFunc colorFunc_;
  bool useOrthoShader_ = false;
  float waterLevel_ = 0.0f;
  float boilingCoef_ = 0.0f;
  bool shaderChosen_ = false;
  int32_t noiseTexture_ = -2;  // -2 until looked up
  int32_t orthoShader_ = -2;
  int32_t highShader_ = -2;
  int32_t lowShader_ = -2;
  int32_t noMapTexture_ = -1;  // transparent black, read where a map is missing
};

// Alpha = 2 x (water level - ground height), clamped to 0..255; red 34, green 51, blue 187.
uint32_t WaterDepthColor(float x, float y);

// The one static water, built before main.
Waterscape& TheWaterscape();
IWaterscape* GetWaterscape();
