#include "engine/NodeStream.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/NodePool.h"
#include "engine/SNode.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"
#include "engine_base/kStream.h"
#include "engine_base/kXMLParser.h"
#include "math/Rct.h"

namespace {

// The working tables shared by the writer and the reader.
struct NodeStreamState {
  std::vector<SNode*> list;
  std::unordered_map<const SNode*, int32_t> index;
  bool busy = false;
};

NodeStreamState& State() {
  static NodeStreamState state;
  return state;
}

// Holds the working tables for one read or write and empties them at both ends.
class StateUse {
 public:
  StateUse() : acquired_(!State().busy) {
    if (!acquired_) return;
    State().busy = true;
    Empty();
  }
  ~StateUse() {
    if (!acquired_) return;
    Empty();
    State().busy = false;
  }
  StateUse(const StateUse&) = delete;
  StateUse& operator=(const StateUse&) = delete;
  bool Acquired() const { return acquired_; }

 private:
  static void Empty() {
    State().list.clear();
    State().index.clear();
  }
  bool acquired_;
};

// One record's payload, seen as a stream of its own: first the four bytes of the stored size (which
// Unserialize reads and ignores), then at most `size` bytes of the underlying stream. Reads beyond the record
// get nothing; Finish moves the underlying stream to the record's end.
class RecordInStream : public InStream {
 public:
  RecordInStream(InStream& in, uint32_t size) : in_(in), size_(size) { std::memcpy(prefix_, &size, 4); }

  bool Close() override { return false; }
  int32_t GetTotalSize() const override { return int32_t(std::min<uint64_t>(End(), INT32_MAX)); }
  bool IsEndOfStream() const override { return pos_ >= End(); }
  uint32_t OnRead(void* buffer, uint32_t bytes) override {
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < bytes && pos_ < 4) out[done++] = prefix_[pos_++];
    uint32_t want = uint32_t(std::min<uint64_t>(bytes - done, End() - pos_));
    if (want > 0) {
      uint32_t got = in_.Read(out + done, want);
      pos_ += got;
      done += got;
      if (got < want) truncated_ = true;
    }
    return done;
  }
  void OnSkip(uint32_t bytes) override { Discard(std::min<uint64_t>(bytes, End() - pos_)); }

  // Reads past what the class left of the record. False when the underlying stream ended inside the record.
  bool Finish() {
    Discard(End() - pos_);
    return !truncated_;
  }

 private:
  uint64_t End() const { return 4ull + size_; }
  void Discard(uint64_t bytes) {
    unsigned char scratch[4096];
    while (bytes > 0 && !truncated_) {
      uint32_t step = uint32_t(std::min<uint64_t>(bytes, sizeof scratch));
      uint32_t got = OnRead(scratch, step);
      if (got == 0) break;
      bytes -= got;
    }
  }

  InStream& in_;
  uint32_t size_;
  unsigned char prefix_[4];
  uint64_t pos_ = 0;
  bool truncated_ = false;
};

// The four characters of a tag, for messages.
struct TagText {
  explicit TagText(uint32_t tag) { std::memcpy(text, &tag, 4); }
  char text[5] = {};
};

}  // namespace

// Reads the records, checks the links they store and turns them into pointers.
class NodeStreamReader {
 public:
  explicit NodeStreamReader(InStream& s) : in_(s) {}

  SNode* Read();

 private:
  enum class Record { Read, Skipped, Failed };
  Record ReadRecord(uint32_t tag, bool first);
  bool CheckLinks();
  void DropNode(int32_t i);
  void DropAll();

  InStream& in_;
  uint32_t lastTag_ = 0;
};

SNode* NodeStreamReader::Read() {
  if (in_.IsEndOfStream()) return nullptr;
  StateUse use;
  if (!use.Acquired()) {
    Logger::Error("A node stream is read while another is in use");
    return nullptr;
  }
  std::vector<SNode*>& list = State().list;

  uint32_t tag = 0;
  if (in_.Read(&tag, 4) != 4) return nullptr;
  lastTag_ = tag;
  try {
    Record first = ReadRecord(tag, true);
    if (first == Record::Skipped) return nullptr;
    bool ok = first == Record::Read;
    while (ok && !in_.IsEndOfStream()) {
      if (in_.Read(&tag, 4) != 4) {
        ok = false;
        break;
      }
      lastTag_ = tag;
      ok = ReadRecord(tag, false) != Record::Failed;
    }
    if (ok) ok = CheckLinks();
    if (!ok) {
      Logger::Error("Could not load model. Error in node:<%s>", TagText(lastTag_).text);
      DropAll();
      return nullptr;
    }
    for (SNode* n : list)
      if (n) n->ResolveLinks();
  } catch (...) {
    Logger::Error("Could not load model. Error in node:<%s>", TagText(lastTag_).text);
    DropAll();
    return nullptr;
  }
  return list.empty() ? nullptr : list[0];
}

NodeStreamReader::Record NodeStreamReader::ReadRecord(uint32_t tag, bool first) {
  // Tag 0 names no class (several classes report 0): its record is skipped like an unknown one.
  SClassCreator create = tag ? GetClassRegistry()->CreatorById(tag) : nullptr;
  IReflected* object = create ? create() : nullptr;
  SNode* node = object ? dynamic_cast<SNode*>(object) : nullptr;
  if (object && !node) delete object;
  if (first && !node) return Record::Skipped;

  uint32_t size = 0;
  if (in_.Read(&size, 4) != 4) {
    if (node) {
      GetNodePool()->Forget(node);
      delete node;
    }
    return Record::Failed;
  }
  RecordInStream record(in_, size);
  if (!node) {
    // Skipped by its size; its place in the list stays, so later indices keep their meaning.
    if (!record.Finish()) return Record::Failed;
    Logger::Warning("Could not read node from input stream: <%s>", TagText(tag).text);
    State().list.push_back(nullptr);
    return Record::Skipped;
  }
  // In the list before reading, so that a failure releases it with the others.
  State().list.push_back(node);
  bool ok = node->Unserialize(record);
  if (!record.Finish()) ok = false;
  return ok ? Record::Read : Record::Failed;
}

bool NodeStreamReader::CheckLinks() {
  std::vector<SNode*>& list = State().list;
  const int32_t n = int32_t(list.size());
  auto valid = [&](int32_t i) { return i >= 0 && i < n && list[size_t(i)]; };

  // Walk the child links from the root: no loop, no deeper nesting or longer walk than allowed; mark what
  // is reached.
  enum : uint8_t { kUnseen, kOpen, kDone };
  std::vector<uint8_t> mark(size_t(n), kUnseen);
  std::vector<int32_t> height(size_t(n), 0);
  // Nodes a pre-order walk of the subtree visits, counted up to just beyond the limit.
  std::vector<int32_t> walk(size_t(n), 0);
  struct Frame {
    int32_t node;
    size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({0, 0});
  mark[0] = kOpen;
  while (!stack.empty()) {
    if (int32_t(stack.size()) > kMaxNodeStreamDepth) return false;
    int32_t at = stack.back().node;
    const std::vector<int32_t>& kids = list[size_t(at)]->streamChildren_;
    if (stack.back().next < kids.size()) {
      int32_t c = kids[stack.back().next++];
      if (!valid(c)) continue;
      if (mark[size_t(c)] == kOpen) return false;
      if (mark[size_t(c)] == kUnseen) {
        mark[size_t(c)] = kOpen;
        stack.push_back({c, 0});
      }
      continue;
    }
    int32_t h = 0;
    int32_t w = 1;
    for (int32_t c : kids)
      if (valid(c)) {
        h = std::max(h, height[size_t(c)]);
        w = std::min(w + walk[size_t(c)], kMaxNodeStreamWalk + 1);
      }
    if (h + 1 > kMaxNodeStreamDepth || w > kMaxNodeStreamWalk) return false;
    height[size_t(at)] = h + 1;
    walk[size_t(at)] = w;
    mark[size_t(at)] = kDone;
    stack.pop_back();
  }

  // Records the root does not reach belong to no one.
  for (int32_t i = 1; i < n; ++i)
    if (list[size_t(i)] && mark[size_t(i)] == kUnseen) DropNode(i);

  // A parent must list the node among its children; otherwise the node has none.
  std::unordered_set<uint64_t> listed;
  for (int32_t p = 0; p < n; ++p) {
    if (!list[size_t(p)]) continue;
    for (int32_t c : list[size_t(p)]->streamChildren_)
      if (valid(c)) listed.insert(uint64_t(uint32_t(p)) << 32 | uint32_t(c));
  }
  for (int32_t i = 0; i < n; ++i) {
    SNode* node = list[size_t(i)];
    if (!node) continue;
    int32_t p = node->streamParent_;
    if (!valid(p) || !listed.count(uint64_t(uint32_t(p)) << 32 | uint32_t(i))) node->streamParent_ = -1;
  }
  return true;
}

void NodeStreamReader::DropNode(int32_t i) {
  SNode*& node = State().list[size_t(i)];
  GetNodePool()->Forget(node);
  delete node;
  node = nullptr;
}

void NodeStreamReader::DropAll() {
  std::vector<SNode*>& list = State().list;
  // Links may already be pointers: cut them all before any node goes.
  for (SNode* node : list)
    if (node) {
      node->ReleaseChildren();
      node->parent = nullptr;
    }
  for (int32_t i = 0; i < int32_t(list.size()); ++i)
    if (list[size_t(i)]) DropNode(i);
  list.clear();
}

SNode* ReadNodeStream(InStream& s) {
  NodeStreamReader reader(s);
  return reader.Read();
}

SNode* LoadNodeFile(const char* fileName) {
  FInStream file;
  if (!file.OpenFile(fileName)) return nullptr;
  return ReadNodeStream(file);
}

void WriteRecord(SNode* node, OutStream& s, uint32_t payloadSize) {
  if (!node) return;
  s << node->GetClassID() << payloadSize;
  node->Serialize(s);
}

int32_t NodeStreamIndexOf(const SNode* node) {
  auto& index = State().index;
  auto at = index.find(node);
  return at == index.end() ? -1 : at->second;
}

SNode* NodeStreamNodeAt(int32_t index) {
  auto& list = State().list;
  if (index < 0 || index >= int32_t(list.size())) return nullptr;
  return list[size_t(index)];
}

bool ReadString(InStream& s, std::string& text) {
  text.clear();
  uint32_t length = 0;
  if (s.Read(&length, 4) != 4) return false;
  // Read in pieces: the stored length is not trusted for an allocation.
  char piece[4096];
  while (length > 0) {
    uint32_t step = std::min<uint32_t>(length, sizeof piece);
    uint32_t got = s.Read(piece, step);
    text.append(piece, got);
    if (got < step) return false;
    length -= got;
  }
  return true;
}

void WriteRct(OutStream& s, const Rct& r) { s << r.x << r.y << r.w << r.h; }

bool ReadRct(InStream& s, Rct& r) {
  float v[4];
  if (s.Read(v, sizeof v) != sizeof v) return false;
  r.Set(v[0], v[1], v[2], v[3]);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// The node's part

bool SNode::WriteNodeStream(OutStream& s) {
  StateUse use;
  if (!use.Acquired()) {
    Logger::Error("A node stream is written while another is in use");
    return false;
  }
  CollectForSave();
  // Each payload is measured first, so the header can carry its size without patching the stream later.
  for (SNode* node : State().list) {
    CountStream count;
    node->Serialize(count);
    WriteRecord(node, s, uint32_t(count.GetNBytes()));
  }
  return true;
}

void SNode::CollectForSave() {
  NodeStreamState& st = State();
  if (st.index.count(this)) return;
  st.index[this] = int32_t(st.list.size());
  st.list.push_back(this);
  for (SNode* child : children)
    if (child->parent == this) child->CollectForSave();
}

void SNode::Serialize(OutStream& s) {
  s << name.c_str();
  s << flags;
  s << (parent ? NodeStreamIndexOf(parent) : int32_t(-1));
  s << int32_t(children.size());
  for (SNode* child : children) s << NodeStreamIndexOf(child);
}

bool SNode::Unserialize(InStream& s) {
  uint32_t payloadSize = 0;
  if (s.Read(&payloadSize, 4) != 4) return false;
  if (!ReadString(s, name)) return false;
  uint16_t f = 0;
  int32_t parentIndex = -1;
  int32_t count = 0;
  if (s.Read(&f, 2) != 2 || s.Read(&parentIndex, 4) != 4 || s.Read(&count, 4) != 4 || count < 0) return false;
  flags = f;
  streamParent_ = parentIndex;
  streamChildren_.clear();
  linksPending_ = true;
  // Grows with what is there, never by the stored count alone.
  for (int32_t i = 0; i < count; ++i) {
    int32_t index = -1;
    if (s.Read(&index, 4) != 4) return false;
    streamChildren_.push_back(index);
  }
  return true;
}

void SNode::ResolveLinks() {
  if (!linksPending_) return;
  linksPending_ = false;
  ReleaseChildren();
  parent = NodeStreamNodeAt(streamParent_);
  for (int32_t index : streamChildren_) {
    if (SNode* child = NodeStreamNodeAt(index)) {
      children.push_back(child);
      ++child->refCount;
    }
  }
  streamParent_ = -1;
  std::vector<int32_t>().swap(streamChildren_);
}

XMLElement* SNode::ToXML() {
  auto* e = new XMLElement;
  e->name = GetClassName();
  e->AddAttribute("name", name.c_str());
  e->AddAttribute("id", id);
  for (SNode* child : children) {
    XMLElement* c;
    if (child->parent == this) {
      c = child->ToXML();
    } else {
      c = new XMLElement;
      c->name = child->GetClassName();
      c->AddAttribute("ref", "in");
      c->AddAttribute("name", child->name.c_str());
      c->AddAttribute("id", child->id);
    }
    XMLElement::AppendToList(&e->firstChild, c);
  }
  return e;
}

IReflected* SNode::Clone() {
  CountStream count;
  if (WriteNodeStream(count)) {
    MemOutStream out(count.GetNBytes());
    WriteNodeStream(out);
    // Read while the writer is alive: the shared buffer then holds exactly its bytes.
    MemInStream in;
    if (SNode* copy = ReadNodeStream(in)) return copy;
  }
  SClassCreator create = GetClassRegistry()->CreatorById(GetClassID());
  return create ? create() : nullptr;
}
