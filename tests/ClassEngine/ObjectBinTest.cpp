// The binary form of objects, lists and pointers: golden bytes, round trips and damaged records.
#include <gtest/gtest.h>

#include <string>

#include "ReflectFixtures.h"

namespace {

// Members 0..3: a flag, a float, a text and an integer.
class TfBin : public BaseClass {
  CLASS_ENGINE_CLASS(TfBin)
  bool Flag = false;
  float Ratio = 0.0f;
  _str Text;
  int32_t Number = 0;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_bool>(this, &Flag, "Flag");
    RegisterValueMember<_float>(this, &Ratio, "Ratio");
    RegisterObjectMember<_str>(this, &Text, "Text");
    RegisterValueMember<_int>(this, &Number, "Number");
  }
};

// A class with members that is not reflected writes nothing.
class TfUnreflected : public BaseClass {
  // IsReflected is not overridden here; that alone is what separates this class from the others.
  CLASS_ENGINE_CLASS(TfUnreflected)
  int32_t N = 1;
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_int>(this, &N, "N");
  }
};

// Any class can be an element of its list, so records can nest as deep as the data says.
class TfFolder : public BaseClass {
  CLASS_ENGINE_CLASS(TfFolder)
  ClassArray<BaseClass> Children;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterObjectMember<ClassArray<BaseClass>>(this, &Children, "Children");
  }
};

std::string Save(BaseClass* o) {
  MemoryBinStream out;
  o->SaveBin(o, nullptr, &out, nullptr, nullptr);
  return Bytes(out);
}

// The bytes are written into a stream and read back from its start. The result is false as soon as
// a record cannot be read.
bool Load(BaseClass* o, const std::string& bytes) {
  MemoryBinStream in;
  in.Write(bytes.data(), int32_t(bytes.size()));
  return o->LoadBin(o, nullptr, &in, nullptr);
}

class ObjectBinTest : public ReflectTest {};

// A record is a count byte, then an index byte and a value for each member that differs from its
// reset value. Number = 7 gives count 1, index 3 and four bytes, lowest first. Flag and Text give
// count 2, then 00 01, then index 2, length 2 and "hi". The explicit lengths are needed because
// the strings contain zero bytes.
TEST_F(ObjectBinTest, GoldenRecords) {
  TfBin b;
  EXPECT_EQ(Save(&b), std::string("\x00", 1));
  b.Number = 7;
  EXPECT_EQ(Save(&b), std::string("\x01\x03\x07\x00\x00\x00", 6));
  b.Number = 0;
  b.Flag = true;
  b.Text = "hi";
  EXPECT_EQ(Save(&b), std::string("\x02\x00\x01\x02\x02hi", 7));
  TfUnreflected u;
  EXPECT_EQ(Save(&u), "");
}

// All five constructor values differ from the reset values, so all five members are written. A
// record with count 0 therefore does not mean "as constructed": it sets Count to 0 and empties
// Name.
TEST_F(ObjectBinTest, DefaultsAreTheResetValuesNotTheConstructorValues) {
  TfValues v;  // constructor values: 3, 0.5, true, FF00FF00, "box"
  std::string bytes = Save(&v);
  EXPECT_EQ(bytes[0], 5);
  TfValues back;
  back.Count = 100;
  ASSERT_TRUE(Load(&back, std::string("\x00", 1)));
  EXPECT_EQ(back.Count, 0);  // reset first
  EXPECT_STREQ(back.Name.c_str(), "");
  ASSERT_TRUE(Load(&back, bytes));
  EXPECT_EQ(back.Count, 3);
  EXPECT_EQ(back.Scale, 0.5f);
  EXPECT_TRUE(back.On);
  EXPECT_EQ(back.Tint, 0xFF00FF00u);
  EXPECT_STREQ(back.Name.c_str(), "box");
}

TEST_F(ObjectBinTest, SkipListLeavesNamedMembersOutAtEveryLevel) {
  TfOuter o;
  o.X = 5;
  o.Inner.A = 6;
  Enumerator skip;
  // "A" belongs to Inner and not to TfOuter, so leaving it out proves that the list is passed
  // down. The reader ends with 0 there, the reset value, and not with the 6 that was saved.
  skip.Add("A", 0);
  MemoryBinStream out;
  o.SaveBin(&o, nullptr, &out, nullptr, &skip);
  TfOuter back;
  ASSERT_TRUE(back.LoadBin(&back, nullptr, &out, nullptr));
  EXPECT_EQ(back.X, 5);
  EXPECT_EQ(back.Inner.A, 0);
}

TEST_F(ObjectBinTest, ListOfTwoClassesRoundTripsAndEmptyPointerIsOneZeroByte) {
  ClassPtr<TfShape> empty;
  EXPECT_EQ(Save(&empty), std::string("\x00", 1));

  TfOuter o;
  auto* c = new TfCircle;
  c->Radius = 2.0f;
  c->Label = "round";
  o.Shapes.Add(c);
  auto* s = new TfSquare;
  s->Side = 4;
  o.Shapes.Add(s);
  o.Shapes.Add(nullptr);  // null slots are left out
  auto* p = new TfCircle;
  p->Size = 3;
  o.Pick.Set(p);

  // The list is also saved alone to see its layout: a four-byte element count, then for each
  // element a length byte, the class name and the record. The count is 2 because the null slot is
  // not included.
  MemoryBinStream list;
  o.Shapes.SaveBin(&o.Shapes, nullptr, &list, nullptr, nullptr);
  std::string bytes = Bytes(list);
  EXPECT_EQ(bytes.substr(0, 13), std::string("\x02\x00\x00\x00\x08TfCircle", 13));

  MemoryBinStream out;
  o.SaveBin(&o, nullptr, &out, nullptr, nullptr);
  TfOuter back;
  // This square must be gone after the load; otherwise the list would hold three elements.
  back.Shapes.Add(new TfSquare);  // reset by the reader
  ASSERT_TRUE(back.LoadBin(&back, nullptr, &out, nullptr));
  ASSERT_EQ(back.Shapes.GetAmount(), 2);
  auto* bc = dynamic_cast<TfCircle*>(back.Shapes[0]);
  auto* bs = dynamic_cast<TfSquare*>(back.Shapes[1]);
  ASSERT_NE(bc, nullptr);
  ASSERT_NE(bs, nullptr);
  EXPECT_EQ(bc->Radius, 2.0f);
  EXPECT_STREQ(bc->Label.c_str(), "round");
  EXPECT_EQ(bs->Side, 4);
  // The parent of an element is the list that holds it, not the object that owns the list.
  EXPECT_EQ(static_cast<BaseClass*>(bc)->GetParent(), &back.Shapes);
  ASSERT_NE(back.Pick.Get(), nullptr);
  EXPECT_EQ(back.Pick->Size, 3);
  EXPECT_STREQ(static_cast<BaseClass*>(back.Pick.Get())->GetClassName(), "TfCircle");
}

// TfBin has the indices 0 to 3, so 9 is refused. The third case has two of the four value bytes,
// and the last one promises two records but ends after the first.
TEST_F(ObjectBinTest, DamagedRecordsStopTheReaderWithFalse) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty stream", ""},
      {"member index outside the class", std::string("\x01\x09\x01", 3)},
      {"value cut short", std::string("\x01\x03\x07\x00", 4)},
      {"count larger than the records", std::string("\x02\x03\x07\x00\x00\x00", 6)},
  };
  for (const Case& c : cases) {
    TfBin b;
    EXPECT_FALSE(Load(&b, c.bytes)) << c.what;
  }
  // Records read before the damage keep their values.
  TfBin b;
  // The second record has the bad index 9. The load fails, but Number is not rolled back, so a
  // false result can leave a partly loaded object.
  EXPECT_FALSE(Load(&b, std::string("\x02\x03\x07\x00\x00\x00\x09", 7)));
  EXPECT_EQ(b.Number, 7);
}

TEST_F(ObjectBinTest, DamagedListsAndPointersStopTheReader) {
  // TfOuter's members: X 0, Inner 1, Shapes 2, Pick 3.
  struct Case {
    const char* what;
    // In each case the first byte announces one member and the second names it, 2 for Shapes or 3
    // for Pick. "Bogus" is a separate literal because B is a hex digit and would otherwise join
    // the escape before it.
    std::string bytes;
  } cases[] = {
      {"unknown element class", std::string("\x01\x02\x01\x00\x00\x00\x05" "Bogus\x00", 13)},
      {"element of a class that is no TfShape", std::string("\x01\x02\x01\x00\x00\x00\x08TfValues\x00", 16)},
      {"huge element count", std::string("\x01\x02\xFF\xFF\xFF\xFF\x08TfCircle\x00", 16)},
      {"element record cut short", std::string("\x01\x02\x01\x00\x00\x00\x08TfCircle", 15)},
      {"pointer to an unknown class", std::string("\x01\x03\x01\x03Zip\x00", 8)},
      {"pointer name cut short", std::string("\x01\x03\x01\x09Tf", 6)},
  };
  for (const Case& c : cases) {
    TfOuter o;
    EXPECT_FALSE(Load(&o, c.bytes)) << c.what;
    EXPECT_EQ(o.Shapes.GetAmount(), 0) << c.what;  // no foreign or half-read element
    EXPECT_EQ(o.Pick.Get(), nullptr) << c.what;
  }
}

TEST_F(ObjectBinTest, NestingIsBoundedByTheReader) {
  // The records name TfFolder as an element class, so its prototype is requested before the first
  // load.
  GetPrototype<TfFolder>();
  auto nested = [](int levels) {
    // Each level: one member record (index 0, the list), one element of class TfFolder, its record.
    std::string level = std::string("\x01\x00\x01\x00\x00\x00\x08TfFolder", 15);
    std::string bytes;
    for (int i = 0; i < levels; ++i) bytes += level;
    // The innermost folder ends the chain with a record of count 0.
    return bytes + std::string(1, '\0');
  };
  TfFolder shallow;
  EXPECT_TRUE(Load(&shallow, nested(100)));
  ASSERT_EQ(shallow.Children.GetAmount(), 1);
  TfFolder deep;
  // Each level costs only 15 bytes, so a small input could drive the recursion very deep. The
  // reader gives up at some depth above 100, and the partly built tree does not stay in the list.
  EXPECT_FALSE(Load(&deep, nested(100000)));
  EXPECT_EQ(deep.Children.GetAmount(), 0);
}

TEST_F(ObjectBinTest, LoadingAnEmptyPointerDeletesTheOldPointee) {
  TfOuter o;
  o.Pick.Set(new TfSquare);
  EXPECT_FALSE(o.Pick.LoadBin(&o.Pick, nullptr, nullptr, nullptr));  // no stream
  MemoryBinStream in;
  // A single zero byte is the whole form of an empty pointer. Reading it succeeds, whereas the
  // call without a stream above fails.
  in.WriteBYTE(0);
  EXPECT_TRUE(o.Pick.LoadBin(&o.Pick, nullptr, &in, nullptr));
  EXPECT_EQ(o.Pick.Get(), nullptr);
}

}  // namespace
