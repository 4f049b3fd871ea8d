/*
 * Turns the sampled brush tips of an ABR file into numbered TGA images. LoadFile takes the whole
 * file into data and makes path the output prefix; Convert then reads the version and passes
 * control to ReadV12 or ReadV6. Both walk the records through the shared read position pos and
 * hand each sample to WriteTip, which decodes it, centres it in a square and writes the image.
 * Fail keeps the first message, so a run can produce tips and still report a problem. Convert
 * releases data when it ends, so each Convert needs a LoadFile before it.
 */
#include "pens/AbrTipImport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine_base/kLog.h"
#include "platform/d3d/ImageFile.h"
#include "platform/win/ReplacementFile.h"
#include "platform/win/File.h"

namespace {

// Larger files are no tip sets; refusing them keeps a stray path from filling the memory.
constexpr uint32_t kMaxFileBytes = 512u << 20;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// right - left or bottom - top; -1 (no image) when the difference leaves the 32-bit range.
int Span(int32_t high, int32_t low) {
  // Subtracting in 64 bits avoids overflow: 2147483647 - (-1) gives 2147483648, which is out of
  // range and becomes -1, a size WriteTip skips.
  const int64_t d = int64_t(high) - low;
  return d < INT32_MIN || d > INT32_MAX ? -1 : int(d);
}

// Writes the bytes to a temporary file beside the target, which then replaces it.
bool WriteWholeFile(const std::string& target, const std::vector<uint8_t>& bytes) {
  return platform::ReplaceFileContents(target.c_str(), bytes.data(), bytes.size());
}

}  // namespace

void AbrReader::Fail(const std::string& what) {
  if (error.empty()) error = what;
}

bool AbrReader::LoadFile(const char* abrPath) {
  data.clear();
  if (!abrPath || !*abrPath) {
    Fail("no file name");
    return false;
  }
  HANDLE h = platform::OpenFileForRead(abrPath);
  if (h == INVALID_HANDLE_VALUE) {
    Fail("the file cannot be opened");
    return false;
  }
  const DWORD size = platform::GetFileSize(h);
  // The limit also keeps each offset in the file within the 32-bit pos.
  bool ok = size != 0xFFFFFFFFu && size <= kMaxFileBytes;
  if (!ok) Fail("the file is too large");
  if (ok) {
    data.resize(size);
    DWORD got = 0;
    // An empty file loads successfully; Convert is the one to report it as too short.
    ok = size == 0 || (platform::ReadFile(h, data.data(), size, &got) && got == size);
    if (!ok) Fail("the file cannot be read");
  }
  platform::CloseHandle(h);
  if (!ok) {
    data.clear();
    return false;
  }
  // The prefix: the path without its extension (a '.' inside a folder name is no extension).
  path = abrPath;
  // "C:\x\tips.abr" becomes "C:\x\tips", while "C:\a.b\tips" stays whole because its last dot
  // comes before the last separator.
  const size_t dot = path.find_last_of('.');
  const size_t sep = path.find_last_of("\\/");
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) path.erase(dot);
  return true;
}

bool AbrReader::ReadU16(int32_t& value) {
  if (pos < 0 || int64_t(pos) + 2 > int64_t(data.size())) return false;
  // The value is sign-extended: bytes FF FE give -2. A caller that needs 0..65535 must cast it
  // back to uint16_t, as WriteTip does for row lengths.
  value = int16_t(uint16_t(data[pos] << 8 | data[pos + 1]));
  pos += 2;
  return true;
}

bool AbrReader::ReadU32(int32_t& value) {
  if (pos < 0 || int64_t(pos) + 4 > int64_t(data.size())) return false;
  value = int32_t(uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 | uint32_t(data[pos + 2]) << 8 |
                  uint32_t(data[pos + 3]));
  pos += 4;
  return true;
}

bool AbrReader::ReadVarint(int32_t& value) {
  uint32_t v = 0;
  for (int i = 0; i < 5; ++i) {
    if (pos < 0 || size_t(pos) >= data.size()) return false;
    const uint8_t b = data[pos++];
    if (b == 0xFF) {
      Fail("a string length is malformed");
      return false;
    }
    // The low seven bits of each byte are the payload and the top bit means that more follow: 85
    // 02 gives 5 + 2 * 128 = 261.
    v |= uint32_t(b & 0x7F) << (7 * i);
    if (b < 0x80) {
      if (v > uint32_t(INT32_MAX)) {
        Fail("a string length is malformed");
        return false;
      }
      value = int32_t(v);
      return true;
    }
  }
  Fail("a string length runs longer than five bytes");
  return false;
}

bool AbrReader::Skip(int64_t n) {
  // n is 64-bit so that callers can pass products such as 2 * n unclipped. Refusing a negative n
  // means that a bad size field can't move pos backwards.
  if (n < 0 || int64_t(pos) + n > int64_t(data.size())) return false;
  pos += int32_t(n);
  return true;
}

int AbrReader::Convert(const char* outputFolder) {
  count = 0;
  if (outputFolder && *outputFolder) {
    const size_t sep = path.find_last_of("\\/");
    const std::string base = sep == std::string::npos ? path : path.substr(sep + 1);
    const std::string folder = outputFolder;
    // Folder "D:\out" with prefix "C:\x\tips" gives "D:\out\tips". The result replaces path, which
    // WriteTip extends with the number.
    path = IsSeparator(folder.back()) ? folder + base : folder + "\\" + base;
  }
  pos = 0;
  fileIndex = 0;
  int32_t version = 0;
  if (!ReadU16(version))
    Fail("the file is too short");
  else if (version == 1 || version == 2)
    ReadV12(version);
  else if (version == 6)
    ReadV6();
  else
    Fail("version " + std::to_string(version) + " is not supported");
  data.clear();
  data.shrink_to_fit();
  return count;
}

void AbrReader::ReadV12(int version) {
  int32_t tipCount = 0;
  if (!ReadU16(tipCount)) {
    Fail("the file ends in its header");
    return;
  }
  for (int32_t record = 0; record < tipCount; ++record) {
    int32_t type = 0, size = 0;
    if (!ReadU16(type) || !ReadU32(size)) {
      Fail("the file ends inside a tip");
      return;
    }
    const int64_t bodyStart = pos;
    if (type == 1) {
      // Version 1 steps over a fixed 14 bytes whatever the size field says; version 2 goes by the
      // size, and Skip refuses a negative one.
      if (!Skip(version == 1 ? 14 : size)) {
        Fail("the file ends inside a tip");
        return;
      }
    } else if (type == 2) {
      int32_t n = 0, top = 0, left = 0, bottom = 0, right = 0, depth = 0;
      bool ok = Skip(4 + 2);
      // Version 2 has an extra counted run of two-byte units here: n = 5 skips 10 bytes.
      if (ok && version == 2) ok = ReadU32(n) && Skip(2 * int64_t(n));
      ok = ok && Skip(1 + 4 * 2) && ReadU32(top) && ReadU32(left) && ReadU32(bottom) && ReadU32(right) &&
           ReadU16(depth);
      if (!ok || size_t(pos) >= data.size()) {
        Fail("the file ends inside a tip");
        return;
      }
      // The byte is taken as signed, so 1 to 127 mean compressed, and 0 or 0x80 and above mean
      // raw. The check above guarantees that it exists.
      const bool compressed = int8_t(data[pos++]) > 0;
      const TipResult r = WriteTip(Span(right, left), Span(bottom, top), compressed);
      if (r == TipResult::Truncated) {
        Fail("the file ends inside a tip's sample");
        return;
      }
      // A skip leaves pos before the sample when the bounds are bad, but after it when the image
      // has no memory, so pos can't be relied on here. After Written it already stands at the
      // sample's end.
      if (r == TipResult::Skipped) {
        // The record's size says where the next one starts.
        if (size < 0 || bodyStart + size > int64_t(data.size())) {
          Fail("a tip's size points past the end of the file");
          return;
        }
        pos = int32_t(bodyStart + size);
      }
    }
    // A record of another type has only its type and size read; the next record follows its size field.
    count = record + 1;
  }
}

void AbrReader::ReadV6() {
  int32_t subVersion = 0, blockSize = 0;
  if (!ReadU16(subVersion)) {
    Fail("the file ends in its header");
    return;
  }
  if (subVersion != 1 && subVersion != 2) {
    Fail("version 6 sub-version " + std::to_string(subVersion) + " is not supported");
    return;
  }
  if (!Skip(8) || !ReadU32(blockSize)) {
    Fail("the file ends in its header");
    return;
  }
  // The first record starts at byte 16 (2 + 2 + 8 + 4). With a blockSize of 100 the loop runs
  // while pos is below 111, so it stops within the last five bytes before 16 + 100. Each pass
  // consumes at least the four size bytes, so the loop ends even on zero sizes.
  while (int64_t(pos) < int64_t(blockSize) + 11) {
    int32_t tipSize = 0;
    if (!ReadU32(tipSize)) {
      Fail("the file ends inside a tip");
      return;
    }
    const int64_t tipStart = pos;
    // Records are padded to a multiple of four: a tipSize of 45 rounds to 48, leaving a pad of 3
    // to step over after the sample.
    const int64_t rounded = (int64_t(tipSize) + 3) & ~int64_t(3);
    if (tipSize < 0 || tipStart + tipSize > int64_t(data.size())) {
      Fail("a tip's size points past the end of the file");
      return;
    }
    const int64_t pad = rounded - tipSize;
    int32_t n = 0, top = 0, left = 0, bottom = 0, right = 0, depth = 0;
    if (!ReadVarint(n)) {
      Fail("the file ends inside a tip");
      return;
    }
    // Skip and the reads run left to right and stop at the first failure, so their order is the
    // record's layout. The last test covers the compression byte read below.
    bool ok = Skip(n) && Skip(subVersion == 1 ? 5 * 2 : 264) && ReadU32(top) && ReadU32(left) &&
              ReadU32(bottom) && ReadU32(right) && ReadU16(depth) && size_t(pos) < data.size();
    if (!ok) {
      Fail("the file ends inside a tip");
      return;
    }
    const bool compressed = int8_t(data[pos++]) > 0;
    const TipResult r = WriteTip(Span(right, left), Span(bottom, top), compressed);
    if (r == TipResult::Truncated) {
      Fail("the file ends inside a tip's sample");
      return;
    }
    if (r == TipResult::Skipped) {
      if (tipStart + rounded > int64_t(data.size())) {
        Fail("a tip's size points past the end of the file");
        return;
      }
      // The jump counts from tipStart, because a skipped tip leaves pos at no fixed place in its
      // record.
      pos = int32_t(tipStart + rounded);
    } else if (!Skip(subVersion == 2 ? 8 : 0) || !Skip(pad)) {
      // The tip's image is written; only what follows its sample is missing.
      ++count;
      Fail("the file ends inside a tip");
      return;
    }
    ++count;
  }
}

AbrReader::TipResult AbrReader::WriteTip(int w, int h, bool compressed) {
  // The number is taken before the checks, so a skipped tip uses one up and later tips keep
  // theirs.
  const int32_t number = fileIndex++;
  // With maxSide 5000 the diagonal is at most 7071, which bounds the image at about 200 million
  // bytes.
  if (w <= 0 || h <= 0 || w > maxSide || h > maxSide) {
    Fail("a tip with bounds " + std::to_string(w) + " x " + std::to_string(h) + " was skipped");
    return TipResult::Skipped;
  }
  const size_t area = size_t(w) * size_t(h);
  std::vector<uint8_t> sample(area, 0);
  if (compressed) {
    int64_t total = 0;
    for (int r = 0; r < h; ++r) {
      int32_t rowBytes = 0;
      if (!ReadU16(rowBytes)) return TipResult::Truncated;
      // Just the sum of the row lengths is needed, since the rows are decoded as one stream. The
      // cast undoes ReadU16's sign: -2 counts as 65534.
      total += uint16_t(rowBytes);
    }
    if (int64_t(pos) + total > int64_t(data.size())) return TipResult::Truncated;
    // PackBits: a header n >= 0 copies the next n + 1 bytes, n < 0 repeats the next byte 1 - n times.
    const uint8_t* in = data.data() + pos;
    int64_t at = 0;
    size_t out = 0;
    // Input is bounded by total and output by area. A stream that ends early leaves the rest of
    // the sample at 0, which is black.
    while (out < area && at < total) {
      const int n = int8_t(in[at++]);
      if (n >= 0) {
        for (int k = 0; k <= n && at < total && out < area; ++k) sample[out++] = in[at++];
      } else {
        if (at >= total) break;
        const uint8_t v = in[at++];
        for (int k = 0; k < 1 - n && out < area; ++k) sample[out++] = v;
      }
    }
    // pos moves by the stored length, not by what the decoder used, so the reader stays in step
    // with the record.
    pos += int32_t(total);
  } else {
    if (int64_t(pos) + int64_t(area) > int64_t(data.size())) return TipResult::Truncated;
    std::copy(data.begin() + pos, data.begin() + pos + int64_t(area), sample.begin());
    pos += int32_t(area);
  }

  // The image: the tip upright in the middle of a square of its diagonal, grey on opaque black.
  const int e = int(std::sqrt(double(w) * w + double(h) * h));
  // A 3 x 4 tip has e = 5, x0 = 1 and y0 = 0. The truncated diagonal is never shorter than the
  // longer side, so neither offset is negative.
  const int x0 = (e - w) / 2, y0 = (e - h) / 2;
  platform::d3d::CpuImage image;
  image.format = D3DFMT_A8R8G8B8;
  image.width = image.height = UINT(e);
  if (!platform::d3d::AllocateImage(image)) {
    Fail("no memory for a tip's image");
    return TipResult::Skipped;
  }
  platform::d3d::ImageSurface& s = image.At(0, 0);
  for (int y = 0; y < e; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(s.bytes.data() + size_t(y) * s.rowPitch);
    for (int x = 0; x < e; ++x) row[x] = 0xFF000000u;
  }
  // Sample row h - 1 - r goes to the r-th image row counted from the bottom above y0.
  for (int r = 0; r < h; ++r) {
    // For that 3 x 4 tip, sample row 3 lands in image row 4 and sample row 0 in image row 1, so an
    // odd spare row ends up on top.
    const uint8_t* src = sample.data() + size_t(h - 1 - r) * size_t(w);
    auto* row = reinterpret_cast<uint32_t*>(s.bytes.data() + size_t(e - 1 - (y0 + r)) * s.rowPitch);
    for (int c = 0; c < w; ++c) row[x0 + c] = 0xFF000000u | uint32_t(src[c]) * 0x010101u;
  }

  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "_%03d.tga", number);
  const std::string name = path + suffix;
  std::vector<uint8_t> bytes;
  std::string why;
  if (!platform::d3d::EncodeImage(image, D3DXIFF_TGA, &bytes, &why) || !WriteWholeFile(name, bytes)) {
    // The number stays used: later tips keep theirs.
    Logger::Warning("ABR tip image %s could not be written", name.c_str());
    // The sample was read whole and pos is at its end, so reading can go on; the failed image is
    // just absent from written.
    return TipResult::Written;
  }
  written.push_back(name);
  return TipResult::Written;
}

int ConvertAbrToTga(const char* abrPath, const char* outputFolder, std::string* error) {
  AbrReader reader;
  int result = 0;
  if (reader.LoadFile(abrPath)) result = reader.Convert(outputFolder);
  if (!reader.error.empty())
    Logger::Warning("ABR file %s: %s", abrPath ? abrPath : "", reader.error.c_str());
  // The text can be set along with a non-zero result, for instance when one tip was skipped, so a
  // caller must not take it alone as total failure.
  if (error) *error = reader.error;
  return result;
}
