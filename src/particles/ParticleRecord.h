// Reading the fixed-width fields of a particle node's record: every field is read into a local first, so a
// record cut short leaves the node as it was (the reader answers false once any read came up short).
#pragma once
#include <cstdint>
#include <string>

#include "engine/NodeStream.h"
#include "engine_base/kStream.h"

// One field read whole into `field`, or false with the field unchanged.
template <class T>
bool ReadField(InStream& s, T& field) {
  T value{};
  if (s.Read(&value, sizeof(T)) != sizeof(T)) return false;
  field = value;
  return true;
}

class RecordReader {
 public:
  explicit RecordReader(InStream& s) : s_(s) {}
  template <class T>
  RecordReader& operator>>(T& value) {
    static_assert(sizeof(T) <= 4 || sizeof(T) == 8);
    if (ok_ && s_.Read(&value, sizeof(T)) != sizeof(T)) ok_ = false;
    return *this;
  }
  RecordReader& operator>>(std::string& text) {
    if (ok_ && !ReadString(s_, text)) ok_ = false;
    return *this;
  }
  bool ok() const { return ok_; }

 private:
  InStream& s_;
  bool ok_ = true;
};
