/*
 * Turns live particles into textured geometry along two paths. Billboards and chains append quads
 * to the renderer's mesh in Render; Flush draws and empties that mesh, both in mid-walk when it
 * nears full and when called after Render. Cone and sphere renderers instead build a template
 * once, when a shape property is written or a record is read, and their Flush moves that template
 * to each particle and draws it there and then. Vertices are written first and the mesh counts
 * raised afterwards, because Flush goes by the counts. The surface generators' callbacks work
 * through file-level state, so one template is built at a time.
 */
#include "particles/PRenderers.h"

#include <cmath>

#include "engine_base/kLog.h"
#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/ICamera.h"
#include "math/rsDraw.h"
#include "particles/OperatorSupport.h"
#include "particles/ParticleMembers.h"
#include "particles/ParticleRecord.h"
#include "widgets/ParamSurface.h"

using namespace particle_ops;

namespace {

// Laid over the mesh's raw vertex memory by casts, so the order and size of the fields must match
// the Vertex2t format: 12 bytes of position, 4 of colour, 16 of texture coordinates.
struct QuadVertex {
  float x, y, z;
  uint32_t color;
  float u, v, u2, v2;
};
static_assert(sizeof(QuadVertex) == 32, "a Vertex2t vertex");

// Gives the place for the next four vertices without raising the counts; the caller fills them and
// then calls CloseQuad. With 1024 vertices a quad still fits at n = 1020, and at 1024 the answer
// is null.
QuadVertex* AppendFour(BaseMesh& mesh) {
  const int n = mesh.getNVert();
  if (n + 4 > mesh.getMaxVert()) return nullptr;
  return static_cast<QuadVertex*>(mesh.getVertexData(n));
}

// Counts in the quad just written, two triangles for four vertices: from 8 vertices the mesh goes
// to 12 vertices and 8 / 2 + 2 = 6 triangles.
void CloseQuad(BaseMesh& mesh) {
  const int n = mesh.getNVert();
  mesh.setNPri(n / 2 + 2);
  mesh.setNVert(n + 4);
}

// The quad's four vertices in its order: corners (x, y + h), (x + w, y + h), (x, y), (x + w, y) of both
// texture rectangles.
inline void FillQuad(QuadVertex* out, const Vector3D* p, const uint32_t* colors, const Rct& uv, const Rct& uv2) {
  // Bit 0 of k picks the left or right u and bit 1 the v. The v pair starts at y + h, so vertices
  // 0 and 1 take the far v edge of the rectangle and 2 and 3 the near one.
  const float u[2] = {uv.x, uv.x + uv.w}, v[2] = {uv.y + uv.h, uv.y};
  const float u2[2] = {uv2.x, uv2.x + uv2.w}, v2[2] = {uv2.y + uv2.h, uv2.y};
  for (int k = 0; k < 4; ++k)
    out[k] = QuadVertex{p[k].x, p[k].y, p[k].z, colors[k], u[k & 1], v[k >> 1], u2[k & 1], v2[k >> 1]};
}

// Binds the renderer's shader (or the highlight one) and textures on a mesh drawn with DrawBM.
void BindOnMesh(PRenderer& r, EmitterInstance& I, BaseMesh& mesh, int32_t whiteTexture) {
  // A highlight shader replaces the renderer's own for this emitter; -1 means there is none.
  const int32_t highlight = GetHighlightShader(I.Emitter);
  mesh.setShader(highlight != -1 ? highlight : r.PixelShader);
  mesh.setTexture(r.TextureID, 0);
  mesh.setTexture(r.Texture2ID != -1 ? r.Texture2ID : whiteTexture, 1);
}

// Without a render system the answer is -1, so a caller needs no check of its own.
int32_t WhiteTextureId() { return IRS ? IRS->GetTextureID("white.tga") : -1; }

// The rows of a billboard frame its corners use: X, Y and the translation, columns 0..2. Held by value, so
// the walk's stores into the mesh are not taken to change them.
struct BillboardFrame {
  float x0, x1, x2, y0, y1, y2, t0, t1, t2;
  explicit BillboardFrame(const Matrix4D& f)
      : x0(f.m[0][0]), x1(f.m[0][1]), x2(f.m[0][2]), y0(f.m[1][0]), y1(f.m[1][1]), y2(f.m[1][2]),
        t0(f.m[3][0]), t1(f.m[3][1]), t2(f.m[3][2]) {}
};

// Writes AddBillboardQuad's four vertices at out. Always inlined: in the renderer's walk the frame and the
// constants then stay in registers across particles (called, the walk took an eighth more instructions).
[[gnu::always_inline]] inline void WriteBillboardQuad(QuadVertex* out, const Vector3D& pos, float width,
                                                     float height, float pivotX, float pivotY, float angle,
                                                     uint32_t color, const Rct& uv, const Rct& uv2,
                                                     const BillboardFrame& f) {
  // The pivot is a fraction of the quad's size: 0.5 and 0.5 put the particle at the centre, 0 and
  // 0 at the first corner.
  const float px = pivotX * width, py = pivotY * height;
  // The rows X, Y and translation of S x frame, where S = (width c, width s, 0, 0 / -height s, height c, 0,
  // 0 / 0, 0, 1, 0 / s py - c px, -s px - c py, 0, 1): the terms S's zeros and its one would add are left out.
  Vector3D qx, qy, qt;
  // A NaN angle fails this test as zero does, and takes the unturned branch.
  if (std::fabs(angle) > 0.0f) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float s00 = width * c, s01 = width * s, s10 = -height * s, s11 = height * c;
    // The pivot offset is turned along with the axes, so the quad spins about its pivot. Width and
    // height 2, pivot 0.5 and a quarter turn give s30 = 1 and s31 = -1: the first corner moves
    // from (-1, -1) to (1, -1) in the frame.
    const float s30 = s * py - c * px, s31 = -s * px - c * py;
    qx = Vector3D(s00 * f.x0 + s01 * f.y0, s00 * f.x1 + s01 * f.y1, s00 * f.x2 + s01 * f.y2);
    qy = Vector3D(s10 * f.x0 + s11 * f.y0, s10 * f.x1 + s11 * f.y1, s10 * f.x2 + s11 * f.y2);
    qt = Vector3D(s30 * f.x0 + s31 * f.y0 + f.t0, s30 * f.x1 + s31 * f.y1 + f.t1, s30 * f.x2 + s31 * f.y2 + f.t2);
  } else {
    // Unturned (most billboards): the same with cos 1 and sin 0, whose products add nothing but zeros.
    qx = Vector3D(width * f.x0, width * f.x1, width * f.x2);
    qy = Vector3D(height * f.y0, height * f.y1, height * f.y2);
    // For the same 2 x 2 quad with pivot 0.5 this is one unit back along both axes plus the
    // frame's translation, so the corners lie one unit to each side of the particle.
    qt = Vector3D(-px * f.x0 - py * f.y0 + f.t0, -px * f.x1 - py * f.y1 + f.t1, -px * f.x2 - py * f.y2 + f.t2);
  }
  // Corner (u, v) at pos + u X + v Y + T, in FillQuad's order, written out so the values stay in registers.
  const Vector3D a = pos + qt, b = pos + (qx + qt), c = pos + (qy + qt), d = pos + ((qx + qy) + qt);
  const float u0 = uv.x, u1 = uv.x + uv.w, v0 = uv.y + uv.h, v1 = uv.y;
  const float s0 = uv2.x, s1 = uv2.x + uv2.w, t0 = uv2.y + uv2.h, t1 = uv2.y;
  out[0] = QuadVertex{a.x, a.y, a.z, color, u0, v0, s0, t0};
  out[1] = QuadVertex{b.x, b.y, b.z, color, u1, v0, s1, t0};
  out[2] = QuadVertex{c.x, c.y, c.z, color, u0, v1, s0, t1};
  out[3] = QuadVertex{d.x, d.y, d.z, color, u1, v1, s1, t1};
}

}  // namespace

// Appends one complete quad; on a full mesh it returns false and leaves the mesh unchanged.
// PBillboardRenderer::Render uses the same writer but keeps its own vertex count.
bool AddBillboardQuad(BaseMesh& mesh, const Vector3D& pos, float width, float height, float pivotX, float pivotY,
                      float angle, uint32_t color, const Rct& uv, const Rct& uv2, const Matrix4D& frame) {
  QuadVertex* out = AppendFour(mesh);
  if (!out) return false;
  WriteBillboardQuad(out, pos, width, height, pivotX, pivotY, angle, color, uv, uv2, BillboardFrame(frame));
  CloseQuad(mesh);
  return true;
}

// Takes ready-made corners and a colour for each, and refuses a full mesh without changing it.
// Inside a renderer it has to be called as ::AddQuad, since the member function of that name hides
// it.
bool AddQuad(BaseMesh& mesh, const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d,
             uint32_t colorA, uint32_t colorB, uint32_t colorC, uint32_t colorD, const Rct& uv, const Rct& uv2) {
  QuadVertex* out = AppendFour(mesh);
  if (!out) return false;
  const Vector3D p[4] = {a, b, c, d};
  const uint32_t colors[4] = {colorA, colorB, colorC, colorD};
  FillQuad(out, p, colors, uv, uv2);
  CloseQuad(mesh);
  return true;
}

// ---- PBillboardRenderer ----

void PBillboardRenderer::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<PRenderer>(map, "PBillboardRenderer", this);
  map->Add(new Field<BillboardAlignment>("Align", nullptr, this, &Align, false));
  map->AddFloatField("RefX", &RefX);
  map->AddFloatField("RefY", &RefY);
}

// Align goes out as one byte, followed by three floats; Unserialize reads them in this same order.
void PBillboardRenderer::Serialize(OutStream& s) {
  PRenderer::Serialize(s);
  s << uint8_t(int32_t(Align) & 0xFF) << RefX << RefY << RefZ;
}

bool PBillboardRenderer::Unserialize(InStream& s) {
  if (!PRenderer::Unserialize(s)) return false;
  // The fields are read into locals and stored after the whole record has been read, so a short
  // record leaves this class's members as they were. The base part has been read by then.
  uint8_t align = 0;
  float x = 0, y = 0, z = 0;
  RecordReader r(s);
  r >> align >> x >> y >> z;
  if (!r.ok()) return false;
  // The record holds the low byte alone, so the upper bits of Align stay. The value is not checked
  // against the enum; an unknown one ends in Render's default case.
  Align = BillboardAlignment((int32_t(Align) & ~0xFF) | align);
  RefX = x;
  RefY = y;
  RefZ = z;
  return true;
}

namespace {

// Writes columns 0 to 2 and leaves column 3 alone, so a row set on the identity matrix keeps its
// fourth element.
void SetRow(Matrix4D& m, int row, const Vector3D& v) {
  m.m[row][0] = v.x;
  m.m[row][1] = v.y;
  m.m[row][2] = v.z;
}

Vector3D Cross(const Vector3D& a, const Vector3D& b) {
  Vector3D c;
  c.cross(a, b);
  return c;
}

}  // namespace

// Builds one frame for the whole instance, then writes a quad per live particle into the mesh.
// What remains in the mesh at the end waits for Flush. False means that nothing was walked: the
// instance is untouched or there is no camera.
bool PBillboardRenderer::Render(EmitterInstance& I) {
  ICamera* camera = GetCurrentCamera();
  if (!I.Has(INSTANCE_TOUCHED) || !camera) return false;
  Matrix4D F = Matrix4D::identity;
  const Matrix4D& view = camera->GetWorldTM();
  switch (Align) {
    case BillboardAlignment::Camera:
      // The camera's own axes become the quad's axes, which keeps the quads parallel to the view
      // plane.
      for (int r = 0; r < 3; ++r) SetRow(F, r, Vector3D(view.m[r][0], view.m[r][1], view.m[r][2]));
      break;
    // Lays the quads flat in the world's XY plane, turned to the emitter's X axis. The two cross
    // products drop that axis's height: an X row of (3, 0, 4) gives Y = (0, 1, 0) and X = (1, 0,
    // 0).
    case BillboardAlignment::Plane: {
      const Vector3D Z(0.0f, 0.0f, 1.0f);
      Vector3D X = I.World.GetXRow();
      Vector3D Y = Cross(Z, X);
      Y.normalize();
      X = Cross(Y, Z);
      SetRow(F, 0, X);
      SetRow(F, 1, Y);
      SetRow(F, 2, Z);
      break;
    }
    // Fixes the quad's X to the emitter's X axis and turns it about that axis towards the camera.
    // X is not normalized, so the length of the emitter's row stretches the width; Y has unit
    // length.
    case BillboardAlignment::Beam: {
      Vector3D Z = view.GetZRow();
      const Vector3D X = I.World.GetXRow();
      Vector3D Y = Cross(Z, X);
      Y.normalize();
      Z = Cross(X, Y);
      SetRow(F, 0, X);
      SetRow(F, 1, Y);
      SetRow(F, 2, Z);
      break;
    }
    default:
      // None and unknown values give three zero rows, so the quads collapse to no area.
      for (int r = 0; r < 3; ++r) SetRow(F, r, Vector3D(0.0f, 0.0f, 0.0f));
      break;
  }
  float k = 1.0f;
  // Scale enters once: for world-space emitters through k, which multiplies the particle sizes,
  // otherwise through the matrix multiplied into F, with k left at 1.
  if (InWorldSpace(I)) {
    k = RowScale(I);
  } else {
    const Matrix4D T = ScaleMoveMatrix(I);
    Matrix4D FT;
    FT.mul(F, T);
    F = FT;
  }
  const bool headMoveDir = HasRenderFlag(RENDER_HEAD_MOVE_DIR);
  BillboardFrame rows(F);
  // RefX and RefY are offsets from the centre: 0 centres the quad on the particle, and -0.5 gives
  // pivot 0, which puts the quad's first edge there.
  const float pivotX = RefX + 0.5f, pivotY = RefY + 0.5f;
  // ScaleAlpha by 1 gives the colour back.
  const float alpha = I.Alpha;
  const bool opaque = alpha == 1.0f;
  // Quads go straight into the mesh's array; its counts are brought up to date before a flush and at the end.
  auto* vertices = static_cast<QuadVertex*>(Mesh.getVertexData());
  int32_t n = Mesh.getNVert();
  const int32_t room = Mesh.getMaxVert();
  // Two triangles per quad, as CloseQuad counts them.
  auto closeMesh = [&] {
    Mesh.setNPri(n / 2);
    Mesh.setNVert(n);
  };
  ForEach(I, [&](Particle& p) {
    // Flush reads the counts from the mesh, so they are stored first. It normally empties the
    // mesh, so the pointer and n are fetched again before the walk goes on.
    if (n >= kQuadMeshFlushAt) {
      closeMesh();
      Flush(I);
      vertices = static_cast<QuadVertex*>(Mesh.getVertexData());
      n = Mesh.getNVert();
    }
    // Dead and newborn particles take no room in the mesh.
    if (p.Flags & (PARTICLE_DEAD | PARTICLE_NEWBORN)) return;
    if (headMoveDir) {
      const Vector3D& v = p.Velocity;
      // The added 1 keeps a resting particle from dividing by zero. It also makes Y shorter than
      // one, so slow particles are drawn shorter: speed 3 gives 3 / sqrt(10), about 0.95, speed 1
      // about 0.71 and speed 0 a quad without area.
      const float len = std::sqrt(v.norm2() + 1.0f);
      F.m[1][0] = v.x / len;
      F.m[1][1] = v.y / len;
      F.m[1][2] = v.z / len;
      F.m[1][3] = 1.0f / len;
      // X follows from the new Y and the Z row set before the walk. Both rows are rewritten for
      // each particle, so nothing carries over from the one before.
      SetRow(F, 0, Cross(F.GetYRow(), F.GetZRow()));
      rows = BillboardFrame(F);
    }
    // A quad that finds no room, for instance because the flush did not empty the mesh, is dropped
    // rather than written past the end.
    if (n + 4 > room) return;
    WriteBillboardQuad(vertices + n, p.Position, p.Size.x * k, p.Size.y * k, pivotX, pivotY, p.Angle,
                       opaque ? p.Color : ScaleAlpha(p.Color, alpha), p.UV, p.UV2, rows);
    n += 4;
  });
  // Until this call the mesh does not know of the quads written since the last flush, and Flush
  // would miss them.
  closeMesh();
  return true;
}

// Draws what Render has gathered and empties the mesh. Without a camera it returns early and the
// quads stay in the mesh.
void PBillboardRenderer::Flush(EmitterInstance& I) {
  if (Mesh.getNVert() == 0 || !GetCurrentCamera()) return;
  if (TextureID == -1) SetTextureFile(Texture.c_str());
  PrepareDrawState(I);
  // The vertices already hold their final positions, so a world matrix left from an earlier draw
  // would move them a second time.
  if (IRS) IRS->ResetWorldTM();
  DrawMesh(I, false);
  ClearMesh();
}

// ---- PChainRenderer ----

PChainRenderer::PChainRenderer() { SetTextureFile("ray.tga"); }

void PChainRenderer::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<PRenderer>(map, "PChainRenderer", this);
  AddByteFlag<PChainRenderer>(map, "BindHead", &PChainRenderer::ChainFlags, CHAIN_BIND_HEAD);
  AddByteFlag<PChainRenderer>(map, "AlignGround", &PChainRenderer::ChainFlags, CHAIN_ALIGN_GROUND);
  map->AddFloatField("MaxLength", &MaxLength);
}

void PChainRenderer::Serialize(OutStream& s) {
  PRenderer::Serialize(s);
  s << ChainFlags << MaxLength;
}

bool PChainRenderer::Unserialize(InStream& s) {
  if (!PRenderer::Unserialize(s)) return false;
  uint8_t flags = 0;
  // The flags are required; the length after them may be missing, and the record still counts as
  // read.
  if (!ReadField(s, flags)) return false;
  ChainFlags = flags;
  // Records without the length (older files) draw every segment below the default.
  float length = 10000.0f;
  MaxLength = ReadField(s, length) ? length : 10000.0f;
  return true;
}

// Draws the particle list as a ribbon: a quad for each pair of neighbours, starting on the edge
// where the last one ended. At least one live, aged particle with a successor is needed, otherwise
// it returns false.
bool PChainRenderer::Render(EmitterInstance& I) {
  ICamera* camera = GetCurrentCamera();
  PEffectManager* m = ActiveEffectManager();
  if (!I.Has(INSTANCE_TOUCHED) || !camera || !m) return false;
  // The ribbon's width runs at right angles to this vector and to the segment. World Z lays the
  // ribbon flat; the view direction turns its face to the camera. With U = (0, 0, 1), a segment
  // along X gets its width along Y.
  const Vector3D U = (ChainFlags & CHAIN_ALIGN_GROUND) ? Vector3D(0.0f, 0.0f, 1.0f) : camera->GetViewDir();
  int32_t first = I.Particles;
  // Skips particles at the head of the list that are dead, newborn or still at age 0.
  while (first >= 0) {
    const Particle& p = m->ParticleAt(first);
    if (p.Age != 0.0f && !(p.Flags & (PARTICLE_DEAD | PARTICLE_NEWBORN))) break;
    first = p.Next;
  }
  if (first < 0 || m->ParticleAt(first).Next < 0) return false;
  const bool world = InWorldSpace(I);
  // With the head bound, the ribbon starts at the emitter's position instead of the first
  // particle's. In local space the flag has no effect here.
  const Vector3D head =
      (ChainFlags & CHAIN_BIND_HEAD) && world ? I.World.getTranslation() : m->ParticleAt(first).Position;
  const float k = SizeScale(I);
  Matrix4D M = Matrix4D::identity;
  if (!world) {
    M = ScaleMoveMatrix(I);
    if (IRS) IRS->SetWorldTM(M);
  }
  auto place = [&M](Vector3D v) {
    M.transformPt(v);
    return v;
  };
  bool started = false;
  Vector3D A, B;
  for (int32_t qi = first; qi >= 0; qi = m->ParticleAt(qi).Next) {
    // A and B are held outside the mesh, so the ribbon goes on unbroken across a flush.
    if (Mesh.getNVert() >= kQuadMeshFlushAt) Flush(I);
    const Particle& q = m->ParticleAt(qi);
    const Particle* n = m->ParticleOrNull(q.Next);
    // A pair with an unusable end is skipped while A and B keep their values, so the next quad
    // starts at the last edge drawn.
    if (!n || !(q.Age > 0.0f) || !(n->Age > 0.0f) || (q.Flags & PARTICLE_DEAD) ||
        (n->Flags & (PARTICLE_DEAD | PARTICLE_NEWBORN)))
      continue;
    Vector3D d = n->Position - q.Position;
    const float len = d.norm();
    // The negated test also rejects a NaN length, and a segment of exactly MaxLength is not drawn.
    // The lower limit guards the division by len below.
    if (!(len < MaxLength) || len < 0.000001f) continue;
    d *= 1.0f / len;
    const Vector3D side = Cross(U, d);
    // The edge at n is half its size to each side: Size.x 4 with k 1 puts C and D two units from
    // the particle.
    const Vector3D C = n->Position - side * (0.5f * n->Size.x * k);
    const Vector3D D = n->Position + side * (0.5f * n->Size.x * k);
    // The first quad alone computes its starting edge, from the head and q's size; later ones
    // reuse C and D, so neighbouring quads meet without a gap.
    if (!started) {
      A = head - side * (0.5f * q.Size.x * k);
      B = head + side * (0.5f * q.Size.x * k);
      started = true;
    }
    // A segment has one colour, that of its far particle n, while its texture rectangles come from
    // q.
    const uint32_t color = ScaleAlpha(n->Color, I.Alpha);
    ::AddQuad(Mesh, place(A), place(B), place(C), place(D), color, color, color, color, q.UV, q.UV2);
    A = C;
    B = D;
  }
  return true;
}

void PChainRenderer::Flush(EmitterInstance& I) {
  if (!GetCurrentCamera()) return;
  // Comes before BindOnMesh, which copies the id into the mesh; resolved later, this draw would
  // still use -1.
  if (TextureID == -1) SetTextureFile(Texture.c_str());
  if (Mesh.getNVert() == 0) return;
  BindOnMesh(*this, I, Mesh, WhiteTextureId());
  // Render may have set the emitter's matrix on the device, but the vertices went through place()
  // already. Without the reset the matrix would apply twice.
  if (IRS) IRS->ResetWorldTM();
  DrawBM(Mesh);
  ClearMesh();
}

// ---- Templates ----

namespace {

// The template the surface generators write into (their callbacks take no context).
BaseMesh* g_Building = nullptr;
// The next free slots in the template; BuildFromGenerator sets both counters to zero before the
// generating pass.
int g_NextVertex = 0;
int g_NextTriangle = 0;

// Stores position and first texture coordinates alone; Flush supplies the colour and the second
// pair for each particle. Vertices beyond the mesh's capacity, or arriving while no template is
// being built, are ignored.
void TemplateVertex(float x, float y, float z, float u, float v) {
  if (!g_Building || g_NextVertex >= g_Building->getMaxVert()) return;
  auto* t = static_cast<QuadVertex*>(g_Building->getVertexData(g_NextVertex++));
  t->x = x;
  t->y = y;
  t->z = z;
  t->u = u;
  t->v = v;
}

void TemplateTriangle(int a, int b, int c) {
  // The whole triangle must fit: with room for 6 indices, triangles 0 and 1 are taken and a third,
  // needing 9, is ignored.
  if (!g_Building || 3 * (g_NextTriangle + 1) > g_Building->getMaxInd()) return;
  uint16_t* idx = g_Building->getIndices() + 3 * g_NextTriangle++;
  idx[0] = uint16_t(a);
  idx[1] = uint16_t(b);
  idx[2] = uint16_t(c);
}

}  // namespace

// Holds the grid of (rows + 1) x (cols + 1) vertices to 65535, since indices are 16 bits wide. The
// arguments are changed in place, so the members show the held values. Columns are kept and rows
// give way: 300 x 300 would need 90601 vertices, so rows become 65535 / 301 - 1 = 216, which makes
// 65317.
void PTemplateRenderer::HoldSegments(int32_t& rows, int32_t& cols) const {
  const int32_t r0 = rows, c0 = cols;
  if (rows < 1) rows = 1;
  if (cols < 1) cols = 1;
  // With one ring step at least, a ring holds at most 65535 / 2 vertices.
  if (cols > 32766) cols = 32766;
  // The product is taken in 64 bits because a huge row count would overflow 32.
  if ((int64_t(rows) + 1) * (int64_t(cols) + 1) > 65535) rows = 65535 / (cols + 1) - 1;
  if (rows != r0 || cols != c0)
    Logger::Warning("%s \"%s\": segment counts %d x %d held to %d x %d", GetClassName(), GetName(), int(r0),
                    int(c0), int(rows), int(cols));
}

// Runs the generator three times: two passes return the counts that size the mesh, the third fills
// it through the callbacks. The generator must use the same parameters in all three, or the counts
// will not match what is written.
void PTemplateRenderer::BuildFromGenerator(int rows, int cols, const std::function<int(int mode)>& generate) {
  const int V = generate(SURFACE_COUNT_VERTICES);
  const int T = generate(SURFACE_COUNT_TRIANGLES);
  (void)rows, (void)cols;
  Template.create(V, 3 * T, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
  g_Building = &Template;
  g_NextVertex = 0;
  g_NextTriangle = 0;
  generate(SURFACE_GENERATE);
  // Turns the callbacks back into no-ops, so a stray call cannot write into a finished template.
  g_Building = nullptr;
  // The callbacks write data but never touch the mesh's counts, so these are set here.
  Template.setNVert(V);
  Template.setNPri(T);
  Template.setNInd(3 * T);
  // Flush rewrites the vertices of DrawMesh but not its indices, so these have to come from the
  // new template here.
  DrawMesh = Template;
}

// All the work of a template renderer happens here: for each particle the template's vertices are
// transformed into DrawMesh, which is then drawn. The cost is template vertices times particles,
// plus one draw call each.
void PTemplateRenderer::Flush(EmitterInstance& I) {
  PEffectManager* m = ActiveEffectManager();
  if (!I.Has(INSTANCE_TOUCHED) || !m) return;
  if (TextureID == -1) SetTextureFile(Texture.c_str());
  BindOnMesh(*this, I, DrawMesh, WhiteTextureId());
  const Matrix4D W = InWorldSpace(I) ? Matrix4D::identity : I.World;
  const int n = std::min(Template.getNVert(), DrawMesh.getNVert());
  m->ForEachParticle(I, [&](Particle& p) {
    if (p.Age == 0.0f) return;
    const Matrix4D shape(p.Size, p.Orientation, p.Position);
    Matrix4D P;
    // The template point goes through the particle's size, orientation and position first and then
    // through the emitter's matrix; the order of the factors matters.
    P.mul(shape, W);
    const uint32_t flat = ScaleAlpha(p.Color, I.Alpha);
    // Alpha as a fraction, kept unclamped until the vertex factor is in: 0x80 with an instance
    // alpha of 0.5 gives about 0.25.
    const float baseAlpha = float(p.Color >> 24) / 255.0f * I.Alpha;
    for (int i = 0; i < n; ++i) {
      const auto* t = static_cast<const QuadVertex*>(Template.getVertexData(i));
      auto* d = static_cast<QuadVertex*>(DrawMesh.getVertexData(i));
      Vector3D pos(t->x, t->y, t->z);
      P.transformPt(pos);
      d->x = pos.x;
      d->y = pos.y;
      d->z = pos.z;
      if (PerVertexAlpha()) {
        // The factor is taken from the untransformed template point, so it does not depend on the
        // particle's size or position.
        float a = baseAlpha * VertexAlpha(Vector3D(t->x, t->y, t->z));
        // Written as a negated test so that NaN becomes 0 too; converting NaN or a negative value
        // to an unsigned integer is undefined.
        if (!(a >= 0.0f)) a = 0.0f;
        if (a > 1.0f) a = 1.0f;
        d->color = uint32_t(a * 255.0f) << 24 | (p.Color & 0x00FFFFFFu);
      } else {
        d->color = flat;
      }
      // Maps the template's coordinates into the particle's rectangle: u 0.5 with w 0.25 and x 0.5
      // gives 0.625. The second rectangle is filled from the same template pair.
      d->u = t->u * p.UV.w + p.UV.x;
      d->v = t->v * p.UV.h + p.UV.y;
      d->u2 = t->u * p.UV2.w + p.UV2.x;
      d->v2 = t->v * p.UV2.h + p.UV2.y;
    }
    // Must come before the next particle, which overwrites the same vertices.
    DrawBM(DrawMesh);
  });
}

// ---- PConeRenderer ----

namespace {

// A shape property of a template renderer: writing it stores the value and rebuilds the template.
template <class C, class T>
void AddShapeProperty(PropertyMap* map, const char* name, T C::*member) {
  AddProperty<C, T>(
      map, name, [member](C& c) { return c.*member; },
      [member](C& c, T v) {
        // The value is stored before the rebuild, which reads the members. BuildTemplate may
        // correct it, so a property can read back differently: HeightSegs written as 0 reads as 1.
        c.*member = v;
        c.BuildTemplate();
      });
}

}  // namespace


void PConeRenderer::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<PRenderer>(map, "PConeRenderer", this);
  AddShapeProperty(map, "HeightSegs", &PConeRenderer::HeightSegs);
  AddShapeProperty(map, "CircleSegs", &PConeRenderer::CircleSegs);
  AddShapeProperty(map, "TopRadius", &PConeRenderer::TopRadius);
  AddShapeProperty(map, "BottomRadius", &PConeRenderer::BottomRadius);
  AddShapeProperty(map, "Height", &PConeRenderer::Height);
  AddShapeProperty(map, "TopAlpha", &PConeRenderer::TopAlpha);
  AddShapeProperty(map, "BotAlpha", &PConeRenderer::BotAlpha);
}

// The order is the one Unserialize reads: two segment counts, then five floats.
void PConeRenderer::Serialize(OutStream& s) {
  PRenderer::Serialize(s);
  s << HeightSegs << CircleSegs << TopRadius << BottomRadius << Height << TopAlpha << BotAlpha;
}

bool PConeRenderer::Unserialize(InStream& s) {
  if (!PRenderer::Unserialize(s)) return false;
  int32_t rows = 0, cols = 0;
  float v[5] = {};
  RecordReader r(s);
  r >> rows >> cols;
  for (float& f : v) r >> f;
  if (!r.ok()) return false;
  // The members are set directly instead of through the properties, so the template is built once,
  // when all of them are in place.
  HeightSegs = rows;
  CircleSegs = cols;
  TopRadius = v[0];
  BottomRadius = v[1];
  Height = v[2];
  TopAlpha = v[3];
  BotAlpha = v[4];
  BuildTemplate();
  return true;
}

void PConeRenderer::BuildTemplate() {
  HoldSegments(HeightSegs, CircleSegs);
  // VertexAlpha divides by Height, so zero, negative, NaN and infinite values are replaced by
  // 0.001.
  if (!(Height >= 0.001f) || !std::isfinite(Height)) {
    Logger::Warning("PConeRenderer \"%s\": height %g held to 0.001", GetName(), double(Height));
    Height = 0.001f;
  }
  const int rows = HeightSegs, cols = CircleSegs;
  const float h = Height, top = TopRadius, bottom = BottomRadius;
  // The lambda captures locals by reference, which works because BuildFromGenerator makes its
  // calls before it returns.
  BuildFromGenerator(rows, cols, [&](int mode) {
    return GenerateParamSurface(rows, cols, h, top, bottom, &TemplateVertex, &TemplateTriangle, mode);
  });
}

float PConeRenderer::VertexAlpha(const Vector3D& t) const {
  // Runs in a straight line from BotAlpha at z = 0 to TopAlpha at z = Height: 0.2 and 1.0 give 0.6
  // halfway up.
  return BotAlpha + (TopAlpha - BotAlpha) * t.z / Height;
}

// ---- PSphereRenderer ----

void PSphereRenderer::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<PRenderer>(map, "PSphereRenderer", this);
  AddShapeProperty(map, "Hemisphere", &PSphereRenderer::Hemisphere);
  AddShapeProperty(map, "HeightSegs", &PSphereRenderer::HeightSegs);
  AddShapeProperty(map, "CircleSegs", &PSphereRenderer::CircleSegs);
  AddShapeProperty(map, "TopRadius", &PSphereRenderer::TopRadius);
  AddShapeProperty(map, "PolePhi", &PSphereRenderer::PolePhi);
  AddShapeProperty(map, "PoleTheta", &PSphereRenderer::PoleTheta);
}

void PSphereRenderer::Serialize(OutStream& s) {
  PRenderer::Serialize(s);
  s << uint8_t(Hemisphere ? 1 : 0) << HeightSegs << CircleSegs << TopRadius << PolePhi << PoleTheta;
}

bool PSphereRenderer::Unserialize(InStream& s) {
  if (!PRenderer::Unserialize(s)) return false;
  uint8_t hemi = 0;
  int32_t rows = 0, cols = 0;
  float v[3] = {};
  RecordReader r(s);
  r >> hemi >> rows >> cols >> v[0] >> v[1] >> v[2];
  if (!r.ok()) return false;
  // Any nonzero byte counts as a hemisphere, while Serialize writes 0 or 1.
  Hemisphere = hemi != 0;
  HeightSegs = rows;
  CircleSegs = cols;
  TopRadius = v[0];
  PolePhi = v[1];
  PoleTheta = v[2];
  BuildTemplate();
  return true;
}

// Sphere and hemisphere share the segment limits and parameters and differ in the generator alone.
// The choice is fixed in a local, so the counting passes and the generating pass use the same one.
void PSphereRenderer::BuildTemplate() {
  HoldSegments(HeightSegs, CircleSegs);
  const int rows = HeightSegs, cols = CircleSegs;
  const float radius = TopRadius, phi = PolePhi, theta = PoleTheta;
  const bool hemi = Hemisphere;
  BuildFromGenerator(rows, cols, [&](int mode) {
    return hemi ? GenerateHemisphere(rows, cols, radius, &TemplateVertex, &TemplateTriangle, mode, phi, theta)
                : GenerateSphere(rows, cols, radius, &TemplateVertex, &TemplateTriangle, mode, phi, theta);
  });
}
