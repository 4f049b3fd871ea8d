/*
 * Answers which registered mesh codecs can read or write and joins their names into dialog filter
 * text. Both list functions run the same loop and differ only in the test a codec must pass.
 * Nothing is cached: each call asks the registry again.
 */
#include "ui/MeshCodecLists.h"

#include <cstring>

#include "comms/cIO.h"

namespace {

bool BuildList(char* buffer, size_t size, const char* before, const char* after, bool (*wanted)(int)) {
  if (!buffer || size == 0) return false;
  // Terminating the last byte first keeps strlen inside the buffer even if the caller's text fills
  // it.
  buffer[size - 1] = 0;
  if (!before) before = "";
  if (!after) after = "";
  size_t length = std::strlen(buffer);
  bool whole = true;
  const int count = GetMeshCodecCount();
  for (int i = 0; i < count && whole; ++i) {
    if (!wanted(i)) continue;
    const char* parts[3] = {before, GetMeshCodecName(i), after};
    size_t need = 0;
    for (const char* p : parts) need += std::strlen(p);
    // The 1 is the terminator: after 6 characters, "*." + "Obj" + ";" needs 6 + 6 + 1 = 13 bytes.
    if (length + need + 1 > size) {
      whole = false;
      break;
    }
    for (const char* p : parts) {
      const size_t n = std::strlen(p);
      std::memcpy(buffer + length, p, n);
      length += n;
    }
    buffer[length] = 0;
  }
  // Turns "*.Obj;*.Fbx;" into "*.Obj;*.Fbx", also when the list was cut short.
  if (count > 0 && length > 0) buffer[length - 1] = 0;
  return whole;
}

}  // namespace

int GetMeshCodecCount() { return comms::cIO::GetMeshCodecCount(); }

const char* GetMeshCodecName(int index) {
  const char* name = comms::cIO::GetMeshCodecName(index);
  return name ? name : "";
}

bool MeshCodecCanWrite(int index) {
  comms::cMeshCodec* codec = comms::cIO::GetMeshCodec(index);
  return codec && codec->CanEncode();
}

bool MeshCodecCanRead(int index) {
  comms::cMeshCodec* codec = comms::cIO::GetMeshCodec(index);
  return codec && codec->CanDecode();
}

bool BuildMeshReadList(char* buffer, size_t size, const char* before, const char* after) {
  return BuildList(buffer, size, before, after, &MeshCodecCanRead);
}

bool BuildMeshWriteList(char* buffer, size_t size, const char* before, const char* after) {
  return BuildList(buffer, size, before, after, &MeshCodecCanWrite);
}
