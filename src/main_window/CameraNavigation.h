// Mouse navigation of the painting view: the row of seven buttons at the top right of the tool options bar
// (ambient light, light brightness, light direction, orbit, pan, zoom, reset), the drag each of them
// starts, and the hidden-layer warning. The camera orbits about CameraPivot (app_view/MayaController.h).
//
// A press on a drag button sets the drag mode and remembers where the cursor was; every idle frame while
// the left button stays down UpdateMouseDrag turns the cursor's offset from there into one step of the
// drag and puts the cursor back (a tablet positions the cursor itself: there the start follows the cursor
// instead). The first idle frame with the button up ends the drag. The navigator panel's buttons use the
// same codes with 0x100 added: their drag runs at half speed.
//
// Light 0 of LightDirections is the model view's main light: its direction and, by its length, its
// brightness; it is read from and written back to the options shell around each light step.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Vector4D.h"

// The three light directions of the model view; light 0 is the main light (length = brightness).
extern Vector4D LightDirections[3];

// Drag modes: 0 none, 1 orbit, 2 pan, 3 zoom, 4 nothing, 5 light direction, 6 brightness, 7 ambient.
int CameraDragMode();
bool CameraDragHalfSpeed();
// Ends any drag (mode 0, full speed); for a fresh start.
void ResetCameraDrag();

// One step of the running drag; once per idle frame.
void UpdateMouseDrag();
// One camera step for a cursor offset in pixels: kind 0 orbit, 1 pan, 2 zoom. Nothing without a current
// camera or with an empty viewport.
void DragCamera(float dx, float dy, int kind);
void DragLightDirection(Vector4D& light, int dx, int dy);
void DragLightBrightness(Vector4D& light, int dx, int dy);
void DragAmbient(int dx, int dy);
// Appends the navigation and light bar to the tool options bar.
void BuildNavigationPanel();

// The localised "PAINT_INVIS_LAYER" as the main view's centred message for 2000 ms.
void WarnInvisibleLayer();

// The drag buttons' codes (OnNavigationButton): 0 orbit, 1 pan, 2 zoom, 3 reset, 4 light direction,
// 5 brightness, 6 ambient; 105 and 106 are the draw callbacks of the brightness and ambient texts.
constexpr int kNavigatorHalfSpeed = 0x100;
