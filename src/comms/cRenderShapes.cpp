// The gizmo shapes drawn through cRender: sectors, cubes, view squares, circles, front rings, cones and
// text from the 8 x 16 font as screen points. All need the current viewer (GetViewer) and draw nothing
// without one. Vertex colours are packed with cColor::ToAbgr.
#include <cmath>

#include "comms/cBitmap.h"
#include "comms/cGeometry.h"
#include "comms/cList.h"
#include "comms/cPivotRotation.h"
#include "comms/cQuat.h"
#include "comms/cRender.h"
#include "comms/cText.h"
#include "comms/cVertexLayout.h"
#include "comms/cViewer.h"

namespace comms {

// Describes cColorVertex as the sector, cube, square and cone fill it: position first, packed
// colour second. PreTransformed stays 0 because those positions are in world space.
cVertexLayout cColorVertexFormat() {
  cVertexLayout layout;
  layout.Elements.Add({1, 0, 3, 0});
  layout.Elements.Add({7, 1, 4, 2});
  layout.PreTransformed = 0;
  return layout;
}

// Describes cScreenPoint as DrawText fills it. PreTransformed is 1 because the positions are
// already pixels and must not go through the camera again.
cVertexLayout cScreenPointFormat() {
  cVertexLayout layout;
  layout.Elements.Add({2, 0, 4, 0});
  layout.Elements.Add({7, 1, 4, 2});
  layout.PreTransformed = 1;
  return layout;
}

// Turns the font bitmap into x, y pairs per glyph, so that DrawText only has to add offsets. The
// flag matters for more than speed: the lists are appended to, so a second run would double the
// points.
void cBuildFontPoints() {
  static bool built = false;
  if (built) return;
  built = true;
  for (int g = 0; g < kFontGlyphCount; ++g) {
    const uint8_t* glyph = cBitmapFont + g * 16;
    // The bytes of a glyph run from the bottom row up, hence 15 - row, and bit 0 is the left
    // column. A glyph whose last byte is 5 gets the points (0, 0) and (2, 0) from it.
    for (int row = 0; row < 16; ++row)
      for (int col = 0; col < 8; ++col)
        if (glyph[15 - row] & (1 << col)) {
          cFontGlyphPoints[g].Add(static_cast<float>(col));
          cFontGlyphPoints[g].Add(static_cast<float>(row));
        }
  }
}

namespace {

cVec3 Projected(const cViewer& v, const cVec3& p) {
  cVec3 s;
  cVec3TransformCoord(s, p, v.worldToScreen);
  return s;
}

// Leaves out z, so the result is a distance in pixels whatever the depths.
float ScreenDistance(const cVec3& a, const cVec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// start, rotated i / count of a turn about the axis through the pivot.
cVec3 RingPoint(const cVec3& pivot, const cVec3& axis, const cVec3& start, int i, int count) {
  // The point is turned from start rather than from its neighbour, so rounding does not pile up
  // around the ring. Point 12 of 48 lies at 7.5 * 12 = 90 degrees.
  cPivotRotation rot;
  rot.Set(pivot, axis, 360.0f / static_cast<float>(count) * static_cast<float>(i));
  return RotateAboutPivot(start, rot);
}

// Normalising the perpendicular makes the length of the axis irrelevant, which DrawCone relies on
// when it passes its raw direction.
cVec3 RingStart(const cVec3& centre, float radius, const cVec3& unitAxis) {
  return centre + unitAxis.Perpendicular().GetNormalized() * radius;
}

}  // namespace

// Draws a triangle fan from the centre across the angle between the two directions, with step in
// degrees. A step that is zero, negative or NaN draws nothing.
void cRender::DrawSector(const cVec3& centre, float radius, const cVec3& from, const cVec3& to, const cColor& colour,
                         float step) {
  const cViewer* viewer = GetViewer();
  if (!viewer || !(step > 0)) return;
  const cVec3 d1 = from.GetNormalized(), d2 = to.GetNormalized();
  const float a = cVec3AngleBetween(d1, d2);
  // Rounds to the nearest slice count, so step is a target and not exact: at step 5, 90 degrees
  // gives 18 slices and 12 degrees gives 2 of 6 degrees. The minimum of 1 keeps the division by n
  // valid.
  int n = static_cast<int>(std::lround(a / step));
  if (n < 1) n = 1;
  const uint32_t c = colour.ToAbgr();
  cList<cColorVertex> vertices;
  vertices.Add({centre.x, centre.y, centre.z, c});
  const cVec3 first = centre + d1 * radius;
  vertices.Add({first.x, first.y, first.z, c});
  for (int k = 1; k <= n; ++k) {
    const cVec3 p = centre + cVec3Slerp(d1, d2, static_cast<float>(k) / static_cast<float>(n)).GetNormalized() * radius;
    vertices.Add({p.x, p.y, p.z, c});
  }
  cVec3 cross;
  cVec3Cross(cross, d1, d2);
  // Chooses the winding by the side the viewer is on, so the sweep may run either way: the first
  // triangle is 0, 1, 2 when f is 0 and 0, 2, 1 when f is 1.
  const int f = viewer->forward.Dot(cross) > 0 ? 1 : 0;
  cList<int32_t> indices;
  for (int m = 1; m <= n; ++m) {
    indices.Add(0);
    indices.Add(m + f);
    indices.Add(m + 1 - f);
  }
  DrawPrimitive(4, cColorVertexFormat(), vertices.items, vertices.Count(), indices.items, indices.Count(), 0);
}

void cRender::DrawCube(const cVec3& centre, float edge, const cColor& colour, const cQuat& orientation) {
  if (!GetViewer()) return;
  const float h = edge / 2;
  // Corners 0 to 3 form the -y face and 4 to 7 the +y face in the same order. kIndices depends on
  // this numbering and winds all its triangles alike as seen from outside.
  const cVec3 corners[8] = {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h},
                            {-h, h, -h},  {h, h, -h},  {h, h, h},  {-h, h, h}};
  static constexpr int32_t kIndices[36] = {0, 1, 3, 1, 2, 3, 4, 7, 5, 5, 7, 6, 0, 7, 4, 0, 3, 7,
                                           3, 6, 7, 3, 2, 6, 2, 5, 6, 2, 1, 5, 1, 4, 5, 1, 0, 4};
  const cMat3 m = orientation.ToMat3();
  const uint32_t c = colour.ToAbgr();
  cColorVertex vertices[8];
  for (int i = 0; i < 8; ++i) {
    // Rotating before the centre is added turns the cube about its own middle.
    const cVec3 p = cVec3MulMat3(corners[i], m) + centre;
    vertices[i] = {p.x, p.y, p.z, c};
  }
  DrawPrimitive(4, cColorVertexFormat(), vertices, 8, kIndices, 36, 0);
}

void cRender::DrawViewSquare(const cVec3& centre, float edge, const cColor& colour) {
  const cViewer* viewer = GetViewer();
  if (!viewer) return;
  const cVec3 R = viewer->right * edge, U = viewer->up * edge;
  cVec3 p[4];
  // The corners run top left, bottom left, top right, bottom right as the viewer sees them, so the
  // two triangles share the diagonal from 0 to 3.
  p[0] = centre - R * 0.5f + U * 0.5f;
  p[1] = p[0] - U;
  p[2] = p[0] + R;
  p[3] = p[1] + R;
  const uint32_t c = colour.ToAbgr();
  cColorVertex vertices[4];
  for (int i = 0; i < 4; ++i) vertices[i] = {p[i].x, p[i].y, p[i].z, c};
  static constexpr int32_t kIndices[6] = {0, 1, 3, 0, 3, 2};
  DrawPrimitive(4, cColorVertexFormat(), vertices, 4, kIndices, 6, 0);
}

void cRender::DrawCircle(const cVec3& centre, float radius, const cVec3& normal, const cColor& colour, int segments,
                         float width) {
  if (!GetViewer() || segments < 1) return;
  const cVec3 n = normal.GetNormalized();
  const cVec3 start = RingStart(centre, radius, n);
  cVec3 prev = start;
  for (int i = 1; i < segments; ++i) {
    const cVec3 next = RingPoint(centre, n, start, i, segments);
    DrawLine(prev, next, colour, width);
    prev = next;
  }
  // Closing on start itself, not on a computed full turn, leaves no gap from rounding. Of 48
  // segments the loop draws 47 and this line the last.
  DrawLine(prev, start, colour, width);
}

void cRender::DrawFrontRing(const cVec3& centre, float radius, const cVec3& axis, const cColor& colour, int segments,
                            float width) {
  const cViewer* viewer = GetViewer();
  if (!viewer || segments < 1) return;
  const cVec3 c = Projected(*viewer, centre);
  // The radius in pixels, measured along the viewer's up vector; the loop uses it as the outline
  // of the sphere the ring lies on.
  const float r = ScreenDistance(c, Projected(*viewer, centre + viewer->up * radius));
  const cVec3 n = axis.GetNormalized();
  const cVec3 start = RingStart(centre, radius, n);
  cVec3 prev = start;
  for (int i = 1; i <= segments; ++i) {
    const cVec3 next = RingPoint(centre, n, start, i, segments);
    cVec3 mid;
    cVec3Midpoint(mid, prev, next);
    // A segment is judged whole by its midpoint: it faces the viewer when the outward direction
    // there points against the line of sight. prev advances even for skipped segments, so the next
    // one starts in the right place.
    const bool facing = (mid - viewer->position).GetNormalized().Dot(mid - centre) <= 0;
    if (facing && ScreenDistance(Projected(*viewer, mid), c) <= r) DrawLine(prev, next, colour, width);
    prev = next;
  }
}

void cRender::DrawCone(const cVec3& tip, const cVec3& direction, float radius, float length, const cColor& colour,
                       int segments) {
  if (!GetViewer() || segments < 1) return;
  const cVec3 dir = direction.GetNormalized();
  const cVec3 base = tip - dir * length;
  const cVec3 rim0 = RingStart(base, radius, direction);
  const uint32_t c = colour.ToAbgr();
  cList<cColorVertex> vertices;
  // Vertex 0 is the base centre, 1 the tip and the rim starts at 2, which is where the + 2 in the
  // indices comes from.
  vertices.Add({base.x, base.y, base.z, c});
  vertices.Add({tip.x, tip.y, tip.z, c});
  for (int l = 0; l < segments; ++l) {
    const cVec3 p = l == 0 ? rim0 : RingPoint(base, dir, rim0, l, segments);
    vertices.Add({p.x, p.y, p.z, c});
  }
  cList<int32_t> indices;
  for (int l = 0; l < segments; ++l) {
    const int next = (l + 1) % segments;
    // One triangle of the base disc and one of the side. With 8 segments the last step has next =
    // 0 and gives 0, 2, 9 and 9, 2, 1, which closes the cone.
    const int32_t tri[6] = {0, next + 2, l + 2, l + 2, next + 2, 1};
    for (int32_t i : tri) indices.Add(i);
  }
  DrawPrimitive(4, cColorVertexFormat(), vertices.items, vertices.Count(), indices.items, indices.Count(), 0);
}

void cRender::DrawText(const char* text, const cVec2& topLeft) {
  if (!text) return;
  cBuildFontPoints();
  cColor colour = cCodeColors[0];
  cList<cScreenPoint> points;
  float x = 0, y = 0;
  while (*text) {
    // A colour code takes two characters, changes the colour of what follows and does not move the
    // pen.
    if (cColorCodeAt(text, &colour)) {
      text += 2;
      continue;
    }
    const int code = static_cast<unsigned char>(*text++);
    if (code == '\n' || code == '\r' || code == '\v') {
      x = 0;
      y += 16;
      continue;
    }
    // Characters outside the font are dropped without taking up width. The glyph index starts at
    // the space, so 'A' (65) is glyph 33.
    if (code < 32 || code > 126) continue;
    const cList<float>& glyph = cFontGlyphPoints[code - 32];
    const uint32_t c = colour.ToAbgr();
    for (int i = 0; i + 1 < glyph.Count(); i += 2)
      points.Add({topLeft.x + x + glyph[i], topLeft.y + y + glyph[i + 1], 0, 1, c});
    x += 8;
  }
  if (points.Count() > 0) DrawPrimitive(1, cScreenPointFormat(), points.items, points.Count(), nullptr, 0, 0);
}

void cRender::DrawTextCentered(const char* text, const cVec2& centre) {
  // Cells are 8 x 16 pixels, so two lines with at most 3 characters shift the start by 12 and 16.
  // The block is centred as a whole; shorter lines still begin at its left edge.
  const float w = static_cast<float>(cStrWidestLine(text) * 8), h = static_cast<float>(cStrLineCount(text) * 16);
  DrawText(text, cVec2(centre.x - w / 2, centre.y - h / 2));
}

// The cull test looks at the point alone, not at the extent of the text.
void cRender::DrawText3D(const char* text, const cVec3& point) {
  const cViewer* viewer = GetViewer();
  if (!viewer || viewer->IsPointCulled(point)) return;
  const cVec3 s = Projected(*viewer, point);
  DrawText(text, cVec2(s.x, s.y));
}

void cRender::DrawTextCentered3D(const char* text, const cVec3& point) {
  const cViewer* viewer = GetViewer();
  if (!viewer || viewer->IsPointCulled(point)) return;
  const cVec3 s = Projected(*viewer, point);
  DrawTextCentered(text, cVec2(s.x, s.y));
}

}  // namespace comms
