// Hand-made LWO2 bytes for the LWO tests: every field spelled out big-endian, independently of the codec.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "comms/cFile.h"

namespace lwo_bytes {

struct Bytes {
  std::string s;

  Bytes& id(const char* four) {
    s.append(four, 4);
    return *this;
  }
  Bytes& u8(unsigned v) {
    s.push_back(char(v & 0xFF));
    return *this;
  }
  Bytes& u16(unsigned v) { return u8(v >> 8).u8(v); }
  Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Bytes& f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return u32(v);
  }
  Bytes& vx(uint32_t v) { return v < 0xFF00 ? u16(v) : u32(v | 0xFF000000u); }
  // Text, terminator, and a pad byte when the count with the terminator is odd.
  Bytes& str(const std::string& text) {
    s += text;
    s.push_back(0);
    if ((text.size() + 1) % 2) s.push_back(0);
    return *this;
  }
  Bytes& raw(const std::string& bytes) {
    s += bytes;
    return *this;
  }
  // id, u32 length, data, pad byte when odd.
  Bytes& chunk(const char* four, const Bytes& body) {
    id(four).u32(uint32_t(body.s.size())).raw(body.s);
    if (body.s.size() % 2) u8(0);
    return *this;
  }
  // id, u16 length, data, pad byte when odd.
  Bytes& sub(const char* four, const Bytes& body) {
    id(four).u16(unsigned(body.s.size())).raw(body.s);
    if (body.s.size() % 2) u8(0);
    return *this;
  }
  // id, u16 length, data, never padded (node-graph chunks).
  Bytes& node(const char* four, const Bytes& body) {
    id(four).u16(unsigned(body.s.size())).raw(body.s);
    return *this;
  }
};

inline Bytes B() { return Bytes(); }

// A whole file: "FORM", length, "LWO2", body.
inline std::string Lwo2(const Bytes& body) {
  Bytes f;
  f.id("FORM").u32(uint32_t(body.s.size() + 4)).id("LWO2").raw(body.s);
  return f.s;
}

inline comms::cFile* FileOf(const std::string& bytes, const char* name = "model.lwo") {
  return new comms::cFile(comms::cFile::CopyBlock{}, bytes.data(), int(bytes.size()), name);
}

inline std::string BytesOf(const comms::cFile& f) {
  return std::string(reinterpret_cast<const char*>(f.data.items), size_t(f.data.count));
}

}  // namespace lwo_bytes
