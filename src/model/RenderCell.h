// RenderCell: one drawable piece of the painted model (the faces of 8 x 8 x 8 spatial cells) as a static
// vertex/index buffer pair (cell vertices: position, normal, u, v; 32 bytes; 16-bit indices).
//
// `VertexSources` holds, per vertex of the buffers, the corner it was made from, or ~f for the centre of
// face f; an in-place update rewrites the vertices from it. Destroying a cell releases its buffers.
#pragma once
#include <cstdint>

#include <vector>

#include "ClassEngine/DynArray.h"

struct CellMesh {
  int32_t VB = -1, IB = -1;
  int32_t NVert = 0, NInd = 0, NPri = 0;
  int32_t Shader = -1;
  int32_t Textures[4] = {-1, -1, -1, -1};
  // Creates the two buffers (named "StaticMeshVB%02d" / "StaticMeshIB%02d" with a running number).
  bool Create(int32_t vertices, int32_t indices);
  void Release();
  // Queues the draw through the render system: buffers, shader and stage textures.
  void Draw();
};

struct RenderCell {
  RenderCell() = default;
  ~RenderCell() {
    Mesh.Release();
    for (CellMesh& m : Extra) m.Release();
    VertexSources.Free();
  }
  RenderCell(const RenderCell&) = delete;
  RenderCell& operator=(const RenderCell&) = delete;

  CellMesh Mesh;
  bool Valid = true;
  DynArray<int32_t, 15> VertexSources;
  // Further buffer pairs of a render cell too large for 16-bit indices, and the vertex count of each piece
  // (Mesh first); VertexSources runs over the pieces in order.
  std::vector<CellMesh> Extra;
  std::vector<int32_t> PieceVertices;
};
