// Freeze values: the freeze mask's value of every sample (0 free .. 1 frozen), kept beside the samples.
//
// Nearly every model is never frozen, and its values are all 0: the store then holds nothing. A face's values
// (GridW x GridH floats, in the order of its samples) are made, all 0, on the first write to the face; until
// then, and after they are dropped, each of its values reads 0. A reader of a model without values pays one
// load and a null test per face.
//
// Layout: the faces' value arrays by face number, in chunks of kChunk faces; the table of chunks is made with
// the first face's values. The model's faces keep their numbers (faces are only appended; a model swapped
// with another swaps its store), so a face's values are found in O(1).
//
// In step with the samples: whoever gives a face samples of another grid resamples, moves or drops its values
// with them; whoever copies, backs up or restores a face's samples does the same with its values.
//
// Threads: the values of different faces may be made, read and written on different threads at once (making
// the chunk table or a chunk locks; a face's array is published filled). Drop, Clear and Swap run while no
// other thread reads the store.
#pragma once
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>

class FreezeStore {
 public:
  static constexpr int32_t kChunkBits = 14, kChunk = 1 << kChunkBits;
  static constexpr int32_t kChunks = int32_t((int64_t(1) << 31) >> kChunkBits);  // every face number

  FreezeStore() = default;
  ~FreezeStore() { Clear(); }
  FreezeStore(const FreezeStore&) = delete;
  FreezeStore& operator=(const FreezeStore&) = delete;

  // The face's values, or null while every one is 0.
  float* Of(int32_t face) const {
    const ChunkRef* table = table_.load(std::memory_order_acquire);
    if (!table || face < 0) return nullptr;
    const Slot* chunk = table[face >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? chunk[face & (kChunk - 1)].load(std::memory_order_acquire) : nullptr;
  }
  // The value of the face's sample i.
  float At(int32_t face, int64_t i) const {
    const float* v = Of(face);
    return v ? v[i] : 0.0f;
  }
  // The face's values, made all 0 when it has none; `count` is its sample count (at least one is made).
  float* Make(int32_t face, int64_t count);
  // Writes the value of the face's sample i (of `count`): a 0 (+0, in bits) written to a face without values
  // makes none.
  void Set(int32_t face, int64_t count, int64_t i, float v) {
    if (float* p = Of(face))
      p[i] = v;
    else if (!IsZero(v))
      Make(face, count)[i] = v;
  }
  // Whether v is +0 in bits: a -0 is kept as written, for documents keep each value's bits.
  static bool IsZero(float v) { return std::bit_cast<uint32_t>(v) == 0; }
  static bool AllZero(const float* v, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
      if (!IsZero(v[i])) return false;
    return true;
  }
  // The face's values become the `count` values given (copied); it holds none when every one is +0.
  void Assign(int32_t face, const float* values, int64_t count) {
    if (AllZero(values, count))
      Drop(face);
    else
      std::memcpy(Make(face, count), values, sizeof(float) * size_t(count));
  }
  // Gives the face the array `values` (made by new[], owned from now on; null: none), releasing its own.
  void Put(int32_t face, float* values);
  // Takes the face's array out of the store (the caller owns it, delete[]); null when it had none.
  float* Take(int32_t face);
  void Drop(int32_t face) { delete[] Take(face); }
  // Every face's values released; the store holds nothing.
  void Clear();
  void Swap(FreezeStore& o);
  // Whether any face holds values (tests, and readers that can skip a whole pass).
  bool Empty() const { return table_.load(std::memory_order_acquire) == nullptr; }
  // Faces that hold values (tests).
  int64_t FacesHeld() const;

 private:
  using Slot = std::atomic<float*>;
  using ChunkRef = std::atomic<Slot*>;
  Slot* ChunkFor(int32_t face);

  std::atomic<ChunkRef*> table_{nullptr};
  std::mutex making_;
};
