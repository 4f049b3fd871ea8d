// Mesh import: a mesh file becomes the painted model.
//
// The file is read and built into a second model first; only when the mesh has faces and the user accepts
// the import options does it replace the open model (a failed read, an empty mesh or a cancel keep the open
// model). Then: texture coordinates (kept, re-packed or unwrapped), smoothing groups, refinement passes
// until the model is all quads and has at least 35000 faces (30000 for a single face, which is refined
// without smoothing; with the proposed resolution, the fewer faces proposed with it), centring, texel
// grids, cells and the first drawing into the render targets.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "comms/cMessage.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "model/ModelHost.h"
#include "model/ModelOps.h"
#include "model/PolyMesh.h"
#include "app_services/TexImage.h"
#include "platform/win/LargeMemory.h"
#include "platform/win/MessageBox.h"

bool IsUvLayoutUnusable(PolyMesh& m) {
  RastUvIntrs raster;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    float x0 = 0, y0 = 0, xp = 0, yp = 0;
    int32_t j = 0;
    bool outside = false;
    ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      const CornerRecord& c = m.Corners[el.value];
      if (c.U < 0 || c.V < 0 || c.U > 1 || c.V > 1) {
        outside = true;
        return false;
      }
      const float x = c.U * 511, y = c.V * 511;
      if (j == 0) {
        x0 = x;
        y0 = y;
      } else if (j >= 2) {
        raster.RasterizeTriangle(x0, y0, 0, xp, yp, 0, x, y, 0);
      }
      xp = x;
      yp = y;
      ++j;
      return true;
    });
    // The answer is known once enough texels overlap: a dense layout would otherwise be rasterised whole.
    if (outside || raster.Overlaps > 10) return true;
  }
  return false;
}

void ExchangeFileAxes(comms::cMesh& mesh) {
  auto exchange = [](comms::cVec3& v) { std::swap(v.y, v.z); };
  for (int i = 0; i < mesh.Positions.count; ++i) exchange(mesh.Positions.items[i]);
  for (int i = 0; i < mesh.Normals.count; ++i) exchange(mesh.Normals.items[i]);
  for (int i = 0; i < mesh.Tangents.count; ++i) {
    exchange(mesh.Tangents.items[i].Tangent);
    exchange(mesh.Tangents.items[i].Bitangent);
  }
}

namespace {
// The file's normals set aside: every corner without a file normal, the normal and tangent lists empty;
// Restore puts them back as they were.
class FileNormalsAside {
 public:
  explicit FileNormalsAside(comms::cMesh& mesh) : mesh_(mesh) {
    normalOf_.resize(size_t(std::max(mesh.Polygons.count, 0)));
    for (int i = 0; i < mesh.Polygons.count; ++i) normalOf_[size_t(i)] = mesh.Polygons[i].Normal;
    for (int h = 0; h < mesh.Polygons.count;) {
      const int32_t n = std::max(0, std::min(mesh.Polygons[h].Degree, mesh.Polygons.count - h - 1));
      for (int k = 1; k <= n; ++k) mesh.Polygons[h + k].Normal = -1;
      h += n + 1;
    }
    normals_ = mesh.Normals;
    tangents_ = mesh.Tangents;
    mesh.Normals.Clear();
    mesh.Tangents.Clear();
  }
  void Restore() {
    for (int i = 0; i < mesh_.Polygons.count && size_t(i) < normalOf_.size(); ++i)
      mesh_.Polygons[i].Normal = normalOf_[size_t(i)];
    mesh_.Normals = normals_;
    mesh_.Tangents = tangents_;
  }

 private:
  comms::cMesh& mesh_;
  std::vector<int32_t> normalOf_;
  comms::cList<comms::cVec3> normals_;
  comms::cList<comms::cTangentFrame> tangents_;
};

// The message of an import that did not happen: the text of `key`, the file and the reason, one a line.
void ShowImportMessage(const char* key, const char* path, const char* reason) {
  ModelHost& host = GetModelHost();
  std::string text = host.GetLocalText(key);
  text += "\n";
  text += path ? path : "";
  if (reason && *reason) text += std::string("\n") + reason;
  Logger::Warning("Import of \"%s\" failed: %s", path ? path : "", reason && *reason ? reason : host.GetLocalText(key));
  platform::MessageBox(text.c_str(), host.GetLocalText("MESH_IMPORT_CAPTION"), MB_OK | MB_ICONWARNING);
}

// One line of the message's reason: the text of `key`, a colon and the values (numbers, no words: the
// words come from the text table).
std::string LabelledValues(const char* key, const std::string& values) {
  return std::string(GetModelHost().GetLocalText(key)) + ": " + values;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

std::string FileTitleOf(const char* path) {
  std::string p = path ? path : "";
  size_t slash = p.find_last_of("\\/");
  if (slash != std::string::npos) p = p.substr(slash + 1);
  size_t dot = p.find_last_of('.');
  if (dot != std::string::npos) p = p.substr(0, dot);
  return p;
}
}  // namespace

int32_t ImportPassCount(PolyMesh& m, int32_t limit) {
  int32_t nonQuads = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    int32_t n = m.CountFaceEntries(f);
    if (n != 0 && n != 5) ++nonQuads;
  }
  int64_t n = int64_t(m.FaceRecords.GetAmount()) + 1;
  int32_t passes = 0;
  while (n < limit) {
    n *= 4;
    ++passes;
  }
  if (nonQuads > 0 && passes == 0) passes = 1;
  return passes;
}

int32_t ImportRefinementLimit(PolyMesh& m) { return m.FaceRecords.GetAmount() == 1 ? 30000 : 35000; }

int32_t ProposedRefinementLimit(PolyMesh& m, float meshResolution) {
  const double faces = std::trunc(double(meshResolution) * 1e6 / kSamplesPerRefinedFace);
  return int32_t(std::clamp(faces, 1.0, double(ImportRefinementLimit(m))));
}

namespace {
// The resolution the texture size asks for: a sample per 2 x 2 texels, at most kInteractiveSamples, within
// the options' range.
float TextureMeshResolution(int32_t texW, int32_t texH) {
  const int64_t texels = int64_t(std::max(texW, 1)) * std::max(texH, 1);
  const int64_t samples = std::min<int64_t>(texels / 4, kInteractiveSamples);
  return float(std::clamp(double(samples) / 1e6, 0.3, 20.0));
}
}  // namespace

double BoxDiagonal(const AABoundBox& box) {
  const double dx = double(box.maxv.x) - box.minv.x, dy = double(box.maxv.y) - box.minv.y,
               dz = double(box.maxv.z) - box.minv.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float DefaultMeshResolution(PolyMesh& m, int32_t texW, int32_t texH) {
  const int32_t F = m.FaceRecords.GetAmount();
  const float wanted = TextureMeshResolution(texW, texH);
  const int32_t passes = ImportPassCount(m, ProposedRefinementLimit(m, wanted));
  // The faces after the passes: the first turns an n-sided face into n quads, each later one a quad into 4.
  int64_t refined = F;
  if (passes > 0) {
    refined = 0;
    for (int32_t f = 0; f < F; ++f) refined += std::max(0, m.CountFaceEntries(f) - 1);
    for (int32_t k = 1; k < passes && refined < (int64_t(1) << 40); ++k) refined *= 4;
  }
  const double samples = std::max(double(wanted) * 1e6, 4.0 * double(refined));
  return float(std::clamp(samples / 1e6, 0.3, 20.0));
}

int32_t LargestPolygonCorners(const comms::cMesh& mesh) {
  int32_t largest = 0;
  const int32_t count = mesh.Polygons.count;
  for (int32_t h = 0; h < count;) {
    const int32_t degree = mesh.Polygons[h].Degree;
    if (degree < 0 || degree >= count - h) break;
    largest = std::max(largest, degree);
    h += degree + 1;
  }
  return largest;
}

bool PolyMesh::ImportMesh(const char* path) {
  ModelHost& host = GetModelHost();
  std::unique_ptr<comms::cMesh> mesh;
  {
    // A file that cannot be read is the user's to hear about, in plain words; the log keeps the detail.
    comms::cWarningCapture warnings;
    mesh.reset(comms::cIO::LoadMesh(path));
    if (!mesh) {
      ShowImportMessage("MESH_NOT_READ", path, warnings.Reason().c_str());
      return false;
    }
  }
  const int32_t largest = LargestPolygonCorners(*mesh);
  if (largest > kMaxImportPolygonCorners) {
    ShowImportMessage("MESH_TOO_MANY_CORNERS", path,
                      (LabelledValues("MESH_LARGEST_POLYGON", std::to_string(largest)) + "\n" +
                       LabelledValues("MESH_MOST_CORNERS", std::to_string(kMaxImportPolygonCorners)))
                          .c_str());
    return false;
  }
  ExchangeFileAxes(*mesh);
  const bool fileNormals = mesh->Normals.count > 0;
  // A smoothed model (the options' usual answer) is built without the file's normals: the model is built
  // so before the question, and built again only when the answer keeps the normals. What the question is
  // proposed from (faces, texture coordinates, corner counts) is the same either way.
  const bool buildSmooth = fileNormals && ImportOptionDefaults().SmoothObject;
  std::unique_ptr<FileNormalsAside> aside;
  if (buildSmooth) aside = std::make_unique<FileNormalsAside>(*mesh);
  auto fresh = std::make_unique<PolyMesh>();
  bool texCoordsMissing = false;
  const std::string title = FileTitleOf(path);
  fresh->ImportMaterials(*mesh, title.c_str(), &texCoordsMissing);
  if (fresh->FaceRecords.GetAmount() == 0) {
    ShowImportMessage("MESH_HAS_NO_FACES", path, "");
    return false;
  }
  const double size = BoxDiagonal(fresh->Bounds);
  if (!(size >= kMinImportDiagonal && size <= kMaxImportDiagonal)) {
    ShowImportMessage("MESH_SIZE_NOT_PAINTABLE", path,
                      (LabelledValues("MESH_SIZE_ACROSS", Number(size)) + "\n" +
                       LabelledValues("MESH_PAINTABLE_SIZES",
                                      Number(kMinImportDiagonal) + " - " + Number(kMaxImportDiagonal)))
                          .c_str());
    return false;
  }
  int32_t uvDefault = IsUvLayoutUnusable(*fresh) ? 1 : 0;
  if (texCoordsMissing) uvDefault = 2;
  ImportOptions options;
  int32_t texW = 0, texH = 0;
  host.OfferedTextureSize(*this, texW, texH);
  const float proposed = DefaultMeshResolution(*fresh, texW, texH);
  options.MeshResolution = proposed;
  host.AskObjImportOptions(uvDefault, options);
  if (options.Cancel) return false;
  // The proposed resolution keeps the refinement proposed with it; a resolution the user chose refines to
  // the full limit, as it always has (documents made from the same options stay the same).
  const int32_t limit = options.MeshResolution == proposed
                            ? ProposedRefinementLimit(*fresh, TextureMeshResolution(texW, texH))
                            : ImportRefinementLimit(*fresh);
  // The smoothing rounds the surface at every point the faces share, so each such point gets one normal.
  // The file's own normals would keep apart what they keep apart (a flat-shaded export gives every face its
  // own), and the round surface would be shaded in facets. Without them every corner of a point takes the
  // point's normal, as in a file that has none.
  if (fileNormals && options.SmoothObject != buildSmooth) {
    if (aside)
      aside->Restore();
    else
      aside = std::make_unique<FileNormalsAside>(*mesh);
    fresh = std::make_unique<PolyMesh>();
    bool missing = false;
    fresh->ImportMaterials(*mesh, title.c_str(), &missing);
  }
  aside.reset();
  mesh.reset();
  // Accepted: the new model replaces the open one.
  host.ResetAutosaveTimer();
  Clear(false);
  SwapContent(*fresh);
  // The render textures stay with this model: so does their size (the import options may have just set it).
  std::swap(RenderTexW, fresh->RenderTexW);
  std::swap(RenderTexH, fresh->RenderTexH);
  fresh.reset();
  FileName = path;
  CurrentDocPath.clear();
  WhiteTexId = -1;

  bool smooth = options.SmoothObject;
  bool adaptive = options.AdaptiveSubdiv;
  if (options.UvMapping == 1)
    host.BuildAndPackClusters(*this);
  else if (options.UvMapping == 2)
    host.AutoUnwrapModel(*this, smooth);
  if (FaceRecords.GetAmount() == 1) {
    smooth = false;
    adaptive = false;
  }
  if (options.AutoSmoothGroups) {
    BuildSmoothGroups(options.AutoSmoothLimitAngle);
  } else {
    bool any = false;
    for (int32_t i = 0; i < Materials.GetAmount(); ++i) any = any || Materials.Values[i]->UseLimitAngle;
    if (any) BuildSmoothGroups(0);
  }
  if (WhiteTexId == -1 && IRS) {
    WhiteTexId = IRS->GetTextureID("white.dds");
    if (WhiteTexId != -1 && IRS->GetTextureHeight(WhiteTexId) == 0) WhiteTexId = -1;
    GreyTexture.Load("grey.dds");
  }
  const int32_t passes = ImportPassCount(*this, limit);
  const float diagonal = Bounds.GetDiagonal();
  if (std::isfinite(diagonal) && diagonal > 0) {
    CellSize = diagonal / 100;
    ViewScale = 1024 / diagonal;
  } else {
    CellSize = 1;
    ViewScale = 1;
  }
  ComputeVertexNormals();
  OrigPositions.Free();
  OrigPositions.ReserveExactly(Vertices.GetAmount());
  for (int32_t i = 0; i < Vertices.GetAmount(); ++i) OrigPositions.Add(Vertices[i].Pos);
  for (int32_t k = 0; k < passes; ++k) {
    DynArray<Vector3D, 15> saved;
    if (options.PreservePositions)
      for (int32_t i = 0; i < Vertices.GetAmount(); ++i) saved.Add(Vertices[i].Pos);
    const int32_t F = FaceRecords.GetAmount();
    if (adaptive && k == 1) {
      ComputeVertexNormals();
      BuildTopology(4.0f, smooth);
      if (smooth) SmoothTessellated();
      if (options.PreservePositions) ApplyPreservedPositions(*this, saved);
      break;
    }
    VertexKinds kinds;
    kinds.Reserve(ReserveSubdivisionPass());
    kinds.AddRepeat(0, Vertices.GetAmount());
    // The arrays the reservation moved, the index slots it remade and the file's mesh left their old blocks
    // free in the heap: their pages go back before the pass, which takes its memory from the blocks just
    // reserved (tens of megabytes at a million triangles, held otherwise through the pass).
    platform::ReturnFreeHeapPages();
    for (int32_t f = 0; f < F; ++f) SubdivideFace(f, false, kinds);
    // The edge table's key index served the pass's splits (its lists and links are the size of the table
    // and more); the smoothing reads none of it, and it is not held beside the smoothing's lists, the
    // largest temporaries of the open. The next walk of one edge (the next pass, the grids) makes it again
    // from the chains: the same lists. So do the face table's run predecessors, which only the pass's
    // removals read: the next removal makes them again.
    EdgeFaces.DropKeyIndex();
    Faces.DropRunPredecessors();
    // After the last pass the corner lists are only read (the smoothing, the grids) until the first change
    // of a face: held flat from here rather than after the smoothing, they take a third of the tables'
    // memory beside the smoothing's lists. The flat lists are made from the same tables either way.
    if (k + 1 == passes) FreezeCornerLists();
    if (smooth) SmoothSubdivided(kinds);
    if (options.PreservePositions) {
      ComputeVertexNormals();
      ApplyPreservedPositions(*this, saved);
    }
  }
  // Each pass reserved for the most it could make; what the passes did not use goes back. The face table's
  // runs keep their chain predecessors for the passes' removals only: an opened model's faces are walked,
  // and the next removal makes them again. From here on the corner lists are only read until the first
  // change of a face: they are held flat.
  Faces.DropRunPredecessors();
  FreezeCornerLists();
  Vertices.FitToContent();
  Normals.FitToContent();
  Corners.FitToContent();
  CornerParents.FitToContent();
  FaceRecords.FitToContent();
  ComputeVertexNormals();
  Origin = Vector3D(0, 0, 0);
  if (Bounds.maxv.x < 0 || Bounds.minv.x > 0) Origin.x = (Bounds.maxv.x + Bounds.minv.x) / 2;
  if (Bounds.maxv.y < 0 || Bounds.minv.y > 0) Origin.y = (Bounds.maxv.y + Bounds.minv.y) / 2;
  if (Bounds.maxv.z < 0 || Bounds.minv.z > 0) Origin.z = (Bounds.maxv.z + Bounds.minv.z) / 2;
  for (int32_t i = 0; i < Vertices.GetAmount(); ++i) Vertices[i].Pos -= Origin;
  // The passes' temporaries (the largest of the open) are gone: their pages go back before the grids take
  // their own.
  platform::ReturnFreeHeapPages();
  const double samples = std::trunc(double(options.MeshResolution) * 1000000.0);
  // The edge table served the refinement and the grids' neighbour look-ups; from then on only rare topology
  // operations read it: the grids let it go once their neighbours are found, and the next of those
  // operations makes it again from the faces.
  BuildTexelGrids(int32_t(std::clamp(samples, 0.0, 2e9)), smooth, true);
  // The grids' and the cells' temporaries go back too: the render cells' buffers come on top of what stays.
  platform::ReturnFreeHeapPages();
  RebuildCells();
  platform::ReturnFreeHeapPages();
  // With a device every face is drawn at once: the pass walks them without a dirty list of millions.
  const bool drawEveryFace = IRS && HashIsEmpty(DirtyFaces);
  if (!drawEveryFace) MarkAllFacesDirty();
  if (IRS) {
    RefreshCells();
    // The cells' gathering buffers too: the first pass draws on top of what the model keeps.
    platform::ReturnFreeHeapPages();
    ClearRenderTargetPair();
    if (drawEveryFace)
      RenderEveryFace();
    else
      Render(false);
  }
  RefreshPending = true;
  for (int32_t i = 0; i < Materials.GetAmount(); ++i) {
    OneMaterial* m = Materials.Values[i];
    if (!m->Image) continue;
    if (IRS && m->Image->TextureID != -1) IRS->DeleteTexture(m->Image->TextureID);
    delete m->Image;
    m->Image = nullptr;
  }
  // The model is what it will be until the first edit: what the open freed on its way goes back.
  platform::ReturnFreeHeapPages();
  host.RequestInterfaceRebuild();
  return true;
}
