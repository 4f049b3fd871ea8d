// HeightFieldCore: a terrain data source over an in-memory grid of heights. side x side samples span the
// rectangle given to SetField (sample (i, j) at x + i * w / (side - 1), y + j * h / (side - 1)); heights
// between samples are bilinear, points outside take the nearest edge. Geometry, colours and normals are
// built as DefaultTerrainCore builds them, from these heights.
#pragma once
#include <vector>

#include "world/TerrainCore.h"

class HeightFieldCore : public DefaultTerrainCore {
 public:
  // False (the field unchanged) unless side >= 2, the rectangle has a positive size and heights holds
  // side * side values.
  bool SetField(const Rct& rect, int side, std::vector<float> heights);
  float GetHeight(float x, float y) override;
  int Side() const { return side_; }

 private:
  Rct rect_;
  int side_ = 0;
  std::vector<float> heights_;
};
