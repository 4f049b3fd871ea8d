// The write ring and the stamps shared by the vertex and index buffers of the render system.
//
// Positions and counts are in elements (vertices or indices) of elementSize bytes. Every successful lock
// hands out a stamp; a stamp stays valid until the next discard (a ring wrap, Discard, or a re-created
// device buffer), which moves `generation` past every stamp handed out before. A lock the device refuses
// changes nothing: the ring position and the stamps stay as they were.
#pragma once
#include <cstdint>

#include "platform/d3d/D3D9.h"

struct BufferRing {
  int32_t capacity = 0;      // elements the buffer holds
  int32_t position = 0;      // next element of the ring
  int32_t generation = 1;    // the oldest stamp still valid
  int32_t stampCounter = 1;  // the next stamp handed out
  bool locked = false;

  bool IsStampValid(int stamp) const { return stamp >= generation; }
  bool HasRoom(int count) const { return count != 0 && int64_t(capacity) >= int64_t(position) + count; }

  // Gives up the content: the ring starts again at 0 and every earlier stamp becomes invalid.
  void Discard() {
    generation = ++stampCounter;
    position = 0;
  }

  // Locks elements [first, first + count) of `buffer` (null for an empty or out-of-range request, a missing
  // buffer, or a refused lock, whose result goes to *refused). Dynamic buffers lock without overwriting
  // unless `discard`, which gives up the earlier content.
  template <class DeviceBuffer>
  void* Lock(DeviceBuffer* buffer, bool dynamic, int elementSize, int first, int count, int* stamp, bool discard,
             HRESULT* refused) {
    if (!buffer || first < 0 || count <= 0 || int64_t(first) + count > capacity) return nullptr;
    DWORD flags = D3DLOCK_NOSYSLOCK;
    if (dynamic) flags |= discard ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    void* data = nullptr;
    const HRESULT hr = buffer->Lock(UINT(first) * UINT(elementSize), UINT(count) * UINT(elementSize), &data, flags);
    if (FAILED(hr) || !data) {
      if (FAILED(hr) && refused) *refused = hr;
      return nullptr;
    }
    if (discard) generation = stampCounter;
    position = first + count;
    if (stamp) *stamp = stampCounter;
    ++stampCounter;
    locked = true;
    return data;
  }

  // Room for `count` elements behind the last ones written, wrapping to the front with a discard when they
  // do not fit; *first is the first element handed out.
  template <class DeviceBuffer>
  void* Append(DeviceBuffer* buffer, bool dynamic, int elementSize, int count, int* first, int* stamp,
               HRESULT* refused) {
    if (count <= 0 || count > capacity) return nullptr;
    const bool wrap = int64_t(position) + count > capacity;
    const int start = wrap ? 0 : position;
    void* data = Lock(buffer, dynamic, elementSize, start, count, stamp, wrap, refused);
    if (data && first) *first = start;
    return data;
  }
};
