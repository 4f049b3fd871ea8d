/*
 * Draws the axes at once through DrawLine, while the grid lines gather in one vertex list that
 * goes out in a single DrawPrimitive call at the end. The lines are built in the XZ plane, and
 * angle mode 1 turns the finished list into the XY plane before it is drawn. Without a current
 * renderer or viewer nothing is drawn.
 */
#include "comms/cGrid.h"

#include <utility>

#include "comms/cList.h"
#include "comms/cRender.h"
#include "comms/cVertexLayout.h"
#include "comms/cViewer.h"

namespace comms {

namespace {

// The four segments at distance v from the centre lines, as vertex pairs.
void AddLines(cList<cColorVertex>& out, float S, float v, uint32_t c) {
  const cColorVertex pairs[8] = {{-S, 0, v, c}, {S, 0, v, c},  {-S, 0, -v, c}, {S, 0, -v, c},
                                 {v, 0, -S, c}, {v, 0, S, c},  {-v, 0, -S, c}, {-v, 0, S, c}};
  for (const cColorVertex& p : pairs) out.Add(p);
}

}  // namespace

cGrid::cGrid() { name = "Grid"; }

void cGrid::Render() {
  cRender* render = cCurrentRender;
  cViewer* viewer = render ? render->GetViewer() : nullptr;
  if (!viewer) return;
  const int mode = viewer->angleMode;
  const float S = size, H = height, M = majorStep;
  const int n = subdivisions;
  cList<cColorVertex> vertices;
  const uint32_t minor = cColorGrey.ToAbgr(), major = cColorDarkGrey.ToAbgr();
  // A single subdivision would only repeat the major lines, and M > 0 keeps the step s above zero
  // for the division below.
  if (showMinor && n > 1 && M > 0) {
    // With the default values s is 5 / 5 = 1 and count is 20; i = 5, 10, 15 and 20 are skipped
    // because major lines belong there.
    const float s = M / static_cast<float>(n);
    const int count = static_cast<int>(S / s);
    for (int i = 1; i <= count; ++i)
      if (i % n != 0) AddLines(vertices, S, static_cast<float>(i) * s, minor);
  }
  if (showAxes) {
    render->DrawLine(cVec3Zero, cVec3(-S, 0, 0), cColorBlack, 2);
    render->DrawLine(cVec3Zero, mode == 0 ? cVec3(0, 0, -S) : cVec3(0, -S, 0), cColorBlack, 2);
    render->DrawLine(cVec3Zero, cVec3(S, 0, 0), cColorRed, 2);
    if (mode == 0) {
      render->DrawLine(cVec3Zero, cVec3(0, H, 0), cColorGreen, 2);
      render->DrawLine(cVec3Zero, cVec3(0, 0, S), cColorBlue, 2);
    } else {
      render->DrawLine(cVec3Zero, cVec3(0, 0, H), cColorBlue, 2);
      render->DrawLine(cVec3Zero, cVec3(0, S, 0), cColorGreen, 2);
    }
  }
  if (showMajor && M > 0)
    for (int j = 1; static_cast<float>(j) <= S / M; ++j) AddLines(vertices, S, static_cast<float>(j) * M, major);
  // The swap takes (S, 0, v) to (S, v, 0).
  if (mode == 1)
    for (cColorVertex& v : vertices) std::swap(v.y, v.z);
  if (vertices.Count() > 0) {
    render->DrawPrimitive(2, cColorVertexFormat(), vertices.items, vertices.Count(), nullptr, 0, 0);
    vertices.Free();
  }
}

}  // namespace comms
