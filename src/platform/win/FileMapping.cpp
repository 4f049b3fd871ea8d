/*
 * Reads a file whole into a heap buffer and hands out the object that owns it as an opaque HANDLE.
 * A view is a bare pointer into that buffer, so CloseFileMapping, which deletes the object, must
 * come after the last use of any view.
 */
#include "platform/win/FileMapping.h"

#include <new>
#include <vector>

namespace platform {

namespace {

struct Mapping {
  std::vector<uint8_t> bytes;
};

}  // namespace

HANDLE CreateFileMappingReadOnly(HANDLE file, uint32_t length) {
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return nullptr;
  Mapping* m = new (std::nothrow) Mapping;
  if (!m) return nullptr;
  try {
    // One spare byte keeps the view a valid pointer for an empty file.
    m->bytes.resize(size_t(length) + 1);
  } catch (const std::bad_alloc&) {
    delete m;
    return nullptr;
  }
  if (SetFilePointer(file, 0, FILE_BEGIN) == 0xFFFFFFFF) {
    delete m;
    return nullptr;
  }
  uint32_t done = 0;
  // ReadFile may deliver less than asked, so each pass continues at done. A read of 0 bytes means
  // the file ended before length, and the mapping fails.
  while (done < length) {
    DWORD got = 0;
    if (!ReadFile(file, m->bytes.data() + done, length - done, &got) || got == 0) {
      delete m;
      return nullptr;
    }
    done += got;
  }
  return m;
}

const uint8_t* MapViewOfFile(HANDLE mapping) {
  return mapping ? static_cast<Mapping*>(mapping)->bytes.data() : nullptr;
}

bool UnmapViewOfFile(const void* view) { return view != nullptr; }

bool CloseFileMapping(HANDLE mapping) {
  if (!mapping || mapping == INVALID_HANDLE_VALUE) return false;
  delete static_cast<Mapping*>(mapping);
  return true;
}

}  // namespace platform
