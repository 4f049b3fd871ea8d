/*
 * Loads a whole file into a byte vector, emptied first; an empty file succeeds, a short read
 * answers false.
 */
#include "model/DocumentFile.h"

#include "ClassEngine/BinStream.h"

bool ReadDocumentFile(const char* path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!path || !*path) return false;
  FileReadBinStream in;
  if (!in.LoadFromFile(path)) return false;
  const int32_t size = in.Size();
  if (size < 0) return false;
  bytes.resize(size_t(size));
  return size == 0 || in.Read(bytes.data(), size) == size;
}
