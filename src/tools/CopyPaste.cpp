// The copy-and-paste tool; see CopyPaste.h.
#include "tools/CopyPaste.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app_services/TexImage.h"
#include "engine_base/kLog.h"
#include "layers/ColorPicker.h"
#include "model/LayerDisplacements.h"
#include "model/ModelRecords.h"
#include "model/PolyMesh.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImage.h"
#include "tool_framework/PenMirror.h"
#include "tool_framework/PenShapes.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Dib.h"
#include "platform/win/KeyState.h"
#include "platform/win/Path.h"
#include "tools/LayerConnectors.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/StandardPenSettings.h"
#include "tool_framework/StoredToolData.h"

// Carries a patch of the current layer between the model, an in-memory clip, the Windows clipboard
// and a clip file. Copying collects the pen region, rasterises its faces into a square clip seen
// along the pen axes, and puts a picture of one channel on the clipboard. Pasting first merges a
// fitting clipboard picture into the clip, then samples the clip at each texel under the pen and
// blends colour, specular and relief into the layer. The globals here hold the clip's side, its
// picture kind and its place on the model. They must stay in step with the texel array the tool
// owns, whose length is the square of ClipSize.
int32_t ClipSize = 512;
// Which channel the clipboard picture stands for: 1 colour, 0 relief, 3 specular, the same numbers
// as the PenChannels indices. Paste decodes the picture by it.
int32_t ClipImageKind = 1;
// The depth in model units that a full-scale grey of the relief picture stands for, used to turn
// grey back into depth.
float ClipDepthScale = 1.0f;
// True once Paste has built the clip from a foreign picture. Ctrl+C clears it, after which a
// picture of the clip's size is taken as an edited version of the copy.
bool ClipFromClipboard = false;
bool CopyMakesPen = false;
bool PasteMirrored = false;
// The pen's place and frame at the last copy, kept so that a paste with the cursor off the model
// can go back to the same spot. The origin includes ViewScale, unlike the vertex positions.
Vector3D ClipOrigin;
Vector3D ClipAxisX, ClipAxisY, ClipNormal;
// Zero until a region has been rendered, and PasteClipIntoRegion takes zero to mean there is no
// place to go back to.
float ClipPenRadius = 0;
bool (*RectTransformPasteFromClipboard)() = nullptr;

namespace {

PolyMesh& Model() { return GetPolyMesh(); }

float Dot(const Vector3D& a, const Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool KeyDown(int vk) { return (platform::GetKeyState(vk) & 0x8000) != 0; }

// The largest distance in the pen's tangent plane from c to a vertex of the pen region (model units).
float RegionExtent(PolyMesh& m, const Vector3D& c, const Vector3D& X, const Vector3D& Y) {
  // Stays 0 for an empty region or one whose vertices all project onto c. Both callers stop on
  // that, since they divide by the result.
  float R = 0;
  for (int32_t i = 0; i < RegionVertices.GetAmount(); ++i) {
    const int32_t v = RegionVertices.Values[i];
    if (v < 0 || v >= m.Vertices.GetAmount()) continue;
    const Vector3D d = m.Vertices[v].Pos - c;
    const float a = Dot(d, X), b = Dot(d, Y);
    R = std::max(R, std::sqrt(a * a + b * b));
  }
  return R;
}

// Blend of four neighbours, with fx and fy in 0..1. For 0, 10, 20, 30 at fx = fy = 0.5 it gives 0
// + 5 + 10 + 0 = 15.
template <class T>
T Bilinear(T q00, T q10, T q01, T q11, float fx, float fy) {
  return q00 + (q10 - q00) * fx + (q01 - q00) * fy + (q00 + q11 - q10 - q01) * (fx * fy);
}

Vector4D Bilinear4(const Vector4D& q00, const Vector4D& q10, const Vector4D& q01, const Vector4D& q11, float fx, float fy) {
  return Vector4D(Bilinear(q00.x, q10.x, q01.x, q11.x, fx, fy), Bilinear(q00.y, q10.y, q01.y, q11.y, fx, fy),
                  Bilinear(q00.z, q10.z, q01.z, q11.z, fx, fy), Bilinear(q00.w, q10.w, q01.w, q11.w, fx, fy));
}

// The current-layer texel of a resolved grid sample, and its displacement; null (the displacement not set)
// when the sample is missing.
LayerTexel* TexelOf(PolyMesh& m, const SampleRef& r, const Vector3D** displacement) {
  // A reference carries its own face, which may differ from the one being drawn, so the bounds
  // below are those of the referenced face's grid.
  if (!r.Sample || r.Sample == &DefaultSample) return nullptr;
  if (r.Face < 0 || r.Face >= m.FaceRecords.GetAmount()) return nullptr;
  const FaceRecord& fr = m.FaceRecords[r.Face];
  if (r.X < 0 || r.Y < 0 || r.X >= fr.GridW || r.Y >= fr.GridH) return nullptr;
  FaceLayerRef* L = m.GetFaceCurrentLayerData(r.Face, true);
  if (!L || !L->Texels) return nullptr;
  *displacement = &DisplacementAt(fr, *L, r.Y * fr.GridW + r.X);
  return &L->Texels[r.Y * fr.GridW + r.X];
}

// The relief grey of a clip texel with M the largest |depth|.
uint32_t ReliefGrey(float depth, float M) {
  // Zero depth maps to 128, M to 255 and -M to 1. With M = 2 a depth of 1 gives 191.5, cut to 191,
  // which Paste reads back as 63 * 2 / 127 = 0.99.
  const int g = int(depth / M * 127.0f + 128.0f);
  return uint32_t(std::clamp(g, 0, 255));
}

// "zData<n>.mclp" of the pens folder on view, n the first free in 0..9999; false when every name is
// taken (an existing pen file is never overwritten).
bool FreePenFileName(std::string& out) {
  const std::string folder = PenFolder.CurrentFolderPath();
  char name[32];
  for (int n = 0; n <= 9999; ++n) {
    std::snprintf(name, sizeof name, "zData%06d.mclp", n);
    const std::string path = folder + name;
    // A name counts as free when the file cannot be opened for reading.
    std::FILE* f = std::fopen(platform::ResolvePath(path).c_str(), "rb");
    if (!f) {
      out = path;
      return true;
    }
    std::fclose(f);
  }
  return false;
}

// The patch as a new image pen, appended to the pen list.
void MakePenFromClip(const ClipTexel* clip, int32_t size) {
  // The name is settled before anything is allocated, and the pen joins the list only after its
  // file is written, so each early return drops the half-made pen and leaves the list unchanged.
  std::string path;
  if (!FreePenFileName(path)) {
    Logger::Warning("No pen made of the copied patch: every zData name of the pens folder is taken");
    return;
  }
  auto pen = std::make_unique<PatternPen>();
  pen->Init();
  if (!pen->Image.Allocate(size, size)) return;
  const float scale = Model().ViewScale;
  // A pen's height is relative to the pen radius; without a radius there is no relief to keep.
  const float toHeight = PenCurRadius > 0 ? scale / PenCurRadius : 0.0f;
  for (int32_t i = 0; i < size * size; ++i) {
    const ClipTexel& c = clip[i];
    PenTexel& t = pen->Image.Texels[i];
    // The layer weight becomes the pen's opacity byte, and the colour's own high byte, which holds
    // specular, moves to the separate Specular field. The weight has to lie in 0..1 to fit the
    // byte.
    t.Color = uint32_t(int(c.Weight * 255.0f)) << 24 | (c.Color & 0xFFFFFFu);
    t.Height = c.Depth * toHeight;
    t.Specular = float(c.Color >> 24) / 255.0f;
    t.EraseMask = 0;
  }
  if (!pen->Image.SaveMclp(path.c_str())) {
    Logger::Warning("The pen file %s could not be written", path.c_str());
    return;
  }
  // The list receives the raw pointer, so the unique_ptr must let go of the pen here.
  PenList.Add(pen.release());
}

// Reads `path` whole; false when it cannot be opened.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
  FileReadBinStream in(path);
  if (!in.IsOpened()) return false;
  const int32_t n = in.Size();
  // An empty file succeeds with no bytes and is left for the parser to refuse. A short read fails.
  bytes.assign(size_t(n > 0 ? n : 0), 0);
  if (n > 0 && in.Read(bytes.data(), n) != n) return false;
  return true;
}

// Assembles the value byte by byte, low byte first, so the result depends on neither the machine's
// byte order nor the alignment of p.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
float GetFloat(const uint8_t* p) {
  const uint32_t bits = Get32(p);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}
void PutFloat(BinStream& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  out.WriteDWORD(bits);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The clip file

void WriteClipFile(BinStream& out, const ClipFileData& data) {
  // The header is four 32-bit values (tag, copy radius, depth scale, side), followed by 12 bytes
  // per texel. A side of 128 gives 16 + 128 * 128 * 12 = 196624 bytes. Texels must hold Size *
  // Size entries, because the reader derives the count from the side alone.
  out.WriteDWORD(kClipFileTag);
  PutFloat(out, data.CopyPenRadius);
  PutFloat(out, data.DepthScale);
  out.WriteDWORD(uint32_t(data.Size));
  for (const ClipTexel& t : data.Texels) {
    out.WriteDWORD(t.Color);
    PutFloat(out, t.Weight);
    PutFloat(out, t.Depth);
  }
}

// Parses into a local value and moves it out only at the very end, so a refused file leaves `data`
// as it was. `error` may be null.
bool ReadClipFile(const uint8_t* bytes, size_t size, ClipFileData& data, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!bytes || size < 16) return fail("clip file too short for its header");
  if (Get32(bytes) != kClipFileTag) return fail("not a clip file (tag)");
  ClipFileData read;
  read.CopyPenRadius = GetFloat(bytes + 4);
  read.DepthScale = GetFloat(bytes + 8);
  const uint32_t n = Get32(bytes + 12);
  if (n == 0 || n > uint32_t(kMaxClipSide)) return fail("clip side out of range");
  // The side is already bounded and the product is taken in 64 bits, so it cannot wrap. The check
  // precedes the resize, so a wrong side never causes a large allocation. Extra bytes after the
  // texels are accepted.
  if (uint64_t(size) - 16 < uint64_t(n) * n * 12) return fail("clip file shorter than its side says");
  if (!std::isfinite(read.CopyPenRadius) || !std::isfinite(read.DepthScale))
    return fail("clip file holds a value that is not a number");
  read.Size = int32_t(n);
  read.Texels.resize(size_t(n) * n);
  const uint8_t* p = bytes + 16;
  for (ClipTexel& t : read.Texels) {
    t.Color = Get32(p);
    t.Weight = GetFloat(p + 4);
    t.Depth = GetFloat(p + 8);
    // One NaN or infinity would spread through the bilinear blend into the layer, so each texel is
    // checked.
    if (!std::isfinite(t.Weight) || !std::isfinite(t.Depth)) return fail("clip file holds a value that is not a number");
    p += 12;
  }
  data = std::move(read);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// The clipboard

void CopyImageToClipboard(const uint32_t* pixels, int32_t width, int32_t height) {
  // A failure is only logged: the clip in memory does not depend on the clipboard and can still be
  // pasted.
  const std::vector<uint8_t> dib = platform::MakeDib32(pixels, width, height);
  if (dib.empty() || !platform::SetClipboardDib(dib.data(), dib.size()))
    Logger::Warning("The copied patch could not be put on the clipboard");
}

// Returns a new[] array that the caller must delete[], or null. When the clipboard cannot be read
// at all, width and height keep their incoming values; on later failures before decoding ends they
// are 0.
uint32_t* ReadClipboardImage(int32_t& width, int32_t& height) {
  std::vector<uint8_t> dib;
  const int got = platform::GetClipboardDib(dib);
  if (got < 0) return nullptr;
  width = height = 0;
  if (got == 0) return nullptr;
  platform::DibInfo info;
  if (!platform::ReadDibHeader(dib.data(), dib.size(), info)) return nullptr;
  // Only uncompressed 24-bit pictures are taken. For anything else Paste gets null and goes on
  // with the clip it already has.
  if (info.bitCount != 24 || info.compression != platform::BI_RGB) return nullptr;
  std::vector<uint32_t> pixels;
  if (!platform::DecodeDib(dib.data(), dib.size(), info, pixels)) return nullptr;
  auto* out = new (std::nothrow) uint32_t[pixels.size()];
  if (!out) return nullptr;
  std::copy(pixels.begin(), pixels.end(), out);
  width = info.width;
  height = info.height;
  return out;
}

// True when Ctrl+V should go to the rectangle transform tool: the picture differs in size from the
// clip, or that tool is already the current one. It looks only at the header and decodes no
// pixels.
bool ClipboardWantsRectTransform() {
  std::vector<uint8_t> dib;
  if (platform::GetClipboardDib(dib) <= 0) return false;
  platform::DibInfo info;
  if (!platform::ReadDibHeader(dib.data(), dib.size(), info)) return false;
  if (info.compression != platform::BI_RGB && info.compression != platform::BI_BITFIELDS) return false;
  if (info.width != ClipSize || info.height != ClipSize) return true;
  return std::strcmp(GetCurrentTool()->Name.c_str(), "RectTransformTool") == 0;
}

// ---------------------------------------------------------------------------------------------------------
// Rendering the region into a clip

void RenderImg::Render(int x, int y, float /*z*/, float w1, float w2) {
  if (x < 0 || y < 0 || x >= Width || y >= Height || !Texels) return;
  PolyMesh& m = Model();
  // A face quad is drawn as two triangles. The second starts at the opposite corner, (1,1), so its
  // weights count backwards and are turned round to give the same face coordinates u, v.
  const float u = Triangle == 0 ? w1 : 1.0f - w1;
  const float v = Triangle == 0 ? w2 : 1.0f - w2;
  // Samples sit at cell centres, hence the half-cell shift. With GridWidth 8 and u = 0.5, gx is
  // 3.5, an even mix of columns 3 and 4. Near an edge ix can be -1 or ix + 1 can equal GridWidth,
  // which GetCellSamples has to resolve.
  const float gx = float(GridWidth) * u - 0.5f, gy = float(GridHeight) * v - 0.5f;
  const int32_t ix = int32_t(std::floor(gx)), iy = int32_t(std::floor(gy));
  const float fx = gx - float(ix), fy = gy - float(iy);
  SampleRef s[4];
  LayerTexel* t[4];
  const Vector3D* displacements[4];
  for (int k = 0; k < 4; ++k) {
    s[k] = m.GetCellSamples(Face, ix + (k & 1), iy + (k >> 1));
    t[k] = TexelOf(m, s[k], &displacements[k]);
    // One missing neighbour drops the whole pixel, which then keeps the value it was allocated
    // with.
    if (!t[k]) return;
  }
  Vector4D c[4];
  for (int k = 0; k < 4; ++k) c[k] = ColorToVector4D(t[k]->Color);
  const uint32_t color = Vector4DToColor(Bilinear4(c[0], c[1], c[2], c[3], fx, fy));
  const size_t at = size_t(y) * size_t(Width) + size_t(x);
  if (Colors) Colors[at] = color;
  ClipTexel& out = Texels[at];
  out.Color = color;
  const float weight = Bilinear(t[0]->Weight, t[1]->Weight, t[2]->Weight, t[3]->Weight, fx, fy);
  const float freeze =
      Bilinear(FreezeOfRef(m, s[0]), FreezeOfRef(m, s[1]), FreezeOfRef(m, s[2]), FreezeOfRef(m, s[3]), fx, fy);
  // Frozen texels are copied with proportionally less weight, and fully frozen ones with none, so
  // pasting leaves the colour under them alone.
  out.Weight = weight * (1.0f - freeze);
  float d[4];
  // Relief is reduced to its signed height along the base normal. This lets a paste raise it again
  // along the normals of a differently oriented surface.
  for (int k = 0; k < 4; ++k) d[k] = Dot(*displacements[k], BaseNormalOfRef(m, s[k]));
  out.Depth = Bilinear(d[0], d[1], d[2], d[3], fx, fy);
}

int32_t ClipSideForSamples(int64_t samples, int32_t minSide) {
  // Aims at about two pixels per sample in each direction, capped at 512, then doubles the minimum
  // side until it reaches that. With 10000 samples and a minimum of 128 the aim is 200 and the
  // side becomes 256. A minimum already above the aim is returned unchanged.
  const int32_t s = int32_t(std::min<double>(2.0 * std::sqrt(double(samples > 0 ? samples : 0)), 512.0));
  int32_t size = minSide < 1 ? 1 : minSide;
  while (size < s) size *= 2;
  return size;
}

// Needs the pen region to be collected already. `size` brings in the smallest side and takes out
// the side used; it can change even when null is returned. The caller owns the returned array and
// must delete[] it.
ClipTexel* RenderRegionToClip(int32_t& size) {
  PolyMesh& m = Model();
  Vector3D X, N, Y;
  GetPenFrame(X, N, Y, false);
  ClipOrigin = m.CursorPoint;
  ClipAxisX = X;
  ClipAxisY = Y;
  ClipNormal = N;
  ClipPenRadius = PenCurRadius;
  const float scale = m.ViewScale != 0 ? m.ViewScale : 1.0f;
  // The cursor point includes ViewScale while vertex positions do not, so it is brought to model
  // units before the two are subtracted.
  const Vector3D c = m.CursorPoint * (1.0f / scale);

  const float R = RegionExtent(m, c, X, Y);
  if (!(R > 0)) return nullptr;
  int64_t samples = 0;
  for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
    const int32_t f = RegionFaces.Values[i];
    if (f >= 0 && f < m.FaceRecords.GetAmount())
      samples += int64_t(m.FaceRecords[f].GridW) * m.FaceRecords[f].GridH;
  }
  if (size < 1) size = 1;
  size = ClipSideForSamples(samples, size);
  const float k = float(size) / R;  // pixels per model unit

  const size_t count = size_t(size) * size_t(size);
  std::unique_ptr<uint32_t[]> colors(new (std::nothrow) uint32_t[count]());
  ClipTexel* clip = new (std::nothrow) ClipTexel[count]();
  if (!colors || !clip) {
    delete[] clip;
    Logger::Warning("Not enough memory for a clip of %d x %d", size, size);
    return nullptr;
  }

  RenderImg r;
  r.Colors = colors.get();
  r.Texels = clip;
  r.Width = r.Height = size;
  for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
    const int32_t f = RegionFaces.Values[i];
    if (f < 0 || f >= m.FaceRecords.GetAmount()) continue;
    const FaceRecord& fr = m.FaceRecords[f];
    if (!fr.Samples || fr.GridW <= 0 || fr.GridH <= 0) continue;
    r.GridWidth = fr.GridW;
    r.GridHeight = fr.GridH;
    r.Face = f;
    m.GetFaceCurrentLayerData(f, true);
    float px[4], py[4];
    bool corners = true;
    for (int j = 0; j < 4 && corners; ++j) {
      const int32_t corner = m.FaceEntry(f, j);
      if (corner < 0 || corner >= m.Corners.GetAmount()) {
        corners = false;
        break;
      }
      const Vector3D d = m.Vertices[m.Corners[corner].PosIndex].Pos - c;
      // Maps -R..R onto 0..size with the cursor in the middle. For size 256 and R = 2, k is 128:
      // an offset of 0 lands at 128 and an offset of 2 at 256.
      px[j] = (k * Dot(d, X) + float(size)) * 0.5f;
      py[j] = (k * Dot(d, Y) + float(size)) * 0.5f;
    }
    if (!corners) continue;
    r.Triangle = 0;
    r.RasterizeTriangle(px[0], py[0], 0, px[1], py[1], 0, px[3], py[3], 0);
    r.Triangle = 1;
    r.RasterizeTriangle(px[2], py[2], 0, px[3], py[3], 0, px[1], py[1], 0);
  }

  // The clipboard picture (plain memory: nothing else reads it).
  std::unique_ptr<uint32_t[]> image(new (std::nothrow) uint32_t[count]);
  // The clip is complete by now, so running out of memory here costs only the clipboard picture
  // and the pen, not the copy.
  if (!image) {
    Logger::Warning("Not enough memory for the clipboard picture of the clip");
    return clip;
  }
  // One picture holds one channel, chosen in the order colour, relief, specular. Making a pen
  // forces the relief picture when colour is off, and puts relief in the alpha byte when colour is
  // on.
  const bool C = PenChannels[1], D = PenChannels[0], S = PenChannels[3], P = CopyMakesPen;
  ClipImageKind = 1;
  float M = 0;
  for (size_t i = 0; i < count; ++i) M = std::max(M, std::fabs(clip[i].Depth));
  // A flat patch has no largest depth. Dividing by 1 instead of 0 gives an even grey of 128.
  if (M == 0) M = 1.0f;
  if (C) {
    std::copy(colors.get(), colors.get() + count, image.get());
    if (P)
      for (size_t i = 0; i < count; ++i) image[i] = (image[i] & 0xFFFFFFu) | ReliefGrey(clip[i].Depth, M) << 24;
  } else if (D || P) {
    ClipDepthScale = M;
    ClipImageKind = 0;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t g = ReliefGrey(clip[i].Depth, M);
      image[i] = 0xFF000000u | g << 16 | g << 8 | g;
    }
  } else if (S) {
    ClipImageKind = 3;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t g = clip[i].Color >> 24;
      image[i] = 0xFF000000u | g << 16 | g << 8 | g;
    }
  } else {
    std::copy(colors.get(), colors.get() + count, image.get());
  }
  CopyImageToClipboard(image.get(), size, size);

  if (P) MakePenFromClip(clip, size);
  return clip;
}

// ---------------------------------------------------------------------------------------------------------
// Pasting a clip into the layer

void PasteClipIntoRegion(int32_t size, const ClipTexel* clip, bool newClip, float depthFactor) {
  // Bilinear reading needs two pixels in each direction, so a side of 1 cannot be pasted.
  if (!clip || size < 2) return;
  PolyMesh& m = Model();
  // With Num Lock off the pen's shape scales both colour and relief. With it on, the shape applies
  // only to the colour of a clip just made from a clipboard picture.
  const bool shapeAll = platform::GetKeyState(VK_NUMLOCK) == 0;
  bool skipDepth = false;
  Vector3D X, N, Y;
  // With the cursor off the model the clip goes back to where it was copied, using the saved frame
  // and radius.
  if (!m.CursorHit) {
    if (ClipPenRadius == 0) return;
    X = ClipAxisX, Y = ClipAxisY, N = ClipNormal;
    m.CursorHit = true;
    m.CursorPoint = ClipOrigin;
    // Three pen points at the copy's place collapse the stroke onto it.
    for (int i = 0; i < 3; ++i) UpdatePenHit(&m, ClipPenRadius);
    // The relief is added to what is there, so putting a copied patch back on its own place would
    // double it. A clip fresh from the clipboard has no such original and keeps its relief.
    skipDepth = !newClip;
  } else {
    GetPenFrame(X, N, Y, false);
  }
  // Reversing X alone mirrors the clip left to right. It must come before R and the pixel
  // coordinates are derived from the axes.
  if (PasteMirrored) X = X * -1.0f;
  Vector3D normal;
  PenNormal = CollectPenRegion(normal);
  const float scale = m.ViewScale != 0 ? m.ViewScale : 1.0f;
  const Vector3D c = m.CursorPoint * (1.0f / scale);
  const float limit = PenCurRadius / scale;
  const float R = RegionExtent(m, c, X, Y);
  if (!(R > 0)) return;
  // The same mapping as in the copy, but with the extent of the region under the pen now, so the
  // patch stretches to the current pen size.
  const float k = float(size) / R;
  const bool colorOn = PenChannels[1], reliefOn = PenChannels[0], specOn = PenChannels[3];

  for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
    const int32_t f = RegionFaces.Values[i];
    if (f < 0 || f >= m.FaceRecords.GetAmount()) continue;
    m.TouchFaceLayer(f);
    FaceRecord& fr = m.FaceRecords[f];
    FaceLayerRef* L = m.GetFaceCurrentLayerData(f, true);
    if (!fr.Samples || !L || !L->Texels) continue;
    for (int32_t gy = 0; gy < fr.GridH; ++gy)
      for (int32_t gx = 0; gx < fr.GridW; ++gx) {
        const SurfaceSample& sample = fr.Samples[gy * fr.GridW + gx];
        LayerTexel& t = L->Texels[gy * fr.GridW + gx];
        const Vector3D d = sample.Pos - c;
        // The clip is square but the pen is round: texels farther from the cursor than the pen
        // radius are left alone.
        if (!(d.norm() < limit)) continue;
        const float px = (Dot(d, X) * k + float(size)) * 0.5f, py = (Dot(d, Y) * k + float(size)) * 0.5f;
        const float fpx = std::floor(px), fpy = std::floor(py);
        // Keeps ix + 1 and iy + 1 inside the clip. For size 128, ix runs from 1 to 126. Being
        // written as a negated test, it also rejects a NaN coordinate.
        if (!(fpx > 0 && fpx < float(size - 1) && fpy > 0 && fpy < float(size - 1))) continue;
        const int32_t ix = int32_t(fpx), iy = int32_t(fpy);
        const float fx = px - fpx, fy = py - fpy;
        const ClipTexel& q00 = clip[iy * size + ix];
        const ClipTexel& q10 = clip[iy * size + ix + 1];
        const ClipTexel& q01 = clip[(iy + 1) * size + ix];
        const ClipTexel& q11 = clip[(iy + 1) * size + ix + 1];
        const float weight = Bilinear(q00.Weight, q10.Weight, q01.Weight, q11.Weight, fx, fy);
        const float depth = Bilinear(q00.Depth, q10.Depth, q01.Depth, q11.Depth, fx, fy) * depthFactor;
        // The pen shape is read in coordinates from -1 to 1: px = 0 gives -1 and px = size gives
        // 1.
        const float h = CurrentPen ? CurrentPen->GetHeight(2.0f * px / float(size) - 1.0f, 2.0f * py / float(size) - 1.0f)
                                   : 1.0f;
        if (weight > 0 && (colorOn || specOn)) {
          const float a = (newClip || shapeAll) ? weight * h : weight;
          const uint32_t old = t.Color;
          const Vector4D from = ColorToVector4D(q00.Color), to = ColorToVector4D(old);
          // With a = 0.25, a clip value of 200 over an old value of 100 gives 50 + 75 = 125.
          auto mix = [a](float p, float q) { return std::clamp(p * a + q * (1.0f - a), 0.0f, 255.0f); };
          uint32_t color = Vector4DToColor(Vector4D(mix(from.x, to.x), mix(from.y, to.y), mix(from.z, to.z), mix(from.w, to.w)));
          // A channel switched off in the pen keeps its old bits: the low three bytes are colour,
          // the high byte specular.
          if (!colorOn) color = (color & 0xFF000000u) | (old & 0xFFFFFFu);
          if (!specOn) color = (color & 0xFFFFFFu) | (old & 0xFF000000u);
          t.Color = color;
          // Pasting can raise the layer's coverage but never lowers it.
          t.Weight = std::max(t.Weight, a);
        }
        if (reliefOn && !skipDepth)
          DisplacementToWrite(fr, *L, gy * fr.GridW + gx) += BaseNormalAt(fr, sample) * (shapeAll ? depth * h : depth);
      }
    m.MarkFaceDirty(f);
  }
}

// ---------------------------------------------------------------------------------------------------------
// The tool

CopyPaste CopyPaste::Instance;

CopyPaste::CopyPaste() {
  RegisterTool(&Instance, "CopyPaste");
  Active = false;
  ClipSize = 512;
}

CopyPaste::~CopyPaste() { SetClip(nullptr); }

// Takes ownership of an array made with new[] and frees the previous one. Passing the current
// pointer does nothing, as it would otherwise free the memory being kept. Callers must set
// ClipSize to match.
void CopyPaste::SetClip(ClipTexel* clip) {
  if (clip == Clip) return;
  delete[] Clip;
  Clip = clip;
}

void CopyPaste::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterDelimiterRow(this, &Separator, "D");
  RegisterStoreRestoreMembers(this, "STORE_CLIP", "RESTORE_CLIP", "Clip");
}

ToolIcon CopyPaste::GetIcon() {
  ToolIcon icon;
  icon.Index = 52;
  return icon;
}

void CopyPaste::BuildParamsPanel(BaseWidget* /*panel*/) {
  if (CreateToolPanel) CreateToolPanel("COPY_PASTE_TOOL", this);
}

void CopyPaste::RunCommand(int index) {
  PolyMesh& m = Model();
  // The exports need a loaded model; without faces the command does nothing.
  if (m.FaceRecords.GetAmount() < 1) return;
  if (index == 0)
    ExportCurrentLayerToEditor(m.CurrentLayerID);
  else if (index == 1)
    ExportAllLayersToEditor();
  else if (index == 2)
    ExportProjectionToEditor();
}

const char* CopyPaste::GetCommandNameKey(int index) {
  static const char* const keys[3] = {"EDIT_CURR_LAYER", "EDIT_ALL_LAYERS", "EDIT_PROJECTION"};
  return index >= 0 && index < 3 ? keys[index] : "";
}

const char* CopyPaste::GetCommandHintKey(int index) {
  static const char* const keys[3] = {"EDIT_CURR_LAYER_HINT", "EDIT_ALL_LAYERS_HINT", "EDIT_PROJECTION_HINT"};
  return index >= 0 && index < 3 ? keys[index] : "";
}

// Ctrl+P exports all layers and Ctrl+Shift+P the projection. The other indices have no key and
// leave the outputs untouched.
bool CopyPaste::GetCommandHotKey(int index, int& key, bool& shift, bool& ctrl, bool& alt) {
  if (index != 1 && index != 2) return false;
  key = 'P';
  ctrl = true;
  shift = index == 2;
  alt = false;
  return true;
}

void CopyPaste::GetDataNames(_str& name, _str& extension) {
  name = "Clip";
  extension = "clip";
}

void CopyPaste::SaveData(const char* path) {
  FileWriteBinStream out(path);
  if (!out.IsOpened()) return;
  ClipFileData data;
  data.CopyPenRadius = CopyPenRadius;
  data.DepthScale = ClipDepthScale;
  data.Size = Clip ? ClipSize : 0;
  // Depths are stored multiplied by the view scale, and LoadData divides by the scale of the model
  // it loads into. A depth of 0.02 at scale 50 is stored as 1 and becomes 0.01 in a model of scale
  // 100.
  const float scale = Model().ViewScale;
  if (Clip) {
    data.Texels.assign(Clip, Clip + size_t(ClipSize) * size_t(ClipSize));
    for (ClipTexel& t : data.Texels) t.Depth *= scale;
  }
  WriteClipFile(out, data);
  if (!out.Close()) Logger::Warning("Clip file %s could not be written", path ? path : "");
}

bool CopyPaste::LoadData(const char* path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  ClipFileData data;
  std::string error;
  if (!ReadClipFile(bytes.data(), bytes.size(), data, &error)) {
    Logger::Warning("Clip file %s refused: %s", path ? path : "", error.c_str());
    return false;
  }
  const size_t count = data.Texels.size();
  ClipTexel* clip = new (std::nothrow) ClipTexel[count];
  if (!clip) return false;
  const float scale = Model().ViewScale;
  const float toModel = scale != 0 ? 1.0f / scale : 1.0f;
  for (size_t i = 0; i < count; ++i) {
    clip[i] = data.Texels[i];
    clip[i].Depth *= toModel;
  }
  // The old clip is replaced only once the file has been accepted and the memory obtained, so a
  // failed load keeps the previous clip. The side, radius and depth scale change together with it.
  SetClip(clip);
  ClipSize = data.Size;
  CopyPenRadius = data.CopyPenRadius;
  ClipDepthScale = data.DepthScale;
  return true;
}

// Shift with C also makes a pen, and Shift with V pastes mirrored. True means the key was used up,
// even when nothing was copied or pasted.
bool CopyPaste::OnHotKey(int key) {
  if (AltHeld) return false;
  key &= 0xFF;
  if (!KeyDown(VK_CONTROL)) return false;
  if (key == 'C') {
    CopyMakesPen = KeyDown(VK_SHIFT);
    ClipFromClipboard = false;
    Copy();
    return true;
  }
  if (key != 'V') return false;
  if (ClipboardWantsRectTransform()) {
    // The rectangle transform tool places pictures of any size; without it such a picture is not pasted.
    if (RectTransformPasteFromClipboard && FindToolByName("RectTransformTool")) {
      SelectToolByName("RectTransformTool");
      RectTransformPasteFromClipboard();
    } else {
      Logger::Warning("The clipboard picture is not the clip's size and no tool places it");
    }
    return true;
  }
  PasteMirrored = KeyDown(VK_SHIFT);
  PolyMesh& m = Model();
  UpdatePenHit(&m, PenRadius);
  Paste();
  // The whole paste runs again for each mirror copy, reading the clipboard anew. A clip that came
  // from the clipboard is therefore rebuilt and counts as new in each copy too.
  if (SymmetryMask != 0) {
    int32_t copies[7];
    ForEachMirrorCopy(copies, MirrorCopyIndices(SymmetryMask, copies), [&] {
      Vector3D normal;
      PenNormal = CollectPenRegion(normal);
      Paste();
    });
  }
  return true;
}

// The hit must be updated before the region is collected, and the region before it is rendered, as
// each step reads the result of the one before.
void CopyPaste::Copy() {
  if (!PenHitRecord) return;
  PolyMesh& m = Model();
  UpdatePenHit(&m, PenRadius);
  Vector3D normal;
  PenNormal = CollectPenRegion(normal);
  ClipSize = 128;
  // The old clip is released before the new one is made, so a failed copy leaves no clip and a
  // later paste of it does nothing.
  SetClip(nullptr);
  CopyPenRadius = PenRadius;
  int32_t size = ClipSize;
  ClipTexel* clip = RenderRegionToClip(size);
  if (clip) ClipSize = size;
  SetClip(clip);
}

void CopyPaste::Paste() {
  int32_t w = 0, h = 0;
  std::unique_ptr<uint32_t[]> img(ReadClipboardImage(w, h));
  bool newClip = false;
  if (img && w > 0 && h > 0) {
    const int32_t s = std::min(w, h);
    // A picture as large as a copied clip is taken as that copy after editing: only its channel is
    // overwritten, and weights and the other channels survive. Otherwise a new clip starts as
    // opaque mid-grey with full weight and no relief.
    if (!(s == ClipSize && !ClipFromClipboard && Clip)) {
      ClipFromClipboard = true;
      const size_t count = size_t(s) * size_t(s);
      ClipTexel* clip = new (std::nothrow) ClipTexel[count];
      if (!clip) return;
      for (size_t i = 0; i < count; ++i) clip[i] = ClipTexel{0xFF808080u, 1.0f, 0.0f};
      SetClip(clip);
      ClipSize = s;
      newClip = true;
      const float scale = Model().ViewScale != 0 ? Model().ViewScale : 1.0f;
      if (PenChannels[1]) {
        ClipImageKind = 1;
      } else if (PenChannels[0]) {
        ClipImageKind = 0;
        ClipDepthScale = 2.0f * PenCurRadius * PenDepth / scale;
      } else if (PenChannels[3]) {
        ClipImageKind = 3;
      } else {
        ClipImageKind = 1;
      }
    }
    if (w == ClipSize && h == ClipSize && Clip) {
      for (int32_t j = 0; j < h; ++j) {
        const uint32_t* row = img.get() + size_t(j) * size_t(w);
        // Rows are turned upside down on the way in: picture row 0 goes to the last row of the
        // clip.
        ClipTexel* out = Clip + size_t(ClipSize - 1 - j) * size_t(ClipSize);
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t p = row[x];
          ClipTexel& t = out[x];
          // Relief and specular pictures are grey, so one component is enough. For relief it
          // undoes ReliefGrey: 128 gives depth 0 and 255 gives ClipDepthScale.
          const uint32_t green = (p >> 8) & 0xFF;
          if (ClipImageKind == 1)
            t.Color = (t.Color & 0xFF000000u) | (p & 0xFFFFFFu);
          else if (ClipImageKind == 0)
            t.Depth = (float(green) - 128.0f) * ClipDepthScale / 127.0f;
          else if (ClipImageKind == 3)
            t.Color = (t.Color & 0xFFFFFFu) | green << 24;
        }
      }
    }
  }
  img.reset();
  if (!Clip) return;
  // A clip made from the clipboard before any copy or load has no radius of its own: its relief is kept.
  const float factor = CopyPenRadius != 0 ? PenRadius / CopyPenRadius : 1.0f;
  // Relief grows with the pen like the footprint does: a clip copied at radius 20 and pasted at 40
  // has its depths doubled.
  PasteClipIntoRegion(ClipSize, Clip, newClip, factor);
  PolyMesh& m = Model();
  for (int32_t i = 0; i < RegionVertices.GetAmount(); ++i) {
    const int32_t v = RegionVertices.Values[i];
    if (v >= 0 && v < m.Vertices.GetAmount()) m.Vertices[v].ScratchFlag = 1;
  }
  FinishRegionApplication();
}

namespace {
// Adapts ReadClipboardImage to the colour picker's reader and allows null size pointers. The
// incoming sizes are passed through because a clipboard that cannot be read leaves them unchanged.
// The caller owns the pixels.
uint32_t* PickerClipboardImage(int* width, int* height) {
  int32_t w = width ? *width : 0, h = height ? *height : 0;
  uint32_t* pixels = ReadClipboardImage(w, h);
  if (width) *width = w;
  if (height) *height = h;
  return pixels;
}
}  // namespace

// Connects the colour picker through a function pointer, so the picker needs no direct call into
// this tool.
void InstallCopyPaste() { PickerClipboardReader = &PickerClipboardImage; }
