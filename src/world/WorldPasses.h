// Small pieces the world's off-screen passes (shadow map, reflection map, water) share.
//
// Clip planes: the passes describe a plane in world space; effects with their own vertex code clip in clip
// space, so the plane is carried through the inverse of the pass's view x projection before it reaches the
// render system. Ground queries: the height field through ActiveTerrain (none: no ground), and the world
// rectangle the ground covers.
//
// User-interface thread only.
#pragma once
#include "math/Matrix4D.h"
#include "math/Plane.h"
#include "math/Rct.h"
#include "math/Vector3D.h"

// Sets user clip plane `index` to the world-space plane seen through viewProj (row vectors: clip = p * viewProj).
// False when the render system refuses it or viewProj has no inverse (the plane is then left as it was).
bool SetWorldClipPlane(int index, const Plane& plane, const Matrix4D& viewProj);

// Where the ray from origin along dir first crosses the ground (the terrain's heights): the search runs
// at most kGroundSearchDistance x |dir| in steps of 16 units (at most kGroundSearchSteps of them), then
// halves the last step down to 1e-6 in height. A vertical ray is marched like any other. False without a
// terrain, for a zero direction, or when no step crosses the ground (out unchanged).
inline constexpr float kGroundSearchDistance = 100000.0f;
inline constexpr int kGroundSearchSteps = 8192;
bool PickGroundRay(const Vector3D& origin, const Vector3D& dir, Vector3D& out);

// The world rectangle of the ground: the default terrain's square of 128 tiles of 512 units centred on the
// origin.
Rct GroundExtents();

// Draws the ground with its shader replaced by `shaderOverride` (-1: none) for one pass, then puts the
// override back to -1. The engine core's ITerrain answers heights and normals only so far; until it
// draws, this draws nothing.
void RenderGround(int shaderOverride);
