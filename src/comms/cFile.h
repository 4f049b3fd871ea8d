// cFile: a named block of bytes held in memory with a read/write position; nothing here touches the disk.
// Writing inserts at the position (it never overwrites); reading copies from it. Whoever puts a file on
// disk takes `data.items` and `data.count` directly.
#pragma once
#include "comms/cList.h"
#include "comms/cStr.h"

namespace comms {

class cFile {
 public:
  // Tags telling the two block constructors apart.
  struct AdoptBlock {};  // the file takes a block from new byte[] as its data, without copying
  struct CopyBlock {};   // the file copies the bytes

  explicit cFile(const char* name);
  cFile(AdoptBlock, byte* block, int size, const char* name);
  cFile(CopyBlock, const void* bytes, int size, const char* name);
  ~cFile();

  // Empties the data; the buffer and the position stay.
  void Clear() { data.Clear(); }
  // Copies up to n bytes from the position and advances it; -1 at or past the end.
  int Read(void* destination, int n);
  // Inserts n bytes at the position and advances it past them.
  void Write(const void* source, int n);
  void WriteText(const char* text);
  // The next line: CR, LF and CR LF each end one (LF CR ends a line, then gives an empty one); the last
  // line needs no terminator. False at the end, the line unchanged.
  bool ReadLine(cStr& line);
  // The bytes up to the next delimiter (a CR delimiter also swallows a following LF). False at the end.
  bool ReadUntil(cStr& text, char delimiter);

  int Size() const { return data.count; }

  cStr name;
  cList<byte> data{32};
  int32_t position = 0;
};

}  // namespace comms
