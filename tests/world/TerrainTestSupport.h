// Fixtures of the terrain tests: a render system that records what the terrain asks of it (buffers with a
// ring whose discards invalidate stamps, queued draw calls, created textures, device clients, frame count),
// a scope that restores ActiveTerrain and IRS, a camera helper and the in-memory height fields.
#pragma once
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "scene/BasicNodes.h"
#include "engine_root/Camera.h"
#include "math/DrawCall.h"
#include "math/rsDraw.h"
#include "support/NullRenderSystem.h"
#include "world/HeightFieldCore.h"
#include "world/TerrainRenderer.h"

namespace terrain_test {

class RecordingRS : public NullRenderSystem {
 public:
  int frame = 1;
  // Stamps handed out before the ring was last discarded are invalid.
  int generation = 1;
  int indexAppends = 0, vertexAppends = 0;
  int flushes = 0;
  std::deque<DrawCall> calls;
  std::vector<std::string> shaders;
  std::vector<std::string> created;  // textures made by CreateTexture, in order
  std::vector<IDeviceClient*> clients;
  std::vector<uint8_t> scratch = std::vector<uint8_t>(0x1000000);

  int GetFrameCount() override { return frame; }
  void AddDeviceClient(IDeviceClient* c) override { clients.push_back(c); }
  int GetShaderID(const char* name) override {
    for (size_t i = 0; i < shaders.size(); ++i)
      if (shaders[i] == name) return int(i) + 100;
    shaders.push_back(name);
    return int(shaders.size()) + 99;
  }
  const char* GetShaderName(int id) override {
    return id >= 100 && size_t(id - 100) < shaders.size() ? shaders[size_t(id - 100)].c_str() : "";
  }
  int registrations = 0;
  int RegisterVertexFormat(const VertexDeclaration&) override {
    ++registrations;
    return 2;
  }
  int CreateIB(const char*, int, int, bool) override { return 0; }
  int CreateVB(const char*, int, int, bool) override { return 1; }
  void* AppendIB(int, int count, int* first, int* stamp) override {
    ++indexAppends;
    *first = nextIndex;
    nextIndex += count;
    *stamp = generation;
    return scratch.data();
  }
  void* AppendVB(int, int count, int* first, int* stamp) override {
    ++vertexAppends;
    *first = nextVertex;
    nextVertex += count;
    *stamp = generation;
    return scratch.data();
  }
  bool IsIBStampValid(int, int stamp) override { return stamp == generation; }
  bool IsVBStampValid(int, int stamp) override { return stamp == generation; }
  int CreateTexture(const char* name, int, int, int, int, int, bool, int, bool) override {
    created.push_back(name);
    return GetTextureID(name);
  }
  void* LockTexture(int, int*, int) override { return scratch.data(); }
  DrawCall* AllocDrawCall() override {
    calls.emplace_back();
    return &calls.back();
  }
  void FlushDrawCalls() override { ++flushes; }

  void DiscardRing() {
    ++generation;
    nextIndex = nextVertex = 0;
  }

 private:
  int nextIndex = 0, nextVertex = 0;
};

// Restores ActiveTerrain, IRS and the current camera when the test ends.
class Scope {
 public:
  Scope() = default;
  ~Scope() {
    ActiveTerrain = terrain_;
    IRS = rs_;
    SetCurrentCamera(camera_);
  }

 private:
  ITerrain* terrain_ = ActiveTerrain;
  IRenderSystem* rs_ = IRS;
  ICamera* camera_ = GetCurrentCamera();
};

// A perspective camera at `pos` looking at `at` (z up), 90 degrees wide, made current.
inline void Aim(PerspCamera& camera, const Vector3D& pos, const Vector3D& at, float zFar = 100000.0f) {
  camera.SetPerspective(3.14159265f / 2.0f, 1.0f, zFar, 1.0f);
  camera.SetViewport(Rct(0, 0, 128, 128));
  camera.SetPos(pos);
  Vector3D dir = at - pos;
  dir.normalize();
  Vector3D right, up;
  right.cross(dir, Vector3D(0, 0, 1));
  if (right.norm() < 1e-6f) right = Vector3D(1, 0, 0);
  right.normalize();
  up.cross(right, dir);
  camera.SetAxes(right, up, dir);
  SetCurrentCamera(&camera);
}

// Height fields over the default terrain's square (-32768 .. 32768): a bowl rising with the squared
// distance from the centre, and a ridge along y = 0.
inline std::unique_ptr<HeightFieldCore> MakeField(int side, float (*shape)(float x, float y)) {
  auto core = std::make_unique<HeightFieldCore>();
  const Rct rect(-32768.0f, -32768.0f, 65536.0f, 65536.0f);
  std::vector<float> h(size_t(side) * size_t(side));
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i)
      h[size_t(j) * size_t(side) + size_t(i)] =
          shape(rect.x + rect.w * float(i) / float(side - 1), rect.y + rect.h * float(j) / float(side - 1));
  core->SetField(rect, side, std::move(h));
  return core;
}
inline float Bowl(float x, float y) { return (x * x + y * y) / 100000.0f; }
inline float Ridge(float, float y) { return 500.0f - std::fabs(y) * 0.05f; }

}  // namespace terrain_test
