// PixStorage streams and the layered PSD exchange with an external image editor (see PixStorage.h).
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "app_options/OptionsShell.h"
#include "engine_base/kLog.h"
#include "imagefiles/psd_Image.h"
#include "model/PixStorage.h"
#include "model/PolyMesh.h"

namespace {
// Moves stored texels out of and into the storage, as a binary stream of whole tiles or as a
// layered PSD of one rectangle. Save and Load carry the view scale so that heights can be adapted
// to the present model. ExportPsd packs heights into 8 bits using HeightRange, which it derives
// from the rectangle; ImportPsd derives the range again from the texels still stored and compares
// codes, so it has to run while those texels are unchanged. Both PSD paths use TileAt, which does
// not rasterise, so the tiles must have been filled beforehand.
constexpr int32_t kTileTexelBytes = 1024 * int32_t(sizeof(StoredTexel));
// Two key words plus 1024 x 28 bytes of texels: 28680 bytes per tile.
constexpr int32_t kTileBytes = 8 + kTileTexelBytes;
// Tile keys are texel coordinates shifted by 5: a u32 coordinate gives at most this.
constexpr uint32_t kMaxTileKey = 0xFFFFFFFFu >> 5;

// The low byte of trunc(v); values beyond the 32-bit range (or not numbers) are held at its ends.
uint8_t LowByte(float v) {
  // Negated so that a value that is not a number gives 0; the bounds keep the integer cast
  // defined. Only the low byte survives, so 256 gives 0 and callers should pass 0 to 255.
  if (!(v > -2147483648.0f)) return 0;
  if (!(v < 2147483647.0f)) return 0xFF;
  return uint8_t(uint32_t(int32_t(std::trunc(v))));
}

// Heights from -range / 2 to range / 2 map to 0 to 255, and zero height to 127 (127.5 truncated).
// The range must not be 0.
uint8_t HeightCode(float height, float range) { return LowByte((height / range + 0.5f) * 255.0f); }
}  // namespace

void PixStorage::Save(BinStream& out) {
  uint32_t n = 0;
  decltype(Tiles)::Cursor c;
  Tiles.FindAll(c);
  // The count precedes the tiles in the stream, so this pass must use the same block test as the
  // writing pass below.
  while (PixTile** t = Tiles.Next(c))
    if ((*t)->Block) ++n;
  out.WriteDWORD(n);
  const float scale = TheModel().ViewScale;
  out.Write(&scale, 4);
  Tiles.FindAll(c);
  for (int32_t i; (i = Tiles.NextIndex(c)) >= 0;) {
    auto* el = Tiles.GetElement(i);
    if (!el || !el->value->Block) continue;
    out.WriteDWORD(el->key.k1);
    out.WriteDWORD(el->key.k2);
    out.Write(el->value->Block, kTileTexelBytes);
  }
}

bool PixStorage::Load(BinStream& in, std::string* error) {
  Clear();
  // Clears again, since tiles read before the damage was found are already in the table.
  auto fail = [&](const char* why) {
    Clear();
    Logger::Warning("Stored texels: %s; the storage is left empty", why);
    if (error) *error = why;
    return false;
  };
  const int64_t available = int64_t(in.Size()) - in.GetReadPos();
  if (available < 8) return fail("the stream is shorter than its header");
  uint8_t head[8];
  if (in.Read(head, 8) != 8) return fail("the stream is shorter than its header");
  uint32_t n;
  float saved;
  std::memcpy(&n, head, 4);
  std::memcpy(&saved, head + 4, 4);
  // Checked in 64 bits before any tile is allocated, so a huge count cannot overflow the product
  // or start a long read. Bytes after the last tile are allowed.
  if (int64_t(n) * kTileBytes > available - 8) return fail("the tile count exceeds the stream");
  const float present = TheModel().ViewScale;
  // Keeps height times ViewScale constant: saved at scale 2 and loaded at 4, a height of 10
  // becomes 5. Depth is left as stored.
  float ratio = saved / present;
  // A scale that is zero or not a number on either side gives no ratio: heights stay as stored.
  if (!std::isfinite(ratio) || ratio == 0.0f) ratio = 1.0f;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t key[8];
    if (in.Read(key, 8) != 8) return fail("a tile is cut short");
    uint32_t col, row;
    std::memcpy(&col, key, 4);
    std::memcpy(&row, key + 4, 4);
    if (col > kMaxTileKey || row > kMaxTileKey) return fail("a tile key lies outside the texel range");
    // The smart pointer frees the block if the read falls short; ownership passes to the tile only
    // at release.
    auto block = std::make_unique<StoredTexel[]>(1024);
    if (in.Read(block.get(), kTileTexelBytes) != kTileTexelBytes) return fail("a tile is cut short");
    for (int k = 0; k < 1024; ++k) block[size_t(k)].Height *= ratio;
    PixTile* t = FindTile(col, row);
    if (!t) {
      t = new PixTile;
      t->Reset();
      Tiles.Add(UniKey2<>(col, row), t);
    }
    delete[] t->Block;  // a repeated key: the later tile wins
    t->Block = block.release();
    // Makes FetchTexel return the loaded texels instead of rasterising the tile from the model
    // first.
    t->Filled = true;
  }
  return true;
}

bool PixStorage::ExportPsd(const char* file, float x, float y, float w, float h) {
  const int32_t X0 = int32_t(std::trunc(x)), Y0 = int32_t(std::trunc(y));
  const int32_t W = int32_t(std::trunc(w)), H = int32_t(std::trunc(h));
  if (W <= 0 || H <= 0) {
    Logger::Warning("PixStorage::ExportPsd(): the rectangle %d x %d is empty", W, H);
    return false;
  }
  psd_Image image;
  image.width = W;
  image.height = H;
  image.channels = 3;
  image.depth = 8;
  const size_t pixels = size_t(W) * size_t(H);
  std::vector<uint8_t> specular(pixels * 3), height(pixels * 3), color(pixels * 4);
  // The first pass finds the height extremes, because the range has to be known before any height
  // can be coded in the second.
  float hi = -1.0e20f, lo = 1.0e20f;
  for (int32_t i = 0; i < H; ++i)
    for (int32_t j = 0; j < W; ++j) {
      const StoredTexel* t = TileAt(uint32_t(X0 + j), uint32_t(Y0 + i));
      const size_t p = size_t(i) * size_t(W) + size_t(j);
      specular[3 * p] = specular[3 * p + 1] = specular[3 * p + 2] = LowByte(t->Color[3]);
      hi = std::fmax(hi, t->Height);
      lo = std::fmin(lo, t->Height);
    }
  image.AddLayerFromChannels(specular.data(), 3, "Specular");
  // Twice the largest magnitude keeps every height within half the range of zero. Heights from
  // -0.25 to 0.5 give range 1 and codes 63 to 255. A flat rectangle would give 0, hence the
  // fallback below.
  HeightRange = 2.0f * std::fmax(std::fabs(hi), std::fabs(lo));
  if (HeightRange == 0.0f) HeightRange = 2.0f;
  for (int32_t i = 0; i < H; ++i)
    for (int32_t j = 0; j < W; ++j) {
      const StoredTexel* t = TileAt(uint32_t(X0 + j), uint32_t(Y0 + i));
      const size_t p = size_t(i) * size_t(W) + size_t(j);
      height[3 * p] = height[3 * p + 1] = height[3 * p + 2] = HeightCode(t->Height, HeightRange);
      color[4 * p] = LowByte(t->Color[2]);
      color[4 * p + 1] = LowByte(t->Color[1]);
      color[4 * p + 2] = LowByte(t->Color[0]);
      color[4 * p + 3] = LowByte(t->Weight * 255.0f);
    }
  image.AddLayerFromChannels(height.data(), 3, "HeightMap");
  image.AddLayerFromChannels(color.data(), 4, "Color");
  if (!image.Write(file)) {
    Logger::Warning("PixStorage::ExportPsd(): Can't write file \"%s\".", file);
    return false;
  }
  return true;
}

Rct PixStorage::ImportPsd(const char* file, float x, float y, float w, float h) {
  Rct given;
  given.Set(x, y, w, h);
  psd_Image image;
  // A refused file returns before anything is changed: tiles and HeightRange stay as they were.
  if (!image.Read(file) || image.channels != 3 || image.depth != 8 || image.width <= 0 || image.height <= 0) {
    GetOptionsShell().ShowModalDialog("INCORRECT_PSD", "READING_PSD", {"Ok"}, 0, nullptr);
    return given;
  }
  const int32_t W = image.width, H = image.height;
  // An image of another size no longer matches the stored texels one to one, so they are discarded
  // and TileAt supplies reset ones.
  if (w != float(W) || h != float(H)) Clear();
  const int32_t X0 = int32_t(std::trunc(x)), Y0 = int32_t(std::trunc(y));
  float hi = -1.0e20f, lo = 1.0e20f;
  for (int32_t i = 0; i < H; ++i)
    for (int32_t j = 0; j < W; ++j) {
      const StoredTexel* t = TileAt(uint32_t(X0 + j), uint32_t(Y0 + i));
      hi = std::fmax(hi, t->Height);
      lo = std::fmin(lo, t->Height);
    }
  HeightRange = 2.0f * std::fmax(std::fabs(hi), std::fabs(lo));
  // After a Clear, or on a flat surface, no height gives a scale, so the range is taken from the
  // model's view scale.
  if (HeightRange == 0.0f) HeightRange = 4.0f / TheModel().ViewScale;
  auto each = [&](const char* name, int wanted, auto&& fn) {
    int count = 0;
    std::unique_ptr<uint8_t[]> buf(image.FindLayerChannels(count, name));
    // A layer that is missing or has another channel count is skipped silently, and its fields
    // keep their values.
    if (!buf || count != wanted) return;
    for (int32_t i = 0; i < H; ++i)
      for (int32_t j = 0; j < W; ++j)
        fn(*TileAt(uint32_t(X0 + j), uint32_t(Y0 + i)), buf.get() + (size_t(i) * size_t(W) + size_t(j)) * size_t(wanted));
  };
  each("HeightMap", 3, [&](StoredTexel& t, const uint8_t* px) {
    const uint8_t g = px[1];
    // Only pixels whose code changed are decoded, since 8 bits would coarsen untouched heights.
    // With range 1, height 0.25 has code 191 and stays 0.25; decoding it would give about 0.251.
    // An edit to 200 gives about 0.286.
    if (HeightCode(t.Height, HeightRange) != g) t.Height = float(int32_t(g) - 127) * HeightRange / 255.0f;
  });
  each("Specular", 3, [&](StoredTexel& t, const uint8_t* px) { t.Color[3] = float(px[1]); });
  each("Color", 4, [&](StoredTexel& t, const uint8_t* px) {
    t.Color[0] = float(px[0]);
    t.Color[1] = float(px[1]);
    t.Color[2] = float(px[2]);
    t.Weight = float(px[3]) / 255.0f;
  });
  Rct r;
  // The size answered is that of the image, which may differ from the one asked for.
  r.Set(x, y, float(W), float(H));
  return r;
}
