// The effect editor's frame dump: the current effect rendered from its start to its total time at
// DumpFPS frames per second of effect time into a DumpSide x DumpSide render target, each frame saved as
// "<base>NNN.tga" (colour and alpha; pixels without particles are transparent black). The dump runs inside
// one call; between frames it logs its progress every tenth of the way and stops when Escape is held
// (frames written so far stay). Settings that cannot give a finite dump are refused with a message before
// anything is created: a rate or a side out of range, a total time that is not finite, or more than
// kMaxDumpFrames frames. Frames that cannot be saved are counted and reported at the end.
#include <cmath>
#include <cstdio>
#include <string>

#include "editors/EffectEditor.h"
#include "engine/IEffectManager.h"
#include "engine/InstancePath.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "render_dx9/d3drender.h"
#include "engine_base/FilePath.h"
#include "math/rsDraw.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/KeyState.h"
#include "widgets/FileDialog.h"

namespace {

constexpr double kMaxDumpFrames = 100000.0;
constexpr int kFormatARGB8888 = 3, kKindDefault = 2, kDepth16 = 5;

int32_t MaxTextureSide() {
  IDirect3DDevice9* device = GetD3DDevice();
  D3DCAPS9 caps;
  if (device && device->GetDeviceCaps(&caps) == D3D_OK && caps.MaxTextureWidth > 0)
    return int32_t(caps.MaxTextureWidth < caps.MaxTextureHeight ? caps.MaxTextureWidth : caps.MaxTextureHeight);
  return 4096;
}

// The projection of the current camera for a square image: a perspective camera keeps its horizontal field
// of view, an orthographic one its width. Nothing for another kind of camera or none.
void SquareProjection() {
  ICamera* current = GetCurrentCamera();
  if (!current || !IRS) return;
  current->Render();
  if (PerspCamera* persp = dynamic_cast<PerspCamera*>(current)) {
    PerspCamera square;
    square.SetWorldTM(persp->GetWorldTM());
    const float p00 = persp->GetProjTM().m[0][0];
    const float fov = p00 != 0.0f ? 2.0f * std::atan(1.0f / p00) : 1.5707964f;
    square.SetPerspective(fov, persp->GetZNear(), persp->GetZFar(), 1.0f);
    IRS->SetProjTM(square.GetProjTM());
  } else if (OrthoCamera* ortho = dynamic_cast<OrthoCamera*>(current)) {
    Matrix4D m = ortho->GetProjTM();
    MakeOrthoProjTM(m, ortho->GetWidth(), 1.0f, ortho->GetZNear(), ortho->GetZFar());
    IRS->SetProjTM(m);
  }
}

}  // namespace

void EffectEditor::DumpSequence() {
  DumpSetupMode = false;
  if (!currentEffect_) return;
  SaveFileDialog dialog;
  dialog.AddFilter("Tga Files", "*.tga");
  dialog.SetDefaultExt("tga");
  if (!dialog.Show()) return;
  const PathParts parts = SplitPath(dialog.FileName);
  DumpFrames(parts.drive + parts.dir + parts.name);
}

int32_t EffectEditor::DumpFrames(const std::string& basePath) {
  DumpSetupMode = false;
  if (!currentEffect_ || !IEM || !IRS) return -1;
  const float total = IEM->GetEmitterTotalTime(instance_);
  if (!std::isfinite(DumpFPS) || DumpFPS <= 0.0f) {
    Logger::Error("Frame dump refused: the frame rate %g is not a positive number.", double(DumpFPS));
    return -1;
  }
  const int32_t maxSide = MaxTextureSide();
  if (DumpSide <= 0 || DumpSide > maxSide) {
    Logger::Error("Frame dump refused: the image side %d is outside 1 to %d.", DumpSide, maxSide);
    return -1;
  }
  if (!std::isfinite(total)) {
    Logger::Error("Frame dump refused: the effect's total time is not finite.");
    return -1;
  }
  const double frames = std::floor(double(total) * double(DumpFPS)) + 1.0;
  if (frames > kMaxDumpFrames) {
    Logger::Error("Frame dump refused: %.0f frames (%g s at %g frames per second) exceed %.0f.", frames,
                  double(total), double(DumpFPS), kMaxDumpFrames);
    return -1;
  }

  const int depth = IRS->CreateTexture("EffDS", DumpSide, DumpSide, 0, 1, kKindDefault, false, kDepth16, false);
  const int target =
      IRS->CreateTexture("EffectDumpTarget", DumpSide, DumpSide, kFormatARGB8888, 1, kKindDefault, true, 0, false);
  rsFlush(true);
  const Rct previous = IRS->GetViewport();
  IRS->SetRenderTarget(target, depth);
  const Rct square(0.0f, 0.0f, float(DumpSide), float(DumpSide));
  IRS->SetViewport(&square, 0.0f, 1.0f, false);

  float t = 0.0f;
  const float dt = 1.0f / DumpFPS;
  int32_t n = 0, failed = 0;
  IEM->Kill(instance_);
  IEM->SetPaused(false);
  firing_ = 0.0f;
  SquareProjection();

  PushPath();
  instance_ = IEM->SpawnNode(int32_t(currentEffect_->id));
  const Vector3D targetPoint = TargetTransform.getTranslation();
  const int32_t tenth = int32_t(frames / 10.0) > 0 ? int32_t(frames / 10.0) : 1;
  bool stopped = false;
  while (t <= total) {
    char name[32];
    std::snprintf(name, sizeof name, "%03d", n);
    const std::string path = basePath + name + ".tga";
    instance_ = IEM->SpawnNode(int32_t(currentEffect_->id));
    IEM->SetTransformByPath(&Matrix4D::identity);
    IEM->SetTargetPointByPath(&targetPoint);
    IRS->ClearDevice(0, true, true, false);
    IEM->Update(dt);
    IEM->RenderNullLayer();
    IEM->Render();
    if (!IRS->SaveTexture(target, path.c_str())) ++failed;
    ++n;
    t += dt;
    if (n % tenth == 0) Logger::Info("Frame dump: %d of %.0f frames", n, frames);
    if (platform::GetKeyState(VK_ESCAPE) < 0) {
      stopped = true;
      break;
    }
  }
  PopPath();
  IEM->Kill(instance_);

  IRS->RestoreRenderTarget();
  IRS->SetViewport(&previous, 0.0f, 1.0f, false);
  IRS->DeleteTexture(target);
  IRS->DeleteTexture(depth);
  if (stopped) Logger::Warning("Frame dump stopped by Escape after %d frames.", n);
  if (failed > 0) Logger::Error("Frame dump: %d of %d frames could not be written to %s", failed, n, basePath.c_str());
  return n - failed;
}
