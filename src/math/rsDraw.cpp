/*
 * Queues coloured and textured lines, triangles and quads as vertices in four global batches and
 * hands each batch to the render system when it is flushed or would fill up. The public drawing
 * calls funnel through Append, which creates the storage on first use, flushes if needed and
 * returns raw slots for small setters to fill. Shader, texture and depth choices belong to whole
 * batches, not to queued items, so a caller that needs different states must flush before changing
 * them. The file also keeps the current camera pointer and blends packed colours.
 */
#include "math/rsDraw.h"

#include <cmath>
#include <initializer_list>

#include "math/IRenderSystem.h"
#include "math/ScalarColor.h"

BaseMesh g_rsLines2D;
BaseMesh g_rsLines3D;
BaseMesh g_rsPolys2D;
BaseMesh g_rsPolys3D;

namespace {
// Builds the value through a function because the global below is const and so must receive its
// Init() result as its initialiser.
DrawState NullDrawState() {
  DrawState s;
  s.Init();
  return s;
}
}  // namespace

const DrawState g_rsNullDrawState = NullDrawState();

namespace {

// Layouts of VertexTnL2 (36 bytes) and Vertex2t (32 bytes).
struct ScreenVertex {
  // Field order must match VertexTnL2 byte for byte, since these structs are written straight into
  // mesh storage: diffuse at 16, first texture set at 20, second at 28.
  float x, y, z, rhw;
  uint32_t diffuse;
  float u0, v0, u1, v1;
};
static_assert(sizeof(ScreenVertex) == 36);

// Has no rhw, so each later field sits 4 bytes earlier than in ScreenVertex: diffuse at 12,
// texture sets at 16 and 24.
struct WorldVertex {
  float x, y, z;
  uint32_t diffuse;
  float u0, v0, u1, v1;
};
static_assert(sizeof(WorldVertex) == 32);

ICamera* g_currentCamera = nullptr;
bool g_depth = false;
IRenderSystem* g_shadersOf = nullptr;  // the render system the two lines shader ids belong to
// Both ids stay -1 until rsEnableZ first runs with a render system.
int g_linesZShader = -1;
int g_linesShader = -1;
// The lines shader chosen by rsEnableZ. rsSetShader leaves it alone, so FlushBatch can compare a
// batch's shader with it to tell whether the depth choice must be applied again.
int g_currentLinesShader = -1;
int g_savedShader = -1;

enum class Batch { Lines2D, Lines3D, Polys2D, Polys3D };

BaseMesh& MeshOf(Batch b) {
  switch (b) {
    case Batch::Lines2D: return g_rsLines2D;
    case Batch::Lines3D: return g_rsLines3D;
    case Batch::Polys2D: return g_rsPolys2D;
    case Batch::Polys3D: break;
  }
  return g_rsPolys3D;
}

// Draws what the batch holds and empties it. An empty batch returns before any device state is
// touched, so flushing often costs little.
void FlushBatch(BaseMesh& mesh, bool withState) {
  if (mesh.getNVert() == 0) return;
  if (IRS) {
    if (withState) {
      // Making the batch's shader current ends the effect current before, and ending an effect puts back the
      // render states it found when it began: depth writes turned off before it would undo rsEnableZ(true)
      // since, and the batch would be drawn without writing depth. With one of the lines shaders (the choice
      // rsEnableZ made), the depth choice is made again once the shader is current.
      IRS->SetShader(mesh.getShader(), 0);
      if (mesh.getShader() == g_currentLinesShader) {
        IRS->EnableZ(g_depth);
        IRS->EnableZWrite(g_depth);
      }
      DrawBM(mesh);
    } else {
      DrawPrimBM(mesh);
    }
  }
  // The counts are reset even when there is no render system. Otherwise a full batch would stay
  // full and Append would hand out slots past the end of its storage.
  mesh.setNVert(0);
  mesh.setNPri(0);
}

void FlushOf(Batch b, bool withState) { FlushBatch(MeshOf(b), withState); }

// The four batches get their storage together, on the first use of any of them (or of the shader and
// texture setters), and start with the depth-tested lines shader. Doing it before a setter runs keeps the
// setter's choice from being replaced by that start.
void EnsureBatches() {
  // The capacity of one batch stands for all four, because they are created together; this keeps
  // the check cheap enough to run on every append.
  if (g_rsLines2D.getMaxVert() != 0) return;
  for (Batch b : {Batch::Lines2D, Batch::Lines3D, Batch::Polys2D, Batch::Polys3D}) {
    BaseMesh& mesh = MeshOf(b);
    const bool screen = b == Batch::Lines2D || b == Batch::Polys2D;
    const PrimitiveType type = b == Batch::Lines2D || b == Batch::Lines3D ? PrimitiveType::LineList
                                                                          : PrimitiveType::TriangleList;
    mesh.create(kRsBatchVertices, 0, screen ? VertexFormat::VertexTnL2 : VertexFormat::Vertex2t, type, false);
    // Items here are four vertices that draw as two triangles, so the mesh must be marked as a
    // quad list; its TriangleList type alone would group the vertices in threes.
    if (b == Batch::Polys2D) mesh.setIsQuadList(true);
  }
  rsEnableZ(true);
}

// Room for k vertices at the end of the batch, a flush first when the batch would fill. Counts are
// updated; the returned slots are to be written by the caller.
void* Append(Batch b, int k) {
  EnsureBatches();
  BaseMesh& mesh = MeshOf(b);
  // The test is >=, so a batch never reaches 4096 vertices. Lines stop at 4094 vertices, quads at
  // 4092 (1023 quads) and triangles at 4095 (1365 triangles); the next append flushes first and
  // then starts at slot 0.
  if (mesh.getNVert() + k >= kRsBatchVertices) FlushOf(b, true);
  // Must be read after the possible flush, which moves the write position back to 0. Fill the
  // slots before the next append, since that one may draw the batch.
  void* slots = mesh.getVertexData(mesh.getNVert());
  mesh.incNVert(k);
  switch (b) {
    case Batch::Lines2D:
    case Batch::Lines3D: mesh.setNPri(mesh.getNVert() / 2); break;
    // The fixed steps rely on k being 4 here and 3 for Polys3D; another k would put the primitive
    // count out of step with the vertices.
    case Batch::Polys2D: mesh.incNPri(2); break;
    case Batch::Polys3D: mesh.incNPri(1); break;
  }
  return slots;
}

ScreenVertex* AppendScreen(Batch b, int k) { return static_cast<ScreenVertex*>(Append(b, k)); }
WorldVertex* AppendWorld(Batch b, int k) { return static_cast<WorldVertex*>(Append(b, k)); }

// An rhw of 1 makes the device take x and y as final pixel positions. Texture coordinates are not
// touched, so textured callers must set them afterwards.
void SetScreen(ScreenVertex& v, float x, float y, float z, uint32_t c) {
  v.x = x;
  v.y = y;
  v.z = z;
  v.rhw = 1.0f;
  v.diffuse = c;
}

void SetWorld(WorldVertex& v, const Vector3D& p, uint32_t c) {
  v.x = p.x;
  v.y = p.y;
  v.z = p.z;
  v.diffuse = c;
}

// Corners run top-left, top-right, bottom-left, bottom-right, matching RectQuad. For uv with x
// 0.25 and w 0.5, vertices 0 and 2 get u 0.25 and vertices 1 and 3 get u 0.75.
void SetUV0(ScreenVertex* q, const Rct& uv) {
  q[0].u0 = uv.x, q[0].v0 = uv.y;
  q[1].u0 = uv.x + uv.w, q[1].v0 = uv.y;
  q[2].u0 = uv.x, q[2].v0 = uv.y + uv.h;
  q[3].u0 = uv.x + uv.w, q[3].v0 = uv.y + uv.h;
}

void SetUV1(ScreenVertex* q, const Rct& uv) {
  q[0].u1 = uv.x, q[0].v1 = uv.y;
  q[1].u1 = uv.x + uv.w, q[1].v1 = uv.y;
  q[2].u1 = uv.x, q[2].v1 = uv.y + uv.h;
  q[3].u1 = uv.x + uv.w, q[3].v1 = uv.y + uv.h;
}

// The far edges lie at x + w and y + h, whereas the line-based frames and bevels use x + w - 1 and
// y + h - 1 to stay on the last pixel inside.
ScreenVertex* RectQuad(const Rct& r, float z, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
  ScreenVertex* q = AppendScreen(Batch::Polys2D, 4);
  SetScreen(q[0], r.x, r.y, z, c1);
  SetScreen(q[1], r.x + r.w, r.y, z, c2);
  SetScreen(q[2], r.x, r.y + r.h, z, c3);
  SetScreen(q[3], r.x + r.w, r.y + r.h, z, c4);
  return q;
}

ScreenVertex* PointQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4) {
  ScreenVertex* q = AppendScreen(Batch::Polys2D, 4);
  SetScreen(q[0], a.x, a.y, a.z, c1);
  SetScreen(q[1], b.x, b.y, b.z, c2);
  SetScreen(q[2], c.x, c.y, c.z, c3);
  SetScreen(q[3], d.x, d.y, d.z, c4);
  return q;
}

WorldVertex* Triangle3D(const Vector3D& a, const Vector3D& b, const Vector3D& c, uint32_t c1, uint32_t c2,
                        uint32_t c3) {
  WorldVertex* t = AppendWorld(Batch::Polys3D, 3);
  SetWorld(t[0], a, c1);
  SetWorld(t[1], b, c2);
  SetWorld(t[2], c, c3);
  return t;
}

void SetTexUV0(WorldVertex& v, float u, float w) {
  v.u0 = u;
  v.v0 = w;
}

void SetTexUV1(WorldVertex& v, float u, float w) {
  v.u1 = u;
  v.v1 = w;
}

// Light top and left edges, dark bottom and right edges, through the border pixels.
void rsBevel(const Rct& r, float z, uint32_t light, uint32_t dark) {
  rsLine(r.x + 1, r.y, r.x + r.w - 2, r.y, z, light);
  rsLine(r.x, r.y, r.x, r.y + r.h - 2, z, light);
  rsLine(r.x, r.y + r.h - 1, r.x + r.w - 1, r.y + r.h - 1, z, dark);
  rsLine(r.x + r.w - 1, r.y, r.x + r.w - 1, r.y + r.h - 2, z, dark);
}

Rct Shrunk(const Rct& r, float by) {
  Rct s = r;
  s.Inflate(-by);
  return s;
}

// Takes the colour from rgb and the alpha from c: 0xEEEEEE with 0x80102030 gives 0x80EEEEEE, so a
// translucent panel gets equally translucent edges.
uint32_t WithAlphaOf(uint32_t rgb, uint32_t c) { return (rgb & 0x00FFFFFFu) | (c & 0xFF000000u); }

}  // namespace

// ---- 2D lines ----

void rsLine(float x1, float y1, float x2, float y2, float z, uint32_t c) { rsLine(x1, y1, x2, y2, z, c, c); }

void rsLine(float x1, float y1, float x2, float y2, float z, uint32_t c1, uint32_t c2) {
  rsLine(x1, y1, z, x2, y2, z, c1, c2);
}

void rsLine(float x1, float y1, float z1, float x2, float y2, float z2, uint32_t c1, uint32_t c2) {
  ScreenVertex* v = AppendScreen(Batch::Lines2D, 2);
  SetScreen(v[0], x1, y1, z1, c1);
  SetScreen(v[1], x2, y2, z2, c2);
}

// The four lines form a closed loop, each starting where the one before ended. A 10 by 5 rectangle
// at (0, 0) has its corners at x 0 and 9, y 0 and 4.
void rsFrame(const Rct& r, float z, uint32_t c) {
  const float right = r.x + r.w - 1, bottom = r.y + r.h - 1;
  rsLine(r.x, r.y, right, r.y, z, c);
  rsLine(right, r.y, right, bottom, z, c);
  rsLine(right, bottom, r.x, bottom, z, c);
  rsLine(r.x, bottom, r.x, r.y, z, c);
}

// ---- 3D lines ----

void rsLine(const Vector3D& a, const Vector3D& b, uint32_t c) { rsLine(a, b, c, c); }

void rsLine(const Vector3D& a, const Vector3D& b, uint32_t c1, uint32_t c2) {
  WorldVertex* v = AppendWorld(Batch::Lines3D, 2);
  SetWorld(v[0], a, c1);
  SetWorld(v[1], b, c2);
}

// ---- 2D polygons ----

void rsRect(const Rct& r, float z, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) { RectQuad(r, z, c1, c2, c3, c4); }

void rsRect(const Rct& r, float z, uint32_t c) { RectQuad(r, z, c, c, c, c); }

void rsRect(const Rct& r, const Rct& uv, float z, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
  SetUV0(RectQuad(r, z, c1, c2, c3, c4), uv);
}

void rsRect(const Rct& r, const Rct& uv, float z, uint32_t c) { rsRect(r, uv, z, c, c, c, c); }

void rsRect(float x, float y, float size, uint32_t c) {
  // Rounding up puts the corner on whole pixels even for odd sizes: x 10 with size 5 gives 7.5, so
  // the square starts at 8 and ends at 13.
  const Rct r(std::ceil(x - size * 0.5f), std::ceil(y - size * 0.5f), size, size);
  RectQuad(r, 0.0f, c, c, c, c);
}

void rsQuad2D(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, uint32_t c1, uint32_t c2,
              uint32_t c3, uint32_t c4, const Rct& uv) {
  SetUV0(PointQuad(a, b, c, d, c1, c2, c3, c4), uv);
}

void rsQuad2D(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, uint32_t c1, uint32_t c2,
              uint32_t c3, uint32_t c4, const Rct& uv, const Rct& uv2) {
  ScreenVertex* q = PointQuad(a, b, c, d, c1, c2, c3, c4);
  SetUV0(q, uv);
  SetUV1(q, uv2);
}

void rsPoly2D(const Vector3D& a, const Vector3D& b, const Vector3D& c, uint32_t c1, uint32_t c2, uint32_t c3) {
  // With D equal to C, the quad's second triangle (C, B, D) has no area, so only (A, B, C) shows.
  PointQuad(a, b, c, c, c1, c2, c3, c3);
}

void rsPoly2DUV(const Vector3D& a, const Vector3D& b, const Vector3D& c, uint32_t c1, uint32_t c2, uint32_t c3,
                float u1, float v1, float u2, float v2, float u3, float v3) {
  ScreenVertex* q = PointQuad(a, b, c, c, c1, c2, c3, c3);
  q[0].u0 = u1, q[0].v0 = v1;
  q[1].u0 = u2, q[1].v0 = v2;
  q[2].u0 = u3, q[2].v0 = v3;
  q[3].u0 = u3, q[3].v0 = v3;
}

// ---- Panels ----

void rsPanel(const Rct& r, float z, uint32_t light, uint32_t fill, uint32_t dark) {
  // The fill goes to the polygon batch and the bevel to the line batch. A flush draws these
  // separately, so the order of the calls here does not decide which is drawn first.
  rsRect(Shrunk(r, 1), z, fill);
  rsBevel(r, z, light, dark);
}

void rsColoredPanel(const Rct& r, float z, uint32_t c) {
  rsPanel(r, z, WithAlphaOf(0xEEEEEE, c), c, WithAlphaOf(0x848284, c));
}

void rsThickPanel(const Rct& r, float z, uint32_t c) {
  rsRect(Shrunk(r, 2), z, c);
  rsBevel(Shrunk(r, 1), z, WithAlphaOf(0xFFFFFF, c), WithAlphaOf(0x848284, c));
  rsBevel(r, z, WithAlphaOf(0xD6D3CE, c), WithAlphaOf(0x424142, c));
}

void rsInnerPanel(const Rct& r, float z, uint32_t c) {
  rsRect(Shrunk(r, 2), z, c);
  rsFrame(Shrunk(r, 1), z, 0xFF000000u);
  // Passes the dark grey as the light colour and white as the dark one, which reverses the bevel
  // and makes the panel look sunken. These edges are opaque whatever the alpha of c.
  rsBevel(r, z, 0xFF848284u, 0xFFFFFFFFu);
}

// ---- 3D polygons ----

void rsPoly(const Vector3D& a, const Vector3D& b, const Vector3D& c, uint32_t c1, uint32_t c2, uint32_t c3) {
  Triangle3D(a, b, c, c1, c2, c3);
}

void rsPoly(const Vector3D& a, const Vector3D& b, const Vector3D& c, uint32_t color) {
  Triangle3D(a, b, c, color, color, color);
}

void rsPoly(const Vector3D& a, const Vector3D& b, const Vector3D& c, float u1, float v1, float u2, float v2, float u3,
            float v3, uint32_t c1, uint32_t c2, uint32_t c3) {
  WorldVertex* t = Triangle3D(a, b, c, c1, c2, c3);
  SetTexUV0(t[0], u1, v1);
  SetTexUV0(t[1], u2, v2);
  SetTexUV0(t[2], u3, v3);
}

// The array must hold twelve floats. Vertex i reads set 0 at 2i and set 1 at 6 + 2i, so the last
// vertex takes entries 4, 5 and 10, 11.
void rsPoly(const Vector3D& a, const Vector3D& b, const Vector3D& c, const float* uv, uint32_t c1, uint32_t c2,
            uint32_t c3) {
  WorldVertex* t = Triangle3D(a, b, c, c1, c2, c3);
  for (int i = 0; i < 3; ++i) {
    SetTexUV0(t[i], uv[2 * i], uv[2 * i + 1]);
    SetTexUV1(t[i], uv[6 + 2 * i], uv[6 + 2 * i + 1]);
  }
}

void rsQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, uint32_t c1, uint32_t c2,
            uint32_t c3, uint32_t c4) {
  // Vertices b and c are stored twice, as this batch has no shared quad indices. Each triangle is
  // its own append, so a flush may fall between them: with only quads queued, the 683rd has its
  // first triangle as number 1365 and its second starts the next fill.
  rsPoly(a, b, c, c1, c2, c3);
  rsPoly(c, b, d, c3, c2, c4);
}

void rsQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, uint32_t color) {
  rsQuad(a, b, c, d, color, color, color, color);
}

void rsQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, const Rct& uv, uint32_t c1,
            uint32_t c2, uint32_t c3, uint32_t c4) {
  const float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.w, v1 = uv.y + uv.h;
  rsPoly(a, b, c, u0, v0, u1, v0, u0, v1, c1, c2, c3);
  // Coordinates must follow the vertex order c, b, d: bottom-left, top-right, bottom-right.
  rsPoly(c, b, d, u0, v1, u1, v0, u1, v1, c3, c2, c4);
}

void rsQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, const Rct& uv,
            uint32_t color) {
  rsQuad(a, b, c, d, uv, color, color, color, color);
}

void rsQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, const Rct& uv,
            const Rct& uv2, uint32_t color) {
  const float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.w, v1 = uv.y + uv.h;
  const float s0 = uv2.x, t0 = uv2.y, s1 = uv2.x + uv2.w, t1 = uv2.y + uv2.h;
  // Set 0 fills the first six floats and set 1 the last six, the layout rsPoly expects; the second
  // array is in the order c, b, d.
  const float first[12] = {u0, v0, u1, v0, u0, v1, s0, t0, s1, t0, s0, t1};
  const float second[12] = {u0, v1, u1, v0, u1, v1, s0, t1, s1, t0, s1, t1};
  rsPoly(a, b, c, first, color, color, color);
  rsPoly(c, b, d, second, color, color, color);
}

// ---- Flushing and state ----

void rsFlushLines2D(bool withState) { FlushOf(Batch::Lines2D, withState); }
void rsFlushLines3D(bool withState) { FlushOf(Batch::Lines3D, withState); }
void rsFlushPoly2D(bool withState) { FlushOf(Batch::Polys2D, withState); }
void rsFlushPoly3D(bool withState) { FlushOf(Batch::Polys3D, withState); }

// Order across batches is fixed by this sequence, not by the order of the drawing calls: with a
// plain rsFlush, 2D polygons are drawn after 2D lines even if queued earlier.
void rsFlush(bool withState) {
  rsFlushLines2D(withState);
  rsFlushLines3D(withState);
  rsFlushPoly2D(withState);
  rsFlushPoly3D(withState);
}

namespace {

void SetBatchShaders(int shader) {
  g_rsLines2D.setShader(shader);
  g_rsLines3D.setShader(shader);
  g_rsPolys2D.setShader(shader);
  g_rsPolys3D.setShader(shader);
}

}  // namespace

// Also replaces a temporary shader set by rsSetShader, since all four batches are given the lines
// shader.
void rsEnableZ(bool on) {
  // The ids are looked up again only when the render system changes. Without one g_shadersOf is
  // left alone, so a later call still does the lookup.
  if (IRS && g_shadersOf != IRS) {
    g_shadersOf = IRS;
    g_linesZShader = IRS->GetShaderID("linesZ.fx");
    g_linesShader = IRS->GetShaderID("lines.fx");
  }
  g_currentLinesShader = on ? g_linesZShader : g_linesShader;
  g_depth = on;
  SetBatchShaders(g_currentLinesShader);
  if (IRS) {
    IRS->EnableZ(on);
    IRS->EnableZWrite(on);
  }
}

bool rsIsZEnabled() { return g_depth; }

void rsSetShader(int shader) {
  EnsureBatches();
  // Saves the lines shader, not the batches' present one, so two calls in a row still restore the
  // lines shader.
  g_savedShader = g_currentLinesShader;
  SetBatchShaders(shader);
}

// Call only after rsSetShader, because the saved id starts at -1. Flush items meant for the
// temporary shader first; this does not draw them.
void rsRestoreShader() {
  g_currentLinesShader = g_savedShader;
  SetBatchShaders(g_currentLinesShader);
}

void rsSetTexture(int texture, int stage) {
  EnsureBatches();
  g_rsPolys2D.setTexture(texture, stage);
  g_rsPolys3D.setTexture(texture, stage);
}

ICamera* GetCurrentCamera() { return g_currentCamera; }

// Only the pointer is stored and nothing here deletes it, so the camera's owner must replace it
// before destroying the camera.
ICamera* SetCurrentCamera(ICamera* camera) {
  g_currentCamera = camera;
  return camera;
}

ColorF::ColorF(uint32_t c) { UnpackColorARGB(c, &a, &r, &g, &b); }

uint32_t ColorF::ToARGB() const { return PackColorARGB(a, r, g, b); }

// The blend itself does not limit t: a channel going from 0 to 1 with t = 2 reaches 2, and packing
// brings it back to 1.
uint32_t LerpColor(uint32_t c0, uint32_t c1, float t) {
  const ColorF a(c0), b(c1);
  return PackColorARGB(a.a + (b.a - a.a) * t, a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t);
}
