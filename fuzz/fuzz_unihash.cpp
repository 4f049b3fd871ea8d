// Fuzz target of the stored form of chained hash lists (the tables of the document file). The first byte
// picks the stored value size (0 for the value type's own); the rest is the stored form. For the instances
// with 4-byte and 24-byte values:
//   - a refused form (-1) leaves the table as it was;
//   - an accepted one reads exactly 4 + n * (4 + V) bytes, holds n entries, and saves to a form that loads
//     and saves to the same bytes again;
//   - lookups, removal and reuse on the loaded table run without an assertion report.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "ClassEngine/unihash.h"

namespace {

struct Record24 {
  uint32_t w[6];
  bool operator==(const Record24&) const = default;
};

template <class Hash>
void Exercise(const uint8_t* form, int32_t size, int32_t valueSize, int64_t storedValueBytes) {
  using fuzz_support::Check;
  using Value = typename Hash::ValueType;
  Hash h;
  h.Add(0xFFFFFFFFu, Value{});
  int32_t read = h.Load(form, size, valueSize);
  if (read < 0) {
    Check(read == -1, "refusal is -1");
    Check(h.Count(0xFFFFFFFFu) == 1, "a refused form leaves the table");
    return;
  }
  Check(size >= 4, "accepted form has a count");
  uint32_t n = uint32_t(form[0]) | uint32_t(form[1]) << 8 | uint32_t(form[2]) << 16 | uint32_t(form[3]) << 24;
  Check(read == 4 + int64_t(n) * (4 + storedValueBytes) && read <= size, "bytes read match the count");

  std::vector<uint8_t> saved;
  int32_t savedSize = h.Save(saved);
  Check(savedSize == 4 + int64_t(n) * (4 + int64_t(sizeof(Value))), "every entry saved");
  Hash back;
  Check(back.Load(saved.data(), savedSize) == savedSize, "saved form loads");
  std::vector<uint8_t> again;
  back.Save(again);
  Check(again == saved, "save form is a fixed point");

  typename Hash::Cursor c;
  h.FindAll(c);
  int64_t walked = 0;
  while (h.Next(c)) ++walked;
  Check(walked == n, "walk visits every entry");
  auto keyOf = [&](uint32_t i) {
    const uint8_t* rec = form + 4 + int64_t(i) * (4 + storedValueBytes);
    return uint32_t(rec[0]) | uint32_t(rec[1]) << 8 | uint32_t(rec[2]) << 16 | uint32_t(rec[3]) << 24;
  };
  for (uint32_t i = 0; i < n && i < 64; ++i) Check(h.Find(keyOf(i)) != nullptr, "stored key found");
  for (uint32_t i = 0; i < n && i < 64; i += 3) h.Remove(keyOf(i), -1);
  h.Add(1, Value{});
  h.Reset();
  h.Add(2, Value{});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 24)) return 0;
  int32_t valueSize = int32_t(data[0] % 30) - 2;  // -2 .. 27: negative, the type's own, smaller, larger
  const uint8_t* form = size > 1 ? data + 1 : nullptr;
  int32_t formSize = int32_t(size - 1);
  Exercise<UniHash<UniKey1, uint32_t, 3517>>(form, formSize, valueSize, valueSize == 0 ? 4 : valueSize);
  Exercise<UniHash<UniKey1, Record24, 3517>>(form, formSize, valueSize, valueSize == 0 ? 24 : valueSize);
  return 0;
}
