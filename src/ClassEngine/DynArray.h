// DynArray: the growable contiguous array of plain records.
//
// Elements are plain records: the array never constructs or destroys them; it copies and moves them as raw
// bytes (an array of pointers does not own what they point to). Owners release whatever elements own before
// they clear the array. Memory comes from the global allocation operators (the counting heap).
//
// Growth: reserving n slots when n reaches the capacity makes the capacity n + capacity / 2 + Addend
// (n + Addend for an empty array), so an array filled by Add keeps at least one free slot and appends are
// amortised constant: 16, 39, 73, 124, 201, ... slots.
//
// Only At (and the subscript operator) tests its index: an index out of range goes to the assertion report,
// and if the report returns the access yields slot 0 of the buffer, or a zeroed scratch slot when there is no
// buffer, never a null or foreign address.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/win/Assert.h"

template <class T, int Addend = 15>
class DynArray {
 public:
  T* Values = nullptr;
  int32_t NValues = 0;
  int32_t MaxValues = 0;

  DynArray() = default;
  ~DynArray() { Free(); }

  // Copies hold their own buffer with the same bytes; a move takes the buffer over.
  DynArray(const DynArray& other) { CopyFrom(other); }
  DynArray& operator=(const DynArray& other) {
    if (this != &other) {
      Free();
      CopyFrom(other);
    }
    return *this;
  }
  DynArray(DynArray&& other) noexcept
      : Values(other.Values), NValues(other.NValues), MaxValues(other.MaxValues) {
    other.Values = nullptr;
    other.NValues = other.MaxValues = 0;
  }
  DynArray& operator=(DynArray&& other) noexcept {
    if (this != &other) {
      Free();
      Values = other.Values;
      NValues = other.NValues;
      MaxValues = other.MaxValues;
      other.Values = nullptr;
      other.NValues = other.MaxValues = 0;
    }
    return *this;
  }

  int32_t GetAmount() const { return NValues; }

  // Ensures the buffer has more than n slots when n reaches the capacity (see the growth rule above).
  void Reserve(int32_t n) {
    if (n < MaxValues) return;
    int64_t grown = MaxValues > 0 ? int64_t(n) + MaxValues / 2 + Addend : int64_t(n) + Addend;
    if (grown > INT32_MAX) grown = INT32_MAX;
    Refit(int32_t(grown));
  }
  // Room for exactly n elements and the one spare slot an append keeps, with no growth margin: for a count
  // that is already an upper bound (a step of the import that knows what it can make).
  void ReserveExactly(int32_t n) {
    if (n >= 0 && n < MaxValues) return;
    Refit(n + 1);
  }
  // Gives back the room the elements do not use (keeping the spare slot).
  void FitToContent() {
    if (MaxValues > NValues + 1) Refit(NValues + 1);
  }

  // Appends a copy of the element's bytes; returns its index.
  int32_t Add(const T& element) {
    Slot copy(element);  // the element may live in this array's buffer, which Reserve may move
    Reserve(NValues + 1);
    copy.StoreTo(Values + NValues);
    return NValues++;
  }

  // Appends n copies; returns the index of the last element (-1 for an array left empty).
  int32_t AddRepeat(const T& element, int32_t n) {
    Slot copy(element);
    Reserve(NValues + n);
    for (int32_t i = 0; i < n; ++i) copy.StoreTo(Values + NValues++);
    return NValues - 1;
  }

  // Inserts a copy at pos (0..NValues), moving the tail up; false and no change for a position outside that.
  bool Insert(int32_t pos, const T& element) {
    if (pos < 0 || pos > NValues) return false;
    Slot copy(element);
    Reserve(NValues + 1);
    if (pos < NValues)
      std::memmove(static_cast<void*>(Values + pos + 1), static_cast<const void*>(Values + pos),
                   Bytes(NValues - pos));
    copy.StoreTo(Values + pos);
    ++NValues;
    return true;
  }

  // Removes n elements from pos, the range clipped to the array; the capacity never shrinks.
  void Del(int32_t pos, int32_t n) {
    if (pos < 0) {
      n += pos;
      pos = 0;
    }
    if (n <= 0 || pos >= NValues) return;
    if (n > NValues - pos) n = NValues - pos;
    int32_t tail = NValues - pos - n;
    if (tail > 0)
      std::memmove(static_cast<void*>(Values + pos), static_cast<const void*>(Values + pos + n), Bytes(tail));
    NValues -= n;
  }

  T& At(int32_t pos) {
    if (!MV_ASSERT(pos>=0&&pos<NValues)) return Fallback();
    return Values[pos];
  }
  const T& At(int32_t pos) const { return const_cast<DynArray*>(this)->At(pos); }
  T& operator[](int32_t pos) { return At(pos); }
  const T& operator[](int32_t pos) const { return At(pos); }

  // Index of the first element whose bytes equal the argument's, -1 when none.
  int32_t find(const T& element) const {
    for (int32_t i = 0; i < NValues; ++i)
      if (std::memcmp(static_cast<const void*>(Values + i), static_cast<const void*>(&element), sizeof(T)) == 0)
        return i;
    return -1;
  }

  // Releases the buffer without destroying elements; all three fields become 0.
  void Free() {
    ::operator delete(static_cast<void*>(Values));
    Values = nullptr;
    NValues = MaxValues = 0;
  }

 private:
  // The bytes of one element, taken before the buffer can move.
  struct Slot {
    alignas(T) unsigned char bytes[sizeof(T)];
    explicit Slot(const T& e) { std::memcpy(bytes, static_cast<const void*>(&e), sizeof(T)); }
    void StoreTo(T* dst) const { std::memcpy(static_cast<void*>(dst), bytes, sizeof(T)); }
  };

  static size_t Bytes(int32_t count) { return size_t(count) * sizeof(T); }
  // Moves the elements' bytes into a buffer of `slots` (at least NValues) elements.
  void Refit(int32_t slots) {
    T* fresh = static_cast<T*>(::operator new(Bytes(slots)));
    if (Values) {
      if (NValues > 0) std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(Values), Bytes(NValues));
      ::operator delete(static_cast<void*>(Values));
    }
    Values = fresh;
    MaxValues = slots;
  }

  // What an out-of-range access yields once the report has returned: slot 0 of the buffer, or, without a
  // buffer, a scratch slot zeroed on every use (a write through it changes nothing that anyone reads).
  T& Fallback() {
    if (Values) return Values[0];
    alignas(T) static unsigned char scratch[sizeof(T)];
    std::memset(scratch, 0, sizeof(T));
    return *std::launder(reinterpret_cast<T*>(scratch));
  }

  void CopyFrom(const DynArray& other) {
    Values = nullptr;
    NValues = MaxValues = 0;
    if (!other.Values) return;
    Values = static_cast<T*>(::operator new(Bytes(other.MaxValues)));
    MaxValues = other.MaxValues;
    NValues = other.NValues;
    if (NValues > 0) std::memcpy(static_cast<void*>(Values), static_cast<const void*>(other.Values), Bytes(NValues));
  }
};
