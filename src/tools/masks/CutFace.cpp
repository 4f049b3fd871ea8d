// The hide-faces tool (see CutFace.h).
#include "tools/masks/CutFace.h"

#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "app_services/MainWindowUtils.h"
#include "engine_base/kLog.h"
#include "math/Rct.h"
#include "model/PolyMesh.h"
#include "tool_framework/PenMirror.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"
#include "tools/StandardPenSettings.h"
#include "tools/masks/HiddenFaces.h"

namespace {

// Turns pen strokes, screen areas, double clicks and keys into changes of the faces' visible flag.
// The region collectors fill the shared RegionFaces and RegionPoints, and HideStep then tests the
// collected faces, so a region has to be collected before HideStep runs. The stroke and the area
// repeat that pair for the symmetry copies and refresh the cells once at the end. The double click
// passes its region to FloodHidden instead, with ReachHidden deciding whether a pick can land on
// hidden faces.
constexpr int kCutFaceIcon = 62;
constexpr int kNumPadPlus = 0x6B, kNumPadMinus = 0x6D;

// Returns a copy, so the flood's starting faces stay fixed even if the shared region is collected
// again.
std::vector<int32_t> RegionFaceList() {
  return std::vector<int32_t>(RegionFaces.Values, RegionFaces.Values + RegionFaces.GetAmount());
}

}  // namespace

bool CutFace::ReachHidden = true;
CutFace CutFace::Instance;

CutFace::CutFace() {
  Active = false;
  RegisterTool(&Instance, "CutFace");
}

void CutFace::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterDelimiterRow(this, &Separator, "2");
  RegisterStoreRestoreMembers(this, "STORE_HIDE", "RESTORE_HIDE", "HideMask");
}

ToolIcon CutFace::GetIcon() {
  ToolIcon icon;
  icon.Index = kCutFaceIcon;
  return icon;
}

void CutFace::HideStep() {
  PolyMesh& m = RegionModel();
  const bool show = IsCtrlDown();
  const bool area = AreaMode != 0;
  const StrokeContext stroke = StrokeContext::FromPenState();
  for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
    const int32_t f = RegionFaces.Values[i];
    // An index outside the model's face list is dropped before it can reach FaceCentre or
    // FaceRecords.
    if (f < 0 || f >= m.FaceRecords.GetAmount()) continue;
    const Vector3D c = FaceCentre(m, f);
    bool inside;
    if (area) {
      // Both directions weigh the face by the area's own mask (every area shape) and keep to the surface
      // the viewer sees.
      const float depth = AreaDepthFalloffAt(c);
      inside = AreaMaskAt(c) > 0.0f && depth > 0.1f && FaceSubObjectVisible(m, f);
    } else {
      // Hiding needs only the distance test. Showing also requires a visible sub-object, so a Ctrl
      // stroke leaves the faces of a hidden sub-object alone. A centre exactly at CurRadius counts
      // as outside.
      inside = stroke.Curve.Distance(c) < stroke.CurRadius && (!show || FaceSubObjectVisible(m, f));
    }
    if (inside) m.FaceRecords[f].SetVisible(show);
  }
  // Runs for the region's points even if no face changed. RefreshCells is left to the caller, so
  // that several steps share one refresh.
  for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i)
    m.InvalidateElementCells(uint32_t(RegionPoints.Values[i].Vertex));
}

void CutFace::OnFrame() {
  if (!CursorOnModel || !PenPressed || AltHeld) return;
  // This step works on the region already collected for the pen itself; the symmetry copies below
  // collect their own first.
  HideStep();
  ForEachSymmetryCopy([&] {
    Vector3D normal;
    CollectPenRegion(normal);
    HideStep();
  });
  RegionModel().RefreshCells();
}

void CutFace::ApplyToArea(float x, float y, float w, float h) {
  const Rct area(x, y, w, h);
  CollectRectRegion(area);
  HideStep();
  ForEachSymmetryCopy([&] {
    CollectRectRegion(area);
    HideStep();
  });
  RegionModel().RefreshCells();
}

bool CutFace::OnLButtonDblClk() {
  PolyMesh& m = GetPolyMesh();
  if (!CursorOnModel) return false;
  const bool show = IsCtrlDown();
  const int32_t changed = FloodHidden(m, RegionFaceList(), show);
  if (!show && changed == 0) {
    // The part under the cursor is hidden already: pick again through it and hide the part behind.
    ReachHidden = false;
    CursorState state;
    m.UpdateCursorHit(state);
    PenHitRecord = nullptr;
    UpdatePenHit(&m, PenCurRadius);
    Vector3D normal;
    CollectPenRegion(normal);
    // Must be set back before returning: while it is false the pen misses hidden faces, and a Ctrl
    // stroke could not show them again.
    ReachHidden = true;
    FloodHidden(m, RegionFaceList(), false);
  }
  m.RefreshCells();
  return true;
}

bool CutFace::OnKey(int key) {
  if (key == kNumPadPlus || key == kNumPadMinus) {
    PolyMesh& m = GetPolyMesh();
    GrowHidden(m, key == kNumPadPlus);
    m.RefreshCells();
  }
  return false;
}

bool CutFace::OnHotKey(int key) {
  // Only the low byte of the key code is compared; 0x58 is the X key.
  if (uint8_t(key) == 0x58 && IsCtrlDown()) GetPolyMesh().ApplySubObjectVisibility();
  return false;
}

void CutFace::RunCommand(int index) {
  if (index == 0) GetPolyMesh().ApplySubObjectVisibility();
  if (index == 1) InvertHidden(GetPolyMesh());
}

void CutFace::BuildParamsPanel(BaseWidget* /*panel*/) {
  if (CreateToolPanel) CreateToolPanel("CUTFACE_TOOL", this);
}

void CutFace::AddPenControls() {
  if (ToolPanelServices.AddRadiusSliders) ToolPanelServices.AddRadiusSliders();
}

void CutFace::GetDataNames(_str& name, _str& extension) {
  name = "HideMask";
  extension = "hide";
}

void CutFace::SaveData(const char* path) {
  FileWriteBinStream out(path);
  if (!out.IsOpened()) {
    Logger::Warning("The hidden-set file %s could not be created", path ? path : "");
    return;
  }
  WriteHiddenSetFile(out, GetPolyMesh());
  // Close is checked too, so a failure that appears only when the file is finished is still
  // logged.
  if (!out.Close()) Logger::Warning("The hidden-set file %s could not be written", path ? path : "");
}

bool CutFace::LoadData(const char* path) {
  FileReadBinStream in(path);
  if (!in.IsOpened()) return false;
  const int32_t size = in.Size();
  std::vector<uint8_t> data(size_t(size > 0 ? size : 0));
  // A short read is refused before the model is touched. A size of zero or less skips the read and
  // hands the parser an empty block.
  if (size > 0 && in.Read(data.data(), size) != size) return false;
  std::string error;
  if (!ReadHiddenSetFile(data.data(), int64_t(data.size()), GetPolyMesh(), &error)) {
    Logger::Warning("Hidden-set file %s refused: %s", path ? path : "", error.c_str());
    return false;
  }
  return true;
}
