// The mesh file types the exchange layer can read or write, for the filters of the import and export
// dialogs. Codecs are counted in registry order ("Obj", "Lwo", "Fbx").
#pragma once
#include <cstddef>

// Sets the registry up when needed and answers how many mesh codecs it holds.
int GetMeshCodecCount();
// The codec's registered name (its file type, such as "Obj"); "" for an index out of range.
const char* GetMeshCodecName(int index);
bool MeshCodecCanWrite(int index);
bool MeshCodecCanRead(int index);
// Appends before + name + after to the text in `buffer` (of `size` bytes, always terminated) for every codec
// that can read (write), then drops the last character (the separator after the last name). A name that
// does not fit whole is left out, as are the ones after it; false then.
bool BuildMeshReadList(char* buffer, size_t size, const char* before, const char* after);
bool BuildMeshWriteList(char* buffer, size_t size, const char* before, const char* after);
