// The noise tables of the fill patterns (see FillNoise.h). The draw order of the random numbers is part of
// the tables' definition: seeded tests compare entries, so loops keep the order noted at each one.
#include "tools/fill/FillNoise.h"

#include <cmath>
#include <cstring>
#include <new>

#include "app_options/EdgeFill.h"
#include "math/Random.h"
#include "model/PolyMesh.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"

FractalVolume FillNoiseVolume;

namespace {

// Close packing: layer spacing and the row factor, in single precision as the lattice is defined.
const float K1 = std::sqrt(2.0f / 3.0f);
const float K2 = std::sqrt(3.0f);

float Frac(float a) { return a - std::floor(a); }

int32_t Wrap(int32_t i, int32_t n) {
  const int32_t r = i % n;
  return r < 0 ? r + n : r;
}

// Frac without the library's floor, for the volume's many samples: below 2^23 a float's truncation to an
// integer is exact and the floor is that or one less; an integral value (-0 too) is its own floor, and
// larger values, infinities and not-a-number take Frac itself. Same bits as Frac.
inline float FracFast(float x) {
  if (!(std::fabs(x) < 8388608.0f)) return Frac(x);
  const float t = float(int32_t(x));
  const float floor = t == x ? x : (t > x ? t - 1.0f : t);
  return x - floor;
}

float UnitRandom() { return float(RandomInt()) / 32768.0f; }

// RoundDownHalf (model/PolyMesh.h) for the cell coordinates of the tables, inline: the value less one half,
// rounded to the nearest integer, ties to even. Its constant 0.49999999999f is 0.5f in single precision, and
// adding and taking away 1.5 x 2^23 rounds a float of magnitude below 2^22 to an integer exactly as the
// library's nearbyint does in the default rounding mode. For the volume's wrapped coordinates only, which
// lie in 0..N (or are not a number, which both forms turn into the same integer).
inline int32_t CellBelow(float value) {
  constexpr float kRound = 12582912.0f;  // 1.5 x 2^23
  const float d = value - 0.5f;
  return int32_t((d + kRound) - kRound);
}

// Cube corners, edges (corner pairs) and faces (corner quadruples) of one midpoint-displacement step.
constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
constexpr int kEdge[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
constexpr int kFace[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

float g_map[FractalMap::kSide * FractalMap::kSide];
bool g_mapBuilt = false;

float g_jitter[1024];
bool g_jitterFilled = false;

Vector3D LatticePoint(int32_t i, int32_t j, int32_t k) {
  return Vector3D(float(i) + float(j + k) / 2.0f, float(j) * K2 / 2.0f + float(k) / (2.0f * K2), float(k) * K1);
}

// The 27 lattice points around the one nearest to 3p; `shift` scales each point's jitter (0: no table).
float NearestLatticeDistance(const Vector3D& p, float shift, bool jitter) {
  const Vector3D q = p * 3.0f;
  const int32_t k0 = int32_t(std::lround(q.z / K1));
  const int32_t j0 = int32_t(std::lround((q.y - float(k0) / 2.0f / K2) * 2.0f / K2));
  const int32_t i0 = int32_t(std::lround(q.x - float(j0 + k0) / 2.0f));
  float best = 10000.0f;
  for (int32_t i = i0 - 1; i <= i0 + 1; ++i)
    for (int32_t j = j0 - 1; j <= j0 + 1; ++j)
      for (int32_t k = k0 - 1; k <= k0 + 1; ++k) {
        Vector3D point = LatticePoint(i, j, k);
        if (jitter)
          point += Vector3D(LatticeJitter(i * j), LatticeJitter(j * k + i), LatticeJitter(k * j + i * j + k)) * shift;
        const float d = (q - point).norm();
        if (d < best) best = d;
      }
  return best;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The volume

FractalVolume::~FractalVolume() { delete[] Data; }

void FractalVolume::Init(int32_t n) {
  Size = Scale = n;
  Clear();
}

void FractalVolume::Clear() {
  delete[] Data;
  Data = nullptr;
  if (Size <= 0) return;
  const size_t cells = size_t(Size) * size_t(Size) * size_t(Size);
  Data = new (std::nothrow) float[cells];
  if (Data) std::memset(Data, 0, cells * sizeof(float));
}

void FractalVolume::Set(int32_t i, int32_t j, int32_t k, float v) {
  if (!Data) return;
  const int32_t N = Size;
  Data[Wrap(i, N) + Wrap(j, N) * N + Wrap(k, N) * N * N] = v;
}

float FractalVolume::Get(int32_t i, int32_t j, int32_t k) const {
  if (!Data) return 0.0f;
  const int32_t N = Size;
  return Data[Wrap(i, N) + Wrap(j, N) * N + Wrap(k, N) * N * N];
}

void FractalVolume::Generate() {
  Clear();
  if (!Data) return;
  const int32_t N = Size;
  // White noise everywhere, i outermost; only the cells of the coarsest lattice keep it.
  for (int32_t i = 0; i < N; ++i)
    for (int32_t j = 0; j < N; ++j)
      for (int32_t k = 0; k < N; ++k) Set(i, j, k, UnitRandom());
  int32_t s = N / 4 / 2;
  float d = 2.0f;
  while (s > 1) {
    d *= 0.5f;
    const int32_t h = s / 2;
    for (int32_t x0 = 0; x0 < N; x0 += s)
      for (int32_t y0 = 0; y0 < N; y0 += s)
        for (int32_t z0 = 0; z0 < N; z0 += s) {
          auto V = [&](int c) { return Get(x0 + kCorner[c][0] * s, y0 + kCorner[c][1] * s, z0 + kCorner[c][2] * s); };
          for (const auto& e : kEdge) {
            const float r = (UnitRandom() - 0.5f) * d;
            const int* a = kCorner[e[0]];
            const int* b = kCorner[e[1]];
            Set(x0 + (a[0] + b[0]) * h, y0 + (a[1] + b[1]) * h, z0 + (a[2] + b[2]) * h, (V(e[0]) + V(e[1])) / 2.0f + r);
          }
          for (const auto& f : kFace) {
            const float r = (UnitRandom() - 0.5f) * d;
            int sum[3] = {0, 0, 0};
            for (int c : f)
              for (int axis = 0; axis < 3; ++axis) sum[axis] += kCorner[c][axis];
            Set(x0 + sum[0] * h / 2, y0 + sum[1] * h / 2, z0 + sum[2] * h / 2,
                (V(f[0]) + V(f[1]) + V(f[2]) + V(f[3])) / 4.0f + r);
          }
          const float r = (UnitRandom() - 0.5f) * d;
          float mean = 0.0f;
          for (int c = 0; c < 8; ++c) mean += V(c);
          Set(x0 + h, y0 + h, z0 + h, mean / 8.0f + r);
        }
    s /= 2;
  }
}

float FractalVolume::Sample(float x, float y, float z) const {
  const float N = float(Scale);
  const float tx = FracFast(x) * N, ty = FracFast(y) * N, tz = FracFast(z) * N;
  const int32_t i = CellBelow(tx), j = CellBelow(ty), k = CellBelow(tz);
  const float fx = tx - float(i), fy = ty - float(j), fz = tz - float(k);
  if (!Data) return 0.0f;
  // The eight cells around the point, each axis wrapped once (as Get wraps) instead of once per read.
  const int32_t n = Size;
  auto next = [n](int32_t w) { return w + 1 < n ? w + 1 : 0; };  // Wrap(i + 1) from Wrap(i)
  // Cells mostly lie inside already: the division of Wrap only for the others.
  auto wrap = [n](int32_t w) { return w >= 0 && w < n ? w : Wrap(w, n); };
  const int32_t x0 = wrap(i), x1 = next(x0), yw = wrap(j), zw = wrap(k);
  const size_t y0 = size_t(yw) * size_t(n), y1 = size_t(next(yw)) * size_t(n);
  const size_t plane = size_t(n) * size_t(n);
  auto layer = [&](size_t z) {
    const float* d = Data + z;
    const float c000 = d[x0 + y0], c100 = d[x1 + y0], c010 = d[x0 + y1], c110 = d[x1 + y1];
    return c000 + (c100 - c000) * fx + (c010 - c000) * fy + (c110 + c000 - c100 - c010) * fx * fy;
  };
  const float lower = layer(size_t(zw) * plane), upper = layer(size_t(next(zw)) * plane);
  return lower + (upper - lower) * fz;
}

float FractalVolume::Octaves(float x, float y, float z) const {
  // The products are rounded to single precision before they are sampled.
  auto at = [&](double a, double b, double c) {
    return Sample(float(a * double(x)), float(b * double(y)), float(c * double(z))) - 0.5f;
  };
  return Sample(x, y, z) + 0.5f * at(2.213, 2.134, 1.97) + 0.25f * at(4.213, 4.134, 3.97) +
         0.125f * at(8.213, 8.134, 7.97);
}

float FractalOctaves(float x, float y, float z) {
  if (!FillNoiseVolume.HasData()) {
    FillNoiseVolume.Init(64);
    FillNoiseVolume.Generate();
  }
  return FillNoiseVolume.Octaves(x, y, z);
}

// ---------------------------------------------------------------------------------------------------------
// The map

namespace FractalMap {

float Get(int32_t x, int32_t y) { return g_map[(x & (kSide - 1)) + (y & (kSide - 1)) * kSide]; }

void Set(int32_t x, int32_t y, float v) {
  if (x < 0 || x >= kSide || y < 0 || y >= kSide) return;
  g_map[x + y * kSide] = v;
}

bool IsBuilt() { return g_mapBuilt; }
const float* Cells() { return g_map; }

void Build(int32_t shift) {
  int32_t a = kSide >> shift;
  if (a < 1) a = 1;
  for (int32_t x = 0; x < kSide; x += a)
    for (int32_t y = 0; y < kSide; y += a) Set(x, y, float(RandomSymmetric(8192)));
  float b = 8192.0f;
  for (;;) {
    const int32_t c = a / 2;
    b *= 0.45f;
    if (a < 2) break;
    const int32_t h = int32_t(b);
    // Each displacement is drawn before the reads of its own value; writes at 512 fall outside and reads
    // wrap, so the map tiles.
    for (int32_t e = 0; e < kSide; e += a)
      for (int32_t g = 0; g < kSide; g += a) {
        float r = float(RandomSymmetric(h));
        Set(e + c, g, (Get(e, g) + Get(e + a, g)) * 0.5f + r);
        r = float(RandomSymmetric(h));
        Set(e + c, g + a, (Get(e, g + a) + Get(e + a, g + a)) * 0.5f + r);
        r = float(RandomSymmetric(h));
        Set(e, g + c, (Get(e, g) + Get(e, g + a)) * 0.5f + r);
        r = float(RandomSymmetric(h));
        Set(e + a, g + c, (Get(e + a, g) + Get(e + a, g + a)) * 0.5f + r);
        r = float(RandomSymmetric(h));
        Set(e + c, g + c, (Get(e + c, g) + Get(e + c, g + a) + Get(e, g + c) + Get(e + a, g + c)) * 0.25f + r);
      }
    a = c;
  }
  // Normalise by the extremes of the values truncated to integers, so a cell may end slightly outside 0..1.
  int32_t lo = 100000, hi = -100000;
  for (float v : g_map) {
    const int32_t t = int32_t(v);
    if (t < lo) lo = t;
    if (t > hi) hi = t;
  }
  const float range = hi > lo ? float(hi - lo) : 1.0f;
  for (float& v : g_map) v = (v - float(lo)) / range;
  // One smoothing pass in place: cells already visited feed their smoothed values forward.
  for (int32_t x = 0; x < kSide; ++x)
    for (int32_t y = 0; y < kSide; ++y)
      Set(x, y, (Get(x + 1, y) + Get(x - 1, y) + Get(x, y + 1) + Get(x, y - 1) + Get(x, y)) * 0.2f);
  g_mapBuilt = true;
  // A look at the map for whoever tunes the wood patterns; kept in the scratch folder, never the working one.
  platform::CreateDirectory("Temp");  // fails harmlessly when it exists
  const std::string path = platform::ResolvePath("Temp\\fr.bmp");
  SaveFloatImage(path.c_str(), g_map, kSide, kSide);  // logs its own failure
}

float Sample(float u, float v) {
  if (!g_mapBuilt) Build(4);
  const float tu = u * float(kSide), tv = v * float(kSide);
  const int32_t i = RoundDownHalf(tu), j = RoundDownHalf(tv);
  const float fx = tu - float(i), fy = tv - float(j);
  const float c00 = Get(i, j), c10 = Get((i + 1) & (kSide - 1), j), c01 = Get(i, (j + 1) & (kSide - 1)),
              c11 = Get((i + 1) & (kSide - 1), (j + 1) & (kSide - 1));
  return c00 + (c10 - c00) * fx + (c01 - c00) * fy + fy * fx * (c00 + c11 - c10 - c01);
}

}  // namespace FractalMap

Vector3D FractalMapVector(const Vector3D& p) {
  using FractalMap::Sample;
  return Vector3D(Sample(p.x, p.z) - 0.5f, Sample(p.x + 0.3987f, p.y + 0.2341f) - 0.5f,
                  Sample(p.y + 0.7987f, p.z + 0.4341f) - 0.5f);
}

// ---------------------------------------------------------------------------------------------------------
// The lattice

int32_t RandomSymmetric(int32_t a) { return ((a * RandomInt()) >> 14) - a; }

float LatticeJitter(int32_t i) {
  if (!g_jitterFilled) {
    for (float& v : g_jitter) v = std::cos(float(RandomInt())) / 3.0f;
    g_jitterFilled = true;
  }
  return g_jitter[i & 1023];
}

float LatticeDistance(const Vector3D& p, float s) { return NearestLatticeDistance(p, s, true); }

float HexLatticeDistance(const Vector3D& p) { return NearestLatticeDistance(p, 0.0f, false); }

void ForgetFillNoiseTables() {
  FillNoiseVolume.Size = FillNoiseVolume.Scale = 0;
  FillNoiseVolume.Clear();
  g_mapBuilt = false;
  g_jitterFilled = false;
}
