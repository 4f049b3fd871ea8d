/*
 * Lets the user mark cluster seeds and seam edges on a polygon model, and draws the coloured model
 * together with a flat preview of its texture layout. `DrawModel` refreshes the pick and the edge
 * loop under the cursor; `Click` then applies that stored pick, recording an undo before the
 * change and reclustering after it. The mapper holds marks, clusters and layout, while the job
 * flattens the hovered cluster on a worker thread. Both drawing routines collect a finished worker
 * before they use the clusters. The worker is joined before the mapper is cleared on a model reset
 * or destruction.
 */
#include "uv_tool/UvMapTool.h"

#include <algorithm>
#include <cstdlib>

#include "ClassEngine/BinStream.h"
#include "app_services/ShellFunctions.h"
#include "app_services/TexImage.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "layers/ColorOperations.h"
#include "math/Primitive.h"
#include "math/Random.h"
#include "math/rsDraw.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "tool_framework/PenMirror.h"
#include "platform/win/KeyState.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextWidget.h"
#include "tool_framework/PenState.h"
#include "tools/StandardPenSettings.h"
#include "tool_framework/UndoRecords.h"
#include "tool_framework/UndoStore.h"
#include "ui/FatLines.h"
#include "ui/HudSphere.h"
#include "uv_tool/ClusterResult.h"

int32_t UV_map_Tool::UV_WorkMode = 1;
int32_t UV_map_Tool::EdgesWidth = 0;
DynArray<uint32_t, 15> ClusterPalette;
UV_map_Tool UV_map_Tool::Instance;

namespace {

constexpr int kIconCell = 60;
// Handed to `CollectLoop` in place of the EdgesWidth slider in every work mode but 1.
constexpr int32_t kLoopSteps = 300;
constexpr uint32_t kNoCluster = 0xFF808080u;
constexpr uint32_t kSeamColour = 0xFF00FF00u;
constexpr uint32_t kHoverColour = 0xFFFFFF00u;
constexpr int kPreviewSize = 264;
constexpr int kPreviewTitle = 14;
// The layout keeps this far inside the preview area on every side: the frames' skins draw their border (and
// its shade) inside their rectangles, so a line on the area's very edge would lie on or past the border.
constexpr float kPreviewInset = 6.0f;

// The cursor in the render window's client area (the message layer's, as the main view sees it).
void CursorClientPos(int32_t& x, int32_t& y) {
  POINT p{};
  GetCursorClientPos(&p);
  x = int32_t(p.x);
  y = int32_t(p.y);
}

// The height the tool column's visible panels take (each panel as high as its lowest sub-widget).
float PanelsHeight() {
  float total = 0;
  if (!ToolParamsPanel) return total;
  for (int32_t i = 0; i < ToolParamsPanel->SubWidgets.NValues; ++i) {
    BaseWidget* panel = ToolParamsPanel->SubWidgets.Values[i];
    if (!panel || !panel->Visible || panel->Destroyed) continue;
    float h = panel->Rect.h;
    for (int32_t j = 0; j < panel->SubWidgets.NValues; ++j) {
      BaseWidget* w = panel->SubWidgets.Values[j];
      // The panel grows to the lowest edge found: a panel 100 high with a widget at y 90 and
      // height 30 counts as 120. Layout-exempt widgets do not count.
      if (w && !w->LayoutExempt) h = std::max(h, w->Rect.y + w->Rect.h);
    }
    total += h;
  }
  return total;
}

// A uniform draw in [-x, x) of the engine's generator.
float Spread(float x) { return x * (2.0f * float(RandomInt()) / 32768.0f - 1.0f); }

// Clamps before converting, because a negative float has no defined unsigned value, and then drops
// the fraction: (300, 12.7, -5) packs to 0xFFFF0C00.
uint32_t PackColour(const Vector3D& rgb) {
  auto byte = [](float c) { return uint32_t(std::clamp(c, 0.0f, 255.0f)); };
  return 0xFF000000u | byte(rgb.x) << 16 | byte(rgb.y) << 8 | byte(rgb.z);
}

// The marks-record undo: the record's body is the marks record, read back into the tool's mapper.
class UV_Undo : public BasicUndoMaker {
 public:
  // Must stay the tag that `RecordUndo` writes ahead of the marks.
  uint32_t GetTag() override { return kUndoTagUvClusters; }
  void Restore(BinStream& in) override {
    if (!UV_map_Tool::Instance.Mapper.ReadMarks(in)) Logger::Warning("UV marks undo record refused: it does not fit the model");
  }
};

// Removes the seed if the polygon already has one, otherwise appends a new cluster. Results are
// freed first because the entries hold the pointers. Automatic clusters are dropped so that the
// user's seeds stay the first `UserSeeds` entries, which `DrawModel` relies on.
void ToggleSeed(UvMapper& m, int32_t polygon) {
  m.FreeClusterResults();
  m.DropAutoClusters();
  for (int32_t i = 0; i < m.Clusters.GetAmount(); ++i) {
    if (m.Clusters.Values[i].Seed != polygon) continue;
    m.Clusters.Del(i, 1);
    m.UserSeeds = std::max(m.UserSeeds - 1, 0);
    return;
  }
  // The new id is one above the highest in use, not the count plus one: with ids 1 and 3 left
  // after a removal it is 4, where the count would give 3 a second time.
  int32_t top = 0;
  for (int32_t i = 0; i < m.Clusters.GetAmount(); ++i) top = std::max(top, m.Clusters.Values[i].Id);
  UvCluster c;
  c.Seed = polygon;
  c.Id = top + 1;
  m.Clusters.Add(c);
  ++m.UserSeeds;
}

void ApplyEdges(UvMapper& m, const DynArray<UvEdge, 15>& edges, bool remove) {
  for (int32_t i = 0; i < edges.GetAmount(); ++i) {
    const UvEdge& e = edges.Values[i];
    // The smaller vertex comes first, so an edge has one key whichever way it was walked: (9, 4)
    // and (4, 9) both give (4, 9).
    const UniKey2<> key(uint32_t(std::min(e.A, e.B)), uint32_t(std::max(e.A, e.B)));
    if (remove)
      m.Seams.Remove(key, -1);
    else
      m.Seams.Add(key, 1);
  }
}

}  // namespace

BasicUndoMaker* NewUvUndo() { return new UV_Undo; }

// Colours repeat when there are more clusters than palette entries: with 256 entries, cluster 300
// takes entry 44. A negative cluster or an empty palette gives grey.
uint32_t ClusterColour(int32_t cluster) {
  if (cluster < 0 || ClusterPalette.GetAmount() == 0) return kNoCluster;
  return ClusterPalette.Values[cluster % ClusterPalette.GetAmount()];
}

void AddPaletteColours() {
  for (int k = 0; k < 256; ++k) {
    // Saturation is spread over 0.4 to 1 and value over 120 to 200, which keeps the colours clear
    // of both black and full brightness.
    const float h = Spread(360.0f), s = 0.7f + Spread(0.3f), v = 160.0f + Spread(40.0f);
    ClusterPalette.Add(PackColour(HsvToRgb(h, std::clamp(s, 0.0f, 1.0f), v)));
  }
}

UV_map_Tool::UV_map_Tool() {
  Active = false;
  Mapper.Job = &Job;
  // Registers the static `Instance` rather than `this`, so the class is meant to have that one
  // object.
  RegisterTool(&Instance, "uv_mapper_tool");
}

UV_map_Tool::~UV_map_Tool() {
  // The worker reads and writes members of `Job`, so it has to end before anything here is torn
  // down.
  Job.Join();
  Mapper.Job = nullptr;
  Mapper.Clear();
  FreeDrawMeshes();
}

void UV_map_Tool::Deactivate() {
  Job.Join();
  Active = false;
}

// Empties the mapper, so the next `Activate` builds it anew from the model. `Deactivate` leaves it
// filled, and the marks survive switching tools.
void UV_map_Tool::ResetModelData() {
  Job.Join();
  Mapper.Clear();
  FreeDrawMeshes();
}

bool UV_map_Tool::IsAvailable() { return GetPolyMesh().CornerParents.GetAmount() > 0; }

void UV_map_Tool::FreeDrawMeshes() {
  for (BaseMesh* m : DrawMeshes) delete m;
  DrawMeshes.clear();
}

void UV_map_Tool::AddPenControls() {
  if (CreateToolPanel) CreateToolPanel("UV_TOOL", this);
  PreviewFrame = nullptr;
  if (!ToolParamsPanel) return;
  auto* frame = new FrameWidget;
  // Placed 16 below the visible panels. The height is measured after `CreateToolPanel` has run, so
  // panels made by that call are counted.
  frame->Rect = Rct(0, PanelsHeight() + 16, float(kPreviewSize), float(kPreviewTitle + kPreviewSize));
  frame->Text = "UV preview";
  frame->BoxHeight = float(kPreviewTitle);  // the label in the title row, above the layout
  auto* inner = new FrameWidget;
  inner->Rect = Rct(0, float(kPreviewTitle), float(kPreviewSize), float(kPreviewSize));
  inner->Color = 0x80808080u;
  inner->AddCallback(kWidgetDraw, Callback(this, &UV_map_Tool::DrawPreview));
  frame->AddSubWidget(inner);
  ToolParamsPanel->AddSubWidget(frame);
  PreviewFrame = frame;
}

// Draws the flattened cluster under the cursor once its result exists. Until then it asks for a
// worker and shows the whole stored layout. The call repeats with each draw, and `Start` refuses
// while a worker runs, so a newly hovered cluster gets its turn after the current one is
// collected.
bool UV_map_Tool::DrawPreview() {
  rsFlush(true);
  rsRestoreShader();
  Job.Collect(Mapper);
  BaseWidget* area = CurrentWidget;
  if (!area) return false;
  const float left = area->AbsX + kPreviewInset, top = area->AbsY + kPreviewInset;
  const float width = std::max(area->Rect.w - 2 * kPreviewInset, 0.0f);
  const float height = std::max(area->Rect.h - 2 * kPreviewInset, 0.0f);
  // Maps 0..1 to the area inside the inset, v growing downwards. An area 264 wide leaves 252, so u
  // = 0.5 lies 126 right of `left`.
  auto at = [&](float u, float v) { return Vector3D(left + u * width, top + v * height, 0.0f); };
  const int32_t P = Mapper.PickRecord.RayPolygon;
  if (P >= 0 && P < Mapper.PolygonCount()) {
    const int32_t c = Mapper.Faces.Values[P].Cluster;
    if (c >= 1 && c <= Mapper.Clusters.GetAmount()) {
      const ClusterResult* r = Mapper.Clusters.Values[c - 1].Result;
      if (!r) {
        // The program's end joins the worker before the static objects it uses (the unwrapper's allocator,
        // the log) are destroyed: the tool's own destructor runs only after those made later than the tool.
        static const bool joinsAtExit = std::atexit([] { UV_map_Tool::Instance.Job.Join(); }) == 0;
        (void)joinsAtExit;
        Job.Start(Mapper, c);
      } else {
        const int32_t nv = r->Vertices.GetAmount();
        auto point = [&](int32_t i) {
          if (i < 0 || i >= nv) return at(0, 0);
          return at(r->Vertices.Values[i].u, r->Vertices.Values[i].v);
        };
        const int32_t* w = r->Polygons.Values;
        const int32_t total = r->Polygons.GetAmount();
        for (int32_t k = 0; k + 2 <= total;) {
          const int32_t n = w[k], Q = w[k + 1];
          // A negative count or one that runs past the end stops the walk, so `corner` is not read
          // outside the list.
          if (n < 0 || k + 2 + n > total) break;
          const int32_t* corner = w + k + 2;
          uint32_t colour = kHoverColour;
          if (Q != P) {
            const float ratio = Q >= 0 && Q < Mapper.PolygonCount() ? Mapper.Faces.Values[Q].AreaRatio : 0.0f;
            // The hovered polygon keeps the hover colour; others go from red at ratio 0 to white
            // at 1. A ratio of 0.5 gives t = 127 and weights of 127 and 128.
            const int t = std::clamp(int(ratio * 255.0f), 0, 255);
            colour = MixColors(0x80FFFFFFu, 0x80FF0000u, t, 255 - t);
          }
          for (int32_t j = 1; j + 1 < n; ++j)
            rsPoly2D(point(corner[0]), point(corner[j]), point(corner[j + 1]), colour, colour, colour);
          // The modulo joins the last corner to the first. With n = 0 the body does not run, so
          // there is no division by zero.
          for (int32_t j = 0; j < n; ++j) {
            const Vector3D a = point(corner[j]), b = point(corner[(j + 1) % n]);
            rsLine(a.x, a.y, b.x, b.y, 0.0f, 0x60FFFFFFu);
          }
          k += 2 + n;
        }
        rsFlushLines2D(true);
        rsFlush(true);
        // Leaves here so that the whole layout is not drawn over the cluster.
        return false;
      }
    }
  }
  // The whole stored layout: every polygon's outline through its texture-coordinate records.
  DynArray<int32_t, 15> list;
  for (int32_t p = 0; p < Mapper.PolygonCount(); ++p) {
    list.NValues = 0;
    ForEachOfKey(Mapper.PolyUVs, UniKey1(uint32_t(p)), [&](auto& el) {
      if (el.value >= 0 && el.value < Mapper.UVs.GetAmount()) list.Add(el.value);
      return true;
    });
    // Lines join successive records, so an outline closes when its last record repeats its first.
    for (int32_t k = 1; k < list.GetAmount(); ++k) {
      const UvRecord& a = Mapper.UVs.Values[list.Values[k - 1]];
      const UvRecord& b = Mapper.UVs.Values[list.Values[k]];
      const Vector3D pa = at(a.U, a.V), pb = at(b.U, b.V);
      rsLine(pa.x, pa.y, pb.x, pb.y, 0.0f, 0xFFFFFFFFu);
    }
  }
  rsFlushLines2D(true);
  rsFlush(true);
  return false;
}

void UV_map_Tool::RegisterMembers() {
  if (!BeginRegistration()) return;
  // The order of the names matters: `UV_WorkMode` is used as 0 for clusters, 1 for edges and 2 for
  // loops.
  FillToolEnumerator("UVWORKMODE", {"MARK_CLUSTERS", "MARK_EDGES", "MARK_LOOPS"});
  RegisterGlobalIndex(this, &UV_WorkMode, "UV_WorkMode", "UVWORKMODE");
  RegisterGlobalSlider(this, &EdgesWidth, "EdgesWidth", 0, 10, 0);
  RegisterToolCommand<UV_map_Tool>(this, &ClearClustersCommand, "ClearClusters");
  RegisterToolCommand<UV_map_Tool>(this, &ClearEdgesCommand, "ClearEdges");
  RegisterToolCommand<UV_map_Tool>(this, &AutoEdgesCommand, "AutoEdges");
  RegisterToolCommand<UV_map_Tool>(this, &UnwrapCommand, "Unwrap");
  RegisterToolCommand<UV_map_Tool>(this, &ApplyUVCommand, "ApplyUV");
  RegisterDelimiterRow(this, &Separator, "D");
  RegisterDelimiterRow(this, &Separator, "2");
  RegisterStoreRestoreMembers(this, "STORE_UV", "RESTORE_UV", "UV");
}

const char* UV_map_Tool::GetWorkHintKey() {
  switch (UV_WorkMode) {
    case 0: return "MARK_CLUSTERS_HINT";
    case 1: return "MARK_EDGES_HINT";
    case 2: return "MARK_LOOPS_HINT";
    default: return "UVMAP_TOOL_WORK_HINT";
  }
}

ToolIcon UV_map_Tool::GetIcon() {
  ToolIcon icon;
  icon.Index = kIconCell;
  return icon;
}

void UV_map_Tool::Activate() {
  PolyMesh& model = GetPolyMesh();
  if (Mapper.PolygonCount() > 0) {
    // A filled mapper keeps its marks and polygons and just takes fresh positions at the current
    // view scale. The smaller of the two counts bounds the copy if the model's vertex count
    // differs.
    const int32_t n = std::min(Mapper.Positions.GetAmount(), model.Vertices.GetAmount());
    for (int32_t i = 0; i < n; ++i) Mapper.Positions.Values[i] = model.Vertices.Values[i].Pos * model.ViewScale;
  } else {
    Mapper.Clear();
    AddPaletteColours();
    Mapper.BuildFromModel(model);
  }
  Mapper.Rebuild = true;
  Active = true;
}

bool UV_map_Tool::OnKey(int key) {
  if (key < 112 || key > 115) return false;  // F1 .. F4
  UV_WorkMode = key - 112;
  return true;
}

// Stores the complete marks, not a difference, so it has to be called before the marks are
// changed.
void UV_map_Tool::RecordUndo() {
  MemoryBinStream out;
  out.WriteDWORD(kUndoTagUvClusters);
  Mapper.WriteMarks(out);
  PushUndo(out);
}

void UV_map_Tool::UpdatePick(float x, float y) {
  Mapper.PickRecord = Mapper.Pick(x, y, false, UV_WorkMode > 0, UV_WorkMode == 0, GetPolyMesh());
  // Emptied even when no edge is picked. `Click` applies whatever this list holds, so edges of an
  // earlier pick must not stay in it.
  Mapper.LoopPreview.NValues = 0;
  if (Mapper.PickRecord.EdgeLow >= 0)
    Mapper.CollectLoop(Mapper.PickRecord.EdgeLow, Mapper.PickRecord.EdgeHigh, Mapper.LoopPreview,
                       UV_WorkMode == 1 ? EdgesWidth : kLoopSteps);
}

// Works from the pick and loop of the last `UpdatePick`, so it marks what was highlighted; the
// cursor is read here just for the mirrored pick. Returns whether anything was changed.
bool UV_map_Tool::Click(bool ctrl) {
  PolyMesh& model = GetPolyMesh();
  int32_t px = 0, py = 0;
  CursorClientPos(px, py);
  const UvPick first = Mapper.PickRecord;
  bool ran = false;
  // The pick mirrored across every active axis at once, looking only for what the first pick found.
  auto mirrored = [&](bool edges) {
    // The pen state is mirrored just for this one pick and must be restored before anything else
    // uses it.
    MirrorPenState(SymmetryMask);
    const UvPick p = Mapper.Pick(float(px), float(py), false, edges, !edges, model);
    RestorePenState(SymmetryMask);
    return p;
  };
  if (first.Polygon >= 0) {
    RecordUndo();
    ToggleSeed(Mapper, first.Polygon);
    if (SymmetryMask) {
      const UvPick p = mirrored(false);
      // Near the symmetry plane the mirrored pick can hit the same polygon. Toggling it again
      // would undo the first toggle.
      if (p.Polygon >= 0 && p.Polygon != first.Polygon) ToggleSeed(Mapper, p.Polygon);
    }
    ran = true;
  }
  if (Mapper.LoopPreview.GetAmount() > 0) {
    RecordUndo();
    ApplyEdges(Mapper, Mapper.LoopPreview, ctrl);
    if (SymmetryMask) {
      const UvPick p = mirrored(true);
      if (p.EdgeLow >= 0 && (p.EdgeLow != first.EdgeLow || p.EdgeHigh != first.EdgeHigh)) {
        // The first loop has already been applied, so the preview list is reused for the mirrored
        // one; the next `UpdatePick` refills it.
        Mapper.LoopPreview.NValues = 0;
        Mapper.CollectLoop(p.EdgeLow, p.EdgeHigh, Mapper.LoopPreview, UV_WorkMode == 1 ? EdgesWidth : kLoopSteps);
        ApplyEdges(Mapper, Mapper.LoopPreview, ctrl);
      }
    }
    ran = true;
  }
  if (ran) {
    Recluster();
    // Seam edits do not pass through `ToggleSeed`, so results flattened with the old seams are
    // dropped here.
    Mapper.FreeClusterResults();
  }
  return ran;
}

bool UV_map_Tool::OnLButtonUp() {
  // The high bit of the key state means the key is held. With Ctrl down the loop's seams are
  // removed instead of added; seed toggling ignores it.
  Click((platform::GetKeyState(VK_CONTROL) & 0x8000) != 0);
  return false;
}

void UV_map_Tool::GetDataNames(_str& name, _str& extension) {
  name = "UV";
  extension = "uv";
}

void UV_map_Tool::SaveData(const char* path) {
  MemoryBinStream out;
  Mapper.WriteMarks(out);
  if (!out.SaveToFile(path)) Logger::Warning("UV marks could not be written to %s", path);
}

bool UV_map_Tool::LoadData(const char* path) {
  MemoryBinStream in;
  if (!in.LoadFromFile(path)) return false;
  // Recorded after the file has loaded, so an unreadable file adds no undo step, and before
  // `ReadMarks` replaces the marks.
  RecordUndo();
  return Mapper.ReadMarks(in);
}

void UV_map_Tool::DrawModel() {
  PolyMesh& model = GetPolyMesh();
  Job.Collect(Mapper);
  int32_t px = 0, py = 0;
  CursorClientPos(px, py);
  UpdatePick(float(px), float(py));
  // The meshes are kept between draws and rebuilt when the flag is set or none exist. The flag is
  // cleared before the build.
  if (Mapper.Rebuild || DrawMeshes.empty()) {
    Mapper.Rebuild = false;
    FreeDrawMeshes();
    if (IRS && UvShader < 0) UvShader = IRS->GetShaderID("uv");
    BuildUvDrawMeshes(Mapper, model, UvShader, DrawMeshes);
  }

  const int32_t nv = Mapper.Positions.GetAmount();
  auto at = [&](int32_t v) { return v >= 0 && v < nv ? Mapper.Positions.Values[v] : Vector3D(); };
  DynArray<int32_t, 15> list;
  // Depth testing stays on for the model and the seams, so hidden seams do not show. It is
  // switched off further down so that seeds and highlights appear on top.
  rsEnableZ(true);
  if (IRS) {
    IRS->ResetWorldTM();
    for (BaseMesh* mesh : DrawMeshes) {
      IRS->SetShader(mesh->getShader(), 0);
      IRS->CommitShaderParams(false);
      DrawPrimBM_Multipass(*mesh);
    }
  }
  rsFlush(true);
  {
    UvEdgeTable::Cursor c;
    Mapper.Seams.FindAll(c);
    for (int32_t i; (i = Mapper.Seams.NextIndex(c)) >= 0;) {
      auto* el = Mapper.Seams.GetElement(i);
      rsLine(at(int32_t(el->key.k1)), at(int32_t(el->key.k2)), kSeamColour);
    }
  }
  rsFlush(true);
  rsEnableZ(false);
  // The user's seeds are the first `UserSeeds` entries; clusters after them get no sphere. The
  // minimum guards against a list shorter than that count.
  for (int32_t i = 0; i < std::min(Mapper.UserSeeds, Mapper.Clusters.GetAmount()); ++i) {
    const int32_t seed = Mapper.Clusters.Values[i].Seed;
    if (seed < 0 || seed >= Mapper.PolygonCount()) continue;
    const uint32_t colour = ClusterColour(Mapper.Faces.Values[seed].Cluster);
    const Vector3D centre = Mapper.FaceCentre(seed);
    const float r = Mapper.FaceInradius(seed);
    DrawHudSphere(centre, r, colour);
  }
  if (Mapper.PickRecord.Polygon >= 0) {
    Mapper.GetPolygon(Mapper.PickRecord.Polygon, list);
    // `GetPolygon` repeats the first corner at the end, so joining neighbours in the list already
    // closes the outline.
    for (int32_t k = 1; k < list.GetAmount(); ++k)
      DrawFatLine3D(at(list.Values[k - 1]), at(list.Values[k]), kHoverColour, kHoverColour, 2.0f);
  }
  for (int32_t i = 0; i < Mapper.LoopPreview.GetAmount(); ++i) {
    const UvEdge& e = Mapper.LoopPreview.Values[i];
    DrawFatLine3D(at(e.A), at(e.B), kHoverColour, kHoverColour, 2.0f);
  }
  rsFlush(true);
  rsRestoreShader();
  rsEnableZ(true);
}

void ClearClustersCommand(UV_map_Tool* tool) {
  if (!tool) return;
  tool->RecordUndo();
  // Comes before the list is freed, since the entries hold the only pointers to their results.
  tool->Mapper.FreeClusterResults();
  tool->Mapper.Clusters.Free();
  tool->Mapper.UserSeeds = 0;
  tool->Recluster();
}

void ClearEdgesCommand(UV_map_Tool* tool) {
  if (!tool) return;
  tool->RecordUndo();
  tool->Mapper.Seams.Clear();
  tool->Recluster();
}

void AutoEdgesCommand(UV_map_Tool* tool) {
  if (!tool) return;
  // The automatic seams replace every seed and seam the user made: undoable like any other marking.
  tool->RecordUndo();
  tool->Mapper.AutoEdges();
}

void UnwrapCommand(UV_map_Tool* tool) {
  if (!tool) return;
  // True means the islands were packed; otherwise the user is told in a message box as well as the
  // log.
  if (tool->Mapper.Unwrap()) return;
  Logger::Warning("Unwrap: the islands did not fit the texture at any scale");
  platform::MessageBox(GetLocalText("UV_UNWRAP_NOT_PACKED"), GetLocalText("UV_TOOL"), MB_OK | MB_ICONINFORMATION);
}

void ApplyUVCommand(UV_map_Tool* tool) {
  if (tool) tool->Mapper.ApplyUV();
}

// Appends new meshes to `out`, and the caller must delete them, as `FreeDrawMeshes` does. Each
// polygon gets its own vertices, because colour and normal belong to the polygon and cannot be
// shared with a neighbour.
void BuildUvDrawMeshes(UvMapper& mapper, PolyMesh& model, int shader, std::vector<BaseMesh*>& out) {
  struct Vertex5C {
    float x, y, z;
    uint32_t diffuse, specular, color2, color3;
  };
  // The vertices are handed over as raw memory in the `VertexFormat::Vertex5C` layout, so padding
  // or an added field would shift every vertex after the first.
  static_assert(sizeof(Vertex5C) == 28, "the layout of Vertex5C");
  constexpr int32_t kVertexLimit = 65000;
  constexpr int32_t kSpare = 128;
  const int32_t np = mapper.PolygonCount();
  const int32_t nv = mapper.Positions.GetAmount();
  DynArray<int32_t, 15> list;
  std::vector<Vertex5C> vertices;
  std::vector<uint16_t> indices;
  // Turns the collected vertices and indices into one mesh and empties both lists; with nothing
  // collected it makes no mesh.
  auto flush = [&]() {
    if (vertices.empty()) return;
    auto* mesh = new BaseMesh;
    mesh->create(int(vertices.size()) + kSpare, int(indices.size()), VertexFormat::Vertex5C,
                 PrimitiveType::TriangleList);
    mesh->setVertices(vertices.data(), int(vertices.size()));
    mesh->setNVert(int(vertices.size()));
    mesh->setIndices(indices.data(), int(indices.size()));
    mesh->setShader(shader);
    out.push_back(mesh);
    vertices.clear();
    indices.clear();
  };
  for (int32_t p = 0; p < np; ++p) {
    if (!mapper.IsPolygonShown(p, model)) continue;
    const int32_t n = mapper.GetPolygon(p, list) - 1;  // corners without the closing repeat
    if (n < 3) continue;
    // A polygon that would not fit the 16-bit indices of the mesh being filled starts the next one.
    if (int32_t(vertices.size()) + n + kSpare > 65535) flush();
    // Even an empty mesh cannot take a polygon of 65408 or more corners with the spare room, so it
    // is left out.
    if (n + kSpare > 65535) continue;
    const uint32_t colour = ClusterColour(mapper.Faces.Values[p].Cluster);
    const Vector3D normal = mapper.Faces.Values[p].Normal;
    // Moves each component from -1..1 into byte range: -1 becomes 1, 0 becomes 128 and 1 becomes
    // 255.
    const uint32_t packed = Vector4DToColor(Vector4D(normal.x * 127 + 128, normal.y * 127 + 128, normal.z * 127 + 128, 255));
    // Read after a possible flush, since indices count from the start of the mesh being filled.
    // With base 100 a quad gives (100, 101, 102) and (100, 102, 103).
    const int32_t base = int32_t(vertices.size());
    for (int32_t j = 0; j < n; ++j) {
      const int32_t v = list.Values[j];
      const Vector3D q = v >= 0 && v < nv ? mapper.Positions.Values[v] : Vector3D();
      vertices.push_back(Vertex5C{q.x, q.y, q.z, colour, packed, 0, 0});
    }
    for (int32_t j = 2; j < n; ++j)
      indices.insert(indices.end(), {uint16_t(base), uint16_t(base + j - 1), uint16_t(base + j)});
    if (int32_t(vertices.size()) > kVertexLimit) flush();
  }
  // Hands over the last, partly filled mesh.
  flush();
}
