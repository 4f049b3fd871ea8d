// Building and freeing the unwrapper's mesh. Setters ignore indices outside the allocated arrays.
#include "uv_lscm/LscmMesh.h"

#include <cstring>

#include "uv_lscm/GuardedAlloc.h"

namespace {
// Static storage starts with null array pointers and zero counts, so the setters return early on
// it and LscmFreeArrays has nothing to free until LscmAllocArrays has run.
LscmMesh staticMesh;  // zero at start
}

LscmMesh* GetLscmMesh() { return &staticMesh; }

LscmMesh* LscmNewMesh() { return static_cast<LscmMesh*>(GuardedCalloc(int32_t(sizeof(LscmMesh)), "LscmMesh")); }

// The static mesh did not come from the guarded allocator, so it must not reach GuardedFree;
// passing it here does nothing, and its arrays stay allocated.
void LscmDeleteMesh(LscmMesh* mesh) {
  if (mesh && mesh != &staticMesh) GuardedFree(mesh);
}

// Overwrites the array pointers without freeing what they held, so a mesh that already has arrays
// must go through LscmFreeArrays first.
LscmMesh* LscmAllocArrays(LscmMesh* mesh, int32_t vertexCount, int32_t faceCount) {
  if (!mesh || vertexCount < 0 || faceCount < 0) return nullptr;
  // Sizes in bytes must fit the allocator's 32-bit length.
  const int64_t limit = INT32_MAX - 64;
  // The products are formed in 64 bits so that the test itself cannot overflow; the 32-bit size
  // products below rely on it. An mface takes 44 bytes, which caps faceCount at about 48.8
  // million.
  if (int64_t(faceCount) * int64_t(sizeof(mface)) > limit || int64_t(faceCount) * int64_t(sizeof(tface)) > limit ||
      int64_t(faceCount) * 3 * int64_t(sizeof(medge)) > limit || int64_t(vertexCount) * int64_t(sizeof(mvert)) > limit)
    return nullptr;
  mesh->faces = static_cast<mface*>(GuardedCalloc(faceCount * int32_t(sizeof(mface)), "mface"));
  mesh->texFaces = static_cast<tface*>(GuardedCalloc(faceCount * int32_t(sizeof(tface)), "tface"));
  mesh->edges = static_cast<medge*>(GuardedCalloc(faceCount * 3 * int32_t(sizeof(medge)), "medge"));
  mesh->verts = static_cast<mvert*>(GuardedCalloc(vertexCount * int32_t(sizeof(mvert)), "mvert"));
  // The counts are set before the null check because LscmFreeArrays walks totvert vertices when
  // only some of the allocations succeeded.
  mesh->totface = faceCount;
  mesh->maxface = faceCount;
  mesh->totvert = vertexCount;
  mesh->totedge = 0;
  if (!mesh->faces || !mesh->texFaces || !mesh->edges || !mesh->verts) {
    LscmFreeArrays(mesh);
    return nullptr;
  }
  return mesh;
}

void LscmSetVertex(LscmMesh* mesh, int32_t index, float x, float y, float z, int32_t sourceIndex) {
  if (!mesh || !mesh->verts || index < 0 || index >= mesh->totvert) return;
  mvert& v = mesh->verts[index];
  v.co[0] = x;
  v.co[1] = y;
  v.co[2] = z;
  v.sourceIndex = sourceIndex;
  // A face list built before would be lost (and its length would describe a null list): free it.
  if (v.faces) GuardedFree(v.faces);
  v.faces = nullptr;
  v.faceCount = 0;
}

void LscmSetFace(LscmMesh* mesh, int32_t index, int32_t a, int32_t b, int32_t c, int32_t sourceFace, int16_t seams) {
  // The bound is maxface, not totface, so a face beyond a count lowered by LscmSetFaceCount can
  // still be written.
  if (!mesh || !mesh->faces || !mesh->texFaces || index < 0 || index >= mesh->maxface) return;
  mface& f = mesh->faces[index];
  f.v[0] = a;
  f.v[1] = b;
  f.v[2] = c;
  f.v[3] = 0;
  // Face index 0 is valid, so "no neighbour" has to be -1 rather than the zero left by the
  // allocation.
  f.adj[0] = f.adj[1] = f.adj[2] = -1;
  f.sourceFace = sourceFace;
  // A plain assignment, so a TF_HIDE set earlier is cleared; the next line likewise replaces pin
  // bits along with the seam bits.
  mesh->texFaces[index].flag = TF_SELECT;
  mesh->texFaces[index].unwrap = seams;
}

void LscmSetFacePlain(LscmMesh* mesh, int32_t index, int32_t a, int32_t b, int32_t c, int32_t sourceFace) {
  LscmSetFace(mesh, index, a, b, c, sourceFace, 0);
}

// Clamps to 0..maxface without resizing anything: with maxface 10, a count of 12 gives 10 and -1
// gives 0.
LscmMesh* LscmSetFaceCount(LscmMesh* mesh, int32_t count) {
  if (!mesh) return mesh;
  if (count < 0) count = 0;
  if (count > mesh->maxface) count = mesh->maxface;
  mesh->totface = count;
  return mesh;
}

LscmMesh* LscmFreeArrays(LscmMesh* mesh) {
  if (!mesh) return mesh;
  // The per-vertex face lists are reachable only through verts, so they go before the vertex array
  // does.
  if (mesh->verts)
    for (int32_t i = 0; i < mesh->totvert; ++i)
      if (mesh->verts[i].faces) GuardedFree(mesh->verts[i].faces);
  if (mesh->verts) GuardedFree(mesh->verts);
  if (mesh->faces) GuardedFree(mesh->faces);
  if (mesh->texFaces) GuardedFree(mesh->texFaces);
  if (mesh->edges) GuardedFree(mesh->edges);
  // Null pointers and zero counts make a second call harmless and let the mesh be allocated again.
  mesh->verts = nullptr;
  mesh->faces = nullptr;
  mesh->texFaces = nullptr;
  mesh->edges = nullptr;
  mesh->totvert = mesh->totedge = mesh->totface = mesh->maxface = 0;
  return mesh;
}
