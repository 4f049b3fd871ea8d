/*
 * Reads, writes, logs and edits the tree of nested chunks that holds an LWO2 node graph. Reading
 * picks a node class from the chunk id, hangs the new node in its parent and lets it read its own
 * length and body, so trees recurse through ReadChildren. Writing runs the other way: a node fills
 * a buffer first, because the size in the header precedes the body. File numbers are big-endian,
 * so the Lwo functions swap bytes around the host-order cFile primitives. Trees own their
 * children. The graph builders work on the tree in memory, and AddDefaultNodes must come before
 * FindOrAddNode unless an NNDS tree was read.
 */
#include "comms/LwoNode.h"

#include <cstring>
#include <initializer_list>

#include "engine_base/kLog.h"

namespace comms {

namespace {

bool IsOneOf(uint32_t id, std::initializer_list<uint32_t> ids) {
  for (uint32_t i : ids)
    if (i == id) return true;
  return false;
}

// Ids whose body is itself a run of chunks. LwoCreateNode and the depth limit in ReadChildren both
// rely on this list; an id in neither list is kept as raw bytes.
bool IsTreeId(uint32_t id) {
  return IsOneOf(id, {LwoId("CLIP"), LwoId("IBMP"), LwoId("IFAL"), LwoId("IIMG"), LwoId("IPOS"), LwoId("IROT"),
                      LwoId("ISCL"), LwoId("NCON"), LwoId("NDTA"), LwoId("NNDS"), LwoId("NROT"), LwoId("NTAG")});
}

bool IsStringId(uint32_t id) {
  return IsOneOf(id, {LwoId("IINM"), LwoId("IINN"), LwoId("INME"), LwoId("IONM"), LwoId("IUVI"), LwoId("NNME"),
                      LwoId("NRNM"), LwoId("NSRV"), LwoId("STIL")});
}

// Takes 64 bits so that a start plus a length read from the file cannot overflow before it is
// clamped to 0..count.
int ClampPosition(int64_t p, const cFile& f) { return p < 0 ? 0 : p > f.data.count ? f.data.count : int(p); }

// The bytes are copied as they stand, so numbers must already be in file order. The caller owns
// the node until Append hands it to a tree; the same holds for MakeString and MakeTree.
LwoNodeData* MakeData(uint32_t id, const void* bytes, int n) {
  auto* d = new LwoNodeData;
  d->Id = id;
  d->Assign(bytes, n);
  return d;
}

LwoNodeString* MakeString(uint32_t id, const char* text) {
  auto* s = new LwoNodeString;
  s->Id = id;
  s->Text = text;
  return s;
}

LwoNodeTree* MakeTree(uint32_t id) {
  auto* t = new LwoNodeTree;
  t->Id = id;
  return t;
}

}  // namespace

// ---- Host-order primitives ----

int cFileRemaining(const cFile& in) {
  if (in.position < 0 || in.position >= in.data.count) return 0;
  return in.data.count - in.position;
}

// On too little data this returns 0xFFFF and leaves the position alone. That is also a valid
// value, so callers that must tell the two apart check cFileRemaining first.
uint16_t cFileReadShort(cFile& in) {
  if (cFileRemaining(in) < 2) return 0xFFFF;
  uint16_t v;
  std::memcpy(&v, in.data.items + in.position, 2);
  in.position += 2;
  return v;
}

uint32_t cFileReadInt(cFile& in) {
  if (cFileRemaining(in) < 4) return 0xFFFFFFFF;
  uint32_t v;
  std::memcpy(&v, in.data.items + in.position, 4);
  in.position += 4;
  return v;
}

// The byte is sign-extended, so a stored 0xFF also gives -1, the same as the end of the data.
int cFileReadByte(cFile& in) {
  if (cFileRemaining(in) < 1) return -1;
  return static_cast<int8_t>(in.data.items[in.position++]);
}

void cFileWriteShort(cFile& out, uint16_t v) { out.Write(&v, 2); }
void cFileWriteInt(cFile& out, uint32_t v) { out.Write(&v, 4); }

// ---- LWO2 primitives ----

float LwoReadFloat(cFile& in) {
  // With fewer than 4 bytes left the bits are all ones, which as a float is a NaN.
  const uint32_t bits = SwapBytes32(cFileReadInt(in));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Indices below 0xFF00 take two bytes; a first short from 0xFF00 up marks the four-byte form,
// whose marker the mask removes. For example FF 01 23 45 gives 0x12345. At the end of the data
// both shorts read as 0xFFFF and the result is kLwoMaxIndex.
uint32_t LwoReadVX(cFile& in) {
  const uint32_t first = SwapBytes16(cFileReadShort(in));
  if (first < 0xFF00) return first;
  const uint32_t second = SwapBytes16(cFileReadShort(in));
  return ((first << 16) + second) & kLwoMaxIndex;
}

// Without a terminator the rest of the data becomes the text and the result is false, as it is for
// empty input.
bool LwoReadString(cStr& text, cFile& in) {
  text = "";
  const int left = cFileRemaining(in);
  if (left <= 0) return false;
  const char* start = reinterpret_cast<const char*>(in.data.items + in.position);
  const void* zero = std::memchr(start, 0, size_t(left));
  if (!zero) {
    text.AppendN(start, left);
    in.position = in.data.count;
    return false;
  }
  const int length = int(static_cast<const char*>(zero) - start);
  text.AppendN(start, length);
  in.position += length + 1;
  if (length % 2 == 0) cFileReadByte(in);  // the pad byte that makes the string's size even
  return true;
}

void LwoWriteFloat(float value, cFile& out) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  cFileWriteInt(out, SwapBytes32(bits));
}

// An index above kLwoMaxIndex would run into the marker byte, so it is refused before anything is
// written. 0x12345 goes out as FF 01 23 45.
bool LwoWriteVX(uint32_t index, cFile& out) {
  if (index < 0xFF00) {
    cFileWriteShort(out, SwapBytes16(uint16_t(index)));
    return true;
  }
  if (index > kLwoMaxIndex) return false;
  cFileWriteInt(out, SwapBytes32(index | 0xFF000000u));
  return true;
}

void LwoWriteString(const char* text, cFile& out) {
  if (!text) text = "";
  const int length = int(std::strlen(text));
  out.Write(text, length);
  const char pad[2] = {0, 0};
  // One or two zeros end the text and make its size even: "abc" takes 3 + 1 = 4 bytes, "abcd" 4 +
  // 2 = 6. A null text is written as two zeros.
  out.Write(pad, length % 2 == 0 ? 2 : 1);
}

// An id of 0 writes the body alone, without a header.
void LwoWriteChunk32(cFile& out, uint32_t id, const cFile& data) {
  if (id) {
    cFileWriteInt(out, SwapBytes32(id));
    cFileWriteInt(out, SwapBytes32(uint32_t(data.data.count)));
  }
  out.Write(data.data.items, data.data.count);
}

// The size field has 16 bits, so a longer body fails before any byte reaches out. With id 0 there
// is no size field and hence no limit.
bool LwoWriteChunk16(cFile& out, uint32_t id, const cFile& data) {
  if (id) {
    if (data.data.count > 0xFFFF) return false;
    cFileWriteInt(out, SwapBytes32(id));
    cFileWriteShort(out, SwapBytes16(uint16_t(data.data.count)));
  }
  out.Write(data.data.items, data.data.count);
  return true;
}

const char* LwoIdText(uint32_t id) {
  // The buffer is shared by later calls on the same thread: two calls within one log statement
  // would print the same text. LwoIndent has its own buffer, so the two functions can be combined.
  thread_local char text[5];
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = static_cast<unsigned char>(id >> (24 - 8 * i));
    text[i] = c < 32 || c > 126 ? '?' : char(c);
  }
  text[4] = 0;
  return text;
}

const char* LwoIndent(int n) {
  thread_local char text[256];
  if (n < 0) n = 0;
  if (n > 255) n = 255;
  std::memset(text, ' ', size_t(n));
  text[n] = 0;
  return text;
}

namespace {

void DumpSubChunk(cFile& in, int indent, int depth) {
  if (cFileRemaining(in) < 6) {
    // Moving to the end stops the loops of the callers, which would otherwise spin on the leftover
    // bytes.
    in.position = in.data.count;
    return;
  }
  const uint32_t id = SwapBytes32(cFileReadInt(in));
  const int length = SwapBytes16(cFileReadShort(in));
  const int start = in.position;
  const int end = ClampPosition(int64_t(start) + length, in);
  Logger::Info("%s%s : %d", LwoIndent(indent), LwoIdText(id), length);
  if (IsOneOf(id, {LwoId("NNDS"), LwoId("NCON"), LwoId("NTAG"), LwoId("NDTA")})) {
    // Past the depth limit the contents are skipped rather than entered, which bounds the
    // recursion on damaged input.
    if (depth < kLwoMaxTreeDepth)
      while (in.position < end) DumpSubChunk(in, indent + 4, depth + 1);
  } else if (IsOneOf(id, {LwoId("NNME"), LwoId("NRNM"), LwoId("INME"), LwoId("IINM"), LwoId("IINN"), LwoId("IONM"),
                          LwoId("NSRV")})) {
    cStr text;
    LwoReadString(text, in);
    Logger::Info("%s%s", LwoIndent(indent + 8), text.c_str());
  }
  // The next position comes from the declared length, not from what was read above, so skipped ids
  // and short strings do not upset the walk. An odd length is rounded up: 5 moves on by 6.
  in.position = ClampPosition(int64_t(start) + length + (length & 1), in);
}

}  // namespace

void LwoDumpSubChunk(cFile& in, int indent) { DumpSubChunk(in, indent, 0); }

// ---- Nodes ----

LwoNode* LwoCreateNode(uint32_t id) {
  if (IsTreeId(id)) return new LwoNodeTree;
  if (IsStringId(id)) return new LwoNodeString;
  return new LwoNodeData;
}

bool LwoNode::Write(cFile&) { return true; }
void LwoNode::Read(cFile&) {}
void LwoNode::Dump(int) {}

LwoNodeTree::~LwoNodeTree() { Children.DeleteElements(); }

// The tree takes ownership and its destructor deletes the child, so it must come from new and must
// not be null. Depth is left as it was; AppendNew sets it.
void LwoNodeTree::Append(LwoNode* child) {
  child->SetParent(&Children);
  Children.Add(child);
}

LwoNode* LwoNodeTree::AppendNew(uint32_t id) {
  LwoNode* child = LwoCreateNode(id);
  child->Id = id;
  child->Depth = Depth + 1;
  Append(child);
  return child;
}

void LwoNodeTree::RemoveAt(int i) { Children.DelElement(i); }

// With after given, the search starts at that child's own position, so after itself is returned if
// it has the id. An after that is not in this tree finds nothing.
LwoNode* LwoNodeTree::FindChild(uint32_t id, LwoNode* after) {
  int from = 0;
  if (after) {
    from = Children.NValues;
    for (int i = 0; i < Children.NValues; ++i)
      if (Children.Values[i] == after) from = i;
  }
  for (int i = from; i < Children.NValues; ++i)
    if (Children.Values[i] && Children.Values[i]->Id == id) return Children.Values[i];
  return nullptr;
}

// Starts like FindChild, but also needs a string node whose text matches exactly, case included.
// Null entries and other node classes fail the cast and are passed over.
LwoNode* LwoNodeTree::FindString(uint32_t id, const char* text, LwoNode* after) {
  if (!text) return nullptr;
  int from = 0;
  if (after) {
    from = Children.NValues;
    for (int i = 0; i < Children.NValues; ++i)
      if (Children.Values[i] == after) from = i;
  }
  for (int i = from; i < Children.NValues; ++i) {
    auto* s = dynamic_cast<LwoNodeString*>(Children.Values[i]);
    if (s && s->Id == id && std::strcmp(s->Text.c_str(), text) == 0) return s;
  }
  return nullptr;
}

void LwoNodeTree::ReadChildren(cFile& in, int64_t end, int childDepth) {
  // Every child takes at least its 6-byte header, so the walk always ends; trailing bytes too few for a
  // header are passed over.
  while (in.position < end && in.position < in.data.count) {
    if (cFileRemaining(in) < 6) {
      in.position = in.data.count;
      return;
    }
    const uint32_t id = SwapBytes32(cFileReadInt(in));
    // At the depth limit a tree id becomes a data node: its body stays as raw bytes under the same
    // id and recursion ends there.
    LwoNode* child = childDepth >= kLwoMaxTreeDepth && IsTreeId(id) ? new LwoNodeData : LwoCreateNode(id);
    child->Id = id;
    // Depth must be set before Read, because a tree derives the depth of its own children from it.
    child->Depth = childDepth;
    Append(child);
    child->Read(in);
  }
}

// The id has already been consumed by ReadChildren, so reading starts at the length.
void LwoNodeTree::Read(cFile& in) {
  if (cFileRemaining(in) < 2) {
    in.position = in.data.count;
    return;
  }
  const int length = SwapBytes16(cFileReadShort(in));
  ReadChildren(in, int64_t(in.position) + length, Depth + 1);
}

bool LwoNodeTree::WriteChildren(cFile& out) {
  for (int i = 0; i < Children.NValues; ++i)
    if (Children.Values[i] && !Children.Values[i]->Write(out)) return false;
  return true;
}

// Fails if a child fails or if the children together, headers included, exceed 0xFFFF bytes. The
// default NROT body, for instance, is 14 + 10 + 8 = 32 bytes. On failure nothing of this tree
// reaches out.
bool LwoNodeTree::Write(cFile& out) {
  cFile body("Untitled");
  if (!WriteChildren(body)) return false;
  return LwoWriteChunk16(out, Id, body);
}

void LwoNodeTree::Dump(int indent) {
  Logger::Info("%s%s [tree]", LwoIndent(indent), LwoIdText(Id));
  for (int i = 0; i < Children.NValues; ++i)
    if (Children.Values[i]) Children.Values[i]->Dump(indent + 4);
}

void LwoNodeString::Read(cFile& in) {
  cFileReadShort(in);  // the length; the terminator ends the text
  cStr text;
  LwoReadString(text, in);
  Text = text.c_str();
}

bool LwoNodeString::Write(cFile& out) {
  cFile body("Untitled");
  LwoWriteString(Text.c_str(), body);
  return LwoWriteChunk16(out, Id, body);
}

void LwoNodeString::Dump(int indent) {
  Logger::Info("%s%s [str] : %s", LwoIndent(indent), LwoIdText(Id), Text.c_str());
}

void LwoNodeData::Read(cFile& in) {
  // The length has 16 bits, so a damaged one costs at most 65535 bytes of memory. The node keeps
  // the declared size even when the data ends early.
  const int n = cFileRemaining(in) < 2 ? 0 : SwapBytes16(cFileReadShort(in));
  if (n <= 0) return;
  // n bytes, of which those past the end of the data stay zero.
  Bytes.Reserve(Bytes.NValues + n);
  std::memset(Bytes.Values + Bytes.NValues, 0, size_t(n));
  const int at = Bytes.NValues;
  Bytes.NValues += n;
  in.Read(Bytes.Values + at, n);
}

void LwoNodeData::Assign(const void* bytes, int n) {
  Bytes.NValues = 0;
  if (!bytes || n <= 0) return;
  Bytes.Reserve(n);
  std::memcpy(Bytes.Values, bytes, size_t(n));
  Bytes.NValues = n;
}

bool LwoNodeData::Write(cFile& out) {
  cFile body("Untitled");
  body.Write(Bytes.Values, Bytes.NValues);
  return LwoWriteChunk16(out, Id, body);
}

void LwoNodeData::Dump(int indent) {
  char preview[64];
  int n = 0;
  // The preview ends at the first control byte or after 63 characters, leaving room for the
  // terminator. The unsigned cast keeps bytes from 128 up from counting as negative.
  while (n < Bytes.NValues && n < 63 && static_cast<unsigned char>(Bytes.Values[n]) >= 32) {
    preview[n] = Bytes.Values[n];
    ++n;
  }
  preview[n] = 0;
  Logger::Info("%s%s [data, size=%d] [%s]", LwoIndent(indent), LwoIdText(Id), Bytes.NValues, preview);
}

// ---- Root and graph builders ----

void LwoNodeRoot::Read(cFile& in) {
  Id = LwoId("NODS");
  // The root has no header of its own to read: everything from the current position to the end of
  // the data is its children, at depth 0.
  ReadChildren(in, in.data.count, 0);
}

// Writes the children straight to out without a NODS header. If one fails, those before it are
// already in out.
bool LwoNodeRoot::Write(cFile& out) { return WriteChildren(out); }

void LwoNodeRoot::AddDefaultNodes() {
  // An existing NNDS marks the graph as set up, so repeated calls add nothing.
  if (FindChild(LwoId("NNDS"))) return;
  LwoNodeTree* rot = MakeTree(LwoId("NROT"));
  const char zeros[8] = {};
  // These arrays are in file order because MakeData does not swap: 3F 80 00 00 is the float 1.0,
  // 00 01 the short 1.
  const unsigned char one[4] = {0x3F, 0x80, 0x00, 0x00};
  const unsigned char state[2] = {0x00, 0x01};
  const unsigned char version[4] = {0x00, 0x00, 0x00, 0x01};
  rot->Append(MakeData(LwoId("NLOC"), zeros, 8));
  rot->Append(MakeData(LwoId("NZOM"), one, 4));
  rot->Append(MakeData(LwoId("NSTA"), state, 2));
  Append(rot);
  Append(MakeData(LwoId("NVER"), version, 4));
  Append(MakeTree(LwoId("NNDS")));
}

// A graph node is two siblings in NNDS: an NSRV string with the server, then an NTAG tree holding
// the server again as NRNM and the name as NNME. Returns the NTAG tree, which stays owned by the
// root, or null when there is no NNDS.
LwoNodeTree* LwoNodeRoot::FindOrAddNode(const char* server, const char* name) {
  auto* nodes = dynamic_cast<LwoNodeTree*>(FindChild(LwoId("NNDS")));
  if (!nodes) return nullptr;
  if (LwoNode* s = nodes->FindString(LwoId("NSRV"), server)) {
    auto* tag = dynamic_cast<LwoNodeTree*>(nodes->FindChild(LwoId("NTAG"), s));
    if (tag && tag->FindString(LwoId("NNME"), name)) return tag;
  }
  nodes->Append(MakeString(LwoId("NSRV"), server));
  LwoNodeTree* tag = MakeTree(LwoId("NTAG"));
  nodes->Append(tag);
  tag->Append(MakeString(LwoId("NRNM"), server));
  tag->Append(MakeString(LwoId("NNME"), name));
  return tag;
}

// A connection is four sibling strings with no wrapper, so their order is what groups them, and
// HasConnection expects the same order. The input side comes first, unlike in the parameters.
// Duplicates are not checked for.
void LwoNodeRoot::AddConnection(const char* outputNode, const char* outputName, const char* inputNode,
                                const char* inputName) {
  auto* connections = dynamic_cast<LwoNodeTree*>(FindChild(LwoId("NCON")));
  if (!connections) {
    connections = MakeTree(LwoId("NCON"));
    Append(connections);
  }
  connections->Append(MakeString(LwoId("INME"), inputNode));
  connections->Append(MakeString(LwoId("IINM"), inputName));
  connections->Append(MakeString(LwoId("IINN"), outputNode));
  connections->Append(MakeString(LwoId("IONM"), outputName));
}

bool LwoNodeRoot::HasConnection(const char* outputNode, const char* outputName, const char* inputNode,
                                const char* inputName) {
  auto* connections = dynamic_cast<LwoNodeTree*>(FindChild(LwoId("NCON")));
  if (!connections) return false;
  const uint32_t ids[4] = {LwoId("INME"), LwoId("IINM"), LwoId("IINN"), LwoId("IONM")};
  const char* texts[4] = {inputNode, inputName, outputNode, outputName};
  const int n = connections->Children.NValues;
  // The window of four moves on by one child, so a stray child does not hide later connections;
  // the id test rejects windows that straddle two of them. A null text matches nothing.
  for (int i = 0; i + 4 <= n; ++i) {
    bool same = true;
    for (int k = 0; k < 4 && same; ++k) {
      auto* s = dynamic_cast<LwoNodeString*>(connections->Children.Values[i + k]);
      same = s && s->Id == ids[k] && texts[k] && std::strcmp(s->Text.c_str(), texts[k]) == 0;
    }
    if (same) return true;
  }
  return false;
}

}  // namespace comms
