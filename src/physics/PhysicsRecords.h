// Reading the physics records: each field is read in turn while the record holds it; a record that ends
// early keeps the defaults of the fields after the end (the node stream reader stays within the record's
// stored size), so a damaged record reads what it holds. Values are only stored here: they are checked when
// they are handed to ODE.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/NodeStream.h"
#include "engine_base/kStream.h"
#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "math/Vector3D.h"
#include "scene/TransformNode.h"

namespace physics {

class RecordReader {
 public:
  explicit RecordReader(InStream& s) : s_(s) {}
  RecordReader& operator()(float& v) { return Raw(&v, 4); }
  RecordReader& operator()(int32_t& v) { return Raw(&v, 4); }
  RecordReader& operator()(bool& v) {
    uint8_t b = v ? 1 : 0;
    Raw(&b, 1);
    v = b != 0;
    return *this;
  }
  RecordReader& operator()(uint8_t& v) { return Raw(&v, 1); }
  RecordReader& operator()(Vector3D& v) {
    if (ok_ && !ReadVector3D(s_, v)) ok_ = false;
    return *this;
  }
  RecordReader& operator()(Matrix4D& m) {
    if (ok_ && !ReadMatrix4D(s_, m)) ok_ = false;
    return *this;
  }
  RecordReader& operator()(Matrix3D& m) {
    if (ok_ && !ReadMatrix3D(s_, m)) ok_ = false;
    return *this;
  }
  RecordReader& operator()(std::string& text) {
    if (!ok_) return *this;
    std::string t;
    if (ReadString(s_, t)) text = t;
    else ok_ = false;
    return *this;
  }
  // False once a field was missing.
  bool Complete() const { return ok_; }

 private:
  RecordReader& Raw(void* out, uint32_t n) {
    unsigned char buffer[4];
    if (ok_ && s_.Read(buffer, n) == n) std::memcpy(out, buffer, n);
    else ok_ = false;
    return *this;
  }
  InStream& s_;
  bool ok_ = true;
};

}  // namespace physics
