#include "tool_framework/RegionPictures.h"

#include <algorithm>
#include <vector>

#include "app_services/PictureProjection.h"
#include "model/PolyMesh.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"

namespace {

// The gathered texels, in walk order, and their samples per image; kept between applications so a held
// stroke does not make them anew every frame.
struct GatheredTexels {
  std::vector<int64_t> Keys;  // face index in the region << 32 | texel index in the face's grid
  std::vector<Vector3D> Points, Normals;
  std::vector<Vector4D> Samples[4];
};
GatheredTexels& Gathered() {
  static GatheredTexels g;
  return g;
}

int64_t KeyOf(int32_t index, int32_t texel) { return int64_t(index) << 32 | int64_t(uint32_t(texel)); }

// The disc a texel must fall in, in pen radii, squared: the pen's unit disc and a fifth for the layer's
// relief, which the judgement leaves out.
constexpr float kReach2 = 1.2f * 1.2f;

}  // namespace

bool RegionPictures::Reaches(const SurfaceSample& s, const Vector3D& baseNormal, const Vector3D& p) const {
  if (!pen_) return !stroke_.SkipBackfaces || s.Normal.dot(stroke_.ViewDir) < 0.0f;
  if (stroke_.SkipBackfaces && baseNormal.dot(stroke_.ViewDir) > 0.0f) return false;
  float t = 0;
  const Vector3D d = stroke_.Curve.Offset(p, t);
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  const float R = modeRadius_ ? (1.0f - t) * stroke_.PrevRadius + t * stroke_.CurRadius : stroke_.Radius;
  const float u = d.dot(x_) / R, v = d.dot(y_) / R;
  return u * u + v * v < kReach2;
}

void RegionPictures::Gather(int32_t index, int32_t texel) {
  GatheredTexels& g = Gathered();
  g.Keys.clear();
  g.Points.clear();
  g.Normals.clear();
  const int32_t faces = model_.FaceRecords.GetAmount();
  for (int32_t i = index; i < RegionFaces.GetAmount(); ++i) {
    const int32_t f = RegionFaces.Values[i];
    if (f < 0 || f >= faces) continue;
    const FaceRecord& r = model_.FaceRecords[f];
    if (!r.Samples || r.GridW <= 0 || r.GridH <= 0) continue;
    const int32_t n = r.GridW * r.GridH;
    for (int32_t j = i == index ? texel : 0; j < n; ++j) {
      const SurfaceSample& s = r.Samples[j];
      const Vector3D p = s.Pos * scale_;
      const Vector3D& baseNormal = BaseNormalAt(r, j);
      if (!Reaches(s, baseNormal, p)) continue;
      g.Keys.push_back(KeyOf(i, j));
      g.Points.push_back(p);
      g.Normals.push_back(baseNormal);
    }
  }
}

void RegionPictures::SampleSlot(int32_t slot, int32_t index, int32_t texel) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (sampled_.load(std::memory_order_relaxed) >> slot & 1u) return;
  GatheredTexels& g = Gathered();
  if (!gathered_) {
    if (fromStart_) index = texel = 0;
    Gather(index, texel);
    gathered_ = true;
  }
  std::vector<Vector4D>& samples = g.Samples[slot];
  samples.resize(g.Points.size());
  SamplePictureAtPoints(*stroke_.MaterialImages[slot], g.Points.data(), g.Normals.data(), int32_t(g.Points.size()),
                        samples.data());
  sampled_.fetch_or(1u << slot, std::memory_order_release);
}

bool RegionPictures::Find(int32_t slot, Vector4D& out) { return FindAt(slot, index_, texel_, cursor_, out); }

bool RegionPictures::FindAt(int32_t slot, int32_t index, int32_t texel, size_t& cursor, Vector4D& out) {
  if (!(sampled_.load(std::memory_order_acquire) >> slot & 1u)) SampleSlot(slot, index, texel);
  const GatheredTexels& g = Gathered();
  const int64_t key = KeyOf(index, texel);
  // A walk moves forward; one that starts again behind its cursor (another chunk) searches.
  if (cursor > g.Keys.size() || (cursor > 0 && g.Keys[cursor - 1] >= key))
    cursor = size_t(std::lower_bound(g.Keys.begin(), g.Keys.end(), key) - g.Keys.begin());
  while (cursor < g.Keys.size() && g.Keys[cursor] < key) ++cursor;
  if (cursor == g.Keys.size() || g.Keys[cursor] != key) return false;
  out = g.Samples[slot][cursor];
  return true;
}
