/*
 * Implements the chained hash index that cList lays over its positions, and the keys for text and
 * points. A key picks a bucket, which holds the newest position linked there, and chain leads from
 * each position to the next older one. Storage is allocated by the first Link; until then both
 * arrays point at one shared word and accessMask 0 forces reads onto it. Bucket counts must be
 * powers of two, because keys are reduced with a mask.
 */
#include "comms/cList.h"

namespace comms {

// Shared by all unallocated indexes, so it must stay -1: writing to it would give each of them a
// false entry.
int32_t cHashEmpty = -1;

namespace {

// Truncates toward zero to a 32-bit int; values outside the range saturate and NaN gives 0, so a stray
// coordinate still lands in some bucket instead of being undefined.
int32_t Truncate(double v) {
  // Only NaN differs from itself.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Added as unsigned because signed overflow is undefined, while unsigned sums wrap.
int32_t Sum3(int32_t a, int32_t b, int32_t c) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) + static_cast<uint32_t>(c));
}

}  // namespace

// The position factor separates reordered text: "ab" gives 97 * 119 + 98 * 120 = 23303, "ba" gives
// 23302. Null and empty text give 0.
int32_t cStrHashKey(const char* text) {
  uint32_t key = 0;
  for (uint32_t k = 0; text && text[k]; ++k)
    key += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[k]))) * (k + 119);
  return static_cast<int32_t>(key);
}

int32_t cStrHashKeyNoCase(const char* text) {
  uint32_t key = 0;
  for (uint32_t k = 0; text && text[k]; ++k) {
    char c = text[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    key += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))) * (k + 119);
  }
  return static_cast<int32_t>(key);
}

// Only records the sizes, which Link later uses to allocate.
void cHashIndex::Init(int buckets_, int chainSize_) {
  Free();
  if (buckets_ < 1) buckets_ = 1;
  buckets = &cHashEmpty;
  chain = &cHashEmpty;
  bucketCount = buckets_;
  chainSize = chainSize_ < 0 ? 0 : chainSize_;
  chainStep = 1024;
  bucketMask = bucketCount - 1;
  accessMask = 0;
}

// Gets both arrays or neither; after a failure the index still reads as empty.
void cHashIndex::Allocate(int buckets_, int chainSize_) {
  Free();
  if (buckets_ < 1) buckets_ = 1;
  if (chainSize_ < 1) chainSize_ = 1;
  int32_t* b = new (std::nothrow) int32_t[buckets_];
  int32_t* c = new (std::nothrow) int32_t[chainSize_];
  if (!b || !c) {
    delete[] b;
    delete[] c;
    return;
  }
  for (int i = 0; i < buckets_; ++i) b[i] = -1;
  for (int i = 0; i < chainSize_; ++i) c[i] = -1;
  buckets = b;
  chain = c;
  bucketCount = buckets_;
  chainSize = chainSize_;
  bucketMask = buckets_ - 1;
  accessMask = -1;
}

// The sizes and bucketMask are kept, so a later Link allocates the same number of buckets again.
void cHashIndex::Free() {
  if (buckets && buckets != &cHashEmpty) delete[] buckets;
  if (chain && chain != &cHashEmpty) delete[] chain;
  buckets = &cHashEmpty;
  chain = &cHashEmpty;
  accessMask = 0;
}

// Rounds up to a multiple of chainStep, so 1025 becomes 2048. If allocation fails chainSize stays
// as it was, which is how Link notices.
void cHashIndex::GrowChain(int n) {
  if (chainSize >= n) return;
  if (n % chainStep) n += chainStep - n % chainStep;
  if (chain != &cHashEmpty) {
    int32_t* next = new (std::nothrow) int32_t[n];
    if (!next) return;
    for (int i = 0; i < chainSize; ++i) next[i] = chain[i];
    for (int i = chainSize; i < n; ++i) next[i] = -1;
    delete[] chain;
    chain = next;
  }
  chainSize = n;
}

// Puts the position at the front of its bucket: linking 3 and then 7 under one key gives the walk
// 7, 3, -1. Link a position only once, since repeating the one at the front would make it its own
// successor and the walk endless.
void cHashIndex::Link(int key, int position) {
  if (position < 0) return;
  if (buckets == &cHashEmpty) {
    Allocate(bucketCount, position + 1 > chainSize ? position + 1 : chainSize);
    if (buckets == &cHashEmpty) return;
  } else if (position >= chainSize) {
    GrowChain(position + 1);
    if (position >= chainSize) return;
  }
  int h = key & bucketMask;
  chain[position] = buckets[h];
  buckets[h] = position;
}

// Each bucket may differ from the whole-number average by 1 at no cost. Four entries in one of
// four buckets have average 1 and error 2, giving 100 - 200 / 4 = 50.
int cHashIndex::Balance() const {
  if (buckets == &cHashEmpty) return 100;
  int64_t total = 0;
  for (int b = 0; b < bucketCount; ++b)
    for (int p = buckets[b]; p != -1; p = chain[p & accessMask]) ++total;
  if (total <= 1) return 100;
  int64_t average = total / bucketCount;
  int64_t error = 0;
  for (int b = 0; b < bucketCount; ++b) {
    int64_t length = 0;
    for (int p = buckets[b]; p != -1; p = chain[p & accessMask]) ++length;
    int64_t d = length > average ? length - average : average - length;
    if (d >= 2) error += d - 1;
  }
  return static_cast<int>(100 - error * 100 / total);
}

int cHashIndex::KeyOfText(const char* text, bool ignoreCase) const {
  return (ignoreCase ? cStrHashKeyNoCase(text) : cStrHashKey(text)) & bucketMask;
}

// Fractions are dropped, so (1.9, 2.2, 3.7) has the sum 6 before masking, but a close point across
// a whole number may land in another bucket.
int cHashIndex::KeyOfPoint(float x, float y, float z) const {
  return Sum3(Truncate(x), Truncate(y), Truncate(z)) & bucketMask;
}

int cHashIndex::KeyOfPointD(double x, double y, double z) const {
  return Sum3(Truncate(x), Truncate(y), Truncate(z)) & bucketMask;
}

}  // namespace comms
