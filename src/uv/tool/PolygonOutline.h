// A polygon's outline rebuilt from its fan triangles, as the unwrap and the import repack store it.
//
// In:  the corners of the polygon's triangles, three per triangle in triangle order (any numbering), and
//      `vertexOf`, which says which corners stand for the same vertex.
// Out: the outline in order (the first triangle's corners, then each further triangle's third corner
//      inserted where one of its directed edges runs against an outline edge). Triangles that never join
//      are left out. Fewer than three corners give an empty outline.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

template <class VertexOf>
std::vector<int32_t> BuildPolygonOutline(std::vector<int32_t> corners, VertexOf vertexOf) {
  std::vector<int32_t> outline;
  if (corners.size() <= 2) return outline;
  outline.assign(corners.begin(), corners.begin() + 3);
  corners.erase(corners.begin(), corners.begin() + 3);
  for (bool added = true; added && !corners.empty();) {
    added = false;
    for (size_t i = 1; i <= outline.size() && !added; ++i) {
      const int32_t start = vertexOf(outline[i % outline.size()]), end = vertexOf(outline[i - 1]);
      for (size_t t = 0; t + 2 < corners.size() && !added; t += 3) {
        for (size_t e = 0; e < 3; ++e) {
          if (vertexOf(corners[t + e]) != start || vertexOf(corners[t + (e + 1) % 3]) != end) continue;
          outline.insert(outline.begin() + std::ptrdiff_t(i), corners[t + (e + 2) % 3]);
          corners.erase(corners.begin() + std::ptrdiff_t(t), corners.begin() + std::ptrdiff_t(t + 3));
          added = true;
          break;
        }
      }
    }
  }
  return outline;
}
