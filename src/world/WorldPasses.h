// Small pieces the world's off-screen passes (shadow map, reflection map, water) share.
//
// Clip planes: the passes describe a plane in world space; effects with their own vertex code clip in clip
// space, so the plane is carried through the inverse of the pass's view x projection before it reaches the
// render system. Ground queries: the height field through ActiveTerrain (none: no ground), and the world
// rectangle the ground covers.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "math/Matrix4D.h"
#include "math/Plane.h"
#include "math/Rct.h"
#include "math/Vector3D.h"

class ITerrain;

// Sets user clip plane `index` to the world-space plane seen through viewProj (row vectors: clip = p * viewProj).
// False when the render system refuses it or viewProj has no inverse (the plane is then left as it was).
bool SetWorldClipPlane(int index, const Plane& plane, const Matrix4D& viewProj);

// A managed 1 x 1 texture entered under `name` holding the one 32-bit colour `argb`: what a pass's draws
// read on a stage whose map is missing. -1 when it could not be made.
int32_t OneTexelTexture(const char* name, uint32_t argb);

// Where the segment from start to end first crosses the ground (the terrain's heights): marched in steps of
// 16 units (at most kGroundSearchSteps of them), then the last step halved down to 1e-6 in height. Any ray
// is marched, vertical ones too. False for a zero or non-finite segment or when no step crosses the ground
// (out unchanged). The terrain's own ray pick and the passes below share it.
inline constexpr int kGroundSearchSteps = 65536;
bool MarchToGround(ITerrain& ground, const Vector3D& start, const Vector3D& end, Vector3D& out);

// The ray from origin along dir against the active terrain, searched over kGroundSearchDistance x |dir|.
// False without a terrain or for a non-finite ray.
inline constexpr float kGroundSearchDistance = 100000.0f;
bool PickGroundRay(const Vector3D& origin, const Vector3D& dir, Vector3D& out);

// The world rectangle of the ground: the active terrain's extents; without a terrain (or with an empty one)
// the default terrain's square of 128 tiles of 512 units centred on the origin.
Rct GroundExtents();

// Draws the ground with its shader replaced by `shaderOverride` (-1: none) for one pass, then puts the
// override back to -1. Nothing without a terrain.
void RenderGround(int shaderOverride);
