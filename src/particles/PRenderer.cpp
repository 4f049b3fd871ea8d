/*
 * Holds the look of a particle renderer and batches its quads into one mesh. Texture names, blend
 * mode and intensity are the stored settings; the texture ids and PixelShader are derived from
 * them, so a change of blend mode or intensity has to go through SelectShader. To draw,
 * PrepareDrawState sets up the device, AddQuad fills the mesh until it is full, DrawMesh submits
 * it and ClearMesh empties it for the next batch. Shader ids and the white texture are looked up
 * once per process and shared by all renderers until ResetRendererLookups.
 */
#include "particles/PRenderer.h"

#include <cmath>
#include <cstring>

#include "engine_base/FilePath.h"
#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/ICamera.h"
#include "math/rsDraw.h"
#include "particles/PEffectManager.h"
#include "particles/PEmitter.h"
#include "particles/ParticleMembers.h"
#include "particles/ParticleRecord.h"

namespace {

constexpr const char* kDefaultTexture2 = "grey2x2.dds";

// Process-wide lookups; -2 = not looked up yet (a failed lookup gives -1 and is kept).
int32_t g_Shaders[6] = {-2, -2, -2, -2, -2, -2};
int32_t g_WhiteTexture = -2;

// The first entry stands for all six. A call made while there is no render system stores -1 in
// each, and that is kept until ResetRendererLookups.
void LookUpShaders() {
  if (g_Shaders[0] != -2) return;
  // The order is relied on by SelectShader: the additive family starts at 0, the modulating one at
  // 3, each from weakest to strongest.
  static const char* const kNames[6] = {"ps_Add", "ps_Add2x", "ps_Add4x", "ps_Mod", "ps_Mod2x", "ps_Mod4x"};
  for (int i = 0; i < 6; ++i) g_Shaders[i] = IRS ? IRS->GetShaderID(kNames[i]) : -1;
}

int32_t WhiteTexture() {
  if (g_WhiteTexture == -2) g_WhiteTexture = IRS ? IRS->GetTextureID("white.tga") : -1;
  return g_WhiteTexture;
}

std::string FileNamePart(const char* path) {
  if (!path || !*path) return std::string();
  FilePath fp;
  fp.Set(path);
  return fp.GetFileNameExt();
}

// Written straight into the mesh's vertex memory, so the field order must follow the Vertex2t
// format. The assertion below checks only the size: 12 bytes of position, 4 of colour and 16 of
// texture coordinates.
struct QuadVertex {
  float x, y, z;
  uint32_t color;
  float u, v, u2, v2;
};
static_assert(sizeof(QuadVertex) == 32, "a Vertex2t vertex");

}  // namespace

// Clears only the shared ids. A renderer keeps the PixelShader it already copied until its next
// SelectShader.
void ResetRendererLookups() {
  for (int32_t& id : g_Shaders) id = -2;
  g_WhiteTexture = -2;
}

uint32_t ScaleAlpha(uint32_t color, float factor) {
  const double a = double(color >> 24) * double(factor);
  // Truncated toward zero; what falls outside 0..255 as an unsigned number is held to 255.
  uint32_t alpha = 255;
  // The range is tested before the conversion because converting a double that does not fit is
  // undefined. Alpha 128 at factor 0.5 gives 64; a negative or NaN factor keeps the 255 set above
  // when alpha is not 0.
  if (a >= 0.0 && a < 256.0) alpha = uint32_t(a);
  if (alpha > 255) alpha = 255;
  return alpha << 24 | (color & 0x00FFFFFF);
}

PRenderer::PRenderer() {
  IsRenderer = true;
  Mesh.create(kMeshVertices, 0, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
  // Pairs with AddQuad, which writes four vertices per quad but counts two triangles.
  Mesh.setIsQuadList(true);
  SelectShader();
}

void PRenderer::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PRenderer", this);
  // The setter does nothing because the id follows from the file name; a new texture is chosen
  // through the "Texture" property.
  AddProperty<PRenderer, int32_t>(
      map, "Pixels", [](PRenderer& r) { return r.TextureID; }, [](PRenderer&, int32_t) {}, "texture");
  AddProperty<PRenderer, const char*>(
      map, "Texture", [](PRenderer& r) { return r.Texture.c_str(); },
      [](PRenderer& r, const char* t) { r.SetTextureFile(t); }, "#texture");
  AddProperty<PRenderer, int32_t>(
      map, "Pixels2", [](PRenderer& r) { return r.Texture2ID; }, [](PRenderer&, int32_t) {}, "texture");
  AddProperty<PRenderer, const char*>(
      map, "Texture2", [](PRenderer& r) { return r.Texture2.c_str(); },
      [](PRenderer& r, const char* t) { r.SetTexture2File(t); }, "#texture");
  AddProperty<PRenderer, EffectBlendMode>(
      map, "BlendMode", [](PRenderer& r) { return r.BlendMode; },
      [](PRenderer& r, EffectBlendMode m) {
        r.BlendMode = m;
        r.SelectShader();
      });
  AddProperty<PRenderer, EffectIntensity>(
      map, "Intensity", [](PRenderer& r) { return r.Intensity; },
      [](PRenderer& r, EffectIntensity i) {
        r.Intensity = i;
        r.SelectShader();
      });
  // The name, bit and reselect values are captured by copy, since the accessors outlive this call.
  auto flag = [map](const char* name, uint32_t bit, bool reselect) {
    AddProperty<PRenderer, bool>(
        map, name, [bit](PRenderer& r) { return r.HasRenderFlag(bit); },
        [bit, reselect](PRenderer& r, bool on) {
          r.SetRenderFlag(bit, on);
          if (reselect) r.SelectShader();
        });
  };
  flag("DoZTest", RENDER_Z_TEST, true);
  flag("DoZWrite", RENDER_Z_WRITE, true);
  flag("Dither", RENDER_DITHER, false);
  // Shown inverted: the stored bit means no filtering, so a record with no flags set has filtering
  // on.
  AddProperty<PRenderer, bool>(
      map, "FilterTexture", [](PRenderer& r) { return !r.HasRenderFlag(RENDER_NO_FILTERING); },
      [](PRenderer& r, bool on) { r.SetRenderFlag(RENDER_NO_FILTERING, !on); });
  flag("HeadMoveDir", RENDER_HEAD_MOVE_DIR, false);
  flag("NullLayer", RENDER_NULL_LAYER, false);
  AddProperty<PRenderer, EffectZBias>(
      map, "ZBias", [](PRenderer& r) { return r.ZBias; }, [](PRenderer& r, EffectZBias z) { r.ZBias = z; });
  map->AddULongField("Tint", &Tint, "color");
}

void PRenderer::Serialize(OutStream& s) {
  SNode::Serialize(s);
  // Blend mode and intensity are cut to one byte each, while the depth bias keeps all 32 bits;
  // Unserialize must read the same widths in the same order.
  s << Texture.c_str() << Texture2.c_str() << uint8_t(int32_t(BlendMode) & 0xFF)
    << uint8_t(int32_t(Intensity) & 0xFF) << Tint << RenderFlags << int32_t(ZBias);
}

bool PRenderer::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  std::string texture, texture2;
  uint8_t blend = 0, intensity = 0;
  uint32_t tint = 0, flags = 0;
  int32_t zbias = 0;
  RecordReader r(s);
  r >> texture >> texture2 >> blend >> intensity >> tint >> flags >> zbias;
  if (!r.ok()) return false;
  Texture = texture;
  Texture2 = texture2.empty() ? kDefaultTexture2 : texture2;
  // The stored bytes replace the low byte of the values.
  BlendMode = EffectBlendMode((int32_t(BlendMode) & ~0xFF) | blend);
  Intensity = EffectIntensity((int32_t(Intensity) & ~0xFF) | intensity);
  Tint = tint;
  RenderFlags = flags;
  ZBias = EffectZBias(zbias);
  // PixelShader is not in the record and has to be derived again from the values just read.
  SelectShader();
  return true;
}

// Only the file name and extension are kept, so the folder of the given path is lost. A null path
// gives an empty name, which is still looked up.
void PRenderer::SetTextureFile(const char* path) {
  Texture = FileNamePart(path);
  TextureID = IRS ? IRS->GetTextureID(Texture.c_str()) : -1;
  SelectShader();
}

void PRenderer::SetTexture2File(const char* path) {
  Texture2 = FileNamePart(path);
  Texture2ID = IRS ? IRS->GetTextureID(Texture2.c_str()) : -1;
  SelectShader();
}

// Any mode other than Additive uses the modulating family, so Intense picks entry 1 or 4. An
// intensity outside the three cases, which a record byte can hold, leaves PixelShader unchanged.
void PRenderer::SelectShader() {
  LookUpShaders();
  const int family = BlendMode == EffectBlendMode::Additive ? 0 : 3;
  switch (Intensity) {
    case EffectIntensity::Normal: PixelShader = g_Shaders[family]; break;
    case EffectIntensity::Intense: PixelShader = g_Shaders[family + 1]; break;
    case EffectIntensity::SuperIntense: PixelShader = g_Shaders[family + 2]; break;
  }
}

void PRenderer::ApplyShader() {
  if (!IRS) return;
  IRS->SetShader(PixelShader, 0);
  if (HasRenderFlag(RENDER_NO_FILTERING)) IRS->EnableTextureFiltering(false);
}

void PRenderer::PrepareDrawState(EmitterInstance& instance) {
  if (!IRS) return;
  ApplyShader();
  const int32_t highlight = GetHighlightShader(instance.Emitter);
  // The highlight shader replaces the one ApplyShader has just set, so it must come second; -1
  // means no highlight.
  if (highlight != -1) IRS->SetShader(highlight, 0);
  // The texture is resolved at the first draw if it has no id yet. While the lookup keeps giving
  // -1, it is repeated at each call.
  if (TextureID == -1) SetTextureFile(Texture.c_str());
  IRS->BindTexture(TextureID, 0, 0);
  IRS->BindTexture(Texture2ID != -1 ? Texture2ID : WhiteTexture(), 1, 0);
  // Depth writing is only switched on and depth testing only switched off here; in the opposite
  // cases the state already in force stays. Dithering is set both ways.
  if (HasRenderFlag(RENDER_Z_WRITE)) IRS->EnableZWrite(true);
  if (!HasRenderFlag(RENDER_Z_TEST)) IRS->EnableZ(false);
  IRS->EnableDither(HasRenderFlag(RENDER_DITHER));
}

void PRenderer::DrawMesh(EmitterInstance& instance, bool withDepthBias) {
  if (!IRS || Mesh.getNVert() == 0) return;
  // A non-null camera also serves as the sign that a bias is in force and must be undone after the
  // draw.
  ICamera* camera = withDepthBias && ZBias != EffectZBias::None ? GetCurrentCamera() : nullptr;
  float amount = 0.0f;
  if (camera) {
    const PEffectManager* m = ActiveEffectManager();
    const float multiplier = m ? m->ZBiasMultiplier : 80.0f;
    const bool worldSpace = instance.Emitter && instance.Emitter->WorldSpace;
    // World-space emitters scale the bias by the length of the World's X row. A ZBias value of 2,
    // multiplier 80 and length 1.5 give 240.
    const float scale = worldSpace ? instance.World.GetXRow().norm() : 1.0f;
    amount = multiplier * float(int32_t(ZBias)) * scale;
    camera->ShiftZBias(amount);
    camera->Render();
  }
  IRS->CommitShaderParams(true);
  DrawPrimBM(Mesh);
  if (camera) {
    // The camera is shared, so the same amount is taken back and the camera applied again;
    // otherwise the shift would carry into later draws.
    camera->ShiftZBias(-amount);
    camera->Render();
  }
}

// Corners go row by row, not around the edge: a and b take the first v, c and d the second, with a
// and c on the first u.
bool PRenderer::AddQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d, const Rct& uv,
                        const Rct& uv2, uint32_t color) {
  const int n = Mesh.getNVert();
  // A full mesh is left untouched. On false the caller has to draw and clear it, then add the quad
  // again.
  if (n + 4 > kMeshVertices) return false;
  auto* v = static_cast<QuadVertex*>(Mesh.getVertexData(n));
  const Vector3D* corners[4] = {&a, &b, &c, &d};
  const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    v[i] = QuadVertex{corners[i]->x, corners[i]->y, corners[i]->z, color,
                      uv.x + us[i] * uv.w,  uv.y + vs[i] * uv.h,  uv2.x + us[i] * uv2.w, uv2.y + vs[i] * uv2.h};
  }
  Mesh.setNVert(n + 4);
  // Two triangles per four vertices: with 8 vertices present, the third quad makes 8 / 2 + 2 = 6.
  Mesh.setNPri(n / 2 + 2);
  return true;
}

// Only the counts are reset; the vertex memory stays and is overwritten by the next AddQuad.
void PRenderer::ClearMesh() {
  Mesh.setNVert(0);
  Mesh.setNPri(0);
}
