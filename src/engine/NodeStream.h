// Node streams: a subtree of scene nodes stored as a flat sequence of records, one per node, each tagged with
// the node's class id and carrying the node's payload. Links between nodes are written as record indices
// and turned back into pointers once the whole stream has been read. Model files (".c2m", ".x2m"), particle
// effect files and the copies made by Clone are node streams.
//
// Layout (little-endian, no padding, no header, no count, nothing at the end; the first record is the root):
//   record      u32 class tag (four characters in file order), u32 payload size (not counting these
//               8 bytes), payload
//   payload     the SNode part, then the fields of each derived class in turn:
//               u32 name length, name bytes (no terminator), u16 flags, i32 parent index (-1 when the
//               parent is not stored), i32 child count, i32 index per child (-1 for a child not stored)
// Texts in class payloads take the name's form; vectors are three floats; rectangles four (x, y, w, h).
//
// Reading trusts nothing in the bytes. Each record is read within its stored size: a class that reads less
// than the record holds is skipped past the rest, one that asks for more gets nothing beyond the record. A
// record of a class that is not registered is skipped with a warning and keeps its place, so the indices of
// the records after it still name the right nodes (links to the skipped record resolve to nothing). A
// parent that does not list the node as a child is not its parent. Records that the root does not reach are
// dropped. A stream whose links form a loop, nest deeper than kMaxNodeStreamDepth levels, make a walk
// longer than kMaxNodeStreamWalk nodes, or that ends inside a record fails as a whole: every node read from it is released, and null is returned.
//
// The working tables (node list, node-to-index map) are process-wide and in use during one read or write:
// a class's Serialize or Unserialize must not start another node stream (the nested use is refused).
#pragma once
#include <cstdint>
#include <string>

class InStream;
class OutStream;
class Rct;
class SNode;

// Deepest nesting of the links of a stream that is read.
constexpr int32_t kMaxNodeStreamDepth = 1024;
// Most nodes a walk over every child link of a tree read from a stream may visit (a node reached through
// several links is visited once per way): links that share nodes level after level would otherwise make
// rendering and searching a small file take exponential time.
constexpr int32_t kMaxNodeStreamWalk = 1 << 18;

// Reads a node stream and returns its first node (count 0, no parent); null for an empty stream, a first
// record of no registered class (nothing logged) or a failure ("Could not load model. Error in node:<%s>"
// with the tag of the record read last).
SNode* ReadNodeStream(InStream& s);
// ReadNodeStream of a file; null when it cannot be opened (nothing logged).
SNode* LoadNodeFile(const char* fileName);
// The record header (the node's class id, the payload size), then the node's Serialize.
void WriteRecord(SNode* node, OutStream& s, uint32_t payloadSize);

// While a subtree is written: the record index of a node, -1 when it is not stored. Classes whose payload
// refers to a node that is neither parent nor child store this index.
int32_t NodeStreamIndexOf(const SNode* node);
// While a stream is read (in ResolveLinks): the node of a record index; null for an index out of range or
// a record that was skipped or dropped.
SNode* NodeStreamNodeAt(int32_t index);

// A text stored as u32 length and bytes. False when the stream ends first (the text holds what came).
bool ReadString(InStream& s, std::string& text);
void WriteRct(OutStream& s, const Rct& r);
// False (rectangle unchanged) when 16 bytes are not there.
bool ReadRct(InStream& s, Rct& r);
