/*
 * Builds strips of pixel points with matching colours in two shared lists and hands them to the
 * curve drawing. A routine empties the lists, pushes its points, projected first if they are 3D,
 * then binds the shader and texture and draws. The lists keep their contents until the next
 * routine resets them, which is what the accessors of the last strip expose.
 */
#include "ui/FatLines.h"

#include <algorithm>
#include <cmath>

#include "math/IRenderSystem.h"
#include "math/Gizmo.h"
#include "math/ICamera.h"
#include "math/Matrix4D.h"
#include "math/rsDraw.h"

namespace {

ScreenProjectionHook g_Project = nullptr;
// A negative id means not looked up yet; while it stays negative, each later bind tries again.
int g_Shader = -1;
int g_Texture = -1;
// Reused between calls so that a strip allocates nothing once the lists have grown.
DynArray<Vector3D> g_Points;
DynArray<uint32_t> g_Colors;

constexpr float kPi = 3.1415927f;

void ResetLists() {
  g_Points.NValues = 0;
  g_Colors.NValues = 0;
}

// Points and colours are added only here, as a pair, so both lists keep the same length and one
// count serves for both.
void Push(const Vector3D& p, uint32_t c) {
  g_Points.Add(p);
  g_Colors.Add(c);
}

bool Project(Vector3D& p) {
  if (!g_Project || !g_Project(p)) return false;
  // The depth is dropped so that the strip lies flat in the screen plane.
  p.z = 0;
  return true;
}

void DrawStrip(float width) {
  BeginFatLines();
  // Taking the address of element 0 needs a non-empty list. With no points the binding above still
  // takes place, so a caller's later shader restore has its counterpart.
  if (g_Points.GetAmount() > 0) DrawCurve(width, g_Points.GetAmount(), &g_Points[0], &g_Colors[0]);
}

}  // namespace

void SetScreenProjectionHook(ScreenProjectionHook hook) { g_Project = hook; }
ScreenProjectionHook GetScreenProjectionHook() { return g_Project; }

const DynArray<Vector3D>& LastFatStripPoints() { return g_Points; }
const DynArray<uint32_t>& LastFatStripColors() { return g_Colors; }

void BeginFatLines() {
  // Pending polygons go out before the texture and shader change, or they would be drawn with the
  // new ones.
  rsFlushPoly2D(true);
  if (IRS) {
    if (g_Shader < 0) g_Shader = IRS->GetShaderID("hud_smooth_noZ");
    if (g_Texture < 0) g_Texture = IRS->GetTextureID("fatline.tga");
  }
  rsSetTexture(g_Texture, 0);
  rsSetShader(g_Shader);
}

void DrawFatLine2D(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, float width) {
  ResetLists();
  Push(Vector3D(x1, y1, 0), c1);
  Push(Vector3D(x2, y2, 0), c2);
  DrawStrip(width);
  rsRestoreShader();
  rsFlush(true);
}

void DrawFatLine3D(const Vector3D& a, const Vector3D& b, uint32_t ca, uint32_t cb, float width) {
  Vector3D pa = a, pb = b;
  // Both ends must project before the lists are reset: one failure drops the whole segment and
  // leaves the previous strip readable.
  if (!Project(pa) || !Project(pb)) return;
  ResetLists();
  Push(pa, ca);
  Push(pb, cb);
  DrawStrip(width);
}

void DrawFatPolyline(const DynArray<Vector3D>& points, uint32_t color, float width) {
  rsFlush(true);
  if (!g_Project) return;
  ResetLists();
  for (int i = 0; i < points.GetAmount(); ++i) {
    Vector3D p = points[i];
    // A point that cannot be projected is left out and its neighbours are joined directly: if B
    // fails in A, B, C, the strip runs from A to C.
    if (Project(p)) Push(p, color);
  }
  DrawStrip(width);
  rsFlush(true);
  rsRestoreShader();
}

void DrawFatPolyline2D(const DynArray<Vector2D>& points, uint32_t color, float width) {
  rsFlush(true);
  ResetLists();
  for (int i = 0; i < points.GetAmount(); ++i) Push(Vector3D(points[i].x, points[i].y, 0), color);
  DrawStrip(width);
  rsFlush(true);
  rsRestoreShader();
}

void DrawFatCircle2D(float cx, float cy, float radius, uint32_t color, float width) {
  const int n = std::max(int(radius), 8);
  ResetLists();
  // The end index is included so that the last point falls on the first and closes the ring:
  // radius 5 gives 8 segments from 9 points.
  for (int i = 0; i <= n; ++i) {
    const float angle = float(i) * 2.0f * kPi / float(n);
    Push(Vector3D(cx + radius * std::cos(angle), cy + radius * std::sin(angle), 0), color);
  }
  DrawStrip(width);
}

void DrawFatCircle3D(const Vector3D& centre, const Vector3D& normal, float radius, uint32_t color, float width) {
  if (!g_Project) return;
  Vector3D n = normal;
  if (n.x == 0 && n.y == 0 && n.z == 0) {
    // Facing the viewer; with no camera, the screen's own axis rather than a degenerate basis.
    ICamera* camera = GetCurrentCamera();
    n = camera ? camera->GetDir() : Vector3D(0, 0, 1);
  }
  Vector3D axis1, axis2;
  n.CreateBasis(axis1, axis2);
  Matrix4D m;
  // The circle is computed around the origin in the local plane z = 0; the matrix turns that plane
  // perpendicular to n and moves it to the centre.
  m.fromBasis(axis1, axis2, n, centre);
  ResetLists();
  for (int i = 0; i <= 32; ++i) {
    const float angle = float(i) * 2.0f * kPi / 32.0f;
    Vector3D p(radius * std::cos(angle), radius * std::sin(angle), 0);
    p *= m;
    if (Project(p)) Push(p, color);
  }
  DrawStrip(width);
  rsFlush(true);
}
