// The binary form of reflected objects.
//
// Object record: a count byte, then that many member records in ascending member order; a member record is
// the member's index byte followed by the member's data in the form of its type (value types: their fixed
// or text form; object members: their own object record; lists and pointers: see ClassArray.h). Only the
// members whose form differs from that of a fresh, reset object are stored, so a reader resets the object
// first. Both bytes limit a stored class to 255 members (indexes 0..254).
//
// The form has no version, no length and no top-level class name: the reader trusts the writer's member
// order. A damaged record (a member index the class does not have, data cut short, an unknown class) stops
// the reader, which logs the problem and answers false; the members read so far keep their values and the
// rest their reset values. Records nest at most 256 levels deep.
#include <cstring>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/Enumerator.h"
#include "ClassEngine/ValueTypes.h"
#include "engine_base/kLog.h"

namespace {

constexpr int32_t kMaxStoredMembers = 255;
// Deepest nesting of object records a reader follows; lists of any class can nest without limit in data.
constexpr int kMaxRecordDepth = 256;
int g_recordDepth = 0;

struct RecordDepth {
  RecordDepth() { ++g_recordDepth; }
  ~RecordDepth() { --g_recordDepth; }
  RecordDepth(const RecordDepth&) = delete;
  RecordDepth& operator=(const RecordDepth&) = delete;
};

// Addresses of a member in an object for the binary form. Members behind a value getter are read into a
// scratch word of the caller's.
void* BinAddress(MemberDescriptor* r, void* object, uint32_t* scratch) {
  if (r->GetValue) {
    *scratch = r->GetValue(AsObject(object));
    return scratch;
  }
  if (r->GetAddress) return r->GetAddress(AsObject(object));
  return r->AddressIn(object);
}

}  // namespace

void BaseClass::SaveBin(void* data, void*, BinStream* out, Enumerator* strings, Enumerator* skip) {
  if (!IsReflected() || !out || !data) return;
  BaseClass* lister = Lister(data);
  ClassDescriptor* d = lister->GetClassDescriptor();
  lister->RegisterMembers();
  CurrentObject = lister;
  int32_t n = d ? d->Members.GetAmount() : 0;
  uint32_t mask = lister->GetMemberMask();
  if (n == 0) {
    out->WriteBYTE(0);
    return;
  }
  BaseClass* defaults = lister->New();
  if (!defaults) {
    out->WriteBYTE(0);
    return;
  }
  defaults->Reset(AsData(defaults));
  MemoryBinStream defaultRecords, dataRecords;
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    MemberDescriptor* r = d->Members.Values[i];
    if (!r || !r->Type || !(r->Mask & mask)) continue;
    if (skip && skip->GetValueByStr(r->Name) != -1) continue;
    if (i >= kMaxStoredMembers) {
      Logger::Warning("Binary object record: member %d (%s) of class %s lies beyond the 255 storable members",
                      int(i), r->Name, lister->GetClassName());
      break;
    }
    uint32_t defaultScratch = 0, dataScratch = 0;
    void* defaultAddress = BinAddress(r, AsData(defaults), &defaultScratch);
    void* dataAddress = BinAddress(r, data, &dataScratch);
    if (!defaultAddress || !dataAddress) continue;
    BaseClass* defaultWriter = r->Type;
    BaseClass* dataWriter = r->Type;
    if (r->Type->IsReflected()) {
      defaultWriter = AsObject(defaultAddress);
      dataWriter = AsObject(dataAddress);
    }
    int32_t defaultStart = defaultRecords.GetWritePos();
    int32_t dataStart = dataRecords.GetWritePos();
    defaultRecords.WriteBYTE(DWORD(i));
    defaultWriter->SaveBin(defaultAddress, r->Extra, &defaultRecords, strings, skip);
    dataRecords.WriteBYTE(DWORD(i));
    dataWriter->SaveBin(dataAddress, r->Extra, &dataRecords, strings, skip);
    int32_t defaultLength = defaultRecords.GetWritePos() - defaultStart;
    int32_t dataLength = dataRecords.GetWritePos() - dataStart;
    if (defaultLength == dataLength &&
        std::memcmp(defaultRecords.GetData() + defaultStart, dataRecords.GetData() + dataStart,
                    size_t(dataLength)) == 0)
      dataRecords.SetWritePos(dataStart);
    else
      ++count;
  }
  delete defaults;
  out->WriteBYTE(DWORD(count));
  out->Write(dataRecords.GetData(), dataRecords.GetWritePos());
}

bool BaseClass::LoadBin(void* data, void*, BinStream* in, Enumerator* strings) {
  if (!IsReflected()) return true;
  if (!data || !in) return false;
  RecordDepth depth;
  if (g_recordDepth > kMaxRecordDepth) return BinFormError("records nested deeper than %d levels", kMaxRecordDepth);
  BaseClass* lister = Lister(data);
  ClassDescriptor* d = lister->GetClassDescriptor();
  lister->RegisterMembers();
  CurrentObject = lister;
  Reset(data);
  int32_t n = d ? d->Members.GetAmount() : 0;
  uint8_t count;
  if (!ReadBinBytes(in, &count, 1)) return BinFormError("record of class %s cut short", lister->GetClassName());
  for (int32_t c = 0; c < count; ++c) {
    uint8_t index;
    if (!ReadBinBytes(in, &index, 1))
      return BinFormError("record of class %s cut short", lister->GetClassName());
    if (index >= n)
      return BinFormError("member index %d outside class %s (%d members)", int(index), lister->GetClassName(),
                          int(n));
    MemberDescriptor* r = d->Members.Values[index];
    if (!r->Type) return BinFormError("member %s of class %s has no type", r->Name, lister->GetClassName());
    uint32_t scratch = 0;
    void* address = BinAddress(r, data, &scratch);
    if (!address) return BinFormError("member %s of class %s has no address", r->Name, lister->GetClassName());
    BaseClass* reader = r->Type->IsReflected() ? AsObject(address) : r->Type;
    if (!reader->LoadBin(address, r->Extra, in, strings)) return false;
    ApplySetter(r, data, address);
  }
  return true;
}

bool CheckBinElementCount(BinStream* in, uint32_t count, const char* className) {
  int64_t remaining = int64_t(in->Size()) - int64_t(in->GetReadPos());
  if (remaining < 0) remaining = 0;
  if (int64_t(count) * 2 > remaining)
    return BinFormError("list %s: %u elements cannot fit in the %lld bytes left", className, count,
                        static_cast<long long>(remaining));
  return true;
}
