// A face's undo backup taken in two steps, for callers that copy many faces' backups on several threads.
//
// TouchFaceLayerUnfilled is PolyMesh::TouchFaceLayer with the copying left out: when the face needs a new
// backup in the current layer, the record is made, its arrays allocated, the face's current-layer record
// made when missing and the backup listed in the model's backup table, and the record is answered (null:
// nothing was made). Its arrays hold nothing until FillFaceBackup copies the face's texels, freeze values,
// base normals and corners into them, which must come before anything changes those. The first step runs
// on the user-interface thread, in the order the backups are to be listed; fills of different faces may
// run at once (a fill only reads the model), once the face table's key index exists (made by a first
// key look-up on the calling thread: the fills' walks only read it).
#pragma once
#include <cstdint>

class PolyMesh;
struct FaceLayerTexels;

FaceLayerTexels* TouchFaceLayerUnfilled(PolyMesh& m, int32_t face);
void FillFaceBackup(PolyMesh& m, int32_t face, FaceLayerTexels& record);
