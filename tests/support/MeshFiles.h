// Mesh files as other programs write them, made by the tests: right-handed, y up, faces counter-clockwise
// seen from outside. A UV sphere of radius 1 about the origin, `segments` around and `rings` from pole to
// pole; the rows at the poles meet in one vertex (triangles there), neighbouring faces share their
// vertices, and the texture seam runs along the first meridian (its positions shared, its texture
// coordinates not).
#pragma once
#include <string>

namespace testing_support {

struct SphereFileOptions {
  int segments = 16;
  int rings = 8;
  bool uvs = true;      // "vt" lines / a UV layer
  // "vn" lines (OBJ only): none, one smooth normal per vertex, or one per face (a faceted look, as a
  // flat-shaded export writes them; the faces still share their positions).
  enum Normals { kNone, kSmooth, kFlat } normals = kNone;
};

// Wavefront OBJ text.
std::string CounterClockwiseSphereObj(const SphereFileOptions& options = {});
// FBX 7.4 text (the ASCII form: the binary form is not needed to read one).
std::string CounterClockwiseSphereFbx(const SphereFileOptions& options = {});

}  // namespace testing_support
