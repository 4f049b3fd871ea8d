// The particle renderers that build geometry per particle:
//
//   PBillboardRenderer  "2BRE"  one textured quad per particle (camera-facing, flat, along a beam, or
//                               collapsed with Align None), batched in the quad mesh
//   PChainRenderer      "2CRE"  one ribbon through the instance's particles, a quad per joined pair
//   PConeRenderer       "2HRE"  a cone-frustum template drawn once per particle
//   PSphereRenderer     "2TRE"  a sphere or hemisphere template drawn once per particle
//
// Billboards and chains flush their mesh whenever it holds 1020 vertices or more, so an instance of any size
// draws in batches of at most 255 quads. Billboards draw without a depth bias; their ZBias is kept as set.
// Cone and sphere templates are rebuilt when a shape member is written or read; segment counts are held to
// 1 or more and to templates of at most 65535 vertices, and a cone Height that is not a positive number is
// held to 0.001 (each correction logged).
//
// Records after the PRenderer record: PBillboardRenderer u8 Align, f32 RefX, RefY, RefZ (13 bytes);
// PConeRenderer i32 HeightSegs, CircleSegs, f32 TopRadius, BottomRadius, Height, TopAlpha, BotAlpha (28);
// PSphereRenderer u8 Hemisphere, i32 HeightSegs, CircleSegs, f32 TopRadius, PolePhi, PoleTheta (21);
// PChainRenderer u8 ChainFlags, f32 MaxLength (5; a record without MaxLength reads 10000).
// User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "math/Matrix4D.h"
#include "math/Primitive.h"
#include "math/Rct.h"
#include "math/Vector3D.h"
#include "particles/PRenderer.h"

// Appends a quad of width x height around pos to a Vertex2t quad list: corner (u, v) at pos + R(angle) (u
// width - pivotX width, v height - pivotY height) along the frame's X and Y rows, plus its translation row.
// False (nothing written) when the mesh has no room for four more vertices.
bool AddBillboardQuad(BaseMesh& mesh, const Vector3D& pos, float width, float height, float pivotX, float pivotY,
                      float angle, uint32_t color, const Rct& uv, const Rct& uv2, const Matrix4D& frame);
// Appends the quad a, b, c, d with a colour per corner; a gets the rectangles' (x, y + h), b (x + w, y + h),
// c (x, y), d (x + w, y). False when the mesh is full.
bool AddQuad(BaseMesh& mesh, const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d,
             uint32_t colorA, uint32_t colorB, uint32_t colorC, uint32_t colorD, const Rct& uv, const Rct& uv2);

// The vertex count at which billboards, chains and decals draw what they hold before adding more.
constexpr int32_t kQuadMeshFlushAt = 1020;

class PBillboardRenderer : public PRenderer {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PBillboardRenderer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2BRE"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  bool Render(EmitterInstance& instance) override;
  void Flush(EmitterInstance& instance) override;

  BillboardAlignment Align = BillboardAlignment::Camera;
  float RefX = 0.0f;
  float RefY = 0.0f;
  float RefZ = 0.0f;
};

// Bits of ChainFlags.
enum : uint8_t { CHAIN_BIND_HEAD = 0x01, CHAIN_ALIGN_GROUND = 0x02 };

class PChainRenderer : public PRenderer {
 public:
  PChainRenderer();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PChainRenderer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2CRE"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  bool Render(EmitterInstance& instance) override;
  void Flush(EmitterInstance& instance) override;

  uint8_t ChainFlags = CHAIN_BIND_HEAD;
  float MaxLength = 10000.0f;
};

// What the cone and sphere share: a template mesh in template space and the mesh drawn per particle.
class PTemplateRenderer : public PRenderer {
 public:
  void Flush(EmitterInstance& instance) override;

  BaseMesh Template;
  BaseMesh DrawMesh;

 protected:
  // Builds Template from the generator's counting and generating modes; DrawMesh becomes its copy.
  void BuildFromGenerator(int rows, int cols, const std::function<int(int mode)>& generate);
  // The alpha factor of template vertex t (0..1 before the particle's alpha).
  virtual float VertexAlpha(const Vector3D& /*t*/) const { return 1.0f; }
  virtual bool PerVertexAlpha() const { return false; }
  // Segment counts held to at least 1 and to at most 65535 template vertices (logged when changed).
  void HoldSegments(int32_t& rows, int32_t& cols) const;
};

class PConeRenderer : public PTemplateRenderer {
 public:
  PConeRenderer() { BuildTemplate(); }
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PConeRenderer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2HRE"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void BuildTemplate();

  int32_t HeightSegs = 1;
  int32_t CircleSegs = 16;
  float TopRadius = 0.2f;
  float BottomRadius = 1.0f;
  float Height = 2.0f;
  float TopAlpha = 1.0f;
  float BotAlpha = 1.0f;

 protected:
  float VertexAlpha(const Vector3D& t) const override;
  bool PerVertexAlpha() const override { return true; }
};

class PSphereRenderer : public PTemplateRenderer {
 public:
  PSphereRenderer() { BuildTemplate(); }
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PSphereRenderer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2TRE"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void BuildTemplate();

  bool Hemisphere = true;
  int32_t HeightSegs = 6;
  int32_t CircleSegs = 16;
  float TopRadius = 1.0f;
  float PolePhi = 0.0f;
  float PoleTheta = 0.0f;
};
