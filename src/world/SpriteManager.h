// SpriteManager: the single owner of sprite packages. A scene node (linked first into Root's "Frame"
// group, whose rendering ends the sprite frame), the ISpriteManager behind ISM and a device client (a
// restored device resets every cache).
//
// Slots: up to 2048, created by GetPackageID for a name (letter case ignored) and never removed. A slot
// loads its package on first use, from the path set with SetGPPath or else from the first of
// "<name>.gp2", ".g2D", ".g16", ".g17" the resource manager finds; a slot whose load failed stays failed.
// Loaded package data is charged to a budget of 192 MB; beyond it, other loaded packages picked at random
// (RandomInt) release their mappings, each counted once, until the budget holds or none is left.
//
// Levels 0 to 3 are accepted; level 3 frames are built as level 2 (no finer reduction exists).
// The draw queue and its flush are described in SpriteDrawQueue.cpp. User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/SNode.h"
#include "math/IRenderSystem.h"
#include "math/Matrix4D.h"
#include "math/Primitive.h"
#include "engine/ISpriteManager.h"

class SpritePackage;
struct FrameInstance;
struct FramePart;

class SpriteManager : public SNode, public ISpriteManager, public IDeviceClient {
 public:
  static constexpr int kMaxSlots = 2048;
  static constexpr uint32_t kBudget = 0xC000000;
  static constexpr int kMaxRecords = 5913;
  static constexpr int kBatchVertices = 16384;
  static constexpr int kBatchIndices = 98304;

  SpriteManager();
  ~SpriteManager() override;
  const char* GetClassName() const override { return "SpriteManager"; }
  uint32_t GetClassID() const override { return MakeClassTag("SPMG"); }
  void Render() override;

  // IDeviceClient
  void DeviceRestored() override { ResetCache(); }
  void DeviceLost() override {}

  // ISpriteManager
  void InitDevice() override;
  bool DrawFrame(int pkg, int f, const Matrix4D* m, uint32_t colour) override;
  bool DrawFrameAt(int pkg, int f, const Vector3D* p, bool mirror, uint32_t colour) override;
  bool PrepareFrameMesh(int pkg, int f, BaseMesh* mesh, uint32_t colour) override;
  bool DrawFrameTS(int pkg, int f, const Matrix4D* m, uint32_t colour) override;
  bool DrawFrameAtTS(int pkg, int f, const Vector3D* p, bool mirror, uint32_t colour) override;
  bool PrepareFrame(int pkg, int f, const Matrix4D* m, uint32_t colour) override;
  bool PrepareFrameTS(int pkg, int f, const Matrix4D* m, uint32_t colour) override;
  bool DrawFrameMesh(int pkg, int f, int part, int unused, BaseMesh* mesh, int firstTriangle, int triangleCount,
                     int firstVertex, int vertexCount, uint32_t colour) override;
  int GetPackageID(const char* name) override;
  bool LoadPackage(int pkg, const char* file) override;
  void ReservedFirst() override {}
  void SetGPPath(int pkg, const char* path) override;
  void SetStoredFlag(int flag) override { storedFlag_ = flag != 0; }
  void SetStoredFloat(float value) override { storedFloat_ = value; }
  float SetScale(float scale) override;
  void SetLevel(int level) override { level_ = uint16_t(level); }
  void SetDepthBias(float bias) override { depthBias_ = bias; }
  bool SetViewport(const Rct* viewport) override;
  void SetColor(uint32_t argb) override { colour_ = argb; }
  int SetShader(int shader) override;
  void EnableZ(bool on) override;
  uint32_t GetColor() override { return colour_; }
  int GetShader() override { return shader_; }
  float GetScale() override { return scale_; }
  Rct GetViewport() override { return viewport_; }
  int GetMemoryUsed(int kind) override;
  bool GetFrameBox(int pkg, int f, AABoundBox* out, uint32_t colour) override;
  bool GetPackageBounds(int pkg, AABoundBox* out) override;
  bool PackageHasDepth(int pkg) override;
  bool PackageHasColours(int pkg) override;
  int GetFrameHeight(int pkg, int f) override;
  int GetFrameWidth(int pkg, int f) override;
  int GetFrameCount(int pkg) override;
  int GetPackageCount() override { return int(slots_.size()); }
  const char* GetPackageName(int pkg) override;
  const char* GetPackagePath(int pkg) override;
  int GetPackageTag(int pkg) override;
  int TouchPackage(int pkg) override;
  bool GetFrameRect(int pkg, int f, Rct* out, uint32_t colour) override;
  void ResetCache() override;
  void EndFrame() override;
  void Flush(bool resetWorld) override;
  int HitTestFrame(int pkg, int f, uint32_t colour, int x, int y, bool exact) override;
  int GetFramePartCount(int pkg, int f) override;
  bool ReservedTrue(int, int, int, int) override { return true; }
  void ReservedLast() override {}

  // The frame's instance at (colour, level), loading and building as needed; null when there is none.
  FrameInstance* GetFrameInstance(int pkg, int f, uint32_t colour, int level);
  int GetLevel() const { return level_; }
  float GetDepthBias() const { return depthBias_; }
  bool IsInitialised() const { return initialised_; }
  SpritePackage* GetPackage(int pkg) { return InRange(pkg) ? slots_[size_t(pkg)].package : nullptr; }
  bool IsFailed(int pkg) { return InRange(pkg) && slots_[size_t(pkg)].failed; }
  // Queued records (for tests and the flush).
  int QueuedRecords() const { return recordCount_; }
  // Every slot, setting and cache back to the state at start (for tests; surfaces and textures stay).
  void ResetForTests();

 private:
  struct Slot {
    std::string name;
    std::string path;
    std::string resolved;  // the last answer of GetPackagePath
    bool failed = false;
    bool charged = false;  // its data size is counted in memoryUsed_
    SpritePackage* package = nullptr;
  };
  struct Record {
    int32_t texture = -1;
    FramePart* firstPart = nullptr;
    int32_t partCount = 0;
    uint32_t diffuse = 0;
    uint32_t tint = 0;
    Matrix4D matrix;
    int32_t format = 1;
  };

  bool InRange(int pkg) const { return pkg >= 0 && pkg < int(slots_.size()); }
  bool Queue(FrameInstance* inst, const Matrix4D& m, uint32_t colour, int format, int onlyPart);
  Record* NewRecord();
  Matrix4D PlacedMatrix(const Vector3D* p, bool mirror) const;
  int PartTexture(const FramePart& part) const;
  void EmitBatch(int texture, int format, int vertices, int indices, bool last);

  std::vector<Slot> slots_;
  uint32_t memoryUsed_ = 0;
  float scale_ = 1.0f;
  uint16_t level_ = 0;
  uint32_t colour_ = 0xFFFFFFFF;
  bool depthTest_ = false;
  int shader_ = 0;
  int hudShader_ = -1, hudZDisableShader_ = -1;
  bool shadersLooked_ = false;
  float depthBias_ = 0.04f;
  bool storedFlag_ = true;
  float storedFloat_ = 0.0f;
  Rct viewport_;
  bool initialised_ = false;
  float textureMemoryShare_ = 0.5f;

  std::vector<Record> records_;
  std::vector<Record*> order_;
  int recordCount_ = 0;
  BaseMesh batch_;
  bool batchMade_ = false;
};

// The process-wide manager (built on first use; its construction sets ISM).
SpriteManager* GetSpriteManagerObject();
ISpriteManager* GetSpriteManager();
// Links the world library into a program: installs the manager as the first node of Root's "Frame" group
// and as the widget GUI's sprite source (InstallWidgetSpriteSource).
void InstallSpriteManager();
void InstallWidgetSpriteSource();
