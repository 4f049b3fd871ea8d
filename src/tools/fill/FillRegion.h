// Region growing of the fill: from one seed sample, breadth-first over the texel grids of the painted
// model's faces (crossing face borders where the model's grid lookup leads), taking every sample whose
// colour lies within `ColorDiffLimit` of the seed's and whose mask value leaves room.
//
// In: the model, a seed face and its grid position; `ColorDiffLimit` and `FillWithFreeze` (FillSettings.h).
// Out: `FillRegion` (seed first, weight 1), `ChangedFaces` (faces whose samples were examined, the seed's
// among them) and `RefreshFaces` (those and the faces up to two edge steps around them).
// Assumed: mask values lie in 0..1 at rest. The walk only reads the samples (a visited set of its own keeps
// a sample from being taken twice).
//
// Never entered: hidden faces and faces without a sample array (the model's lookup answers a shared
// default sample there, which is not a texel of any face). Samples with mask value 1 or more are never
// taken. Past 200,000 taken samples the user is asked once ("QUEST_LONG_FILL", Yes/No); No ends the walk.
// A walk stops at 6,000,000 samples. User-interface thread only.
#pragma once
#include <cstdint>

#include "comms/cList.h"
#include "ClassEngine/DynArray.h"
#include "math/Vector3D.h"

class PolyMesh;
struct SurfaceSample;

struct FillRegionEntry {
  int32_t Face;
  uint16_t X, Y;
  float Weight;
};

// The result of the last walk, in the order samples were taken; kept until the next walk (which reuses the
// buffer).
extern DynArray<FillRegionEntry, 15> FillRegion;
// Bit sets of face indices (bit f of word f / 32).
extern comms::cList<int32_t> ChangedFaces;
extern comms::cList<int32_t> RefreshFaces;
// The seed's colour: red, green, blue, alpha, each 0..255.
extern float FillSeedColor[4];

// Taken samples beyond which the user is asked whether to go on, and the count at which a walk stops.
constexpr int32_t kLongFillSamples = 200000;
constexpr int32_t kMaxFillSamples = 6000000;

class ExpandSurface {
 public:
  virtual ~ExpandSurface() = default;
  // Acceptance weight 0..1 of a sample whose freeze value is `freeze` (the seed argument is not used): falls
  // to 0 as the colour distance to FillSeedColor reaches ColorDiffLimit, and as the mask value nears 0.7
  // (0.9 with FillWithFreeze).
  virtual float Weight(const SurfaceSample* seed, const SurfaceSample* sample, float freeze);
  // Grows the region from grid position (x, y) of `face`. True when the walk ended by itself (also with an
  // empty region when the seed is no real sample); false when the user declined to go on.
  bool Expand(PolyMesh& model, int32_t face, int32_t x, int32_t y);
};

// The grid position of `face` whose sample lies nearest to `worldPoint` (world units, as the cursor hit
// gives it): the texel under the cursor. False when the face has no samples.
bool FindFillSeed(PolyMesh& model, int32_t face, const Vector3D& worldPoint, int32_t& x, int32_t& y);
