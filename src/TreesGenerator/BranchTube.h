// The closed, textured tube of one branch: one ring of vertices per key of the branch (after Build), the
// rings joined by triangles, the last ring (radius 0) closing the tip.
//
// Vertex (format 20, 14 floats): position, unit radial normal (both through the placement), u and v, the
// side vector (normal x axis tangent) and the axis tangent T (unnormalised except on the last ring).
// Rings have S = sides sides; a root branch at fine detail (LOD < 2, Depth 0) has 4S sides in ring 0 and 2S
// in ring 1, so that its flared base keeps a smooth outline. Ring k vertex n repeats vertex 0 with u at
// uRepeat. v grows along the branch by uRepeat * W * s / (2 pi H r) per segment of length s (W x H the
// texture), so that a texel keeps its aspect; a ring of radius 0 before the tip leaves v unchanged.
//
// The mesh is created with twice the counted room (TubeVertexCount, TubeIndexCount); the count includes the
// denser first rings whenever they are used, also for fewer than 6 sides.
#pragma once
#include <cstdint>

#include "math/Matrix4D.h"
#include "math/Primitive.h"

class ParametricBranchWithStartAngle;

// Fills the mesh and sets the branch's TubeSides to sides. Shader "tr", stage-0 texture `texture`.
void BuildTubeMesh(ParametricBranchWithStartAngle& branch, Primitive& mesh, const Matrix4D& placement, int32_t sides,
                   int32_t uRepeat, int32_t texture);
// Whether the branch's tube has the denser first rings.
bool UsesDenseRootRings(const ParametricBranchWithStartAngle& branch);
int32_t TubeVertexCount(const ParametricBranchWithStartAngle& branch);
int32_t TubeIndexCount(const ParametricBranchWithStartAngle& branch);

// Diagnostic: rebuilds the test tube of a fixed branch for the time `ms` (its start curve swinging with the
// clock) into `mesh`; the tube tests and a debug view call it.
void BuildPreviewTube(Primitive& mesh, uint32_t ms);
