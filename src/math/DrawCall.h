// DrawCall: one record of the render system's draw-call queue. A caller takes a record with
// IRenderSystem::AllocDrawCall, fills the fields it needs, and the render system executes it at the next
// flush (end of frame, a full queue, a dynamic buffer about to wrap, or an explicit FlushDrawCalls): the
// flush sorts the records by (shader, textures[0]) and sets only the states that differ from the record
// drawn before.
//
// AllocDrawCall hands out every record in its reset state (Init) with textureFactor set to the render
// system's current texture factor, so nothing written by an earlier user of the same record leaks in.
// A record pointer is valid until the next call that may flush.
#pragma once
#include <cstdint>

#include "math/Matrix4D.h"
#include "math/Vector4D.h"

struct DrawCall {
  static constexpr int kStages = 8;

  int32_t pass = 0;                          // effect pass to draw with
  int32_t shader = -1;                       // shader id; -1 none (nothing is drawn)
  int32_t textures[kStages] = {-1, -1, -1, -1, -1, -1, -1, -1};  // per stage; -1 leaves the stage as it is
  int32_t vertexBuffer = -1;                 // vertex buffer id
  int32_t vertexFormat = -1;                 // vertex-format id
  int32_t firstVertex = -1;                  // first vertex (base vertex of an indexed draw)
  int32_t vertexCount = -1;                  // vertices drawn
  uint32_t textureFactor = 0;                // 0xAARRGGBB, set by AllocDrawCall
  int32_t indexBuffer = -1;                  // index buffer id; -1 for a draw without indices
  int32_t startIndex = -1;                   // first index
  int32_t indexCount = -1;                   // indices drawn; 0 for a draw without indices
  int32_t primitiveType = 4;                 // draw type of IRenderSystem::DrawPrimitive (1 to 7)
  bool hasWorld = false;                     // world is set as the world transform before the draw
  bool callerFlag = false;                   // the caller's own; not read by the render system
  bool hasShaderVector = false;              // shaderVector goes into parameter shaderVectorParam first
  Vector4D shaderVector{0.0f, 0.0f, 0.0f, 0.0f};
  int32_t shaderVectorParam = 0;
  Matrix4D world = Matrix4D::identity;
  const char* label = "";                    // name of the drawing subsystem ("Terrain" ...); not read

  // Back to the reset state above.
  void Init() { *this = DrawCall(); }
};

// The immediate-drawing code names the record by what it describes: the state of one draw.
using DrawState = DrawCall;
