/*
 * Draws the scene mirrored in a plane into a texture. Callers queue models with AddObject; Render
 * then switches to the target texture, draws backdrop, ground and queued models through a mirrored
 * view, and puts the render state back. It leaves textureTM_ for projecting the result and empties
 * the queue, so models have to be queued again for each reflection. Targets are created on the
 * first Render, or again when the ChangeStructure method is invoked.
 */
#include "world/ReflectionMap.h"

#include <cmath>

#include "engine/IMediaManager.h"
#include "engine_base/kStream.h"
#include "engine_base/kTimer.h"
#include "math/IRenderSystem.h"
#include "math/ICamera.h"
#include "math/Rct.h"
#include "math/Vector3D.h"
#include "math/rsDraw.h"
#include "scene/SceneClassList.h"
#include "world/WorldPasses.h"

namespace {

constexpr int kRGB565 = 4;
constexpr int kDevicePool = 2;
constexpr int kDepth24 = 4;
constexpr uint32_t kReflectionClear = 0xFF8888FFu;

// Clip coordinates of the mirrored view to texture coordinates: scale (0.5, -0.5, 1), move (0.5, 0.5, 0).
Matrix4D ClipToTexture() {
  // Clip corner (-1, 1) goes to texture (0, 0) and (1, -1) to (1, 1); the negative y scale is
  // there because texture rows run downwards.
  Matrix4D b;
  b.st(Vector3D(0.5f, -0.5f, 1.0f), Vector3D(0.5f, 0.5f, 0.0f));
  return b;
}

// Seconds since the backdrop was first drawn: the clouds drift with it.
Timer& CloudTimer() {
  static Timer timer;
  return timer;
}

}  // namespace

ReflectionMap::ReflectionMap() { SetName("ReflectionMap"); }

ReflectionMap::~ReflectionMap() {
  objects_.clear();
  // Cleared only if it still points here, so destroying an old map does not unhook another one.
  if (IRMap == this) IRMap = nullptr;
}

void ReflectionMap::AddObject(int32_t modelId, const Matrix4D* world) {
  if (!world) return;
  ReflectedObject o;
  o.modelId = modelId;
  o.world = *world;
  // The path current at queueing time is kept with the object, because Render draws it later, when
  // another path may be set.
  if (const InstancePath* path = GetInstancePath()) o.path = *path;
  objects_.push_back(o);
}

void ReflectionMap::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("ReflectionMap", this);
  map->AddIntField("ReflectionMapSide", &side_);
  map->AddBoolField("UseDepthBuffer", &useDepthBuffer_);
  map->AddIntField("BackdropGridNodes", &backdropGridNodes_);
  map->AddBoolField("RenderReflection", &renderReflection_);
  map->AddBoolField("RenderBackdrop", &renderBackdrop_);
  map->AddBoolField("DebugInfo", &debugInfo_);
  map->AddMethod("ChangeStructure", &ReflectionMap::CreateTargets);
}

void ReflectionMap::Serialize(OutStream& s) {
  SNode::Serialize(s);
  // The order and sizes must match Unserialize, which reads four bytes for the grid and then one
  // byte per flag.
  s << backdropGridNodes_ << static_cast<unsigned char>(renderReflection_ ? 1 : 0)
    << static_cast<unsigned char>(renderBackdrop_ ? 1 : 0);
}

bool ReflectionMap::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  // Values are read into locals first, so a short or malformed record leaves these three members
  // as they were.
  int32_t grid = 0;
  unsigned char flags[2] = {0, 0};
  if (s.Read(&grid, 4) != 4 || s.Read(flags, 2) != 2) return false;
  // A stored flag is one byte 0 or 1; anything else is not this record.
  if (flags[0] > 1 || flags[1] > 1) return false;
  backdropGridNodes_ = grid;
  renderReflection_ = flags[0] != 0;
  renderBackdrop_ = flags[1] != 0;
  return true;
}

void ReflectionMap::CreateTargets() {
  // Set before anything can fail, so Render does not attempt the creation again on every call.
  targetsCreated_ = true;
  if (!IRS) return;
  // A side outside the device's range would be refused; keep it to a drawable square.
  if (side_ < 1) side_ = 1;
  if (side_ > 4096) side_ = 4096;
  targetId_ = IRS->CreateTexture("ReflectionTarget", side_, side_, kRGB565, 1, kDevicePool, true, 0, false);
  if (useDepthBuffer_) {
    depthId_ = IRS->CreateTexture("ReflectionDepth", side_, side_, kRGB565, 1, kDevicePool, false, kDepth24, false);
  } else if (depthId_ != -1) {
    // The id goes back to -1 because Render passes it to SetRenderTarget whether or not depth is
    // in use.
    IRS->DeleteTexture(depthId_);
    depthId_ = -1;
  }
}

void ReflectionMap::DrawBackdrop() {
  // -2 marks an id not asked for yet, so the lookup by name waits until the first draw.
  if (backdropShader_ == -2) backdropShader_ = IRS->GetShaderID("reflection_backdrop");
  if (cloudTexture_ == -2) cloudTexture_ = IRS->GetTextureID("oblaka1.dds");
  const float t = float(CloudTimer().Seconds());
  const float s = float(side_);
  rsSetShader(backdropShader_);
  rsSetTexture(cloudTexture_, 0);
  // Only the origin of the texture rectangle moves, so the clouds slide without changing scale:
  // after 100 seconds it stands at (0.7, 0.3).
  rsQuad2D(Vector3D(0, 0, 0), Vector3D(s, 0, 0), Vector3D(0, s, 0), Vector3D(s, s, 0), 0xFFFFFFFFu, 0xFFFFFFFFu,
           0xFFFFFFFFu, 0xFFFFFFFFu, Rct(0.007f * t, 0.003f * t, 1.0f, 1.0f));
  rsFlush(true);
  rsRestoreShader();
  rsSetTexture(-1, 0);
}

void ReflectionMap::Render() {
  if (!targetsCreated_) CreateTargets();
  ICamera* camera = GetCurrentCamera();
  if (!camera || !IRS || targetId_ == -1) return;

  const Rct savedViewport = IRS->GetViewport();
  if (!IRS->SetRenderTarget(targetId_, depthId_)) {
    IRS->RestoreRenderTarget();  // the render system keeps the entry even when refused
    return;
  }
  rsFlush(true);
  const Rct square(0.0f, 0.0f, float(side_), float(side_));
  IRS->SetViewport(&square, 0.0f, 1.0f, false);

  const Matrix4D savedView = IRS->GetViewTM();
  Matrix4D mirrored;
  // The inverse of the view is the camera's placement in the world. Reflecting that in the plane
  // and inverting again gives the view of the mirrored camera.
  mirrored.inverse(savedView);
  mirrored *= plane_.ReflectionTM();
  Matrix4D mirroredView;
  mirroredView.inverse(mirrored);
  IRS->SetViewTM(mirroredView);
  IRS->SetWorldTM(Matrix4D::identity);
  IRS->ClearDevice(kReflectionClear, true, false, false);

  DrawBackdrop();

  Matrix4D viewProj = mirroredView;
  viewProj *= IRS->GetProjTM();
  // The planes are set with the mirrored view-projection and enabled only now, so the backdrop is
  // drawn unclipped. Mask 3 switches on planes 0 and 1.
  SetWorldClipPlane(0, plane_, viewProj);
  SetWorldClipPlane(1, plane_, viewProj);
  IRS->SetClipPlaneEnable(3);

  if (renderTerrain_) {
    if (terrainShader_ == -2) terrainShader_ = IRS->GetShaderID("terra_reflected");
    RenderGround(terrainShader_);
  }

  if (IMM) {
    for (const ReflectedObject& o : objects_) {
      SetInstancePath(o.path);
      Matrix4D world = o.world;
      // Changes a local copy; the queued matrix stays as it was given.
      world.m[2][2] *= 1.5f;
      IMM->StartModel(o.modelId, world, 0);
      IMM->DrawModel();
    }
  }

  ClearInstancePath();
  // Plane 1 is left at a setting that passes everything above z = -10000, so the reflection plane
  // does not linger in it.
  SetWorldClipPlane(1, Plane(0.0f, 0.0f, 1.0f, 10000.0f), viewProj);
  IRS->SetClipPlaneEnable(0);
  IRS->RestoreRenderTarget();
  IRS->SetViewTM(savedView);
  // Restored after the render target, since the saved viewport belongs to the target that was
  // active before.
  IRS->SetViewport(&savedViewport, 0.0f, 1.0f, false);

  // The view matrix is not included, so this takes positions already in view space to texture
  // coordinates.
  textureTM_ = IRS->GetProjTM();
  textureTM_ *= ClipToTexture();
  objects_.clear();

  // The previous target is active again here, so the reflection shows up in it as a square of
  // side_ units from the origin.
  if (debugInfo_) {
    if (backdropShader_ == -2) backdropShader_ = IRS->GetShaderID("reflection_backdrop");
    rsSetShader(backdropShader_);
    rsSetTexture(targetId_, 0);
    const float s = float(side_);
    rsQuad2D(Vector3D(0, 0, 0), Vector3D(s, 0, 0), Vector3D(0, s, 0), Vector3D(s, s, 0), 0xFFFFFFFFu, 0xFFFFFFFFu,
             0xFFFFFFFFu, 0xFFFFFFFFu, Rct(0.0f, 0.0f, 1.0f, 1.0f));
    rsFlush(true);
    rsRestoreShader();
    rsSetTexture(-1, 0);
  }
}

void OfferReflectionMapClass() {
  OfferSceneClass("ReflectionMap", &CreateSClass<ReflectionMap>);
}
