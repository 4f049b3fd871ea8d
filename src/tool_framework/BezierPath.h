// The curve tools' path: control point positions joined by cubic Bezier segments (Catmull-Rom tangents),
// over one path parameter t that runs from 0 at the first point to the last segment's end parameter (1 for
// the curve tools' paths). Segment i covers t from its start (the previous segment's end parameter, 0 for
// the first) to its own end parameter; its own parameter u, 0..1, maps linearly onto that range. "The path
// point at t" is segments[Locate(t).segment].Eval(Locate(t).fraction).
//
// Queries: Locate (t -> segment and fraction), ParamAt (the reverse), Tangent (dP/dt), NearestPoint (the
// location of the path point nearest a point, searching segments nearest first and pruning by their
// bounding spheres). BezierDistance is the nearest-point search on one segment, by halving it until its
// pieces are flat within a tolerance (squared distance units; the curve tools use 1e-4).
#pragma once
#include "comms/BezierSegment.h"
#include "comms/cBounds.h"
#include "comms/cList.h"
#include "math/Vector3D.h"

// One segment of a path: eighteen floats.
struct PathSegment : comms::BezierSegment {
  float end = 0;           // the path parameter at P3
  comms::cVec3 centre;     // bounding sphere of the four control points
  float radius = 0;
  float length = 0;        // arc length of the path from its start to the end of this segment
};

struct PathLocation {
  int segment = 0;
  float fraction = 0;
};

class BezierPath {
 public:
  // Builds the n - 1 segments through n points given as (x, y, z, t) records of four floats; the tangent at
  // a point is half the difference of its neighbours (at an open end the end point stands in for the
  // missing one). Fewer than two points give an empty path.
  void Build(const float* xyzt, int n, bool closed);
  // Cumulative arc lengths, bounding spheres and the bounds, after the control points or end parameters
  // changed. Nothing for an empty path.
  void UpdateLengths();

  // The first segment whose end parameter is not less than t (the last when none is), and the fraction
  // (t - start) / (end - start) clamped to 0..1; (0, 0) for an empty path.
  PathLocation Locate(float t) const;
  void SegmentRange(int i, float& start, float& end) const;
  float ParamAt(const PathLocation& location) const;
  // The derivative of the path with respect to t at a segment's fraction. A segment of no parameter span
  // answers its derivative with respect to its own parameter.
  Vector3D Tangent(int segment, float fraction) const;
  // The location of the path point nearest the point; (0, 0) for an empty path.
  PathLocation NearestPoint(const Vector3D& point, float tolerance) const;

  int SegmentCount() const { return segments.Count(); }

  comms::cList<PathSegment> segments{32};
  comms::cBounds bounds;
  int closed = 0;
};

// The parameter (0..1) of the point of the segment nearest q; its squared distance goes to distance2 when
// given.
float BezierDistance(const comms::BezierSegment& segment, const comms::cVec3& q, float tolerance,
                     float* distance2 = nullptr);
