/*
 * Keeps the control points of a curve and turns mouse, key and command input into edits of them. A
 * press goes through AddOrPickPoint, which selects, inserts or appends a point; Draw then applies
 * the drag of the selected point frame by frame and previews the curve with its symmetry copies.
 * The reshaping commands change the point lists, put the points back on the surface and rebuild
 * path and spline, which later picks and samplings read. Undo hooks and the curve file exchange
 * the same lists through plain copies.
 */
#include "tools/CurveTool.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "app_services/MainWindowUtils.h"
#include "engine_base/kLog.h"
#include "model/PolyMesh.h"
#include "tool_framework/PenMirror.h"
#include "platform/win/KeyState.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tools/StandardPenSettings.h"
#include "tool_framework/StoredToolData.h"

// Both are globals, so all curve tools share one selection. Draw compares SelectedPoint with the
// point count before using it, because points can be removed while it is set.
int32_t SelectedPoint = -1;
int32_t HoverPoint = -1;

bool CurveTool::IgnoreBackFaces = false;
int32_t CurveTool::CURVE_PROFILE = 0;
float CurveTool::CurveProfileLength = 1.0f;
float CurveTool::CurveDepthModulator = 1.0f;
float CurveTool::CurveRadiusModulator = 1.0f;
float CurveTool::CurveOpacityModulator = 1.0f;

namespace {

// The command members' objects (their type objects, made by NewCommand, carry the function).
_method<CurveTool> g_SetCircle, g_SetLine, g_Subdiv, g_Equdist, g_Store, g_Restore;
Delimiter g_Row1, g_Row2, g_Line, g_Row3;
int32_t g_StoredCombo = 0;  // stands for PendingRestoreIndex in the member list (bound to it below)

float Distance(const Vector3D& a, const Vector3D& b) { return (a - b).norm(); }

bool CursorValid() { return GetPolyMesh().CursorHit; }

float FrameRadius() { return PenRadius; }

// Moves p to where the ray from p along d meets the model. The face index starts at -1 and serves
// as the hit test, so on a miss p keeps its old value.
bool PickSurface(Vector3D& p, const Vector3D& d) {
  int32_t face = -1;
  const Vector3D hit = GetPolyMesh().PickRay(p, d, face, nullptr);
  if (face < 0) return false;
  p = hit;
  return true;
}

bool Finite(float v) { return std::isfinite(v); }

// ---- undo access: curve tools are named by their place in the tool list + 1 ----
bool CurrentCurve(uint32_t* identity, CurvePointLists* lists) {
  BasicTool* current = GetCurrentTool();
  // A tool derived from CurveTool passes this cast too, so its points are recorded in the same
  // way.
  auto* curve = dynamic_cast<CurveTool*>(current);
  if (!curve) return false;
  for (int32_t i = 0; i < ToolList.NValues; ++i)
    if (ToolList[i] == current) {
      *identity = uint32_t(i + 1);
      curve->GetLists(*lists);
      return true;
    }
  return false;
}

bool RestoreCurve(uint32_t identity, const CurvePointLists& lists) {
  // Takes back the + 1 of CurrentCurve: identity 3 is the tool at index 2. The cast gives null for
  // a tool of another kind, and nothing is restored.
  auto* curve = dynamic_cast<CurveTool*>(GetToolAt(int32_t(identity) - 1));
  if (!curve) return false;
  curve->SetLists(lists);
  return true;
}

}  // namespace

CurveTool CurveTool::Instance;

void InstallCurveTool() {
  CurveUndoHooks.CurrentCurve = &CurrentCurve;
  CurveUndoHooks.RestoreCurve = &RestoreCurve;
}

// ---------------------------------------------------------------------------------------------------------
// Curve file

void WriteCurveFile(BinStream& out, const CurvePointLists& lists) {
  const int32_t n = int32_t(lists.Positions.size());
  out.WriteDWORD(kCurveFileTag);
  out.WriteDWORD(uint32_t(n));
  auto put = [&out](float v) {
    uint32_t bits;
    // Copies the bit pattern, so the value read back is exactly the one written.
    std::memcpy(&bits, &v, 4);
    out.WriteDWORD(bits);
  };
  // The header holds one count for all four lists, so each must have n entries; 2 points take 8 +
  // 2 x 32 = 72 bytes.
  for (const Vector3D& p : lists.Positions) put(p.x), put(p.y), put(p.z);
  for (const Vector3D& p : lists.Normals) put(p.x), put(p.y), put(p.z);
  for (float r : lists.Radii) put(r);
  for (float d : lists.Depths) put(d);
}

bool ReadCurveFile(BinStream& in, int32_t size, CurvePointLists& lists, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (size < 8) return fail("curve file too short for its header");
  if (in.ReadDWORD() != kCurveFileTag) return fail("not a curve file (tag)");
  const int32_t n = int32_t(in.ReadDWORD());
  // A stored count above 0x7FFFFFFF turns negative in the cast and is refused here, before it
  // sizes an allocation.
  if (n < 0 || n > kMaxCurvePoints) return fail("curve point count out of range");
  // A point takes 3 + 3 + 1 + 1 floats, 32 bytes, so n = 4 needs a size of at least 136. Further
  // bytes are accepted and left unread.
  if (int64_t(size) - 8 < int64_t(n) * 32) return fail("curve file shorter than its point count");
  // Values go into a local copy, which replaces the caller's lists only after the last one has
  // proved finite.
  CurvePointLists read;
  read.Positions.resize(size_t(n));
  read.Normals.resize(size_t(n));
  read.Radii.resize(size_t(n));
  read.Depths.resize(size_t(n));
  bool finite = true;
  auto get = [&in, &finite]() {
    const uint32_t bits = in.ReadDWORD();
    float v;
    std::memcpy(&v, &bits, 4);
    finite = finite && Finite(v);
    return v;
  };
  // The comma operator fixes the reading order x, y, z; calls used as function arguments would not
  // guarantee it.
  for (Vector3D& p : read.Positions) p.x = get(), p.y = get(), p.z = get();
  for (Vector3D& p : read.Normals) p.x = get(), p.y = get(), p.z = get();
  for (float& r : read.Radii) r = get();
  for (float& d : read.Depths) d = get();
  if (!finite) return fail("curve file holds a value that is not a number");
  lists = std::move(read);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Construction and registration

CurveTool::CurveTool() {
  RegisterTool(&Instance, "CurveTool");
  Active = false;
}

CurveTool::~CurveTool() {
  Spline.FreeKeys();
  Path.segments.Free();
  Depths.Free();
  Radii.Free();
  Normals.Free();
  Positions.Free();
}

_method<CurveTool>* CurveTool::NewCommand(void (CurveTool::*function)()) { return new _method<CurveTool>(function); }

void CurveTool::RegisterMembers() {
  if (!BeginRegistration()) return;
  Enumerator* shapes = EnumeratorTable::Get("CURVE_SHAPES_ENUM");
  // The enumerator is looked up by name in a table, so the shapes are added only while it is
  // empty; adding them again would duplicate the entries.
  if (shapes->GetAmount() == 0) {
    shapes->Add("STRIGHT_CURVE", 0);
    shapes->Add("SHARP_CURVE", 1);
    shapes->Add("OBTUSE_CURVE", 2);
  }
  Enumerator* curves = EnumeratorTable::Get("Curve");
  auto stat = [] { PendingFlags().Static = 1; };
  // The function goes both into the object and into the type object made by NewCommand. Passing it
  // once here keeps the two in agreement.
  auto command = [this, &stat](_method<CurveTool>* object, void (CurveTool::*function)(), const char* name) {
    object->Call = function;
    stat();
    BaseClass::RegisterMember(NewCommand(function), object, name, nullptr, GetClassName(), 0, 0xFFFFFFFF);
  };
  auto delimiter = [this, &stat](Delimiter* d, const char* name) {
    stat();
    ::RegisterMember<Delimiter>(this, d, name);
  };
  stat();
  RegisterValueMember<_bool>(this, &IgnoreBackFaces, "IgnoreBackFaces");
  stat();
  RegisterValueMember<_index>(this, &CURVE_PROFILE, "CURVE_PROFILE", shapes);
  stat();
  RegisterSliderMember(this, &CurveProfileLength, "CurveProfileLength", 0.0f, 1.0f, 0.0f);
  stat();
  RegisterSliderMember(this, &CurveDepthModulator, "CurveDepthModulator", 0.0f, 2.0f, 1.0f);
  stat();
  RegisterSliderMember(this, &CurveRadiusModulator, "CurveRadiusModulator", 0.0f, 2.0f, 1.0f);
  stat();
  RegisterSliderMember(this, &CurveOpacityModulator, "CurveOpacityModulator", 0.0f, 2.0f, 1.0f);
  delimiter(&g_Row1, "2");
  command(&g_SetCircle, &CurveTool::SetCircle, "SetCircle");
  command(&g_SetLine, &CurveTool::SetLine, "SetLine");
  delimiter(&g_Row2, "2");
  command(&g_Subdiv, &CurveTool::Subdiv, "Subdiv");
  command(&g_Equdist, &CurveTool::Equdist, "Equdist");
  delimiter(&g_Line, "D");
  delimiter(&g_Row3, "2");
  command(&g_Store, &CurveTool::StoreCurve, "STORE_CURVE");
  command(&g_Restore, &CurveTool::RestoreCurve, "RESTORE_CURVE");
  (void)g_StoredCombo;
  stat();
  RegisterValueMember<_index>(this, &PendingRestoreIndex, "", curves);
}

// ---------------------------------------------------------------------------------------------------------
// BasicTool operations

void CurveTool::Activate() {
  Active = true;
  // A selection left from an earlier drag would make the next Draw pull that point to the cursor.
  SelectedPoint = -1;
}

const char* CurveTool::GetWorkHintKey() {
  return Count() > 0 ? "CURVE_TOOL_HINT_WORKHINT" : "CURVE_TOOL_HINT_ADD_POINT";
}

ToolIcon CurveTool::GetIcon() {
  ToolIcon icon;
  icon.Index = 18;
  return icon;
}

void CurveTool::BuildParamsPanel(BaseWidget* /*panel*/) {
  // The main window's panel of the tool's members, in its own tool column.
  if (CreateToolPanel) CreateToolPanel("CURVE_TOOL", this);
}

void CurveTool::GetDataNames(_str& name, _str& extension) {
  name = "Curve";
  extension = "curv";
}

void CurveTool::SaveData(const char* path) {
  FileWriteBinStream out(path);
  if (!out.IsOpened()) return;
  CurvePointLists lists;
  GetLists(lists);
  WriteCurveFile(out, lists);
  if (!out.Close()) Logger::Warning("Curve file %s could not be written", path ? path : "");
}

bool CurveTool::LoadData(const char* path) {
  FileReadBinStream in(path);
  if (!in.IsOpened()) return false;
  CurvePointLists lists;
  std::string error;
  if (!ReadCurveFile(in, in.Size(), lists, &error)) {
    Logger::Warning("Curve file %s refused: %s", path ? path : "", error.c_str());
    return false;
  }
  SetLists(lists);
  return true;
}

bool CurveTool::OnLButtonDown() {
  // A press while a point is already held, for instance by the right button, only drops that point
  // and adds nothing.
  if (SelectedPoint != -1) {
    SelectedPoint = -1;
    return false;
  }
  if (CursorValid()) {
    const float r = FrameRadius();
    // The depth is scaled by the radius: PenDepth 0.5 with radius 10 gives a depth of 5.
    AddOrPickPoint(PenNormal, CursorPointCopy, r, PenDepth * r);
  }
  return false;
}

bool CurveTool::OnRButtonDown() {
  if (SelectedPoint != -1) {
    SelectedPoint = -1;
    return false;
  }
  // Radius 0 tells AddOrPickPoint that this press may select a point or insert one on the curve,
  // but not append one.
  if (CursorValid()) AddOrPickPoint(PenNormal, CursorPointCopy, 0, 0);
  return false;
}

bool CurveTool::OnLButtonUp() {
  SelectedPoint = -1;
  return false;
}

bool CurveTool::OnRButtonUp() {
  SelectedPoint = -1;
  return false;
}

// Applies the drag of the held point, then previews the curve once per symmetry copy. Without
// modifiers the point follows the cursor; Shift carries the whole curve along, Ctrl turns it about
// its centroid, and the right button sets the point's radius instead.
void CurveTool::Draw() {
  if (PenMode == 4 || PenMode == 5) PenMode = 0;
  const bool down = IsKeyDown(VK_LBUTTON);
  // Kept between frames to find the one in which the left button goes down; the Shift and Ctrl
  // drags write their undo record only then, not on every frame.
  static bool previous = down;
  PolyMesh& model = GetPolyMesh();
  const int n = Count();
  if (SelectedPoint != -1 && SelectedPoint < n && model.CursorHit) {
    const Vector3D c = model.CursorPoint;
    const Vector3D delta = c - Positions[SelectedPoint];
    const float L = delta.norm();
    if (IsKeyDown(VK_RBUTTON)) {
      // A point is picked within half its radius, so twice the cursor distance puts the edge of
      // that zone under the cursor: distance 6 gives radius 12.
      Radii[SelectedPoint] = 2 * L;
    } else if (L != 0) {
      if (IsShiftDown()) {
        if (down && !previous) WriteCurveUndo();
        Translate(delta);
      }
      if (IsCtrlDown()) {
        if (down && !previous) WriteCurveUndo();
        // A very short move gives no reliable direction to turn in.
        if (L > 0.1f) RotateTowards(Positions[SelectedPoint], delta);
      } else {
        // After a Shift move this also puts the held point exactly at the cursor, wherever
        // SnapToSurface left it.
        Positions[SelectedPoint] = c;
      }
    }
  }
  previous = down;
  const int mask = SymmetryMask;
  // A loop runs twice only if its axis bit is set: mask 5 gives 2 x 1 x 2 = 4 copies, the
  // unmirrored curve first.
  for (int i = 0; i <= ((mask & 1) ? 1 : 0); ++i)
    for (int j = 0; j <= ((mask & 2) ? 1 : 0); ++j)
      for (int k = 0; k <= ((mask & 4) ? 1 : 0); ++k) {
        const Vector3D s(i ? -1.0f : 1.0f, j ? -1.0f : 1.0f, k ? -1.0f : 1.0f);
        auto mirror = [this, &s] {
          for (int p = 0; p < Count(); ++p) {
            ScaleAboutCenter(Positions[p], s);
            Normals[p] *= s;
          }
        };
        mirror();
        RebuildPath();
        DrawCurve();
        // Factors of 1 and -1 undo themselves when applied twice, so this returns the points to
        // their places before the next copy.
        mirror();
      }
  // The path may still describe the last mirrored copy; picking and painting need it built from
  // the real points.
  RebuildPath();
}

// ---------------------------------------------------------------------------------------------------------
// The curve

void CurveTool::RebuildPath() {
  const int n = Count();
  // A single point has no span, and the division by n - 1 below needs at least two.
  if (n < 2) return;
  Spline.Clear();
  std::vector<float> s(size_t(n), 0.0f);
  for (int i = 1; i < n; ++i) {
    const float d = Distance(Positions[i], Positions[i - 1]);
    const float sum = Radii[i - 1] + Radii[i];
    // A span whose radii sum to 0 (a right drag onto the point itself) counts as if its mean radius
    // were one world unit, so the parameter stays finite.
    s[size_t(i)] = s[size_t(i - 1)] + (sum > 0 ? 2 * d / sum : 2 * d);
  }
  const float total = s[size_t(n - 1)];
  PathLength = total;
  std::vector<float> xyzt(size_t(n) * 4);
  for (int i = 0; i < n; ++i) {
    // A curve of length 0 (all points at one place) spreads its points evenly over the parameter.
    float t = total > 0 && std::isfinite(total) ? s[size_t(i)] / total : float(i) / float(n - 1);
    if (i == n - 1) t = 1.0f;
    comms::cVector<float, 5> v;
    v[0] = Normals[i].x, v[1] = Normals[i].y, v[2] = Normals[i].z, v[3] = Radii[i], v[4] = Depths[i];
    Spline.AddKeyTCB(t, v, 0, 0, 0);
    xyzt[size_t(i) * 4 + 0] = Positions[i].x;
    xyzt[size_t(i) * 4 + 1] = Positions[i].y;
    xyzt[size_t(i) * 4 + 2] = Positions[i].z;
    xyzt[size_t(i) * 4 + 3] = t;
  }
  Path.Build(xyzt.data(), n, false);
}

void CurveTool::ClearPoints() {
  Positions.Clear();
  Normals.Clear();
  Radii.Clear();
  Depths.Clear();
}

void CurveTool::RemoveLastPoint() {
  const int n = Count();
  if (n > 0) RemovePoint(n - 1);
  RebuildPath();
}

// The caller rebuilds the path afterwards; until then it still describes the old spans.
void CurveTool::RemovePoint(int i) {
  if (i < 0 || i >= Count()) return;
  Positions.RemoveAt(i);
  Normals.RemoveAt(i);
  Radii.RemoveAt(i);
  Depths.RemoveAt(i);
}

// Using one index for all four lists keeps them parallel. The path is not rebuilt here, which lets
// Subdiv go on sampling the old one.
void CurveTool::InsertPoint(int i, const Vector3D& position, const Vector3D& normal, float radius, float depth) {
  Positions.Insert(i, position);
  Normals.Insert(i, normal);
  Radii.Insert(i, radius);
  Depths.Insert(i, depth);
}

void CurveTool::AppendPoint(const Vector3D& position, const Vector3D& normal, float radius, float depth) {
  Positions.Add(position);
  Normals.Add(normal);
  Radii.Add(radius);
  Depths.Add(depth);
}

comms::cVector<float, 5> CurveTool::ChannelsAt(float t) { return Spline.EvalTCB(t); }

// Locate turns t into a segment and a fraction within it, at which the Bezier segment is
// evaluated.
Vector3D CurveTool::PointAt(float t) const {
  if (Path.SegmentCount() == 0) return Vector3D();
  const PathLocation at = Path.Locate(t);
  const comms::cVec3 p = Path.segments[at.segment].Eval(at.fraction);
  return Vector3D(p.x, p.y, p.z);
}

Vector3D CurveTool::DirectionAt(float t) const {
  const PathLocation at = Path.Locate(t);
  return Normalized(Path.Tangent(at.segment, at.fraction));
}

// Finds the path point nearest to p and accepts it when p is closer than half the interpolated
// radius there. t and halfRadius may be written even when the result is false, so go by the return
// value.
bool CurveTool::PickCurve(const Vector3D& p, Vector3D& normal, float& t, float& halfRadius) {
  if (Count() <= 1) return false;
  const PathLocation location = Path.NearestPoint(p, 1e-4f);
  t = Path.ParamAt(location);
  // The two ends are left to the end points themselves; the negated form also rejects a t that is
  // not a number.
  if (!(t > 0 && t < 1)) return false;
  const comms::cVector<float, 5> v = ChannelsAt(t);
  const Vector3D c = PointAt(t);
  halfRadius = v[3] / 2;
  if (Distance(c, p) < halfRadius) {
    normal = Vector3D(v[0], v[1], v[2]);
    return true;
  }
  return false;
}

// Tries three things in order: select a point near p, insert a point into the span under p, append
// p at the end. The first that applies ends the search.
void CurveTool::AddOrPickPoint(const Vector3D& normal, const Vector3D& p, float r, float d) {
  // Written before the search because Draw writes no record of its own for a plain drag or a
  // radius change of the point selected here.
  WriteCurveUndo();
  const int n = Count();
  for (int i = 0; i < n; ++i)
    if (Distance(Positions[i], p) < Radii[i] / 2) {
      SelectedPoint = i;
      return;
    }
  Vector3D n2;
  float t = 0, half = 0;
  if (HoverPoint == -1 && SelectedPoint == -1 && PickCurve(p, n2, t, half)) {
    for (int k = 1; k < n; ++k) {
      float start, end, ignored;
      Path.SegmentRange(k - 1, ignored, end);
      // Span k runs from point k - 1 to point k and starts where the previous segment ends. With
      // segment ends 0.4 and 1, t = 0.7 lies in span 2, so the new point gets index 2.
      start = k >= 2 ? Path.segments[k - 2].end : 0.0f;
      if (start < t && t < end) {
        const comms::cVector<float, 5> v = ChannelsAt(t);
        // Radius and depth come from the curve and not from the pen, so the stroke keeps its width
        // where the point is added.
        InsertPoint(k, p, n2, v[3], v[4]);
        RebuildPath();
        if (r > 0) SelectedPoint = k;
        break;
      }
    }
    return;
  }
  // Keeps a click close to the last point from stacking another one on it.
  if (n > 0 && Distance(Positions[n - 1], p) <= 5.0f) return;
  if (r > 0) {
    AppendPoint(p, normal, r, d);
    RebuildPath();
  }
}

bool CurveTool::HandleKey(int key) {
  switch (key) {
    case 13: {
      PolyMesh& model = GetPolyMesh();
      OneLayerInfo* layer = model.FindOrAddLayer(model.CurrentLayerID);
      // Only a layer known to be invisible stops the painting; a null layer goes on to
      // PaintSymmetric.
      if (layer && !layer->Visible) {
        if (InvisibleLayerWarning) InvisibleLayerWarning();
      } else {
        PaintSymmetric();
      }
      return true;
    }
    case 27:
      WriteCurveUndo();
      // No rebuild is needed, since with no points left the count keeps the old path from being
      // read.
      ClearPoints();
      return true;
    case 8:
      WriteCurveUndo();
      RemoveLastPoint();
      return true;
    case 46: {
      // The held point goes before the hovered one, and the bound test below rejects an index that
      // outlived its point.
      const int i = SelectedPoint != -1 ? SelectedPoint : HoverPoint;
      if (i != -1 && i < Count()) {
        WriteCurveUndo();
        RemovePoint(i);
        RebuildPath();
        SelectedPoint = -1;
      }
      return false;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Commands and reshaping

void CurveTool::SetCircle() {
  WriteCurveUndo();
  const int n = Count();
  if (n < 2) return;
  const Vector3D c = Centroid();
  float r = 0;
  for (int i = 0; i < n; ++i) r += Distance(Positions[i], c);
  SpreadToRadius(r / float(n));
  RebuildPath();
}

void CurveTool::SetLine() {
  WriteCurveUndo();
  Straighten();
  RebuildPath();
}

// Adds a point at the middle of each span's parameter range, so n points become 2n - 1. Segment
// ends 0.4 and 1 give samples at 0.2 and 0.7, inserted at indices 1 and 3, because each insertion
// shifts the later points by one.
void CurveTool::Subdiv() {
  WriteCurveUndo();
  const int n = Count();
  if (n < 2) return;
  // The old path and spline serve throughout; their segments are indexed by the spans of the old curve.
  for (int s = 1; s <= n - 1; ++s) {
    const float a = s >= 2 ? Path.segments[s - 2].end : 0.0f;
    const float b = Path.segments[s - 1].end;
    const float m = (a + b) / 2;
    const comms::cVector<float, 5> v = ChannelsAt(m);
    InsertPoint(2 * s - 1, PointAt(m), Vector3D(v[0], v[1], v[2]), v[3], v[4]);
  }
  SnapToSurface();
  RebuildPath();
}

// Resamples the curve at n equal steps of t; five points land at 0, 0.25, 0.5, 0.75 and 1. As t is
// weighted by radius, thick parts get wider spacing than thin ones.
void CurveTool::Equdist() {
  WriteCurveUndo();
  const int n = Count();
  if (n < 2) return;
  // Clearing first works because the sampling reads only Path and Spline, which stay as they were
  // until RebuildPath; n was taken before.
  ClearPoints();
  for (int k = 0; k < n; ++k) {
    const float t = float(k) / float(n - 1);
    const comms::cVector<float, 5> v = ChannelsAt(t);
    AppendPoint(PointAt(t), Vector3D(v[0], v[1], v[2]), v[3], v[4]);
  }
  SnapToSurface();
  RebuildPath();
}

Vector3D CurveTool::Centroid() const {
  Vector3D c;
  const int n = Count();
  if (n == 0) return c;
  for (int i = 0; i < n; ++i) c += Positions[i];
  return c * (1.0f / float(n));
}

// Casts a ray from each point along its own normal. A point whose ray misses stays where the
// reshaping put it, and normals are not changed.
void CurveTool::SnapToSurface() {
  for (int i = 0; i < Count(); ++i) {
    Vector3D p = Positions[i];
    if (PickSurface(p, Normals[i])) Positions[i] = p;
  }
}

void CurveTool::Translate(const Vector3D& delta) {
  for (int i = 0; i < Count(); ++i) Positions[i] += delta;
  SnapToSurface();
}

// Turns the curve about its centroid so that the direction to p becomes the direction to p +
// delta. Each offset is split along r0, t0 and the axis a, then rebuilt on r1, t1 and a. With c at
// the origin, p = (10, 0, 0) and delta = (0, 10, 0), the turn is 45 degrees about z. p may refer
// to an element of Positions, so everything derived from it is computed before the loop.
void CurveTool::RotateTowards(const Vector3D& p, const Vector3D& delta) {
  const Vector3D c = Centroid();
  if (!(Distance(p, c) > 0)) return;
  const Vector3D a = Normalized(Cross(p - c, delta));
  const Vector3D r0 = Normalized(p - c), r1 = Normalized(p + delta - c);
  const Vector3D t0 = Normalized(Cross(a, r0)), t1 = Normalized(Cross(a, r1));
  for (int i = 0; i < Count(); ++i) {
    const Vector3D w = Positions[i] - c;
    Positions[i] = c + r1 * r0.dot(w) + t1 * t0.dot(w) + a * a.dot(w);
  }
  SnapToSurface();
}

// Projects the inner points onto the line between the two ends: from (0, 0, 0) to (10, 0, 0), the
// point (4, 3, 0) becomes (4, 0, 0).
void CurveTool::Straighten() {
  const int n = Count();
  if (n > 2) {
    const Vector3D a = Positions[0], axis = Positions[n - 1] - Positions[0];
    const float len2 = axis.norm2();
    // Coinciding ends give no line to project onto, and the division would be by zero.
    if (len2 > 0)
      for (int i = 1; i < n - 1; ++i) Positions[i] = a + axis * ((Positions[i] - a).dot(axis) / len2);
  }
  SnapToSurface();
}

void CurveTool::SpreadToRadius(float r) {
  const Vector3D c = Centroid();
  if (Count() > 0 && r > 0)
    for (int i = 0; i < Count(); ++i) {
      const Vector3D w = Positions[i] - c;
      const float len = w.norm();
      // A point at the centroid has no direction to be moved in and stays there.
      if (len > 0) Positions[i] = c + w * (r / len);
    }
  SnapToSurface();
}

void CurveTool::GetLists(CurvePointLists& lists) const {
  const int n = Count();
  lists.Positions.assign(Positions.begin(), Positions.begin() + n);
  lists.Normals.assign(Normals.begin(), Normals.begin() + n);
  lists.Radii.assign(Radii.begin(), Radii.begin() + n);
  lists.Depths.assign(Depths.begin(), Depths.begin() + n);
}

// The size test keeps the four lists at one count; lists of unequal length leave the curve empty.
void CurveTool::SetLists(const CurvePointLists& lists) {
  ClearPoints();
  const size_t n = lists.Positions.size();
  if (lists.Normals.size() != n || lists.Radii.size() != n || lists.Depths.size() != n) return;
  for (size_t i = 0; i < n; ++i) AppendPoint(lists.Positions[i], lists.Normals[i], lists.Radii[i], lists.Depths[i]);
  RebuildPath();
}
