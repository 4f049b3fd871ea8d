// TransformNode: the scene node that carries a local 4x4 transform, and the base of everything placed in 3D
// space (lights, locators, bones, cameras, sprites, effects).
//
// Matrices are row-major and act on row vectors (p' = p*M): rows 0..2 are the X, Y and Z axes (their lengths
// are the per-axis scale), row 3 the translation. A child's world matrix is its local matrix times its
// parent's world matrix. Only LocalTM is stored; InitialTM is the matrix as loaded.
//
// Rendering composes transforms on the global WorldTMStack: with ComposeWorldTM on, a node pushes LocalTM
// relative to the top and caches the result in WorldTM; with it off, the cached WorldTM is pushed as it
// is (a model redrawn from its last composing pass).
//
// Record payload after the SNode part: LocalTM as 12 floats (rows 0..3, columns 0..2), 48 bytes.
// User-interface thread only.
#pragma once
#include <cstdint>

#include "engine/SNode.h"
#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "math/MatrixStack.h"

class InStream;
class OutStream;

// The transform stack of the scene pass (128 entries); drawing nodes read its top as their world matrix.
extern MatrixStack WorldTMStack;
// Selects how TransformNode::Render obtains world matrices (see above); false at start.
extern bool ComposeWorldTM;
// Incremented by every position and scale setter: a model whose transforms were edited gets a new
// instance in the model cache.
extern int32_t TransformEditCount;

class TransformNode : public SNode {
 public:
  // LocalTM and InitialTM the identity; the node counts as a transform in every world-matrix walk.
  TransformNode();

  // Members "ScaleX/Y/Z", "PosX/Y/Z" and the methods "Reset", "SetToInitial", "SetSubtreeToInitial",
  // "FlipAxis", "AttachEffect", after the SNode members.
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "TransformNode"; }
  uint32_t GetClassID() const override { return MakeClassTag("MOVB"); }
  // Pushes the node's world matrix for its subtree, renders the children, pops.
  void Render() override;
  void Serialize(OutStream& s) override;
  // LocalTM and InitialTM both become the stored matrix. False when the 48 bytes are not all there (the
  // matrices are then unchanged).
  bool Unserialize(InStream& s) override;

  // LocalTM times the world matrix of the transforming ancestors, computed now (WorldTM is not used).
  Matrix4D GetWorldTM() const;
  // LocalTM becomes world times the inverse of the parents' matrix; a singular parent matrix keeps LocalTM.
  void SetWorldTM(const Matrix4D& world);
  void SetTransform(const Matrix4D& m) { LocalTM = m; }

  // Row 0 of LocalTM and of InitialTM; rows 1 and 2 of LocalTM only.
  void SetAxisX(float x, float y, float z);
  void SetAxisY(float x, float y, float z);
  void SetAxisZ(float x, float y, float z);
  // The row's direction (its unit axis when the row is shorter than 1e-11) times s; counts an edit.
  void SetScaleX(float s);
  void SetScaleY(float s);
  void SetScaleZ(float s);
  float GetScale() const;
  // Euler angles in degrees (X, then Y, then Z rotation); the setters clamp the new angle to [-180, 180]
  // and keep the per-axis scale and the translation.
  float GetRotX() const;
  float GetRotY() const;
  float GetRotZ() const;
  void SetRotX(float degrees);
  void SetRotY(float degrees);
  void SetRotZ(float degrees);

  void Reset() { LocalTM = Matrix4D::identity; }
  void SetToInitial() { LocalTM = InitialTM; }
  // SetToInitial on this node and every transform node below it.
  void SetSubtreeToInitial();
  // Negates the Y and Z axes; row 0 and the translation stay.
  void FlipAxis();
  // Links a new attached-effect node named "Effect" (nothing while that class is not registered).
  void AttachEffect();

  Matrix4D LocalTM;
  // Cached by the last composing render; identity until then.
  Matrix4D WorldTM = Matrix4D::identity;
  Matrix4D InitialTM;

 private:
  void SetRotation(float rx, float ry, float rz);
};

// The world matrix of the nearest transforming node at or above `node`: identity for null or when there
// is none.
Matrix4D GetWorldTM(const SNode* node);
// The product of the LocalTM of every transforming ancestor of `node` (parent first). An ancestor that is
// its own parent ends the walk after its matrix ("SNode %s is parent of its own!!!" logged once per walk);
// a longer loop of parents ends after as many steps as the node pool has slots.
Matrix4D GetParentTM(const SNode* node);
// WorldTMStack holds one entry: the matrix, or the identity for null.
void ResetWorldTMStack(const Matrix4D* m);

// 12 floats (the fourth column is not stored); reading sets the fourth column to (0, 0, 0, 1). False (matrix
// unchanged) when the bytes are not all there.
void WriteMatrix4D(OutStream& s, const Matrix4D& m);
bool ReadMatrix4D(InStream& s, Matrix4D& m);
// 9 floats in memory order (36 bytes).
void WriteMatrix3D(OutStream& s, const Matrix3D& m);
bool ReadMatrix3D(InStream& s, Matrix3D& m);
