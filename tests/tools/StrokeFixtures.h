// What the held-stroke byte tests share: a hash over raw bytes, the hashes of a painted model's texels,
// surface, faces waiting to be redrawn and undo backups, the undo folder, the benchmarks' round pen, the
// picture cases' painting material and a fixture painting a bumpy sheet.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app_services/PictureProjection.h"
#include "model/ModelFixtures.h"
#include "model/ModelRecords.h"
#include "model/PolyMesh.h"
#include "model/SurfaceBackups.h"
#include "model/SurfaceFixtures.h"
#include "platform/win/Thread.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenState.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/RegionApplication.h"
#include "tools/PenFixtures.h"

namespace stroke_test {

// FNV-1a over raw bytes.
struct ByteHash {
  uint64_t value = 1469598103934665603ull;
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
};

// The hash of every file of a folder (the undo store's), in name order.
inline uint64_t FolderFilesHash(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file()) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  ByteHash h;
  for (const std::string& name : names) {
    std::ifstream in(name, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    h.Add(bytes.data(), bytes.size());
  }
  return h.value;
}

// The benchmarks' round pen: weight (1 - d^2) times the falloff; blends red in and raises the texel along
// its base normal.
inline float RoundRedTexel(float, StrokeTarget* t, float radius, float falloff) {
  const float d2 = t->PenU * t->PenU + t->PenV * t->PenV;
  if (d2 >= 1.0f || radius <= 0.0f) return 0.0f;
  const float w = (1.0f - d2) * (falloff / radius) * 0.5f;
  LayerTexel& x = *t->Texel;
  const uint32_t c = x.Color;
  const float b = float(c & 0xFF) * (1 - w), g = float((c >> 8) & 0xFF) * (1 - w),
              r = float((c >> 16) & 0xFF) * (1 - w) + 255.0f * w;
  x.Color = (c & 0xFF000000u) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
  x.Weight = x.Weight + w > 1.0f ? 1.0f : x.Weight + w;
  TargetDisplacement(*t) += TargetBaseNormal(*t) * (w * radius * 0.05f);
  return w;
}

// Every face's layer texels.
inline uint64_t TexelHash(PolyMesh& model) {
  ByteHash h;
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = model.FaceRecords[f];
    const size_t n = size_t(r.GridW) * size_t(r.GridH);
    for (int32_t k = 0; k < r.Layers.GetAmount(); ++k)
      if (r.Layers[k].Texels) {
        const std::vector<uint8_t> whole = model_test::WholeTexels(model, r.Layers[k].LayerID, r.Layers[k].Texels, n);
        h.Add(whole.data(), whole.size());
      }
  }
  return h.value;
}

// Every face's composed samples and stroke total, the vertices and the normals.
inline uint64_t SurfaceHash(PolyMesh& model) {
  ByteHash h;
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
    const std::vector<uint8_t> whole = model_test::WholeSamples(model, f);
    h.Add(whole.data(), whole.size());
    const float weight = model.ExportCoefOf(f);
    h.Add(&weight, sizeof weight);
  }
  h.Add(model.Vertices.Values, size_t(model.Vertices.GetAmount()) * sizeof(VertexRecord));
  h.Add(model.Normals.Values, size_t(model.Normals.GetAmount()) * sizeof(Vector3D));
  return h.value;
}

// The faces waiting to be redrawn, in their table's order, each with its entry's place in the table (which
// follows the order the faces were listed in, where the walk's order alone may not).
inline uint64_t DirtyHash(PolyMesh& model) {
  ByteHash h;
  decltype(model.DirtyFaces)::Cursor cursor;
  model.DirtyFaces.FindAll(cursor);
  for (int32_t i; (i = model.DirtyFaces.NextIndex(cursor)) >= 0;) {
    h.Add(&i, sizeof i);
    if (const int32_t* f = model.DirtyFaces.GetValue(i)) h.Add(f, sizeof *f);
  }
  return h.value;
}

// The undo backups waiting for the commit, in the backup table's order (the order the faces were first
// reached): each face's saved texels, freeze values and corners; `count` receives their number.
inline uint64_t BackupHash(PolyMesh& model, int32_t* count = nullptr) {
  ByteHash h;
  int32_t n = 0;
  decltype(model.FaceLayerBackups)::Cursor at;
  model.FaceLayerBackups.FindAll(at);
  while (FaceLayerTexels** p = model.FaceLayerBackups.Next(at)) {
    const FaceLayerTexels& r = **p;
    const FaceRecord& face = model.FaceRecords[r.Face];
    const size_t samples = size_t(face.GridW) * size_t(face.GridH);
    h.Add(&r.Face, sizeof r.Face);
    h.Add(&r.LayerID, sizeof r.LayerID);
    h.Add(r.CornerPos, sizeof r.CornerPos);
    h.Add(r.CornerNormal, sizeof r.CornerNormal);
    if (r.Texels) {
      const std::vector<uint8_t> whole = model_test::WholeTexels(model, r.LayerID, r.Texels, samples);
      h.Add(whole.data(), whole.size());
    }
    if (r.FreezeValues) h.Add(r.FreezeValues, samples * sizeof(float));
    ++n;
  }
  if (count) *count = n;
  return h.value;
}

// Held strokes with the round pen over a 24 x 24 sheet with bumps and a ripple, refined once (2,304 faces of
// about 16 samples), 100 world units to the model unit, seen from above.
class BumpySheetStrokeTest : public pen_test::PenStateTest {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    AllowParallelTexelCallback(&RoundRedTexel);
    InvisibleLayerWarning = [] {};
  }
  void TearDown() override {
    platform::SetProcessorCountForTests(0);
    VertexSnapshots.Reset();
    model.ClearBackups();
    InvisibleLayerWarning = nullptr;
    ResetPenTexelSettings();
    PenStateTest::TearDown();
  }

  // The sheet made anew for every run; the stroke before ended where this one starts again. `samples` over
  // the whole sheet (the default gives its faces grids of about three by three); `mesh` in place of the
  // sheet when given.
  void BuildModel(int32_t samples = 2304 * 16, comms::cMesh* mesh = nullptr) {
    VertexSnapshots.Reset();
    model.ClearBackups();
    model.Clear(true);
    ResetPenState();
    ResetPenTexelSettings();
    if (!mesh) mesh = model_test::MakeBumpySheet(24, 24, 9.5f, 11.0f, 3.0f, 0.1f, 0.05f);
    model_test::BuildPaintedSheet(model, mesh, samples);
    model.ViewScale = 100.0f;
    model.CurrentLayerID = 0;
    model.RebuildCells();
    PenModel = &model;
    CurrentPen = nullptr;
    LookDownOnWorldSquare(2400.0f);
  }

  // The cursor over (x, y) world units, picked from above.
  void PointAt(float x, float y) {
    int32_t face = -1;
    model.CursorPoint = model.PickRay(Vector3D(x, y, 1000.0f), Vector3D(0, 0, -1), face, nullptr);
    model.CursorFace = face;
    model.CursorHit = face >= 0;
  }
};

// The picture cases' painting material: an 8-bit depth image, a 32-bit colour image and an 8-bit specular
// image, laid over the model from the axis planes, turned and at a scale of a few world units a pixel; the
// pen paints all three channels in a colour of its own. The material and mapping in use when the object
// was made are put back when it ends.
class PictureMaterial {
 public:
  PictureMaterial() = default;
  PictureMaterial(const PictureMaterial&) = delete;
  PictureMaterial& operator=(const PictureMaterial&) = delete;
  ~PictureMaterial() {
    CurrentMaterial = savedMaterial_;
    CurrentMaterialIndex = savedMaterialIndex_;
    PictureMappingType = savedMapping_;
    PictureMatrix = savedMatrix_;
  }

  void Lay() {
    material_.FreeImages();
    material_.images[0] = pen_test::PatternPicture(48, 40, true, 7);
    material_.images[1] = pen_test::PatternPicture(64, 64, false, 11);
    material_.images[3] = pen_test::PatternPicture(32, 32, true, 3);
    for (int slot : {0, 1, 3}) material_.enabled[slot] = true;
    CurrentMaterial = &material_;
    CurrentMaterialIndex = 1;
    PictureMappingType = 1;
    ResetPictureMatrix(*material_.images[1]);
    ScalePictureMatrix(0, 0, 0.3f, 0.3f);
    RotatePictureMatrix(20, 30, 0.4f);
    PenChannels[3] = true;
    PenDepth = 0.8f;
    PenOpacity = 0.9f;
    PenSpecular = 0.6f;
    StrokeColor = Vector4D(0.2f, 0.6f, 0.9f, 1.0f);
  }

 private:
  MtlImages material_;
  MtlImages* savedMaterial_ = CurrentMaterial;
  int32_t savedMaterialIndex_ = CurrentMaterialIndex;
  int savedMapping_ = PictureMappingType;
  Matrix4D savedMatrix_ = PictureMatrix;
};

}  // namespace stroke_test
