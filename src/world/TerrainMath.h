// Small stateless helpers of the terrain and of the code that walks its meshes: single-precision math,
// clamps, powers and logarithms of two, the grid patch builder, the texture-coordinate projector and a
// substring search.
//
// BuildGridPatch fills a Vertex2t TriangleList of cols x rows cells over a rectangle at z 0: vertices row by
// row (rows outer, columns inner) with texture set 0 running 0..1 over the rectangle, two triangles per cell
// (with `alternate` the diagonals form a checkerboard). A grid that cannot be held by the mesh's 16-bit
// vertex count (more than 65535 vertices) or has no cell is refused and leaves the mesh untouched.
#pragma once
#include <cstdint>

class Primitive;
class Matrix4D;
class Rct;

float AbsF(float x);
float CosF(float x);
float SinF(float x);
float SqrtF(float x);
// 3.4028235e38, the largest finite float.
float FloatMaxValue();
float DegToRad(float degrees);
// v below lo becomes lo, else v above hi becomes hi; true when v changed.
bool ClampF(float* v, const float* lo, const float* hi);
bool ClampInt(int* v, const int* lo, const int* hi);
// The pointer to the smaller value; a on a tie.
const int* MinIntRef(const int* a, const int* b);
// 2^n for n > 0, 1 for n <= 0.
int Pow2(int n);
// floor(log2 n) for n >= 1; 0 for n <= 1.
int Log2Int(int n);

bool BuildGridPatch(Primitive& mesh, const Rct& rect, int cols, int rows, bool alternate);
// Texture set 0 of every vertex := (q.x / su, q.y / sv) with q the position carried by m.
void ProjectTexCoords(Primitive& mesh, const Matrix4D& m, float su, float sv);
// The first occurrence of pattern in text, or null.
const char* FindSubstring(const char* text, const char* pattern);
