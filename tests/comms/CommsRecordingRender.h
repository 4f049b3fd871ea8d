// A cRender that records what the comms shapes, gizmos and grid draw: each primitive with its kind,
// vertices and indices, and each line with its ends, colour and width.
#pragma once
#include <cstring>
#include <vector>

#include "comms/cRender.h"
#include "comms/cVertexLayout.h"

namespace comms_test {

struct RecordedPrimitive {
  int type = 0;
  comms::cVertexLayout layout;
  std::vector<comms::cColorVertex> vertices;  // types 2 and 4
  std::vector<comms::cScreenPoint> points;    // type 1
  std::vector<int32_t> indices;
};

struct RecordedLine {
  comms::cVec3 a, b;
  comms::cColor colour;
  float width = 0;
};

class RecordingRender : public comms::cRender {
 public:
  void DrawPrimitive(int type, const comms::cVertexLayout& layout, const void* vertices, int count,
                     const int32_t* indices, int indexCount, int) override {
    RecordedPrimitive p;
    p.type = type;
    p.layout = layout;
    if (type == 1) {
      p.points.resize(count);
      if (count) std::memcpy(p.points.data(), vertices, count * sizeof(comms::cScreenPoint));
    } else {
      p.vertices.resize(count);
      if (count) std::memcpy(p.vertices.data(), vertices, count * sizeof(comms::cColorVertex));
    }
    if (indices) p.indices.assign(indices, indices + indexCount);
    primitives.push_back(p);
  }
  void DrawLine(const comms::cVec3& a, const comms::cVec3& b, const comms::cColor& c, float width) override {
    lines.push_back({a, b, c, width});
  }
  void SetBlend(int s, int d) override { blends.push_back({s, d}); }
  void Clear() {
    primitives.clear();
    lines.clear();
    blends.clear();
  }
  std::vector<RecordedPrimitive> primitives;
  std::vector<RecordedLine> lines;
  std::vector<std::pair<int, int>> blends;
};

// Installs a recorder as the current renderer for the life of the object.
struct CurrentRecorder {
  RecordingRender render;
  comms::cRender* old;
  CurrentRecorder() : old(comms::cCurrentRender) { comms::cCurrentRender = &render; }
  ~CurrentRecorder() { comms::cCurrentRender = old; }
};

}  // namespace comms_test
