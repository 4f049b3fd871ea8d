// Cell pick index: the spatial cells a ray may meet, found without testing every cell's box, and each
// met cell's faces as fans of vertex indices, found without walking the face table. Serves the picks along
// a ray (PolyMesh::PickRay), which a held stroke makes every frame for each mirror copy.
//
// In:  the model's cell table (CellBoxes) in its walk order with each cell's box (drawing units), the cell
//      faces (CellFaces), corner lists (Faces) and corners.
// Out: for a ray, the cells whose boxes it may meet, in the cell table's walk order: a superset of the
//      cells whose boxes it meets, which the caller tests as before, so a pick meets the same faces in the
//      same order and keeps the same face on a tie. For a cell, its faces in the cell's order, each as its
//      fan's vertex indices (the corners of its corner list without the repeats of the first).
// Assumed: a box changes only in RebuildCells (which ends the index) or in the cursor's refresh of a box,
//      which reports the new box (BoxChanged); a cell table changed otherwise is noticed by its size. The
//      fans are kept for the cells picked, up to a bound, and end with any change of the faces.
//
// The grid: buckets over the extent of the boxes, about two per cell, each cell filed in every bucket its
// box (widened by a margin far above float rounding) overlaps; a ray visits the buckets of its path
// slab by slab along its major axis. Cells whose box is not finite, or partly inverted, are visited for
// every ray; wholly inverted (empty) boxes meet no ray.
#pragma once
#include <cstdint>
#include <vector>

#include "math/AABoundBox.h"
#include "math/Vector3D.h"

class PolyMesh;
class Line3D;

class CellPickIndex {
 public:
  // Forgets everything: the cells, their boxes or their faces changed.
  void Drop();
  // Element indices of the cell table (as its walk gives them) of the cells the ray may meet, ascending
  // walk order, into `out`; false (out empty) when the ray cannot use the grid (a zero or not finite
  // direction or origin): the caller walks every cell.
  bool CellsOnRay(PolyMesh& m, const Line3D& ray, std::vector<int32_t>& out);
  // The fans of the faces of the cell with element index `element` (a cell CellsOnRay answered):
  // {face, k, v0 .. v(k-1)} records one after the other, `end` past the last.
  const int32_t* CellFans(PolyMesh& m, int32_t element, const int32_t*& end);
  // The cell with element index `element` has a new box (the cursor refreshed it).
  void BoxChanged(int32_t element, const AABoundBox& box);

 private:
  bool Build(PolyMesh& m);
  // Empties the grid and the cells' lists (the fans stay).
  void ClearGrid();
  void File(int32_t rank, const AABoundBox& box);

  bool built_ = false;
  int32_t capacity_ = -1, count_ = -1;    // the cell table's capacity and entries when built
  int32_t stamp_[3] = {-1, -1, -1};       // the model's face, corner and vertex counts the fans were made for
  std::vector<int32_t> elements_;         // by rank (walk order): the element index
  std::vector<int32_t> rankOf_;           // by element index: the rank, -1 none
  std::vector<AABoundBox> filed_;         // by rank: the box the grid files the cell under
  std::vector<int32_t> always_;           // ranks visited for every ray, ascending
  Vector3D lo_;                           // the grid's low corner
  float size_ = 1, margin_ = 0;           // bucket edge, filing margin
  int32_t n_[3] = {0, 0, 0};              // buckets per axis
  std::vector<int32_t> start_, ranks_;    // bucket b's ranks: ranks_[start_[b] .. start_[b + 1])
  std::vector<std::vector<int32_t>> extra_;  // by bucket, when boxes grew since the build (empty if none)
  int32_t grown_ = 0;
  std::vector<int32_t> fanAt_;            // by rank: start in fans_, -1 not made
  std::vector<int32_t> fanEnd_;
  std::vector<int32_t> fans_;
  std::vector<int32_t> visited_;          // scratch: bucket marks
  std::vector<int32_t> cellFaces_;        // scratch: one cell's faces in the cell's order
};

// A pick along the line through o with direction d (drawing units, as PolyMesh::PickRay takes them) that
// looks only near o: a triangle nearer to o along the line than a hit already found lies, when its cell's
// box is up to date (CellBox::Valid: the box holds the cell's vertices with its margin), in a box that the
// stretch of the line within that distance of o meets, and so does the triangle's own box (widened by the
// triangle test's tolerance). So the cells and triangles PickRay would test are tested in the same order,
// less those of up-to-date cells away from that stretch, with the same arithmetic; the stretch starts at
// `reach` (in units of d), shrinks to the nearest hit found so far and widens a few times. True with
// PickRay's answer when a hit within the stretch proves it, or when no cell was left out (then a miss
// answers as PickRay does: hit = o, face untouched); false (nothing written) when no hit lies within the
// widest stretch or the ray cannot use the index: the caller picks along the whole line.
bool PickRayNear(PolyMesh& m, const Vector3D& o, const Vector3D& d, float reach, Vector3D& hit, int32_t& face);
