// Immediate-mode drawing: lines, rectangles, panels, triangles and textured quads queued into four
// engine-wide batches and drawn when a batch is flushed (or fills up). Two batches hold screen-space
// geometry (pre-transformed vertices in pixels, VertexTnL2), two world-space geometry (Vertex2t, drawn
// through the render system's current world, view and projection):
//
//   batch          format       type                       per item             flushed by
//   2D lines       VertexTnL2   LineList                   2 vertices, 1 line   rsFlushLines2D
//   3D lines       Vertex2t     LineList                   2 vertices, 1 line   rsFlushLines3D
//   2D polygons    VertexTnL2   TriangleList, quad list    4 vertices, 2 tris   rsFlushPoly2D
//   3D polygons    Vertex2t     TriangleList               3 vertices, 1 tri    rsFlushPoly3D
//
// Every item of the 2D polygon batch is a quad A, B, C, D drawn as the triangles (A, B, C) and (C, B, D)
// through the render system's shared quad indices; a single 2D triangle repeats its third vertex. Rectangles
// go top-left, top-right, bottom-left, bottom-right.
//
// A batch gets its storage (4096 vertices) on its first append, which also switches immediate drawing to
// the depth-tested shader (rsEnableZ(true)). An append that would bring a batch to 4096 vertices first draws
// what the batch holds. Vertex data an append does not write (texture coordinates of untextured items, the
// second texture set of most items) keeps what that slot held before.
//
// Colours are 32-bit 0xAARRGGBB words. User-interface thread only.
#pragma once
#include <cstdint>

#include "math/DrawCall.h"
#include "math/Primitive.h"
#include "math/Rct.h"
#include "math/Vector3D.h"

class ICamera;

// The four batches (storage from their first append until exit).
extern BaseMesh g_rsLines2D;
extern BaseMesh g_rsLines3D;
extern BaseMesh g_rsPolys2D;
extern BaseMesh g_rsPolys3D;

// The draw state with nothing set (every field in its reset state): what the render system's draw-call
// queue compares the first queued call of a flush against. Never changed after start-up.
extern const DrawState g_rsNullDrawState;

// Vertex capacity of every batch.
constexpr int kRsBatchVertices = 4096;

// 10 degrees in radians: the step of the joint fans of wide curves.
inline const float kRsTenDegrees = 3.14159265358979f * 10.0f / 180.0f;

// --- 2D lines ---
void rsLine(float x1, float y1, float x2, float y2, float z, uint32_t c);
void rsLine(float x1, float y1, float x2, float y2, float z, uint32_t c1, uint32_t c2);
void rsLine(float x1, float y1, float z1, float x2, float y2, float z2, uint32_t c1, uint32_t c2);
// Four lines through the border pixels: (x, y) to (x + w - 1, y + h - 1).
void rsFrame(const Rct& r, float z, uint32_t c);

// --- 3D lines ---
void rsLine(const Vector3D& a, const Vector3D& b, uint32_t c);
void rsLine(const Vector3D& a, const Vector3D& b, uint32_t c1, uint32_t c2);

// --- 2D polygons ---
// Colours of the top-left, top-right, bottom-left and bottom-right corners.
void rsRect(const Rct& r, float z, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);
void rsRect(const Rct& r, float z, uint32_t c);
// With texture coordinates (set 0) from the corners of uv.
void rsRect(const Rct& r, const Rct& uv, float z, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);
void rsRect(const Rct& r, const Rct& uv, float z, uint32_t c);
// A square of side `size` centred on (x, y), its corner at (ceil(x - size/2), ceil(y - size/2)), depth 0.
void rsRect(float x, float y, float size, uint32_t c);
// The four points in the order given (x, y and depth from each), set 0 from uv in rectangle order.
void rsQuad2D(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, uint32_t c1, uint32_t c2,
              uint32_t c3, uint32_t c4, const Rct& uv);
// The same, set 1 from uv2.
void rsQuad2D(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, uint32_t c1, uint32_t c2,
              uint32_t c3, uint32_t c4, const Rct& uv, const Rct& uv2);
// A triangle, stored as a quad whose fourth vertex repeats the third.
void rsPoly2D(const Vector3D& a, const Vector3D& b, const Vector3D& c, uint32_t c1, uint32_t c2, uint32_t c3);
void rsPoly2DUV(const Vector3D& a, const Vector3D& b, const Vector3D& c, uint32_t c1, uint32_t c2, uint32_t c3,
                float u1, float v1, float u2, float v2, float u3, float v3);

// --- Panels (2D polygons and 2D lines) ---
// rsRect of r shrunk by 1 in fill, then a bevel: light top and left edges, dark bottom and right edges.
void rsPanel(const Rct& r, float z, uint32_t light, uint32_t fill, uint32_t dark);
// rsPanel with light 0xEEEEEE and dark 0x848284, both with the alpha of c.
void rsColoredPanel(const Rct& r, float z, uint32_t c);
// A raised panel with a double bevel; edge colours take the alpha of c.
void rsThickPanel(const Rct& r, float z, uint32_t c);
// A sunken panel: fill, an opaque black frame inside a light-bottom bevel.
void rsInnerPanel(const Rct& r, float z, uint32_t c);

// --- 3D polygons ---
void rsPoly(const Vector3D& a, const Vector3D& b, const Vector3D& c, uint32_t c1, uint32_t c2, uint32_t c3);
void rsPoly(const Vector3D& a, const Vector3D& b, const Vector3D& c, uint32_t color);
void rsPoly(const Vector3D& a, const Vector3D& b, const Vector3D& c, float u1, float v1, float u2, float v2, float u3,
            float v3, uint32_t c1, uint32_t c2, uint32_t c3);
// uv: twelve floats, (u, v) of set 0 for a, b, c, then (u, v) of set 1 for a, b, c.
void rsPoly(const Vector3D& a, const Vector3D& b, const Vector3D& c, const float* uv, uint32_t c1, uint32_t c2,
            uint32_t c3);
// The triangles (a, b, c) and (c, b, d).
void rsQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, uint32_t c1, uint32_t c2,
            uint32_t c3, uint32_t c4);
void rsQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, uint32_t color);
// Set 0: a (uv.x, uv.y), b (uv.x + uv.w, uv.y), c (uv.x, uv.y + uv.h), d (uv.x + uv.w, uv.y + uv.h).
void rsQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, const Rct& uv, uint32_t c1,
            uint32_t c2, uint32_t c3, uint32_t c4);
void rsQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, const Rct& uv,
            uint32_t color);
void rsQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, const Rct& uv,
            const Rct& uv2, uint32_t color);

// --- Flushing and state ---
// Nothing for an empty batch. Otherwise the batch is drawn, with withState by DrawBM (its shader and the
// textures of stages 0 and 1 set first), without by DrawPrimBM (the render state the caller set); then its
// vertex and primitive counts return to 0 (the storage stays). Drawing needs a render system (IRS); without
// one the batch is emptied undrawn.
void rsFlushLines2D(bool withState);
void rsFlushLines3D(bool withState);
void rsFlushPoly2D(bool withState);
void rsFlushPoly3D(bool withState);
// The four in the order 2D lines, 3D lines, 2D polygons, 3D polygons.
void rsFlush(bool withState);
// Picks the lines shader ("linesZ.fx" with the depth test, "lines.fx" without; both ids are looked up once
// per render system, even when not found), gives it to all four batches and sets the render system's
// depth test and depth writes. Queued items are drawn with the state current at their flush.
void rsEnableZ(bool on);
// The last value given to rsEnableZ.
bool rsIsZEnabled();
// A temporary shader for all four batches; the lines shader is remembered for rsRestoreShader.
void rsSetShader(int shader);
void rsRestoreShader();
// The texture of a stage (0 .. 2) of the two polygon batches; stages 0 and 1 are bound when drawn.
void rsSetTexture(int texture, int stage);

// The camera that rendered last (null until one has); SetCurrentCamera stores it and returns it.
ICamera* GetCurrentCamera();
ICamera* SetCurrentCamera(ICamera* camera);

// A colour as four floats a, r, g, b in 0..1.
struct ColorF {
  float a = 0, r = 0, g = 0, b = 0;
  ColorF() = default;
  explicit ColorF(uint32_t c);
  // 0xAARRGGBB through PackColorARGB.
  uint32_t ToARGB() const;
};

// Each channel c0 + (c1 - c0) * t, clamped to 0..1 and truncated when packed.
uint32_t LerpColor(uint32_t c0, uint32_t c1, float t);
