/*
 * Reads, inserts and splits into lines the bytes of an in-memory buffer. Reads and writes share
 * one position, which moves past whatever they handled. Callers can set that position directly, so
 * each operation first brings it into a usable range.
 */
#include "comms/cFile.h"

namespace comms {

cFile::cFile(const char* name) : name(name) {}

// The block now belongs to data, so the caller must not delete it.
cFile::cFile(AdoptBlock, byte* block, int size, const char* name) : name(name) { data.Adopt(block, size); }

cFile::cFile(CopyBlock, const void* bytes, int size, const char* name) : name(name) {
  if (bytes && size > 0) data.Assign(static_cast<const byte*>(bytes), size);
}

cFile::~cFile() {
  Clear();
  data.Free();
}

int cFile::Read(void* destination, int n) {
  if (position < 0) position = 0;
  // This test precedes the one on n, so even a zero-byte read at the end returns -1.
  if (position >= data.count) return -1;
  if (n <= 0 || !destination) return 0;
  int available = data.count - position;
  if (n > available) n = available;
  std::memcpy(destination, data.items + position, static_cast<size_t>(n));
  position += n;
  return n;
}

void cFile::Write(const void* source, int n) {
  if (!source || n <= 0) return;
  // A position outside the data is pulled to the nearest end, so writing past the end appends.
  int at = position < 0 ? 0 : position > data.count ? data.count : position;
  int before = data.count;
  data.InsertBytes(at, static_cast<const byte*>(source), n);
  if (data.count == before) return;  // the buffer could not grow
  position = at + n;
}

void cFile::WriteText(const char* text) {
  if (text) Write(text, static_cast<int>(std::strlen(text)));
}

bool cFile::ReadLine(cStr& line) {
  if (position < 0) position = 0;
  if (position >= data.count) return false;
  int start = position;
  while (position < data.count && data.items[position] != 13 && data.items[position] != 10) ++position;
  // The caller's string is touched only once a line is known to exist.
  line = "";
  line.AppendN(reinterpret_cast<const char*>(data.items + start), position - start);
  if (position < data.count) {
    byte ended = data.items[position++];
    // CR LF counts as one terminator: "a", CR, LF, "b" yields "a" then "b", with no empty line
    // between.
    if (ended == 13 && position < data.count && data.items[position] == 10) ++position;
  }
  return true;
}

bool cFile::ReadUntil(cStr& text, char delimiter) {
  if (position < 0) position = 0;
  if (position >= data.count) return false;
  int start = position;
  while (position < data.count && data.items[position] != static_cast<byte>(delimiter)) ++position;
  text = "";
  text.AppendN(reinterpret_cast<const char*>(data.items + start), position - start);
  if (position < data.count) {
    // The delimiter is consumed but left out of text.
    ++position;
    if (delimiter == 13 && position < data.count && data.items[position] == 10) ++position;
  }
  return true;
}

}  // namespace comms
