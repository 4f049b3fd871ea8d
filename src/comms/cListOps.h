// List operations over any element type of the comms list (bytes, ints, four-float records, render
// vertices, tangent frames ...), beside the list's own Reserve, Resize, Add, operator= and Free.
#pragma once
#include "comms/cList.h"

namespace comms {

// Frees the list, then holds copies of the n elements (capacity and count n); nothing for n <= 0.
template <class T>
void cListAssign(cList<T>& list, const T* elements, int n) {
  list.Free();
  if (!elements || n <= 0) return;
  list.Resize(n);
  if (list.capacity < n) return;
  for (int i = 0; i < n; ++i) list.items[i] = elements[i];
  list.count = n;
}

// Sets every element in use to one value.
template <class T>
void cListFill(cList<T>& list, const T& value) {
  const T copy = value;
  for (int i = 0; i < list.count; ++i) list.items[i] = copy;
}

}  // namespace comms
