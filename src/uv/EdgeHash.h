// The packer's edge hash and orientation table.
//
// `EdgeHash` is the engine's pooled hash instantiated for triangle edges: while the UV-mapping tool links the
// triangles of one island, it looks every edge up by its two vertex indices (the caller orders them: larger
// first) and either records the triangle as the edge's owner (`nTri`) or links the two triangles sharing it.
// Entries are addressed by pool index, stable while the pool grows (16384, 24576, 36864, ... entries).
//
// `PackOrientations` lists the eight ways an island may be turned or mirrored when packed: a cell or uv at
// offset (dx, dy) from the island's reference point goes to (e0 dx + e2 dy, e1 dx + e3 dy).
#pragma once
#include <cstdint>

#include "ClassEngine/kHash.h"

struct tagEdge {
  int32_t v1 = 0;  // the larger vertex index
  int32_t v2 = 0;  // the smaller one
  int32_t nTri = -1;  // the triangle owning the edge; not part of the key

  tagEdge() = default;
  tagEdge(int32_t larger, int32_t smaller, int32_t tri) : v1(larger), v2(smaller), nTri(tri) {}
  uint32_t hash() const { return HashMix(uint32_t(v2) * 541u + uint32_t(v1)); }
  bool equal(const tagEdge& other) const { return v1 == other.v1 && v2 == other.v2; }
};

using EdgeHash = Hash<tagEdge, 12997, 16384>;

extern int32_t PackOrientations[8][4];

// Fills PackOrientations; called once at start-up, before any packing (the table is also filled statically).
void InitPackOrientations();
