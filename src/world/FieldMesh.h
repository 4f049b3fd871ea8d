// FieldMesh: the swaying crops of a FieldPatch node. Each cell of the field is a quadrilateral whose side A
// runs from a0 to a1 and side B from b0 to b1; AddStrips fills it with vertical textured strips (one per 6
// units of the longer side) from side A to side B, blade height 30 x age, tinted from grey-green (age 0) to
// white (age 1). A strip is four Vertex2t vertices (top A, top B, foot A, foot B) drawn as a quad list with
// the alpha-tested shader "field" and "pole1.tga", whose blades lie in the top eighth (v 0 .. 0.125).
// AnimateAndDraw moves only the tops by a wind of the process clock, draws, and empties the mesh; the sway
// applies to freshly built vertices, so it never accumulates.
//
// A side of zero length keeps its strip ends at its corner; a cell with a non-finite corner is skipped.
// FieldPatch reaches the mesh through IFieldPatchMesh (corners top, right, left, bottom are a1, b1, a0, b0).
//
// User-interface thread only.
#pragma once
#include "scene/BasicNodes.h"
#include "math/Primitive.h"
#include "math/Vector3D.h"

class FieldMesh : public BaseMesh, public IFieldPatchMesh {
 public:
  static constexpr int kMaxVertices = 16384;

  // Texture, shader, vertex storage (16384 vertices, quad list) and the random table.
  void Init();
  // False (nothing added) when the strips do not fit; true otherwise, also when nothing was added.
  bool AddStrips(const Vector3D& a1, const Vector3D& b1, const Vector3D& a0, const Vector3D& b0, float age,
                 float unused = 0.0f);
  void AnimateAndDraw();
  // Wind strength at a point and time (milliseconds), with its direction.
  float Wind(float x, float y, float time, float& dirX, float& dirY) const;

  // --- IFieldPatchMesh ---
  bool AddPatch(const Vector3D corners[4], float age, float scale) override;
  void Flush() override { AnimateAndDraw(); }

  bool IsInitialised() const { return initialised_; }

  float bladeHeight = 30.0f;

 private:
  bool initialised_ = false;
  float table_[1024] = {};
};

// Installs the FieldPatch mesh factory and the height query of the ground (the active terrain's).
void InstallFieldPatchMeshes();
