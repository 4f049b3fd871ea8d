// cGrid: a comms widget that draws a reference grid on the ground plane with the coordinate axes through
// the current renderer, in the current viewer's frame: light minor lines, darker major lines every
// `majorStep`, black negative half-axes and red, green and blue positive ones. The up axis is Y in angle
// mode 0 and Z otherwise; in angle mode 1 the grid lies in the XY plane.
#pragma once
#include <cstdint>

#include "comms/cWidget.h"

namespace comms {

class cGrid : public cWidget {
 public:
  cGrid();
  void Render() override;

  float size = 20;       // lines run from -size to +size
  float height = 20;     // length of the up axis
  float majorStep = 5;
  int32_t subdivisions = 5;  // minor steps per major step
  bool showAxes = true;
  bool showMajor = true;
  bool showMinor = true;
};

}  // namespace comms
