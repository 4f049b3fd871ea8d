// The fill tool (see FillTool.h).
#include "tools/fill/FillTool.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "ClassEngine/ClassArray.h"
#include "ClassEngine/Enumerator.h"
#include "ClassEngine/MemberViews.h"
#include "ClassEngine/ValueTypes.h"
#include "app_services/PictureProjection.h"
#include "app_services/TexImage.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "math/Rct.h"
#include "model/ModelDescriptions.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "tool_framework/ItemFolders.h"
#include "pens/PenLists.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "platform/ParallelFor.h"
#include "platform/win/KeyState.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"
#include "tools/StandardPenSettings.h"
#include "tool_framework/StoredToolData.h"
#include "tool_framework/ToolMembers.h"
#include "tools/fill/FillModulator.h"
#include "tools/fill/FillPreviewImage.h"
#include "tools/fill/FillPatternList.h"
#include "tools/fill/FillRegion.h"
#include "tools/fill/FillSettings.h"

FillTool FillTool::Instance;

void (*RefreshFillPreview)() = nullptr;

namespace {

// The member mask last seen by the frame (the panel is rebuilt when it changes).
uint32_t g_lastMask = 0;
// The separator rows of the panel: one object, registered under "D" and "2".
Delimiter g_row;
// Area fills test no facing (the switch is 1 for good), with the applier's strength 2.
constexpr bool kAreaFacingSwitch = true;
constexpr float kAreaStrength = 2.0f;

bool KeyHeld(int vk) { return platform::GetKeyState(vk) < 0; }

// The end of every frame's and area's work: the modulator stays only for the other tools' strokes.
void EndFillWork() {
  if (!UseInOtherTools) ActiveGlobalModificator = nullptr;
  SkipBackfaces = true;
}

void MakeModulatorActive() {
  if (DistortionType != 0) {
    TheFillModificator.Prepare();
    ActiveGlobalModificator = &TheFillModificator;
  } else {
    ActiveGlobalModificator = nullptr;
  }
}

OneLayerInfo* CurrentLayerInfo(PolyMesh& m) {
  for (int32_t j = 0; j < m.Layers.GetAmount(); ++j)
    if (m.Layers.Values[j] && m.Layers.Values[j]->LayerID == m.CurrentLayerID) return m.Layers.Values[j];
  return nullptr;
}

// One region texel smoothed towards its neighbourhood.
void SmoothTexel(PolyMesh& m, const FillRegionEntry& e, const StrokeTarget& target, bool colourOrSpecular) {
  LayerTexel& t = *target.Texel;
  Vector4D colour;
  float weight = 0.0f;
  const Vector3D d = m.SampleSurface(e.Face, e.X, e.Y, 4, nullptr, colourOrSpecular ? &colour : nullptr, weight);
  const float s = PenSmooth;
  if (PenChannels[0]) TargetDisplacement(target) = d * s + TargetDisplacement(target) * (1.0f - s);
  if (colourOrSpecular) {
    const Vector4D old = ColorToVector4D(t.Color);
    Vector4D c(old.x * (1.0f - s) + colour.x * s, old.y * (1.0f - s) + colour.y * s,
               old.z * (1.0f - s) + colour.z * s, old.w * (1.0f - s) + colour.w * s);
    if (!PenChannels[1]) c.x = old.x, c.y = old.y, c.z = old.z;
    if (!PenChannels[3]) c.w = old.w;
    for (float* v : {&c.x, &c.y, &c.z, &c.w}) *v = *v < 0.0f ? 0.0f : (*v > 255.0f ? 255.0f : *v);
    t.Color = Vector4DToColor(c);
    t.Weight = weight * s + t.Weight * (1.0f - s);
  }
}

}  // namespace

FillTool::FillTool() {
  Active = false;
  RegisterTool(&Instance, "FillTool");
}

ToolIcon FillTool::GetIcon() {
  ToolIcon icon;
  icon.Index = 13;
  return icon;
}

void FillTool::RegisterMembers() {
  if (!BeginRegistration()) return;
  if (BuildDistortionPrototypes()) RebuildDistortionEnum();
  RegisterGlobalMember<_bool>(this, &FillByColor, "FILL_DIFF");
  RegisterGlobalSlider(this, &ColorDiff, "ColorDiff", 1.0f, 512.0f, 32.0f, 0x2000);
  RegisterGlobalMember<_bool>(this, &FillWithFreeze, "FillWithFreeze");
  RegisterGlobalSlider(this, &FreezeDegree, "FreezeDegree", 0.0f, 1.0f, 1.0f, 0x1000);
  RegisterGlobalMember<_bool>(this, &FillWithSmooth, "FillWithSmooth", nullptr, 0x3);
  RegisterGlobalMember<_bool>(this, &LinesMode, "LinesMode");
  RegisterGlobalMember<_bool>(this, &UseColorGradient, "UseColorGradient", nullptr, 0x800);
  RegisterGlobalMember<_bool>(this, &UseInOtherTools, "UseInOtherTools", nullptr, 0x2);
  RegisterGlobalIndex(this, &DistortionType, "DistortionType", "DISTORTION_TYPE");
  PendingFlags().Static = 1;
  RegisterObjectMember<ClassPtr<BasicDistortion>>(this, &DistortionPtr, "Ptr", nullptr, 0x1002);
  RegisterGlobalSlider(this, &Scale, "Scale", 0.1f, 10.0f, 1.0f, 0x400);
  RegisterGlobalSlider(this, &Anisotropy, "Anisotropy", 0.25f, 4.0f, 1.0f, 0x400);
  RegisterDelimiterRow(this, &g_row, "D", 0x2);
  RegisterGlobalMember<_bool>(this, &DistortDepth, "DistortDepth", nullptr, 0x2);
  RegisterGlobalSlider(this, &Amplitude, "Amplitude", 0.0f, 1.0f, 0.5f, 0x4);
  RegisterGlobalSlider(this, &ExtrudeValue, "ExtrudeValue", -1.0f, 1.0f, 0.0f, 0x4);
  RegisterDelimiterRow(this, &g_row, "D", 0x2);
  RegisterGlobalMember<_bool>(this, &DistortColor, "DistortColor", nullptr, 0x2);
  RegisterGlobalSlider(this, &ColorShift, "ColorShift", -1.0f, 1.0f, 0.0f, 0x8);
  RegisterGlobalSlider(this, &Opacity2, "Opacity2", 0.0f, 1.0f, 1.0f, 0x8);
  RegisterGlobalMember<_color>(this, &COLOR2, "COLOR2", nullptr, 0x8);
  RegisterGlobalSlider(this, &Opacity1, "Opacity1", 0.0f, 1.0f, 1.0f, 0x8);
  RegisterGlobalMember<_color>(this, &COLOR1, "COLOR1", nullptr, 0x8);
  RegisterDelimiterRow(this, &g_row, "D", 0x2);
  RegisterGlobalMember<_bool>(this, &DistortSpecular, "DistortSpecular", nullptr, 0x2);
  RegisterGlobalSlider(this, &Specular2, "Specular2", 0.0f, 1.0f, 1.0f, 0x10);
  RegisterGlobalSlider(this, &Specular1, "Specular1", 0.0f, 1.0f, 1.0f, 0x10);
  RegisterDelimiterRow(this, &g_row, "D");
  RegisterDelimiterRow(this, &g_row, "2", 0x1002);
  RegisterStoreRestoreMembers(this, "STORE_FILL", "RESTORE_FILL", "Filler", 0x1002);
}

uint32_t FillTool::GetMemberMask() {
  uint32_t mask = 0;
  if (LinesMode && !FillWithFreeze) mask |= 0x800;
  if (FillByColor) mask |= 0x2000;
  if (DistortionType == 0) {
    mask |= FillWithFreeze ? 0x1000 : 0x1;
  } else {
    if (FillWithFreeze) {
      mask |= 0x1000;
    } else {
      mask |= 0x2;
      if (DistortDepth) mask |= 0x4;
      if (DistortColor) mask |= 0x8;
      if (DistortSpecular) mask |= 0x10;
    }
    if (DistortionType >= 1 && DistortionType <= DistortionPrototypes.GetAmount()) {
      BasicDistortion* prototype = DistortionPrototypes[DistortionType - 1];
      if (prototype && prototype->HasScaleParams()) mask |= 0x400;
    }
  }
  return mask;
}

bool FillTool::Load(XmlNode* node, void* data, LoadErrors* errors, void* extra) {
  // Which members are read depends on the mask, which depends on what is read: "UseInOtherTools" stands
  // before "DistortionType" but is shown only with a distortion. So the settings are read again while a
  // pass changed the mask, and the last pass answers.
  bool ok = false;
  for (int pass = 0; pass < 3; ++pass) {
    const uint32_t before = GetMemberMask();
    ok = BasicTool::Load(node, data, errors, extra);
    ClampDistortionType();
    if (GetMemberMask() == before) break;
  }
  return ok;
}

bool FillTool::LoadBin(void* data, void* extra, BinStream* in, Enumerator* strings) {
  const bool ok = BasicTool::LoadBin(data, extra, in, strings);
  ClampDistortionType();
  return ok;
}

void FillTool::Activate() {
  SavedPenMode = PenMode;
  Active = true;
}

void FillTool::Deactivate() {
  PenMode = SavedPenMode;
  Active = false;
}

void FillTool::BuildParamsPanel(BaseWidget* /*panel*/) {
  FillPreviewImage& preview = TheFillPreviewImage();
  preview.Build(128, 128);
  if (CreateToolPanel) CreateToolPanel("FILL_TOOL", this);
  if (!ToolParamsPanel) return;
  // The preview ball stands just right of the tool's panel; it takes no part in stacking the column's rows.
  auto* ball = new DrawTexRect;
  ball->uv = Rct(0.00390625f, 0.00390625f, 1.0f, 1.0f);
  ball->Textures[0] = preview.ColorTexture;
  ball->Textures[1] = preview.NormalTexture;
  ball->Shader = IRS ? IRS->GetShaderID("preview_fill") : -1;
  const float panelWidth = ToolParamsPanel->SubWidgets.NValues > 0 ? ToolParamsPanel->SubWidgets.Values[0]->Rect.w : 0;
  ball->Rect = Rct(40.0f + panelWidth + 4.0f, -6.0f, 128.0f, 128.0f);
  ball->LayoutExempt = true;
  ToolParamsPanel->AddSubWidget(ball);
}

void FillTool::AddPenControls() {
  if (ToolPanelServices.AddPressureDependsCombo) ToolPanelServices.AddPressureDependsCombo();
  if (ToolPanelServices.AddDepthSliders) ToolPanelServices.AddDepthSliders();
  if (ToolPanelServices.AddMaskSlider) ToolPanelServices.AddMaskSlider();
  if (ToolPanelServices.AddSpecSlider) ToolPanelServices.AddSpecSlider();
}

void FillTool::GetDataNames(_str& name, _str& extension) {
  name = "Filler";
  extension = "fill";
}

void FillTool::SaveData(const char* path) {
  if (!WriteToFile(path)) Logger::Error("The fill settings could not be written to %s", path ? path : "");
}

bool FillTool::LoadData(const char* path) {
  const bool ok = LoadFromFile(path);
  RebuildToolPanel();
  return ok;
}

void FillTool::OnFrame() {
  // The list is built with the members; a frame before any panel builds it here.
  if (BuildDistortionPrototypes()) RebuildDistortionEnum();
  bool changed = SwitchDistortion();
  const uint32_t mask = GetMemberMask();
  if (mask != g_lastMask || changed) {
    RebuildToolPanel();
    g_lastMask = mask;
  }
  SkipBackfaces = false;
  MakeModulatorActive();
  if (RefreshFillPreview) RefreshFillPreview();
  PenMode = LinesMode ? 4 : 0;
  if (CursorOnModel && PenPressed && AreaMode == 0 && !AltHeld)
    ClickFill();
  else
    EndFillWork();
}

void FillTool::ClickFill() {
  PolyMesh& m = GetPolyMesh();
  if (OneLayerInfo* layer = CurrentLayerInfo(m); layer && !layer->Visible) {
    if (InvisibleLayerWarning)
      InvisibleLayerWarning();
    else
      Logger::Warning("PAINT_INVIS_LAYER");
    EndFillWork();
    return;
  }
  PenPressed = false;
  const bool smoothing = (KeyHeld(VK_SHIFT) || FillWithSmooth) && !FillWithFreeze;
  const bool colourOrSpecular = PenChannels[1] || PenChannels[3];
  const bool lineMode = PenMode == 4 || PenMode == 5;
  SetUpFillSpace(lineMode, true);

  BasicPenShape* const savedPen = CurrentPen;
  const int32_t savedPenIndex = CurrentPenIndex;
  CurrentPenIndex = 0;
  CurrentPen = PenList.GetAmount() > 0 ? PenList.Values[0] : nullptr;
  const float savedRadius = PenRadius;
  PenRadius = CurrentMaterialIndex != 0 ? 20.0f : 7.0f;
  const Vector4D savedColour = StrokeColor;
  ColorDiffLimit = FillByColor ? ColorDiff : 10000.0f;

  // The seed is the texel under the cursor.
  int32_t seedX = 0, seedY = 0;
  FindFillSeed(m, m.CursorFace, m.CursorPoint, seedX, seedY);
  ExpandSurface walk;
  if (walk.Expand(m, m.CursorFace, seedX, seedY)) {
    const int32_t faces = m.FaceRecords.GetAmount();
    const int32_t N = FillRegion.GetAmount();
    const bool reportProgress = N > kLongFillSamples;
    DynArray<int32_t, 15> corners;
    for (int32_t f = 0; f < faces; ++f) {
      if (RefreshFaces.GetBit(f)) m.TouchFaceLayer(f);
      if (ChangedFaces.GetBit(f)) {
        corners.NValues = 0;
        m.GetFaceCorners(f, corners);
        for (int32_t k = 0; k < corners.GetAmount(); ++k) {
          const int32_t corner = corners.Values[k];
          if (corner < 0 || corner >= m.Corners.GetAmount()) continue;
          const int32_t v = m.Corners[corner].PosIndex;
          if (v < 0 || v >= m.Vertices.GetAmount()) continue;
          m.InvalidateElementCells(uint32_t(v));
          VertexRecord& vr = m.Vertices[v];
          if (!vr.ScratchFlag && vr.W != 1.0f && vr.W != 0.0f) vr.Pos *= 1.0f / vr.W;
          if (!vr.ScratchFlag) vr.W = 1.0f;
          vr.ScratchFlag = 1;
        }
      }
      if (reportProgress && f % 1024 == 1000) ShowProgress(f, faces, GetLocalText("FILL_UNDO_PROGRESS"));
    }
    corners.Free();

    PaintFillRegion(m, smoothing, colourOrSpecular, lineMode);

    for (int32_t f = 0; f < faces; ++f)
      if (ChangedFaces.GetBit(f)) m.ComposeFaceLayers(f);
    for (int32_t f = 0; f < faces; ++f)
      if (RefreshFaces.GetBit(f)) {
        m.UpdateFaceNormals(f, false);
        m.MarkFaceDirty(f);
      }
    for (int32_t v = 0; v < m.Vertices.GetAmount(); ++v) {
      VertexRecord& vr = m.Vertices[v];
      if (!vr.ScratchFlag) continue;
      if (vr.W != 0.0f) vr.Pos *= 1.0f / vr.W;
      vr.W = 1.0f;
      vr.ScratchFlag = 0;
      m.InvalidateElementCells(uint32_t(v));
    }
    for (int32_t n = 0; n < m.Normals.GetAmount(); ++n) m.Normals[n].normalize();
  }

  StrokeColor = savedColour;
  CurrentPenIndex = savedPenIndex;
  CurrentPen = savedPenIndex >= 0 && savedPenIndex < PenList.GetAmount() ? PenList.Values[savedPenIndex] : savedPen;
  PenRadius = savedRadius;
  CommitTouchedVertices();
  EndFillWork();
}

namespace {

// The constants of one painting pass over the fill region and the treatment of one region entry.
struct FillPaintPass {
  PolyMesh& m;
  bool smoothing, colourOrSpecular, gradient;
  float scale, L;
  Vector3D lineVector;
  float lineLength2;
  int32_t faceCount;

  // Entries [begin, end) of the region in order, through `modulator` (the texel function's). Each face's
  // current-layer texels come from `faceTexels` (indexed by face) when given, else from the model, which
  // makes a face's record when it has none. Shows the progress when `progress`.
  void Run(int32_t begin, int32_t end, GlobalModificator* modulator, LayerTexel* const* faceTexels,
           bool progress) const;
};

void FillPaintPass::Run(int32_t begin, int32_t end, GlobalModificator* modulator, LayerTexel* const* faceTexels,
                        bool progress) const {
  const int32_t N = FillRegion.GetAmount();
  // One per run: the gradient changes its colour texel by texel, and runs go side by side on workers.
  StrokeContext stroke = StrokeContext::FromPenState();
  StrokeTarget target;
  target.Init(m);
  target.Stroke = &stroke;
  target.PenU = target.PenV = 0.0f;
  int32_t layerFace = -1;
  LayerTexel* texels = nullptr;
  // The region visits samples in walk order, scattered over large grids; with the texel routine's call in
  // the loop the processor cannot run far enough ahead to overlap the cache misses, so the sample and texel
  // of an entry a few steps ahead are fetched early (a hint only: nothing is read from them here).
  constexpr int32_t kAhead = 16;
  for (int32_t i = begin; i < end; ++i) {
    if (i + kAhead < end) {
      const FillRegionEntry& a = FillRegion.Values[i + kAhead];
      if (a.Face >= 0 && a.Face < faceCount) {
        const FaceRecord& ar = m.FaceRecords.Values[a.Face];
        const size_t ak = size_t(a.X) + size_t(a.Y) * size_t(ar.GridW);
        if (ar.Samples) {
          const char* sp = reinterpret_cast<const char*>(ar.Samples + ak);
          __builtin_prefetch(sp);
          __builtin_prefetch(sp + sizeof(SurfaceSample) - 1);
        }
        if (faceTexels) {
          if (LayerTexel* at = faceTexels[a.Face]) __builtin_prefetch(at + ak, 1);
        } else if (a.Face == layerFace && texels) {
          __builtin_prefetch(texels + ak, 1);
        }
      }
    }
    const FillRegionEntry& e = FillRegion.Values[i];
    FaceRecord& fr = m.FaceRecords[e.Face];
    const size_t k = size_t(e.X) + size_t(e.Y) * size_t(fr.GridW);
    SurfaceSample& s = fr.Samples[k];
    // Region entries come face by face: the face's texel record and freeze values are looked up once per run
    // of a face (values made for it later in the run are made through the target, which keeps them).
    if (e.Face != layerFace) {
      layerFace = e.Face;
      target.Freeze = m.FreezeValues.Of(e.Face);
      if (faceTexels) {
        texels = faceTexels[e.Face];
      } else {
        FaceLayerRef* layer = m.GetFaceCurrentLayerData(e.Face, true);
        texels = layer ? layer->Texels : nullptr;
      }
    }
    if (!texels) continue;
    LayerTexel& t = texels[k];
    target.GridX = e.X;
    target.GridY = e.Y;
    target.Face = e.Face;
    target.Record = &fr;
    target.Sample = &s;
    target.Texel = &t;
    target.BaseTexel = &t;
    target.Normal = s.Normal;
    if (smoothing) {
      SmoothTexel(m, e, target, colourOrSpecular);
    } else if (FillWithFreeze) {
      if (modulator) {
        modulator->Evaluate(s.Pos * scale, &BaseNormalAt(fr, s));
        float mask = TargetFreeze(target);
        modulator->ModulateFreeze(&mask);
        SetTargetFreeze(m, target, mask);
      } else {
        SetTargetFreeze(m, target, FreezeDegree);
      }
    } else {
      if (gradient) {
        float u = 0.5f;
        if (lineLength2 > 0.0f) {
          u = (s.Pos * scale - PenPoint).dot(lineVector) / lineLength2;
          u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        }
        stroke.Color = StrokeColor = Vector4D(PrimaryColor.x * u + SecondaryColor.x * (1.0f - u),
                                              PrimaryColor.y * u + SecondaryColor.y * (1.0f - u),
                                              PrimaryColor.z * u + SecondaryColor.z * (1.0f - u),
                                              PrimaryColor.w * u + SecondaryColor.w * (1.0f - u));
      }
      DrawingPenTexelWith(modulator, scale, &target, L, L * e.Weight);
    }
    if (progress && (i & 0xFFFF) == 65000) ShowProgress(i, N, GetLocalText("FILL_PROGRESS"));
  }
}

// Region entries worth a worker thread of their own, the most threads a pass uses, and the entries a
// worker takes at a time (small enough that the workers end together, large enough that taking a run is
// rare).
constexpr int32_t kLeastPerWorker = 1024;
constexpr int32_t kMostFillWorkers = 8;
constexpr int32_t kEntriesPerTake = 4096;

// Whether the pass may run on worker threads: each entry's treatment then reads and writes only its own
// sample and texel and settings no entry changes. Smoothing reads the neighbours' texels as the pass leaves
// them, the line gradient sets the stroke colour per entry, and a modulator other than the fill's, or a
// pattern that draws random numbers, answers in the order of the calls. A material laid on in the screen
// mapping asks the render system for its matrices, which only the user-interface thread does.
bool PassRunsOnWorkers(const FillPaintPass& pass, GlobalModificator* modulator) {
  if (pass.smoothing || pass.gradient) return false;
  if (CurrentMaterialIndex != 0 && PictureMappingType == 0) return false;
  if (modulator && (modulator != &TheFillModificator || !TheFillModificator.RunsOnWorkers())) return false;
  return FillPaintWorkers(FillRegion.GetAmount()) > 1;
}

}  // namespace

int32_t FillPaintWorkers(int32_t regionEntries) {
  return platform::ParallelWorkerCount(regionEntries, kLeastPerWorker, kMostFillWorkers);
}

void PaintFillRegion(PolyMesh& m, bool smoothing, bool colourOrSpecular, bool lineMode) {
  const int32_t N = FillRegion.GetAmount();
  const bool reportProgress = N > kLongFillSamples;
  const float scale = m.ViewScale;
  const Vector3D lineVector = PenPrevPoint - PenPoint;
  const FillPaintPass pass{m,     smoothing,  colourOrSpecular,  lineMode && UseColorGradient,
                           scale, PenRadius / 1.2f / scale, lineVector, lineVector.dot(lineVector),
                           m.FaceRecords.GetAmount()};
  GlobalModificator* const modulator = ActiveGlobalModificator;
  // Smoothing reads the neighbours' records as the pass leaves them, and makes a face's record when it
  // reaches the face: it keeps that order.
  if (smoothing) {
    pass.Run(0, N, modulator, nullptr, reportProgress);
    return;
  }
  const bool spread = PassRunsOnWorkers(pass, modulator);
  // The first entry alone: a pattern builds its tables at its first evaluation. Then every face of the
  // region gets its current-layer record up front (a face's record is its own and the entries read only
  // their own texels, so the order they are made in does not matter) and the texels are found by face
  // index, not by a search of the face's records at every change of face.
  pass.Run(0, std::min(N, 1), modulator, nullptr, false);
  static std::vector<LayerTexel*> faceTexels;
  faceTexels.assign(size_t(pass.faceCount), nullptr);
  static std::vector<bool> inRegion;
  inRegion.assign(size_t(pass.faceCount), false);
  for (int32_t i = 1; i < N; ++i) inRegion[size_t(FillRegion.Values[i].Face)] = true;
  for (int32_t f = 0; f < pass.faceCount; ++f)
    if (inRegion[size_t(f)])
      if (FaceLayerRef* layer = m.GetFaceCurrentLayerData(f, true)) faceTexels[size_t(f)] = layer->Texels;
  if (!spread) {
    pass.Run(1, N, modulator, faceTexels.data(), reportProgress);
    return;
  }
  // The rest taken in runs by the workers, each worker with a modulator of its own.
  if (reportProgress) ShowProgress(1, 2, GetLocalText("FILL_PROGRESS"));
  const int32_t workers = FillPaintWorkers(N - 1);
  std::optional<FillModificator> own[kMostFillWorkers];
  platform::ParallelFor(N - 1, kEntriesPerTake, workers, [&](int32_t worker, int32_t begin, int32_t end) {
    std::optional<FillModificator>& mine = own[worker];
    if (modulator && !mine) mine.emplace(TheFillModificator.WorkerCopy());
    pass.Run(begin + 1, end + 1, modulator ? &*mine : nullptr, faceTexels.data(), false);
  });
}

void FillTool::ApplyToArea(float x, float y, float w, float h) {
  const float savedDepth = PenDepth;
  if (KeyHeld(VK_CONTROL)) PenDepth = -PenDepth;
  SetUpFillSpace(LinesMode, false);
  SkipBackfaces = !kAreaFacingSwitch;
  MakeModulatorActive();
  const Rct area(x, y, w, h);
  CollectRectRegion(area);
  ApplyToRectRegionSymmetric(FillWithFreeze ? &FreezeFillTexel : &DrawingPenTexel, area, kAreaStrength, true);
  SkipBackfaces = true;
  if (!UseInOtherTools) ActiveGlobalModificator = nullptr;
  PenDepth = savedDepth;
}
