// Sizing the model's plain arrays from counts known from the data: room for exactly what a step can make
// (no growth margin on top of a count that is already an upper bound), and the room a step did not use
// given back when it is done, so the reserves of the import's refinement are not kept past the open.
//
// Both keep the one spare slot an array keeps after an append, so the last element a reserve was made for
// is added without growing. The elements keep their bytes (all are plain records, moved as bytes).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ClassEngine/DynArray.h"
#include "model/ModelRecords.h"

template <class T, int A>
void RefitArray(DynArray<T, A>& a, int32_t slots) {
  T* fresh = static_cast<T*>(::operator new(sizeof(T) * size_t(slots)));
  if (a.NValues > 0) std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(a.Values), sizeof(T) * size_t(a.NValues));
  ::operator delete(static_cast<void*>(a.Values));
  a.Values = fresh;
  a.MaxValues = slots;
}

// Room for n elements in all.
template <class T, int A>
void ReserveExactly(DynArray<T, A>& a, int32_t n) {
  if (n >= 0 && n < a.MaxValues) return;
  RefitArray(a, n + 1);
}

// The buffer cut down to the elements there are (and the spare slot).
template <class T, int A>
void FitToContent(DynArray<T, A>& a) {
  if (a.MaxValues > a.NValues + 1) RefitArray(a, a.NValues + 1);
}

inline void RefitArray(FaceRecordArray& a, int32_t slots) {
  void* fresh = std::realloc(static_cast<void*>(a.Values), sizeof(FaceRecord) * size_t(slots));
  if (!fresh) std::abort();
  a.Values = static_cast<FaceRecord*>(fresh);
  a.Capacity = slots;
}
inline void ReserveExactly(FaceRecordArray& a, int32_t n) {
  if (n >= 0 && n < a.Capacity) return;
  RefitArray(a, n + 1);
}
inline void FitToContent(FaceRecordArray& a) {
  if (a.Capacity > a.NValues + 1) RefitArray(a, a.NValues + 1);
}
