// CurveTool: a curve of control points laid on the painted model, edited point by point, reshaped, stored
// in a file of its own and painted along with the current pen (the stroke and the previews: CurveStroke.cpp).
//
// Each control point has a position on the surface (world units: model position x ViewScale), the surface
// normal there, a stroke radius (half the stroke width, world units) and a stroke depth. The four point
// lists always have one count n. RebuildPath joins the positions by a Bezier path and keys the normal,
// radius and depth (the spline's five channels: normal x, y, z, radius, depth) over the curve parameter
// t in [0, 1]; t grows with the radius-weighted length (a span as long as the mean of its two end radii
// counts 1), which is PathLength. With n < 2 path and spline keep what they held and nothing reads them.
//
// Every edit first writes a 'CURV' undo record of the current tool (WriteCurveUndo); undoing puts the four
// lists back and rebuilds the path.
//
// Curve file ("Curve" / "curv" stored tool data), little-endian:
//   u32 tag 0x43555256 (bytes 56 52 55 43); i32 n; n x 3 f32 positions; n x 3 f32 normals; n f32 radii;
//   n f32 depths.
// A file is read whole and checked (tag, n against the bytes there, finite values) before the curve
// changes; a refused file leaves the curve as it was.
//
// The curve is not part of the document: it lives as long as the tool. User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "comms/cSpline.h"
#include "ClassEngine/BinStream.h"
#include "comms/cList.h"
#include "ClassEngine/MemberViews.h"
#include "math/Vector3D.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/BezierPath.h"
#include "tool_framework/UndoRecords.h"

struct StrokeTarget;

constexpr uint32_t kCurveFileTag = 0x43555256;  // "CURV"
// Points a curve file may hold: far beyond any curve drawn by hand, small enough that n x 32 bytes stays
// a sane allocation.
constexpr int32_t kMaxCurvePoints = 1 << 20;

// Writes the four lists as a curve file body (tag included).
void WriteCurveFile(BinStream& out, const CurvePointLists& lists);
// Reads a curve file from the stream's read position to its end. False, with the reason in `error`, when
// the tag is wrong, n is negative or too large, the bytes do not hold n points, or a value is not finite;
// `lists` is then untouched.
bool ReadCurveFile(BinStream& in, int32_t size, CurvePointLists& lists, std::string* error);

// The end profile of the stroke: factors on width and depth.
struct CurveProfile {
  float Width = 1, Depth = 1, One = 1;
};

// One point mapped onto the curve (CurveTool::MapPoint).
struct CurvePointMap {
  float Width = 1, Depth = 1;    // half width w and depth at the nearest curve point
  float U = 0, V = 0;            // along: radius-weighted length; across: side offset / w
  float Along = 0, Across = 0;   // local offsets in half widths
  Vector3D Normal;               // curve normal there
  float Height = 1;              // offset along the normal in half widths; |h| >= 1: not painted
  float T = 0;                   // curve parameter of the nearest point
};

class CurveTool : public BasicTool {
  CLASS_ENGINE_CLASS(CurveTool)

  bool Active = false;
  comms::cList<Vector3D> Positions{32};
  comms::cList<Vector3D> Normals{32};
  comms::cList<float> Radii{32};
  comms::cList<float> Depths{32};
  BezierPath Path;
  comms::cSplineTCB<comms::cVector<float, 5>> Spline;
  float PathLength = 0;

  static CurveTool Instance;

  // ---- settings, one value for the process (shared with tools derived from this one) ----
  static bool IgnoreBackFaces;
  static int32_t CURVE_PROFILE;           // 0 straight, 1 sharp, 2 obtuse
  static float CurveProfileLength;        // 0..1
  static float CurveDepthModulator;       // 0..2
  static float CurveRadiusModulator;      // 0..2
  static float CurveOpacityModulator;     // 0..2

  CurveTool();
  ~CurveTool() override;

  void RegisterMembers() override;
  bool IsReflected() override { return true; }

  // ---- BasicTool ----
  float GetOrder() override { return 7.0f; }
  bool OnLButtonDown() override;
  bool OnLButtonUp() override;
  bool OnRButtonDown() override;
  bool OnRButtonUp() override;
  bool OnKey(int key) override { return HandleKey(key & 0xFF); }
  bool IsActive() override { return Active; }
  void Activate() override;
  void Deactivate() override { Active = false; }
  void Draw() override;
  const char* GetHintKey() override { return "CURVE_TOOL_HINT"; }
  const char* GetWorkHintKey() override;
  const char* GetNameKey() override { return "CURVE_TOOL"; }
  ToolIcon GetIcon() override;
  void BuildParamsPanel(BaseWidget* panel) override;
  bool CursorShowsMaterial() override { return true; }
  bool SupportsAreaMode() override { return false; }
  void GetDataNames(_str& name, _str& extension) override;
  void SaveData(const char* path) override;
  bool LoadData(const char* path) override;

  // ---- own virtual operations ----
  // The per-frame preview (the tube); the text tool draws its ribbon instead.
  virtual void DrawCurve();
  // The weight of one texel of the stroke at curve parameter t and across position q (0..1): 1 here.
  virtual float ProfileAt(StrokeTarget* target, float t, float q);

  // ---- the curve ----
  int Count() const { return Positions.Count(); }
  bool HasPath() const { return Count() >= 2; }
  void RebuildPath();
  void ClearPoints();
  void RemoveLastPoint();
  // Removes point i of the four lists (nothing outside 0..n-1).
  void RemovePoint(int i);
  void InsertPoint(int i, const Vector3D& position, const Vector3D& normal, float radius, float depth);
  void AppendPoint(const Vector3D& position, const Vector3D& normal, float radius, float depth);
  void AddOrPickPoint(const Vector3D& normal, const Vector3D& position, float radius, float depth);
  bool PickCurve(const Vector3D& position, Vector3D& normal, float& t, float& halfRadius);
  bool HandleKey(int key);
  // The spline's five channels at t (normal x, y, z, radius, depth) and the path point at t.
  comms::cVector<float, 5> ChannelsAt(float t);
  Vector3D PointAt(float t) const;
  // The path's unit tangent at t (zero where the path has none).
  Vector3D DirectionAt(float t) const;

  // ---- commands ----
  void SetCircle();
  void SetLine();
  void Subdiv();
  void Equdist();
  void StoreCurve() { StoreData(); }
  void RestoreCurve() { RestoreData(); }

  // ---- reshaping ----
  Vector3D Centroid() const;
  void Translate(const Vector3D& delta);
  void RotateTowards(const Vector3D& point, const Vector3D& delta);
  void Straighten();
  void SpreadToRadius(float r);
  void SnapToSurface();

  // The lists as the undo record and the curve file hold them, and back (then RebuildPath).
  void GetLists(CurvePointLists& lists) const;
  void SetLists(const CurvePointLists& lists);

  static _method<CurveTool>* NewCommand(void (CurveTool::*function)());

  // ---- the stroke and the previews (CurveStroke.cpp) ----
  CurveProfile EndProfile(float t) const;
  // Maps the point p (world units) onto the curve; p becomes its offset from the nearest curve point.
  CurvePointMap MapPoint(Vector3D& p);
  // Enter: the stroke once for the curve and once per mirror copy of SymmetryMask.
  void PaintSymmetric();
  // One stroke along the curve as it stands.
  void ApplyStroke();
  // The textured ribbon of the text tool.
  void DrawCurve(int texture, int width, int height);
};

// Which point is being dragged and which is under the cursor (found while drawing); -1 none.
extern int32_t SelectedPoint;
extern int32_t HoverPoint;

// Installs the curve tool's undo access (CurveUndoHooks). Called by InstallPaintingServices.
void InstallCurveTool();
