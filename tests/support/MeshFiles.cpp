/*
 * Computes a unit sphere once as plain arrays and prints it as OBJ or ASCII FBX text. Both writers
 * build a Sphere from the options and then walk its arrays in order, so the order in which its
 * constructor appends points and faces decides every index in the output. Positions and texture
 * coordinates are numbered apart, which lets a seam vertex keep one position and have two texture
 * coordinates.
 */
#include "support/MeshFiles.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace testing_support {

namespace {

// Both indices start at zero and count whole points, not doubles: position p begins at positions[3
// * p].
struct Corner {
  int position, texCoord;
};

// Positions, texture coordinates and faces of the sphere; corners counter-clockwise seen from outside.
struct Sphere {
  std::vector<double> positions;  // x, y, z
  std::vector<double> texCoords;  // u, v
  std::vector<std::vector<Corner>> faces;

  // Needs rings of at least 2, so that no face touches both poles. The default 16 by 8 gives 2 + 7
  // * 16 = 114 positions, 9 * 17 = 153 texture coordinates and 128 faces.
  explicit Sphere(const SphereFileOptions& o) {
    const double pi = 3.14159265358979323846;
    // theta is measured from +y and phi turns from +x towards +z, so add(0, 0) gives (0, 1, 0).
    auto add = [&](double theta, double phi) {
      positions.insert(positions.end(),
                       {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
    };
    // The position lambda below relies on this order: north pole first, then the inner rows, south
    // pole last.
    add(0, 0);
    for (int j = 1; j < o.rings; ++j)
      for (int i = 0; i < o.segments; ++i) add(pi * j / o.rings, 2 * pi * i / o.segments);
    add(pi, 0);
    const int south = int(positions.size() / 3) - 1;
    // Both bounds are inclusive: column `segments` repeats column 0's positions with u = 1 instead
    // of 0, and each pole gets a full row.
    for (int j = 0; j <= o.rings; ++j)
      for (int i = 0; i <= o.segments; ++i)
        texCoords.insert(texCoords.end(), {double(i) / o.segments, 1.0 - double(j) / o.rings});
    auto position = [&](int i, int j) {
      // The modulo closes the ring: with 16 segments, position(16, 1) is 1, the same vertex as
      // position(0, 1).
      return j == 0 ? 0 : j == o.rings ? south : 1 + (j - 1) * o.segments + i % o.segments;
    };
    // The texture index does not wrap: with 16 segments, corner(16, 1) uses 17 + 16 = 33 while
    // corner(0, 1) uses 17.
    auto corner = [&](int i, int j) { return Corner{position(i, j), j * (o.segments + 1) + i}; };
    // Going round (i) then down (j) from the north pole turns counter-clockwise about the outward normal.
    for (int j = 0; j < o.rings; ++j)
      for (int i = 0; i < o.segments; ++i) {
        std::vector<Corner> face{corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)};
        if (j == 0) face.erase(face.begin() + 1);              // both upper corners are the north pole
        // Offset 3 is still the lower corner at i, because the erase above has not shortened a
        // face of this row.
        if (j == o.rings - 1) face.erase(face.begin() + 3);    // both lower corners are the south pole
        faces.push_back(face);
      }
  }
};

// Tiny values become plain zero, otherwise a rounding residue such as -1e-17 would print as
// "-0.000000".
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", std::fabs(v) < 5e-7 ? 0.0 : v);
  return text;
}

std::string List(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out;
}

}  // namespace

std::string CounterClockwiseSphereObj(const SphereFileOptions& options) {
  const Sphere s(options);
  std::string out = "# UV sphere, y up, counter-clockwise faces\n";
  for (size_t i = 0; i < s.positions.size(); i += 3)
    out += "v " + Number(s.positions[i]) + " " + Number(s.positions[i + 1]) + " " + Number(s.positions[i + 2]) + "\n";
  if (options.uvs)
    for (size_t i = 0; i < s.texCoords.size(); i += 2)
      out += "vt " + Number(s.texCoords[i]) + " " + Number(s.texCoords[i + 1]) + "\n";
  auto vn = [&](double x, double y, double z) {
    out += "vn " + Number(x) + " " + Number(y) + " " + Number(z) + "\n";
  };
  // Written in position order, so a vertex's normal index equals its position index.
  if (options.normals == SphereFileOptions::kSmooth)  // a unit sphere about the origin: the position
    for (size_t i = 0; i < s.positions.size(); i += 3) vn(s.positions[i], s.positions[i + 1], s.positions[i + 2]);
  if (options.normals == SphereFileOptions::kFlat)
    for (const auto& face : s.faces) {  // the direction of the face's centre
      // The sum is not divided by the corner count, since normalising removes the scale anyway.
      double c[3] = {0, 0, 0};
      for (const Corner& k : face)
        for (int a = 0; a < 3; ++a) c[a] += s.positions[size_t(k.position) * 3 + a];
      const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
      vn(c[0] / length, c[1] / length, c[2] / length);
    }
  out += options.normals == SphereFileOptions::kFlat ? "s off\n" : "s 1\n";
  for (size_t f = 0; f < s.faces.size(); ++f) {
    out += "f";
    for (const Corner& c : s.faces[f]) {
      const std::string p = std::to_string(c.position + 1), t = std::to_string(c.texCoord + 1);
      // Flat normals were written one per face in this same order, hence f + 1; OBJ indices start
      // at one.
      const std::string n = options.normals == SphereFileOptions::kFlat ? std::to_string(f + 1) : p;
      out += " " + p;
      // With texture coordinates and smooth normals the first face of the default sphere reads "f
      // 1/1/1 3/19/3 2/18/2".
      if (options.uvs && options.normals) out += "/" + t + "/" + n;
      else if (options.uvs) out += "/" + t;
      else if (options.normals) out += "//" + n;
    }
    out += "\n";
  }
  return out;
}

// The normals option is not read here; only the uvs switch changes the text.
std::string CounterClockwiseSphereFbx(const SphereFileOptions& options) {
  const Sphere s(options);
  std::vector<std::string> vertices, indices, uvs, uvIndices;
  for (double v : s.positions) vertices.push_back(Number(v));
  for (double v : s.texCoords) uvs.push_back(Number(v));
  for (const auto& face : s.faces)
    for (size_t k = 0; k < face.size(); ++k) {
      // The last corner of a polygon is written as -(index + 1).
      indices.push_back(std::to_string(k + 1 < face.size() ? face[k].position : -face[k].position - 1));
      // One entry per polygon corner, in step with indices but without the negative end mark: the
      // first default face gives 0,2,-2 there and 0,18,17 here.
      uvIndices.push_back(std::to_string(face[k].texCoord));
    }
  // The number after each asterisk counts single values, not points: 114 positions give 342.
  std::string out =
      "; FBX 7.4.0 project file\n"
      "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
      "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n"
      "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",1\n"
      "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n\t}\n}\n"
      "Objects:  {\n"
      "\tGeometry: 1000, \"Geometry::Sphere\", \"Mesh\" {\n"
      "\t\tVertices: *" + std::to_string(vertices.size()) + " {\n\t\t\ta: " + List(vertices) + "\n\t\t}\n"
      "\t\tPolygonVertexIndex: *" + std::to_string(indices.size()) + " {\n\t\t\ta: " + List(indices) + "\n\t\t}\n"
      "\t\tGeometryVersion: 124\n";
  if (options.uvs)
    out += "\t\tLayerElementUV: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"map1\"\n"
           "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
           "\t\t\tUV: *" + std::to_string(uvs.size()) + " {\n\t\t\t\ta: " + List(uvs) + "\n\t\t\t}\n"
           "\t\t\tUVIndex: *" + std::to_string(uvIndices.size()) + " {\n\t\t\t\ta: " + List(uvIndices) +
           "\n\t\t\t}\n\t\t}\n"
           "\t\tLayer: 0 {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n"
           "\t\t\t\tTypedIndex: 0\n\t\t\t}\n\t\t}\n";
  // The connections refer to the ids above: geometry 1000 hangs on model 2000, and the model on
  // the root, 0.
  out += "\t}\n"
         "\tModel: 2000, \"Model::Sphere\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
         "}\n"
         "Connections:  {\n\tC: \"OO\",2000,0\n\tC: \"OO\",1000,2000\n}\n";
  return out;
}

}  // namespace testing_support
