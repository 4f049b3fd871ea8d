// Colour texture import: an image painted into the colour of the current layer. Every texel of every face
// takes the image's colour at the texel's texture coordinates (v flipped, wrapping), its alpha becomes the
// texel's weight, and the specular byte of the texel stays. A layer other than the base layer keeps no
// texels on a face that ends up without colour and without relief.
#include <cmath>
#include <cstring>

#include "app_services/TexImage.h"
#include "model/LayerDisplacements.h"
#include "model/PolyMesh.h"

void PolyMesh::ImportColorTexture(int32_t textureId, bool importedMapping) {
  TexImage image;
  image.CopyFromTexture(textureId, false);
  ImportColorImage(image, importedMapping);
}

void PolyMesh::ImportColorImage(const TexImage& image, bool importedMapping) {
  const int32_t F = FaceRecords.GetAmount();
  const bool hasImage = image.GetWidth() > 0 && image.GetHeight() > 0 && image.GetPixels();
  FaceCornerLists lists;
  if (hasImage) GatherFaceCorners(lists, F);
  for (int32_t f = 0; f < F && hasImage; ++f) {
    FaceRecord& rec = FaceRecords[f];
    if (importedMapping && int32_t(rec.Material) != CurrentMaterial) continue;
    FaceLayerRef* ref = GetFaceCurrentLayerData(f, true);
    if (!ref || !ref->Texels) continue;
    // The texture coordinates come from the quad's four corners; a face that is not a quad has none.
    float u[4], v[4];
    const int32_t entries = lists.Count(f);
    bool ok = entries == 5;
    for (int32_t k = 0; ok && k < 4; ++k) {
      const int32_t c = lists.Of(f)[k];
      ok = c >= 0 && c < Corners.GetAmount();
      if (ok) {
        const CornerUV uv = Corners.UVOf(c, importedMapping);
        u[k] = uv.U;
        v[k] = uv.V;
      }
    }
    if (entries != 5 || !ok) continue;
    bool touched = false;
    const int32_t W = rec.GridW, H = rec.GridH;
    for (int32_t i = 0; i < H; ++i) {
      const float b = (float(i) + 0.5f) / float(H);
      for (int32_t j = 0; j < W; ++j) {
        const float a = (float(j) + 0.5f) / float(W);
        const float uu = u[0] + (u[1] - u[0]) * a + (u[3] - u[0]) * b + (u[0] + u[2] - u[1] - u[3]) * a * b;
        const float vv = v[0] + (v[1] - v[0]) * a + (v[3] - v[0]) * b + (v[0] + v[2] - v[1] - v[3]) * a * b;
        const Vector4D colour = image.SampleBilinear(uu, 1.0f - vv);
        LayerTexel& t = ref->Texels[i * W + j];
        t.Color = (t.Color & 0xFF000000u) | (Vector4DToColor(colour) & 0x00FFFFFFu);
        t.Weight = colour.w / 255.0f;
        if (colour.w > 0 || DisplacementAt(rec, *ref, i * W + j).norm() > 0) touched = true;
      }
    }
    const int32_t layerId = ref->LayerID;
    if (layerId != 0 && !touched) {
      FaceLayerList& list = rec.Layers;
      const int32_t at = int32_t(ref - list.Values);
      ReleaseLayerTexels(list[at].Texels);
      std::memmove(list.Values + at, list.Values + at + 1, sizeof(FaceLayerRef) * size_t(list.NValues - at - 1));
      --list.NValues;
    }
  }
  RefreshFacesWithFlags(CurrentLayerID);
  MarkAllFacesDirty();
}
