// Layered PSD reading and writing; the file layout and what is refused are described in psd_Image.h.
//
// The reader follows the stored lengths but checks each one against the bytes left in the file before it
// reads, skips or allocates, and builds the layers aside: only a file read whole adds its layers and header
// values to the image. Decoded sizes are bounded by what the stored bytes can expand to (raw: one sample per
// byte; PackBits: at most 128 samples per byte; the Deflate codes, kept zero here, at most 1032 per byte)
// and every rectangle side by the format's limit of 30000 pixels, so a small hostile file cannot ask for a
// huge buffer.
#include "imagefiles/psd_Image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "comms/LwoNode.h"
#include "ClassEngine/BinStream.h"
#include "engine_base/kLog.h"

using comms::SwapBytes16;
using comms::SwapBytes32;

namespace {

constexpr int32_t kMaxSide = 30000;  // the format's largest width and height
constexpr int64_t kPackBitsExpansion = 128;
constexpr int64_t kDeflateExpansion = 1032;
// The smallest layer record: bounds, channel count, blend fields, extra length, mask and ranges lengths,
// a name of one length byte and three zeros.
constexpr int64_t kMinLayerRecord = 16 + 2 + 12 + 4 + 8 + 4;

const char kBlendKeys[3][5] = {"norm", "mul ", "over"};

// ---- Writing: big-endian fields gathered in memory ----
class BigEndianBytes {
 public:
  void U8(uint32_t v) { bytes_.push_back(uint8_t(v)); }
  void U16(uint32_t v) { Put(SwapBytes16(uint16_t(v)), 2); }
  void U32(uint32_t v) { Put(SwapBytes32(v), 4); }
  void Text4(const char* four) { bytes_.insert(bytes_.end(), four, four + 4); }
  void Bytes(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  // Hands the bytes gathered so far to the stream and starts again.
  void FlushTo(BinStream& out) {
    if (!bytes_.empty()) out.Write(bytes_.data(), int32_t(bytes_.size()));
    bytes_.clear();
  }

 private:
  // The swapped value's bytes as they lie in memory (the machine is little-endian).
  template <class T>
  void Put(T swapped, size_t n) {
    uint8_t b[4];
    std::memcpy(b, &swapped, n);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  std::vector<uint8_t> bytes_;
};

// A name's bytes in the file: the length byte, the (at most 255) bytes, zeros up to a multiple of 4.
int64_t NameBytes(const psd_Layer& layer) {
  const int64_t k = std::min<int64_t>(int64_t(std::strlen(layer.name.c_str())), 255);
  return (k + 4) & ~int64_t(3);
}

int64_t Area(const psd_Layer& layer) { return int64_t(layer.right - layer.left) * (layer.bottom - layer.top); }

// Writes a buffer in pieces a 32-bit count can name.
void WriteLarge(BinStream& out, const uint8_t* data, int64_t n) {
  for (int64_t done = 0; done < n;) {
    const int32_t piece = int32_t(std::min<int64_t>(n - done, int64_t(1) << 30));
    out.Write(data + done, piece);
    done += piece;
  }
}

// ---- Reading: a bounded view of the file ----
class PsdReader {
 public:
  explicit PsdReader(const char* path) : in_(path) {}
  bool IsOpened() const { return in_.IsOpened(); }
  int64_t Left() const { return int64_t(in_.Size()) - in_.GetReadPos(); }
  int64_t Pos() const { return in_.GetReadPos(); }
  // False (and the reader failed) unless n bytes remain.
  bool Need(int64_t n) {
    if (n < 0 || n > Left()) failed_ = true;
    return !failed_;
  }
  bool Failed() const { return failed_; }

  bool Bytes(void* to, int64_t n) {
    if (!Need(n)) return false;
    uint8_t* p = static_cast<uint8_t*>(to);
    for (int64_t done = 0; done < n;) {
      const int32_t piece = int32_t(std::min<int64_t>(n - done, int64_t(1) << 30));
      if (in_.Read(p + done, piece) != piece) return failed_ = true, false;
      done += piece;
    }
    return true;
  }
  bool Skip(int64_t n) {
    if (!Need(n)) return false;
    if (n > 0) in_.Skip(int32_t(n));
    return true;
  }
  uint32_t U8() {
    uint8_t v = 0;
    Bytes(&v, 1);
    return v;
  }
  uint32_t U16() {
    uint16_t v = 0;
    return Bytes(&v, 2) ? SwapBytes16(v) : 0;
  }
  uint32_t U32() {
    uint32_t v = 0;
    return Bytes(&v, 4) ? SwapBytes32(v) : 0;
  }

 private:
  FileReadBinStream in_;
  bool failed_ = false;
};

void FreeLayerBuffers(psd_Layer* layer) {
  for (int32_t i = 0; i < layer->channelData.NValues; ++i) delete[] layer->channelData.Values[i];
  layer->channelData.Free();
  layer->channelIds.Free();
}

// Layers being read, freed with their buffers unless handed over.
struct StagedLayers {
  std::vector<psd_Layer*> list;
  ~StagedLayers() {
    for (psd_Layer* l : list) {
      FreeLayerBuffers(l);
      delete l;
    }
  }
};

// Samples the stored bytes of a channel can decode to under a compression code.
int64_t MaxDecoded(int64_t stored, int32_t code) {
  return code == 0 ? stored : code == 1 ? stored * kPackBitsExpansion : stored * kDeflateExpansion;
}

}  // namespace

int psd_BlendModeFromKey(const char* key) {
  if (!key) return 0;
  for (int i = 0; i < 3; ++i)
    if (std::memcmp(key, kBlendKeys[i], 4) == 0) return i;
  return 0;
}

const char* psd_BlendKeyFromMode(int mode) { return mode >= 0 && mode < 3 ? kBlendKeys[mode] : kBlendKeys[0]; }

bool psd_DecodeChannel(const uint8_t* stored, int64_t n, uint8_t* out, int32_t w, int32_t h, int32_t code) {
  if (w <= 0 || h <= 0) return true;
  const int64_t area = int64_t(w) * h;
  if (code == 0) {
    if (n < area) return false;
    std::memcpy(out, stored, size_t(area));
    return true;
  }
  if (code != 1) return true;
  if (n < 2 * int64_t(h)) return false;
  int64_t pos = 2 * int64_t(h);
  for (int32_t r = 0; r < h; ++r) {
    const int64_t count = (int64_t(stored[2 * r]) << 8) | stored[2 * r + 1];
    const int64_t rowStart = pos;
    uint8_t* row = out + int64_t(r) * w;
    int64_t x = 0;  // output position in the row; past w the output is dropped
    while (pos - rowStart < count) {
      if (pos >= n) return false;
      const int8_t b = int8_t(stored[pos++]);
      if (b >= 0) {
        const int64_t len = int64_t(b) + 1;
        if (pos + len > n) return false;
        if (x < w) std::memcpy(row + x, stored + pos, size_t(std::min<int64_t>(len, w - x)));
        x += len;
        pos += len;
      } else if (b != -128) {
        const int64_t len = 1 - int64_t(b);
        if (pos >= n) return false;
        const uint8_t v = stored[pos++];
        if (x < w) std::memset(row + x, v, size_t(std::min<int64_t>(len, w - x)));
        x += len;
      }
    }
  }
  return true;
}

psd_Image::~psd_Image() {
  for (int32_t i = 0; i < layers.NValues; ++i)
    if (layers.Values[i]) FreeLayerBuffers(layers.Values[i]);
  layers.DeleteElements();
}

psd_Layer* psd_Image::GetLayer(int index) const {
  return index >= 0 && index < layers.NValues ? layers.Values[index] : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Adding and taking layers

bool psd_Image::AddLayer(const void* samples, int count, int sampleBytes, const int16_t* ids, const char* name) {
  if (!samples || count <= 0 || width <= 0 || height <= 0) return false;
  const int64_t area = int64_t(width) * height;
  std::unique_ptr<psd_Layer> layer(new psd_Layer);
  layer->channelCount = count;
  layer->right = width;
  layer->bottom = height;
  layer->name = name ? name : "";
  bool ok = true;
  for (int c = 0; c < count; ++c) {
    uint8_t* buffer = new (std::nothrow) uint8_t[size_t(area * sampleBytes)];
    if (!buffer) {
      ok = false;
      break;
    }
    layer->channelIds.Add(ids[c]);
    layer->channelData.Add(buffer);
    if (sampleBytes == 1) {
      const uint8_t* from = static_cast<const uint8_t*>(samples) + c;
      for (int64_t i = 0; i < area; ++i) buffer[i] = from[i * count];
    } else {
      const uint16_t* from = static_cast<const uint16_t*>(samples) + c;
      uint16_t* to = reinterpret_cast<uint16_t*>(buffer);
      for (int64_t i = 0; i < area; ++i) to[i] = from[i * count];
    }
  }
  if (!ok) {
    FreeLayerBuffers(layer.get());
    return false;
  }
  layers.Add(layer.release());
  return true;
}

namespace {
// Channel ids of interleaved samples: red, green, blue, the further channels, alpha last.
std::vector<int16_t> InterleavedIds(int count) {
  std::vector<int16_t> ids(size_t(std::max(count, 0)));
  for (int k = 0; k < count; ++k) ids[size_t(k)] = int16_t(count > 3 && k == count - 1 ? -1 : k);
  return ids;
}
}  // namespace

bool psd_Image::AddLayerFromArgb(const uint32_t* argb, const char* name) {
  if (!argb || width <= 0 || height <= 0) return false;
  const int64_t area = int64_t(width) * height;
  std::unique_ptr<uint8_t[]> samples(new (std::nothrow) uint8_t[size_t(area * 4)]);
  if (!samples) return false;
  for (int64_t i = 0; i < area; ++i) {
    const uint32_t c = argb[i];
    samples[i * 4 + 0] = uint8_t(c >> 24);
    samples[i * 4 + 1] = uint8_t(c >> 16);
    samples[i * 4 + 2] = uint8_t(c >> 8);
    samples[i * 4 + 3] = uint8_t(c);
  }
  const int16_t ids[4] = {-1, 0, 1, 2};
  return AddLayer(samples.get(), 4, 1, ids, name);
}

bool psd_Image::AddLayerFromChannels(const uint8_t* samples, int count, const char* name) {
  return AddLayer(samples, count, 1, InterleavedIds(count).data(), name);
}

bool psd_Image::AddLayerFromChannels16(const uint16_t* samples, int count, const char* name) {
  return AddLayer(samples, count, 2, InterleavedIds(count).data(), name);
}

namespace {

// Walks the part of a layer's rectangle inside the image: visit(image pixel index, layer pixel index).
template <class Visit>
void ForEachInsidePixel(const psd_Layer& l, int32_t width, int32_t height, Visit visit) {
  const int64_t lw = int64_t(l.right) - l.left;
  const int32_t x0 = std::max(l.left, 0), x1 = std::min(l.right, width);
  const int32_t y0 = std::max(l.top, 0), y1 = std::min(l.bottom, height);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x)
      visit(int64_t(x) + int64_t(y) * width, int64_t(y - l.top) * lw + (x - l.left));
}

// The layer's channel buffer at a stored position; null when the layer holds none there.
const uint8_t* ChannelAt(const psd_Layer& l, int32_t i) {
  return i >= 0 && i < l.channelCount && i < l.channelData.NValues ? l.channelData.Values[i] : nullptr;
}

const uint8_t* ChannelWithId(const psd_Layer& l, int16_t id) {
  for (int32_t i = 0; i < l.channelCount && i < l.channelIds.NValues; ++i)
    if (l.channelIds.Values[i] == id) return ChannelAt(l, i);
  return nullptr;
}

template <class T>
T* NewZeroed(int64_t n) {
  if (n < 0) return nullptr;
  T* p = new (std::nothrow) T[size_t(n)];
  if (p) std::fill(p, p + n, T(0));
  return p;
}

}  // namespace

uint32_t* psd_Image::GetLayerArgb(int index) const {
  const psd_Layer* l = GetLayer(index);
  if (!l) return nullptr;
  uint32_t* out = NewZeroed<uint32_t>(int64_t(std::max(width, 0)) * std::max(height, 0));
  if (!out) return nullptr;
  const uint8_t *a, *r, *g, *b;
  if (l->channelCount >= 4) {
    // Alpha, red, green, blue: by id when the layer has all four (editors differ in where they put
    // alpha), else the first four in stored order.
    a = ChannelWithId(*l, -1), r = ChannelWithId(*l, 0), g = ChannelWithId(*l, 1), b = ChannelWithId(*l, 2);
    if (!a || !r || !g || !b) a = ChannelAt(*l, 0), r = ChannelAt(*l, 1), g = ChannelAt(*l, 2), b = ChannelAt(*l, 3);
  } else {
    // A layer saved opaque has no transparency channel: it reads as opaque, not as empty.
    a = nullptr, r = ChannelWithId(*l, 0), g = ChannelWithId(*l, 1), b = ChannelWithId(*l, 2);
  }
  ForEachInsidePixel(*l, width, height, [&](int64_t to, int64_t from) {
    const uint32_t av = a ? a[from] : 255u, rv = r ? r[from] : 0u, gv = g ? g[from] : 0u, bv = b ? b[from] : 0u;
    out[to] = (av << 24) | (rv << 16) | (gv << 8) | bv;
  });
  return out;
}

uint8_t* psd_Image::GetLayerChannels(int& count, int index) const {
  const psd_Layer* l = GetLayer(index);
  if (!l) return nullptr;
  const int n = std::max(l->channelCount, 0);
  uint8_t* out = NewZeroed<uint8_t>(int64_t(std::max(width, 0)) * std::max(height, 0) * n);
  if (!out) return nullptr;
  count = n;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* channel = ChannelAt(*l, i);
    int slot = i;
    if (n == 4) {
      // Blue, green, red, alpha: the bytes of a little-endian 0xAARRGGBB word, whatever the stored order.
      const int16_t id = i < l->channelIds.NValues ? l->channelIds.Values[i] : 99;
      slot = id == 2 ? 0 : id == 1 ? 1 : id == 0 ? 2 : id == -1 ? 3 : -1;
    }
    if (!channel || slot < 0) continue;
    ForEachInsidePixel(*l, width, height, [&](int64_t to, int64_t from) { out[to * n + slot] = channel[from]; });
  }
  return out;
}

uint8_t* psd_Image::FindLayerChannels(int& count, const char* name) const {
  if (!name) return nullptr;
  for (int32_t i = 0; i < layers.NValues; ++i)
    if (layers.Values[i] && std::strcmp(layers.Values[i]->name.c_str(), name) == 0) return GetLayerChannels(count, i);
  return nullptr;
}

uint16_t* psd_Image::GetLayerChannels16(int& count, int index) const {
  const psd_Layer* l = GetLayer(index);
  if (!l) return nullptr;
  const int n = std::max(l->channelCount, 0);
  uint16_t* out = NewZeroed<uint16_t>(int64_t(std::max(width, 0)) * std::max(height, 0) * n);
  if (!out) return nullptr;
  count = n;
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t* channel = reinterpret_cast<const uint16_t*>(ChannelAt(*l, i));
    if (!channel) continue;
    ForEachInsidePixel(*l, width, height, [&](int64_t to, int64_t from) { out[to * n + i] = channel[from]; });
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Writing

bool psd_Image::Write(const char* path) const {
  if (!path || !*path) return false;
  auto refuse = [&](const char* why) {
    Logger::Warning("PSD file \"%s\" not written: %s", path, why);
    return false;
  };
  if (depth != 8 && depth != 16) return refuse("only 8- and 16-bit samples are written");
  if (width < 0 || height < 0 || channels < 0 || channels > 65535) return refuse("bad image size");
  const int64_t sampleBytes = depth / 8;

  // Every length first: the layer section from the layer count to the four zero bytes and the pad byte.
  int64_t section = 2;
  for (int32_t i = 0; i < layers.NValues; ++i) {
    const psd_Layer* l = layers.Values[i];
    if (!l) return refuse("an empty layer slot");
    if (l->right < l->left || l->bottom < l->top) return refuse("reversed layer bounds");
    if (l->channelCount < 0 || l->channelCount > 65535 || l->channelIds.NValues < l->channelCount ||
        l->channelData.NValues < l->channelCount)
      return refuse("a layer does not hold its channels");
    const int64_t channelBytes = Area(*l) * sampleBytes;
    if (channelBytes + 2 > int64_t(UINT32_MAX)) return refuse("a layer is too large");
    for (int32_t c = 0; c < l->channelCount; ++c)
      if (channelBytes > 0 && !l->channelData.Values[c]) return refuse("a layer does not hold its channels");
    const int64_t extra = 8 + NameBytes(*l) + (l->locked ? 16 : 0);
    section += 16 + 2 + 6 * int64_t(l->channelCount) + 12 + 4 + extra;
    section += l->channelCount * (2 + channelBytes);
  }
  section += 4;
  const bool pad = (section & 1) != 0;  // the section's length stays even
  if (pad) ++section;
  if (section + 4 > int64_t(UINT32_MAX)) return refuse("the layers are too large");

  FileWriteBinStream out(path);
  if (!out.IsOpened()) return refuse("the file cannot be created");
  BigEndianBytes b;
  b.Text4("8BPS");
  b.U16(1);
  b.Zeros(6);
  b.U16(uint32_t(channels));
  b.U32(uint32_t(height));
  b.U32(uint32_t(width));
  b.U16(uint32_t(depth));
  b.U16(3);
  b.U32(0);  // colour mode data
  b.U32(0);  // image resources
  b.U32(uint32_t(section + 4));
  b.U32(uint32_t(section));
  b.U16(uint32_t(layers.NValues));
  for (int32_t i = 0; i < layers.NValues; ++i) {
    const psd_Layer& l = *layers.Values[i];
    b.U32(uint32_t(l.top));
    b.U32(uint32_t(l.left));
    b.U32(uint32_t(l.bottom));
    b.U32(uint32_t(l.right));
    b.U16(uint32_t(l.channelCount));
    const uint32_t length = uint32_t(Area(l) * sampleBytes + 2);
    for (int32_t c = 0; c < l.channelCount; ++c) {
      b.U16(uint16_t(l.channelIds.Values[c]));
      b.U32(length);
    }
    b.Text4("8BIM");
    b.Text4(psd_BlendKeyFromMode(l.blendMode));
    b.U8(l.opacity);
    b.U8(0);  // clipping
    b.U8((l.locked ? 13u : 0u) | (l.hidden ? 2u : 0u));
    b.U8(0);  // filler
    const int64_t nameBytes = NameBytes(l);
    b.U32(uint32_t(8 + nameBytes + (l.locked ? 16 : 0)));
    b.U32(0);  // layer mask data
    b.U32(0);  // blending ranges
    const size_t k = std::min<size_t>(std::strlen(l.name.c_str()), 255);
    b.U8(uint32_t(k));
    b.Bytes(l.name.c_str(), k);
    b.Zeros(size_t(nameBytes) - 1 - k);
    if (l.locked) {
      b.Text4("8BIM");
      b.Text4("lspf");
      b.U32(4);
      b.U32(7);
    }
  }
  // Channel data, raw; 16-bit samples big-endian as the format stores them.
  std::vector<uint8_t> swapped;
  for (int32_t i = 0; i < layers.NValues; ++i) {
    const psd_Layer& l = *layers.Values[i];
    const int64_t area = Area(l);
    for (int32_t c = 0; c < l.channelCount; ++c) {
      b.U16(0);
      b.FlushTo(out);
      const uint8_t* data = l.channelData.Values[c];
      if (area == 0) continue;
      if (sampleBytes == 1) {
        WriteLarge(out, data, area);
      } else {
        swapped.resize(size_t(area * 2));
        const uint16_t* from = reinterpret_cast<const uint16_t*>(data);
        for (int64_t s = 0; s < area; ++s) {
          const uint16_t v = SwapBytes16(from[s]);
          std::memcpy(&swapped[size_t(s * 2)], &v, 2);
        }
        WriteLarge(out, swapped.data(), area * 2);
      }
    }
  }
  b.Zeros(pad ? 5 : 4);
  // The composite: raw, all white.
  b.U16(0);
  b.FlushTo(out);
  const int64_t composite = int64_t(width) * height * channels * sampleBytes;
  const std::vector<uint8_t> white(size_t(std::min<int64_t>(composite, int64_t(1) << 20)), 0xFF);
  for (int64_t done = 0; done < composite;) {
    const int64_t piece = std::min<int64_t>(composite - done, int64_t(white.size()));
    out.Write(white.data(), int32_t(piece));
    done += piece;
  }
  if (!out.Close()) return refuse("the file could not be saved");
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Reading

bool psd_Image::Read(const char* path) {
  if (!path || !*path) return false;
  PsdReader in(path);
  if (!in.IsOpened()) return false;
  auto refuse = [&](const char* why) {
    Logger::Warning("PSD file \"%s\" not read: %s", path, why);
    return false;
  };
  char signature[4] = {};
  if (!in.Bytes(signature, 4) || std::memcmp(signature, "8BPS", 4) != 0) return false;
  in.Skip(2 + 6);  // version, reserved
  const int32_t fileChannels = int32_t(in.U16());
  const int32_t fileHeight = int32_t(in.U32());
  const int32_t fileWidth = int32_t(in.U32());
  const int32_t fileDepth = int32_t(in.U16());
  const int32_t fileMode = int32_t(in.U16());
  if (in.Failed()) return refuse("the header is cut short");
  if (fileDepth != 8) return refuse("only 8-bit samples are read");
  if (fileWidth < 1 || fileWidth > kMaxSide || fileHeight < 1 || fileHeight > kMaxSide)
    return refuse("the image size is outside the format's limits");
  in.Skip(in.U32());  // colour mode data
  in.Skip(in.U32());  // image resources
  const uint32_t layerAndMask = in.U32();
  if (in.Failed()) return refuse("the file is cut short");

  StagedLayers staged;
  std::vector<uint32_t> lengths;  // every channel's data length, in record order
  uint32_t layerInfo = layerAndMask ? in.U32() : 0;
  int64_t count = 0;
  if (layerInfo != 0) count = int16_t(in.U16());
  if (count < 0) count = -count;  // a negative count: the first alpha channel holds the merged transparency
  if (in.Failed()) return refuse("the file is cut short");
  if (count * kMinLayerRecord > in.Left()) return refuse("more layers than the file holds");

  for (int64_t n = 0; n < count; ++n) {
    std::unique_ptr<psd_Layer> layer(new psd_Layer);
    psd_Layer& l = *layer;
    l.top = int32_t(in.U32());
    l.left = int32_t(in.U32());
    l.bottom = int32_t(in.U32());
    l.right = int32_t(in.U32());
    l.channelCount = int32_t(in.U16());
    if (in.Failed()) return refuse("a layer record is cut short");
    if (l.bottom < l.top || l.right < l.left) return refuse("reversed layer bounds");
    if (int64_t(l.right) - l.left > kMaxSide || int64_t(l.bottom) - l.top > kMaxSide)
      return refuse("a layer is larger than the format allows");
    if (int64_t(l.channelCount) * 6 > in.Left()) return refuse("more channels than the file holds");
    for (int32_t c = 0; c < l.channelCount; ++c) {
      l.channelIds.Add(int16_t(in.U16()));
      lengths.push_back(in.U32());
    }
    char key[4] = {};
    in.Skip(4);  // "8BIM"
    in.Bytes(key, 4);
    l.blendMode = psd_BlendModeFromKey(key);
    l.opacity = uint8_t(in.U8());
    in.U8();  // clipping
    const uint32_t flags = in.U8();
    l.locked = flags & 1;
    l.hidden = (flags >> 1) & 1;
    in.U8();  // filler
    const int64_t extra = in.U32();
    const int64_t extraEnd = in.Pos() + extra;
    if (in.Failed() || extra > in.Left()) return refuse("a layer record is cut short");
    in.Skip(in.U32());  // layer mask data
    in.Skip(in.U32());  // blending ranges
    const uint32_t k = in.U8();
    char name[256] = {};
    in.Bytes(name, k);
    in.Skip(int64_t(((k + 4) & ~3u) - 1 - k));
    l.name = name;
    // Additional information blocks up to the end of the extra data are skipped unread.
    if (in.Failed() || in.Pos() > extraEnd) return refuse("a layer record runs past its length");
    in.Skip(extraEnd - in.Pos());
    staged.list.push_back(layer.release());
  }

  size_t next = 0;
  std::vector<uint8_t> stored;
  for (psd_Layer* l : staged.list) {
    const int32_t w = l->right - l->left, h = l->bottom - l->top;
    const int64_t area = int64_t(w) * h;
    for (int32_t c = 0; c < l->channelCount; ++c) {
      const int64_t length = lengths[next++];
      if (length < 2) return refuse("a channel is shorter than its compression code");
      if (length > in.Left()) return refuse("channel data is cut short");
      const int32_t code = int32_t(in.U16());
      const int64_t n = length - 2;
      if (area > MaxDecoded(n, code)) return refuse("a channel holds fewer bytes than its rectangle");
      uint8_t* buffer = NewZeroed<uint8_t>(area);
      if (!buffer) return refuse("out of memory");
      l->channelData.Add(buffer);
      if (code == 0) {
        in.Bytes(buffer, area);  // raw samples go straight into the channel
        in.Skip(n - area);
      } else if (code == 1) {
        stored.resize(size_t(n));
        in.Bytes(stored.data(), n);
        if (!psd_DecodeChannel(stored.data(), n, buffer, w, h, code))
          return refuse("PackBits rows run past the channel's bytes");
      } else {
        in.Skip(n);
      }
      if (in.Failed()) return refuse("channel data is cut short");
    }
  }

  width = fileWidth;
  height = fileHeight;
  channels = fileChannels;
  depth = fileDepth;
  colorMode = fileMode;
  for (psd_Layer* l : staged.list) layers.Add(l);
  staged.list.clear();
  return true;
}
