// cRender: the comms runtime's drawing interface, reached through one process-wide pointer that the
// application installs (null while none is). The comms code loads textures, draws primitives and lines
// through it, and builds the shapes of its gizmos on top of those two drawing operations.
//
// Virtual operations in slot order (the comms code calls only SetViewer, GetViewer, LoadTexture, SetBlend,
// DrawPrimitive and DrawLine; the others are there for the renderer's other users and default to doing
// nothing). Primitive types: 1 a point list of screen vertices (x, y, 0, rhw 1, colour), 2 a line list and
// 4 an indexed triangle list of coloured 3D vertices (x, y, z, colour). Colours in vertices are packed
// with cColor::ToAbgr (red in the low byte).
//
// Shapes (cRenderShapes.cpp) need the current viewer for its camera basis, world-to-screen matrix and
// point culling; without a viewer they draw nothing. Each builds its vertices afresh and issues one draw
// (lines: one call per segment).
#pragma once
#include <cstdint>

#include "comms/cColor.h"
#include "comms/cVector.h"

namespace comms {

class cVertexLayout;
class cViewer;
struct cQuat;

class cRender {
 public:
  virtual ~cRender() = default;
  virtual bool Init() { return true; }
  virtual void Shutdown() {}
  virtual void SetViewer(cViewer* viewer) { viewer_ = viewer; }
  virtual cViewer* GetViewer() { return viewer_; }
  // A handle for the named texture, or -1.
  virtual int LoadTexture(const char*, bool) { return -1; }
  // Blend factors in Direct3D numbering (5 source alpha, 6 inverse source alpha).
  virtual void SetBlend(int /*source*/, int /*destination*/) {}
  virtual void SetTexture(int /*stage*/, int /*texture*/) {}
  virtual void SetDepthTest(bool) {}
  virtual void SetDepthWrite(bool) {}
  virtual void SetCulling(bool) {}
  virtual void SetWorldMatrix(const float* /*matrix16*/) {}
  virtual void Flush() {}
  virtual void DrawPrimitive(int type, const cVertexLayout& layout, const void* vertices, int vertexCount,
                             const int32_t* indices, int indexCount, int reserved) = 0;
  virtual void DrawLine(const cVec3& p0, const cVec3& p1, const cColor& colour, float width) = 0;

  // ---- Shapes ----
  // A filled fan from `from` to `to` (directions) about the centre, one triangle per `step` degrees,
  // wound to face the camera.
  void DrawSector(const cVec3& centre, float radius, const cVec3& from, const cVec3& to, const cColor& colour,
                  float step);
  void DrawCube(const cVec3& centre, float edge, const cColor& colour, const cQuat& orientation);
  // A square facing the camera.
  void DrawViewSquare(const cVec3& centre, float edge, const cColor& colour);
  void DrawCircle(const cVec3& centre, float radius, const cVec3& normal, const cColor& colour, int segments,
                  float width);
  // The half of a ring about `axis` that faces the camera.
  void DrawFrontRing(const cVec3& centre, float radius, const cVec3& axis, const cColor& colour, int segments,
                     float width);
  void DrawCone(const cVec3& tip, const cVec3& direction, float radius, float length, const cColor& colour,
                int segments);
  // Screen-space text in the 8 x 16 font, one point per lit pixel; colour codes switch the colour and
  // LF, CR and VT start a new line.
  void DrawText(const char* text, const cVec2& topLeft);
  void DrawTextCentered(const char* text, const cVec2& centre);
  // At a 3D point (projected); nothing when the point lies outside the view volume.
  void DrawText3D(const char* text, const cVec3& point);
  void DrawTextCentered3D(const char* text, const cVec3& point);

 private:
  cViewer* viewer_ = nullptr;
};

// The current renderer, or null.
extern cRender* cCurrentRender;

// Fills the glyph point lists of the 8 x 16 font (cFontGlyphPoints) once per process.
void cBuildFontPoints();

// The vertex records of the shapes: coloured 3D vertices and screen points.
cVertexLayout cColorVertexFormat();
cVertexLayout cScreenPointFormat();

struct cColorVertex {
  float x, y, z;
  uint32_t colour;
};
struct cScreenPoint {
  float x, y, z, rhw;
  uint32_t colour;
};

}  // namespace comms
