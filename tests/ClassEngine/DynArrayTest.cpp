/*
 * These tests fix the growth arithmetic of DynArray, its handling of positions outside the array
 * and its ownership of the buffer. They look directly at Values, NValues and MaxValues, because
 * the exact capacity and the moment of growth are part of what is checked. Small helpers fill an
 * array, copy out its used part or give it a buffer of a chosen size. Out-of-range access is
 * checked through the recorded assertions as well as through the slot it returns.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ClassEngine/DynArray.h"
#include "support/TestSupport.h"

namespace {

using Ints = DynArray<int32_t, 15>;

std::vector<int32_t> Contents(const Ints& a) { return std::vector<int32_t>(a.Values, a.Values + a.NValues); }

void Fill(Ints& a, int32_t n) {
  for (int32_t i = 0; i < n; ++i) a.Add(i);
}

// An array whose buffer has exactly `capacity` slots, as a reservation by another rule would leave it.
void GiveCapacity(Ints& a, int32_t capacity) {
  // Free drops the former buffer and sets the count to zero before the raw block is put in. The
  // array owns that block from then on.
  a.Free();
  a.Values = static_cast<int32_t*>(::operator new(sizeof(int32_t) * capacity));
  a.MaxValues = capacity;
}

struct Triple {
  int32_t a, b, c;
};

}  // namespace

TEST(DynArray, AppendGrowsWhenTheCountReachesTheCapacity) {
  Ints a;
  std::vector<std::pair<int32_t, int32_t>> growth;  // (count after the append that grew, new capacity)
  int32_t capacity = 0;
  for (int32_t i = 0; i < 201; ++i) {
    ASSERT_EQ(a.Add(i * 3), i);
    // Notes a growth step and updates the remembered capacity in the same expression, so appends
    // that do not grow leave no entry.
    if (a.MaxValues != capacity) growth.emplace_back(a.NValues, capacity = a.MaxValues);
    // Growth happens as soon as the count reaches the capacity, not when it exceeds it, so a slot
    // is free after each append.
    ASSERT_LT(a.NValues, a.MaxValues);
  }
  EXPECT_EQ(growth, (std::vector<std::pair<int32_t, int32_t>>{{1, 16}, {16, 39}, {39, 73}, {73, 124}, {124, 201},
                                                              {201, 316}}));
  for (int32_t i = 0; i < 201; ++i) ASSERT_EQ(a.Values[i], i * 3);
}

TEST(DynArray, ReserveGrowsFromTheRequestedCountWhenItReachesTheCapacity) {
  struct Case {
    int32_t capacity, request, expected;
  } cases[] = {
      {0, 0, 15}, {0, 10, 25}, {5, 5, 22}, {5, 4, 5}, {5, -3, 5}, {16, 16, 39}, {16, 100, 123},
  };
  // The new capacity is the request plus half the old capacity plus 15: request 100 at capacity 16
  // gives 100 + 8 + 15 = 123. A request below the capacity, even a negative one, changes nothing.
  for (const Case& c : cases) {
    Ints a;
    if (c.capacity) GiveCapacity(a, c.capacity);
    a.Reserve(c.request);
    EXPECT_EQ(a.MaxValues, c.expected) << "capacity " << c.capacity << ", request " << c.request;
    EXPECT_EQ(a.NValues, 0);
  }
}

TEST(DynArray, AddRepeatReturnsTheLastIndex) {
  Ints empty;
  // The result is the count minus one, so adding nothing to an empty array gives -1. The buffer is
  // reserved all the same.
  EXPECT_EQ(empty.AddRepeat(7, 0), -1);
  EXPECT_EQ(empty.MaxValues, 15);

  Ints a;
  a.Add(1);
  a.Add(2);
  EXPECT_EQ(a.AddRepeat(7, 3), 4);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{1, 2, 7, 7, 7}));
  EXPECT_EQ(a.AddRepeat(9, 0), 4);
}

TEST(DynArray, InsertTakesPositionsFromZeroToTheCount) {
  Ints a;
  Fill(a, 3);
  // A position equal to the count appends. One further, or below zero, is refused and leaves the
  // contents alone, as checked below.
  EXPECT_TRUE(a.Insert(3, 30));
  EXPECT_TRUE(a.Insert(0, -1));
  EXPECT_TRUE(a.Insert(2, 15));
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{-1, 0, 15, 1, 2, 30}));
  EXPECT_FALSE(a.Insert(-1, 5));
  EXPECT_FALSE(a.Insert(a.NValues + 1, 5));
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{-1, 0, 15, 1, 2, 30}));
}

TEST(DynArray, DelClipsTheRangeToTheArray) {
  struct Case {
    int32_t pos, n;
    std::vector<int32_t> left;
  } cases[] = {
      {-2, 5, {3, 4}},   {3, 100, {0, 1, 2}},       {5, 1, {0, 1, 2, 3, 4}},  {1, 2, {0, 3, 4}},
      {0, 0, {0, 1, 2, 3, 4}}, {-10, 3, {0, 1, 2, 3, 4}}, {2, -1, {0, 1, 2, 3, 4}}, {0, 5, {}},
  };
  // Only the part of the range inside the array is removed: Del(-2, 5) covers positions -2 to 2,
  // so 0, 1 and 2 go and 3 and 4 stay. The capacity does not shrink.
  for (const Case& c : cases) {
    Ints a;
    Fill(a, 5);
    int32_t capacity = a.MaxValues;
    a.Del(c.pos, c.n);
    EXPECT_EQ(Contents(a), c.left) << "Del(" << c.pos << ", " << c.n << ")";
    EXPECT_EQ(a.MaxValues, capacity);
  }
}

TEST(DynArray, OutOfRangeAtIsReportedAndYieldsSlotZero) {
  testing_support::TakeAssertions();
  Ints a;
  Fill(a, 5);
  a.Values[0] = 42;
  for (int32_t pos : {-1, 5, 1000}) {
    // The fallback is the real first element and not a copy, so writing through a bad position
    // changes slot 0.
    int32_t& slot = a.At(pos);
    EXPECT_EQ(&slot, &a.Values[0]) << pos;
    auto reports = testing_support::TakeAssertions();
    ASSERT_EQ(reports.size(), 1u) << pos;
    EXPECT_EQ(reports[0].expression, "pos>=0&&pos<NValues");
    EXPECT_NE(reports[0].file.find("ClassEngine/DynArray"), std::string::npos);
  }
  EXPECT_EQ(a[4], 4);
  EXPECT_TRUE(testing_support::TakeAssertions().empty());
}

TEST(DynArray, OutOfRangeAtWithoutBufferYieldsAZeroedScratchSlot) {
  testing_support::TakeAssertions();
  DynArray<Triple, 15> a;
  Triple& first = a.At(0);
  ASSERT_NE(&first, nullptr);
  EXPECT_EQ(first.a, 0);
  first.b = 99;  // a write through the fallback must not show up anywhere
  const DynArray<Triple, 15>& view = a;
  // The scratch slot reads as zero again despite the 99 written before, and the const access takes
  // the same fallback.
  EXPECT_EQ(view[3].b, 0);
  EXPECT_EQ(a.Values, nullptr);
  EXPECT_EQ(testing_support::TakeAssertions().size(), 2u);
}

TEST(DynArray, FindComparesBytes) {
  DynArray<float, 15> a;
  a.Add(1.5f);
  a.Add(0.0f);
  EXPECT_EQ(a.find(0.0f), 1);
  // 0.0f and -0.0f are equal under == but differ in the sign bit, so a byte comparison tells them
  // apart.
  EXPECT_EQ(a.find(-0.0f), -1);
  EXPECT_EQ(a.find(2.0f), -1);
}

TEST(DynArray, AppendingOwnElementSurvivesGrowth) {
  DynArray<Triple, 15> a;
  for (int32_t i = 0; i < 15; ++i) a.Add(Triple{i, i + 100, i + 200});
  ASSERT_EQ(a.MaxValues, 16);
  a.Add(a[2]);  // reaches the capacity: the buffer moves while the argument points into it
  // The argument again points into the array while the insertion shifts the elements, so its value
  // must be taken before the shift.
  a.Insert(0, a[3]);
  a.AddRepeat(a[1], 2);
  ASSERT_GT(a.MaxValues, 16);
  EXPECT_EQ(a[16].b, 102);
  EXPECT_EQ(a[0].c, 203);
  // After the insertion at the front, a[1] is the original element 0, so both repeated copies
  // carry a zero.
  EXPECT_EQ(a[17].a, 0);
  EXPECT_EQ(a[18].a, 0);
}

TEST(DynArray, CopiesOwnTheirBuffer) {
  Ints a;
  Fill(a, 4);
  Ints b = a;
  b[0] = 77;
  // Growing or changing the copy must not reach the source, which still holds its four values.
  b.Add(5);
  EXPECT_NE(a.Values, b.Values);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{0, 1, 2, 3}));
  a = b;
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{77, 1, 2, 3, 5}));
  Ints c = std::move(a);
  EXPECT_EQ(a.Values, nullptr);
  EXPECT_EQ(c.GetAmount(), 5);
}

TEST(DynArray, FreeLeavesPointedToObjectsAlive) {
  int32_t x = 5;
  DynArray<int32_t*, 15> a;
  a.Add(&x);
  // Only the array's buffer is released. The pointer refers to a local variable, so deleting it
  // here would be an error.
  a.Free();
  EXPECT_EQ(a.Values, nullptr);
  EXPECT_EQ(a.NValues, 0);
  EXPECT_EQ(a.MaxValues, 0);
  EXPECT_EQ(x, 5);
}
