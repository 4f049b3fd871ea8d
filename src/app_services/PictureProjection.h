// The picture laid over the model while painting: the process-wide transform that places a TexImage and
// maps points of the model to its texture coordinates.
//
// PictureMappingType 0 (screen mapping): a model point is projected to screen pixels and PictureMatrix maps
// those pixels to picture coordinates, so the picture stays fixed on the screen while the model turns.
// Any other value (cube mapping): the dominant axis of the surface normal is dropped and PictureMatrix maps
// the remaining plane coordinates (model units) to picture coordinates: x-axis (y, z), y-axis (-x, z),
// z-axis (x, y). Matrices act on row vectors (p' = p * M). The user moves, rotates and scales the picture
// with the right mouse button and Ctrl / Shift; the painting frame calls UpdatePictureDrag and
// UpdatePictureProjection every frame. User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Matrix4D.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"

class TexImage;

extern Matrix4D PictureMatrix;
extern int PictureMappingType;
// Totals of the placement since the last reset: radians, horizontal scale product, pan in pixels.
extern float PictureRotation;
extern float PictureScale;
extern Vector3D PicturePan;
// Half the render viewport, refreshed by UpdatePictureProjection.
extern float HalfViewportWidth;
extern float HalfViewportHeight;
// World point to picture coordinates through the current camera, for TexImage::SampleProjected.
extern Matrix4D PictureProjectionMatrix;
// Cursor (client pixels) where the right-button drag started, and of the previous frame.
extern float PictureDragAnchor[2];
extern float PictureDragLast[2];

// Clears the totals; with a picture of positive size, one screen pixel becomes one picture pixel with the
// picture's corner at the screen's top-left. An empty picture leaves the matrix as it is.
void ResetPictureMatrix(const TexImage& picture);
// Turns the picture by angle (radians) about the screen point (cx, cy).
void RotatePictureMatrix(float cx, float cy, float angle);
// Moves the lookup by (dx, -dy) pixels.
void PanPictureMatrix(float dx, float dy);
// Scales the lookup by (sx, sy) about the screen point (cx, cy).
void ScalePictureMatrix(float cx, float cy, float sx, float sy);
// Refreshes the half viewport and PictureProjectionMatrix from the render system and the current camera.
void UpdatePictureProjection();
// Per frame: right drag with Ctrl and Shift stretches, Ctrl rotates, Shift scales, no modifier pans, Alt
// does nothing; only the horizontal movement (1 / 100 per pixel) drives rotating and scaling.
void UpdatePictureDrag(const TexImage& picture);
// Writes the picture coordinates of the point into its x and y (see the mappings above).
void ProjectToPicture(Vector3D& point, const Vector3D& normal);
// As ProjectToPicture; in the cube mapping, where the second-largest normal component exceeds 0.75 of the
// largest, also the mapping of that axis into second.x, second.y with the weight (ratio - 0.75) * 2 in
// second.z (the caller passes second.z = 0). In the screen mapping point.z and second.z become 0.
void ProjectToPictureBlended(Vector4D& point, Vector4D& second, const Vector3D& normal);
// The two picture coordinates of a world point with its normal, packed as TexImage::SampleBlend takes them:
// `a` the point's own mapping, `b` the blended second axis with its weight in b.z (0: none).
void SamplePictureAt(const Vector3D& worldPoint, const Vector3D& normal, Vector4D& a, Vector4D& b);
// The picture's colour at many world points at once: out[i] = picture.SampleBlend(a, b) with a, b from
// SamplePictureAt(points[i], normals[i]), the same values as one call per point. In the cube mapping a run
// of enough points is spread over the cores (platform::ParallelFor); the screen mapping asks the render
// system for its matrices and stays on the calling thread. Neither the placement nor the picture may change
// during the call.
void SamplePictureAtPoints(const TexImage& picture, const Vector3D* points, const Vector3D* normals, int32_t count,
                           Vector4D* out);
