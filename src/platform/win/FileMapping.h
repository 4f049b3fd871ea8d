// Read-only file mapping in the shape of CreateFileMapping / MapViewOfFile / UnmapViewOfFile.
//
// A "mapping" here holds a private copy of the whole file, read when the mapping is created: a real mapping
// of a file that another program truncates would fault (SIGBUS) on the next read of the lost pages, while a
// copy stays readable until it is released. Mappings are unnamed (the engine's object names only served to
// share mappings between processes). A view is the start of the copy; views of one mapping share it.
#pragma once
#include <cstdint>

#include "platform/win/File.h"

namespace platform {

// Copies the whole open file (length bytes from its start); null (INVALID_HANDLE_VALUE is never returned)
// when it cannot be read whole.
HANDLE CreateFileMappingReadOnly(HANDLE file, uint32_t length);
// The start of the mapping's bytes; null for a null mapping.
const uint8_t* MapViewOfFile(HANDLE mapping);
// Views need no release of their own: the bytes live until the mapping is closed.
bool UnmapViewOfFile(const void* view);
bool CloseFileMapping(HANDLE mapping);

}  // namespace platform
