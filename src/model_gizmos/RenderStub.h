// The comms renderer on the engine's immediate drawing: the gizmos, grid, viewers and render meshes of the
// comms library draw their lines with rsLine and their primitives as temporary meshes in the
// "Manipulators" shader (vertex colour, blended). Only screen points (type 1) and indexed coloured
// triangles (type 4) are drawn (type 4 reads position and colour at the offsets its layout gives, so the
// 60-byte render-mesh vertex draws as well as the 16-byte coloured vertex); every other primitive type draws nothing, and no texture is ever loaded.
#pragma once
#include <cstdint>

#include "comms/cRender.h"

class BaseMesh;

namespace Surface {

class gRenderStub : public comms::cRender {
 public:
  // Every texture is refused: -1.
  int LoadTexture(const char* name, bool flag) override;
  void DrawPrimitive(int type, const comms::cVertexLayout& layout, const void* vertices, int vertexCount,
                     const int32_t* indices, int indexCount, int reserved) override;
  void DrawLine(const comms::cVec3& p0, const comms::cVec3& p1, const comms::cColor& colour, float width) override;
};

// The colour of a packed 0xAABBGGRR value (red in the low byte), each byte times 1/255.
comms::cColor cColorFromAbgr(uint32_t abgr);

// The meshes the drawing hands to the engine. Screen points: a pretransformed triangle list, each point
// the one-pixel square about it (two triangles). Triangles: coloured world-space vertices with each index
// triple (i0, i1, i2) stored as (i0, i2, i1); false, with the mesh untouched, for a list the 16-bit mesh
// cannot hold or an index outside the vertices.
void BuildPointMesh(const comms::cScreenPoint* points, int count, BaseMesh& mesh);
bool BuildTriangleMesh(const comms::cColorVertex* vertices, int vertexCount, const int32_t* indices, int indexCount,
                       BaseMesh& mesh);

// The "Manipulators" shader id, looked up on the first primitive drawn and kept for the rest of the run.
int ManipulatorShader();

}  // namespace Surface
