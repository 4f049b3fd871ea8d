// cVertexLayout: the description of a vertex record handed to the comms renderer with each draw: a list of
// elements {kind, format, count, slot} and one further int (1 for pre-transformed screen vertices).
// Kinds: 1 position, 2 position with a fourth component, 3 normal, 4 texture coordinate, 5 tangent,
// 6 bitangent, 7 colour. Formats: 0 floats, 1 four bytes.
#pragma once
#include <cstdint>

#include "comms/cList.h"

namespace comms {

struct cVertexElement {
  int32_t Kind = 0;
  int32_t Format = 0;
  int32_t Count = 0;
  int32_t Slot = 0;
  bool operator==(const cVertexElement&) const = default;
};

class cVertexLayout {
 public:
  // Four-float points (a shadow volume's): {2, 0, 4, 0}.
  static cVertexLayout PositionOnly();
  // The render-mesh vertex: position, packed colour, normal, texture coordinate, tangent, bitangent.
  static cVertexLayout Full();

  // Bytes per vertex record: four per float component, four per packed element.
  int Stride() const;

  cList<cVertexElement> Elements{32};
  int32_t PreTransformed = 0;
};

}  // namespace comms
