// Charts of the conformal unwrap: every cluster is cut into charts that the conformal solve lays flat with
// little stretch, each chart solved on its own.
//
// In:  the unwrap's conformal mesh with its triangles set (a polygon's fan triangles one after another, each
//      tagged with its polygon as source face, seam bits on the edges of the seam set) and smoothed; one
//      cluster number per triangle (1 and up; -1 or 0: none); the true 3D position of every mesh vertex.
// Out: the cluster numbers replaced by chart numbers 1..n (-1 and 0 kept); every chart solved, its uv scaled
//      so its uv area equals its 3D area (all charts share one texel density); the result is n.
//
// A chart is a connected set of whole polygons of one cluster: it never crosses a seam, so a cluster that
// seams cut apart gives one chart per piece. A cluster is solved as it is when it is small enough and its
// solve stays within `kChartStretchLimit` (L2 stretch against the true positions, ChartStretch.h) without a
// folded triangle. A larger one is first halved until each half is small enough to solve; a piece whose solve
// stretches past the limit or folds is halved again. Halving grows two halves from the two polygons farthest
// apart (in steps across polygon edges) at once, so both stay connected and compact. A single polygon is
// never cut. Afterwards neighbouring charts of one cluster are joined again where the two solved as one
// stay within the limit (smallest charts first), so the cuts end up fewer than the halving made them.
// Charts come out ordered by cluster, then by their first triangle.
//
// The solves are spread over the worker pool (platform::ParallelFor): the pieces of each round of halving
// at once, and the joins' pairs ahead of the joins; the charts and every uv are those of one processor.
#pragma once
#include <cstdint>
#include <vector>

#include "math/Vector3D.h"

struct LscmMesh;

// The largest L2 stretch a chart may keep (1 is none).
constexpr double kChartStretchLimit = 1.06;
// Triangles above which a piece is halved before it is solved at all.
constexpr int32_t kChartSolveTriangles = 4096;

int32_t SolveCharts(LscmMesh* mesh, std::vector<int32_t>& groups, const std::vector<Vector3D>& positions);
