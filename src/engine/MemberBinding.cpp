/*
 * Carries values between members of reflected objects as text. A hash table keyed by object
 * address gives each bound object an entry heading two lists, its links out and its links in;
 * every link is one record from a fixed pool and sits in both lists at once. Bind creates links,
 * Update moves values along them, and ReflectedDestroyed drops an object's links before it tells
 * the listeners.
 */
#include "engine/MemberBinding.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/kPropertyMap.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"

PropertyBinder::PropertyBinder()
    : entries_(new ObjectEntry[kMaxObjects]()),
      next_(new int32_t[kMaxObjects]),
      buckets_(new int32_t[kNumBuckets]),
      records_(new Binding[kMaxBindings]()) {
  // next_ also marks occupancy: -1 is a free slot, while the last used slot of a chain holds
  // kEndOfChain. In buckets_, -1 is an empty bucket.
  for (int32_t i = 0; i < kMaxObjects; ++i) next_[i] = -1;
  for (int32_t i = 0; i < kNumBuckets; ++i) buckets_[i] = -1;
}

PropertyBinder::~PropertyBinder() {
  delete[] entries_;
  delete[] next_;
  delete[] buckets_;
  delete[] records_;
}

int32_t PropertyBinder::BucketOf(const IReflected* object) {
  // The address's low 32 bits, mixed in unsigned 32-bit arithmetic.
  uint32_t h = uint32_t(reinterpret_cast<uintptr_t>(object)) * 541u;
  h = (h << 13) ^ h;
  h += 15731u;
  // The remainder is taken while h is unsigned, so the bucket is never negative.
  return int32_t(h % uint32_t(kNumBuckets));
}

int32_t PropertyBinder::Find(const IReflected* object) const {
  int32_t index = buckets_[BucketOf(object)];
  // The step limit ends the walk even if a chain should loop back on itself.
  for (int32_t steps = 0; index >= 0 && index < kMaxObjects && steps < kMaxObjects; ++steps) {
    if (entries_[index].key == object) return index;
    int32_t n = next_[index];
    if (n == kEndOfChain) break;
    index = n;
  }
  return -1;
}

int32_t PropertyBinder::FindOrAdd(IReflected* object) {
  int32_t found = Find(object);
  if (found >= 0) return found;
  if (used_ >= kMaxObjects) return -1;
  int32_t i = freeHint_;
  while (i < kMaxObjects && next_[i] != -1) ++i;
  if (i >= kMaxObjects) {
    // The used_ check above guarantees a free slot, so this second scan from 0 needs no bound.
    i = 0;
    while (next_[i] != -1) ++i;
  }
  freeHint_ = i;
  if (i > highest_) highest_ = i;
  int32_t bucket = BucketOf(object);
  entries_[i] = ObjectEntry{nullptr, nullptr, 0, object};
  // The new slot becomes the head of its chain. In an empty bucket it must store kEndOfChain,
  // since -1 would make it look free.
  next_[i] = buckets_[bucket] >= 0 ? buckets_[bucket] : kEndOfChain;
  buckets_[bucket] = i;
  ++used_;
  return i;
}

// Takes the entry out of the table but leaves its binding records alone, so both lists must be
// empty or detached first.
void PropertyBinder::Remove(int32_t index) {
  if (index < 0 || index >= kMaxObjects || next_[index] == -1) return;
  int32_t bucket = BucketOf(entries_[index].key);
  // A bucket marks "nothing" with -1, so the end mark is translated here; a preceding slot below
  // takes next_ unchanged because it stays in use.
  int32_t after = next_[index] == kEndOfChain ? -1 : next_[index];
  if (buckets_[bucket] == index) {
    buckets_[bucket] = after;
  } else {
    for (int32_t i = buckets_[bucket], steps = 0; i >= 0 && steps < kMaxObjects; ++steps) {
      if (next_[i] == index) {
        next_[i] = next_[index];
        break;
      }
      if (next_[i] == kEndOfChain) break;
      i = next_[i];
    }
  }
  entries_[index] = ObjectEntry{};
  next_[index] = -1;
  freeHint_ = index;
  --used_;
  if (index == highest_) --highest_;
}

// Accepts the -1 of a failed FindOrAdd, so Bind can call it for both objects without testing.
void PropertyBinder::RemoveIfUnused(int32_t index) {
  if (index >= 0 && !entries_[index].targetList && !entries_[index].sourceList) Remove(index);
}

// A null sourceMember marks a free record. handedOut_ does not fall when one is freed: three
// handed out and one freed count as 2.
int32_t PropertyBinder::GetNBindings() const {
  int32_t n = 0;
  for (int32_t i = 0; i < handedOut_; ++i)
    if (records_[i].sourceMember) ++n;
  return n;
}

// Links the pair without copying a value; that waits for an Update of either object.
bool PropertyBinder::Bind(IReflected* sourceObject, ClassMember* sourceMember, IReflected* targetObject,
                          ClassMember* targetMember) {
  if (!sourceMember || !targetMember || !sourceObject || !targetObject) return false;
  int32_t s = FindOrAdd(sourceObject);
  int32_t t = FindOrAdd(targetObject);
  if (s < 0 || t < 0) {
    Logger::Warning("PropertyBinder: no room for another bound object");
    RemoveIfUnused(s);
    RemoveIfUnused(t);
    return false;
  }
  auto same = [&](const Binding* b) {
    return b->sourceMember == sourceMember && b->targetMember == targetMember && b->sourceObject == sourceObject &&
           b->targetObject == targetObject;
  };
  // A duplicate means both entries already carry links, so there is nothing to give back on this
  // return.
  for (Binding* b = entries_[s].sourceList; b; b = b->nextOfSource)
    if (same(b)) return false;
  for (Binding* b = entries_[t].targetList; b; b = b->nextOfTarget)
    if (same(b)) return false;

  Binding* record = nullptr;
  // Freed records are reused before the pool is drawn on further.
  for (int32_t i = 0; i < handedOut_ && !record; ++i)
    if (!records_[i].sourceMember) record = &records_[i];
  if (!record && handedOut_ < kMaxBindings) record = &records_[handedOut_++];
  if (!record) {
    Logger::Warning("PropertyBinder: no room for another binding");
    RemoveIfUnused(s);
    RemoveIfUnused(t);
    return false;
  }
  record->sourceMember = sourceMember;
  record->targetMember = targetMember;
  record->sourceObject = sourceObject;
  record->targetObject = targetObject;
  record->lastText[0] = 0;
  record->nextOfSource = entries_[s].sourceList;
  entries_[s].sourceList = record;
  record->nextOfTarget = entries_[t].targetList;
  entries_[t].targetList = record;
  return true;
}

bool PropertyBinder::BindByName(IReflected* sourceObject, const char* sourceMember, IReflected* targetObject,
                                const char* targetMember) {
  if (!sourceObject || !targetObject) return false;
  SClassRegistry* registry = GetClassRegistry();
  PropertyMap* sourceMap = registry->GetPropertyMap(sourceObject->GetClassName());
  PropertyMap* targetMap = registry->GetPropertyMap(targetObject->GetClassName());
  if (!sourceMap || !targetMap) return false;
  ClassMember* from = sourceMap->FindMember(sourceMember);
  ClassMember* to = targetMap->FindMember(targetMember);
  if (!from || !to) return false;
  return Bind(sourceObject, from, targetObject, to);
}

// Compares with the text last sent, not with the target's present value: a target changed on its
// own keeps its value until the source's text changes. A text the target refuses is not
// remembered, so the next refresh tries it again.
bool PropertyBinder::Refresh(Binding* link) {
  if (!link->sourceMember || !link->targetMember || !link->sourceObject || !link->targetObject) return false;
  char text[256];
  if (!link->sourceMember->ToString(link->sourceObject, text, sizeof text)) return false;
  // Exact comparison: a change of letter case alone is a change ("abc" to "ABC" must reach the target).
  if (std::strncmp(text, link->lastText, 256) == 0) return true;
  if (!link->targetMember->FromString(link->targetObject, text)) return false;
  std::memcpy(link->lastText, text, std::strlen(text) + 1);
  return true;
}

// False means only that the object has no entry; a link that fails neither stops the others nor
// alters the result.
bool PropertyBinder::Update(IReflected* object) {
  int32_t i = Find(object);
  if (i < 0) return false;
  // Out first: an object updated because it changed must not first take back the other side's older
  // value through a link in the opposite direction.
  for (Binding* b = entries_[i].sourceList; b; b = b->nextOfSource) Refresh(b);
  for (Binding* b = entries_[i].targetList; b; b = b->nextOfTarget) Refresh(b);
  return true;
}

// Walks the addresses of the pointers, so the head and later links are removed alike. bySource
// must match the kind of list head belongs to. The record itself is not freed.
bool PropertyBinder::Unlink(Binding** head, Binding* link, bool bySource) {
  for (Binding** at = head; *at; at = bySource ? &(*at)->nextOfSource : &(*at)->nextOfTarget) {
    if (*at == link) {
      *at = bySource ? link->nextOfSource : link->nextOfTarget;
      return true;
    }
  }
  return false;
}

// Zeroing clears sourceMember, which makes the record available to Bind again.
void PropertyBinder::FreeRecord(Binding* link) { std::memset(link, 0, sizeof *link); }

// Uses the object only as an address, never calling into it, so it can run while the object is
// being destroyed.
bool PropertyBinder::Unbind(IReflected* object) {
  int32_t i = Find(object);
  if (i < 0) return false;
  // The links into the object: each leaves its source object's list.
  Binding* b = entries_[i].targetList;
  entries_[i].targetList = nullptr;
  while (b) {
    // Read before FreeRecord wipes the pointer.
    Binding* following = b->nextOfTarget;
    if (b->sourceObject != object) {
      int32_t s = Find(b->sourceObject);
      if (s >= 0) {
        Unlink(&entries_[s].sourceList, b, true);
        RemoveIfUnused(s);
      }
    } else {
      // A link from the object to itself is in both of its lists; left in this one, the second
      // loop would meet a freed record.
      Unlink(&entries_[i].sourceList, b, true);
    }
    FreeRecord(b);
    b = following;
  }
  // The links out of it: each leaves its target object's list.
  b = entries_[i].sourceList;
  entries_[i].sourceList = nullptr;
  while (b) {
    Binding* following = b->nextOfSource;
    int32_t t = Find(b->targetObject);
    if (t >= 0 && t != i) {
      Unlink(&entries_[t].targetList, b, false);
      RemoveIfUnused(t);
    }
    FreeRecord(b);
    b = following;
  }
  // Index i still holds: removing other entries relinks chains but moves no slot.
  Remove(i);
  return true;
}

namespace {

PropertyBinder* g_Binder = nullptr;
// Destroyed at exit; objects destroyed after it (static widgets, the main frame) find no binder then.
struct BinderCleanup {
  ~BinderCleanup() {
    delete g_Binder;
    g_Binder = nullptr;
  }
};

struct DestroyedListener {
  void* owner;
  void (*callback)(void* owner, IReflected* object);
};
// Never destroyed: scene nodes with static storage report their destruction after every function-local
// static of this file may be gone.
std::vector<DestroyedListener>& Listeners() {
  static auto* listeners = new std::vector<DestroyedListener>;
  return *listeners;
}

}  // namespace

PropertyBinder* GetPropertyBinder() {
  static BinderCleanup cleanup;
  if (!g_Binder) g_Binder = new PropertyBinder;
  return g_Binder;
}

void ReflectedDestroyed(IReflected* object) {
  if (!object) return;
  // Tests the pointer instead of calling GetPropertyBinder, so a destruction never creates a
  // binder.
  if (g_Binder) g_Binder->Unbind(object);
  if (Listeners().empty()) return;
  // A copy, each entry checked again before it is told: a listener may add or remove listeners (even destroy
  // another one) while it is told.
  const std::vector<DestroyedListener> listeners = Listeners();
  for (const DestroyedListener& l : listeners) {
    // If listener A removes B while being told, B is still in the copy but no longer live, and is
    // skipped. A listener added meanwhile is not told of this object.
    bool live = false;
    for (const DestroyedListener& now : Listeners())
      live = live || (now.owner == l.owner && now.callback == l.callback);
    if (live) l.callback(l.owner, object);
  }
}

// The same pair added twice is called twice.
void AddDestroyedListener(void* owner, void (*callback)(void* owner, IReflected* object)) {
  if (owner && callback) Listeners().push_back({owner, callback});
}

void RemoveDestroyedListener(void* owner) {
  auto& listeners = Listeners();
  // Runs backwards so that an erase shifts only entries already checked; all entries of the owner
  // go.
  for (size_t i = listeners.size(); i-- > 0;)
    if (listeners[i].owner == owner) listeners.erase(listeners.begin() + std::ptrdiff_t(i));
}
