// Parametric surfaces of revolution as a regular grid: a cone frustum around z and a patch of a sphere
// (with the whole sphere and the upper hemisphere as ready-made cases).
//
// The generators own no memory. A caller asks for the counts first (mode 1: vertices, (cols + 1) x
// (rows + 1); mode 2: triangles, 2 x cols x rows), allocates, then generates with any other mode, which
// hands every vertex (ring by ring, index i x (cols + 1) + j) and then every triangle to the callbacks and
// answers 1. A ring's first and last vertex lie at the same place (the seam is duplicated with different
// texture coordinates).
//
// Rows, cols and the cone's height must be positive: otherwise every mode answers 0 and calls nothing
// (the grid steps would divide by zero).
#pragma once

using SurfaceVertexCallback = void (*)(float x, float y, float z, float u, float v);
using SurfaceTriangleCallback = void (*)(int a, int b, int c);

enum : int { SURFACE_COUNT_VERTICES = 1, SURFACE_COUNT_TRIANGLES = 2, SURFACE_GENERATE = 0 };

// A cone frustum from z = 0 (radius baseRadius) to z = height (radius topRadius); v runs from 1 at the
// base to 0 at the top, u from 0 to 1 around.
int GenerateParamSurface(int rows, int cols, float height, float topRadius, float baseRadius,
                         SurfaceVertexCallback vertex, SurfaceTriangleCallback triangle, int mode);
// A patch of a sphere around the origin: latitude from latStart (ring 0) to latEnd, longitude steps of
// (lonEnd - lonStart) / cols starting at 0. Texture coordinates project the sphere along z onto the unit
// square, turned by uPhase and widened or narrowed by vPhase.
int GenerateSpherePatch(int rows, int cols, float radius, float lonStart, float lonEnd, float latEnd,
                        float latStart, SurfaceVertexCallback vertex, SurfaceTriangleCallback triangle,
                        int mode, float uPhase, float vPhase);
// From the pole at z = -radius to the pole at z = +radius.
int GenerateSphere(int rows, int cols, float radius, SurfaceVertexCallback vertex,
                   SurfaceTriangleCallback triangle, int mode, float uPhase, float vPhase);
// From the equator to the pole at z = +radius.
int GenerateHemisphere(int rows, int cols, float radius, SurfaceVertexCallback vertex,
                       SurfaceTriangleCallback triangle, int mode, float uPhase, float vPhase);
