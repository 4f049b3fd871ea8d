// Test doubles of the world renderer's tests: a render system that records what the shadow, reflection and
// water passes ask of it (textures made and deleted, targets bound, clip planes, draw calls, texture
// matrices, ring-buffer appends with stamps), an in-memory height field (flat, bowl or ridge) as the
// terrain, and a model cache that records the models started and drawn.
#pragma once
#include <strings.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/BasicNodes.h"
#include "engine/IMediaManager.h"
#include "engine/InstancePath.h"
#include "math/DrawCall.h"
#include "support/NullRenderSystem.h"

namespace world_test {

struct CreatedTexture {
  std::string name;
  int width, height, format, mipLevels, pool;
  bool renderTarget;
  int depthFormat;
};

class RecordingRenderSystem : public NullRenderSystem {
 public:
  std::vector<CreatedTexture> Created;
  std::vector<int> Deleted;
  std::vector<std::pair<int, int>> Targets;  // SetRenderTarget (colour, depth), in order
  int Restores = 0;
  bool RefuseTargets = false;
  std::vector<std::pair<int, std::vector<float>>> ClipPlanes;  // SetClipPlane (index, plane), in order
  std::vector<uint32_t> ClipMasks;                             // SetClipPlaneEnable, in order
  std::vector<std::string> Shaders;                            // index = id
  std::vector<DrawCall> Queued;                                // records handed out, as filled at flush
  std::vector<DrawCall> Flushed;
  int Flushes = 0;
  Matrix4D TextureTM[8];
  int Variant = 0;
  std::vector<int> VariantsSet;
  uint32_t Factor = 0;
  std::vector<int> TransparentStages;
  std::vector<std::pair<std::string, float>> ShaderFloats;  // "shader:param" = value
  std::vector<uint32_t> Clears;
  int Frame = 7;
  // Ring buffers: every append hands out the next stamp; stamps below `ValidFrom` are gone.
  int NextStamp = 1;
  int ValidFromVB = 1, ValidFromIB = 1;
  int AppendsVB = 0, AppendsIB = 0;
  bool RefuseAppend = false;
  std::vector<uint8_t> VBData, IBData;
  int VBPos = 0, IBPos = 0;

  RecordingRenderSystem() {
    for (Matrix4D& m : TextureTM) m = Matrix4D::identity;
  }

  int CreateTexture(const char* name, int w, int h, int format, int mips, int pool, bool rt, int depth,
                    bool) override {
    Created.push_back({name, w, h, format, mips, pool, rt, depth});
    return GetTextureID(name);
  }
  bool DeleteTexture(int id) override {
    Deleted.push_back(id);
    return true;
  }
  bool SetRenderTarget(int c, int d) override {
    Targets.emplace_back(c, d);
    return !RefuseTargets;
  }
  bool RestoreRenderTarget() override {
    ++Restores;
    return true;
  }
  bool SetClipPlane(int index, const float* p) override {
    ClipPlanes.emplace_back(index, std::vector<float>(p, p + 4));
    return true;
  }
  void SetClipPlaneEnable(uint32_t mask) override { ClipMasks.push_back(mask); }
  int GetShaderID(const char* name) override {
    if (!name || !*name) return -1;
    for (size_t i = 0; i < Shaders.size(); ++i)
      if (strcasecmp(Shaders[i].c_str(), name) == 0) return int(i);
    Shaders.push_back(name);
    return int(Shaders.size() - 1);
  }
  const char* GetShaderName(int id) override {
    return id >= 0 && size_t(id) < Shaders.size() ? Shaders[size_t(id)].c_str() : "";
  }
  int FindShaderParam(int, const char*) override { return 0; }
  bool SetShaderFloat(int id, int, float v) override {
    ShaderFloats.emplace_back(GetShaderName(id), v);
    return true;
  }
  DrawCall* AllocDrawCall() override {
    Queued.emplace_back();
    Queued.back().Init();
    pending_.push_back(Queued.size() - 1);
    return &Queued.back();
  }
  void FlushDrawCalls() override {
    ++Flushes;
    for (size_t i : pending_) Flushed.push_back(Queued[i]);
    pending_.clear();
  }
  void SetTextureTM(const Matrix4D& m, int stage) override { TextureTM[stage] = m; }
  const Matrix4D& GetTextureTM(int stage) override { return TextureTM[stage]; }
  void SetShaderVariant(int v) override {
    Variant = v;
    VariantsSet.push_back(v);
  }
  int GetShaderVariant() override { return Variant; }
  void SetTextureFactor(uint32_t c) override { Factor = c; }
  uint32_t GetTextureFactor() override { return Factor; }
  void BindTransparentTexture(int stage) override { TransparentStages.push_back(stage); }
  void ClearDevice(uint32_t color, bool, bool, bool) override { Clears.push_back(color); }
  int GetFrameCount() override { return Frame; }
  int RegisterVertexFormat(const VertexDeclaration&) override { return 3; }
  // Only the water's ring buffers exist (id 0 each); the immediate drawing's buffers are refused, so its
  // batches are dropped undrawn.
  int CreateVB(const char* name, int size, int, bool) override {
    if (std::string(name) != "WaterRenderer") return -1;
    VBData.assign(size_t(size), 0);
    return 0;
  }
  int CreateIB(const char* name, int size, int, bool) override {
    if (std::string(name) != "WaterRenderer") return -1;
    IBData.assign(size_t(size), 0);
    return 0;
  }
  bool SetVB(int, int, int, int) override { return true; }
  bool SetIB(int) override { return true; }
  bool IsVBStampValid(int, int stamp) override { return stamp >= ValidFromVB && stamp > 0; }
  bool IsIBStampValid(int, int stamp) override { return stamp >= ValidFromIB && stamp > 0; }
  void* AppendVB(int id, int count, int* first, int* stamp) override {
    if (id != 0 || VBData.empty()) return nullptr;
    ++AppendsVB;
    if (RefuseAppend) return nullptr;
    *first = VBPos;
    *stamp = NextStamp++;
    VBPos += count;
    return VBData.data() + size_t(*first) * 32;
  }
  void* AppendIB(int id, int count, int* first, int* stamp) override {
    if (id != 0 || IBData.empty()) return nullptr;
    ++AppendsIB;
    if (RefuseAppend) return nullptr;
    *first = IBPos;
    *stamp = NextStamp++;
    IBPos += count;
    return IBData.data() + size_t(*first) * 2;
  }
  // Everything appended so far is gone (a ring wrap).
  void DiscardBuffers() { ValidFromVB = ValidFromIB = NextStamp; }

 private:
  std::vector<size_t> pending_;
};

// Installs a render system for the scope of a test, putting the previous one back.
struct UseRenderSystem {
  IRenderSystem* previous = IRS;
  explicit UseRenderSystem(IRenderSystem* rs) { IRS = rs; }
  ~UseRenderSystem() { IRS = previous; }
};

// An in-memory height field: height(x, y) and its normal from central differences.
class HeightField : public ITerrain {
 public:
  std::function<float(float, float)> height;
  explicit HeightField(std::function<float(float, float)> h) : height(std::move(h)) {}
  float GetHeight(float x, float y) override { return height(x, y); }
  Vector3D& GetNormal(Vector3D& out, float x, float y) override {
    const float e = 1.0f;
    out = Vector3D(height(x - e, y) - height(x + e, y), height(x, y - e) - height(x, y + e), 2.0f * e);
    out.normalize();
    return out;
  }
};

inline HeightField Flat(float z) {
  return HeightField([z](float, float) { return z; });
}
// A bowl: 0 at the centre, rising with the square of the distance.
inline HeightField Bowl(float scale) {
  return HeightField([scale](float x, float y) { return (x * x + y * y) * scale; });
}

struct UseTerrain {
  ITerrain* previous = ActiveTerrain;
  explicit UseTerrain(ITerrain* t) { ActiveTerrain = t; }
  ~UseTerrain() { ActiveTerrain = previous; }
};

// A model cache that records started and drawn models (with the instance path at the draw).
class RecordingModelCache : public IMediaManager {
 public:
  struct Started {
    int32_t id;
    Matrix4D world;
    int32_t instance;
    int32_t pathCount;
    int32_t firstPathId;
  };
  std::vector<Started> Starts;
  int Draws = 0;
  std::vector<std::string> Lookups;
  int32_t GetModelID(const char* name) override {
    Lookups.push_back(name ? name : "");
    return MissingModels ? -1 : 4;
  }
  void StartModel(int32_t id, const Matrix4D& world, int32_t instance) override {
    const InstancePath* p = GetInstancePath();
    Starts.push_back({id, world, instance, p ? p->count : 0, p && p->count ? p->ids[0] : 0});
  }
  void DrawModel() override { ++Draws; }
  bool MissingModels = false;
};

struct UseModelCache {
  IMediaManager* previous = IMM;
  explicit UseModelCache(IMediaManager* m) { IMM = m; }
  ~UseModelCache() { IMM = previous; }
};

}  // namespace world_test
