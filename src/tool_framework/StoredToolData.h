// Stored tool data: files a tool keeps between documents (clips, curves, hidden faces, fills ...), written
// and read through the tool's StoreData / RestoreData commands in the tool's folder
// "UserData\StoreData\<data name>s\" (relative to the current directory, which the program keeps at the
// resource root), and remembered for the run so that the tool panel's stored-data combo can reload them.
//
// Each data name has an enumerator (EnumeratorTable::Get(name)): "SELECT_FILE" (value 1) first, then one
// entry per remembered file, text "#" + the file's title (the '#' makes the text table show the title
// itself), value the file's index in StoredFiles. The combo is bound to PendingRestoreIndex and stores the
// position of the chosen entry there; the per-frame tool service loads that entry's file.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/DynArray.h"
#include "ClassEngine/ValueTypes.h"
#include "math/Vector3D.h"

// Heap copies of the paths remembered in this run, owned here.
extern DynArray<char*> StoredFiles;
// Position of the entry chosen in a stored-data combo; 0 for none.
extern int32_t PendingRestoreIndex;

// "UserData\StoreData\" + name + "s\".
_str StoredDataFolder(const char* dataName);

// The first free name <title>_<prefix><i>.<extension>, i = 0 .. 9999, that does not open for reading in the
// folder; the title is the painted model's file name, else the current document path, without folder and
// extension. The result names no folder. False, with an empty result, when all 10000 names are taken: a
// name is never proposed over an existing file.
bool MakeFreeFileName(_str& out, const char* folder, const char* prefix, const char* extension);
// The common save dialog in the folder, for "*.<extension>" files, the free name proposed; true with the
// chosen path when confirmed.
bool ChooseSaveFile(_str& out, const char* folder, const char* prefix, const char* extension);
// The common open dialog in the folder, for "*.<extension>" files; true with the chosen path when confirmed.
bool ChooseOpenFile(_str& out, const char* folder, const char* extension);
// Remembers the file under the data name unless a file of the same title is remembered there already, and
// refreshes the current tool's panel.
void AddStoredFile(const char* dataName, const char* path);

// The normalised sum of the normals of the pen region's points (zero without points). The region
// collection installs RegionNormalSum; null: no points. RegionNormalSum is a seam the tests replace;
// InstallPaintingServices fills it.
Vector3D RegionMeanNormal();
extern Vector3D (*RegionNormalSum)();
