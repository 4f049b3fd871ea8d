// VertexDeclReader: turns a mesh's VertexFormat into the byte offsets of every kind of vertex data once, so
// that code walking vertices of an unknown layout (bounds, picking, normals, export) can address the
// position of vertex i or an element of the current vertex directly. Data the layout lacks has offset -1
// and reads as one process-wide zero vector, which callers must not write through.
//
// The reader does not own the vertex data; it is valid while the mesh keeps its array.
#pragma once
#include <cstdint>

#include "math/Vector3D.h"
#include "math/VertexFormat.h"

class Primitive;

class VertexDeclReader {
 public:
  const uint8_t* base = nullptr;     // the mesh's vertex data
  int32_t count = 0;                 // vertices
  const uint8_t* current = nullptr;  // the vertex being visited; base after Init
  int32_t currentIndex = 0;          // 0 after Init
  int32_t stride = 0;                // bytes per vertex

  // Byte offsets inside a vertex; -1 when the layout lacks the data.
  int32_t position = -1;
  int32_t positionW = -1;  // pre-transformed x, y, z, rhw
  int32_t normal = -1;
  int32_t diffuse = -1;
  int32_t specular = -1;
  int32_t tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t weight[4] = {-1, -1, -1, -1};
  int32_t blendIndices = -1;  // BlendIndices or BoneIndex0, whichever comes later in the layout
  int32_t boneIndex[3] = {-1, -1, -1};  // BoneIndex1 .. BoneIndex3
  int32_t tangent = -1;
  int32_t binormal = -1;

  // Takes the mesh's vertex data, vertex count and format; returns the number of declaration elements read.
  int Init(const Primitive& mesh);
  // Sets every offset to -1, takes the stride, then the offsets of the declaration's elements (Color2, Color3
  // and components without a slot are ignored).
  void ParseFormat(const VertexDeclaration& declaration);

  // base + index * stride + offset; the shared zero vector for a negative offset.
  const Vector3D* GetElement(int index, int offset) const;
  const Vector3D* GetNormal(int index) const { return GetElement(index, normal); }
  // The position of the current vertex, or the shared zero vector.
  const Vector3D* GetPosition() const { return GetCurrentElement(position); }
  // current + offset; the shared zero vector for a negative offset.
  const Vector3D* GetCurrentElement(int offset) const;

  // The process-wide (0, 0, 0), created on first use.
  static const Vector3D* ZeroVector();

  // The walk over the vertices: Reset, Init, then while HasMore read or write the current vertex's elements
  // and step with Next. The element accessors write into the mesh given to Init (which the caller must own
  // as writable); an element the layout lacks answers a process-wide dummy instead (a zero normal, one
  // colour word, a pair of floats), so a write through it changes nothing in the mesh.
  // No data, count 0, no current vertex, stride 0.
  void Reset();
  bool HasMore() const { return currentIndex < count; }
  void Next() {
    current += stride;
    ++currentIndex;
  }
  Vector3D* GetNormal();
  uint32_t* GetColor();
  // Texture-coordinate set i (0 .. 7) of the current vertex: two floats.
  float* GetTexCoord(int set);
};
