// The texture bake; see BakePipeline.h.
#include "export/FaceSampling.h"
#include "export/NormalMaps.h"
#include "tools/BakePipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "comms/cMesh.h"
#include "app_options/AppOptions.h"
#include "app_options/EdgeFill.h"
#include "engine_base/FilePath.h"
#include "math/IRenderSystem.h"
#include "imagefiles/TiffImage.h"
#include "model/ShowProgress.h"
#include "platform/ParallelFor.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "platform/win/Thread.h"
#include "platform/win/Time.h"
#include "simple_widgets/LocalText.h"
#include "tools/BakeOctree.h"
#include "tools/BakeParams.h"
#include "tool_geometry/BezierPatch.h"

namespace {

// Besides starting the minimum and maximum searches, this value marks a displacement texel without
// a hit. BakeDisplacementScale and WriteDisplacement compare against it exactly, so the stored
// marker must not be altered by arithmetic.
constexpr float kLargestFloat = 3.4028235e38f;
// The rasteriser takes coordinates within +-1e6; a triangle reaching further is not scanned at all.
constexpr float kRasterLimit = 1000000.0f;

float Dot(const Vector3D& a, const Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// round(v) held to 0..255 (a tangent frame that is not normalised can leave the range: it must not spill
// into the neighbouring channel).
uint32_t Channel(float v) {
  // Written as a negated test so that a value that is not a number becomes 0 before the conversion
  // to an integer.
  if (!(v > 0.0f)) return 0;
  if (!(v < 255.0f)) return 255;
  return uint32_t(std::lround(v));
}

// Maps -1..1 to 1..255 with 0 at 128, z in the third byte and x in the lowest. The vector (0, 0,
// 1) with alpha 255 gives 0xFFFF8080.
uint32_t Pack(const Vector3D& v, uint32_t alpha) {
  return alpha << 24 | Channel(v.z * 127.0f + 128.0f) << 16 | Channel(v.y * 127.0f + 128.0f) << 8 |
         Channel(v.x * 127.0f + 128.0f);
}

// w1 is the weight of s[1] and w2 that of s[2]; s[0] gets the remaining 1 - w1 - w2.
Vector3D Lerp3(const Vector3D* s, float w1, float w2) { return s[0] + (s[1] - s[0]) * w1 + (s[2] - s[0]) * w2; }

// One clip-polygon vertex: texel position and its weights in the triangle being clipped.
struct ClipVertex {
  float x, y, w1, w2;
};

// Sutherland-Hodgman against one half plane: keep points with sign * (coordinate - limit) <= 0.
void ClipAgainst(std::vector<ClipVertex>& poly, int axis, float limit, float sign) {
  std::vector<ClipVertex> out;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    const ClipVertex& a = poly[i];
    const ClipVertex& b = poly[(i + 1) % n];
    // A positive distance lies outside. With sign -1 and limit 0 the points with a coordinate of 0
    // or more are kept; with sign 1 and limit width, those up to width.
    const float da = sign * ((axis == 0 ? a.x : a.y) - limit);
    const float db = sign * ((axis == 0 ? b.x : b.y) - limit);
    if (da <= 0) out.push_back(a);
    // The strict comparisons leave out edges that merely touch the limit, whose end point was
    // already kept above, and they make da - db nonzero. For da = -1 and db = 3, s is 0.25, a
    // quarter of the way from a to b.
    if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
      const float s = da / (da - db);
      out.push_back(ClipVertex{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.w1 + (b.w1 - a.w1) * s,
                               a.w2 + (b.w2 - a.w2) * s});
    }
  }
  poly.swap(out);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Per texel

void BakeRastr::PutTexel(int x, int y, float, float w1, float w2) {
  // The band test matters as much as the image test: workers share the image buffers, and a texel
  // outside this band's rows belongs to another worker.
  if (x < 0 || y < rowBegin || x >= width || y >= rowEnd || y >= height) return;
  // In a clipped triangle the weights refer to the fan piece, not to the triangle whose corner
  // data is interpolated below. With map1 = {0, 0.5, 0} and w1 = 0.4, the weight in the original
  // triangle is 0.2. Both results are computed before either weight is overwritten.
  if (mapped) {
    const float a1 = map1[0] + (map1[1] - map1[0]) * w1 + (map1[2] - map1[0]) * w2;
    const float a2 = map2[0] + (map2[1] - map2[0]) * w1 + (map2[2] - map2[0]) * w2;
    w1 = a1;
    w2 = a2;
  }
  const size_t t = size_t(y) * size_t(width) + size_t(x);
  if (owners) {
    // The owner table covers the band alone, hence the row offset. The claiming pass leaves the
    // highest face index that covers the texel, and the second pass bakes for that face only.
    // Overlapping faces thus give the same image whatever the number of workers, as if the later
    // face had overwritten the earlier one.
    int32_t& owner = owners[size_t(y - rowBegin) * size_t(width) + size_t(x)];
    if (claiming) {
      owner = std::max(owner, face);
      return;
    }
    if (owner != face) return;
  }

  const Vector3D P = Lerp3(position, w1, w2);
  Vector3D N = Lerp3(normal, w1, w2);
  // Interpolated normals get shorter between corners, and CollectAlongRay measures the scan depths
  // along a unit vector.
  N.normalize();
  // Resets the count but keeps the memory, because this list is refilled for each baked texel.
  candidates->NValues = 0;
  octree->CollectAlongRay(P, N, inDepth, outDepth, *candidates);
  Vector3D hit;
  int32_t hitFace = -1;
  float uv[2] = {0, 0};
  if (!painted->FindNearestFaceHit(P, N, hit, hitFace, uv, *candidates)) {
    if (colour) colour[t] = kBakeMissColor;
    if (specular) specular[t] = kBakeMissColor;
    if (tangentNormals) tangentNormals[t] = kBakeMissNormal;
    if (worldNormals) worldNormals[t] = kBakeMissNormal;
    if (displacement) displacement[t] = kLargestFloat;
    return;
  }
  Vector3D Ps, n;
  uint32_t c = 0;
  uint8_t a = 0;
  SampleFace(*painted, hitFace, uv[0], uv[1], &Ps, &n, &c, &a);
  n.normalize();
  // The top byte of c is not opacity: it goes to the specular image below, so the alpha here comes
  // from the separate value a.
  if (colour) colour[t] = uint32_t(a) << 24 | (c & 0xffffffu);
  // Repeats the top byte of c in the three colour channels: 0x40 becomes 0xFF404040.
  if (specular) specular[t] = 0xff000000u | (c >> 24) * 0x010101u;
  if (worldNormals) worldNormals[t] = Pack(n, 255);
  if (tangentNormals) {
    const Vector3D tg = Lerp3(tangent, w1, w2), bt = Lerp3(bitangent, w1, w2);
    // Pack puts its third component in the red byte, so red holds the tangent part, green the
    // bitangent part and blue the part along the normal. The two conventions differ in the sign of
    // green alone.
    const float green = normalConvention == 1 ? Dot(bt, n) : -Dot(bt, n);
    tangentNormals[t] = Pack(Vector3D(Dot(N, n), green, Dot(tg, n)), 255);
  }
  if (displacement) {
    // Without a smooth patch for this face the reference is the low-poly surface point itself.
    const Vector3D E = patchValid && patch ? patch->Evaluate(uv[0], uv[1]) : P * (1.0f / scale);
    // A signed distance along the low-poly normal: positive where the painted surface stands out
    // beyond the reference, negative where it lies below.
    displacement[t] = Dot(N, Ps - E);
  }
}

// Takes the triangle set up by ScanFace through three cases: outside the image it is dropped,
// inside it is scanned directly, and otherwise it is clipped first. One corner that is not finite
// or is out of range drops the whole triangle.
void BakeRastr::RasterizeCurrentTriangle() {
  float lo[2] = {kLargestFloat, kLargestFloat}, hi[2] = {-kLargestFloat, -kLargestFloat};
  for (int k = 0; k < 3; ++k) {
    const float c[2] = {texel[k].x, texel[k].y};
    for (int a = 0; a < 2; ++a) {
      if (!std::isfinite(c[a]) || std::fabs(c[a]) > kRasterLimit) return;
      lo[a] = std::min(lo[a], c[a]);
      hi[a] = std::max(hi[a], c[a]);
    }
  }
  if (hi[0] < 0 || hi[1] < 0 || lo[0] > float(width) || lo[1] > float(height)) return;
  // An overhang of one texel does not justify clipping, since PutTexel rejects texels outside the
  // image.
  if (lo[0] >= -1 && lo[1] >= -1 && hi[0] <= float(width) + 1 && hi[1] <= float(height) + 1) {
    mapped = false;
    RasterizeTriangleRows(texel[0].x, texel[0].y, 0, texel[1].x, texel[1].y, 0, texel[2].x, texel[2].y, 0, rowBegin,
                          rowEnd);
    return;
  }
  // Reaching outside the image (texture coordinates outside [0, 1]): only the part over the image is
  // scanned, as a fan of the clipped polygon whose weights map back into this triangle.
  std::vector<ClipVertex> poly = {{texel[0].x, texel[0].y, 0, 0}, {texel[1].x, texel[1].y, 1, 0},
                                  {texel[2].x, texel[2].y, 0, 1}};
  ClipAgainst(poly, 0, 0.0f, -1.0f);
  ClipAgainst(poly, 0, float(width), 1.0f);
  ClipAgainst(poly, 1, 0.0f, -1.0f);
  ClipAgainst(poly, 1, float(height), 1.0f);
  mapped = true;
  // A triangle cut by four half planes has at most seven corners, so at most five fan pieces
  // follow. Fewer than three remaining corners scan nothing.
  for (size_t i = 2; i < poly.size(); ++i) {
    const ClipVertex& A = poly[0];
    const ClipVertex& B = poly[i - 1];
    const ClipVertex& C = poly[i];
    map1[0] = A.w1, map1[1] = B.w1, map1[2] = C.w1;
    map2[0] = A.w2, map2[1] = B.w2, map2[2] = C.w2;
    RasterizeTriangleRows(A.x, A.y, 0, B.x, B.y, 0, C.x, C.y, 0, rowBegin, rowEnd);
  }
  mapped = false;
}

// ---------------------------------------------------------------------------------------------------------
// Worker

namespace {

// The texel position of a corner: (u W, (1 - v) H).
Vector3D TexelOf(const CornerRecord& corner, int32_t width, int32_t height) {
  // V grows upwards while rows count downwards: in a 1024 x 1024 image, U = 0.5 and V = 0.25 land
  // at (512, 768).
  return Vector3D(corner.U * float(width), (1.0f - corner.V) * float(height), 0.0f);
}

// True when every entry of the face names a corner with a position and a normal of the model.
bool WholeFace(const PolyMesh& low, const int32_t* entries, int32_t n) {
  // ScanFace and GatherBakeBands index corners, positions and normals without further tests, so a
  // face must pass here before it enters a band. A face with no entries passes too, and is dropped
  // later for reaching no row.
  const int32_t nCorners = low.Corners.GetAmount(), nVertices = low.Vertices.GetAmount(),
                nNormals = low.Normals.GetAmount();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t c = entries[i];
    if (c < 0 || c >= nCorners) return false;
    const CornerRecord& cr = low.Corners.Values[c];
    if (cr.PosIndex < 0 || cr.PosIndex >= nVertices || cr.NIndex < 0 || cr.NIndex >= nNormals) return false;
  }
  return true;
}

// Scans face k of the low-poly model into the worker's band: its patch (baking pass only), then the fan of
// its entries in table order.
void ScanFace(BakeRastr& r, const BakeRound& round, int32_t k, bool buildPatch) {
  PolyMesh& low = *round.lowPoly;
  const int32_t n = round.faces->Count(k);
  const int32_t* entries = round.faces->Of(k);
  const Vector3D centre = r.painted->Origin;
  r.face = k;
  r.patchValid = false;
  // Five entries are this code's sign of a quad, whose corners are the first four. For other faces
  // patchValid stays false and PutTexel measures displacement from the flat surface.
  if (buildPatch && n == 5) {
    Vector3D p[4], nn[4];
    for (int i = 0; i < 4; ++i) {
      const CornerRecord& cr = low.Corners[entries[i]];
      p[i] = low.Vertices[cr.PosIndex].Pos - centre;
      nn[i] = low.Normals[cr.NIndex];
    }
    // The last two corners are swapped because the patch wants A, B, C, D as rows and not as a
    // loop. Its points stay unscaled, while r.position below is scaled to match the octree.
    r.patch->Build(p[0], nn[0], p[1], nn[1], p[3], nn[3], p[2], nn[2]);
    r.patchValid = true;
  }
  // Slot 0 keeps the first entry, slot 1 the previous one and slot 2 the current one. Five entries
  // give the triangles (0, 1, 2), (0, 2, 3) and (0, 3, 4).
  for (int32_t i = 0; i < n; ++i) {
    const CornerRecord& cr = low.Corners[entries[i]];
    const CornerFrame frame = low.Corners.FrameOf(entries[i]);
    r.position[2] = (low.Vertices[cr.PosIndex].Pos - centre) * r.scale;
    r.tangent[2] = frame.Tangent;
    r.bitangent[2] = frame.Binormal;
    r.normal[2] = low.Normals[cr.NIndex];
    r.texel[2] = TexelOf(cr, round.width, round.height);
    if (i == 0) {
      r.position[0] = r.position[2];
      r.tangent[0] = r.tangent[2];
      r.bitangent[0] = r.bitangent[2];
      r.normal[0] = r.normal[2];
      r.texel[0] = r.texel[2];
    }
    if (i > 1) r.RasterizeCurrentTriangle();
    r.position[1] = r.position[2];
    r.tangent[1] = r.tangent[2];
    r.bitangent[1] = r.bitangent[2];
    r.normal[1] = r.normal[2];
    r.texel[1] = r.texel[2];
  }
}

// The miss values into the band's rows of every requested image.
void FillBand(const BakeRastr& r) {
  // Covers the rows of this band and no others, so workers can fill the shared images at the same
  // time.
  const size_t first = size_t(r.rowBegin) * size_t(r.width), count = size_t(r.rowEnd - r.rowBegin) * size_t(r.width);
  if (r.colour) FillDwords(r.colour + first, count, kBakeMissColor);
  if (r.specular) FillDwords(r.specular + first, count, kBakeMissColor);
  if (r.tangentNormals) FillDwords(r.tangentNormals + first, count, kBakeMissNormal);
  if (r.worldNormals) FillDwords(r.worldNormals + first, count, kBakeMissNormal);
  if (r.displacement) FillFloats(r.displacement + first, count, kBakeNoDisplacement);
}

// A worker's scratch, kept over the rounds of a bake, and its counters; on cache lines of its own.
struct alignas(64) BakeWorkerState {
  std::atomic<int32_t> progress{0};  // band entries (a face in a band) of the round finished by this worker
  double cpuSeconds = 0;             // processor time of the bands it baked, over all rounds
  DynArray<int32_t> candidates;
  BezierPatch patch;
  std::vector<int32_t> owners;
};

// Band b of the round with the worker's scratch: the miss values, the claims, then the baking pass.
void BakeBand(BakeWorkerState& w, const BakeRound& round, int32_t b) {
  auto cancelled = [&] { return round.cancel && round.cancel->load(std::memory_order_relaxed); };
  // A band given up here adds no progress. That does no harm, because RunPass waits for the task
  // to be done and not for a full count.
  if (cancelled()) return;
  const double cpuStart = platform::GetThreadCpuSeconds();
  // A private copy of the template: the band limits, the current triangle and the scratch pointers
  // belong to this worker, while the image pointers still lead to the shared buffers.
  BakeRastr r = *round.rastr;
  r.candidates = &w.candidates;
  r.patch = &w.patch;
  const BakeBands& bands = *round.bands;
  const bool wantPatch = r.displacement && round.params->SmoothMesh;
  r.rowBegin = b * bands.rows;
  r.rowEnd = std::min(round.height, r.rowBegin + bands.rows);
  FillBand(r);
  // -1 means unclaimed and is below any face index, so the first claim wins over it. The table is
  // reset for each band because the worker reuses it.
  w.owners.assign(size_t(r.rowEnd - r.rowBegin) * size_t(round.width), -1);
  r.owners = w.owners.data();
  const int32_t* first = bands.faces.data() + bands.start[size_t(b)];
  const int32_t* end = bands.faces.data() + bands.start[size_t(b) + 1];
  // All claims of the band must be in place before the first texel is baked, otherwise a lower
  // face could be taken for the owner. Cancelling can leave the band half done; Bake then drops
  // the round.
  for (const bool claiming : {true, false}) {
    r.claiming = claiming;
    for (const int32_t* k = first; k != end && !cancelled(); ++k) ScanFace(r, round, *k, !claiming && wantPatch);
  }
  w.progress.fetch_add(int32_t(end - first), std::memory_order_relaxed);
  w.cpuSeconds += platform::GetThreadCpuSeconds() - cpuStart;
}

}  // namespace

// Gives 8 rows for a height of 512, 16 for 1024, and 32 for 2048 as well as for 4096.
int32_t BakeBandRows(int32_t height) { return std::clamp(height / 64, 4, 32); }

// Sorts the faces of one material into horizontal bands of the image, so that a worker scans just
// the faces that can touch its rows. A face that spans several bands is listed in each of them.
// Band b owns the entries from start[b] up to start[b + 1].
void GatherBakeBands(BakeBands& out, PolyMesh& low, const PolyMesh::FaceCornerLists& faces, int32_t material,
                     int32_t width, int32_t height) {
  out.rows = BakeBandRows(height);
  // Rounds up, so a last band with fewer rows is counted too; BakeBand cuts it off at the image
  // height.
  out.count = height > 0 ? (height + out.rows - 1) / out.rows : 0;
  out.start.assign(size_t(out.count) + 1, 0);
  out.faces.clear();
  // Each face's band range, then a counting sort by band that keeps the face order within a band.
  std::vector<std::pair<int32_t, int32_t>> reach;
  std::vector<int32_t> reached;
  const int32_t F = low.FaceRecords.GetAmount();
  for (int32_t k = 0; k < F; ++k) {
    if (low.FaceRecords[k].Material != uint16_t(material)) continue;
    const int32_t n = faces.Count(k);
    if (!WholeFace(low, faces.Of(k), n)) continue;
    // The rows a scan of the face can reach: those of its corners' texel positions (a corner beyond the
    // rasteriser's range keeps its triangles from being scanned at all), one row more each way for safety.
    float lo = kLargestFloat, hi = -kLargestFloat;
    for (int32_t i = 0; i < n; ++i) {
      const float y = TexelOf(low.Corners[faces.Of(k)[i]], width, height).y;
      if (!std::isfinite(y) || std::fabs(y) > kRasterLimit) continue;
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    }
    // No corner had a usable row, which includes a face without entries.
    if (lo > hi) continue;
    // With 16 rows per band, corners between y = 20.3 and y = 40.9 reach rows 19 to 41, which are
    // bands 1 and 2.
    const int32_t top = std::max(0, int32_t(std::floor(lo)) - 1);
    const int32_t bottom = std::min(height - 1, int32_t(std::floor(hi)) + 1);
    if (top > bottom) continue;
    reach.emplace_back(top / out.rows, bottom / out.rows);
    reached.push_back(k);
    // The counts go one place further on, so that the running sum below turns them into start
    // positions: counts of 2, 0 and 3 become 0, 2, 2, 5.
    for (int32_t b = top / out.rows; b <= bottom / out.rows; ++b) ++out.start[size_t(b) + 1];
  }
  for (int32_t b = 0; b < out.count; ++b) out.start[size_t(b) + 1] += out.start[size_t(b)];
  out.faces.resize(size_t(out.start[size_t(out.count)]));
  // Write positions, one per band, kept apart from start, which must stay unchanged for BakeBand.
  // Faces are placed in ascending order, so each band's list is ascending as well.
  std::vector<int32_t> at(out.start.begin(), out.start.end() - 1);
  for (size_t i = 0; i < reached.size(); ++i)
    for (int32_t b = reach[i].first; b <= reach[i].second; ++b) out.faces[size_t(at[size_t(b)]++)] = reached[i];
}

// ---------------------------------------------------------------------------------------------------------
// Small helpers

void BuildBakeOutputName(std::string& out, const char* name, PolyMesh& lowPoly, int32_t material,
                         int32_t materialCount) {
  // With one material the name is used as given. Otherwise the material's name, or its number when
  // the model has no such entry, goes before the extension: "skin.tga" with the material "Head"
  // becomes "skin_Head.tga".
  if (materialCount == 1) {
    out = name ? name : "";
    return;
  }
  const PathParts parts = SplitPath(name ? name : "");
  std::string materialName;
  if (material >= 0 && material < lowPoly.Materials.GetAmount() && lowPoly.Materials.Values[material])
    materialName = lowPoly.Materials.Values[material]->Name.c_str();
  else
    materialName = std::to_string(material);
  out = parts.drive + parts.dir + parts.name + "_" + materialName + parts.ext;
}

void FillDwords(uint32_t* buffer, size_t count, uint32_t value) { std::fill(buffer, buffer + count, value); }

void FillFloats(float* buffer, size_t count, uint32_t bits) {
  float value;
  // The argument is the bit pattern of a float, not a number to be converted, hence the byte copy.
  std::memcpy(&value, &bits, 4);
  std::fill(buffer, buffer + count, value);
}

// The upper limit equals the number of entries in RoundContext::workers.
int32_t BakeThreadCount() { return std::clamp(platform::GetProcessorCount(), 1, 8); }

// Finds the value that WriteDisplacement maps to the end of its range. Each inner texel
// contributes the smallest magnitude among its eight neighbours that were hit, and the largest
// contribution counts. A single spike of 10 among values of 0.5 is thereby ignored: the result is
// 0.5 * 1.05 = 0.525.
float BakeDisplacementScale(const float* d, int32_t W, int32_t H) {
  float p = 0;
  for (int32_t y = 1; y + 1 < H; ++y)
    for (int32_t x = 1; x + 1 < W; ++x) {
      float smallest = kLargestFloat;
      bool any = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (!dx && !dy) continue;
          const float v = d[size_t(y + dy) * size_t(W) + size_t(x + dx)];
          if (v == kLargestFloat) continue;
          any = true;
          smallest = std::min(smallest, std::fabs(v));
        }
      if (any) p = std::max(p, smallest);
    }
  // An image without hits or without any displacement would otherwise give a divisor of zero.
  if (p == 0) p = 1;
  return p * 1.05f;
}

// ---------------------------------------------------------------------------------------------------------
// Pipeline

namespace {

// The order is fixed by use: these constants index request.names, the want table and the
// per-material names in Bake.
enum MapIndex { kColour, kSpecular, kTangent, kWorld, kDisplacement };

// The low-poly model from the painted model's base polygons; false for an empty one.
bool CopyBasePolygons(PolyMesh& painted, PolyMesh& low, bool originalPositions) {
  int32_t maxFace = -1, maxCorner = -1, maxPosition = -1, maxNormal = -1;
  // Read as the lists are held: the painted model's stay flat when they are.
  painted.PolyCorners.ForEachEntry([&](uint32_t polygon, int32_t corner) {
    if (corner < 0 || corner >= painted.Corners.GetAmount()) return;
    maxFace = std::max(maxFace, int32_t(polygon));
    maxCorner = std::max(maxCorner, corner);
    maxPosition = std::max(maxPosition, painted.Corners[corner].PosIndex);
    maxNormal = std::max(maxNormal, painted.Corners[corner].NIndex);
  });
  // maxPosition is still -1 when no polygon entry named a valid corner.
  if (maxPosition <= 0) return false;
  const int32_t positions = std::min(maxPosition + 1, painted.Vertices.GetAmount());
  // Positions, normals and corners are copied from index 0 without gaps, so the indices stored in
  // the corners stay valid in the new model.
  for (int32_t i = 0; i < positions; ++i) {
    VertexRecord v = painted.Vertices[i];
    // Painted positions are stored relative to Origin, so it is added back here; Bake and ScanFace
    // subtract it again. The original positions are taken as they are.
    v.Pos = originalPositions && i < painted.OrigPositions.GetAmount() ? painted.OrigPositions[i]
                                                                        : painted.Vertices[i].Pos + painted.Origin;
    v.Level = 0;
    v.ScratchFlag = 0;
    low.Vertices.Add(v);
  }
  for (int32_t i = 0; i <= maxNormal && i < painted.Normals.GetAmount(); ++i) low.Normals.Add(painted.Normals[i]);
  for (int32_t i = 0; i <= maxCorner; ++i)
    low.Corners.Add(painted.Corners[i], painted.Corners.FrameOf(i), painted.Corners.OrigOf(i));
  for (int32_t i = 0; i < painted.Materials.GetAmount(); ++i) {
    // An empty slot still produces an entry, without a name, so that the material numbers in the
    // face records keep their meaning.
    auto* m = new OneMaterial;
    if (painted.Materials.Values[i]) m->Name = painted.Materials.Values[i]->Name;
    m->SetParent(&low.Materials);
    low.Materials.Add(m);
  }
  for (int32_t i = 0; i < painted.SubObjects.GetAmount(); ++i) {
    auto* s = new OneSubObject;
    if (painted.SubObjects.Values[i]) s->Name = painted.SubObjects.Values[i]->Name;
    s->SetParent(&low.SubObjects);
    low.SubObjects.Add(s);
  }
  for (int32_t n = 0; n <= maxFace; ++n) {
    // The face record first: adding a face's first corner would otherwise make one of its own.
    FaceRecord r;
    if (n < painted.FaceRecords.GetAmount()) {
      r.Material = painted.FaceRecords[n].Material;
      r.SubObject = painted.FaceRecords[n].SubObject;
    }
    // A face number without corners gets a record as well, which keeps the numbering equal to that
    // of the painted model.
    low.FaceRecords.Add(r);
    ForEachOfKey(painted.PolyCorners, UniKey1(uint32_t(n)), [&](auto& el) {
      if (el.value >= 0 && el.value <= maxCorner) low.AddFaceCorner(n, el.value);
      return true;
    });
    low.AddFaceEdges(n);
  }
  return true;
}

// Subdivides the model until it has roughly 20000 faces or more, smoothing after each pass. A list
// of five entries counts as a quad here, as in ScanFace.
void SmoothLowPoly(PolyMesh& low, bool preservePositions) {
  const int32_t F = low.FaceRecords.GetAmount();
  bool allQuads = true;
  for (int32_t f = 0; f < F; ++f) {
    const int32_t n = low.CountFaceEntries(f);
    if (n != 0 && n != 5) allQuads = false;
  }
  int32_t passes = 0;
  // Each pass is reckoned to multiply the faces by four. With 1000 faces the loop goes 1001, 4004,
  // 16016, 64064 and so gives three passes; from 19999 faces on it gives none.
  for (int64_t faces = int64_t(F) + 1; faces < 20000; faces *= 4) ++passes;
  if (!allQuads && passes == 0) passes = 1;
  low.ComputeVertexNormals();
  int64_t total = 0;
  // Adds up the faces of the passes for the progress display: 1000 faces and three passes make
  // 1000 + 4000 + 16000 = 21000.
  for (int32_t i = 0, q = 1; i < passes; ++i, q *= 4) total += int64_t(F) * q;
  int64_t processed = 0;
  const char* caption = GetLocalText("SMOOTHING_PROGRESS");
  for (int32_t pass = 0; pass < passes; ++pass) {
    std::vector<Vector3D> saved;
    if (preservePositions)
      for (int32_t i = 0; i < low.Vertices.GetAmount(); ++i) saved.push_back(low.Vertices[i].Pos);
    VertexKinds kinds;
    kinds.AddRepeat(0, low.Vertices.GetAmount());
    // The count is taken before the loop, so faces appended during the pass wait for the next one.
    const int32_t faces = low.FaceRecords.GetAmount();
    for (int32_t f = 0; f < faces; ++f) {
      low.SubdivideFace(f, false, kinds);
      if (++processed % 2048 == 0) ShowProgress(int32_t(processed), int32_t(std::min<int64_t>(total, INT32_MAX)), caption);
    }
    low.SmoothSubdivided(kinds);
    // The normals are computed while the smoothed shape is in place, and the vertices from before
    // the pass go back to their positions afterwards. The restoring relies on old vertices keeping
    // their indices.
    if (preservePositions) {
      low.ComputeVertexNormals();
      for (size_t i = 0; i < saved.size() && int32_t(i) < low.Vertices.GetAmount(); ++i)
        low.Vertices[int32_t(i)].Pos = saved[i];
    }
  }
}

// Takes the queued input of the window without dispatching it. True when Esc was pressed; `quit` is set
// (with its exit code) for a quit request.
bool TakeQueuedInput(bool& quit, int& exitCode) {
  bool escape = false;
  MSG msg;
  // Messages taken here are lost to the window, so clicks and keys pressed during a bake have no
  // effect after it.
  while (platform::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      exitCode = int(msg.wParam);
      // A quit request also counts as Esc, which stops the workers. Bake posts the request again
      // later, since it has been removed from the queue here.
      escape = true;
      break;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == WPARAM(VK_ESCAPE)) escape = true;
  }
  return escape;
}

// Lives through all rounds of one bake. The workers keep their scratch memory and processor time
// from round to round, and cancel is not reset once it is set.
struct RoundContext {
  int32_t threads = 1;
  BakeWorkerState workers[8];
  std::atomic<bool> cancel{false};
  bool quit = false;
  int exitCode = 0;
};

// Hands the round's bands to the workers and polls them until all are done. False when the bake was
// cancelled (during this round or before). The progress shown is the faces of the rounds before plus the
// round's share of `roundFaces` as far as its bands are done.
bool RunPass(RoundContext& ctx, const BakeRound& round, int32_t progressBase, int32_t roundFaces,
             int32_t progressTotal) {
  for (int32_t i = 0; i < ctx.threads; ++i) ctx.workers[i].progress.store(0);
  const int64_t entries = int64_t(round.bands->faces.size());
  // Captures the context and the round by reference, so both must outlive the task; the wait at
  // the end sees to that.
  auto work = [&](int32_t worker, int32_t begin, int32_t end) {
    for (int32_t b = begin; b < end; ++b) BakeBand(ctx.workers[worker], round, b);
  };
  platform::ParallelTask task;
  task.Start(round.bands->count, 1, ctx.threads, work);
  const char* caption = GetLocalText("BAKING_PROGRESS");
  // A poll every 300 ms (the first at once, a last one when the workers are done); between polls the end
  // of the pass is looked for in short naps, so a pass does not wait out the rest of an interval.
  DWORD lastPoll = platform::GetTickCount() - kBakePollMilliseconds;
  for (;;) {
    const bool all = task.Done();
    int64_t sum = 0;
    // The counters may lag a little behind the work, which matters for the display alone; the end
    // is decided by task.Done().
    for (int32_t i = 0; i < ctx.threads; ++i) sum += ctx.workers[i].progress.load(std::memory_order_relaxed);
    const DWORD now = platform::GetTickCount();
    // The unsigned difference stays right when the tick count wraps round to zero.
    if (all || now - lastPoll >= kBakePollMilliseconds) {
      lastPoll = now;
      // The loop goes on after a cancel until the workers have noticed the flag, because they
      // still write into buffers the caller owns.
      if (TakeQueuedInput(ctx.quit, ctx.exitCode)) ctx.cancel.store(true);
      // Entries count a face once per band, so they are scaled back to faces: with 100 faces in
      // 250 entries, 125 finished entries show as 50.
      if (!all && progressTotal > 0)
        ShowProgress(progressBase + int32_t(entries > 0 ? sum * roundFaces / entries : 0), progressTotal, caption);
    }
    if (all) break;
    platform::Sleep(2);
  }
  task.Wait();
  return !ctx.cancel.load();
}

// Writes 16-bit greyscale when upperName contains ".TIF", and otherwise an 8-bit grey image by way
// of a temporary texture. Both forms share the scale p and put zero displacement in the middle of
// the range.
bool WriteDisplacement(const std::string& name, const std::string& upperName, const float* d, int32_t W, int32_t H,
                       bool padding) {
  const float p = BakeDisplacementScale(d, W, H);
  const size_t count = size_t(W) * size_t(H);
  if (upperName.find(".TIF") != std::string::npos) {
    TiffImage image;
    if (!image.Create(W, H, 1, 16)) return false;
    auto* px = reinterpret_cast<uint16_t*>(image.GetPixels());
    for (size_t i = 0; i < count; ++i) {
      if (d[i] == kLargestFloat) {
        // The fill call below receives the same number to recognise texels without a hit, so the
        // two must change together.
        px[i] = 1872;
        continue;
      }
      // Zero becomes 32768, p becomes 65535 and -p becomes 1. Values beyond p exist, because the
      // scale ignores spikes, and are clamped.
      const double v = std::trunc(double(d[i]) * 32767.0 / p + 32768.0);
      px[i] = uint16_t(std::clamp(v, 0.0, 65535.0));
    }
    if (padding) FillTextureEdges16(px, W, H, W * 2, 1872, 50, 0x8000);
    return image.Write(name.c_str());
  }
  if (!IRS) return false;
  const int id = IRS->CreateTexture("temp_disp_bake", W, H, 3, 0, 3, false, 0, false);
  if (id < 0) return false;
  int pitch = 0;
  auto* bits = static_cast<uint8_t*>(IRS->LockTexture(id, &pitch, 0));
  // A pitch shorter than a row would make the loop below write past it. From here on each way out
  // deletes the texture, after unlocking it if it was locked.
  if (!bits || pitch < W * 4) {
    if (bits) IRS->UnlockTexture(id, 0);
    IRS->DeleteTexture(id);
    return false;
  }
  for (int32_t y = 0; y < H; ++y) {
    // Rows are addressed by the pitch in bytes, which may be larger than W * 4.
    auto* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * size_t(pitch));
    for (int32_t x = 0; x < W; ++x) {
      const float v = d[size_t(y) * size_t(W) + size_t(x)];
      if (v == kLargestFloat) {
        row[x] = 0xff000080u;
        continue;
      }
      // Zero becomes grey 128, p becomes 255 and -p becomes 1; the multiplication repeats the grey
      // in three channels.
      const uint32_t g = uint32_t(std::clamp(std::trunc(double(v) * 127.0 / p + 128.0), 0.0, 255.0));
      row[x] = 0xff000000u | g * 0x010101u;
    }
  }
  FillTextureEdges(reinterpret_cast<uint32_t*>(bits), W, H, pitch, 0xff000080u, 3, 0xff000080u);
  IRS->UnlockTexture(id, 0);
  const bool saved = IRS->SaveTexture(id, name.c_str());
  IRS->DeleteTexture(id);
  return saved;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Prepares the low-poly model and the octree on the calling thread, then runs one round per
// material number and writes its images before the next round reuses the buffers. A model with no
// faces returns the report with its initial outcome.
BakeReport Bake(const BakeRequest& request) {
  BakeReport report;
  const BakeParams& params = *request.params;
  PolyMesh& painted = GetPolyMesh();
  auto low = std::make_unique<PolyMesh>();

  // 1. The low-poly model.
  if (request.mesh) {
    bool missing = false;
    low->ImportMaterials(*request.mesh, "none", &missing);
  } else if (!CopyBasePolygons(painted, *low, params.UseOriginalPositions)) {
    return report;
  }
  if (low->FaceRecords.GetAmount() == 0) return report;

  // 2. Smoothing.
  if (params.SmoothMesh) SmoothLowPoly(*low, params.PreservePositionsWhileSmoothing);

  // 3. Preparation.
  low->ComputeVertexNormals();
  PolyMesh::FaceCornerLists lowFaces;
  low->GatherFaceCorners(lowFaces, low->FaceRecords.GetAmount());
  {
    std::vector<std::vector<int32_t>> loops(size_t(low->FaceRecords.GetAmount()));
    for (int32_t f = 0; f < low->FaceRecords.GetAmount(); ++f)
      loops[size_t(f)].assign(lowFaces.Of(f), lowFaces.Of(f) + lowFaces.Count(f));
    ComputeTangentFrames(*low, loops, false);
  }
  const int32_t W = params.Width(), H = params.Height();
  uint16_t smallest = 38528, largest = 0;
  for (int32_t f = 0; f < low->FaceRecords.GetAmount(); ++f) {
    smallest = std::min(smallest, low->FaceRecords[f].Material);
    largest = std::max(largest, low->FaceRecords[f].Material);
  }
  if (smallest > largest) return report;
  // The entries follow MapIndex. Specular is also baked when a normal map is to carry it in its
  // alpha; without a name of its own it is then not saved.
  const bool want[5] = {!request.names[kColour].empty(),
                        !request.names[kSpecular].empty() || params.StoreSpecularToTSNM || params.StoreSpecularToWSNM,
                        !request.names[kTangent].empty(), !request.names[kWorld].empty(),
                        !request.names[kDisplacement].empty()};
  BakeBuffers buffers;
  buffers.width = W;
  buffers.height = H;
  const size_t count = size_t(W) * size_t(H);
  if (want[kColour]) buffers.colour.resize(count);
  if (want[kSpecular]) buffers.specular.resize(count);
  if (want[kTangent]) buffers.tangentNormals.resize(count);
  if (want[kWorld]) buffers.worldNormals.resize(count);
  if (want[kDisplacement]) buffers.displacement.resize(count);

  // 4. Spatial index over the painted faces, in scaled space.
  const float scale = painted.ViewScale;
  // Starts inside out, so the first Extend sets both corners.
  AABoundBox box(kLargestFloat, kLargestFloat, kLargestFloat, -kLargestFloat, -kLargestFloat, -kLargestFloat);
  for (int32_t i = 0; i < painted.Vertices.GetAmount(); ++i) box.Extend(painted.Vertices[i].Pos * scale);
  // Brings the low-poly vertices into the origin-relative, scaled space of the painted ones.
  // Including them makes the grid cover the surface the scans start from, not just the painted
  // faces.
  for (int32_t i = 0; i < low->Vertices.GetAmount(); ++i) box.Extend((low->Vertices[i].Pos - painted.Origin) * scale);
  BakeOctree octree;
  octree.Create(box, 128);
  {
    PolyMesh::FaceCornerLists paintedFaces;
    const int32_t PF = painted.FaceRecords.GetAmount();
    painted.GatherFaceCorners(paintedFaces, PF);
    const char* caption = GetLocalText("OCTREE_PROGRESS");
    for (int32_t f = 0; f < PF; ++f) {
      AABoundBox faceBox(kLargestFloat, kLargestFloat, kLargestFloat, -kLargestFloat, -kLargestFloat, -kLargestFloat);
      bool any = false;
      for (int32_t i = 0; i < paintedFaces.Count(f); ++i) {
        const int32_t c = paintedFaces.Of(f)[i];
        if (c < 0 || c >= painted.Corners.GetAmount()) continue;
        const int32_t p = painted.Corners[c].PosIndex;
        if (p < 0 || p >= painted.Vertices.GetAmount()) continue;
        faceBox.Extend(painted.Vertices[p].Pos * scale);
        any = true;
      }
      // A face without a valid corner still has its inside-out box, which must not reach the
      // index.
      if (any) octree.InsertFace(faceBox, f);
      if (f % 4096 == 0) ShowProgress(f, PF, caption);
    }
  }

  // 5. Rounds.
  BakeRastr templ;
  templ.width = W;
  templ.height = H;
  templ.inDepth = params.InScanDepth;
  templ.outDepth = params.OutScanDepth;
  templ.colour = want[kColour] ? buffers.colour.data() : nullptr;
  templ.specular = want[kSpecular] ? buffers.specular.data() : nullptr;
  templ.tangentNormals = want[kTangent] ? buffers.tangentNormals.data() : nullptr;
  templ.worldNormals = want[kWorld] ? buffers.worldNormals.data() : nullptr;
  templ.displacement = want[kDisplacement] ? buffers.displacement.data() : nullptr;
  templ.octree = &octree;
  templ.painted = &painted;
  // PutTexel divides by this value to return to unscaled units.
  templ.scale = scale != 0 ? scale : 1.0f;
  templ.normalConvention = AppOptions::NMAP_EXPORT_TYPE;

  auto ctx = std::make_unique<RoundContext>();
  // A requested number is held to the eight worker states available; zero or less chooses by
  // processor count.
  ctx->threads = request.threads > 0 ? std::clamp(request.threads, 1, 8) : BakeThreadCount();
  report.threads = ctx->threads;
  const int32_t lowFaceCount = low->FaceRecords.GetAmount();
  // Spans the whole range of numbers: materials 2 and 4 give three rounds, the one for number 3
  // included, and names with a material suffix.
  const int32_t materialCount = int32_t(largest) - int32_t(smallest) + 1;
  int32_t D = 0;
  // The edge-fill answer is shared with other code, so both values are put back after the loop,
  // also when a cancel leaves it early.
  const bool keptReuse = ReuseEdgeFillAnswer, keptAnswer = EdgeFillAnswer;
  report.outcome = BakeOutcome::Baked;
  BakeBands bands;
  BakeRound round;
  round.lowPoly = low.get();
  round.params = &params;
  round.rastr = &templ;
  round.width = W;
  round.height = H;
  round.faces = &lowFaces;
  round.cancel = &ctx->cancel;
  round.bands = &bands;
  for (int32_t m = smallest; m <= largest; ++m) {
    // The workers fill the images with the miss values, band by band.
    GatherBakeBands(bands, *low, lowFaces, m, W, H);
    round.material = m;
    int32_t roundFaces = 0;
    for (int32_t f = 0; f < lowFaceCount; ++f) roundFaces += low->FaceRecords[f].Material == uint16_t(m);
    const auto passStart = std::chrono::steady_clock::now();
    const bool baked = RunPass(*ctx, round, D, roundFaces, lowFaceCount);
    report.passSeconds += SecondsSince(passStart);
    // The cancelled material is neither reported to onRound nor written, while files from earlier
    // rounds remain.
    if (!baked) {
      report.outcome = BakeOutcome::Cancelled;
      break;
    }
    D += roundFaces;
    // The receiver sees the images as baked, before padding and before specular is merged into the
    // normal maps.
    if (request.onRound) request.onRound(request.context, m, buffers);
    ++report.rounds;
    if (!request.writeFiles) continue;

    // 8. The outputs of material m; the padding question is answered in advance with fill.
    ReuseEdgeFillAnswer = true;
    EdgeFillAnswer = true;
    std::string names[5];
    for (int k = 0; k < 5; ++k)
      if (!request.names[k].empty())
        BuildBakeOutputName(names[k], request.names[k].c_str(), *low, m, materialCount);
    auto save = [&](int k, const uint32_t* pixels) {
      // An empty name means the image was not asked for as a file, so it counts neither as written
      // nor as failed.
      if (names[k].empty()) return;
      if (SaveArgbImage(names[k].c_str(), pixels, W, H))
        report.written.push_back(names[k]);
      else
        report.failed.push_back(names[k]);
    };
    if (want[kColour]) {
      if (params.CreatePadding) FillTextureEdges(buffers.colour.data(), W, H, W * 4, kBakeMissColor, 64, 0xff808080u);
      save(kColour, buffers.colour.data());
    }
    // Must come before the normal maps, which take their alpha from this buffer after it has been
    // padded.
    if (want[kSpecular]) {
      if (params.CreatePadding)
        FillTextureEdges(buffers.specular.data(), W, H, W * 4, kBakeMissColor, 64, 0xff000000u);
      save(kSpecular, buffers.specular.data());
    }
    auto normals = [&](int k, BakeImage<uint32_t>& map, bool withSpecular) {
      // Padding goes first because it is given kBakeMissNormal to look for, and the merge below
      // replaces the alpha of those texels.
      if (params.CreatePadding) FillTextureEdges(map.data(), W, H, W * 4, kBakeMissNormal, 64, kBakeMissNormal);
      // Any channel of the grey specular value will do, so the lowest is taken: normal 0xFFFF8080
      // with specular 0xFF404040 becomes 0x40FF8080.
      if (withSpecular && want[kSpecular])
        for (size_t t = 0; t < count; ++t) map[t] = (map[t] & 0x00ffffffu) | (buffers.specular[t] & 0xffu) << 24;
      save(k, map.data());
    };
    if (want[kWorld]) normals(kWorld, buffers.worldNormals, params.StoreSpecularToWSNM);
    if (want[kTangent]) normals(kTangent, buffers.tangentNormals, params.StoreSpecularToTSNM);
    if (want[kDisplacement] && !names[kDisplacement].empty()) {
      std::string upper = params.DisplcementMap.c_str();
      // The cast matters for characters beyond ASCII: toupper is undefined for a negative char.
      for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      if (WriteDisplacement(names[kDisplacement], upper, buffers.displacement.data(), W, H, params.CreatePadding))
        report.written.push_back(names[kDisplacement]);
      else
        report.failed.push_back(names[kDisplacement]);
    }
    ReuseEdgeFillAnswer = false;
  }
  ReuseEdgeFillAnswer = keptReuse;
  EdgeFillAnswer = keptAnswer;
  // Hands back the quit request that TakeQueuedInput removed, so the application's message loop
  // still ends with the right exit code.
  if (ctx->quit) platform::PostQuitMessage(ctx->exitCode);
  for (int32_t i = 0; i < ctx->threads; ++i) report.workerCpuSeconds.push_back(ctx->workers[i].cpuSeconds);
  return report;
}

}  // namespace

// Adds the total time, also for a bake that ended early. It includes preparation and file output,
// whereas passSeconds counts the worker passes alone.
BakeReport RunTextureBake(const BakeRequest& request) {
  const auto start = std::chrono::steady_clock::now();
  BakeReport report = Bake(request);
  report.seconds = SecondsSince(start);
  return report;
}
