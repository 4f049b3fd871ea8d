// LWO2 byte conventions and the chunk tree of a surface's node graph ("NODS").
//
// Every number of an LWO2 file is big-endian; cFile works in host order (little-endian), so each 16- and 32-bit
// field passes through SwapBytes16 / SwapBytes32. Layout:
//   top-level chunk  id (4 characters), u32 data length, data; the next chunk starts at an even offset
//   sub-chunk        id, u16 data length, data (inside "SURF", "CLIP", "BLOK" and every node-graph chunk)
//   string           characters, a zero byte, and one more zero byte when the count with the terminator is odd
//   float            IEEE single, 4 bytes
//   index (VX)       below 0xFF00 a u16; otherwise a u32 equal to value | 0xFF000000 (largest index 0xFFFFFF)
// A chunk id in memory is a u32 whose most significant byte is the first character ("FORM" is 0x464F524D).
//
// The node graph is a tree of typed chunks: LwoNodeTree (a chunk of chunks), LwoNodeString (one string) and
// LwoNodeData (bytes kept verbatim); an id the kind table does not name keeps its bytes through a read and a
// write. Reading never leaves the data it is given and always ends; a tree nested deeper than
// kLwoMaxTreeDepth keeps its deeper chunks as data nodes, which write back the same bytes.
#pragma once
#include <cstdint>

#include "comms/cFile.h"
#include "comms/cStr.h"
#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/DynArray.h"
#include "ClassEngine/ValueTypes.h"

namespace comms {

inline uint16_t SwapBytes16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline uint32_t SwapBytes32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// A chunk id from its four characters: LwoId("FORM") == 0x464F524D.
constexpr uint32_t LwoId(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// ---- Host-order primitives of the in-memory file ----
// Reads give their sentinel and leave the position where it was when too few bytes remain.
uint16_t cFileReadShort(cFile& in);  // 0xFFFF at the end
uint32_t cFileReadInt(cFile& in);    // 0xFFFFFFFF at the end
int cFileReadByte(cFile& in);        // -128..127; -1 at the end
// Writes insert at the position and advance it.
void cFileWriteShort(cFile& out, uint16_t v);
void cFileWriteInt(cFile& out, uint32_t v);
// Bytes from the position to the end of the data (0 when the position is outside it).
int cFileRemaining(const cFile& in);

// ---- LWO2 primitives ----
constexpr uint32_t kLwoMaxIndex = 0xFFFFFF;

float LwoReadFloat(cFile& in);
uint32_t LwoReadVX(cFile& in);
// One string (and its pad byte). A string that the data ends before its terminator takes the rest of the data
// and answers false.
bool LwoReadString(cStr& text, cFile& in);
void LwoWriteFloat(float value, cFile& out);
// Indexes above kLwoMaxIndex do not fit the format: false, nothing written.
bool LwoWriteVX(uint32_t index, cFile& out);
void LwoWriteString(const char* text, cFile& out);
// id and u32 length of all the data file's bytes, then the bytes; id 0 writes the bytes alone. No pad byte.
void LwoWriteChunk32(cFile& out, uint32_t id, const cFile& data);
// The same with a u16 length. Data longer than 65535 bytes does not fit: false, nothing written.
bool LwoWriteChunk16(cFile& out, uint32_t id, const cFile& data);
// The id's four characters (control bytes shown as '?'), in a per-thread buffer the next call overwrites.
const char* LwoIdText(uint32_t id);
// A text of n blanks (at most 255), in a per-thread buffer.
const char* LwoIndent(int n);

// Dumps one node-graph chunk straight from the file (no nodes built) at the Info level of the log, and leaves
// the position at the chunk's data start plus its even-rounded length, kept within the data.
void LwoDumpSubChunk(cFile& in, int indent);

// ---- The chunk tree ----
constexpr int kLwoMaxTreeDepth = 64;

class LwoNode : public BaseClass {
 public:
  LwoNode() = default;
  ~LwoNode() override = default;
  // Writes the chunk (header and data); false when a length does not fit its field, the file then holding
  // part of the chunk.
  virtual bool Write(cFile& out);
  // Reads the chunk's length and data; the caller has read its id.
  virtual void Read(cFile& in);
  virtual void Dump(int indent);

  uint32_t Id = 0;
  // Nesting level within its root (the root's children are at 0); set before Read.
  int Depth = 0;
};

class LwoNodeTree : public LwoNode {
 public:
  ~LwoNodeTree() override;
  bool Write(cFile& out) override;
  void Read(cFile& in) override;
  void Dump(int indent) override;

  // The first child with the id, from `after` on (that child included); a child that is not here gives none.
  LwoNode* FindChild(uint32_t id, LwoNode* after = nullptr);
  // The first string child with the id and exactly that text, with the same start rule; null text: none.
  LwoNode* FindString(uint32_t id, const char* text, LwoNode* after = nullptr);
  // Makes the child's owner the child list and appends it.
  void Append(LwoNode* child);
  // A new child of the id's kind, appended.
  LwoNode* AppendNew(uint32_t id);
  // Deletes the child at i.
  void RemoveAt(int i);

  ClassArray<LwoNode> Children;

 protected:
  // Reads children from the position while it is before `end`, each of them a complete header or nothing.
  void ReadChildren(cFile& in, int64_t end, int childDepth);
  // Each child's bytes in order (no header).
  bool WriteChildren(cFile& out);
};

class LwoNodeString : public LwoNode {
 public:
  ~LwoNodeString() override = default;
  bool Write(cFile& out) override;
  void Read(cFile& in) override;
  void Dump(int indent) override;

  _str Text;
};

class LwoNodeData : public LwoNode {
 public:
  ~LwoNodeData() override { Bytes.Free(); }
  bool Write(cFile& out) override;
  void Read(cFile& in) override;
  void Dump(int indent) override;
  // Replaces the bytes with a copy of n bytes.
  void Assign(const void* bytes, int n);

  DynArray<char> Bytes;
};

// The whole payload of one "NODS" sub-chunk: its children are the payload's chunks; no header of its own.
class LwoNodeRoot : public LwoNodeTree {
 public:
  bool Write(cFile& out) override;
  // Appends the chunks from the position to the end of the data; the id becomes "NODS".
  void Read(cFile& in) override;

  // Without an "NNDS" child: appends "NROT" {"NLOC", "NZOM" 1.0, "NSTA" 1}, "NVER" 1 and an empty "NNDS".
  void AddDefaultNodes();
  // The "NTAG" tree of the node with that server and name, appended when there is none; null without "NNDS".
  LwoNodeTree* FindOrAddNode(const char* server, const char* name);
  // Appends the connection's four strings to the first "NCON" tree (made when missing).
  void AddConnection(const char* outputNode, const char* outputName, const char* inputNode, const char* inputName);
  // Whether the first "NCON" tree holds this connection as four consecutive strings.
  bool HasConnection(const char* outputNode, const char* outputName, const char* inputNode, const char* inputName);
};

// A new, empty node of the kind the id names (its Id is the caller's to set).
LwoNode* LwoCreateNode(uint32_t id);

}  // namespace comms
