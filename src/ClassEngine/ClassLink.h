// Class linking: reflected objects that refer to one another by name instead of by address.
//
// An object with a link name (BaseClass::GetLinkName) is entered in the process-wide link table and gets a
// link id; a reference names a class and an object name and holds the id of the matching record, which
// exists (waiting, with a reference count) even before the named object is loaded and is completed when an
// object of that class and name is loaded (TryToLinkClass, run by BaseClass::Load).
//
// Link id (32 bits): the class name's hash in the top 8 bits, the record's position in that hash's list in
// the low 24 bits; -1 for none. Records never change position, so ids stay valid; free records are reused
// by the next record of the same hash. Hash of a class name: the sum of each character (a signed 8-bit
// number) times its position counted from 1, in 32 bits, modulo 256.
//
// A class takes part by overriding GetLinkName, IsGlobalLink, GetLinkID and SetLinkID. A requester (the
// object that asked for a reference while the record waits) is a LinkRequester: it holds the id it refers
// to, which linking may move to another record.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/DString.h"
#include "ClassEngine/DynArray.h"

struct ClassLinkInfo {
  int32_t Id = 0;
  int32_t RefCount = 0;
  BaseClass* Object = nullptr;     // the linked object; null while waiting or free
  BaseClass* Root = nullptr;       // root of the linked object, or of the requester while waiting
  BaseClass* Requester = nullptr;  // the object that asked while the record waits
  DString* LinkName = nullptr;     // the linked object's name member; null while waiting
  DString WantedName;              // what a waiting record looks for
  DString WantedClass;
};

class ClassLinkTable {
 public:
  static constexpr int kLists = 256;
  using List = DynArray<ClassLinkInfo*, 15>;

  List Lists[kLists];
  List FreeLists[kLists];

  // The process-wide table (lives until the process ends).
  static ClassLinkTable& Instance();

  static int32_t Hash(const char* className);
  List& Bucket(const char* className) { return Lists[Hash(className)]; }

  // Enters a named object; answers its new link id (-1 without a link name).
  int32_t Register(BaseClass* object);
  // Takes an object out of the table; its record waits again while references remain.
  void Unregister(BaseClass* object);
  // The id for a reference to the object of that class and name, counted: a linked object of the
  // requester's tree (or a global one), else another tree's, else a waiting record (made when missing).
  int32_t Find(const char* className, const char* objectName, BaseClass* requester);
  void Release(int32_t id);
  void AddRef(int32_t id);
  // Completes the waiting records that name a newly loaded object. Answers -1.
  int32_t TryToLinkClass(BaseClass* object);
  // Position of the object's record in its list, -1 when absent.
  int32_t IndexOf(BaseClass* object);
  // The record of an id; null for -1 (an id outside its list is reported).
  ClassLinkInfo* RecordOf(int32_t id);

 private:
  ClassLinkInfo* TakeRecord(int32_t h);
  void FreeRecord(ClassLinkInfo* record);
};

// Appends to the context the link ids of the object and of its object members.
void CollectLinkIDs(BaseClass* object, CopyContext* context);
