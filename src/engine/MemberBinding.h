// PropertyBinder: one-way links from a member of one reflected object to a member of another. Updating the
// source object carries the member's value, as text, to the target member, but only when the text differs
// (exactly, letter case counting) from the one the link carried last, so two links in opposite directions
// between the same members settle after one exchange instead of echoing. Scripts create links from
// attributes beginning with "<="; the widget toolkit links edited members to its controls and unbinds a
// widget when it goes away.
//
// The binder is one fixed block allocated when it is made: an object table of kMaxObjects entries hashed by
// address into kNumBuckets chains, and kMaxBindings link records. Nothing is allocated when objects or links
// are added; when the table or the records are used up, further links are refused (logged) until some are
// unbound. An object whose last link goes away leaves the table.
//
// User-interface thread only. Bound objects report their destruction (ReflectedDestroyed), which unbinds them
// and tells whoever shows them (the object inspector) to let go.
#pragma once
#include <cstdint>

class ClassMember;
class IReflected;

struct Binding {
  // Null for a free record.
  ClassMember* sourceMember;
  ClassMember* targetMember;
  IReflected* sourceObject;
  IReflected* targetObject;
  // The text this link carried last (empty at first).
  char lastText[256];
  Binding* nextOfTarget;
  Binding* nextOfSource;
};

class PropertyBinder {
 public:
  static constexpr int32_t kMaxObjects = 16384;
  static constexpr int32_t kNumBuckets = 17389;
  static constexpr int32_t kMaxBindings = 1025;
  // `next` of the last entry of a bucket chain.
  static constexpr int32_t kEndOfChain = int32_t(0xBAADF00Du);

  PropertyBinder();
  ~PropertyBinder();
  PropertyBinder(const PropertyBinder&) = delete;
  PropertyBinder& operator=(const PropertyBinder&) = delete;

  // Links the source member of the source object to the target member of the target object. False for a
  // missing argument, a link that exists already, or no room left.
  bool Bind(IReflected* sourceObject, ClassMember* sourceMember, IReflected* targetObject, ClassMember* targetMember);
  // Bind with the members looked up by name in the member lists registered for the objects' classes.
  bool BindByName(IReflected* sourceObject, const char* sourceMember, IReflected* targetObject,
                  const char* targetMember);
  // Refreshes the links out of the object, then those into it. False when the object has no links. Out
  // first: a value the user just typed into a bound widget reaches the member before the member's older
  // value could come back over the link in the other direction.
  bool Update(IReflected* object);
  // Dissolves every link in which the object takes part. False when it has none.
  bool Unbind(IReflected* object);

  // The object's entry, or -1.
  int32_t Find(const IReflected* object) const;
  // The object's entry, added when missing; -1 when the table is full.
  int32_t FindOrAdd(IReflected* object);
  // Frees an entry (nothing for a free one).
  void Remove(int32_t index);

  int32_t GetNObjects() const { return used_; }
  // Link records in use.
  int32_t GetNBindings() const;

 private:
  struct ObjectEntry {
    Binding* targetList;
    Binding* sourceList;
    uint32_t reserved;
    const IReflected* key;
  };

  static int32_t BucketOf(const IReflected* object);
  bool Refresh(Binding* link);
  static bool Unlink(Binding** head, Binding* link, bool bySource);
  void RemoveIfUnused(int32_t index);
  void FreeRecord(Binding* link);

  ObjectEntry* entries_;
  int32_t* next_;
  int32_t used_ = 0;
  int32_t freeHint_ = 0;
  int32_t highest_ = -1;
  int32_t* buckets_;
  Binding* records_;
  int32_t handedOut_ = 0;
};

// The process-wide binder, created on first use and destroyed at exit.
PropertyBinder* GetPropertyBinder();

// Called by a reflected object's destructor (scene nodes, widgets): removes every link of the object and
// tells the destroyed-object listeners. Safe at exit, after the binder itself is gone.
void ReflectedDestroyed(IReflected* object);
// A listener is told of every destroyed object until it is removed; `owner` identifies it.
void AddDestroyedListener(void* owner, void (*callback)(void* owner, IReflected* object));
void RemoveDestroyedListener(void* owner);
