// The topological symmetry tool: picking, keys, overlay, stored picks (see TopoSymmTool.h).
#include "tools/masks/TopoSymmTool.h"

#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/SimpleWidgets.h"
#include "tools/PickTool.h"
#include "tools/StandardPenSettings.h"
#include "tool_framework/MirrorTransform.h"
#include "tool_framework/TopoSymmetry.h"
#include "ui/FatLines.h"
#include "ui/HudSphere.h"


namespace {
constexpr int kSymmIcon = 7;

void CopyRedToBlue(TopoSymmTool*) { TopoSymmTool::TransferLayer(false, true); }
void CopyBlueToRed(TopoSymmTool*) { TopoSymmTool::TransferLayer(true, true); }
void FlipLayer(TopoSymmTool*) { TopoSymmTool::TransferLayer(false, false); }

// The display positions of a polygon's corner loop.
void PolygonPoints(PolyMesh& m, int32_t polygon, DynArray<Vector3D>& out) {
  if (polygon < 0) return;
  ForEachOfKey(m.PolyCorners, UniKey1(uint32_t(polygon)), [&](auto& el) {
    const int32_t c = el.value;
    if (c >= 0 && c < m.Corners.GetAmount()) {
      const int32_t v = m.Corners[c].PosIndex;
      if (v >= 0 && v < m.Vertices.GetAmount()) out.Add(m.Vertices[v].Pos * m.ViewScale);
    }
    return true;
  });
}

void DrawLoop(const DynArray<Vector3D>& points, uint32_t color) {
  for (int32_t i = 1; i < points.GetAmount(); ++i) rsLine(points.Values[i - 1], points.Values[i], color);
}
}  // namespace

TopoSymmTool TopoSymmTool::Instance;

TopoSymmTool::TopoSymmTool() { RegisterTool(&Instance, "TopoSymmTool"); }

void TopoSymmTool::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterToolCommand<TopoSymmTool>(this, &CopyRedToBlue, "CopyRedToBlue");
  RegisterToolCommand<TopoSymmTool>(this, &CopyBlueToRed, "CopyBlueToRed");
  RegisterToolCommand<TopoSymmTool>(this, &FlipLayer, "FlipLayer");
  RegisterDelimiterRow(this, &Rows, "D");
  RegisterDelimiterRow(this, &Rows, "2");
  RegisterStoreRestoreMembers(this, "STORE_SYMM", "RESTORE_SYMM", "SymmState");
}

ToolIcon TopoSymmTool::GetIcon() {
  ToolIcon icon;
  icon.Index = kSymmIcon;
  return icon;
}

void TopoSymmTool::Activate() {
  FacePolygonTable.NValues = 0;
  BuildFacePolygonTable(GetPolyMesh(), FacePolygonTable);
  SymmPickState = 1;
  Active = true;
}

bool TopoSymmTool::IsAvailable() { return GetPolyMesh().CornerParents.GetAmount() > 0; }

bool TopoSymmTool::Pick(bool left) {
  if (SymmPickState == 0 || !CursorOnModel) return false;
  PolyMesh& m = GetPolyMesh();
  const int32_t face = m.CursorFace;
  if (face < 0 || face >= FacePolygonTable.GetAmount()) return false;
  const int32_t polygon = FacePolygonTable[face];
  if (polygon == -1) return false;
  if (PickedPairList.GetAmount() == 0) PickedPairList.Add(PickedPair{});
  const bool first = left ? SymmPickState == 1 : SymmPickState == 2;
  (first ? PickedPairList[0].First : PickedPairList[0].Second) = polygon;
  MatchHalves();
  SymmPickState = SymmPickState == 1 ? 2 : 1;
  return false;
}

bool TopoSymmTool::OnKey(int key) {
  if (key == 27) {
    SymmPickState = 0;
    return true;
  }
  if (key == 13) {
    MatchHalves();
    return true;
  }
  return false;
}

void TopoSymmTool::ResetModelData() { ResetSymmetryModelData(); }

void TopoSymmTool::MatchHalves() {
  const SymmetryMatchResult r = MatchSymmetricHalves(GetPolyMesh());
  // The main window's centred message (ShowHudMessageHook, tools/PickTool.h).
  if (r.MessageKey && ShowHudMessageHook) ShowHudMessageHook(GetLocalText(r.MessageKey), r.MessageMs);
}

void TopoSymmTool::DrawModel() {
  BasicTool::DrawModel();
  PolyMesh& m = GetPolyMesh();
  // The polygon sides over the model, as the view's wireframe switch shows them.
  {
    DynArray<int32_t, 15> pairs;
    m.CollectOverlayEdges(pairs);
    rsEnableZ(true);
    for (int32_t i = 0; i + 1 < pairs.GetAmount(); i += 2) {
      const Vector3D a = m.Vertices[m.Corners[pairs.Values[i]].PosIndex].Pos * m.ViewScale;
      const Vector3D b = m.Vertices[m.Corners[pairs.Values[i + 1]].PosIndex].Pos * m.ViewScale;
      rsLine(a, b, 0x60FFFF00);
    }
    rsFlush(true);
    rsEnableZ(false);
  }
  const int32_t face = m.CursorFace;
  const int32_t hitPolygon =
      CursorOnModel && face >= 0 && face < FacePolygonTable.GetAmount() ? FacePolygonTable[face] : -1;
  if (SymmPickState != 0) {
    if (hitPolygon != -1) DrawPolygonOutline(hitPolygon, SymmPickState == 1 ? 0xAFFF0000u : 0xAF0000FFu);
    const char* text = GetLocalText(SymmPickState == 1 ? "PICK_FACE1" : "PICK_FACE2");
    const int w = GetTextWidth("%s", text);
    DrawTextA(MouseX - w / 2, MouseY - 40, 0xFFFFFFFFu, "%s", text);
    FlushText();
  }
  for (int32_t i = 0; i < PickedPairList.GetAmount(); ++i) {
    if (PickedPairList[i].First != -1) DrawPolygonOutline(PickedPairList[i].First, 0xFFFF0000u);
    if (PickedPairList[i].Second != -1) DrawPolygonOutline(PickedPairList[i].Second, 0xFF0000FFu);
  }
  rsEnableZ(true);
  {
    std::remove_reference_t<decltype(PolygonSideMap)>::Cursor c;
    PolygonSideMap.FindAll(c);
    for (int32_t i; (i = PolygonSideMap.NextIndex(c)) >= 0;)
      if (const auto* el = PolygonSideMap.GetElement(i))
        DrawPolygonEdges(int32_t(el->key.k1), el->value == 0 ? 0xFFFF0000u : 0xFF0000FFu);
  }
  rsFlush(true);
  rsEnableZ(false);
  Vector3D mirrored = m.CursorPoint;
  if (CursorOnModel && MirrorPenPoint(mirrored, Vector3D(), face)) DrawHudSphere(mirrored, 1.0f, 0xFF00FF00u);
}

void TopoSymmTool::BuildParamsPanel(BaseWidget* /*panel*/) {
  if (CreateToolPanel) CreateToolPanel("SYMM_TOOL", this);
}

void TopoSymmTool::GetDataNames(_str& name, _str& extension) {
  name = "SymmState";
  extension = "symm";
}

void TopoSymmTool::SaveData(const char* path) {
  MemoryBinStream out;
  out.WriteDWORD(kSymmetryTag);
  WriteSymmetryPicks(GetPolyMesh(), out);
  out.SaveToFile(path);
}

bool TopoSymmTool::LoadData(const char* path) {
  MemoryBinStream in;
  if (!in.LoadFromFile(path) || in.Size() < 4) return false;
  if (in.ReadDWORD() != kSymmetryTag) return false;
  if (!ReadSymmetryPicks(GetPolyMesh(), in.GetData() + 4, in.Size() - 4)) return false;
  MatchHalves();
  return true;
}

void TopoSymmTool::WriteDocBlock(MemoryBinStream& out) { WriteSymmetryPicks(GetPolyMesh(), out); }

uint32_t TopoSymmTool::GetDocBlockTag() { return kSymmetryTag; }

void TopoSymmTool::ReadDocBlock(MemoryBinStream& in) {
  const int32_t at = in.GetReadPos();
  if (!in.GetData() || at >= in.Size()) return;
  if (ReadSymmetryPicks(GetPolyMesh(), in.GetData() + at, in.Size() - at)) MatchHalves();
}

void DrawPolygonOutline(int32_t polygon, uint32_t color) {
  DynArray<Vector3D> points;
  PolygonPoints(GetPolyMesh(), polygon, points);
  if (points.GetAmount() > 1) DrawFatPolyline(points, color, 3.0f);
}

void DrawPolygonEdges(int32_t polygon, uint32_t color) {
  DynArray<Vector3D> points;
  PolygonPoints(GetPolyMesh(), polygon, points);
  DrawLoop(points, color);
}

void DrawFaceEdges(int32_t face, uint32_t color) {
  PolyMesh& m = GetPolyMesh();
  DynArray<Vector3D> points;
  if (face < 0) return;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    if (el.value >= 0 && el.value < m.Corners.GetAmount()) {
      const int32_t v = m.Corners[el.value].PosIndex;
      if (v >= 0 && v < m.Vertices.GetAmount()) points.Add(m.Vertices[v].Pos * m.ViewScale);
    }
    return true;
  });
  DrawLoop(points, color);
}
