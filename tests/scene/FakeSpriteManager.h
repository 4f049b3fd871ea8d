// A sprite manager for the sprite node tests: every name is package 7 of `Frames` frames of 10 x 20 pixels;
// it records the lookups, settings and draws asked of it.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "engine/ISpriteManager.h"
#include "math/Matrix4D.h"
#include "math/Vector3D.h"

namespace scene_test {

// Stands in for the sprite manager and writes the package lookup, scale, colour and the two plain
// draws into Calls as text, in the order they arrive. The other members do nothing or return
// constants, with no trace in Calls. Sizes agree with each other: width, height and frame
// rectangle all describe 10 x 20 pixels. Nodes reach the object through the global ISM, which
// SpriteScope sets for the length of a test.
class FakeSprites : public ISpriteManager {
 public:
  // Read at each GetFrameCount call, so a test may change it between calls to move the end of an
  // animation.
  int Frames = 64;
  std::vector<std::string> Calls;
  Matrix4D LastMatrix;

  void InitDevice() override {}
  // The matrix is copied because the line in Calls names only package and frame; m must not be
  // null. The last argument is not recorded.
  bool DrawFrame(int pkg, int f, const Matrix4D* m, uint32_t) override {
    LastMatrix = *m;
    Calls.push_back("DrawFrame " + std::to_string(pkg) + " " + std::to_string(f));
    return true;
  }
  bool DrawFrameAt(int pkg, int f, const Vector3D* p, bool mirror, uint32_t) override {
    char line[96];
    std::snprintf(line, sizeof line, "DrawFrameAt %d %d %g %g %g %d", pkg, f, p->x, p->y, p->z, mirror ? 1 : 0);
    Calls.push_back(line);
    return true;
  }
  // This and the other preparing and TS variants report failure without a line in Calls, so a node
  // that used them would leave no draw behind.
  bool PrepareFrameMesh(int, int, BaseMesh*, uint32_t) override { return false; }
  bool DrawFrameTS(int, int, const Matrix4D*, uint32_t) override { return false; }
  bool DrawFrameAtTS(int, int, const Vector3D*, bool, uint32_t) override { return false; }
  bool PrepareFrame(int, int, const Matrix4D*, uint32_t) override { return false; }
  bool PrepareFrameTS(int, int, const Matrix4D*, uint32_t) override { return false; }
  bool DrawFrameMesh(int, int, int, int, BaseMesh*, int, int, int, int, uint32_t) override { return false; }
  int GetPackageID(const char* name) override {
    Calls.push_back(std::string("GetPackageID ") + name);
    return 7;
  }
  bool LoadPackage(int, const char*) override { return true; }
  void ReservedFirst() override {}
  void SetGPPath(int, const char*) override {}
  void SetStoredFlag(int) override {}
  void SetStoredFloat(float) override {}
  // std::to_string writes six decimals, so a scale of 2 reads "SetScale 2.000000". The result is 1
  // whatever was set before, so a caller that restores the returned scale logs "SetScale
  // 1.000000".
  float SetScale(float s) override {
    Calls.push_back("SetScale " + std::to_string(s));
    return 1;
  }
  void SetLevel(int) override {}
  void SetDepthBias(float) override {}
  bool SetViewport(const Rct*) override { return true; }
  // Hexadecimal in capitals without leading zeros: 0x00FF0000 reads "SetColor FF0000".
  void SetColor(uint32_t c) override {
    char line[32];
    std::snprintf(line, sizeof line, "SetColor %X", c);
    Calls.push_back(line);
  }
  int SetShader(int) override { return 0; }
  void EnableZ(bool) override {}
  uint32_t GetColor() override { return 0; }
  int GetShader() override { return 0; }
  float GetScale() override { return 1; }
  Rct GetViewport() override { return Rct(); }
  int GetMemoryUsed(int) override { return 0; }
  bool GetFrameBox(int, int, AABoundBox*, uint32_t) override { return false; }
  bool GetPackageBounds(int, AABoundBox*) override { return false; }
  bool PackageHasDepth(int) override { return false; }
  bool PackageHasColours(int) override { return false; }
  int GetFrameHeight(int, int) override { return 20; }
  int GetFrameWidth(int, int) override { return 10; }
  int GetFrameCount(int) override { return Frames; }
  int GetPackageCount() override { return 1; }
  const char* GetPackageName(int) override { return ""; }
  const char* GetPackagePath(int) override { return ""; }
  int GetPackageTag(int) override { return 0; }
  int TouchPackage(int) override { return 0; }
  bool GetFrameRect(int, int, Rct* out, uint32_t) override {
    *out = Rct(0, 0, 10, 20);
    return true;
  }
  void ResetCache() override {}
  void EndFrame() override {}
  void Flush(bool) override {}
  int HitTestFrame(int, int, uint32_t, int, int, bool) override { return 0; }
  int GetFramePartCount(int, int) override { return 1; }
  bool ReservedTrue(int, int, int, int) override { return true; }
  void ReservedLast() override {}
};

// Installs a manager in ISM and puts the former one back on leaving the scope, even when a failed
// assertion returns early. It does not own the manager, which must outlive the scope; nested
// scopes must end in reverse order.
class SpriteScope {
 public:
  // The initializer saves the old pointer before the body overwrites it.
  explicit SpriteScope(ISpriteManager* m) : previous_(ISM) { ISM = m; }
  ~SpriteScope() { ISM = previous_; }

 private:
  ISpriteManager* previous_;
};

}  // namespace scene_test
