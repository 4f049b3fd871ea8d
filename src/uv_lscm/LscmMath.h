// Vector, matrix, quaternion and colour functions of the conformal unwrapper, on plain float arrays.
//
// A 3D vector is three floats, a 2D vector two, a quaternion four (w, x, y, z), a 3x3 or 4x4 matrix nine or
// sixteen floats row after row. Points are row vectors: v' = v x M, the fourth row of a 4x4 matrix holding
// the translation. Single precision unless stated. The output may be one of the inputs wherever every input
// is read before the output is written (the matrix products copy their inputs first).
#pragma once
#include <cstdint>

// --- used by the solve ---------------------------------------------------------------------------------
// Divides v by its length and returns the length; a squared length at most 1e-35 gives (0, 0, 0) and 0.
float V3Normalise(float v[3]);
void V3Cross(float out[3], const float a[3], const float b[3]);
float V3Dot(const float a[3], const float b[3]);  // summed in extended precision
void V3Copy(float out[3], const float a[3]);
float V3Distance(const float a[3], const float b[3]);
void V3Add(float out[3], const float a[3], const float b[3]);
void V3Sub(float out[3], const float a[3], const float b[3]);
void V3Scale(float v[3], float s);
float V2Distance(const float a[2], const float b[2]);
void V2Scale(float v[2], float s);
void V2Add(float out[2], const float a[2], const float b[2]);

// --- scalars and vectors -------------------------------------------------------------------------------
float AcosClamped(float x);  // x <= -1: 3.1415927; x >= 1: 0
float SqrtPositive(float x);  // 0 unless x > 0
void V3Project(float out[3], const float a[3], const float b[3]);
int32_t V3DistanceInt(const float a[3], const float b[3]);  // rounded down
void V3Mid(float out[3], const float a[3], const float b[3]);
void V3Centroid3(float out[3], const float a[3], const float b[3], const float c[3]);
void V3Centroid4(float out[3], const float a[3], const float b[3], const float c[3], const float d[3]);
int32_t V3NearEqual(const float a[3], const float b[3], float eps);
int32_t V3NearEqualAlt(const float a[3], const float b[3], float eps);
void V3MinMax(float min[3], float max[3], const float p[3]);
float CubeRootSigned(float x);
double CubeRootSignedDouble(double x);

// --- 3x3 and 4x4 matrices ------------------------------------------------------------------------------
void M3Transpose(float m[9]);
void M4Transpose(float m[16]);
int32_t M4InvertGauss(float out[16], const float m[16]);  // 0 when a pivot is exactly 0
float Det2(float a, float b, float c, float d);
float Det3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2, float c3);
float M4Determinant(const float m[16]);
void M4Adjoint(float out[16], const float m[16]);
// Adjoint divided by the determinant. A determinant below 1e-8 in size leaves the adjoint in out and
// returns 0 (1 otherwise), so callers can tell a singular matrix from an inverse.
int32_t M4InvertAdjoint(float out[16], const float m[16]);
// Adjoint times 1 / determinant, a determinant of 0 counting as 1 (then 0 is returned, else 1).
int32_t M3Invert(float out[9], const float m[9]);
void M3Adjoint(float out[9], const float m[9]);
void M4Multiply(float out[16], const float a[16], const float b[16]);  // a x b
void M3Multiply(float out[9], const float a[9], const float b[9]);  // b x a
void M4M3MultiplyUpper(float out[16], const float m3[9], const float m4[16]);
void M3M4MultiplyUpper(float out[9], const float m3[9], const float m4[16]);
void M4M3MultiplyUpperRev(float out[16], const float m4[16], const float m3[9]);
void M4Copy(float out[16], const float m[16]);
void M3Copy(float out[9], const float m[9]);
void M4Swap(float a[16], float b[16]);
void M3FromM4(float out[9], const float m[16]);
void M4FromM3(float out[16], const float m[9]);
// Product of up to eight matrices; the chain ends at the first null one.
void M3MultiplyChain(float out[9], const float* m1, const float* m2, const float* m3 = nullptr,
                     const float* m4 = nullptr, const float* m5 = nullptr, const float* m6 = nullptr,
                     const float* m7 = nullptr, const float* m8 = nullptr);
void M4MultiplyChain(float out[16], const float* m1, const float* m2, const float* m3 = nullptr,
                     const float* m4 = nullptr, const float* m5 = nullptr, const float* m6 = nullptr,
                     const float* m7 = nullptr, const float* m8 = nullptr);
void M4Zero(float m[16]);
void M3Zero(float m[9]);
void M4Identity(float m[16]);
void M3Identity(float m[9]);
void M4TransformPoint(const float m[16], float v[3]);
void M4TransformPointTo(float out[3], const float m[16], const float v[3]);
void M4TransformIntPoint(const float m[16], int32_t v[3]);
void M4TransformVector(const float m[16], float v[3]);
void M4TransformVec4(const float m[16], float v[4]);
void M3TransformVector(const float m[9], float v[3]);
void M3TransformIntVector(const float m[9], int32_t v[3]);
void M3TransformVectorDouble(const float m[9], double v[3]);
void M3TransposeTransform(const float m[9], float v[3]);
void M3ScaleAll(float m[9], float s);
void M4ScaleFirst12(float m[16], float s);
void M4ScaleUpper3(float m[16], float s);
void M3SkewFromVector(float out[9], const float v[3]);
void M3NormaliseRows(float m[9]);
void M4NormaliseRows(float m[16]);
void PrintV3(const char* label, const float v[3]);
void PrintM3(const char* label, const float m[9]);
void PrintM4(const char* label, const float m[16]);

// --- views and projections -----------------------------------------------------------------------------
void M4Ortho(float m[16], float left, float right, float bottom, float top, float nearZ, float farZ);
void M4Frustum(float m[16], float left, float right, float bottom, float top, float nearZ, float farZ);
void M4Translate(float m[16], float x, float y, float z);
void M4MultiplyInPlace(const float a[16], float b[16]);  // b = a x b
void M4Rotate(float m[16], char axis, float angle);
void M4PolarView(float m[16], float distance, float azimuth, float incidence, float twist);
void M4LookAt(float m[16], const float eye[3], const float target[3], float twist);

// --- quaternions ---------------------------------------------------------------------------------------
void QuatMultiply(float out[4], const float a[4], const float b[4]);
void QuatMultiplyNegW(float out[4], const float a[4], float b[4]);
void QuatToM3(float out[9], const float q[4]);
void QuatToM4(float out[16], const float q[4]);
void M3ToQuat(float q[4], const float m[9]);
void M3ToQuatTwist(float q[4], const float m[9]);
void M4ToQuat(float q[4], const float m[16]);
void QuatSetDefault(float q[4]);
void QuatNormalise(float q[4]);
// Quaternion pointing axis `axis` (0-2 x, y, z; 3-5 negated) along `dir`, keeping `up` (0-2) up. The result
// lives in one static quaternion per thread.
float* V3ToQuat(const float dir[3], int32_t axis, int32_t up);
void M3FromTrackAxis(float out[9], const float dir[3], int32_t axis);
void M3FromTrackAxisNeg(float out[9], const float dir[3], int32_t axis);
void QuatInterpolateNear(float out[4], const float a[4], const float b[4], float t);
void QuatSlerp(float out[4], const float a[4], const float b[4], float t);
void QuatAddScaled(float out[4], const float a[4], const float b[4], float t);
void EulerToM4(const float euler[3], float m[16]);
void EulerToM3(const float euler[3], float m[9]);
void M3ToEuler(const float m[9], float euler[3]);
void M3ToEulerAlt(const float m[9], float euler[3]);
void QuatToEuler(const float q[4], float euler[3]);
void EulerToQuat(const float euler[3], float q[4]);
void AxisAngleToM3(const float axis[3], float angle, float m[9]);
void AxisAngleToQuat(float q[4], const float axis[3], float angle);
void EulerRotate(float euler[3], char axis, float angle);
void SizeToM3(const float size[3], float m[9]);
void M3ToSize(const float m[9], float size[3]);
void M4ToSize(const float m[16], float size[3]);
void TriToQuat(float q[4], const float a[3], const float b[3], const float c[3]);

// --- triangles and areas -------------------------------------------------------------------------------
float NormalTriShort(float out[3], const int16_t a[3], const int16_t b[3], const int16_t c[3]);
float NormalTriInt(float out[3], const int32_t a[3], const int32_t b[3], const int32_t c[3]);
float NormalTri(float out[3], const float a[3], const float b[3], const float c[3]);
float NormalQuad(float out[3], const float a[3], const float b[3], const float c[3], const float d[3]);
float DistPointLine2D(const float p[2], const float a[2], const float b[2]);
float DistPointSegment2D(const float p[2], const float a[2], const float b[2]);
float TriArea2D(const float a[2], const float b[2], const float c[2]);
float TriArea3D(const float a[3], const float b[3], const float c[3]);
float QuadArea3D(const float a[3], const float b[3], const float c[3], const float d[3]);
float PolygonArea3D(int32_t n, const float (*points)[3], const float normal[3]);
// Crossing tests of two 2D segments: -1 parallel, 0 apart, 1 meeting at an end point, 2 crossing.
int32_t SegmentsCrossShort(const int16_t a1[2], const int16_t a2[2], const int16_t b1[2], const int16_t b2[2]);
int32_t SegmentsCross2D(const float a1[2], const float a2[2], const float b1[2], const float b2[2]);

// --- colours -------------------------------------------------------------------------------------------
void ClampRgb16(int16_t c[3]);
void HsvToRgb(float h, float s, float v, float* r, float* g, float* b);
void RgbToHsv(float r, float g, float b, float* h, float* s, float* v);
uint32_t HsvToRgbPacked(float h, float s, float v);
uint32_t RgbToPacked(float r, float g, float b);
void PackedToRgb(uint32_t packed, float* r, float* g, float* b);
