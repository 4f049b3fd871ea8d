// TiffImage reading and writing through libtiff; see TiffImage.h for what is read, written and refused.
//
// Both directions run libtiff with per-file error and warning handlers that write to the engine log, so the
// library never prints to the console and two files never share handler state. Files are read straight from
// the file system (libtiff maps them); the fuzz target reads from memory through client procedures. Files
// are written into memory through client procedures and then saved by the class engine's file writer,
// which puts a complete file in place by a temporary file and a rename.
#include "imagefiles/TiffImage.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "ClassEngine/BinStream.h"
#include "engine_base/kLog.h"
#include "platform/win/Path.h"

namespace {

// The largest pixel buffer an image holds (rowBytes and offsets stay in int).
constexpr int64_t kMaxImageBytes = INT32_MAX;
// A compressed file can expand at most this many times (LZW's longest string per 12-bit code is well under
// it, Deflate's ratio is about 1032): a decoded size past it means the sizes in the file are lies.
constexpr int64_t kMaxExpansion = 4096;

int LogTiffError(TIFF*, void*, const char* module, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  Logger::Warning("libtiff error: %s: %s", module ? module : "", text);
  return 1;  // handled: the library's global handler stays silent
}

int LogTiffWarning(TIFF*, void*, const char* module, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  Logger::Warning("libtiff warning: %s: %s", module ? module : "", text);
  return 1;
}

// Open options shared by every file: the handlers above.
class TiffOptions {
 public:
  TiffOptions() : options_(TIFFOpenOptionsAlloc()) {
    TIFFOpenOptionsSetErrorHandlerExtR(options_, &LogTiffError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options_, &LogTiffWarning, nullptr);
  }
  ~TiffOptions() { TIFFOpenOptionsFree(options_); }
  TiffOptions(const TiffOptions&) = delete;
  TiffOptions& operator=(const TiffOptions&) = delete;
  TIFFOpenOptions* get() const { return options_; }

 private:
  TIFFOpenOptions* options_;
};

// ---- A file in memory for libtiff's client procedures ----
// Reading: the caller's bytes, mapped as they are. Writing: a buffer that grows with the writes and may be
// sought past its end (libtiff patches the header and writes the directory last); bytes skipped over read
// as zeros. The buffer is not cleared in advance: every byte below `size` has been written or zeroed.
struct MemoryFile {
  const uint8_t* source = nullptr;  // reading
  std::unique_ptr<uint8_t[]> sink;  // writing
  uint64_t capacity = 0;
  uint64_t size = 0;
  uint64_t pos = 0;

  const uint8_t* Bytes() const { return sink ? sink.get() : source; }

  bool Grow(uint64_t needed) {
    if (needed <= capacity) return true;
    if (needed > uint64_t(kMaxImageBytes) * 2) return false;
    const uint64_t fresh = std::max(needed, capacity + capacity / 2);
    std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[size_t(fresh)]);
    if (!bigger) return false;
    if (size) std::memcpy(bigger.get(), sink.get(), size_t(size));
    sink = std::move(bigger);
    capacity = fresh;
    return true;
  }
};

MemoryFile& Mem(thandle_t h) { return *static_cast<MemoryFile*>(static_cast<void*>(h)); }

tmsize_t MemRead(thandle_t h, void* buffer, tmsize_t n) {
  MemoryFile& f = Mem(h);
  if (n <= 0 || f.pos >= f.size) return 0;
  uint64_t count = std::min<uint64_t>(uint64_t(n), f.size - f.pos);
  std::memcpy(buffer, f.Bytes() + f.pos, size_t(count));
  f.pos += count;
  return tmsize_t(count);
}

tmsize_t MemWrite(thandle_t h, void* data, tmsize_t n) {
  MemoryFile& f = Mem(h);
  if (f.source || n < 0) return -1;
  const uint64_t end = f.pos + uint64_t(n);
  if (!f.Grow(end)) return -1;
  if (f.pos > f.size) std::memset(f.sink.get() + f.size, 0, size_t(f.pos - f.size));
  std::memcpy(f.sink.get() + f.pos, data, size_t(n));
  f.pos = end;
  if (end > f.size) f.size = end;
  return n;
}

toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
  MemoryFile& f = Mem(h);
  int64_t base = whence == SEEK_CUR ? int64_t(f.pos) : whence == SEEK_END ? int64_t(f.size) : 0;
  int64_t to = base + int64_t(offset);
  if (to < 0) return toff_t(-1);
  f.pos = uint64_t(to);
  return f.pos;
}

int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return Mem(h).size; }

int MemMap(thandle_t h, void** base, toff_t* size) {
  MemoryFile& f = Mem(h);
  if (!f.source) return 0;
  *base = const_cast<uint8_t*>(f.source);
  *size = f.size;
  return 1;
}

void MemUnmap(thandle_t, void*, toff_t) {}

TIFF* OpenMemory(MemoryFile& file, const char* mode, const TiffOptions& options) {
  return TIFFClientOpenExt("memory", mode, static_cast<thandle_t>(static_cast<void*>(&file)), &MemRead, &MemWrite,
                           &MemSeek, &MemClose, &MemSize, &MemMap, &MemUnmap, options.get());
}

}  // namespace

// Reads the first directory of an open file into the image; the reasons for refusing are logged with the
// file's name.
struct TiffImageReader {
  static bool Read(TiffImage& image, TIFF* tif, const char* name, uint64_t fileSize) {
    auto refuse = [&](const char* why) {
      Logger::Warning("TIFF file \"%s\" not read: %s", name, why);
      image.Free();
      return false;
    };
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT, compression = 1;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
      return refuse("no image size");
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (TIFFIsTiled(tif)) return refuse("tiled images are not read");
    if (planar != PLANARCONFIG_CONTIG && spp > 1) return refuse("separate sample planes are not read");
    if (bps != 8 && bps != 16 && bps != 32) return refuse("only 8, 16 and 32 bits per sample are read");
    if ((bps == 32) != (format == SAMPLEFORMAT_IEEEFP))
      return refuse("32-bit samples are read as floats only, 8 and 16 bits as integers only");
    if (w == 0 || h == 0 || spp == 0) return refuse("empty image");

    const int64_t row = int64_t(w) * spp * (bps / 8);
    const int64_t total = row * h;
    const int64_t limit = compression == COMPRESSION_NONE ? int64_t(fileSize) : int64_t(fileSize) * kMaxExpansion;
    if (row > kMaxImageBytes || total > kMaxImageBytes || total > limit)
      return refuse("the image is larger than the file can hold");
    if (TIFFScanlineSize64(tif) > uint64_t(row)) return refuse("a scanline is longer than the image row");

    if (!image.Create(int(w), int(h), spp, bps)) return refuse("out of memory");
    for (uint32_t r = 0; r < h; ++r) {
      if (TIFFReadScanline(tif, image.pixels + int64_t(r) * image.rowBytes, r, 0) < 0)
        return refuse("a row could not be read");
    }
    return true;
  }
};

void TiffImage::Free() {
  delete[] pixels;
  pixels = nullptr;
  width = height = samplesPerPixel = bitsPerSample = rowBytes = pixelBytes = 0;
}

bool TiffImage::Create(int w, int h, int spp, int bps) {
  Free();
  if (w <= 0 || h <= 0 || spp <= 0 || (bps != 8 && bps != 16 && bps != 32)) return false;
  const int64_t pixel = int64_t(bps / 8) * spp;
  const int64_t row = pixel * w;
  if (row > kMaxImageBytes || row * h > kMaxImageBytes) return false;
  pixels = new (std::nothrow) uint8_t[size_t(row * h)];
  if (!pixels) return false;
  std::memset(pixels, 0, size_t(row * h));
  width = w;
  height = h;
  samplesPerPixel = spp;
  bitsPerSample = bps;
  pixelBytes = int(pixel);
  rowBytes = int(row);
  return true;
}

bool TiffImage::Read(const char* path) {
  Free();
  if (!path || !*path) return false;
  const std::string resolved = platform::ResolvePath(path);
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(resolved, error);
  if (error) {
    Logger::Warning("TIFF file \"%s\" not read: it cannot be opened", path);
    return false;
  }
  TiffOptions options;
  TIFF* tif = TIFFOpenExt(resolved.c_str(), "r", options.get());
  if (!tif) {
    Logger::Warning("TIFF file \"%s\" not read: it cannot be opened", path);
    return false;
  }
  bool ok = TiffImageReader::Read(*this, tif, path, size);
  TIFFClose(tif);
  return ok;
}

bool TiffImage::ReadFromMemory(const void* bytes, size_t size) {
  Free();
  if (!bytes || size == 0) return false;
  TiffOptions options;
  MemoryFile file;
  file.source = static_cast<const uint8_t*>(bytes);
  file.size = size;
  TIFF* tif = OpenMemory(file, "r", options);
  if (!tif) return false;
  bool ok = TiffImageReader::Read(*this, tif, "memory", size);
  TIFFClose(tif);
  return ok;
}

bool TiffImage::Write(const char* path) const {
  if (!path || !*path) return false;
  if (!pixels) {
    Logger::Warning("TIFF file \"%s\" not written: the image is empty", path);
    return false;
  }
  TiffOptions options;
  MemoryFile file;
  // Room for the pixels and the directory with its two per-row arrays, so the buffer rarely grows.
  if (!file.Grow(uint64_t(rowBytes) * height + 16 * uint64_t(height) + 4096)) {
    Logger::Warning("TIFF file \"%s\" not written: out of memory", path);
    return false;
  }
  TIFF* tif = OpenMemory(file, "w", options);
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samplesPerPixel));
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(samplesPerPixel == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bitsPerSample));
  if (bitsPerSample == 32) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_IEEEFP));
  bool ok = true;
  for (int r = 0; ok && r < height; ++r)
    ok = TIFFWriteScanline(tif, pixels + int64_t(r) * rowBytes, uint32_t(r), 0) == 1;
  ok = ok && TIFFFlush(tif) == 1;
  TIFFClose(tif);
  if (!ok) {
    Logger::Warning("TIFF file \"%s\" not written: the image could not be encoded", path);
    return false;
  }
  FileWriteBinStream out(path);
  for (size_t done = 0; out.IsOpened() && done < file.size;) {
    const int32_t n = int32_t(std::min<uint64_t>(file.size - done, 1u << 30));
    out.Write(file.sink.get() + done, n);
    done += size_t(n);
  }
  if (!out.IsOpened() || !out.Close()) {
    Logger::Warning("TIFF file \"%s\" not written: the file could not be saved", path);
    return false;
  }
  return true;
}

float TiffImage::GetSample(int x, int y, int channel) const {
  if (!pixels) return 0.0f;
  if (x >= width) x = width - 1;
  if (y >= height) y = height - 1;
  if (channel >= samplesPerPixel || channel < 0) channel = 0;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  const uint8_t* p = pixels + int64_t(x) * pixelBytes + int64_t(y) * rowBytes;
  switch (bitsPerSample) {
    case 8:
      return p[channel] / 255.0f;
    case 16: {
      uint16_t v;
      std::memcpy(&v, p + 2 * channel, 2);
      return v / 65535.0f;
    }
    case 32: {
      float v;
      std::memcpy(&v, p + 4 * channel, 4);
      return v;
    }
    default:
      return 0.0f;
  }
}

namespace {
double Hold(double f, int size) { return f >= -1.0 ? (f <= size ? f : double(size)) : -1.0; }
}  // namespace

float TiffImage::SampleBilinear(float u, float v, int channel) const {
  // Past the border every sample is the border's, so positions are first held just outside the image
  // (which also keeps NaN and huge coordinates out of the integer conversion).
  const double fx = Hold(double(width) * u - 0.5, width);
  const double fy = Hold(double(height) * v - 0.5, height);
  // The floor, except that a value a hair below an integer counts as that integer.
  const int x0 = int(std::lround(fx - 0.49999999999));
  const int y0 = int(std::lround(fy - 0.49999999999));
  const float a = GetSample(x0, y0, channel);
  const float b = GetSample(x0 + 1, y0, channel);
  const float c = GetSample(x0, y0 + 1, channel);
  const float d = GetSample(x0 + 1, y0 + 1, channel);
  const float dx = float(fx - x0);
  const float dy = float(fy - y0);
  return a + (b - a) * dx + (c - a) * dy + dx * dy * (a + d - b - c);
}
