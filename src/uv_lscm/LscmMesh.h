// The conformal unwrapper's plain mesh and its per-cluster least-squares conformal solve.
//
// The UV-mapping tool copies the painted model into an `LscmMesh`: vertices (`mvert`), faces (`mface`,
// D = 0 for a triangle), one texture record per face (`tface`: four uv pairs, flag byte, seam and pin word)
// and an edge array that stays empty. A cluster is the set of faces whose entry in the caller's cluster
// array (one int32 per face, numbers from 1) equals the cluster number. `LscmSolveGroup` splits the
// cluster's vertices along seams into solver vertices, pins two of them (or uses the pinned corners the faces
// carry), builds two conformality rows per triangle and solves the least-squares system with the nl* layer.
//
// All memory comes from the guarded allocator. Failures are return values (-1, 0, null) and the log.
#pragma once
#include <cstdint>

// Seam and pin word of a texture record.
enum : int16_t {
  TF_SEAM1 = 1,  // edge A-B
  TF_SEAM2 = 2,  // edge B-C
  TF_SEAM3 = 4,  // edge C-A of a triangle, C-D of a quad
  TF_SEAM4 = 8,  // edge D-A of a quad
  TF_PIN1 = 16,  // corner slots 0 to 3 pinned
  TF_PIN2 = 32,
  TF_PIN3 = 64,
  TF_PIN4 = 128,
};
// Flag byte of a texture record.
enum : uint8_t {
  TF_SELECT = 1,
  TF_HIDE = 64,
};
// Flag word of an edge.
enum : int16_t { ME_SEAM = 4 };

struct mvert {
  float co[3];
  float no[3];  // smoothing scratch, then the unit vertex normal
  int32_t sourceIndex;
  int32_t* faces;  // faces using the vertex ("nf"), null when not built
  int32_t faceCount;
};

struct mface {
  int32_t v[4];  // A, B, C, D; D = 0 for a triangle
  int32_t adj[3];  // edge neighbours, -1 for none
  int32_t sourceFace;
  float normal[3];
};

struct tface {
  float uv[4][2];
  uint8_t flag;
  int16_t unwrap;  // seam bits 0-3, pin bits 4-7
};

struct medge {
  int32_t v1, v2;
  int16_t flag;
};

struct LscmMesh {
  mface* faces;
  tface* texFaces;  // parallel to faces
  mvert* verts;
  medge* edges;  // room for three per face; the edge count stays 0
  int32_t totvert;
  int32_t totedge;
  int32_t totface;
  int32_t maxface;  // faces allocated by LscmAllocArrays; setters refuse indices past it
};

// The process-wide mesh of the whole-model unwrap; its arrays are null between unwraps.
LscmMesh* GetLscmMesh();
// A new record (arrays unset until LscmAllocArrays), or null.
LscmMesh* LscmNewMesh();
// Frees the record only: free its arrays first.
void LscmDeleteMesh(LscmMesh* mesh);
// Allocates and zeroes faces, texture records, edges (three per face) and vertices. On a failed allocation
// every array is freed again and null is returned.
LscmMesh* LscmAllocArrays(LscmMesh* mesh, int32_t vertexCount, int32_t faceCount);
void LscmSetVertex(LscmMesh* mesh, int32_t index, float x, float y, float z, int32_t sourceIndex);
void LscmSetFacePlain(LscmMesh* mesh, int32_t index, int32_t a, int32_t b, int32_t c, int32_t sourceFace);
void LscmSetFace(LscmMesh* mesh, int32_t index, int32_t a, int32_t b, int32_t c, int32_t sourceFace, int16_t seams);
// Face count in use, at most the allocated count.
LscmMesh* LscmSetFaceCount(LscmMesh* mesh, int32_t count);
LscmMesh* LscmFreeArrays(LscmMesh* mesh);

// Solves cluster `cluster`: the number of pinned corners (0 or more), or -1 when pinned corners exist but all
// lie at one uv point (UVs unchanged). A cluster no face carries returns 0 and touches nothing. A system
// without a unique solution (a cluster a seam cuts in two, degenerate geometry) is logged and leaves the
// cluster at its projected UVs; so does a cluster whose projection gives no two distinct pins.
int32_t LscmSolveGroup(LscmMesh* mesh, const int32_t* clusterOf, int32_t cluster);

// For a corner p with the other points q and r: the dot product of the normalised q - p and r - p.
float LscmCornerCosine(const float p[3], const float q[3], const float r[3]);
