// Ramps: fixed tables of 2..32 keys over a phase from 0 to 1 (key 0 at 0, the last at 1), evaluated per
// particle per frame without allocating. AlphaRamp keys hold a value in 0..1, ColorRamp keys a colour as four
// floats a, r, g, b in 0..1. Phases outside 0..1 are clamped to the end keys.
//
// Records (little-endian, packed): i32 Count, then Count x (f32 time, f32 value) for alpha,
// Count x (f32 time, u32 0xAARRGGBB) for colour. A record whose count lies outside 2..32 or that is cut short
// is refused (false) and the ramp keeps its keys.
//
// Text forms, the property system's: "{%f,%f}" (alpha) or "{%f,%X}" (colour) per key, separated by ",".
// FromString starts from the default keys and adds each pair with AddKey; the closing brace of each pair is
// required.
#pragma once
#include <cstdint>

class InStream;
class OutStream;

constexpr int kRampCapacity = 32;

struct AlphaRamp {
  AlphaRamp() { Reset(); }
  // Two keys: (0, 1.0) and (1, 0.0).
  void Reset();
  // The index of the key written, or -1 (full ramp, time outside 0..1, keys not covering the time).
  int AddKey(float t, float value);
  float GetValue(float phase) const;
  void Serialize(OutStream& out) const;
  bool Unserialize(InStream& in);
  // False once the text written reaches capacity - 32 characters (checked after every key).
  bool ToString(char* buffer, int capacity) const;
  bool FromString(const char* text);

  float Times[kRampCapacity];
  float Values[kRampCapacity];
  int32_t Count;
};

struct ColorRamp {
  ColorRamp() { Reset(); }
  // Two keys: (0, opaque white) and (1, opaque black).
  void Reset();
  int AddKey(float t, float a, float r, float g, float b);
  int AddKeyARGB(float t, uint32_t argb);
  uint32_t GetColorARGB(float phase) const;
  // Key i packed; i <= 0 gives key 0, i >= Count the last key.
  uint32_t GetKeyARGB(int i) const;
  void Serialize(OutStream& out) const;
  bool Unserialize(InStream& in);
  bool ToString(char* buffer, int capacity) const;
  bool FromString(const char* text);

  float Times[kRampCapacity];
  float Colors[kRampCapacity][4];  // a, r, g, b
  int32_t Count;
};

// Removes key i when 1 <= i <= Count - 2 (the end keys stay); false otherwise.
bool AlphaRampDeleteKey(AlphaRamp& ramp, int i);
bool ColorRampDeleteKey(ColorRamp& ramp, int i);

// Bytes that `pixels` pixels of a ColorFormat occupy.
int ColorFormatRowBytes(int format, int pixels);
