// Projective mapping between the unit square and a screen quadrilateral (row vectors: (x, y, 1) times the
// matrix, then divided by the third component).
#pragma once
#include "math/Matrix3D.h"
#include "math/Vector2D.h"

// The projective matrix that sends the unit square's (0, 0), (1, 0), (1, 1), (0, 1) to corners 0, 1, 2, 3
// (affine when the corners form a parallelogram within 1e-6), inverted in place: the answer maps the quad
// onto the unit square. When the quad has no area the matrix cannot be inverted and is answered as built;
// `invertible` (when given) tells which happened.
Matrix3D QuadToUnitSquareMatrix(const Vector2D corners[4], bool* invertible = nullptr);

// The projective matrix from the unit square onto the quad (not inverted).
Matrix3D UnitSquareToQuadMatrix(const Vector2D corners[4]);

// (p.x, p.y, 1) times m, divided by the third component (the point unchanged when that is 0).
Vector2D MapPoint2D(const Matrix3D& m, const Vector2D& p);
