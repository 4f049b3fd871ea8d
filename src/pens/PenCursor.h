// The pen cursor on the model and the painting material's picture around it and over the view, drawn each
// frame by the main frame routine (and, for the line and curve guides, by the pen footprint drawing).
//
// The cursor: a shaded fan of the pen's colour preview over the material picture, the pen's height
// profile across its diameter, and a yellow circle; each mirror copy of the pen shows as a small yellow
// square. With Caps Lock on the pen itself is only a 3-pixel square.
//
// The picture: in the screen mapping (PictureMode 0) the picture is laid over the whole view with
// PictureOpacity; in the cube mapping (1) it shows on the faces around the cursor while the right button is
// down. While PictureLocked, the screen mapping follows the model point PictureAnchor when the camera
// moves.
//
// Points are world units (model position x ViewScale). User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Vector3D.h"

class Matrix4D;
class MtlImages;

// 0: the material picture is projected from the screen; 1: from the three axis planes ("cube"). The same
// value as the picture projection's mapping type (app_services/PictureProjection.h).
extern int& PictureMode;
extern int32_t PictureShowMode;        // 1: overlay only while the right button is down; 2: not while the left
extern float PictureOpacity;           // opacity of the overlay (0.3)
extern int32_t PictureLocked;          // the overlay follows the model when the camera moves (1)
extern Vector3D PictureAnchor;         // the model point the overlay is attached to (set each frame)
extern int32_t DefaultPictureTexture;  // bound where the material has no image (-1 until the main window sets it)
// Set by DrawPictureOverlay: the current material has an image in one of its slots 0..2 that is switched
// on. The material options panel's picture control shows it.
extern bool PictureBound;

// Draws the cursor at `centre` with `radius` and the mirror copies' squares (see the head comment).
// showPicture binds the material's images; shade draws the shaded fan; genericProfile draws the profile of
// the first pen of the list, facing the camera; smoothing draws the smoothing profile in green.
void DrawPenCursor(const Vector3D& centre, float radius, bool showPicture, bool shade, bool genericProfile,
                   bool smoothing);
// The picture on the faces of the pen region around the cursor (at least 50 units across).
void DrawPictureFade();
// The picture over the whole view (screen mapping only).
void DrawPictureOverlay();

// w = ((x, y, z, 1) M).w; 1 / w when w is not 1, else the length of M's upper-left 3 x 3 block taken as
// nine numbers (for an orthographic M with uniform scale s: s sqrt(3)).
float PerspectiveScale(float x, float y, float z, const Matrix4D& M);
// v := (v, 1) x the render system's world-view-projection, divided by w (left as it is when w is 0).
void ProjectToNdc(Vector3D& v);
// Normalised device coordinates to viewport pixels, the viewport's origin not added.
void NdcToViewport(float& x, float& y);

// Asks for the image of slot 0..3 of `material` in an open-file dialog started in "UserData\"; a chosen
// file replaces the slot's image. The materials are written back in every case.
void BrowseImageFile(MtlImages& material, int slot);
