/*
 * The tool with which the user marks cluster seeds and seam edges on the model and starts the
 * unwrap. Drawing a frame also refreshes the pick under the cursor, and a click then acts on that
 * stored pick, so DrawModel has to run before Click. Marks live in the tool's Mapper; the click,
 * clear, automatic-seam and load paths store them as an undo record before changing them. Undo,
 * saving and loading share one marks format.
 */
#include "uv/tool/uv_mapper.h"

#include <algorithm>

#include "ClassEngine/BinStream.h"
#include "engine/kLog.h"
#include "layers/ColorOperations.h"
#include "math/Random.h"
#include "math/rsDraw.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "pens/PenMirror.h"
#include "platform/win/KeyState.h"
#include "tools/PenState.h"
#include "tools/UndoRecords.h"
#include "tools/UndoStore.h"
#include "ui/FatLines.h"

// 0 marks clusters, 1 edges, 2 loops. Picking looks for polygons in mode 0 and for edges above it.
int32_t UV_map_Tool::UV_WorkMode = 1;
int32_t UV_map_Tool::EdgesWidth = 0;
DynArray<uint32_t, 15> ClusterPalette;
UV_map_Tool UV_map_Tool::Instance;

namespace {

constexpr int kIconCell = 60;
constexpr int32_t kLoopSteps = 300;
constexpr uint32_t kNoCluster = 0xFF808080u;
constexpr uint32_t kSeamColour = 0xFF00FF00u;
constexpr uint32_t kHoverColour = 0xFFFFFF00u;

// A uniform draw in [-x, x) of the engine's generator.
float Spread(float x) { return x * (2.0f * float(RandomInt()) / 32768.0f - 1.0f); }

// Channels are clamped to 0..255 and their fraction cut off: (160, 300, -5) becomes 0xFFA0FF00.
uint32_t PackColour(const Vector3D& rgb) {
  auto byte = [](float c) { return uint32_t(std::clamp(c, 0.0f, 255.0f)); };
  return 0xFF000000u | byte(rgb.x) << 16 | byte(rgb.y) << 8 | byte(rgb.z);
}

// The marks-record undo: the record's body is the marks record, read back into the tool's mapper.
class UV_Undo : public BasicUndoMaker {
 public:
  uint32_t GetTag() override { return kUndoTagUvClusters; }
  void Restore(BinStream& in) override {
    if (!UV_map_Tool::Instance.Mapper.ReadMarks(in)) Logger::Warning("UV marks undo record refused: it does not fit the model");
  }
};

// Adds a seed on the polygon, or removes the one already there. The automatic clusters go first
// because DrawModel takes the first UserSeeds entries as the user's own, and a seed added behind
// automatic ones would fall outside that range.
void ToggleSeed(UvMapper& m, int32_t polygon) {
  m.FreeClusterResults();
  m.DropAutoClusters();
  for (int32_t i = 0; i < m.Clusters.GetAmount(); ++i) {
    if (m.Clusters.Values[i].Seed != polygon) continue;
    m.Clusters.Del(i, 1);
    m.UserSeeds = std::max(m.UserSeeds - 1, 0);
    return;
  }
  // The new id is one above the highest in use, not the count, since deletions leave gaps: with
  // ids 1 and 4 left the next is 5.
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
    // Seams are keyed with the smaller vertex first, so edge (9, 4) is stored and found as (4, 9).
    const UniKey2<> key(uint32_t(std::min(e.A, e.B)), uint32_t(std::max(e.A, e.B)));
    if (remove)
      m.Seams.Remove(key, -1);
    else
      m.Seams.Add(key, 1);
  }
}

BasicUndoMaker* NewUvUndo() { return new UV_Undo; }

}  // namespace

// Colours repeat when there are more clusters than palette entries: with 256 entries cluster 300
// gets entry 44.
uint32_t ClusterColour(int32_t cluster) {
  if (cluster < 0 || ClusterPalette.GetAmount() == 0) return kNoCluster;
  return ClusterPalette.Values[cluster % ClusterPalette.GetAmount()];
}

// Appends 256 random colours with saturation from 0.4 to 1 and value from 120 to 200. Existing
// entries stay, so clusters numbered below the old size keep their colour.
void AddPaletteColours() {
  for (int k = 0; k < 256; ++k) {
    const float h = Spread(360.0f), s = 0.7f + Spread(0.3f), v = 160.0f + Spread(40.0f);
    ClusterPalette.Add(PackColour(HsvToRgb(h, std::clamp(s, 0.0f, 1.0f), v)));
  }
}

UV_map_Tool::UV_map_Tool() {
  Active = false;
  // The mapper gets a pointer to the tool's own Job, so both work on the same record.
  Mapper.Job = &Job;
  NewUvUndoMaker = &NewUvUndo;
  RegisterTool(&Instance, "uv_mapper_tool");
}

UV_map_Tool::~UV_map_Tool() { Mapper.Clear(); }

void UV_map_Tool::RegisterMembers() {
  if (!BeginRegistration()) return;
  // The position of a name is its mode number, so the order must match the values tested in
  // GetWorkHintKey and UpdatePick.
  FillToolEnumerator("UVWORKMODE", {"MARK_CLUSTERS", "MARK_EDGES", "MARK_LOOPS"});
  RegisterGlobalIndex(this, &UV_WorkMode, "UV_WorkMode", "UVWORKMODE");
  RegisterGlobalSlider(this, &EdgesWidth, "EdgesWidth", 0, 10, 0);
  RegisterToolCommand<UV_map_Tool>(this, &ClearClustersCommand, "ClearClusters");
  RegisterToolCommand<UV_map_Tool>(this, &ClearEdgesCommand, "ClearEdges");
  RegisterToolCommand<UV_map_Tool>(this, &AutoEdgesCommand, "AutoEdges");
  RegisterToolCommand<UV_map_Tool>(this, &UnwrapCommand, "Unwrap");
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
  // A mapper that already has polygons keeps its marks and only takes the new positions. The
  // smaller of the two counts bounds the copy when the model's vertex count differs.
  if (Mapper.PolygonCount() > 0) {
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

// Stores the marks as they are now, so it must be called before a change. The tag comes first and
// the marks follow, which is the body UV_Undo::Restore reads.
void UV_map_Tool::RecordUndo() {
  MemoryBinStream out;
  out.WriteDWORD(kUndoTagUvClusters);
  Mapper.WriteMarks(out);
  PushUndo(out);
}

void UV_map_Tool::UpdatePick(float x, float y) {
  Mapper.PickRecord = Mapper.Pick(x, y, false, UV_WorkMode > 0, UV_WorkMode == 0, GetPolyMesh());
  // The old loop is emptied first, so that with no edge under the cursor nothing is left for a
  // click to apply. In mode 1 EdgesWidth limits the loop, otherwise kLoopSteps.
  Mapper.LoopPreview.NValues = 0;
  if (Mapper.PickRecord.EdgeLow >= 0)
    Mapper.CollectLoop(Mapper.PickRecord.EdgeLow, Mapper.PickRecord.EdgeHigh, Mapper.LoopPreview,
                       UV_WorkMode == 1 ? EdgesWidth : kLoopSteps);
}

// Applies the stored pick: a polygon toggles its seed, a loop becomes seams, or is removed from
// them with ctrl. Returns whether anything was marked.
bool UV_map_Tool::Click(bool ctrl) {
  PolyMesh& model = GetPolyMesh();
  int32_t px = 0, py = 0;
  GetModelHost().GetCursorClientPos(px, py);
  const UvPick first = Mapper.PickRecord;
  bool ran = false;
  // The pick mirrored across every active axis at once, looking only for what the first pick found.
  auto mirrored = [&](bool edges) {
    // The pen state is mirrored only for the duration of the pick and restored at once.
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
      // A polygon on the symmetry plane can be its own mirror image. Toggling it a second time
      // would undo the first toggle, so it is skipped.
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
        // The preview list is reused for the mirrored loop, which is fine because the first loop
        // has already been applied; UpdatePick refills it.
        Mapper.LoopPreview.NValues = 0;
        Mapper.CollectLoop(p.EdgeLow, p.EdgeHigh, Mapper.LoopPreview, UV_WorkMode == 1 ? EdgesWidth : kLoopSteps);
        ApplyEdges(Mapper, Mapper.LoopPreview, ctrl);
      }
    }
    ran = true;
  }
  if (ran) {
    Recluster();
    Mapper.FreeClusterResults();
  }
  return ran;
}

bool UV_map_Tool::OnLButtonUp() {
  Click((platform::GetKeyState(VK_CONTROL) & 0x8000) != 0);
  // The high bit of the key state means that the key is held down.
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
  // Recorded after the file has been read, so an unreadable file adds no undo step, and before
  // ReadMarks replaces the marks.
  RecordUndo();
  return Mapper.ReadMarks(in);
}

void UV_map_Tool::DrawModel() {
  PolyMesh& model = GetPolyMesh();
  int32_t px = 0, py = 0;
  GetModelHost().GetCursorClientPos(px, py);
  UpdatePick(float(px), float(py));
  // Cleared after UpdatePick, so the flag set by Activate is still up during the first pick.
  Mapper.Rebuild = false;

  const int32_t nv = Mapper.Positions.GetAmount();
  // An index outside the positions yields a default vector instead of reading past the array.
  auto at = [&](int32_t v) { return v >= 0 && v < nv ? Mapper.Positions.Values[v] : Vector3D(); };
  DynArray<int32_t, 15> list;
  rsEnableZ(true);
  for (int32_t p = 0; p < Mapper.PolygonCount(); ++p) {
    if (!Mapper.IsPolygonShown(p, model)) continue;
    // The list repeats the first vertex at its end, hence the - 1. A quad gives five entries and n
    // = 4, drawn as the fan (0, 1, 2), (0, 2, 3).
    const int32_t n = Mapper.GetPolygon(p, list) - 1;
    const uint32_t colour = ClusterColour(Mapper.Faces.Values[p].Cluster);
    for (int32_t j = 2; j < n; ++j)
      rsPoly(at(list.Values[0]), at(list.Values[j - 1]), at(list.Values[j]), colour);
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
  // The seams are flushed while depth testing is on; the seed crosses and hover lines that follow
  // are drawn without it and stay visible through the model.
  rsFlush(true);
  rsEnableZ(false);
  // User seeds stand at the front of Clusters, so this bound leaves the automatic ones without a
  // cross.
  for (int32_t i = 0; i < std::min(Mapper.UserSeeds, Mapper.Clusters.GetAmount()); ++i) {
    const int32_t seed = Mapper.Clusters.Values[i].Seed;
    if (seed < 0 || seed >= Mapper.PolygonCount()) continue;
    const uint32_t colour = ClusterColour(Mapper.Faces.Values[seed].Cluster);
    const Vector3D centre = Mapper.FaceCentre(seed);
    const float r = Mapper.FaceInradius(seed);
    // The arms are as long as the polygon's inradius, so the cross scales with its face.
    const Vector3D d[3] = {{r, 0, 0}, {0, r, 0}, {0, 0, r}};
    for (const Vector3D& e : d) DrawFatLine3D(centre - e, centre + e, colour, colour, 2.0f);
  }
  if (Mapper.PickRecord.Polygon >= 0) {
    Mapper.GetPolygon(Mapper.PickRecord.Polygon, list);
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
  // Results are freed while the clusters still exist, and the seed count is reset together with
  // the list it counts.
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
  // A failed unwrap is only logged; the user gets no message from here.
  if (!tool->Mapper.Unwrap()) Logger::Warning("Unwrap: the islands did not fit the texture at any scale");
}
