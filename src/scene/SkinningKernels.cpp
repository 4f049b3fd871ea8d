/*
 * Blends vertices of a mesh, each tied to one to four bones, into 32-byte vertices of position,
 * normal and texture coordinates. Each influence count has a plain C++ kernel and, on x86 builds,
 * an SSE kernel that falls back to the plain one for unaligned buffers. A table shared by all
 * callers holds the kernels in use; it starts on the plain ones, and SelectSkinningKernels
 * switches it to SSE when the processor has it. Kernels do not check bone indices, so the caller
 * must make sure that each one lies inside the palette.
 */
#include "scene/SkinningKernels.h"

#include <cstring>

#include "engine_base/AppConfig.h"
#include "math/VertexFormat.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define MORVANE_SSE_SKINNING 1
#endif

namespace {

// Field offsets of the weighted source layouts.
struct SourceLayout {
  int32_t stride;
  int32_t indices;  // first bone index
  int32_t weights;  // first stored weight
  int32_t uv;
};

// Indexed by influence count, with a zero row for 0. Position and normal fill bytes 0 to 23, then
// come N indices, N - 1 weights and the coordinates. For N = 3: indices at 24, weights at 24 + 12
// = 36, uv at 36 + 8 = 44, stride 52.
constexpr SourceLayout kLayouts[5] = {
    {0, 0, 0, 0}, {36, 24, 28, 28}, {44, 24, 32, 36}, {52, 24, 36, 44}, {60, 24, 40, 52}};

template <int N>
void ScalarKernel(const void* source, void* destination, int32_t count, const Matrix4D* palette) {
  const SourceLayout& l = kLayouts[N];
  const unsigned char* s = static_cast<const unsigned char*>(source);
  unsigned char* d = static_cast<unsigned char*>(destination);
  for (int32_t v = 0; v < count; ++v, s += l.stride, d += 32) {
    int32_t idx[4];
    float w[3];
    std::memcpy(idx, s + l.indices, sizeof(int32_t) * N);
    // The last weight is not stored but is 1 minus the others, so the weights always add up to
    // one; a single influence stores none.
    if (N > 1) std::memcpy(w, s + l.weights, sizeof(float) * (N - 1));
    Matrix4D m;
    if constexpr (N == 1) {
      m = palette[idx[0]];
    } else if constexpr (N == 2) {
      m.Blend2(palette[idx[0]], w[0], palette[idx[1]], 1.0f - w[0]);
    } else if constexpr (N == 3) {
      m.Blend3(palette[idx[0]], w[0], palette[idx[1]], w[1], palette[idx[2]], 1.0f - w[0] - w[1]);
    } else {
      m.Blend4(palette[idx[0]], w[0], palette[idx[1]], w[1], palette[idx[2]], w[2], palette[idx[3]],
               1.0f - w[0] - w[1] - w[2]);
    }
    Vector3D p, n;
    std::memcpy(&p, s, 12);
    std::memcpy(&n, s + 12, 12);
    m.transformPt(p);
    m.transformVec(n);
    std::memcpy(d, &p, 12);
    std::memcpy(d + 12, &n, 12);
    std::memcpy(d + 24, s + l.uv, 8);
  }
}

#ifdef MORVANE_SSE_SKINNING
// Aligned loads and streaming stores fault on addresses that are not multiples of 16, hence the
// test of both pointers. The source may have any alignment, as it is read by memcpy or unaligned
// loads.
template <int N>
void SSEKernel(const void* source, void* destination, int32_t count, const Matrix4D* palette) {
  if ((reinterpret_cast<uintptr_t>(destination) | reinterpret_cast<uintptr_t>(palette)) & 15) {
    ScalarKernel<N>(source, destination, count, palette);
    return;
  }
  const SourceLayout& l = kLayouts[N];
  const unsigned char* s = static_cast<const unsigned char*>(source);
  float* d = static_cast<float*>(destination);
  for (int32_t v = 0; v < count; ++v, s += l.stride, d += 8) {
    int32_t idx[4];
    std::memcpy(idx, s + l.indices, sizeof(int32_t) * N);
    // The palette rows of the vertex two places ahead, fetched without polluting the cache.
    if (v + 2 < count) {
      const unsigned char* ahead = s + 2 * l.stride + l.indices;
      for (int k = 0; k < N; ++k) {
        int32_t j;
        std::memcpy(&j, ahead + 4 * k, 4);
        _mm_prefetch(reinterpret_cast<const char*>(palette + j), _MM_HINT_NTA);
      }
    }
    // Starting from the last bone saves computing its weight. With stored weights 0.5 and 0.3, the
    // loop leaves 0.5 of the first bone, 0.3 of the second and 0.2 of the last.
    const float* last = palette[idx[N - 1]].getBuf();
    __m128 r0 = _mm_load_ps(last), r1 = _mm_load_ps(last + 4), r2 = _mm_load_ps(last + 8),
           r3 = _mm_load_ps(last + 12);
    for (int k = 0; k < N - 1; ++k) {
      float wk;
      std::memcpy(&wk, s + l.weights + 4 * k, 4);
      const __m128 w = _mm_set1_ps(wk);
      const float* b = palette[idx[k]].getBuf();
      // last + w * (bone - last): the rows of the weighted sum with the implicit last weight.
      const __m128 d0 = _mm_sub_ps(_mm_load_ps(b), _mm_load_ps(last));
      const __m128 d1 = _mm_sub_ps(_mm_load_ps(b + 4), _mm_load_ps(last + 4));
      const __m128 d2 = _mm_sub_ps(_mm_load_ps(b + 8), _mm_load_ps(last + 8));
      const __m128 d3 = _mm_sub_ps(_mm_load_ps(b + 12), _mm_load_ps(last + 12));
      r0 = _mm_add_ps(r0, _mm_mul_ps(w, d0));
      r1 = _mm_add_ps(r1, _mm_mul_ps(w, d1));
      r2 = _mm_add_ps(r2, _mm_mul_ps(w, d2));
      r3 = _mm_add_ps(r3, _mm_mul_ps(w, d3));
    }
    float in[6];
    std::memcpy(in, s, 24);
    // The normal leaves out r3, the translation row, and is not brought back to unit length.
    const __m128 n = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(in[3]), r0), _mm_mul_ps(_mm_set1_ps(in[4]), r1)),
                                _mm_mul_ps(_mm_set1_ps(in[5]), r2));
    const __m128 p = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(in[0]), r0), _mm_mul_ps(_mm_set1_ps(in[1]), r1)),
                   _mm_mul_ps(_mm_set1_ps(in[2]), r2)),
        r3);
    // Loads just 8 bytes, because the coordinates end the vertex and a full load would run past
    // the last one.
    const __m128 uv = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(s + l.uv));
    const __m128 pzNx = _mm_shuffle_ps(p, n, _MM_SHUFFLE(0, 0, 2, 2));        // pz, pz, nx, nx
    const __m128 first = _mm_shuffle_ps(p, pzNx, _MM_SHUFFLE(2, 0, 1, 0));    // px, py, pz, nx
    const __m128 second = _mm_shuffle_ps(n, uv, _MM_SHUFFLE(1, 0, 2, 1));     // ny, nz, u, v
    _mm_stream_ps(d, first);
    _mm_stream_ps(d + 4, second);
  }
  // Streaming stores are weakly ordered; the fence makes them visible before any store that
  // follows.
  _mm_sfence();
}
#endif

constexpr SkinningKernel kScalar[4] = {ScalarKernel<1>, ScalarKernel<2>, ScalarKernel<3>, ScalarKernel<4>};
#ifdef MORVANE_SSE_SKINNING
constexpr SkinningKernel kSSE[4] = {SSEKernel<1>, SSEKernel<2>, SSEKernel<3>, SSEKernel<4>};
#endif

SkinningKernel g_kernels[4] = {kScalar[0], kScalar[1], kScalar[2], kScalar[3]};
int32_t g_mode = 0;

}  // namespace

int32_t SkinSourceStride(int32_t influences) {
  return influences >= 1 && influences <= 4 ? kLayouts[influences].stride : 0;
}

// An unavailable mode returns false and leaves the table and g_mode as they were. Mode 1 does not
// ask the processor; SelectSkinningKernels does that first.
bool ForceSkinningKernels(int32_t mode) {
  if (mode == 0) {
    for (int i = 0; i < 4; ++i) g_kernels[i] = kScalar[i];
    g_mode = 0;
    return true;
  }
#ifdef MORVANE_SSE_SKINNING
  if (mode == 1) {
    for (int i = 0; i < 4; ++i) g_kernels[i] = kSSE[i];
    g_mode = 1;
    return true;
  }
#endif
  return false;
}

void SelectSkinningKernels() {
  if (!(CpuHasSSE() && ForceSkinningKernels(1))) ForceSkinningKernels(0);
}

int32_t GetSkinningMode() { return g_mode; }

SkinningKernel GetSkinningKernel(int32_t influences) {
  return influences >= 1 && influences <= 4 ? g_kernels[influences - 1] : nullptr;
}

SkinningKernel GetScalarSkinningKernel(int32_t influences) {
  return influences >= 1 && influences <= 4 ? kScalar[influences - 1] : nullptr;
}

SkinningKernel GetSSESkinningKernel(int32_t influences) {
#ifdef MORVANE_SSE_SKINNING
  return influences >= 1 && influences <= 4 ? kSSE[influences - 1] : nullptr;
#else
  (void)influences;
  return nullptr;
#endif
}

Matrix4D* AlignedAlloc(int32_t n, uint32_t alignment) {
  // The product is checked in 64 bits, so the 32-bit multiplication below cannot wrap round to a
  // small block.
  if (n < 0 || uint64_t(n) * sizeof(Matrix4D) > 0xFFFFFF00ull) return nullptr;
  return static_cast<Matrix4D*>(AlignedMalloc(unsigned(n) * unsigned(sizeof(Matrix4D)), alignment));
}
