#include "uv/EdgeHash.h"

// Unchanged, mirrored about the main diagonal, quarter turn, mirrored about the other diagonal, quarter turn
// the other way, mirrored in x, mirrored in y, half turn.
int32_t PackOrientations[8][4] = {{1, 0, 0, 1},  {0, 1, 1, 0},  {0, -1, 1, 0}, {0, -1, -1, 0},
                                  {0, 1, -1, 0}, {-1, 0, 0, 1}, {1, 0, 0, -1}, {-1, 0, 0, -1}};

void InitPackOrientations() {
  static const int32_t table[8][4] = {{1, 0, 0, 1},  {0, 1, 1, 0},  {0, -1, 1, 0}, {0, -1, -1, 0},
                                      {0, 1, -1, 0}, {-1, 0, 0, 1}, {1, 0, 0, -1}, {-1, 0, 0, -1}};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) PackOrientations[i][j] = table[i][j];
}
