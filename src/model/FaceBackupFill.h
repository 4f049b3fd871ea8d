// A face's undo backup taken in two steps, for callers that copy many faces' backups on several threads.
//
// TouchFaceLayerUnfilled is PolyMesh::TouchFaceLayer with the copying left out: when the face needs a new
// backup in the current layer, the record is made and listed in the model's backup table, and answered
// (null: nothing was made). Its texel and freeze arrays are null (a base-normal array, taken while the
// sculpting tool is current, is made but holds nothing) until FillFaceBackup makes them, makes the face's
// record in the backup's layer when the face has none, and copies the face's texels, freeze values, base
// normals and corners into them, which must come before anything changes those. The first step runs on
// the user-interface thread, in the order the backups are to be listed; fills of different faces may run
// at once (a fill reads the model and writes only its own record and its face's layer records), once the
// face table's key index exists (made by a first key look-up on the calling thread: the fills' walks only
// read it) and the model has a layer of the backups' ID (a fill that makes a face's record in a layer the
// model lacks adds the layer to the model).
//
// FaceLayerBackupRecord answers the record whose texels PolyMesh::FindFaceLayer answers for the face in the
// current layer (null: none), so a caller can tell a record still to be filled. TouchFaceLayerUnfilled
// with `record` given sets it to the same answer for the table as it leaves it, from its own walk of the
// face's entries (a new face's backup is then made and found in one walk).
#pragma once
#include <cstdint>

class PolyMesh;
struct FaceLayerTexels;

FaceLayerTexels* TouchFaceLayerUnfilled(PolyMesh& m, int32_t face, FaceLayerTexels** record = nullptr);
void FillFaceBackup(PolyMesh& m, int32_t face, FaceLayerTexels& record);
FaceLayerTexels* FaceLayerBackupRecord(PolyMesh& m, int32_t face);
