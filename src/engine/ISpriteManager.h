// ISpriteManager: the engine's sprite service, reached through the exported ISM. Declared in the engine core
// so every layer can draw sprites; the world library implements it and sets ISM before the entry point
// (null in a program without it).
//
// Users address packages by a package slot id obtained from a name (GetPackageID), query frames and queue
// them for drawing; queued sprites are drawn by Flush (sorted by texture), which the manager also runs by
// itself when the queue is full, when a drawing setting changes, before surfaces or GP2 textures are
// reused and once per frame.
//
// Operations in their fixed order. pkg = package slot id, f = frame; tint colours are 0x00RRGGBB.
// Failures answer empty values: false, 0, -1, an empty name, and 0x7FFFFFFF for GetFrameCount.
// User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Rct.h"

class Matrix4D;
class Vector3D;
class AABoundBox;
class BaseMesh;

class ISpriteManager {
 public:
  virtual void InitDevice() = 0;
  virtual bool DrawFrame(int pkg, int f, const Matrix4D* m, uint32_t colour) = 0;
  virtual bool DrawFrameAt(int pkg, int f, const Vector3D* p, bool mirror, uint32_t colour) = 0;
  virtual bool PrepareFrameMesh(int pkg, int f, BaseMesh* mesh, uint32_t colour) = 0;
  virtual bool DrawFrameTS(int pkg, int f, const Matrix4D* m, uint32_t colour) = 0;
  virtual bool DrawFrameAtTS(int pkg, int f, const Vector3D* p, bool mirror, uint32_t colour) = 0;
  virtual bool PrepareFrame(int pkg, int f, const Matrix4D* m, uint32_t colour) = 0;
  virtual bool PrepareFrameTS(int pkg, int f, const Matrix4D* m, uint32_t colour) = 0;
  // Maps the mesh's triangles [firstTriangle, +count) over vertices [firstVertex, +vertexCount) onto quad
  // part `part` of the frame (once per part) and queues that part. `unused` is not read.
  virtual bool DrawFrameMesh(int pkg, int f, int part, int unused, BaseMesh* mesh, int firstTriangle,
                             int triangleCount, int firstVertex, int vertexCount, uint32_t colour) = 0;
  virtual int GetPackageID(const char* name) = 0;
  virtual bool LoadPackage(int pkg, const char* file) = 0;
  virtual void ReservedFirst() = 0;
  virtual void SetGPPath(int pkg, const char* path) = 0;
  virtual void SetStoredFlag(int flag) = 0;
  virtual void SetStoredFloat(float value) = 0;
  virtual float SetScale(float scale) = 0;
  virtual void SetLevel(int level) = 0;
  virtual void SetDepthBias(float bias) = 0;
  virtual bool SetViewport(const Rct* viewport) = 0;
  virtual void SetColor(uint32_t argb) = 0;
  virtual int SetShader(int shader) = 0;
  virtual void EnableZ(bool on) = 0;
  virtual uint32_t GetColor() = 0;
  virtual int GetShader() = 0;
  virtual float GetScale() = 0;
  virtual Rct GetViewport() = 0;
  virtual int GetMemoryUsed(int kind) = 0;
  virtual bool GetFrameBox(int pkg, int f, AABoundBox* out, uint32_t colour) = 0;
  virtual bool GetPackageBounds(int pkg, AABoundBox* out) = 0;
  virtual bool PackageHasDepth(int pkg) = 0;
  virtual bool PackageHasColours(int pkg) = 0;
  virtual int GetFrameHeight(int pkg, int f) = 0;
  virtual int GetFrameWidth(int pkg, int f) = 0;
  virtual int GetFrameCount(int pkg) = 0;
  virtual int GetPackageCount() = 0;
  virtual const char* GetPackageName(int pkg) = 0;
  virtual const char* GetPackagePath(int pkg) = 0;
  virtual int GetPackageTag(int pkg) = 0;
  virtual int TouchPackage(int pkg) = 0;
  virtual bool GetFrameRect(int pkg, int f, Rct* out, uint32_t colour) = 0;
  virtual void ResetCache() = 0;
  virtual void EndFrame() = 0;
  virtual void Flush(bool resetWorld) = 0;
  // -2 when (x, y) hits the frame, else 0.
  virtual int HitTestFrame(int pkg, int f, uint32_t colour, int x, int y, bool exact) = 0;
  virtual int GetFramePartCount(int pkg, int f) = 0;
  virtual bool ReservedTrue(int, int, int, int) = 0;
  virtual void ReservedLast() = 0;

 protected:
  ~ISpriteManager() = default;
};

inline ISpriteManager* ISM = nullptr;
