// Guarded allocator: the list of live blocks, the guard words and the checks made when a block is freed.
#include "uv_lscm/GuardedAlloc.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// Hands out heap blocks wrapped in a tagged header and a tail word, and tests those words again
// when a block comes back. One State holds the linked list of blocks, the totals and the tables of
// live and freed addresses; the public functions take its lock and then use helpers that expect it
// held. AllocLocked appends a block and registers it as live. GuardedFree looks the address up
// first, then tests header and tail, and turns to CheckLocked when a guard word is damaged. A
// block that fails these tests is not returned to the heap.
constexpr uint32_t kTagHead = 0x4F4D454D;  // "MEMO"
constexpr uint32_t kTagSecond = 0x4C425952;  // "RYBL"
constexpr uint32_t kTagTail = 0x214B434F;  // "OCK!"
constexpr uint32_t kTagFree = 0x45455246;  // "FREE"

struct Header {
  uint32_t tag1;
  int32_t len;
  Header* next;
  Header* prev;
  const char* name;
  const char* nextname;
  uint32_t pad;  // keeps the user area 16-byte aligned on 64-bit builds
  uint32_t tag2;
};
static_assert(sizeof(Header) % 16 == 0, "user area must start 16-byte aligned");

// Addresses of freed blocks remembered (with their labels) to name a second free; forgotten when an
// allocation reuses the address, and all forgotten when the table grows past this size.
constexpr size_t kFreedMemory = 65536;

struct State {
  std::mutex lock;
  Header* first = nullptr;
  Header* last = nullptr;
  int32_t count = 0;
  int32_t bytes = 0;
  FILE* err = nullptr;
  std::unordered_set<const void*> live;
  std::unordered_map<const void*, const char*> freed;
};

State& S() {
  static State* s = new State;  // lives past static destruction: blocks may be freed from exit handlers
  return *s;
}

Header* HeaderOf(const void* user) {
  return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(user)) - sizeof(Header));
}
void* UserOf(Header* h) { return reinterpret_cast<char*>(h) + sizeof(Header); }
// Depends on h->len, so the length must be stored before the tail is written and tested before the
// tail is read.
uint32_t* TailOf(Header* h) {
  return reinterpret_cast<uint32_t*>(static_cast<char*>(UserOf(h)) + h->len);
}
bool LiveTags(const Header* h) { return h->tag1 == kTagHead && h->tag2 == kTagSecond; }

void Report(const char* label, const char* text) {
  if (S().err) std::fprintf(S().err, "Memoryblock %s: %s\n", label, text);
}

void Unlink(Header* before, Header* after) {
  State& s = S();
  if (before) before->next = after; else s.first = after;
  if (after) after->prev = before; else s.last = before;
}

void* AllocLocked(int32_t length, const char* label, bool zero) {
  State& s = S();
  if (length < 0) length = 0;
  // Rounds up to a multiple of 8: 13 becomes 20 & ~7 = 16, and 16 stays 16. A length of 0 stays 0
  // and still yields a real block, with header and tail but no user bytes.
  int32_t len = int32_t((int64_t(length) + 7) & ~int64_t(7));
  size_t total = sizeof(Header) + size_t(len) + sizeof(uint32_t);
  Header* h = static_cast<Header*>(zero ? std::calloc(1, total) : std::malloc(total));
  if (!h) {
    if (s.err)
      std::fprintf(s.err, zero ? "Calloc returns nill: len=%d in %s\n" : "Malloc returns nill: len=%d in %s\n", len,
                   label);
    return nullptr;
  }
  h->tag1 = kTagHead;
  h->len = len;
  h->name = label;
  h->nextname = nullptr;
  h->pad = 0;
  h->tag2 = kTagSecond;
  std::memcpy(TailOf(h), &kTagTail, sizeof kTagTail);
  h->next = nullptr;
  h->prev = s.last;
  if (s.last) s.last->next = h; else s.first = h;
  s.last = h;
  ++s.count;
  s.bytes += len;
  void* user = UserOf(h);
  s.live.insert(user);
  s.freed.erase(user);
  return user;
}

// Finds `target` (which may be no block at all) while walking the list, repairing around it.
const char* CheckLocked(const Header* target) {
  State& s = S();
  Header* fwd = s.first;
  Header* before = nullptr;
  // Links are followed only out of blocks whose tags are good. The forward walk stops at the first
  // damaged header and the backward walk at the last. With blocks A B C D and damage in B and D
  // they stop at different blocks, and nothing is repaired.
  while (fwd && LiveTags(fwd)) { before = fwd; fwd = fwd->next; }
  Header* back = s.last;
  Header* after = nullptr;
  while (back && LiveTags(back)) { after = back; back = back->prev; }
  if (fwd != back) return "MORE THAN 1 MEMORYBLOCK CORRUPT";
  Header* stop = fwd;
  if (!stop) {
    // Every header is good, so this looks for a target whose tail alone was overwritten; a null
    // target, or one not in the list, ends in null. The neighbours are worked out afresh because
    // the walks above ran off both ends.
    before = nullptr;
    Header* h = s.first;
    while (h && h != target && LiveTags(h)) { before = h; h = h->next; }
    if (h != target || !h) return nullptr;
    after = nullptr;
    Header* b = s.last;
    while (b && b != target) { after = b; b = b->prev; }
    stop = h;
  }
  // The label is taken from the preceding block, not from the suspect header, and it can be null.
  const char* name = before ? before->nextname : "No name found";
  if (stop != target) {
    Report(name ? name : "", "Additional error in header");
    return "Additional error in header";
  }
  // Joins the neighbours found by walking, since the target's own next and prev may have been
  // overwritten.
  Unlink(before, after);
  if (before && after) before->nextname = after->name;
  return name;
}

}  // namespace

void* GuardedAlloc(int32_t length, const char* label) {
  std::lock_guard<std::mutex> g(S().lock);
  return AllocLocked(length, label, false);
}

void* GuardedCalloc(int32_t length, const char* label) {
  std::lock_guard<std::mutex> g(S().lock);
  return AllocLocked(length, label, true);
}

void* MEM_dupallocN(const void* block) {
  if (!block) return nullptr;
  std::lock_guard<std::mutex> g(S().lock);
  if (!S().live.count(block)) return nullptr;
  const Header* h = HeaderOf(block);
  if (h->len == 0) {
    if (S().err) std::fprintf(S().err, "error: MEM_dupallocN with len==0 %s\n", h->name);
    return nullptr;
  }
  // The lock is already held and std::mutex is not recursive, so this must be AllocLocked and not
  // GuardedAlloc. The length is the rounded one, so padding bytes are copied too.
  void* copy = AllocLocked(h->len, "dupli_alloc", false);
  if (copy) std::memcpy(copy, block, size_t(h->len));
  return copy;
}

int16_t GuardedFree(void* block) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  if (!block) {
    Report("free", "attempt to free NULL pointer");
    return -1;
  }
  if (reinterpret_cast<uintptr_t>(block) % 4 != 0) {
    Report("free", "attempt to free illegal pointer");
    return -1;
  }
  if (!s.live.count(block)) {
    auto f = s.freed.find(block);
    if (f != s.freed.end()) Report(f->second ? f->second : "", "double free");
    else Report("free", "pointer not in memlist");
    return -1;
  }
  Header* h = HeaderOf(block);
  // The length decides where the tail is read, so the tags and the length have to pass before
  // TailOf uses it.
  if (LiveTags(h) && h->len % 4 == 0 && h->len >= 0) {
    uint32_t tail;
    std::memcpy(&tail, TailOf(h), sizeof tail);
    if (tail == kTagTail) {
      // Read out now because the header is gone after std::free, while the freed table still needs
      // the label.
      const char* label = h->name;
      Header* before = h->prev;
      Header* after = h->next;
      Unlink(before, after);
      if (before) before->nextname = after ? after->name : nullptr;
      h->tag1 = h->tag2 = kTagFree;
      std::memcpy(TailOf(h), &kTagFree, sizeof kTagFree);
      --s.count;
      s.bytes -= h->len;
      s.live.erase(block);
      // After a clear, a second free of an older block is reported as "pointer not in memlist"
      // instead of "double free".
      if (s.freed.size() >= kFreedMemory) s.freed.clear();
      s.freed[block] = label;
      std::free(h);
      return 0;
    }
    Report(h->name, "end corrupt");
    const char* other = CheckLocked(h);
    if (other && std::strcmp(other, h->name ? h->name : "") != 0) Report(other, "is also corrupt");
    --s.count;
    // Only the tail was hit, so the length in the header still serves to lower the byte total.
    s.bytes -= h->len;
    s.live.erase(block);  // kept out of the heap and out of the list: its memory can no longer be trusted
    return 2;
  }
  const char* name = CheckLocked(h);
  if (name) Report(name, "error in header");
  else Report("free", "pointer not in memlist");
  // The byte total is left alone here, because the length sits in the header that has just failed
  // its test.
  --s.count;
  s.live.erase(block);
  return -1;
}

int32_t GuardedLength(const void* block) {
  if (!block) return 0;
  std::lock_guard<std::mutex> g(S().lock);
  if (!S().live.count(block)) return 0;
  return HeaderOf(block)->len;
}

void GuardedPrintBlocks() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.err) return;
  for (Header* h = s.first; h; h = h->next) std::fprintf(s.err, "%s len: %d %p\n", h->name, h->len, UserOf(h));
}

const char* GuardedCheckLast() {
  std::lock_guard<std::mutex> g(S().lock);
  // With a null target nothing is unlinked. Only header tags are tested on this path; tails are
  // tested in GuardedFree.
  return CheckLocked(nullptr);
}

const char* GuardedCheckBlock(void* block) {
  std::lock_guard<std::mutex> g(S().lock);
  if (!block || !S().live.count(block)) return CheckLocked(nullptr);
  return CheckLocked(HeaderOf(block));
}

void GuardedSetErrorStream(FILE* stream) {
  std::lock_guard<std::mutex> g(S().lock);
  S().err = stream;
}

int32_t GuardedBlocksInUse() {
  std::lock_guard<std::mutex> g(S().lock);
  return S().count;
}

int32_t GuardedBytesInUse() {
  std::lock_guard<std::mutex> g(S().lock);
  return S().bytes;
}
