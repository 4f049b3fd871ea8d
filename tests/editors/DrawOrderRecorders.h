// What the editors' draw-order tests share: a log of the passes drawn, the sky and the render system's
// flush writing their names into it.
#pragma once

#include <string>
#include <vector>

#include "engine/ISkyRenderer.h"
#include "support/NullRenderSystem.h"

namespace draw_order {

using Log = std::vector<std::string>;

class RecordingSky : public ISkyRenderer {
 public:
  explicit RecordingSky(Log* log) : log_(log) {}
  void Render() override { log_->push_back("sky"); }

 private:
  Log* log_;
};

class RecordingRenderSystem : public NullRenderSystem {
 public:
  explicit RecordingRenderSystem(Log* log) : log_(log) {}
  void FlushDrawCalls() override { log_->push_back("flush"); }

 private:
  Log* log_;
};

}  // namespace draw_order
