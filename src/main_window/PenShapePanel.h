// The pen-shape panel's current-pen preview grid (the panel itself is a set of PenInterface callbacks,
// ui/MainWindowShared.h): with m pens in the random set, rows = integer part of sqrt(m + 1) and columns the
// fewest with columns x rows >= m.
#pragma once

struct PenPreviewGrid {
  int rows = 0, columns = 0;
};

PenPreviewGrid GetPenPreviewGrid(int entries);
