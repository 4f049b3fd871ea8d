// A polygon's outline rebuilt from its fan triangles, as the unwrap and the import repack store it.
//
// In:  the corners of the polygon's triangles, three per triangle in triangle order (any numbering; a trailing
//      part-triangle is ignored), and `vertexOf`, which says which corners stand for the same vertex.
// Out: the outline in order: the first triangle's corners, then, edge by edge from the outline's start, each
//      outline edge a → b that a remaining triangle runs against (b → a, the first such triangle in triangle
//      order, its first such edge) gets that triangle's third corner inserted between a and b, and the new
//      edge a → corner is looked at next. Triangles that never join are left out. Fewer than three corners
//      give an empty outline.
// Cost: O(n log n) for n triangles. An outline edge that no remaining triangle matches never matches later
//      (triangles are only taken away), so one walk along the growing outline finds every insertion.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

template <class VertexOf>
std::vector<int32_t> BuildPolygonOutline(const std::vector<int32_t>& corners, VertexOf vertexOf) {
  std::vector<int32_t> outline;
  if (corners.size() <= 2) return outline;
  const size_t triangles = corners.size() / 3;

  // Every directed edge of the triangles after the first, keyed by its vertices and sorted so that the
  // entries of one key come in triangle order, then edge order.
  struct EdgeEntry {
    uint64_t key;
    uint32_t triangle;
    uint32_t edge;
  };
  auto keyOf = [](int32_t from, int32_t to) { return (uint64_t(uint32_t(from)) << 32) | uint32_t(to); };
  std::vector<EdgeEntry> edges;
  edges.reserve((triangles - 1) * 3);
  for (size_t t = 1; t < triangles; ++t)
    for (uint32_t e = 0; e < 3; ++e)
      edges.push_back({keyOf(vertexOf(corners[t * 3 + e]), vertexOf(corners[t * 3 + (e + 1) % 3])), uint32_t(t), e});
  std::sort(edges.begin(), edges.end(), [](const EdgeEntry& a, const EdgeEntry& b) {
    return a.key != b.key ? a.key < b.key : a.triangle != b.triangle ? a.triangle < b.triangle : a.edge < b.edge;
  });
  std::vector<bool> used(triangles, false);
  // Entries of used triangles are skipped once and for all: `firstLive` of a key's first entry moves on.
  std::vector<size_t> firstLive(edges.size());
  for (size_t i = 0; i < edges.size(); ++i) firstLive[i] = i;
  auto match = [&](uint64_t key) -> const EdgeEntry* {
    auto at = std::lower_bound(edges.begin(), edges.end(), key,
                               [](const EdgeEntry& a, uint64_t k) { return a.key < k; });
    if (at == edges.end() || at->key != key) return nullptr;
    const size_t head = size_t(at - edges.begin());
    size_t i = firstLive[head];
    while (i < edges.size() && edges[i].key == key && used[edges[i].triangle]) ++i;
    firstLive[head] = i;
    return i < edges.size() && edges[i].key == key ? &edges[i] : nullptr;
  };

  // The outline as a ring of nodes; node 0 is its start.
  std::vector<int32_t> corner = {corners[0], corners[1], corners[2]};
  std::vector<size_t> next = {1, 2, 0};
  size_t tail = 2;
  for (size_t at = 0;;) {
    const size_t to = next[at];
    const EdgeEntry* e = match(keyOf(vertexOf(corner[to]), vertexOf(corner[at])));
    if (!e) {
      if (at == tail) break;
      at = to;
      continue;
    }
    used[e->triangle] = true;
    corner.push_back(corners[size_t(e->triangle) * 3 + (e->edge + 2) % 3]);
    next.push_back(to);
    next[at] = corner.size() - 1;
    if (at == tail) tail = corner.size() - 1;
  }
  outline.reserve(corner.size());
  for (size_t n = 0, k = 0; k < corner.size(); ++k, n = next[n]) outline.push_back(corner[n]);
  return outline;
}
