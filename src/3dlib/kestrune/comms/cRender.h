// cRender: the comms runtime's drawing interface, reached through one process-wide pointer that the
// application installs (null while none is). The comms code loads textures and draws primitives through it.
#pragma once
#include <cstdint>

namespace comms {

class cVertexLayout;

class cRender {
 public:
  virtual ~cRender() = default;
  // A handle for the named texture, or -1.
  virtual int LoadTexture(const char* name, bool flag) = 0;
  // type 1 a point list, 2 a line list, 4 an indexed triangle list.
  virtual void DrawPrimitive(int type, const cVertexLayout& layout, const void* vertices, int vertexCount,
                             const int32_t* indices, int indexCount, int reserved) = 0;
};

// The current renderer, or null.
extern cRender* cCurrentRender;

}  // namespace comms
