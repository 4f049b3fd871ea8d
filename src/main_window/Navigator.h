// The navigator window and turning the view camera to look along a coordinate axis (the view row's
// camera-direction choice and the keypad views).
#pragma once

class FrameWidget;

// The navigator: a small side panel "NAVIGATOR" with three 32-pixel icons of "icons\Navigation.dds" (a
// sheet of 4 x 2 cells: 1 rotate, 2 move, 3 scale) lit while the cursor is over them; a left press on one
// starts its camera drag as started from the navigator (main_window/CameraNavigation.h). Made once: a second
// call while the window is still in the widget tree does nothing.
void BuildNavigatorWindow();
// The window, null until built.
extern FrameWidget* NavigatorWindow;
// The navigator's icon sheet and its three icons: cell, hint key.
constexpr const char* kNavigationSheet = "icons\\Navigation.dds";
struct NavigatorIcon {
  int cell;
  const char* hint;
};
constexpr NavigatorIcon kNavigatorIcons[3] = {
    {1, "NAVY_RORATE_HINT"}, {2, "NAVY_MOVE_HINT"}, {3, "NAVY_SCALE_HINT"}};

// (a, b, c): exactly one of them -1 or 1, the others 0 (with more, the first non-zero one counts). The
// current camera takes X, Y, Z as its right, up and view axes (the rows of its world transform), so it looks
// along Z:
//   a != 0: X = (0, -a, 0), Y = (0, 0, 1), Z = (-a, 0, 0)
//   b != 0: X = (b, 0, 0),  Y = (0, 0, 1), Z = (0, -b, 0)
//   c != 0: X = (1, 0, 0),  Y = (0, c, 0), Z = (0, 0, c)
// It turns about the orbit centre (CameraPivot), keeping its distance from it: a camera that only turned in
// place would look past the model for every view but the one it came from. A camera at the centre keeps its
// position. Nothing without a current camera. True.
bool SetAxisView(int a, int b, int c);

// A new model: the orbit centre goes to the middle of its bounding box (world units, model x ViewScale),
// and the current camera slides across its line of sight, keeping direction and depth, until that line
// passes through the centre, so that orbiting turns the model about its middle on the screen. Nothing
// without a model or a camera.
void CentreOrbitOnModel();
