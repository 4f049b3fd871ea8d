/*
 * Draws an emitter instance's particles as animated models, as quads laid on the terrain or as
 * flat water quads, and can also pin particles to the mouse cursor. The drawing happens in Flush,
 * which first resolves names to IDs, then sets up the draw state, then walks the particles. An ID
 * of -1 means not resolved yet, so lookups are put off until the first Flush that needs them. The
 * decals collect quads in the renderer's own mesh and draw it whenever it fills up and once more
 * at the end, so that mesh has to be empty before a pass begins.
 */
#include "particles/PModelRenderers.h"

#include <cmath>

#include "app_services/ShellFunctions.h"
#include "scene/BasicNodes.h"
#include "engine/IMediaManager.h"
#include "engine/InstancePath.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/ICamera.h"
#include "math/Vector4D.h"
#include "math/rsDraw.h"
#include "particles/OperatorSupport.h"
#include "particles/PRenderers.h"
#include "particles/ParticleMembers.h"
#include "particles/ParticleRecord.h"

using namespace particle_ops;

// ---- PModelRenderer ----

PModelRenderer::PModelRenderer() {
  PixelShader = -1;
  TextureID = -1;
  Texture2ID = -1;
}

// A null name counts as empty. Resetting the ID makes the next Flush look up the new name instead
// of drawing the model found for the old one.
void PModelRenderer::SetModelObject(const char* name) {
  ModelObject = name ? name : "";
  ModelID = -1;
}

void PModelRenderer::SetAnimation(const char* name) {
  Animation = name ? name : "";
  AnimationID = -1;
}

void PModelRenderer::ExposeModel(PropertyMap* map, const char* className) {
  ExposeBase<PRenderer>(map, className, this);
  AddProperty<PModelRenderer, const char*>(
      map, "ModelObject", [](PModelRenderer& r) { return r.ModelObject.c_str(); },
      [](PModelRenderer& r, const char* v) { r.SetModelObject(v); }, "#model");
  AddProperty<PModelRenderer, const char*>(
      map, "Animation", [](PModelRenderer& r) { return r.Animation.c_str(); },
      [](PModelRenderer& r, const char* v) { r.SetAnimation(v); }, "#model");
}

void PModelRenderer::Expose(PropertyMap* map) {
  if (map) ExposeModel(map, "PModelRenderer");
}

void PModelRendererWithStop::Expose(PropertyMap* map) {
  if (!map) return;
  // The three fields added here are members of PModelRenderer, which uses them in its timing and
  // fading but does not expose them itself.
  ExposeModel(map, "PModelRendererWithStop");
  map->AddFloatField("FadeOnDeathTime", &FadeOnDeathTime);
  map->AddBoolField("UseStopFrame", &UseStopFrame);
  map->AddFloatField("StopFramePercent", &StopFramePercent);
}

void PModelRenderer::Serialize(OutStream& s) {
  PRenderer::Serialize(s);
  s << ModelObject.c_str() << Animation.c_str();
  // hasStopRecord_ decides the length of the record: with it set, nine more bytes follow the two
  // strings. Unserialize tests the same flag, so it must have the same value when writing and when
  // reading.
  if (hasStopRecord_) s << uint8_t(UseStopFrame ? 1 : 0) << StopFramePercent << FadeOnDeathTime;
}

bool PModelRenderer::Unserialize(InStream& s) {
  if (!PRenderer::Unserialize(s)) return false;
  // Nothing is stored until the strings and any stop fields have all been read, so a failed read
  // leaves this class's settings untouched.
  std::string model, animation;
  uint8_t stop = 0;
  float percent = 0, fade = 0;
  RecordReader r(s);
  r >> model >> animation;
  if (hasStopRecord_) r >> stop >> percent >> fade;
  if (!r.ok()) return false;
  ModelObject = model;
  Animation = animation;
  if (hasStopRecord_) {
    UseStopFrame = stop != 0;
    StopFramePercent = percent;
    FadeOnDeathTime = fade;
  }
  return true;
}

float PModelRenderer::AnimationTime(EmitterInstance& I) {
  PEffectManager* m = ActiveEffectManager();
  // A single particle, the one I.Particles refers to, sets the time for the whole instance, so all
  // its models show the same pose.
  const Particle* newest = m ? m->ParticleOrNull(I.Particles) : nullptr;
  if (!newest || AnimationID == -1 || !IMM) return 0.0f;
  const float L = IMM->GetAnimationLength(AnimationID);
  const float a = newest->Age * 1000.0f;
  // Times are in milliseconds. With L = 2000 and StopFramePercent 50 the animation runs to 1000
  // and holds there; without a stop frame it loops, so an age of 4.5 s gives 500. A zero length
  // makes fmod return NaN, which the last line turns into 0.
  if (UseStopFrame) return std::min(a, L * StopFramePercent / 100.0f);
  const float t = std::fmod(a, L);
  return std::isfinite(t) ? t : 0.0f;
}

bool PModelRenderer::FadedColor(const EmitterInstance& I, const Particle& p, uint32_t& color) const {
  color = ScaleAlpha(p.Color, I.Alpha);
  // Full colour lasts for the first half of FadeOnDeathTime, counted from TouchAge, and falls to
  // nothing over the second half. With a time of 2, f = 1 is still full, f = 1.5 gives k = 0.5 and
  // f = 2 gives 0. Beyond that k is negative and false tells the caller to skip the particle. A
  // zero time ends in false for any f above 0, since the division gives infinity.
  const float f = p.Age - p.TouchAge;
  if (FadeOnDeathTime / 2.0f < f) {
    const float k = (1.0f - f / FadeOnDeathTime) * 2.0f;
    if (k < 0.0f) return false;
    color = ScaleAlpha(color, k);
  }
  return true;
}

void PModelRenderer::Flush(EmitterInstance& I) {
  PEffectManager* m = ActiveEffectManager();
  if (!I.Has(INSTANCE_TOUCHED) || !m || !IRS) return;
  if (TextureID == -1) SetTextureFile(Texture.c_str());
  if (HasRenderFlag(RENDER_Z_WRITE)) IRS->EnableZWrite(true);
  if (!HasRenderFlag(RENDER_Z_TEST)) IRS->EnableZ(false);
  IRS->EnableDither(HasRenderFlag(RENDER_DITHER));
  if (IRM) IRM->MakeRelativeString(ModelObject);
  if (ModelID == -1 && IMM) ModelID = IMM->GetModelID(ModelObject.c_str());
  if (ModelID == -1 || !IMM) return;
  ICamera* camera = GetCurrentCamera();
  if (!camera) return;
  // The two pushes come after the last early return, so the two pops at the end always balance
  // them.
  PushInstanceID(int32_t(id));
  PushInstanceID(I.Particles);
  if (IRM) IRM->MakeRelativeString(Animation);
  if (AnimationID == -1) AnimationID = IMM->GetModelID(Animation.c_str());
  const float t = AnimationTime(I);
  const bool biased = ZBias != EffectZBias::None;
  float bias = 0.0f;
  if (biased) {
    // The shift is kept in a variable because the same amount has to be taken off the camera after
    // the loop. Each shift is followed by camera->Render.
    bias = m->ZBiasMultiplier * float(int32_t(ZBias)) * (InWorldSpace(I) ? RowScale(I) : 1.0f);
    camera->ShiftZBias(bias);
    camera->Render();
  }
  m->ForEachParticle(I, [&](Particle& p) {
    // Written as a negated test so that an age of NaN is skipped along with zero and negative
    // ages.
    if (!(p.Age > 0.0f)) return;
    Matrix4D M;
    m->ParticleModelMatrix(M, p);
    if (!biased) {
      uint32_t color = 0;
      if (!FadedColor(I, p, color)) return;
      IRS->SetTextureFactor(color);
    }
    IMM->StartModel(ModelID, M, 0);
    IMM->AnimateModel(AnimationID, t, 0.5f);
    IMM->DrawModel();
  });
  if (biased) {
    camera->ShiftZBias(-bias);
    camera->Render();
  }
  // Back to opaque white, so the last particle's colour does not tint what is drawn next.
  IRS->SetTextureFactor(0xFFFFFFFF);
  PopInstanceID();
  PopInstanceID();
}

// ---- Decals ----

void PTerrainDecal::Expose(PropertyMap* map) {
  if (map) ExposeBase<PRenderer>(map, "PTerrainDecal", this);
}

void PWaterDecal::Expose(PropertyMap* map) {
  if (map) ExposeBase<PRenderer>(map, "PWaterDecal", this);
}

namespace {

// Draws what a decal's mesh holds through the base's draw state and empties it.
void DrawDecalMesh(PRenderer& r, EmitterInstance& I) {
  // Called both in mid-loop and after it, so an empty mesh is normal here. Clearing comes last and
  // leaves the mesh ready for the caller's next quads.
  if (r.Mesh.getNVert() == 0) return;
  r.PrepareDrawState(I);
  r.DrawMesh(I, true);
  r.ClearMesh();
}

}  // namespace

void PTerrainDecal::Flush(EmitterInstance& I) {
  ITerrain* terrain = ActiveTerrain;
  if (!I.Has(INSTANCE_TOUCHED) || !terrain) return;
  if (TextureID == -1) SetTextureFile(Texture.c_str());
  if (!GetCurrentCamera()) return;
  ClearMesh();
  // World-space particles are used where they stand; others are first scaled and moved, since the
  // terrain is sampled at the transformed x and y.
  const Matrix4D M = InWorldSpace(I) ? Matrix4D::identity : ScaleMoveMatrix(I);
  float k = SizeScale(I);
  if (std::fabs(k) > 1000.0f) k = 1.0f;
  Vector3D X0 = I.World.GetXRow();
  X0.normalize();
  ForEach(I, [&](Particle& p) {
    if (p.Flags & (PARTICLE_DEAD | PARTICLE_NEWBORN)) return;
    if (Mesh.getNVert() >= kQuadMeshFlushAt) DrawDecalMesh(*this, I);
    Vector3D at = p.Position;
    M.transformPt(at);
    // The particle's own height is dropped in favour of the ground's, which is what lays the decal
    // on the surface.
    at.z = terrain->GetHeight(at.x, at.y);
    Vector3D n;
    terrain->GetNormal(n, at.x, at.y);
    // Two cross products build axes lying in the ground plane, lined up with the instance's X row.
    // Y needs normalising because X0 is seldom square to the normal; X does not, as Y and a unit
    // normal are perpendicular.
    Vector3D Y, X;
    Y.cross(X0, n);
    Y.normalize();
    X.cross(Y, n);
    const Matrix4D frame(X.x, X.y, X.z, 0, Y.x, Y.y, Y.z, 0, n.x, n.y, n.z, 0, 0, 0, 0, 1);
    AddBillboardQuad(Mesh, at, p.Size.x * k, p.Size.y * k, 0.5f, 0.5f, p.Angle, ScaleAlpha(p.Color, I.Alpha), p.UV,
                     p.UV2, frame);
  });
  DrawDecalMesh(*this, I);
}

void PWaterDecal::Flush(EmitterInstance& I) {
  if (!I.Has(INSTANCE_TOUCHED) || !IRS) return;
  ClearMesh();
  if (TextureID == -1) SetTextureFile(Texture.c_str());
  const int32_t highlight = GetHighlightShader(I.Emitter);
  // A highlight shader, when there is one, takes the place of the renderer's own. Without a second
  // texture, white.tga fills stage 1.
  Mesh.setShader(highlight != -1 ? highlight : PixelShader);
  Mesh.setTexture(TextureID, 0);
  Mesh.setTexture(Texture2ID != -1 ? Texture2ID : IRS->GetTextureID("white.tga"), 1);
  auto draw = [this] {
    if (Mesh.getNVert() == 0) return;
    DrawBM(Mesh);
    ClearMesh();
  };
  ForEach(I, [&](Particle& p) {
    // Immortal particles are drawn even at age 0; others wait until their age has passed it.
    if (!(p.Age > 0.0f) && !(p.Flags & PARTICLE_IMMORTAL)) return;
    if (Mesh.getNVert() >= kQuadMeshFlushAt) draw();
    AddBillboardQuad(Mesh, p.Position, p.Size.x, p.Size.y, 0.5f, 0.5f, p.Angle, ScaleAlpha(p.Color, I.Alpha), p.UV,
                     p.UV2, Matrix4D::identity);
  });
  // Draws the quads left over since the mesh was last emptied.
  draw();
}

// ---- PMouseBind ----

void PMouseBind::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<PRenderer>(map, "PMouseBind", this);
  map->AddFloatField("Depth", &Depth);
}

void PMouseBind::Serialize(OutStream& s) {
  PRenderer::Serialize(s);
  s << Depth;
}

bool PMouseBind::Unserialize(InStream& s) {
  if (!PRenderer::Unserialize(s)) return false;
  float d = 0;
  if (!ReadField(s, d)) return false;
  Depth = d;
  return true;
}

void PMouseBind::Process(EmitterInstance& I) {
  ICamera* camera = GetCurrentCamera();
  if (!I.Has(INSTANCE_TOUCHED) || !camera) return;
  POINT cursor{0, 0};
  GetCursorClientPos(&cursor);
  // The cursor gives x and y in the window and Depth serves as the screen-space z, so the
  // transform yields one world point. It is worked out once, and every particle visited is put on
  // that same point.
  Vector4D v(float(cursor.x), float(cursor.y), Depth, 1.0f);
  camera->Transform(ICamera::Screen, ICamera::World, v);
  const Vector3D at(v.x, v.y, v.z);
  ForEach(I, [&](Particle& p) { p.Position = at; });
}
