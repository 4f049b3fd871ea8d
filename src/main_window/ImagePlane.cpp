/*
 * Turns a colour picture and a depth picture into a flat square mesh with a painted relief.
 * ImportImagePlane shows the shared parameter object in a dialog and hands it to BuildImagePlane,
 * which sizes the plane from the pictures, lays out a grid of corners, and fills the surface
 * samples and layer texels face by face. The passes at its end compose the layers and rebuild
 * normals, cells and bounds, so they must come after the face loop.
 */
#include "main_window/ImagePlane.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app_services/TexImage.h"
#include "app_options/OptionsShell.h"
#include "engine/TextureID.h"
#include "math/IRenderSystem.h"
#include "model/LayerDisplacements.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "simple_widgets/LocalText.h"
#include "main_window/MainUI.h"

void ImagePlaneParams::RegisterMembers() {
  if (!BeginRegistration()) return;
  // The two texture names are shown as they stand ("#": no lookup).
  RegisterValueMember<_TextureID>(this, &DepthTexture, "#DepthTexture");
  RegisterValueMember<_TextureID>(this, &ColorTexture, "#ColorTexture");
  RegisterSliderMember(this, &DepthScale, "DepthScale", 0.0f, 20.0f, 2.0f);
}

// The prototype serves only the class registration and is deleted after it. The object returned is
// a second one, made on the first call and kept for the rest of the run.
ImagePlaneParams& GetImagePlaneParams() {
  static ImagePlaneParams* params = [] {
    auto* prototype = new ImagePlaneParams;
    RegisterClass<ImagePlaneParams>(prototype, nullptr);
    delete prototype;
    return new ImagePlaneParams;
  }();
  return *params;
}

// T is the smallest power of two that covers the largest side, held within 512 to 4096. A side of
// 1500 gives T 2048, a grid of 128 and 16 samples per face side; a side of 0 gives 512, 128 and 4.
ImagePlaneLayout ComputeImagePlaneLayout(int32_t largestSide) {
  ImagePlaneLayout l;
  int32_t T = 512;
  while (T < largestSide && T < 4096) T *= 2;
  l.TextureSize = T;
  l.Grid = std::clamp(T / 256, int32_t(128), int32_t(256));
  l.Samples = std::max(int32_t(2), T / l.Grid);
  return l;
}

namespace {

int32_t LargestSide(int32_t texture) {
  // A texture that was not chosen counts as 0, so the other picture alone decides the size.
  if (texture == -1 || !IRS) return 0;
  return std::max(IRS->GetTextureWidth(texture), IRS->GetTextureHeight(texture));
}

bool HasPixels(const TexImage& image) { return image.GetPixels() || image.GetPixels8(); }

void ShowUnreadable() {
  GetOptionsShell().ShowModalDialog("IMAGE_PLANE_UNREADABLE", "IMAGE_PLANE_HDR", {"Ok"}, 0, nullptr);
}

}  // namespace

bool BuildImagePlane(const ImagePlaneParams& p) {
  const ImagePlaneLayout layout =
      ComputeImagePlaneLayout(std::max(LargestSide(p.ColorTexture), LargestSide(p.DepthTexture)));
  const int32_t T = layout.TextureSize, G = layout.Grid, s = layout.Samples;

  // The pictures are read before the model is touched: a texture without readable pixels ends the import
  // with the old model intact.
  auto colour = std::make_unique<TexImage>();
  auto depth = std::make_unique<TexImage>();
  if (p.ColorTexture != -1) {
    colour->CopyFromTexture(p.ColorTexture, false);
    if (!HasPixels(*colour)) return false;
  } else {
    colour->Load("grey", false);
  }
  const bool hasDepth = p.DepthTexture != -1;
  if (hasDepth) {
    depth->CopyFromTexture(p.DepthTexture, false);
    if (!HasPixels(*depth)) return false;
  }
  // Layer 1 is filled only when a picture was chosen. With neither, the base layer carries plain
  // grey at full weight.
  const bool layer1 = p.ColorTexture != -1 || hasDepth;

  PolyMesh& m = GetPolyMesh();
  m.Clear(false);

  // Vertices, normals and corners: one each per grid point, row by row from the top (+Y) edge.
  const float step = 100.0f / float(G);
  for (int32_t j = 0; j <= G; ++j)
    for (int32_t i = 0; i <= G; ++i) {
      // With G 128 the step is 0.78125, so column 0 lies at x -50, column 64 at 0 and column 128
      // at 50. Y is negated because rows run downwards.
      const int32_t v = m.AddVertex(Vector3D(float(i - G / 2) * step, -float(j - G / 2) * step, 2.0f));
      m.Vertices[v].W = 1.0f;
      m.Vertices[v].ScratchFlag = 1;
      m.AddNormal(Vector3D(0, 0, 1));
      CornerRecord c;
      // Vertex, normal and corner are added in step, so one index serves for all three.
      c.PosIndex = c.NIndex = v;
      c.U = float(i) / float(G);
      c.V = float(j) / float(G);
      m.AddCorner(c);
    }

  m.NewLayer(false);
  m.NewLayer(false);
  m.CurrentLayerID = 0;
  m.RenderTexW = m.RenderTexH = T;
  m.CreateRenderTargets();

  const char* progress = GetLocalText("LOAD_PROGRESS");
  // Dividing by 255 makes a green value of 255 raise the surface by DepthScale: 128 at a scale of
  // 2 gives a height of about 1.
  const float scale = p.DepthScale / 255.0f;
  m.FaceRecords.Reserve(G * G);
  for (int32_t j = 0; j < G; ++j) {
    if (j % 4 == 0) ShowProgress(j, G, progress);
    for (int32_t i = 0; i < G; ++i) {
      const int32_t k = j * G + i;
      FaceRecord r;
      r.Level = 0;
      r.SetSideMask(0);
      // -1 marks an outer edge with no neighbour. With G 128, face 129 (row 1, column 1) gets 128
      // and 130 along U, 1 and 257 along V.
      r.NbrU0 = i > 0 ? k - 1 : -1;
      r.NbrU1 = i < G - 1 ? k + 1 : -1;
      r.NbrV0 = j > 0 ? k - G : -1;
      r.NbrV1 = j < G - 1 ? k + G : -1;
      r.GridW = r.GridH = s;
      r.SetVisible(true);
      r.Samples = new SurfaceSample[size_t(s) * size_t(s)];
      for (int32_t n = 0; n < s * s; ++n) r.Samples[n] = SurfaceSample();
      m.FaceRecords.Add(r);

      LayerTexel* base = m.GetFaceLayerData(k, 0, true)->Texels;
      LayerTexel* top = layer1 ? m.GetFaceLayerData(k, 1, true)->Texels : nullptr;
      for (int32_t n = 0; n < s * s; ++n) {
        base[n] = LayerTexel();
        if (top) top[n] = LayerTexel();
      }
      FaceRecord& face = m.FaceRecords[k];
      FaceLayerRef* topRef = layer1 ? m.GetFaceLayerData(k, 1, false) : nullptr;

      const int32_t a = j * (G + 1) + i;
      // Goes round from top left to top right, bottom right and bottom left, then repeats the
      // first corner to close the loop. For face 0 with G 128 that is 0, 1, 130, 129, 0.
      for (int32_t corner : {a, a + 1, a + G + 2, a + G + 1, a}) m.AddFaceCorner(k, corner);
      m.AddFaceEdges(k);

      const CornerRecord& c00 = m.Corners[a];
      const CornerRecord& c10 = m.Corners[a + 1];
      const CornerRecord& c01 = m.Corners[a + G + 1];
      const CornerRecord& c11 = m.Corners[a + G + 2];
      const Vector3D& p00 = m.Vertices[c00.PosIndex].Pos;
      const Vector3D& p10 = m.Vertices[c10.PosIndex].Pos;
      const Vector3D& p01 = m.Vertices[c01.PosIndex].Pos;
      const Vector3D& p11 = m.Vertices[c11.PosIndex].Pos;
      SurfaceSample* samples = m.FaceRecords[k].Samples;
      for (int32_t y = 0; y < s; ++y)
        for (int32_t x = 0; x < s; ++x) {
          // Samples sit at cell centres: with s 4 they fall at 0.125, 0.375, 0.625 and 0.875. The
          // four bilinear weights below add up to 1.
          const float pu = (float(x) + 0.5f) / float(s), qv = (float(y) + 0.5f) / float(s);
          const float w00 = (1 - pu) * (1 - qv), w10 = pu * (1 - qv), w01 = (1 - pu) * qv, w11 = pu * qv;
          const int32_t n = y * s + x;
          SurfaceSample& sample = samples[n];
          sample.Pos = p00 * w00 + p10 * w10 + p01 * w01 + p11 * w11;
          const float u = c00.U * w00 + c10.U * w10 + c01.U * w01 + c11.U * w11;
          const float v = c00.V * w00 + c10.V * w10 + c01.V * w01 + c11.V * w11;
          sample.Normal = Vector3D(0, 0, 1);  // and so the base normal
          sample.Color = 0x808080;
          sample.Alpha = 1.0f;
          base[n].Color = 0x808080;
          base[n].Weight = top ? 0.0f : 1.0f;
          if (!top) continue;
          // v grows downwards from the top edge, so both pictures are read at 1 - v. The packed
          // colour holds the opacity in its top byte: 0x80 becomes 128 / 255, about 0.5.
          const uint32_t c = Vector4DToColor(colour->SampleBilinear(u, 1.0f - v));
          sample.Color = top[n].Color = c & 0xFFFFFFu;
          sample.Alpha = top[n].Weight = float(c >> 24) / 255.0f;
          // Without a depth picture the relief is flat (an empty image would sample as white).
          const float d = hasDepth ? depth->SampleBilinear(u, 1.0f - v).y * scale : 0.0f;
          SetDisplacementAt(face, *topRef, n, Vector3D(0, 0, d));
        }
      SetDisplacementsToPositions(face, *m.GetFaceLayerData(k, 0, false));
    }
  }

  m.TotalSamples = G * G * s * s;
  // Separate passes, so that the last face is composed before the first face normal is computed.
  for (int32_t k = 0; k < G * G; ++k) m.ComposeFaceLayers(k);
  for (int32_t k = 0; k < G * G; ++k) m.UpdateFaceNormals(k, false);
  for (int32_t v = 0; v < m.Vertices.GetAmount(); ++v) {
    VertexRecord& vr = m.Vertices[v];
    // Treats Pos as a weighted sum and divides it by its weight; a weight of 0 is skipped to avoid
    // dividing by zero.
    if (vr.W != 0.0f) vr.Pos *= 1.0f / vr.W;
    vr.W = 1.0f;
    vr.ScratchFlag = 0;
  }
  for (int32_t n = 0; n < m.Normals.GetAmount(); ++n) m.Normals[n].normalize();

  m.Bounds = AABoundBox(Vector3D::null, 50.0f, 50.0f, 2.0f);
  // The cell size and view scale both derive from this diagonal, so the bounds have to be set
  // first.
  const float D = (m.Bounds.maxv - m.Bounds.minv).norm();
  m.CellSize = D / 40.0f;
  m.ViewScale = 1024.0f / D;

  m.RebuildCells();
  m.ComputeVertexNormals();
  m.RefreshCells();
  m.MarkAllFacesDirty();
  RebuildUIRequest = true;
  m.ClearRenderTargetPair();
  return true;
}

bool ImportImagePlane() {
  ImagePlaneParams& params = GetImagePlaneParams();
  // The dialog edits the shared parameters in place. Button 1 is Ok; with another result the model
  // is left alone.
  if (GetOptionsShell().ShowModalDialog("IMAGE_PLANE_DESC", "IMAGE_PLANE_HDR", {"Ok", "Cancel"}, 0, &params) != 1)
    return true;
  if (!BuildImagePlane(params)) ShowUnreadable();
  return true;
}
