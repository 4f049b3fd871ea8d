// Turning the view camera to look along a coordinate axis (the view row's camera-direction choice and the
// keypad views).
#pragma once

// (a, b, c): exactly one of them -1 or 1, the others 0. The current camera keeps its position and takes the
// rotation whose columns are X, Y, Z:
//   a != 0: X = (0, -a, 0), Y = (0, 0, 1), Z = (-a, 0, 0)
//   b != 0: X = (b, 0, 0),  Y = (0, 0, 1), Z = (0, -b, 0)
//   c != 0: X = (1, 0, 0),  Y = (0, c, 0), Z = (0, 0, c)
// Nothing without a current camera. True.
bool SetAxisView(int a, int b, int c);
