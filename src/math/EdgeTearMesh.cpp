// Edge-tear mesh: the open edges of a triangle mesh (edges used by exactly one triangle: borders, holes and
// cracks) as a line list in one colour, drawn over a model to show where it has torn.
//
// In: a mesh whose first numPri * 3 indices are read as a triangle list, whatever its primitive type.
// Out: a LineList of Vertex2t, two vertices per open edge (each line in the orientation of the one
// triangle that owns it, in order of first appearance), no indices. Positions are the declared positions
// of the source (zero for a format without one); texture coordinates are not written.
#include <algorithm>
#include <cstring>
#include <memory>

#include "ClassEngine/kHash.h"
#include "math/Primitive.h"

namespace {

// An edge and the number of triangles that use it; an edge and its reverse are the same key.
struct TearEdge {
  int32_t first = -1;
  int32_t second = -1;
  int32_t count = 1;

  uint32_t hash() const {
    const uint32_t a = uint32_t(first) * uint32_t(second) + uint32_t(first) + uint32_t(second);
    return HashMix(a);
  }
  bool equal(const TearEdge& o) const {
    return (first == o.first && second == o.second) || (first == o.second && second == o.first);
  }
};

// Sized for meshes of up to 16384 distinct edges before the entry pool grows.
using TearEdgeTable = Hash<TearEdge, 17389, 16384>;

constexpr int kDiffuseOffset = 12;  // Vertex2t
// Two vertices per line in a 16-bit vertex count.
constexpr int kMaxLines = 0xFFFF / 2;

}  // namespace

void CreateEdgeTearMesh(const BaseMesh& source, BaseMesh& result, uint32_t color) {
  if (&source == &result) {
    const BaseMesh copy(source);
    CreateEdgeTearMesh(copy, result, color);
    return;
  }
  auto table = std::make_unique<TearEdgeTable>();
  const uint16_t* idx = source.getIndices();
  const int nIdx = idx ? std::min(source.getNInd(), source.getMaxInd()) : 0;
  for (int t = 0; t < source.getNPri() && 3 * t + 2 < nIdx; ++t) {
    const int a = idx[3 * t], b = idx[3 * t + 1], c = idx[3 * t + 2];
    const int edges[3][2] = {{a, b}, {b, c}, {c, a}};
    for (const auto& e : edges) {
      TearEdge key;
      key.first = e[0];
      key.second = e[1];
      const int32_t found = table->Find(key);
      if (found < 0)
        table->Add(key);
      else
        ++table->GetEntry(found).count;
    }
  }

  int lines = 0;
  for (int32_t i = 0; i < table->m_NEntries; ++i)
    if (table->m_Entries[i].count == 1) ++lines;
  if (lines > kMaxLines) lines = kMaxLines;

  result.create(2 * lines, 0, VertexFormat::Vertex2t, PrimitiveType::LineList, false);
  uint8_t* out = static_cast<uint8_t*>(result.getVertexData());
  const int stride = result.getVertexStride();
  const int pos = GetVertexComponentOffset(source.getVertexFormat(), VertexComponent::Position);
  const uint8_t* src = static_cast<const uint8_t*>(source.getVertexData());
  const int srcStride = source.getVertexStride();
  auto position = [&](int v) {
    Vector3D p;
    if (pos >= 0 && src && v >= 0 && v < source.getMaxVert()) std::memcpy(&p, src + v * srcStride + pos, 12);
    return p;
  };

  int k = 0;
  for (int32_t i = 0; i < table->m_NEntries && k < lines && out; ++i) {
    const TearEdge& e = table->m_Entries[i];
    if (e.count != 1) continue;
    const int ends[2] = {e.first, e.second};
    for (int j = 0; j < 2; ++j) {
      uint8_t* v = out + (2 * k + j) * stride;
      const Vector3D p = position(ends[j]);
      std::memcpy(v, &p, 12);
      std::memcpy(v + kDiffuseOffset, &color, 4);
    }
    ++k;
  }
  result.setNVert(2 * lines);
  result.setNInd(0);
  result.setNPri(lines);
}
