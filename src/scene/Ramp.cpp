// Ramps of Ramp.h. Both ramp types share one implementation over their key channels (1 for alpha, 4 for
// colour), written against the times, the channel array and the count.
#include "scene/Ramp.h"

#include <cstdio>
#include <cstring>

#include "engine_base/kStream.h"
#include "math/ScalarColor.h"

namespace {

// A view of one ramp's arrays, built on the spot for each call. The count is a reference, so
// AddKeyTo and DeleteKey change the ramp's own Count. Channels lie flat, key after key: with n =
// 4, key 3 starts at float 12.
struct Keys {
  float* times;
  float* channels;  // kRampCapacity x n
  int n;
  int32_t& count;
  float* Key(int i) const { return channels + i * n; }
};

// Writes over the key whose time equals t, or inserts a new one between its neighbours, and
// returns its index. Times 0 and 1 write over the end keys, so those never move. With times {0,
// 1}, t = 0.5 matches at i = 0: the last key moves from 1 to 2, the new key lands at 1 and the
// count becomes 3.
int AddKeyTo(const Keys& k, float t, const float* value) {
  // A full ramp refuses even a time that would only overwrite a key. Below this limit the shift
  // further down can write one entry past the last key and stay inside the arrays.
  if (k.count >= kRampCapacity) return -1;
  // NaN passes this test but fails every later comparison, so it ends at the final -1.
  if (t < 0.0f || t > 1.0f) return -1;
  auto write = [&](int i) {
    std::memcpy(k.Key(i), value, sizeof(float) * static_cast<size_t>(k.n));
    return i;
  };
  if (t == 0.0f) return write(0);
  if (t == 1.0f) return write(k.count - 1);
  for (int i = 0; i <= k.count - 2; ++i) {
    if (t == k.times[i]) return write(i);
    if (k.times[i] <= t && t < k.times[i + 1]) {
      // Runs from the last key downwards, so each key is copied before its slot is overwritten.
      for (int j = k.count - 1; j >= i + 1; --j) {
        k.times[j + 1] = k.times[j];
        std::memcpy(k.Key(j + 1), k.Key(j), sizeof(float) * static_cast<size_t>(k.n));
      }
      k.times[i + 1] = t;
      ++k.count;
      return write(i + 1);
    }
  }
  // No neighbouring pair of times encloses t.
  return -1;
}

// Writes the N interpolated channels at x into out; false when no interval matched. N is a constant so
// the evaluation, made per particle per frame, has fixed-size loops.
template <int N>
bool ValueAt(const Keys& k, float x, float* out) {
  auto copy = [out](const float* key) {
    for (int c = 0; c < N; ++c) out[c] = key[c];
  };
  // The ends are answered by the first and last key whatever times these hold, so phases outside
  // 0..1 need no search.
  if (x <= 0.0f || x >= 1.0f) {
    copy(k.Key(x <= 0.0f ? 0 : k.count - 1));
    return true;
  }
  for (int i = 0; i <= k.count - 2; ++i) {
    // When two keys share a time, the first of them answers here.
    if (x == k.times[i]) {
      copy(k.Key(i));
      return true;
    }
    if (k.times[i] <= x && x < k.times[i + 1]) {
      // The test above holds only when the second time is greater than the first, so the divisor
      // is never zero. Keys at 0.25 and 0.75 with x = 0.5 give f = 0.5, half of each key.
      const float f = (x - k.times[i]) / (k.times[i + 1] - k.times[i]);
      const float* a = k.Key(i);
      const float* b = k.Key(i + 1);
      for (int c = 0; c < N; ++c) out[c] = a[c] + (b[c] - a[c]) * f;
      return true;
    }
  }
  return false;
}

// Closes the gap by moving every later key down one place, then lowers the count. With two keys no
// index passes the range test, so the ramp always keeps its ends.
bool DeleteKey(const Keys& k, int i) {
  if (i < 1 || i > k.count - 2) return false;
  for (int j = i; j < k.count - 1; ++j) {
    k.times[j] = k.times[j + 1];
    std::memcpy(k.Key(j), k.Key(j + 1), sizeof(float) * static_cast<size_t>(k.n));
  }
  --k.count;
  return true;
}

// Reads Count and the keys into scratch first, so a refused record changes nothing.
template <class ReadKey>
bool ReadRecord(InStream& in, int32_t* countOut, ReadKey readKey) {
  int32_t count = 0;
  // The range is checked before the first key is read, because the callers' scratch arrays have
  // room for kRampCapacity keys only.
  if (in.Read(&count, 4) != 4 || count < 2 || count > kRampCapacity) return false;
  for (int i = 0; i < count; ++i)
    if (!readKey(i)) return false;
  *countOut = count;
  return true;
}

// The skipping grammar of the text form; `readPair` reads the two fields at the text position.
template <class ReadPair>
bool ParseRampText(const char* text, ReadPair readPair) {
  // For "{0,1},{1,0}" the first pass skips "{", reads the pair at "0,1", steps to the brace and
  // over it; the next pass skips ",{" in one go. Text that ends without a brace or space after a
  // pair fails, and pairs read before that have already been handed over.
  const char* p = text;
  while (*p) {
    const size_t lead = std::strspn(p, "\t\n,{ ");
    if (lead == 0) return false;
    p += lead;
    if (!readPair(p)) return false;
    // The step comes from the text and not from what readPair consumed, so anything after the two
    // fields is skipped up to the brace or space.
    const size_t body = std::strcspn(p, "} ");
    if (body == 0) return false;
    p += body;
    const size_t close = std::strspn(p, "} ");
    if (close == 0) return false;
    p += close;
  }
  return true;
}

}  // namespace

// --- AlphaRamp ---

void AlphaRamp::Reset() {
  std::memset(Times, 0, sizeof Times);
  std::memset(Values, 0, sizeof Values);
  Count = 2;
  Times[0] = 0.0f;
  Values[0] = 1.0f;
  Times[1] = 1.0f;
  Values[1] = 0.0f;
}

int AlphaRamp::AddKey(float t, float value) { return AddKeyTo(Keys{Times, Values, 1, Count}, t, &value); }

float AlphaRamp::GetValue(float phase) const {
  // Starts at the value that is also returned when no pair of keys encloses the phase. The
  // const_cast is needed because Keys holds plain pointers and a count reference; ValueAt only
  // reads through them.
  float v = 1.0f;
  AlphaRamp& self = const_cast<AlphaRamp&>(*this);
  return ValueAt<1>(Keys{self.Times, self.Values, 1, self.Count}, phase, &v) ? v : 1.0f;
}

void AlphaRamp::Serialize(OutStream& out) const {
  out << Count;
  for (int i = 0; i < Count; ++i) out << Times[i] << Values[i];
}

bool AlphaRamp::Unserialize(InStream& in) {
  float times[kRampCapacity], values[kRampCapacity];
  int32_t count = 0;
  if (!ReadRecord(in, &count, [&](int i) {
        return in.Read(&times[i], 4) == 4 && in.Read(&values[i], 4) == 4;
      })) {
    return false;
  }
  // Entries past the new count keep their old contents; nothing reads them, since every loop stops
  // at Count.
  Count = count;
  std::memcpy(Times, times, sizeof(float) * static_cast<size_t>(count));
  std::memcpy(Values, values, sizeof(float) * static_cast<size_t>(count));
  return true;
}

bool AlphaRamp::ToString(char* buffer, int capacity) const {
  if (!buffer || capacity <= 0) return false;
  buffer[0] = 0;
  int len = 0;
  for (int i = 0; i < Count; ++i) {
    // The first key's time is written as 0 whatever is stored, so reading the text back overwrites
    // the default first key.
    const int n = std::snprintf(buffer + len, static_cast<size_t>(capacity - len), "%s{%f,%f}", i ? "," : "",
                                i == 0 ? 0.0 : static_cast<double>(Times[i]), static_cast<double>(Values[i]));
    // snprintf returns the length it wanted to write, so a sum at or above the capacity means the
    // text was cut.
    if (n < 0 || len + n >= capacity) return false;
    len += n;
    // This can refuse text that did fit: with capacity 64 the two default keys take 39 characters,
    // which is past 64 - 32, so the result is false although the buffer holds both.
    if (len >= capacity - 32) return false;
  }
  return true;
}

bool AlphaRamp::FromString(const char* text) {
  // Null or empty text therefore means the default ramp and succeeds. After a failed parse the
  // ramp holds the defaults plus the pairs read up to the fault.
  Reset();
  if (!text || !*text) return true;
  return ParseRampText(text, [this](const char* p) {
    float t = 0, v = 0;
    if (std::sscanf(p, "%f,%f", &t, &v) != 2) return false;
    // The result is ignored on purpose of the grammar: a pair that AddKey refuses, such as one
    // with time 1.5, is dropped and parsing goes on.
    AddKey(t, v);
    return true;
  });
}

bool AlphaRampDeleteKey(AlphaRamp& ramp, int i) { return DeleteKey(Keys{ramp.Times, ramp.Values, 1, ramp.Count}, i); }

// --- ColorRamp ---

void ColorRamp::Reset() {
  std::memset(Times, 0, sizeof Times);
  std::memset(Colors, 0, sizeof Colors);
  Count = 2;
  Times[0] = 0.0f;
  Colors[0][0] = Colors[0][1] = Colors[0][2] = Colors[0][3] = 1.0f;
  Times[1] = 1.0f;
  // Only alpha is set; red, green and blue of the last key are zero from the memset above.
  Colors[1][0] = 1.0f;
}

// The channel order a, r, g, b must match Colors and the Pack and Unpack calls.
int ColorRamp::AddKey(float t, float a, float r, float g, float b) {
  const float c[4] = {a, r, g, b};
  return AddKeyTo(Keys{Times, &Colors[0][0], 4, Count}, t, c);
}

int ColorRamp::AddKeyARGB(float t, uint32_t argb) {
  float a, r, g, b;
  UnpackColorARGB(argb, &a, &r, &g, &b);
  return AddKey(t, a, r, g, b);
}

// Interpolates in floats and packs only the result, so the blend has no 8-bit steps between keys.
// Opaque white is returned when no pair of keys encloses the phase.
uint32_t ColorRamp::GetColorARGB(float phase) const {
  float c[4];
  ColorRamp& self = const_cast<ColorRamp&>(*this);
  if (!ValueAt<4>(Keys{self.Times, &self.Colors[0][0], 4, self.Count}, phase, c)) return 0xFFFFFFFF;
  return PackColorARGB(c[0], c[1], c[2], c[3]);
}

uint32_t ColorRamp::GetKeyARGB(int i) const {
  if (i <= 0) i = 0;
  if (i >= Count) i = Count - 1;
  return PackColorARGB(Colors[i][0], Colors[i][1], Colors[i][2], Colors[i][3]);
}

void ColorRamp::Serialize(OutStream& out) const {
  out << Count;
  // Colours leave as packed 32-bit words, so a key set from floats comes back with the coarser
  // packed precision.
  for (int i = 0; i < Count; ++i) out << Times[i] << GetKeyARGB(i);
}

bool ColorRamp::Unserialize(InStream& in) {
  float times[kRampCapacity];
  uint32_t colors[kRampCapacity];
  int32_t count = 0;
  if (!ReadRecord(in, &count, [&](int i) {
        return in.Read(&times[i], 4) == 4 && in.Read(&colors[i], 4) == 4;
      })) {
    return false;
  }
  Count = count;
  for (int i = 0; i < count; ++i) {
    Times[i] = times[i];
    UnpackColorARGB(colors[i], &Colors[i][0], &Colors[i][1], &Colors[i][2], &Colors[i][3]);
  }
  return true;
}

bool ColorRamp::ToString(char* buffer, int capacity) const {
  if (!buffer || capacity <= 0) return false;
  buffer[0] = 0;
  int len = 0;
  for (int i = 0; i < Count; ++i) {
    // The hexadecimal colour has no leading zeros: 0x00FF0000 is written as FF0000, which %X reads
    // back to the same value. Unlike the alpha form, the first time is written as stored.
    const int n = std::snprintf(buffer + len, static_cast<size_t>(capacity - len), "%s{%f,%X}", i ? "," : "",
                                static_cast<double>(Times[i]), GetKeyARGB(i));
    if (n < 0 || len + n >= capacity) return false;
    len += n;
    if (len >= capacity - 32) return false;
  }
  return true;
}

bool ColorRamp::FromString(const char* text) {
  Reset();
  if (!text || !*text) return true;
  return ParseRampText(text, [this](const char* p) {
    float t = 0;
    unsigned int c = 0;
    if (std::sscanf(p, "%f,%X", &t, &c) != 2) return false;
    AddKeyARGB(t, c);
    return true;
  });
}

bool ColorRampDeleteKey(ColorRamp& ramp, int i) {
  return DeleteKey(Keys{ramp.Times, &ramp.Colors[0][0], 4, ramp.Count}, i);
}

// Works on a pixel count, not on blocks, and divides as integers: 256 pixels of DXT1 give 128
// bytes, a single pixel gives 0.
int ColorFormatRowBytes(int format, int pixels) {
  switch (format) {
    case 1: case 2: case 4: case 8: return pixels * 2;
    case 3: case 7: return pixels * 4;
    case 6: return pixels * 3;
    // DXT1 packs 16 pixels in 8 bytes, DXT2 to DXT5 in 16.
    case 15: return pixels / 2;
    case 16: case 17: case 18: case 19: return pixels;
    // The floating-point formats: R16F, GR16F, ABGR16F, R32F, GR32F, ABGR32F.
    case 9: return pixels * 2;
    case 10: return pixels * 4;
    case 11: return pixels * 8;
    case 12: return pixels * 4;
    case 13: return pixels * 8;
    case 14: return pixels * 16;
    // An unlisted format counts as one byte per pixel.
    default: return pixels;
  }
}
