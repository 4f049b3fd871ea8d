// MirrorTransform: the affine map that carries the four corners of a face onto the matching corners of its
// topological partner (TopoSymmetry.h). The pen mirroring and the pen-hit update build it for the face under
// the pen and map the pen's position, directions and frame through it while the symmetry mode is
// topological; the symmetry tool's overlay uses it to show where the mirrored pen lands.
//
// Positions are display positions (model positions times the model's `ViewScale`). The record is a plain
// value owned by its caller and valid only after a successful FromTopoFace / FromHitFace.
//
// The fit: with the first corners as origins, the 4 x 4 matrix M with (A_i, 1) M = (B_i, 1) for the four
// relative corners, solved in double precision. A face whose corners lie (within float precision) in one
// plane has no such unique fit; it is then mapped by two of its edges and its unit normal, which go onto
// the partner's edges and the partner's unit normal, so planar faces map exactly onto mirror-image partners
// and keep normals as normals. A face without area maps nothing (false).
#pragma once
#include <cstdint>

#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "math/Vector3D.h"

struct MirrorTransform {
  Matrix4D Matrix = Matrix4D::identity;  // for row vectors: (p - Origin, 1) Matrix + PartnerOrigin
  Vector3D Origin;                       // the face's first corner
  Vector3D PartnerOrigin;                // the partner corner that meets it

  // Builds the transform of a face of the painted model; false (record unchanged) when the face has no
  // partner, when either face is not a quad of the model, or when the face has no area. Vertices of the
  // current pen region are read where the region found them (VertexSnapshots).
  bool FromTopoFace(int32_t face);
  // FromTopoFace with the face under the pen.
  bool FromHitFace();
  // The image of a point (no perspective division).
  Vector3D Point(const Vector3D& p) const;
  // The image of direction d at point p, with d's length; a zero vector comes back unchanged.
  Vector3D Direction(const Vector3D& p, const Vector3D& d) const;
  // The rows are the images of the unit axes X, Y, Z at p (not re-orthogonalised).
  Matrix3D Frame(const Vector3D& p) const;
};

// Maps a display point on a face onto its partner, from the plain vertex positions; false under the same
// conditions as MirrorTransform::FromTopoFace. The direction is not used.
bool MirrorPenPoint(Vector3D& point, const Vector3D& direction, int32_t face);
