// The clone tool (see CloneTool.h).
#include "tools/CloneTool.h"

#include <cmath>

#include "app_services/ShellFunctions.h"
#include "app_services/TexImage.h"
#include "math/IRenderSystem.h"
#include "math/Gizmo.h"
#include "math/Rct.h"
#include "math/rsDraw.h"
#include "model/ModelDescriptions.h"
#include "model/ModelRecords.h"
#include "model/PixStorage.h"
#include "model/PolyMesh.h"
#include "tool_framework/PenMirror.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"
#include "tools/StandardPenSettings.h"
#include "tool_framework/ToolMembers.h"

int32_t CloneTool::CloneType = 0;
float CloneTool::Dx = 0.0f;
float CloneTool::Dy = -5000.0f;
float CloneTool::SymmCx = 0.0f;
float CloneTool::SymmCy = 0.0f;
int32_t CloneTool::NumSectors = 4;
bool CloneTool::CCW = true;
bool CloneTool::SymmetryCopyMode = false;

Vector2D CloneMirrorAxis(1.0f, 0.0f);
Vector2D CloneAnchor(0.0f, 0.0f);
bool CloneAnchorPending = true;
bool SymmetryCopyActive = false;
PixStorage CloneStorage;

CloneTool CloneTool::Instance;

namespace {

constexpr int32_t kTranslate = 0, kMirror = 1, kInvert = 2, kSector = 3;
constexpr uint32_t kSourceColour = 0xF0FF0000;
constexpr uint32_t kCentreColour = 0xF000FF00;
constexpr uint32_t kSourceOutlineColour = 0x60FF0000;
constexpr float kTwoPi = 6.28318530717958647692f;
// Source points are turned into storage texel indices (32-bit) at twice the screen resolution.
constexpr float kFarthestSource = 1.0e8f;

// The rotation of the sector mode for the signed sector count it was built for.
int32_t CachedSectors = 10000;
// Cosine and sine of one sector's turn, valid only for the count in CachedSectors. The start value
// 10000 lies outside the -12..12 that CloneSourcePoint can ask for, so the first sector mapping
// computes them.
float SectorCos = 1.0f, SectorSin = 0.0f;
// The member mask the panel was last built with.
uint32_t LastMemberMask = 0;

Vector2D Centre() { return Vector2D(CloneTool::SymmCx, CloneTool::SymmCy); }

// The sector count within the slider's range: a count of 0 from a damaged settings file would turn the
// rotation angle into infinity and every source point into NaN.
int32_t SectorCount() {
  const int32_t n = CloneTool::NumSectors;
  return n < 2 ? 2 : (n > 12 ? 12 : n);
}

Vector2D CursorPosition() {
  POINT p{};
  GetCursorClientPos(&p);
  return Vector2D(float(p.x), float(p.y));
}

void SourceOfOutlinePoint(Vector2D& p) { p = CloneSourcePoint(p.x, p.y); }

// A ring of radius 4 and a cross of two 12-pixel lines.
void DrawMarker(const Vector2D& at, uint32_t colour) {
  DrawCircle(at.x, at.y, 4.0f, 0, colour, 16);
  rsLine(at.x - 6.0f, at.y, at.x + 6.0f, at.y, 0.0f, colour);
  rsLine(at.x, at.y - 6.0f, at.x, at.y + 6.0f, 0.0f, colour);
}

void DropAreaShape() {
  AreaInProgress = false;
  AreaPoints.Free();
}

// The store projects through the current world-view-projection matrix at twice the screen resolution. In
// the symmetry copy mode the matrix is the mirrored one of each copy in turn (the last copy's stays).
void ProjectStorage(bool throughCopies) {
  auto project = [] {
    const Matrix4D m = IRS ? IRS->GetWorldViewProjTM() : Matrix4D::identity;
    CloneStorage.Projector.Set(m, 2.0f);
  };
  if (!throughCopies) {
    project();
    return;
  }
  // Set once before the loop, so the store has a projection even if the loop visits no copy.
  project();
  int32_t copies[7];
  ForEachMirrorCopy(copies, MirrorCopyIndices(SymmetryMask, copies), [&] {
    project();
  });
}

// Tiles in the store mark a stroke in progress: OnFrame projects the store only while it is empty
// and clears it once the pen is up.
bool StorageHoldsTiles() { return !HashIsEmpty(CloneStorage.Tiles); }

float Clamp255(float v) { return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v); }

int32_t TargetLayerId(const StrokeContext& stroke, const StrokeTarget& t) {
  return t.Layer ? t.Layer->LayerID : stroke.ModelLayerId;
}

// Blends one source texel into the target and returns the weight used, or 0 where the texel lies
// outside the pen or its source is out of range.
float CloneWith(const StrokeContext& stroke, StrokeTarget& t) {
  // Cuts the pen's square to its inscribed circle: (0.8, 0.8) has length 1.13 and is skipped. The
  // negated test also rejects NaN coordinates.
  if (!(std::sqrt(t.PenU * t.PenU + t.PenV * t.PenV) < 1.0f)) return 0.0f;
  const SurfaceSample& S = *t.Sample;
  LayerTexel& T = *t.Texel;
  // Freeze and pen height multiply: a freeze of 0.25 under a height of 0.5 gives a weight of
  // 0.375.
  float w = 1.0f - TargetFreeze(t);
  if (stroke.Pen) w *= stroke.Pen->GetHeight(t.PenU, t.PenV);
  if (!(w > 0.0f)) return w;

  // The mapping works in screen pixels, so the texel's scaled position is projected in place
  // first; only x and y of the result are used.
  Vector3D q = S.Pos * RegionModel().ViewScale;
  ProjectToScreen(q);
  const Vector2D s = CloneSourcePoint(q.x, q.y);
  // A source beyond any pixel index (a translation of 1e30 read from a settings file) copies nothing.
  if (!(std::fabs(s.x) < kFarthestSource && std::fabs(s.y) < kFarthestSource)) return 0.0f;
  StoredTexel source;
  CloneStorage.SampleBilinear(s.x, s.y, source);

  // Entry 0 switches relief, 1 the first three colour components and 3 the fourth. Relief is
  // rebuilt as the source height along the target's own base normal, so copied bumps stand out
  // from the surface they land on rather than pointing as they did at the source.
  const bool* channels = stroke.Channels;
  // Relief moves only on an upper layer: the base layer's displacement is the model's own shape.
  if (channels[0] && TargetLayerId(stroke, t) > 0)
    TargetDisplacement(t) = TargetDisplacement(t) * (1.0f - w) + TargetBaseNormal(t) * (source.Height * w);
  if (channels[1] || channels[3]) {
    Vector4D c = ColorToVector4D(T.Color);
    Vector4D from(source.Color[0], source.Color[1], source.Color[2], source.Color[3]);
    // A component whose channel is off takes the target's own value as its source, so the blend
    // below leaves it as it was.
    if (!channels[3]) from.w = c.w;
    if (!channels[1]) from.x = c.x, from.y = c.y, from.z = c.z;
    c = Vector4D(c.x * (1.0f - w) + from.x * w, c.y * (1.0f - w) + from.y * w, c.z * (1.0f - w) + from.z * w,
                 c.w * (1.0f - w) + from.w * w);
    // A weight above 1 overshoots the blend: 200 towards 0 at a weight of 1.5 gives -100, which
    // must be clamped before packing.
    T.Color = Vector4DToColor(Vector4D(Clamp255(c.x), Clamp255(c.y), Clamp255(c.z), Clamp255(c.w)));
    // Coverage follows the colour channels; a stroke with relief alone leaves it unchanged.
    T.Weight = (1.0f - w) * T.Weight + source.Weight * w;
  }
  return w;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The mapping.

Vector2D CloneSourcePoint(float x, float y) {
  if (SymmetryCopyActive) return Vector2D(x, y);
  const Vector2D C = Centre();
  const Vector2D r(x - C.x, y - C.y);
  switch (CloneTool::CloneType) {
    case kTranslate: return Vector2D(x + CloneTool::Dx, y + CloneTool::Dy);
    case kMirror: {
      // u is the unit normal of the mirror line and d twice the signed distance from it. With C at
      // (0, 0) and axis (1, 0), the point (30, 40) gives u = (0, 1), d = 80 and the source (30,
      // -40). An axis of (0, 0) makes d zero and maps each point to itself.
      const Vector2D u(-CloneMirrorAxis.y, CloneMirrorAxis.x);
      const float d = 2.0f * (u.x * r.x + u.y * r.y);
      return Vector2D(C.x + r.x - d * u.x, C.y + r.y - d * u.y);
    }
    case kInvert: return Vector2D(2.0f * C.x - x, 2.0f * C.y - y);
    case kSector: {
      // The sign carries the direction, so flipping CCW also misses the cache and recomputes the
      // angle. With 4 sectors and CCW, a point 10 pixels right of C reads from 10 pixels below it,
      // since client y grows downwards.
      const int32_t n = CloneTool::CCW ? SectorCount() : -SectorCount();
      if (n != CachedSectors) {
        const float a = kTwoPi / float(n);
        SectorCos = std::cos(a);
        SectorSin = std::sin(a);
        CachedSectors = n;
      }
      return Vector2D(r.x * SectorCos - r.y * SectorSin + C.x, r.x * SectorSin + r.y * SectorCos + C.y);
    }
    // A type outside the four modes, such as one read from a settings file, makes each point its
    // own source.
    default: return Vector2D(x, y);
  }
}

void CloneSetAnchor(float x, float y) {
  if (CloneTool::CloneType == kTranslate) {
    CloneAnchor = Vector2D(x, y);
  } else {
    CloneTool::SymmCx = x;
    CloneTool::SymmCy = y;
  }
}

void CloneSetSecond(float x, float y) {
  if (CloneTool::CloneType == kTranslate) {
    // The vector leads from the second point back to the anchor: anchor (300, 200) and second
    // point (500, 200) give Dx = -200, so a pen at x = 500 reads x = 300.
    CloneTool::Dx = CloneAnchor.x - x;
    CloneTool::Dy = CloneAnchor.y - y;
  } else if (CloneTool::CloneType == kMirror) {
    const float dx = x - CloneTool::SymmCx, dy = y - CloneTool::SymmCy;
    const float length = std::sqrt(dx * dx + dy * dy);
    // The cursor direction turned by a quarter and scaled to length 1: a cursor straight right of
    // the centre gives (0, -1), a vertical line. The length test avoids dividing by zero when the
    // cursor is on the centre.
    CloneMirrorAxis = length > 0.0f ? Vector2D(dy / length, -dx / length) : Vector2D(0.0f, 0.0f);
  }
}

bool CloneGetCentre(Vector2D& centre) {
  if (CloneTool::CloneType == kTranslate) return false;
  centre = Centre();
  return true;
}

// Leaves the argument untouched when it returns false, as CloneGetCentre does, so callers must
// test the result before reading it.
bool CloneGetMirrorAxis(Vector2D& axis) {
  if (CloneTool::CloneType != kMirror) return false;
  axis = CloneMirrorAxis;
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// The per-texel copy.

float ClonePenTexel(float /*scale*/, StrokeTarget* target, float /*radius*/, float /*falloff*/) {
  return StrokeContext::With(target->Stroke,
                             [&](const StrokeContext& stroke) { return CloneWith(stroke, *target); });
}

// ---------------------------------------------------------------------------------------------------------
// The tool.

CloneTool::CloneTool() {
  Active = false;
  RegisterTool(&Instance, "CloneTool");
}

void CloneTool::RegisterMembers() {
  if (!BeginRegistration()) return;
  FillToolEnumerator("CLONE_TYPE", {"CLONE_TRANSLATE", "CLONE_MIRROR", "CLONE_INVERT", "CLONE_SECTOR"});
  // The last argument of each registration is the member's group bit. It has to agree with the
  // bits GetMemberMask adds, or the member shows in the wrong modes.
  RegisterGlobalIndex(this, &CloneType, "CloneType", "CLONE_TYPE", 4);
  RegisterGlobalMember<_float>(this, &Dx, "Dx", nullptr, 8);
  RegisterGlobalMember<_float>(this, &Dy, "Dy", nullptr, 8);
  RegisterGlobalMember<_float>(this, &SymmCx, "SymmCx", nullptr, 16);
  RegisterGlobalMember<_float>(this, &SymmCy, "SymmCy", nullptr, 16);
  RegisterGlobalSlider(this, &NumSectors, "NumSectors", 2, 12, 7, 32);
  RegisterGlobalMember<_bool>(this, &CCW, "CCW", nullptr, 32);
  RegisterGlobalMember<_bool>(this, &SymmetryCopyMode, "SymmetryCopyMode", nullptr, 2);
}

// For example, sector mode with a symmetry on and the copy mode off gives 1 + 2 + 4 + 16 + 32 =
// 55, and mirror mode without symmetry gives 5.
uint32_t CloneTool::GetMemberMask() {
  uint32_t mask = 1;
  if (SymmetryMask != 0) mask += 2;
  // The mode rows stay shown while the copy mode is set but no symmetry is on: the mode applies then.
  if (!(SymmetryCopyMode && SymmetryMask != 0)) {
    mask += 4;
    if (CloneType == kTranslate) mask += 8;
    if (CloneType == kInvert) mask += 16;
    if (CloneType == kSector) mask += 16 + 32;
  }
  return mask;
}

const char* CloneTool::GetWorkHintKey() {
  return SymmetryCopyActive ? "CLONE_SYMM_TOOL_WORK_HINT" : "CLONE_TOOL_WORK_HINT";
}

ToolIcon CloneTool::GetIcon() {
  ToolIcon icon;
  icon.Index = 40;
  return icon;
}

void CloneTool::BuildParamsPanel(BaseWidget* /*panel*/) {
  if (CreateToolPanel) CreateToolPanel("CLONE_TOOL", this);
}

void CloneTool::AddPenControls() {
  // The hooks are optional; one that is not set simply adds no control.
  const ToolPanelHooks& hooks = ToolPanelServices;
  if (hooks.AddRadiusSliders) hooks.AddRadiusSliders();
  if (hooks.AddPenToggleButton)
    for (int channel = 0; channel < 3; ++channel) hooks.AddPenToggleButton(channel);
}

void CloneTool::OnFrame() {
  // Comparing masks each frame also catches a symmetry switched outside this tool. The mask is at
  // least 1 and the remembered one starts at 0, so the first frame builds the panel.
  const uint32_t mask = GetMemberMask();
  if (mask != LastMemberMask) {
    RebuildToolPanel();
    LastMemberMask = mask;
  }
  // Must be settled before anything below calls CloneSourcePoint, which reads it; the area outline
  // is the first to do so.
  SymmetryCopyActive = SymmetryCopyMode && SymmetryMask != 0;
  const Vector2D p = CursorPosition();
  const bool L = PenPressed;

  // The outline of an area being drawn is shown where its texels come from.
  DrawAreaOutline(&SourceOfOutlinePoint, kSourceOutlineColour);

  // The copy mode has no anchor, centre or axis to place, so both the placing and the markers are
  // skipped.
  if (!SymmetryCopyActive) {
    if (!AltHeld) {
      if (CtrlHeld) {
        if (L) {
          CloneSetAnchor(p.x, p.y);
          CloneAnchorPending = true;
          DropAreaShape();
        }
      } else {
        // The second point is updated before a press ends the pending state, so the mapping is
        // fixed at the very position clicked. The same frame then goes on to paint with it.
        if (CloneAnchorPending) CloneSetSecond(p.x, p.y);
        if (L) {
          // The press that fixes the mapping must not also count as the start of an area shape.
          if (CloneAnchorPending) DropAreaShape();
          CloneAnchorPending = false;
        }
      }
    }
    // With Ctrl held the marker sits on the cursor, where a click would put the anchor or centre;
    // otherwise it shows where the pen reads from.
    DrawMarker(CtrlHeld ? p : CloneSourcePoint(p.x, p.y), kSourceColour);
    Vector2D centre, axis;
    if (CloneGetCentre(centre)) DrawMarker(centre, kCentreColour);
    if (CloneGetMirrorAxis(axis)) {
      // centre is already filled here: mirror mode, the only one with an axis, also has a centre.
      const Vector2D a(centre.x - 100.0f * axis.x, centre.y - 100.0f * axis.y);
      const Vector2D b(centre.x + 100.0f * axis.x, centre.y + 100.0f * axis.y);
      rsLine(a.x, a.y, b.x, b.y, 0.0f, kCentreColour);
    }
    rsFlushLines2D(true);
  }

  // Ctrl and Alt suspend painting, and the area modes paint through ApplyToArea instead.
  if (CtrlHeld || AltHeld || AreaMode != 0) return;
  if (!L) {
    if (StorageHoldsTiles()) CloneStorage.Clear();
    return;
  }
  // The projection is set only while the store is empty, so it stays the same for the rest of the
  // stroke once tiles have been read.
  if (!StorageHoldsTiles()) ProjectStorage(SymmetryCopyActive);
  // In the copy mode the mirroring is already in the store's projection, so the pen is applied
  // plainly; otherwise the stroke itself is repeated by the symmetric variant.
  if (SymmetryCopyActive)
    ApplyToPenRegion(&ClonePenTexel, true);
  else
    ApplyToPenRegionSymmetric(&ClonePenTexel, true);
}

// Collects the region, sets the projection and only then applies the callback, which reads the
// store. The choice between plain and symmetric application is the same as in OnFrame.
void CloneTool::ApplyToArea(float x, float y, float w, float h) {
  const Rct rect(x, y, w, h);
  CollectRectRegion(rect);
  ProjectStorage(SymmetryCopyActive);
  if (SymmetryCopyActive)
    ApplyToRectRegion(&ClonePenTexel, rect, 0.0f, true);
  else
    ApplyToRectRegionSymmetric(&ClonePenTexel, rect, 0.0f, true);
}

void ResetCloneTool() {
  CloneTool::CloneType = 0;
  CloneTool::Dx = 0.0f;
  CloneTool::Dy = -5000.0f;
  CloneTool::SymmCx = CloneTool::SymmCy = 0.0f;
  CloneTool::NumSectors = 4;
  CloneTool::CCW = true;
  CloneTool::SymmetryCopyMode = false;
  CloneMirrorAxis = Vector2D(1.0f, 0.0f);
  CloneAnchor = Vector2D(0.0f, 0.0f);
  CloneAnchorPending = true;
  SymmetryCopyActive = false;
  // Makes the next sector mapping recompute its rotation.
  CachedSectors = 10000;
  // No real mask is 0, so the next frame rebuilds the panel for the restored settings.
  LastMemberMask = 0;
  CloneStorage.Clear();
}
