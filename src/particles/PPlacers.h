// Placers: initialisers that move each newborn particle (Age 0) to a point of a shape. PPlacer adds its
// ShapePoint plus Pos, turned and scaled by the instance's World (no translation), to the Position; the
// subclasses pick the shape, or place by their own rule:
//
//   PPlacer, PPointPlacer  "2IPL", "2PPP"  Pos alone
//   PTargetPlacer          "2PTP"  the Position becomes the instance's target point relative to the emitter
//   PSpherePlacer          "2SPL"  in the ball of Radius, on its surface, on the disc or on the circle
//   PBoxPlacer             "2BPL"  in the DX x DY x DZ box around Pos, or on its top face (Planar)
//   PCylinderPlacer        "2CPL"  in the cylinder of Radius from Pos up by Height, or on its side
//   PLinePlacer            "2LPL"  on the segment from Pos to End (World not applied)
//   PCirclePlacer          "2CIL"  the point of a circle of Radius reached after the instance's age at Velocity
//                                  radians per second (Pos and World not applied)
//   PModelPlacer           "2MPL"  a vertex of the first geometry of the model ModelFile, in its world frame
//
// Random numbers come from the engine generator, in the order the shapes name them.
//
// Records after the scene node's part: Pos as three f32 (12 bytes), then PLinePlacer End (12); PSpherePlacer
// f32 Radius, u8 OnSurface, u8 Planar (6); PBoxPlacer f32 DX, DY, DZ, u8 Planar (13); PCylinderPlacer
// f32 Radius, f32 Height, three flag bytes kept as read, u8 OnSurface (12); PCirclePlacer f32 Radius,
// f32 Velocity (8); PModelPlacer string ModelFile, f32 ModelScale.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "math/Matrix4D.h"
#include "math/Vector3D.h"
#include "particles/POperator.h"

class Geometry;

class PPlacer : public PInitializer {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PPlacer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2IPL"); }
  uint32_t GetColor() const override { return kPlacerNodeColor; }
  int32_t GetIconIndex() const override { return kPlacerIcon; }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void Process(EmitterInstance& instance) override;
  // The base gizmo (a point and the name at Pos), with DrawGizmo on.
  void Render() override;

  // One point of the shape in the placer's own frame.
  virtual Vector3D ShapePoint(const Particle& p);

  Vector3D Pos{0.0f, 0.0f, 0.0f};

 protected:
  // The placer's members, then the derived class's name.
  void ExposePlacer(PropertyMap* map, const char* className);
  bool GizmoOn() const { return GetFlag(NODE_DRAW_GIZMO); }
};

class PPointPlacer : public PPlacer {
 public:
  void Expose(PropertyMap* map) override { ExposePlacer(map, "PPointPlacer"); }
  const char* GetClassName() const override { return "PPointPlacer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2PPP"); }
};

class PTargetPlacer : public PPlacer {
 public:
  void Expose(PropertyMap* map) override { ExposePlacer(map, "PTargetPlacer"); }
  const char* GetClassName() const override { return "PTargetPlacer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2PTP"); }
  void Process(EmitterInstance& instance) override;
};

class PLinePlacer : public PPlacer {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PLinePlacer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2LPL"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void Process(EmitterInstance& instance) override;
  void Render() override;

  Vector3D End{0.0f, 0.0f, 100.0f};
};

class PSpherePlacer : public PPlacer {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PSpherePlacer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2SPL"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  Vector3D ShapePoint(const Particle& p) override;
  void Render() override;

  float Radius = 100.0f;
  bool OnSurface = false;
  bool Planar = false;
};

class PBoxPlacer : public PPlacer {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PBoxPlacer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2BPL"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  Vector3D ShapePoint(const Particle& p) override;
  void Render() override;

  float DX = 100.0f, DY = 100.0f, DZ = 100.0f;
  bool Planar = false;
};

class PCylinderPlacer : public PPlacer {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PCylinderPlacer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2CPL"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  Vector3D ShapePoint(const Particle& p) override;
  void Render() override;

  float Radius = 20.0f;
  float Height = 100.0f;
  // Carried through records; nothing reads them.
  uint8_t Flags[3] = {1, 1, 0};
  bool OnSurface = false;
};

class PCirclePlacer : public PPlacer {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PCirclePlacer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2CIL"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void Process(EmitterInstance& instance) override;

  float Radius = 100.0f;
  float Velocity = 5.0f;
};

class PModelPlacer : public PPlacer {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PModelPlacer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2MPL"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void Process(EmitterInstance& instance) override;
  // The base gizmo and the geometry's edges in the "wireShaded" shader.
  void Render() override;

  // Stores the name and resolves the model through the model cache (-1 when it cannot be loaded).
  void SetModelFile(const char* name);

  std::string ModelFile = "model.c2m";
  int32_t ModelHandle = -1;
  float ModelScale = 1.0f;

 private:
  // The first geometry of the model's root (the model cache's own node) and its world matrix; null when
  // the model is not resolved or has none.
  Geometry* FindGeometry(Matrix4D& world) const;
};
