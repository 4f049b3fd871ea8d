// The processor side of skinning: one vertex-blend kernel per count of bone influences (1 to 4), each
// turning weighted vertices into drawn vertices through a palette of bone matrices, in a plain form and an
// SSE form. The render system's start selects the form once (SelectSkinningKernels, installed as its start
// hook by InstallSceneLibrary); until then the plain kernels are in the table.
//
// Source vertices (little-endian, packed): position (3 floats), normal (3 floats), n bone indices (int32),
// n - 1 weights (floats; the last weight is one minus their sum), u, v — 36, 44, 52 and 60 bytes for 1 to 4
// influences. Destination vertices: position, normal, u, v (32 bytes). The palette is indexed by the bone
// indices, which the caller has checked against its size. Positions are transformed as points, normals as
// directions and not renormalised; u and v are copied.
//
// The SSE kernels read the palette rows with aligned loads and write the destination with non-temporal
// stores, so both must be 16-byte aligned (skins allocate both 32-byte aligned); a call with either
// misaligned runs the plain kernel instead. A kernel is never called with no vertices.
//
// User-interface thread only (the table is process-wide).
#pragma once
#include <cstdint>

#include "math/Matrix4D.h"

using SkinningKernel = void (*)(const void* source, void* destination, int32_t count, const Matrix4D* palette);

// Source stride of a kernel for 1..4 influences; 0 outside.
int32_t SkinSourceStride(int32_t influences);

// Mode 1 and the SSE kernels when the processor reports SSE (and this build has them), else mode 0 and the
// plain kernels.
void SelectSkinningKernels();
// Test switch: forces mode 0 (plain) or 1 (SSE). False, and nothing changed, for 1 when the SSE kernels are
// not in this build, or for any other mode.
bool ForceSkinningKernels(int32_t mode);
// The selected mode: 0 plain, 1 SSE.
int32_t GetSkinningMode();
// The selected kernel for 1..4 influences; null outside.
SkinningKernel GetSkinningKernel(int32_t influences);
// The kernels of one form, whatever is selected (null for a form not in this build).
SkinningKernel GetScalarSkinningKernel(int32_t influences);
SkinningKernel GetSSESkinningKernel(int32_t influences);

// Palette memory: n matrices at an address that is a multiple of `alignment` (a power of two; below 4 it
// counts as 4). Null when the alignment is not a power of two or the size overflows. Released with
// AlignedFree (math/VertexFormat.h), which ignores null.
Matrix4D* AlignedAlloc(int32_t n, uint32_t alignment);
