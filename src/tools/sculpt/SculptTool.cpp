// The sculpt tool: mode, input, drag vector, per-vertex functions, panel and stored selection.
//
// In:  the pen state (PenPoint, PenPrevPoint, PenCurRadius, PenDepth, PenSmooth, the symmetry), the live
//      key state (Shift, Ctrl, Alt), the cursor position and the current camera, the painted model.
// Out: calls into the sculpt engine; the selection file.
// Assumed: the frame routine has collected the pen region before OnFrame whenever CollectsPenRegion says
//      so; the engine was loaded from the model at activation.
//
// Mirrors: the drag mode's selection stroke gives the mirror copies negative weights. Each such vertex is
// moved by the drag vector mirrored on exactly the axes on which its base position lies opposite the grab
// point (SculptEngine::MirrorSigns), so two or three mirror axes move every copy by its own mirror image;
// with Ctrl the drag vector is first projected on the mean normal, and the same per-vertex mirroring then
// gives each copy the projection on its own mirrored normal.
#include "tools/sculpt/SculptTool.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/Enumerator.h"
#include "app_services/ShellFunctions.h"
#include "math/ICamera.h"
#include "math/rsDraw.h"
#include "model/PolyMesh.h"
#include "tool_framework/AreaMasks.h"
#include "tool_framework/PenMirror.h"
#include "tool_framework/PenShapes.h"
#include "platform/win/KeyState.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/StrokeContext.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/StandardPenSettings.h"
#include "tool_framework/ToolMembers.h"
#include "ui/FatLines.h"

// An index into kSculptModes and a Mode value at once, so 3 starts the tool in kDraw; F1 to F10
// set it directly in OnKey.
int32_t SculptTool::CurrentMode = 3;
// An index into kSelTransformModes: 0 paints the selection, 1 takes gradient clicks, and 2 to 4
// are the values CanDrag accepts for moving, rotating and scaling.
int32_t SculptTool::SelMode = 0;
int32_t SculptTool::MoveMode = 1;
float SculptTool::Hardness = 1.0f;
bool SculptTool::ShowSelection = false;
bool SculptTool::Dragging = false;
// Stands at 0 or 1 between clicks: the second click runs the gradient and sets it back to 0. The
// points themselves are kept in model units.
int32_t SculptTool::GradientPointCount = 0;
Vector3D SculptTool::GradientPoints[2];
// World units, fixed for the whole drag. Its screen counterpart below supplies the depth at which
// OnFrame turns the cursor back into a world point.
Vector3D SculptTool::GrabPoint;
Vector3D SculptTool::GrabScreenPoint;
// The whole displacement since the grab in model units, not a per-frame step; the transforms apply
// it to the base positions, so adding it up over frames would count it repeatedly.
Vector3D SculptTool::DragVector;
Vector3D SculptTool::MirroredDragVector;
// GetMemberMask returns 1, 2 or 4, so -1 matches none of them and the first frame rebuilds the
// panel.
int32_t SculptTool::RememberedMemberMask = -1;

SculptTool SculptTool::Instance;

namespace {

constexpr int kSculptIcon = 35;

// The order must match Mode, because CurrentMode indexes this table for the hint key and the same
// strings fill the SCULPT_MODE enumerator.
const char* const kSculptModes[] = {"SCULPT_DRAG",   "SCULPT_SELTRANSFORM", "SCULPT_NPOINTS",
                                    "SCULPT_DRAW",   "SCULP_COLLAPSE",      "SCULP_EXPAND",
                                    "SCULP_FOLLOW",  "SCULP_FOLLOW_TANGENT", "SCULP_PLANE",
                                    "SCULP_SMOOTH"};
const char* const kSelTransformModes[] = {"SELTRANSFORM_SELECT", "SELTRANSFORM_SELGRAD", "SELTRANSFORM_MOVE",
                                          "SELTRANSFORM_ROTATE", "SELTRANSFORM_SCALE"};

enum Mode { kDrag = 0, kSelTransform = 1, kHandles = 2, kDraw = 3, kCollapse = 4, kExpand = 5, kFollow = 6,
            kFollowTangent = 7, kPlane = 8, kSmooth = 9 };

// The key state carries "down" in its top bit, which makes the value negative; the toggle bit at
// the bottom does not count.
bool KeyHeld(int vk) { return platform::GetKeyState(vk) < 0; }
bool ShiftDown() { return KeyHeld(VK_SHIFT); }
bool CtrlDown() { return KeyHeld(VK_CONTROL); }
bool AltDown() { return KeyHeld(VK_MENU); }

// An unset scale of 0 counts as 1, so callers can divide by the result.
float ModelScale() {
  const float s = GetPolyMesh().ViewScale;
  return s != 0.0f ? s : 1.0f;
}

Vector3D Mul(const Vector3D& a, const Vector3D& b) { return Vector3D(a.x * b.x, a.y * b.y, a.z * b.z); }

// World point -> screen x, y and depth through the current camera (the homogeneous divide done).
Vector3D ToScreen(const Vector3D& world) {
  // Without a camera the point comes back unchanged, here and in ToWorld, so a round trip through
  // both still returns the input.
  ICamera* camera = GetCurrentCamera();
  if (!camera) return world;
  Vector4D v(world.x, world.y, world.z, 1.0f);
  camera->Transform(ICamera::World, ICamera::Screen, v);
  return Vector3D(v.x, v.y, v.z);
}

// The inverse of ToScreen. The z passed in must be a screen depth, since x and y alone only fix a
// line of sight.
Vector3D ToWorld(const Vector3D& screen) {
  ICamera* camera = GetCurrentCamera();
  if (!camera) return screen;
  Vector4D v(screen.x, screen.y, screen.z, 1.0f);
  camera->Transform(ICamera::Screen, ICamera::World, v);
  return Vector3D(v.x, v.y, v.z);
}

// f = 1 - (pen distance / R)^2 of a vertex at world point q.
float Falloff(const StrokeContext& stroke, const Vector3D& q) {
  const float R = stroke.CurRadius;
  if (!(R > 0.0f)) return 0.0f;
  // At half the radius f = 1 - 0.25 = 0.75, on the rim it is 0, and beyond the rim it turns
  // negative, which is why callers test f > 0 before squaring it.
  const float d = stroke.Curve.Distance(q) / R;
  return 1.0f - d * d;
}

// Writes the low byte first whatever the machine's byte order, and GetLE32 reads it back the same
// way. Only the two header fields of the selection file pass through these; the weights are copied
// as raw floats.
void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
uint32_t GetLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void SmoothCommand(SculptTool*) { GetSculptEngine().SmoothWeights(1, true); }
void WideCommand(SculptTool*) { GetSculptEngine().WidenWeights(); }
void ExpandCommand(SculptTool*) { GetSculptEngine().ExpandWeights(); }
void ContractCommand(SculptTool*) { GetSculptEngine().ContractWeights(); }
void ClearCommand(SculptTool*) { GetSculptEngine().ClearWeights(); }
// Each press multiplies by 1.1 up to the cap: 0.5 becomes 0.55, and 0.95 would be 1.045 but stops
// at 1. Weights of 0 stay 0, so the selection gets stronger without reaching new vertices.
void GrowCommand(SculptTool*) { GetSculptEngine().ScaleWeights(1.1f); }
void DeleteHandlesCommand(SculptTool*) { GetSculptEngine().DeleteHandles(); }

void FillEnumerators() {
  FillToolEnumerator("SCULPT_MODE", {kSculptModes[0], kSculptModes[1], kSculptModes[2], kSculptModes[3],
                                     kSculptModes[4], kSculptModes[5], kSculptModes[6], kSculptModes[7],
                                     kSculptModes[8], kSculptModes[9]});
  FillToolEnumerator("SELTRANSFORM_MODE", {kSelTransformModes[0], kSelTransformModes[1], kSelTransformModes[2],
                                           kSelTransformModes[3], kSelTransformModes[4]});
  // These three entries are MoveMode 0 to 2, the same operations that SelMode numbers 2 to 4, so
  // the two indices cannot be exchanged.
  FillToolEnumerator("DRAGPOINT_MODE", {"SELTRANSFORM_MOVE", "SELTRANSFORM_ROTATE", "SELTRANSFORM_SCALE"});
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Per-vertex functions

float SculptDrawVertex(const StrokeContext& stroke, VertexRecord& vertex, float& weight, Vector3D D,
                       PolyMesh& model) {
  const float s = model.ViewScale != 0.0f ? model.ViewScale : 1.0f;
  const float R = stroke.CurRadius;
  if (!(R > 0.0f) || !stroke.Pen) {
    weight = 0;
    return 0;
  }
  float t = 0;
  // The offset is divided by the radius, so u and v are pen coordinates in which the pen covers
  // the square from -1 to 1 on both axes.
  const Vector3D o = stroke.Curve.Offset(vertex.Pos * s, t) * (1.0f / R);
  const float u = o.dot(SculptPenAxisX), v = o.dot(SculptPenAxisY);
  // Written as a negated "inside" test so that a NaN coordinate also counts as outside.
  if (!(std::fabs(u) < 1.0f && std::fabs(v) < 1.0f)) {
    weight = 0;
    return 0;
  }
  const float h = stroke.Pen->GetHeight(u, v) * stroke.Pen->DepthModulator;
  // The height is squared, so without this test a negative height would push the vertex just as a
  // positive one does. With h = 0.5, R = 10, depth 1 and s = 2 the vertex moves 0.25 * 10 * 0.2 /
  // 2 = 0.25 model units along D.
  if (h > 0.0f)
    vertex.Pos += D * (h * h * R * stroke.Depth * 0.2f / s);
  else
    weight = 0;
  return 0;
}

float SculptSmoothVertex(const StrokeContext& stroke, VertexRecord& vertex, float& weight, Vector3D,
                         PolyMesh& model) {
  const float f = Falloff(stroke, vertex.Pos * model.ViewScale);
  // Only the weight is set here and the position stays as it is. At half the radius f = 0.75 gives
  // 0.5625, and outside the pen the weight is 0 rather than the square of a negative f.
  weight = f > 0.0f ? f * f : 0.0f;
  return 0;
}

namespace {

// A vertex in the pen's units (the model's view scale, 1 when unset) and the pen's falloff there; the
// per-vertex moves below leave a vertex the falloff does not reach and clear its weight.
struct SculptReach {
  float scale;
  Vector3D q;
  float f;
};
// Gathers what the moves below share. The falloff is measured in world units, while the vertex
// itself stays in model units, so each move divides its world-space step by scale.
SculptReach ReachOf(const StrokeContext& stroke, const VertexRecord& vertex, const PolyMesh& model) {
  const float s = model.ViewScale != 0.0f ? model.ViewScale : 1.0f;
  const Vector3D q = vertex.Pos * s;
  return SculptReach{s, q, Falloff(stroke, q)};
}

}  // namespace

float SculptFollowVertex(const StrokeContext& stroke, VertexRecord& vertex, float& weight, Vector3D,
                         PolyMesh& model) {
  const SculptReach p = ReachOf(stroke, vertex, model);
  if (!(p.f > 0.0f)) {
    weight = 0;
    return 0;
  }
  const float s = p.scale, f = p.f;
  // The vertex takes a share of the pen's travel since the previous point: all of it at the centre
  // for depth 1, 0.5625 of it at half the radius. A negative depth moves it against the stroke.
  vertex.Pos += (stroke.Curve.Point - stroke.Curve.PrevPoint) * (f * f * stroke.Depth / s);
  return 0;
}

float SculptFollowTangentVertex(const StrokeContext& stroke, VertexRecord& vertex, float& weight, Vector3D D,
                                PolyMesh& model) {
  const SculptReach p = ReachOf(stroke, vertex, model);
  if (!(p.f > 0.0f)) {
    weight = 0;
    return 0;
  }
  const float s = p.scale, f = p.f;
  const Vector3D m = stroke.Curve.Point - stroke.Curve.PrevPoint;
  // Takes out the part of the travel along D, so the vertex slides across the surface without
  // rising or sinking. This holds for a D of unit length.
  const Vector3D mt = m - D * D.dot(m);
  vertex.Pos += mt * (f * f * stroke.Depth / s);
  return 0;
}

float SculptSpreadVertex(const StrokeContext& stroke, VertexRecord& vertex, float& weight, Vector3D D,
                         PolyMesh& model) {
  const SculptReach p = ReachOf(stroke, vertex, model);
  if (!(p.f > 0.0f)) {
    weight = 0;
    return 0;
  }
  const float s = p.scale, f = p.f;
  const Vector3D q = p.q;
  const Vector3D r = q - stroke.Curve.Point;
  Vector3D rt = r - D * D.dot(r);
  rt.normalize();
  // Zero at the centre (f = 1) and on the rim (f = 0), with its peak of 0.25 where f * f = 0.5.
  // The centre must get 0 because the outward direction rt has no meaning there. A positive depth
  // pushes away from the pen, and kCollapse negates the depth to pull inward.
  const float g = (1.0f - f * f) * f * f;
  vertex.Pos += rt * (g * stroke.CurRadius * stroke.Depth * 0.1f / s);
  return 0;
}

float SculptPlaneVertex(const StrokeContext& stroke, VertexRecord& vertex, float& weight, Vector3D D,
                        PolyMesh& model) {
  const SculptReach p = ReachOf(stroke, vertex, model);
  if (!(p.f > 0.0f)) {
    weight = 0;
    return 0;
  }
  const float s = p.scale, f = p.f;
  const Vector3D q = p.q;
  const Vector3D r = q - stroke.Curve.Point;
  const Vector3D n = D * D.dot(r);
  const Vector3D rt = r - n;
  // The share of the height over the plane through the pen point that remains: 0.5 at the centre,
  // about 0.72 at half the radius and 1 on the rim, so the flattening fades out without a step.
  // The depth plays no part.
  const float k = 1.0f - f * f / 2.0f;
  // The sum is built in world units around the pen point and replaces the position, so the whole
  // of it is scaled back, not just a displacement.
  vertex.Pos = (stroke.Curve.Point + rt + n * k) * (1.0f / s);
  weight = f * f * 0.2f;
  return 0;
}

// The same taking the stroke's values from the pen state at the call.
#define SCULPT_FROM_PEN_STATE(name)                                                          \
  float name(VertexRecord& vertex, float& weight, Vector3D D, PolyMesh& model) {             \
    return name(StrokeContext::FromPenState(), vertex, weight, D, model);                    \
  }
// Each line defines an overload without the StrokeContext parameter, which forwards to the
// function of the same name above.
SCULPT_FROM_PEN_STATE(SculptDrawVertex)
SCULPT_FROM_PEN_STATE(SculptSmoothVertex)
SCULPT_FROM_PEN_STATE(SculptFollowVertex)
SCULPT_FROM_PEN_STATE(SculptFollowTangentVertex)
SCULPT_FROM_PEN_STATE(SculptSpreadVertex)
SCULPT_FROM_PEN_STATE(SculptPlaneVertex)
#undef SCULPT_FROM_PEN_STATE

void SculptDragVertex(VertexRecord& vertex, Vector3D base, float weight, PolyMesh& model) {
  // Positive weights belong to the grabbed side and follow the drag vector as it is. A weight of 0
  // falls through to the code below, which then returns the vertex to its base.
  if (weight > 0.0f) {
    vertex.Pos = base + SculptTool::DragVector * weight;
    return;
  }
  // The base is scaled to world units because GrabPoint is in them. The minus sign cancels the
  // negative weight: with weight -0.5, drag (2, 0, 0) and a base across X, the signs are (-1, 1,
  // 1) and the vertex moves by (-1, 0, 0), the mirror image of half the drag.
  const Vector3D signs = SculptEngine::MirrorSigns(base * model.ViewScale, SculptTool::GrabPoint);
  vertex.Pos = base - Mul(SculptTool::DragVector, signs) * weight;
}

// ---------------------------------------------------------------------------------------------------------
// Selection file

bool ReadVertexSelection(const uint8_t* data, int32_t size) {
  SculptEngine& e = GetSculptEngine();
  // The layout is a 4-byte tag, a 4-byte vertex count, then one 4-byte float per vertex. The size
  // is tested first because both header reads need 8 bytes.
  if (!data || size < 8 || GetLE32(data) != kVertexSelectionTag) return false;
  const uint32_t count = GetLE32(data + 4);
  // Weights are stored by vertex index alone, so a file with another vertex count cannot be
  // matched to this model.
  if (!e.MatchesModel() || count != uint32_t(e.Weights.GetAmount())) return false;
  // The whole file first: a short one is refused before any weight changes.
  if (uint64_t(size - 8) / 4 < count) return false;
  // The copy below bypasses SetWeight, so the old weights have to be recorded here for undo,
  // before they are overwritten.
  for (uint32_t v = 0; v < count; ++v) e.RememberWeight(int32_t(v));
  std::memcpy(e.Weights.Values, data + 8, size_t(count) * 4);
  // The selected vertices and faces are derived from the weights; without this the transforms and
  // the overlay would go on using the previous selection.
  e.UpdateSelectionLists();
  return true;
}

bool ReadVertexSelectionFile(const char* path) {
  FileReadBinStream in(path);
  if (!in.IsOpened()) return false;
  const int32_t size = in.Size();
  if (size < 8) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // A partial read is refused, so the parser never sees a buffer whose tail was not filled from
  // the file.
  if (in.Read(bytes.data(), size) != size) return false;
  return ReadVertexSelection(bytes.data(), size);
}

bool WriteVertexSelectionFile(const char* path) {
  SculptEngine& e = GetSculptEngine();
  FileWriteBinStream out(path);
  if (!out.IsOpened()) return false;
  const int32_t n = e.Weights.GetAmount();
  // Header plus weights: 1000 vertices make 8 + 4000 = 4008 bytes. With no vertices the header
  // alone is written.
  std::vector<uint8_t> bytes(8 + size_t(n) * 4);
  PutLE32(bytes.data(), kVertexSelectionTag);
  PutLE32(bytes.data() + 4, uint32_t(n));
  if (n > 0) std::memcpy(bytes.data() + 8, e.Weights.Values, size_t(n) * 4);
  out.Write(bytes.data(), int32_t(bytes.size()));
  return out.Close();
}

// ---------------------------------------------------------------------------------------------------------
// The tool

SculptTool::SculptTool() {
  Active = false;
  RegisterTool(&Instance, "SculptTool");
}

void SculptTool::RegisterMembers() {
  if (!BeginRegistration()) return;
  // The enumerators come first because the index members registered next refer to them by name.
  FillEnumerators();
  RegisterGlobalIndex(this, &CurrentMode, "CurrentMode", "SCULPT_MODE");
  // The last argument of these calls is the group that GetMemberMask selects: 2 for the selection
  // transforms, 4 for the handles. A member registered with another value would not match either
  // mode.
  RegisterGlobalIndex(this, &SelMode, "SelMode", "SELTRANSFORM_MODE", 2);
  RegisterGlobalIndex(this, &MoveMode, "MoveMode", "DRAGPOINT_MODE", 4);
  RegisterDelimiterRow(this, &Rows, "D", 2);
  RegisterDelimiterRow(this, &Rows, "2", 2);
  RegisterToolCommand<SculptTool>(this, &SmoothCommand, "Smooth", 2);
  RegisterToolCommand<SculptTool>(this, &WideCommand, "Wide", 2);
  RegisterDelimiterRow(this, &Rows, "2", 2);
  RegisterToolCommand<SculptTool>(this, &ExpandCommand, "Expand", 2);
  RegisterToolCommand<SculptTool>(this, &ContractCommand, "Conract", 2);
  RegisterDelimiterRow(this, &Rows, "2", 2);
  RegisterToolCommand<SculptTool>(this, &ClearCommand, "ClearSel", 2);
  RegisterToolCommand<SculptTool>(this, &GrowCommand, "GrowSel", 2);
  RegisterDelimiterRow(this, &Rows, "D", 2);
  RegisterDelimiterRow(this, &Rows, "2", 2);
  RegisterStoreRestoreMembers(this, "STORE_VSEL", "RESTORE_VSEL", "VertSelection", 2);
  RegisterToolCommand<SculptTool>(this, &DeleteHandlesCommand, "DELETE_HANDLERS", 4);
  RegisterGlobalSlider(this, &Hardness, "scp.Hardness", 0.1f, 3.0f, 1.0f, 4);
  RegisterGlobalMember<_bool>(this, &ShowSelection, "ShowSelection", nullptr, 4);
  RegisterDelimiterRow(this, &Rows, "D", 4);
  RegisterDelimiterRow(this, &Rows, "2", 4);
  RegisterStoreRestoreMembers(this, "STORE_HAND", "RESTORE_HAND", "Handler", 4);
}

uint32_t SculptTool::GetMemberMask() {
  if (CurrentMode == kSelTransform) return 2;
  if (CurrentMode == kHandles) return 4;
  return 1;
}

const char* SculptTool::GetWorkHintKey() {
  // The selection-transform mode names what the mouse does there (its SelMode); the others their mode.
  static char key[64];
  // The buffer is static, so the returned text lasts only until the next call. Mode 1 with SelMode
  // 3 gives "SELTRANSFORM_ROTATE_HINT"; a SelMode out of range falls back to the mode's own name,
  // and a CurrentMode out of range to SCULPT_DRAW.
  const char* text = "SCULPT_DRAW";
  if (CurrentMode == kSelTransform && SelMode >= 0 && SelMode < 5)
    text = kSelTransformModes[SelMode];
  else if (CurrentMode >= 0 && CurrentMode < 10)
    text = kSculptModes[CurrentMode];
  std::snprintf(key, sizeof key, "%s_HINT", text);
  return key;
}

ToolIcon SculptTool::GetIcon() {
  ToolIcon icon;
  icon.Index = kSculptIcon;
  return icon;
}

void SculptTool::Activate() {
  Active = true;
  ClearCachedBuffers();
  // The engine's arrays run parallel to the model's vertices, so they are loaded before any stroke
  // or command can use them.
  GetSculptEngine().LoadFromModel();
}

void SculptTool::Deactivate() {
  ClearCachedBuffers();
  GetSculptEngine().RebuildSurface(true);
  Active = false;
}

// The file gets the rebuilt surface; the live model goes back to where the strokes left it (see
// SculptEngine::RestoreAfterSave).
void SculptTool::BeforeSave() { GetSculptEngine().RebuildSurfaceForSave(); }

void SculptTool::AfterSave() { GetSculptEngine().RestoreAfterSave(); }

void SculptTool::ResetModelData() { GetSculptEngine().Reset(); }

void SculptTool::BuildParamsPanel(BaseWidget*) {
  FillEnumerators();
  if (CreateToolPanel) CreateToolPanel("SCULPT_TOOL", this);
}

void SculptTool::AddPenControls() {
  const ToolPanelHooks& hooks = ToolPanelServices;
  if (hooks.AddRadiusSliders) hooks.AddRadiusSliders();
  if (hooks.AddDepthSliders) hooks.AddDepthSliders();
}

void SculptTool::GetDataNames(_str& name, _str& extension) {
  // SaveData and LoadData branch on the same mode, so the extension offered here always belongs to
  // the format they handle; a change to one needs the others.
  if (CurrentMode == kHandles) {
    name = "Handler";
    extension = "roi";
  } else {
    name = "VertSelection";
    extension = "vsel";
  }
}

void SculptTool::SaveData(const char* path) {
  if (CurrentMode == kHandles)
    GetSculptEngine().SaveHandles(path);
  else
    WriteVertexSelectionFile(path);
}

bool SculptTool::LoadData(const char* path) {
  if (CurrentMode == kHandles) return GetSculptEngine().LoadHandles(path);
  return ReadVertexSelectionFile(path);
}

bool SculptTool::CanDrag() {
  // SelMode 0 and 1 are left out because there the pen paints weights or sets gradient points
  // instead of pulling the selection.
  return CurrentMode == kDrag || CurrentMode == kHandles || (CurrentMode == kSelTransform && SelMode >= 2 && SelMode <= 4);
}

// Starts a drag from a given point without painting a selection, unlike OnLButtonDown in drag
// mode. The base positions are taken now because every later frame measures from them.
void SculptTool::BeginDrag(const Vector3D& worldPoint) {
  Dragging = true;
  GetSculptEngine().CaptureBasePositions();
  GrabPoint = worldPoint;
  GrabScreenPoint = ToScreen(worldPoint);
  DragVector = MirroredDragVector = Vector3D(0, 0, 0);
}

bool SculptTool::OnLButtonDown() {
  SculptEngine& e = GetSculptEngine();
  PolyMesh& m = GetPolyMesh();
  const Vector3D hit = m.CursorPoint;
  if (CurrentMode == kHandles) e.PickHandle(hit);
  if (CurrentMode == kSelTransform && SelMode == 1 && CursorOnModel) {
    // Converted to model units, since GradientSelect compares the points with raw vertex
    // positions.
    if (GradientPointCount < 2) GradientPoints[GradientPointCount++] = hit * (1.0f / ModelScale());
    if (GradientPointCount == 2) {
      e.GradientSelect(GradientPoints[0], GradientPoints[1]);
      GradientPointCount = 0;
    }
  }
  // Alt is excluded here and again in OnFrame, so a press with Alt held neither starts a drag nor
  // applies a step.
  if (CanDrag() && CursorOnModel && PenPressed && !AltDown()) {
    Dragging = true;
    e.CaptureBasePositions();
    // Drag mode drops the old selection and paints a new one under the pen on each press. The
    // other modes move the existing selection, so they only bring its lists up to date with the
    // weights.
    if (CurrentMode == kDrag)
      e.SelectionStroke(0);
    else
      e.UpdateSelectionLists();
    GrabPoint = hit;
    GrabScreenPoint = ToScreen(hit);
    DragVector = MirroredDragVector = Vector3D(0, 0, 0);
    return true;
  }
  return false;
}

bool SculptTool::OnKey(int key) {
  SculptEngine& e = GetSculptEngine();
  const bool plain = !CtrlDown() && !AltDown() && !ShiftDown();
  if (CurrentMode == kSelTransform) {
    // Tested before the plain keys, which require that no modifier is held.
    if (key == 'D' && CtrlDown()) {
      e.ClearWeights();
      return true;
    }
    if (plain) {
      // The position in this list is the SelMode: 'A' is 0 for painting and 'E' is 3 for rotating.
      const char keys[] = {'A', 'Q', 'W', 'E', 'R'};
      for (int i = 0; i < 5; ++i)
        if (key == keys[i]) {
          SelMode = i;
          return true;
        }
    }
  }
  if (CurrentMode == kHandles) {
    if (key == VK_DELETE) {
      if (e.CurrentHandle != -1) e.DeleteHandle(e.CurrentHandle);
      // The key counts as handled even when no handle is current.
      return true;
    }
    if (plain) {
      // The same letters as in the selection mode, but counted from 0: 'E' sets MoveMode 1 here
      // and SelMode 3 there.
      const char keys[] = {'W', 'E', 'R'};
      for (int i = 0; i < 3; ++i)
        if (key == keys[i]) {
          MoveMode = i;
          return true;
        }
    }
  }
  if (key >= VK_F1 && key < VK_F1 + 10) {
    // F4 gives 3, which is kDraw. The range of ten keys matches the ten entries of Mode.
    CurrentMode = key - VK_F1;
    return true;
  }
  return false;
}

void SculptTool::OnFrame() {
  SculptEngine& e = GetSculptEngine();
  PolyMesh& m = GetPolyMesh();
  const int32_t mask = int32_t(GetMemberMask());
  if (mask != RememberedMemberMask) {
    RememberedMemberMask = mask;
    RebuildToolPanel();
  }
  if (!PenPressed) Dragging = false;
  const float s = ModelScale();
  if (CanDrag() && Dragging) {
    POINT p{};
    GetCursorClientPos(&p);
    // The cursor is taken back to the world at the depth of the grab, so the grabbed point stays
    // under the cursor while moving parallel to the screen.
    const Vector3D at = ToWorld(Vector3D(float(p.x), float(p.y), GrabScreenPoint.z));
    // With s = 2, a cursor 6 world units from the grab gives a drag of 3 model units.
    DragVector = (at - GrabPoint) * (1.0f / s);
    // The one-axis mirror image, kept for the panel's sake; the drag function mirrors per vertex.
    MirroredDragVector = DragVector;
    const int32_t axes = SymmetryKind == -1 ? 1 : (SymmetryMask & 7);
    // Only a single axis is mirrored here: a mask of 3 (X and Y) matches none of these tests and
    // leaves the copy equal to DragVector.
    if (axes == 1) MirroredDragVector.x = -MirroredDragVector.x;
    if (axes == 2) MirroredDragVector.y = -MirroredDragVector.y;
    if (axes == 4) MirroredDragVector.z = -MirroredDragVector.z;
  }
  if (CurrentMode == kSelTransform || (CurrentMode == kHandles && ShowSelection)) {
    rsRestoreShader();
    rsEnableZ(true);
    for (int32_t i = 0; i < e.SelectedFaces.GetAmount(); ++i) {
      const int32_t* ring;
      const int32_t n = e.FaceRing(e.SelectedFaces.Values[i], ring);
      Vector3D last;
      uint32_t lastColour = 0;
      // Runs one step past the last corner and wraps round with k % n, so the final line closes
      // the face outline.
      for (int32_t k = 0; k <= n; ++k) {
        const int32_t v = m.Corners.Values[ring[k % n]].PosIndex;
        // The absolute value shows the negative mirror weights like the positive ones. A weight of
        // 0.5 gives a = 127 and alpha 63 in magenta; from a = 245, a weight of about 0.96, the
        // line turns white.
        const int32_t a = int32_t(std::fabs(e.Weights.Values[v] * 255.0f));
        const uint32_t colour = (uint32_t(a / 2) << 24) | (a >= 245 ? 0xFFFFFFu : 0xFF00FFu);
        const Vector3D here = m.Vertices.Values[v].Pos * s;
        if (k > 0) rsLine(here, last, colour, lastColour);
        last = here;
        lastColour = colour;
      }
    }
    rsFlush(true);
  }
  // A drag goes on when the cursor leaves the model, while the other strokes need the cursor on
  // it.
  if ((CursorOnModel && PenPressed && !AltDown()) || Dragging) ApplyStep();
  if (CurrentMode == kSelTransform && SelMode == 1 && GradientPointCount == 1 && CursorOnModel)
    DrawFatLine3D(GradientPoints[0] * s, m.CursorPoint, 0xFFFF00FF, 0xFFFFFF00, 4.0f);
  if (CurrentMode == kHandles) e.DrawHandles(m.CursorPoint);
  // Nothing is committed while the pen is down, so the changes recorded during one stroke stay
  // together.
  if (!PenPressed) e.CommitUndo();
}

void SculptTool::ApplyStep() {
  SculptEngine& e = GetSculptEngine();
  // Ctrl and kCollapse both negate the global depth, so it is saved here and put back at the end;
  // otherwise the sign would flip again on every frame. Ctrl with kCollapse negates twice and so
  // expands.
  const float savedDepth = PenDepth;
  const bool ctrl = CtrlDown(), shift = ShiftDown();
  if (ctrl) PenDepth = -PenDepth;
  SculptStrokeFunction pen = nullptr, smoothing = nullptr;
  SelectionVertexFunction drag = nullptr;
  const float strength = PenSmooth;
  // Shift replaces the current mode by smoothing, even in the middle of a drag. The selection mode
  // is exempt because there Shift chooses a painting rule.
  if (shift && CurrentMode != kSelTransform) {
    smoothing = &SculptSmoothVertex;
  } else {
    switch (CurrentMode) {
      case kDrag:
        if (Dragging) {
          drag = &SculptDragVertex;
          // Keeps only the part of the drag along the mean normal. Overwriting DragVector does no
          // lasting harm, because OnFrame computes it afresh from the cursor before the next step
          // of the drag.
          if (ctrl) DragVector = e.MeanNormal * DragVector.dot(e.MeanNormal);
        }
        break;
      case kSelTransform:
        // Rule 1 raises weights to the pen profile, 2 lowers them and 3 smooths them; Ctrl wins
        // when both keys are held. SelectionStroke handles its own mirror copies, so this mode
        // sets neither pen nor smoothing.
        if (SelMode == 0 && AreaMode == 0) e.SelectionStroke(ctrl ? 2 : (shift ? 3 : 1));
        if (Dragging) {
          if (SelMode == 2) e.MoveSelection(GrabPoint, DragVector);
          if (SelMode == 3) e.RotateSelection(GrabPoint, DragVector);
          if (SelMode == 4) e.ScaleSelection(GrabPoint, DragVector);
        }
        break;
      case kHandles:
        if (Dragging) {
          if (MoveMode == 0) e.MoveSelection(GrabPoint, DragVector);
          if (MoveMode == 1) e.RotateSelection(GrabPoint, DragVector);
          if (MoveMode == 2) e.ScaleSelection(GrabPoint, DragVector);
        }
        break;
      case kDraw: pen = &SculptDrawVertex; break;
      case kCollapse:
        PenDepth = -PenDepth;
        pen = &SculptSpreadVertex;
        break;
      case kExpand: pen = &SculptSpreadVertex; break;
      case kFollow: pen = &SculptFollowVertex; break;
      case kFollowTangent: pen = &SculptFollowTangentVertex; break;
      case kPlane: pen = &SculptPlaneVertex; break;
      case kSmooth: smoothing = &SculptSmoothVertex; break;
      default: break;
    }
  }
  // The tool's per-vertex functions write only the vertex and weight they are given.
  auto apply = [&] {
    // At most one of the two is set in a step, so their order here does not matter.
    if (pen) e.ApplyStrokeFunction(pen, true);
    if (smoothing) e.ApplyStrokeSmoothing(smoothing, strength, true);
  };
  apply();
  // The drag acts on the whole selection from its base positions (the mirror copies carry negative
  // weights), so only the pen passes are repeated per copy.
  if (drag) e.ApplyToSelection(drag);
  if (pen || smoothing) {
    ForEachSymmetryCopy([&] {
      Vector3D unused;
      // The region holds the vertices under the pen's present place, so it must be collected again
      // for each copy before the functions run on it.
      CollectPenRegion(unused);
      apply();
    });
  }
  // Restored only after the mirror copies, which must work with the same sign of depth as the
  // first pass.
  PenDepth = savedDepth;
}

void SculptTool::ApplyToArea(float, float, float, float) {
  AreaCurveBuffer.Clear();
  AreaZChecker.Clear();
  if (AreaMode == 2 || AreaMode == 3) AreaCurveBuffer.Build(AreaPoints, false);
  // Without a key the mask replaces every weight. Shift raises weights to the mask, and Ctrl caps
  // them at 1 - mask, so a mask of 0.75 leaves at most 0.25. Shift wins here when both are held,
  // the reverse of the pen strokes in ApplyStep.
  GetSculptEngine().SelectArea(ShiftDown() ? 1 : (CtrlDown() ? 2 : 0));
}
