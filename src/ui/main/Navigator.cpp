/*
 * Turns the current camera to an axis-aligned view by replacing only the rotation part of its
 * world matrix.
 */
#include "ui/main/Navigator.h"

#include "math/ICamera.h"
#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "math/rsDraw.h"

bool SetAxisView(int a, int b, int c) {
  ICamera* camera = GetCurrentCamera();
  if (!camera) return true;
  Vector3D x, y, z;
  if (a != 0) {
    x = Vector3D(0, float(-a), 0), y = Vector3D(0, 0, 1), z = Vector3D(float(-a), 0, 0);
  } else if (b != 0) {
    x = Vector3D(float(b), 0, 0), y = Vector3D(0, 0, 1), z = Vector3D(0, float(-b), 0);
  } else if (c != 0) {
    x = Vector3D(1, 0, 0), y = Vector3D(0, float(c), 0), z = Vector3D(0, 0, float(c));
  } else {
    return true;
  }
  Matrix3D rotation;
  // Every branch keeps X cross Y equal to Z, so the view is never mirrored: a = 1 gives (0, -1, 0)
  // x (0, 0, 1) = (-1, 0, 0).
  rotation.SetColumns(x, y, z);
  Matrix4D world = camera->GetWorldTM();
  world.setRotation(rotation);
  camera->SetWorldTM(world);
  return true;
}
