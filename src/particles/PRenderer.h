// PRenderer ("2PRE"): the base of every particle renderer. It holds what all renderers share: two texture
// names with their render-system ids, the blend mode and intensity that pick one of six pixel shaders, the
// drawing flags, a depth-bias level, a tint (stored, not applied) and a dynamic quad mesh (1024 Vertex2t
// vertices drawn as a quad list). The manager calls Render (EmitterInstance&) for every renderer of every
// instance, then Flush in a second walk; the base draws nothing (Render answers true).
//
// Shaders: "ps_Add" family for Additive, "ps_Mod" for any other blend mode; Intensity Normal, Intense and
// SuperIntense pick the plain, "2x" and "4x" one (another intensity keeps the shader selected before). The
// six ids are looked up once per process, in the order Add, Add2x, Add4x, Mod, Mod2x, Mod4x.
//
// Textures are resolved lazily: a renderer about to draw with TextureID -1 resolves Texture again; Texture2ID
// stays -1 until the "Texture2" property is written, and -1 binds "white.tga" on stage 1.
//
// Record after the SNode part (22 bytes + the names): string Texture, string Texture2, u8 BlendMode,
// u8 Intensity, u32 Tint, u32 RenderFlags, i32 ZBias. An empty Texture2 reads as "grey2x2.dds".
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "engine/kTypeTraits.h"
#include "math/Primitive.h"
#include "math/Rct.h"
#include "math/Vector3D.h"
#include "particles/POperator.h"

enum class EffectBlendMode : int32_t { Additive = 1, Multiplicative = 2 };
enum class EffectIntensity : int32_t { Normal = 0, Intense = 1, SuperIntense = 2 };
enum class EffectZBias : int32_t { None = 0, Low = 1, Medium = 2, High = 3 };
enum class BillboardAlignment : int32_t { None = 1, Camera = 2, Plane = 3, Beam = 4 };

template <>
struct EnumTraits<EffectBlendMode> {
  static const char* DisplayName() { return "EffectBlendMode"; }
  static void Fill(EnumValueTable& t) {
    t.Add(1, "Additive");
    t.Add(2, "Multiplicative");
  }
};
template <>
struct EnumTraits<EffectIntensity> {
  static const char* DisplayName() { return "EffectIntensity"; }
  static void Fill(EnumValueTable& t) {
    t.Add(0, "Normal");
    t.Add(1, "Intense");
    t.Add(2, "SuperIntense");
  }
};
template <>
struct EnumTraits<EffectZBias> {
  static const char* DisplayName() { return "EffectZBias"; }
  static void Fill(EnumValueTable& t) {
    t.Add(0, "None");
    t.Add(1, "Low");
    t.Add(2, "Medium");
    t.Add(3, "High");
  }
};
template <>
struct EnumTraits<BillboardAlignment> {
  static const char* DisplayName() { return "BillboardAlignment"; }
  static void Fill(EnumValueTable& t) {
    t.Add(1, "None");
    t.Add(2, "Camera");
    t.Add(3, "Plane");
    t.Add(4, "Beam");
  }
};

// Bits of RenderFlags (0x04 unused).
enum : uint32_t {
  RENDER_Z_TEST = 0x01,
  RENDER_Z_WRITE = 0x02,
  RENDER_HEAD_MOVE_DIR = 0x08,
  RENDER_DITHER = 0x10,
  RENDER_NULL_LAYER = 0x20,
  RENDER_NO_FILTERING = 0x40,
};

class PRenderer : public POperator {
 public:
  static constexpr int32_t kMeshVertices = 1024;

  PRenderer();

  // After the operator's members: "Pixels", "Texture", "Pixels2", "Texture2", "BlendMode", "Intensity",
  // "DoZTest", "DoZWrite", "Dither", "FilterTexture", "HeadMoveDir", "NullLayer", "ZBias", "Tint".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PRenderer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2PRE"); }
  uint32_t GetColor() const override { return kRendererNodeColor; }
  int32_t GetIconIndex() const override { return kRendererIcon; }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  void Process(EmitterInstance&) override {}
  using POperator::Render;
  virtual bool Render(EmitterInstance& /*instance*/) { return true; }
  virtual void Flush(EmitterInstance& /*instance*/) {}

  // The file-name part of the path becomes Texture (Texture2), resolved by the render system; then
  // SelectShader.
  void SetTextureFile(const char* path);
  void SetTexture2File(const char* path);
  void SelectShader();
  // The selected shader (pass 0); texture filtering off when FilterTexture is off.
  void ApplyShader();
  // The device state before the quad mesh is drawn: ApplyShader, the highlight shader of the instance's
  // emitter, the two textures (Texture resolved when still -1; "white.tga" for a missing Texture2), depth
  // writes on with DoZWrite, the depth test off without DoZTest, dithering by Dither. Nothing is restored.
  void PrepareDrawState(EmitterInstance& instance);
  // Commits the shader parameters and draws the mesh; with a depth bias when ZBias is set and a camera
  // exists (ZBiasMultiplier x ZBias x the world scale of a world-space emitter).
  void DrawMesh(EmitterInstance& instance, bool withDepthBias);
  // Appends a quad a, b, c, d (drawn as (a, b, c) and (c, b, d)) with its two texture rectangles and
  // colour; false when the mesh is full.
  bool AddQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, const Rct& uv,
               const Rct& uv2, uint32_t color);
  // Empties the mesh.
  void ClearMesh();

  bool HasRenderFlag(uint32_t bit) const { return (RenderFlags & bit) != 0; }
  void SetRenderFlag(uint32_t bit, bool on) { SNode::SetFlagBits(&RenderFlags, bit, on); }

  std::string Texture = "particle.tga";
  std::string Texture2 = "grey2x2.dds";
  EffectBlendMode BlendMode = EffectBlendMode::Multiplicative;
  EffectIntensity Intensity = EffectIntensity::Normal;
  uint32_t RenderFlags = RENDER_Z_TEST;
  EffectZBias ZBias = EffectZBias::None;
  int32_t TextureID = -1;
  int32_t Texture2ID = -1;
  int32_t PixelShader = -1;
  uint32_t Tint = 0xFFFFFFFF;
  BaseMesh Mesh;
};

// The colour with its alpha times the factor, truncated and held to 255; RGB unchanged.
uint32_t ScaleAlpha(uint32_t color, float factor);
// Forgets the process-wide shader and "white.tga" lookups (a new render system).
void ResetRendererLookups();
