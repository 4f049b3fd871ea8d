// Topological symmetry: the pairing of the faces of one half of the painted model with the faces of the
// other half by connectivity alone, for models whose halves are alike in topology but posed or shaped
// differently.
//
// Two levels of the model take part: the polygons of the imported mesh (`PolyCorners`, any number of
// corners) and the model's quad faces (`Faces`), each inside exactly one polygon. The user picks a polygon
// on each side; `MatchSymmetricHalves` seeds a pair of faces from the picks and walks outward over the face
// grid neighbours in lockstep on both sides, pairing faces whose polygons have the same local shape.
//
// Rotation codes. Edge i of a face is the edge that ends at its corner entry i (entries i - 1 -> i, entry 4
// being entry 0 again); its grid neighbour slots are in the order u = 0, v = 0, u = 1, v = 1, so slot i is
// the neighbour across edge i. A pair with code R maps edge k of the face onto edge (R - k) mod 4 of the
// partner, and corner k onto corner (R - k - 1) mod 4. Both directions of a pair carry the same code.
//
// Everything here is process-wide and lives on the user-interface thread; the pairing outlives tool
// switches and is cleared with the model's data.
#pragma once
#include <cstdint>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/DynArray.h"
#include "ClassEngine/unihash.h"

class PolyMesh;

struct SymmetryPartner {
  int32_t Face = -1;
  int32_t Rotation = 0;  // 0..3
};
struct PickedPair {
  int32_t First = -1;   // the red polygon; -1 not picked
  int32_t Second = -1;  // the blue polygon
};

// Face -> partner and rotation code; 65536 buckets by the low 16 bits of the face index.
using SymmetryFaceMapType = UniHash<UniKey1, SymmetryPartner, 65536, 64, true>;
extern SymmetryFaceMapType& SymmetryFaceMap;
// Polygon -> side (0 red, 1 blue) of the polygons reached by the walk.
extern UniHash<UniKey1, int32_t, 3517, 64, true>& PolygonSideMap;
// Entry k of one list is the partner of entry k of the other, in the order the pairs were found.
extern DynArray<int32_t, 15> RedFaceList;
extern DynArray<int32_t, 15> BlueFaceList;
extern DynArray<PickedPair, 15> PickedPairList;
// One polygon id (-1 none) per face; empty until built.
extern DynArray<int32_t, 15> FacePolygonTable;
// 0 not picking, 1 the next click sets the red polygon, 2 the blue one.
extern int32_t SymmPickState;
// The walk ends once the red list is longer than this; grows by one at every run that has a table.
extern int32_t MatchStepLimit;

// The partner record of a face; null when it has none.
const SymmetryPartner* FindSymmetryPartner(int32_t face);

// Drops the corner-weight records that carry no blend (weight at most 0.001 or at least 0.999) and repeated
// (target, source) pairs, keeping the order.
void CompactCornerWeights(PolyMesh& m);
// The largest polygon id plus one (0 without polygons).
int32_t CountPolygons(PolyMesh& m);
// Appends one polygon id (or -1) per face of the model, in face order; compacts the corner weights first.
void BuildFacePolygonTable(PolyMesh& m, DynArray<int32_t, 15>& out);
// The first face of the edge's entry in the edge-face table that is not `face`; -1 when none.
int32_t OtherFaceAcrossEdge(PolyMesh& m, int32_t face, int32_t v, int32_t w);
// Whether the edge-face table lists `face` (not `other`) among the faces of the edge (v, w).
bool EdgeHasFace(PolyMesh& m, int32_t face, int32_t other, int32_t v, int32_t w);
// The rotation code of two faces that share an edge; -1 when b is not across any edge of a. b is across an
// edge of a when the edge table lists b for it, wherever among the edge's faces: on an edge where three
// faces or more meet, the table's order of them is the order the model was made in (an import's refinement
// leaves it, a document read makes it again in face order), and b stays the face across it either way.
int32_t AdjacentFaceRotation(PolyMesh& m, int32_t a, int32_t b);

// The result of a matching run.
struct SymmetryMatchResult {
  int32_t Pairs = 0;       // final length of the red list
  int32_t Mismatches = 0;  // neighbour pairs of unlike shape
  // The message key for the run ("SYMM_SUCCESS", "SYMM_NOTFULL", "SYMM_FAILURE"); null when nothing was
  // paired (no message is shown then), and its display time in milliseconds.
  const char* MessageKey = nullptr;
  int32_t MessageMs = 0;
};
// Builds the face table when empty, clears the map, the lists and the side map, seeds from the picks and
// walks. The caller shows the message.
SymmetryMatchResult MatchSymmetricHalves(PolyMesh& m);

// Empties everything derived from the model (the lists, the face table, the side map and the face map);
// the picks stay.
void ResetSymmetryModelData();

// The picks in the stored form: face count, pair count, pairs (u32 each, little-endian).
void WriteSymmetryPicks(PolyMesh& m, BinStream& out);
// Reads that form from `size` bytes; false (nothing changed) when the face count differs from the model's
// or the pair count is more than the bytes hold. On success the picks are replaced.
bool ReadSymmetryPicks(PolyMesh& m, const uint8_t* data, int32_t size);

// The tag of the stored file and the document block: "SYMM" read most significant byte first.
constexpr uint32_t kSymmetryTag = 0x53594D4D;
