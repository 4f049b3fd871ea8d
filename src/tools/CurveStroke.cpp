/*
 * Paints the pen along a curve of control points and draws the curve's preview as a tube or a
 * textured ribbon. PaintSymmetric moves the points to each mirror copy, rebuilds the path and runs
 * ApplyStroke, which maps face texels through MapPoint and hands those near the curve to the
 * DrawTexel hook; DrawCurveTexel turns such a texel into a pen target. The stroke changes the
 * global PenDepth and PenOpacity as it goes and puts them back at the end. Stroke and previews
 * take their taper from EndProfile and their radius and depth from ChannelsAt, so a change to
 * either shows in both.
 */
#include "tools/CurveStroke.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "app_services/MainWindowUtils.h"
#include "app_services/TexImage.h"
#include "math/IRenderSystem.h"
#include "math/Primitive.h"
#include "math/rsDraw.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "tool_framework/PenMirror.h"
#include "tool_framework/PenTexels.h"
#include "simple_widgets/LocalText.h"
#include "tools/CurveTool.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/StrokeContext.h"
#include "ui/HudSphere.h"

CurveStrokeAccess CurveStrokeHooks;

namespace {

constexpr int kTubeSides = 16;
// With 16 sides this gives at most 32768 vertices, so the 16-bit indices of BuildCurveTube do not
// wrap.
constexpr int kMaxTubeRings = 2048;
// Two vertices a pair make 40000 at most, which still fits the 16-bit indices.
constexpr int kMaxRibbonPairs = 20000;

// The tube and ribbon of the last preview call, rebuilt every call.
BaseMesh* g_Tube = nullptr;

// Both DrawCurve overloads share the one mesh, so a reference from an earlier call dangles once
// this runs again.
BaseMesh& FreshPreviewMesh() {
  delete g_Tube;
  g_Tube = new BaseMesh;
  return *g_Tube;
}

// Written straight into the vertex buffer of a VertexN mesh, so the field order and the 32 bytes
// must match that format.
struct TubeVertex {
  float x, y, z, nx, ny, nz, u, v;
};
static_assert(sizeof(TubeVertex) == 32);

// The same contract for Vertex2t: the second texture pair is unused by the ribbon and written as
// 0.
struct RibbonVertex {
  float x, y, z;
  uint32_t color;
  float u, v, u2, v2;
};
static_assert(sizeof(RibbonVertex) == 32);

// The centre line, the control points, the hovered point and the insertion preview, then the mesh.
void DrawPointsAndMesh(CurveTool& tool, BaseMesh* mesh, int m, uint32_t hovered, uint32_t selected,
                       uint32_t other) {
  PolyMesh& model = GetPolyMesh();
  // The line and the balls are drawn without depth testing so that the surface does not hide them;
  // the flush below comes before depth testing is turned on again for the mesh.
  rsEnableZ(false);
  for (int j = 0; j < m; ++j)
    rsLine(tool.PointAt(float(j) / float(m)), tool.PointAt(float(j + 1) / float(m)), 0xFFFFFF00);
  // Found anew at each draw. Where balls overlap, the last point under the cursor becomes
  // HoverPoint.
  HoverPoint = -1;
  for (int i = 0; i < tool.Count(); ++i) {
    uint32_t color = other;
    // The pick distance equals the radius of the ball drawn below, so a point reacts exactly where
    // its ball is. Hovering takes precedence over the selected colour.
    if ((model.CursorPoint - tool.Positions[i]).norm() < tool.Radii[i] / 2) {
      HoverPoint = i;
      color = hovered;
    } else if (i == SelectedPoint) {
      color = selected;
    }
    DrawHudSphere(tool.Positions[i], tool.Radii[i] / 2, color);
  }
  Vector3D normal;
  float t = 0, half = 0;
  // The green ball appears when the cursor is on the surface near the curve and no point is
  // hovered or selected; PickCurve supplies its radius in half.
  if (model.CursorHit && HoverPoint == -1 && SelectedPoint == -1 &&
      tool.PickCurve(model.CursorPoint, normal, t, half))
    DrawHudSphere(model.CursorPoint, half, 0xFF00FF00);
  rsFlush(true);
  rsEnableZ(true);
  if (mesh) DrawBM(*mesh);
}

void DrawPointsOnly(CurveTool& tool, uint32_t color) {
  for (int i = 0; i < tool.Count(); ++i) DrawHudSphere(tool.Positions[i], tool.Radii[i] / 2, color);
  rsFlush(true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Mapping onto the curve

CurveProfile CurveTool::EndProfile(float t) const {
  // Folds t into the distance from the nearer end, so both ends taper alike.
  float x = t > 0.5f ? 1 - t : t;
  // A profile length of 0 (the slider's minimum) means no taper at all rather than a division by 0.
  if (CurveProfileLength > 0) {
    // Full size is reached at half of CurveProfileLength. With length 0.25 and t = 0.9, x goes
    // 0.1, 0.4, 0.8, and rise is 1 - 0.04 = 0.96; from t = 0.125 to 0.875 x stays 1.
    x /= CurveProfileLength;
    if (x > 0.5f) x = 0.5f;
    x *= 2;
  } else {
    x = 1;
  }
  CurveProfile p;
  const float rise = 1 - (1 - x) * (1 - x);
  switch (CURVE_PROFILE) {
    case 1:
      p.Width = rise;
      p.Depth = rise * rise;
      break;
    case 2:
      p.Width = 1;
      p.Depth = rise * rise;
      break;
    default:
      break;
  }
  // The floor keeps the tips from tapering to nothing; MapPoint and ApplyStroke both divide by a
  // width that has this factor in it.
  p.Width = std::max(p.Width, 0.01f);
  p.Depth = std::max(p.Depth, 0.01f);
  return p;
}

// Changes its argument: p enters as a world position and leaves as the offset from the nearest
// curve point, which ApplyStroke then uses as a distance. With fewer than two points p stays as it
// was.
CurvePointMap CurveTool::MapPoint(Vector3D& p) {
  CurvePointMap m;
  if (Count() < 2) return m;
  const PathLocation location = Path.NearestPoint(p, 1e-4f);
  const float t = std::clamp(Path.ParamAt(location), 0.0f, 1.0f);
  const CurveProfile profile = EndProfile(t);
  // Channels 0 to 2 are the normal, 3 the radius and 4 the depth.
  const comms::cVector<float, 5> v = ChannelsAt(t);
  const Vector3D n(v[0], v[1], v[2]);
  const float w = v[3] * profile.Width * CurveRadiusModulator;
  m.Width = w;
  m.Depth = v[4] * profile.Depth * CurveDepthModulator;
  m.Normal = n;
  m.T = t;
  const Vector3D d = p - PointAt(t);
  p = d;
  // A half width of 0 (radius modulator 0, a point of radius 0) maps nothing: the point is not painted.
  if (!(w > 0) || !std::isfinite(w)) {
    // A height of 1 fails the |Height| < 1 tests in ApplyStroke, which drops the point before
    // anything divides by its width.
    m.Height = 1;
    return m;
  }
  const Vector3D T = DirectionAt(t);
  const Vector3D side = Cross(n, T);
  // Beyond an end the nearest point stays at the end while this offset keeps growing, so U runs on
  // past the curve instead of sticking. With PathLength 10, modulator 1 and a point half a width
  // past the end, U is 10.5.
  const float along = T.dot(d) / w;
  if (t <= 0)
    m.U = along * CurveRadiusModulator;
  else if (t >= 1)
    m.U = along * CurveRadiusModulator + PathLength;
  else
    m.U = t * PathLength;
  m.V = side.dot(d) / w;
  m.Along = along;
  m.Across = m.V;
  m.Height = n.dot(d) / w;
  return m;
}

// A weight of 1 makes DrawCurveTexel pass the full radius unchanged.
float CurveTool::ProfileAt(StrokeTarget*, float, float) { return 1.0f; }

// ---------------------------------------------------------------------------------------------------------
// The stroke

void CurveTool::PaintSymmetric() {
  const float savedDepth = PenDepth;
  PenDepth = IsCtrlDown() ? -1.0f : 1.0f;
  const int mask = SymmetryMask;
  std::vector<Vector3D> saved;
  for (int i = 0; i <= ((mask & 1) ? 1 : 0); ++i)
    for (int j = 0; j <= ((mask & 2) ? 1 : 0); ++j)
      for (int k = 0; k <= ((mask & 4) ? 1 : 0); ++k) {
        const Vector3D s(i ? -1.0f : 1.0f, j ? -1.0f : 1.0f, k ? -1.0f : 1.0f);
        saved.assign(size_t(Count()), Vector3D());
        for (int p = 0; p < Count(); ++p) {
          Normals[p] *= s;
          // Snapping to the surface cannot be undone by mirroring back, so positions are saved,
          // while a normal returns by a second multiplication with the same signs.
          saved[size_t(p)] = Positions[p];
          ScaleAboutCenter(Positions[p], s);
          int32_t face = -1;
          const Vector3D hit = GetPolyMesh().PickRay(Positions[p], Normals[p], face, nullptr);
          // A ray that hits no face leaves the point at its plain mirrored place.
          if (face >= 0) Positions[p] = hit;
        }
        // ApplyStroke reads the path as well as the points, so the path must follow them first.
        RebuildPath();
        ApplyStroke();
        for (int p = 0; p < Count(); ++p) {
          Positions[p] = saved[size_t(p)];
          Normals[p] *= s;
        }
      }
  // The points are back in place, but the path still describes the last mirror copy.
  RebuildPath();
  PenDepth = savedDepth;
}

void CurveTool::ApplyStroke() {
  PolyMesh& model = GetPolyMesh();
  // Starts inside out, so the first Extend sets both corners.
  AABoundBox box(Vector3D(FLT_MAX, FLT_MAX, FLT_MAX), Vector3D(-FLT_MAX, -FLT_MAX, -FLT_MAX));
  for (int i = 0; i < Count(); ++i) {
    const float half = Radii[i] * 2 * CurveRadiusModulator;
    box.Extend(Positions[i] - Vector3D(half, half, half));
    box.Extend(Positions[i] + Vector3D(half, half, half));
  }
  std::vector<int32_t> faces;
  if (CurveStrokeHooks.CollectBox) CurveStrokeHooks.CollectBox(box, faces);

  float aspect = 1.0f;
  if (CurrentStripIndex > 0 && CurveStrokeHooks.StripAspect) aspect = CurveStrokeHooks.StripAspect();
  aspect *= CurveRadiusModulator;
  const float depth0 = PenDepth;
  const float opacity = PenOpacity;
  // Must precede FromPenState below, which takes the scaled opacity into the stroke's context.
  PenOpacity *= CurveOpacityModulator;
  bool skipBefore = false;
  if (CurveStrokeHooks.SetSkipBackfaces) skipBefore = CurveStrokeHooks.SetSkipBackfaces(IgnoreBackFaces);
  // What the pen reads at every texel, with the opacity and back-face setting of this stroke; only the depth
  // changes from texel to texel. Taken anew for each stroke: the symmetric stroke moves the curve between
  // its copies.
  StrokeContext stroke = StrokeContext::FromPenState();

  const float S = model.ViewScale;
  const int32_t total = int32_t(faces.size());
  for (int32_t i = 0; i < total; ++i) {
    const int32_t f = faces[size_t(i)];
    if (f < 0 || f >= model.FaceRecords.GetAmount()) continue;
    const Sphere sphere = model.GetFaceSphere(f);
    Vector3D q = sphere.c * S;
    // A coarse test on the face's bounding sphere, in world units: q becomes the offset of its
    // centre from the curve, and a face too far off is skipped before its layer is touched.
    const CurvePointMap near = MapPoint(q);
    if (std::fabs(near.Height) < 1 && q.norm() < sphere.r * S + near.Width) {
      model.TouchFaceLayer(f);
      FaceRecord& record = model.FaceRecords[f];
      const int32_t W = record.GridW, H = record.GridH;
      if (record.Samples && W > 0 && H > 0) {
        model.GetFaceCurrentLayerData(f, true);
        if (model.FindFaceLayer(f)) {
          for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
              Vector3D p = record.Samples[y * W + x].Pos * S;
              const CurvePointMap m = MapPoint(p);
              // Written as a negation so that a NaN height is rejected too.
              if (!(std::fabs(m.Height) < 1)) continue;
              CurveStrokeTexel texel;
              texel.Tool = this;
              texel.Face = f;
              texel.GridX = x;
              texel.GridY = y;
              texel.Texel = y * W + x;
              texel.Normal = m.Normal;
              texel.PenU = m.Along;
              texel.PenV = m.Across;
              texel.StripU = aspect != 0 ? m.U / aspect : 0.0f;
              texel.StripV = m.V;
              // The depth falls off with height above the curve and is expressed per half width.
              // With depth0 1, height 0.5, depth 2 and width 4 it is 0.9375 x 2 / 4 = 0.46875.
              PenDepth = depth0 * (1 - m.Height * m.Height / 4) * m.Depth / m.Width;
              texel.PenDepth = PenDepth;
              stroke.Depth = PenDepth;
              // Points at a local whose depth changes with the next texel, so a callback must not
              // keep it.
              texel.Stroke = &stroke;
              texel.Scale = S;
              texel.Radius = S != 0 ? m.Width / S : 0.0f;
              texel.T = m.T;
              // Maps V from -1..1 to 0..1; V = 0.5 gives 0.75.
              texel.Q = (m.V + 1) / 2;
              if (CurveStrokeHooks.DrawTexel) CurveStrokeHooks.DrawTexel(texel);
            }
        }
      }
    }
    if (i % 1024 == 1023) ShowProgress(i, total, GetLocalText("CURVE_PROGRESS"));
  }
  if (CurveStrokeHooks.SetSkipBackfaces) CurveStrokeHooks.SetSkipBackfaces(skipBefore);
  PenOpacity = opacity;
  if (CurveStrokeHooks.FinishRegion) CurveStrokeHooks.FinishRegion();
  PenDepth = depth0;
}

// Fetches the face's record and layers again from the indices, since the hook passes no pointers
// to them; a texel with a bad index or a missing layer is dropped.
void DrawCurveTexel(const CurveStrokeTexel& c) {
  PolyMesh& m = GetPolyMesh();
  if (c.Face < 0 || c.Face >= m.FaceRecords.GetAmount()) return;
  FaceRecord& record = m.FaceRecords[c.Face];
  if (!record.Samples || c.Texel < 0 || c.Texel >= record.GridW * record.GridH) return;
  FaceLayerRef* layer = m.GetFaceCurrentLayerData(c.Face, true);
  LayerTexel* base = m.FindFaceLayer(c.Face);
  if (!layer || !layer->Texels || !base) return;
  StrokeTarget target;
  target.Init(m);
  if (!target.Layer) target.Layer = m.LayerOfId(layer->LayerID);
  target.Face = c.Face;
  target.Record = &record;
  target.Freeze = m.FreezeValues.Of(c.Face);
  target.GridX = c.GridX;
  target.GridY = c.GridY;
  target.Sample = &record.Samples[c.Texel];
  target.Texel = &layer->Texels[c.Texel];
  target.BaseTexel = &base[c.Texel];
  // Stays in model units; the scale goes to DrawingPenTexel separately, and c.Radius is in model
  // units as well.
  target.Position = target.Sample->Pos;
  target.Normal = c.Normal;
  target.PenU = c.PenU;
  target.PenV = c.PenV;
  target.StripU = c.StripU;
  target.StripV = c.StripV;
  target.Stroke = c.Stroke;
  const float weight = c.Tool ? c.Tool->ProfileAt(&target, c.T, c.Q) : 1.0f;
  DrawingPenTexel(c.Scale, &target, c.Radius, c.Radius * weight);
}

// ---------------------------------------------------------------------------------------------------------
// Previews

int CurveTubeRings(int points) {
  if (points < 2) return 0;
  const int64_t m = 30 * int64_t(points - 1);
  return int(std::min<int64_t>(m, kMaxTubeRings));
}

int BuildCurveTube(CurveTool& tool, BaseMesh& mesh) {
  const int m = CurveTubeRings(tool.Count());
  if (m < 2) return 0;
  mesh.create(kTubeSides * m, (m - 1) * kTubeSides * 6, VertexFormat::VertexN, PrimitiveType::TriangleList);
  uint16_t* index = mesh.getIndices();
  int n = 0;
  for (int j = 0; j < m - 1; ++j)
    for (int k = 0; k < kTubeSides; ++k) {
      // The wrap of k1 joins the last side of a ring to the first.
      const int b = kTubeSides * j, k1 = (k + 1) % kTubeSides;
      const int corner[6] = {b + k1, b + k, b + k + kTubeSides, b + k1 + kTubeSides, b + k1, b + k + kTubeSides};
      for (int c : corner) index[n++] = uint16_t(c);
    }
  auto* vertex = static_cast<TubeVertex*>(mesh.getVertexData());
  for (int j = 0; j < m; ++j) {
    const float t = float(j) / float(m - 1);
    const CurveProfile profile = tool.EndProfile(t);
    const Vector3D c = tool.PointAt(t), T = tool.DirectionAt(t);
    const comms::cVector<float, 5> v = tool.ChannelsAt(t);
    const Vector3D normal(v[0], v[1], v[2]);
    const Vector3D s = Cross(T, normal) * profile.Width;
    const Vector3D n2 = normal * profile.Depth;
    for (int k = 0; k < kTubeSides; ++k) {
      const float a = 2 * 3.14159265f * float(k) / float(kTubeSides);
      // An ellipse around the curve point: the depth lies along the normal, the radius across it,
      // with the same modulators and taper as MapPoint.
      const Vector3D p = c + n2 * (v[4] * std::cos(a) * CurveTool::CurveDepthModulator) +
                         s * (v[3] * std::sin(a) * CurveTool::CurveRadiusModulator);
      vertex[j * kTubeSides + k] = TubeVertex{p.x, p.y, p.z, 0, 0, 0, t * tool.PathLength, float(k) / kTubeSides};
    }
  }
  mesh.setNVert(kTubeSides * m);
  mesh.setNInd((m - 1) * kTubeSides * 6);
  mesh.setNPri((m - 1) * kTubeSides * 2);
  // Fills the normals written as 0 above, so it runs after the vertices, indices and counts are
  // set.
  mesh.calcNormals();
  return m;
}

int BuildCurveRibbon(CurveTool& tool, BaseMesh& mesh, int tw, int th, int width, int height, uint32_t color) {
  const int points = tool.Count();
  if (points <= 1 || tw <= 0 || th <= 0 || width <= 0 || height <= 0) return 0;
  int m = int(std::min<int64_t>(30 * int64_t(points - 1), kMaxRibbonPairs));
  if (m < 2) return 0;
  // Length in local radii, taking only the samples of positive radius.
  std::vector<float> running(size_t(m), 0.0f);
  float L1 = 0;
  Vector3D last = tool.PointAt(0);
  for (int j = 1; j < m; ++j) {
    const float t = float(j) / float(m - 1);
    const Vector3D c = tool.PointAt(t);
    const float r = tool.ChannelsAt(t)[3];
    // Dividing by the local radius spreads the text by width: a step of 2 at radius 0.5 adds 4. A
    // step of no radius adds nothing, but last still moves on.
    if (r > 0) L1 += (c - last).norm() / r;
    running[size_t(j)] = L1;
    last = c;
  }
  // A curve of no length in radii carries no text.
  if (!(L1 > 0) || !std::isfinite(L1)) return 0;
  // Half the text height in radii, keeping the picture's proportions: a 400 x 40 text over L1 = 20
  // gives 40 x 20 / 400 / 2 = 1, a half height of one radius.
  const float k = float(height) * L1 / float(width) / 2;
  mesh.create(2 * m, (m - 1) * 6, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
  uint16_t* index = mesh.getIndices();
  int n = 0;
  for (int j = 0; j < m - 1; ++j) {
    const int b = 2 * j;
    const int corner[6] = {b, b + 1, b + 2, b + 2, b + 1, b + 3};
    for (int c : corner) index[n++] = uint16_t(c);
  }
  auto* vertex = static_cast<RibbonVertex*>(mesh.getVertexData());
  for (int j = 0; j < m; ++j) {
    const float t = float(j) / float(m - 1);
    const CurveProfile profile = tool.EndProfile(t);
    const comms::cVector<float, 5> v = tool.ChannelsAt(t);
    const Vector3D c = tool.PointAt(t);
    // The text's top (texture row 0) on the side n x T: left of the curve's run seen from where its normal
    // points, so that the text reads upright there (the world is right-handed).
    const Vector3D b = Cross(Vector3D(v[0], v[1], v[2]), tool.DirectionAt(t)) * profile.Width;
    const Vector3D e = b * (v[3] * CurveTool::CurveRadiusModulator * k);
    // Runs from 0 to width / tw, because the text may fill just part of its texture: 300 pixels in
    // a 512 texture end near 0.586.
    const float u = float(width) * running[size_t(j)] / (float(tw) * L1);
    const Vector3D p0 = c + e, p1 = c - e;
    vertex[2 * j] = RibbonVertex{p0.x, p0.y, p0.z, color, u, 0, 0, 0};
    vertex[2 * j + 1] = RibbonVertex{p1.x, p1.y, p1.z, color, u, float(height) / float(th), 0, 0};
  }
  mesh.setNVert(2 * m);
  mesh.setNInd((m - 1) * 6);
  mesh.setNPri((m - 1) * 2);
  return m;
}

void CurveTool::DrawCurve() {
  if (Count() < 2) {
    DrawPointsOnly(*this, 0xFF0000FF);
    return;
  }
  BaseMesh& mesh = FreshPreviewMesh();
  const int m = BuildCurveTube(*this, mesh);
  mesh.setShader(IRS ? IRS->GetShaderID("reflect") : -1);
  DrawPointsAndMesh(*this, m > 0 ? &mesh : nullptr, m, 0xFFFFFFFF, 0xFFFFFF00, 0xFF0000FF);
}

void CurveTool::DrawCurve(int texture, int width, int height) {
  // Without a render system the sizes are 0, BuildCurveRibbon answers 0 and just the points are
  // drawn.
  const int tw = IRS ? IRS->GetTextureWidth(texture) : 0, th = IRS ? IRS->GetTextureHeight(texture) : 0;
  uint32_t color = 0xFFFFFFFF;
  // The ribbon shows the pen colour while the pen paints its colour.
  if (UsePenColor && PenChannels[0]) {
    Vector4D pen = PrimaryColor;
    pen *= 255.0f;
    color = Vector4DToColor(pen);
  }
  // Replaces the alpha whatever the colour's source, so the ribbon is always translucent.
  color = (color & 0x00FFFFFF) | 0x90000000;
  BaseMesh& mesh = FreshPreviewMesh();
  const int m = BuildCurveRibbon(*this, mesh, tw, th, width, height, color);
  if (m == 0) {
    DrawPointsOnly(*this, 0x600000FF);
    return;
  }
  mesh.setTexture(texture, 0);
  mesh.setShader(IRS ? IRS->GetShaderID("text_smooth") : -1);
  DrawPointsAndMesh(*this, &mesh, m, 0x60FFFFFF, 0x60FFFF00, 0x600000FF);
}
