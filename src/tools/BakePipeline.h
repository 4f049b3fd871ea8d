// The texture bake: the painted model's colour, specular value, shading normals and relief transferred onto
// the texture space of a low-poly model, on 1 to 8 worker threads.
//
// In: the painted model (GetPolyMesh(): its faces with their sample grids, positions relative to its centre
// `Origin`, scale `ViewScale`), the bake settings (BakeParams) and a low-poly model: a loaded mesh, or the
// painted model's own base polygons (`PolyCorners`). Out: up to five images per material number of the
// low-poly model, W x H = (512 << TexSizeX) x (512 << TexSizeY), texel (x, y) at y W + x, x = u W,
// y = (1 - v) H from the corners' painting coordinates U, V:
//   colour        coverage << 24 | sample colour       miss 0xff070881
//   specular      grey of the sample's specular byte    miss 0xff070881
//   tangent-space normals (blue N.n, green -+B.n, red T.n) x 127 + 128, world-space normals n x 127 + 128
//                                                       miss 0xff808080
//   displacement  N . (Ps - E), the largest float where there is none
// The bake works in scaled space: painted position p -> p ViewScale, low-poly position q ->
// (q - Origin) ViewScale. For each covered texel the line along the interpolated low-poly normal N is met
// with the painted faces that the octree lists near the segment [P - N InScanDepth, P + N OutScanDepth];
// the hit nearest to P is sampled.
//
// Threads. One round per material number (smallest to largest, unused numbers too). The image is cut into
// bands of whole rows; the round's faces are listed per band they may reach (in face order), and the workers
// (threads of the shared worker pool, platform::ParallelTask) take the bands one after another from a
// shared counter, each with a scratch of its own kept over the bake. In its band a worker first fills the
// miss values,
// then claims every texel for the largest face index that covers it (in a scratch of the band's own), then
// bakes each texel only in its claiming face. So every texel ends as a single worker's sequential pass over
// the faces would leave it (the last face, and in it the last triangle), the maps are the same bit for bit
// for any T, and no two workers write the same texel, cache line of the images or scratch. Workers read
// only the models, the settings and the octree, write only their bands, their scratch and their own
// progress, and call no user-interface, log or render function. The user-interface thread polls every
// 300 ms (napping in between, and once more when the workers are done): it takes the window's queued input
// without dispatching it (so the window stays alive; an Esc key cancels, and a quit request cancels and is
// posted again afterwards) and shows the progress. A cancel stops the workers at their next face; they are
// joined, and nothing of that round is written.
//
// Memory. The images are made once per bake, not cleared (the workers' fill is their first write, band by
// band) and in large pages where the system has them: the first touch of fresh memory is the costliest
// serial step otherwise.
//
// Texture coordinates outside [0, 1] put texels outside the image: such triangles are clipped to the image
// before they are scanned, and no texel outside it is written.
#pragma once
#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ClassEngine/DynArray.h"
#include "math/Vector3D.h"
#include "model/PolyMesh.h"
#include "model/RasterOp.h"
#include "platform/win/LargeMemory.h"

class BakeOctree;
class BezierPatch;
class BakeParams;
namespace comms {
class cMesh;
}

constexpr uint32_t kBakeMissColor = 0xff070881u;
constexpr uint32_t kBakeMissNormal = 0xff808080u;
constexpr uint32_t kBakeNoDisplacement = 0x7f7fffffu;  // bits of the largest float
constexpr uint32_t kBakePollMilliseconds = 300;

// The per-texel operation of one worker (the pipeline fills a template, each worker copies it).
class BakeRastr : public RasterOp {
 public:
  int32_t width = 0, height = 0;
  float inDepth = 0, outDepth = 0;
  uint32_t* colour = nullptr;
  uint32_t* specular = nullptr;
  uint32_t* tangentNormals = nullptr;
  uint32_t* worldNormals = nullptr;
  float* displacement = nullptr;
  // Slots 0, 1, 2: the current triangle's first, previous and current corner.
  Vector3D position[3];  // scaled space
  Vector3D tangent[3];
  Vector3D bitangent[3];
  Vector3D normal[3];
  Vector3D texel[3];  // (u W, (1 - v) H, 0)
  const BakeOctree* octree = nullptr;
  BezierPatch* patch = nullptr;
  DynArray<int32_t>* candidates = nullptr;

  PolyMesh* painted = nullptr;
  float scale = 1.0f;            // the painted model's ViewScale
  int32_t normalConvention = 0;  // 0 "NM_3DMAX" (green -B.n), 1 "NM_MAYA" (green +B.n)
  bool patchValid = false;       // the patch was built for the current face
  int32_t face = -1;             // the low-poly face being scanned
  int32_t rowBegin = 0, rowEnd = 0;  // the band being baked: only its rows are scanned and written
  int32_t* owners = nullptr;         // per texel of the band: the largest face covering it (-1: none yet)
  bool claiming = false;             // first pass over a band: claim texels only

  void PutTexel(int x, int y, float z, float w1, float w2) override;
  // Scans the triangle of slots 0, 1, 2 (clipped to the image when it reaches outside).
  void RasterizeCurrentTriangle();

 private:
  // Weights of the clipped sub-triangle's corners in the current triangle (w1, w2 of each); used while
  // `mapped` is set.
  bool mapped = false;
  float map1[3] = {0, 0, 0}, map2[3] = {0, 0, 0};
};

// The faces of one round by band: band b holds the rows b * rows .. b * rows + rows - 1 (the last band may
// be shorter) and lists, in increasing order, the faces whose texel rows may reach it (faces whose corner
// lists are not whole are left out: they are not baked).
struct BakeBands {
  int32_t rows = 1, count = 0;
  std::vector<int32_t> start;  // band b's faces: faces[start[b] .. start[b + 1])
  std::vector<int32_t> faces;
};
// Rows per band for an image of the given height: about 64 bands, 4 .. 32 rows each.
int32_t BakeBandRows(int32_t height);
// Lists the faces of `material` by band for an image of W x H texels.
void GatherBakeBands(BakeBands& out, PolyMesh& lowPoly, const PolyMesh::FaceCornerLists& faces, int32_t material,
                     int32_t width, int32_t height);

// What every worker of a round reads.
struct BakeRound {
  PolyMesh* lowPoly = nullptr;
  const BakeParams* params = nullptr;
  const BakeRastr* rastr = nullptr;  // the per-texel operation each band starts from
  int32_t material = 0;
  int32_t width = 0, height = 0;
  const PolyMesh::FaceCornerLists* faces = nullptr;  // the low-poly face-corner lists
  const std::atomic<bool>* cancel = nullptr;
  const BakeBands* bands = nullptr;
};

// name, or with several materials "<drive><folder><file>_<material name><extension>".
void BuildBakeOutputName(std::string& out, const char* name, PolyMesh& lowPoly, int32_t material,
                         int32_t materialCount);
void FillDwords(uint32_t* buffer, size_t count, uint32_t value);
void FillFloats(float* buffer, size_t count, uint32_t bits);
// The scale of the displacement image: the largest, over the interior texels, of the smallest |d| among the
// texel's eight neighbours that hold a value (so that a single spike does not set it); 0 becomes 1; then
// times 1.05.
float BakeDisplacementScale(const float* displacement, int32_t width, int32_t height);
// The platform's processor count clamped to 1 .. 8.
int32_t BakeThreadCount();

// The storage of the images: large buffers that are not cleared when made (see Memory above).
template <class T>
struct BakeAllocator {
  using value_type = T;
  BakeAllocator() = default;
  template <class U>
  BakeAllocator(const BakeAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* p = platform::AllocateLargeBuffer(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { platform::FreeLargeBuffer(p, n * sizeof(T)); }
  // Made without a value: every element is written before it is read.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const BakeAllocator<U>&) const {
    return true;
  }
};
template <class T>
using BakeImage = std::vector<T, BakeAllocator<T>>;

// One round's images as baked (before padding).
struct BakeBuffers {
  int32_t width = 0, height = 0;
  BakeImage<uint32_t> colour, specular, tangentNormals, worldNormals;
  BakeImage<float> displacement;
};

enum class BakeOutcome { Baked, Empty, Cancelled };

struct BakeRequest {
  comms::cMesh* mesh = nullptr;   // none: the painted model's base polygons
  const BakeParams* params = nullptr;
  // Colour, specular, tangent-space normals, world-space normals, displacement; empty: not made.
  std::string names[5];
  int32_t threads = 0;            // 0: BakeThreadCount()
  bool writeFiles = true;
  // Called on the user-interface thread when a round's buffers are complete.
  void (*onRound)(void* context, int32_t material, const BakeBuffers& buffers) = nullptr;
  void* context = nullptr;
};

struct BakeReport {
  BakeOutcome outcome = BakeOutcome::Empty;
  int32_t rounds = 0;                 // rounds completed
  int32_t threads = 0;
  std::vector<std::string> written;   // files written
  std::vector<std::string> failed;    // files that could not be written
  // Where the time went: wall seconds of the whole bake and of its worker passes (the rest runs on the
  // calling thread alone), and each worker's processor seconds over all rounds.
  double seconds = 0, passSeconds = 0;
  std::vector<double> workerCpuSeconds;
};

// Runs the whole bake on the user-interface thread; the painted model is not changed.
BakeReport RunTextureBake(const BakeRequest& request);
