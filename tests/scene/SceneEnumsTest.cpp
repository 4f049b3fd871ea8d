// The shared texture-side and colour-format functions over their value tables: names by value, values by
// name or number, stepping that stops at the table's ends, buffers that must hold the name with its
// terminator, and the members that hold such a value.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/kPropertyMap.h"
#include "scene/SceneEnums.h"
#include "scene/Texture.h"

namespace {

TEST(SceneEnumsTest, TextFormsOfBothTables) {
  char buffer[16];
  PowerOfTwo side = PowerOfTwo::P512;
  ASSERT_TRUE(PowerOfTwoToString(&side, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "512");

  // 48 is no power of two: no name, but the number is taken as it stands.
  side = static_cast<PowerOfTwo>(48);
  EXPECT_FALSE(PowerOfTwoToString(&side, buffer, sizeof buffer));
  side = PowerOfTwo::P1;
  EXPECT_TRUE(PowerOfTwoFromString(&side, "48"));
  EXPECT_EQ(static_cast<int32_t>(side), 48);
  // Neither a name nor a number: refused, the value kept.
  EXPECT_FALSE(PowerOfTwoFromString(&side, "big"));
  EXPECT_EQ(static_cast<int32_t>(side), 48);

  ColorFormat format = ColorFormat::Unknown;
  EXPECT_TRUE(ColorFormatFromString(&format, "dxt5"));
  EXPECT_EQ(format, ColorFormat::DXT5);
  EXPECT_TRUE(ColorFormatFromString(&format, "GR16F"));
  EXPECT_EQ(static_cast<int32_t>(format), 10);
}

TEST(SceneEnumsTest, TheNameMustFitWithItsTerminator) {
  const ColorFormat format = ColorFormat::ARGB8888;
  char buffer[9];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_FALSE(ColorFormatToString(&format, buffer, 8));
  EXPECT_EQ(buffer[0], 'x');
  ASSERT_TRUE(ColorFormatToString(&format, buffer, 9));
  EXPECT_STREQ(buffer, "ARGB8888");
}

TEST(SceneEnumsTest, SteppingStopsAtTheTableEnds) {
  struct Case {
    int32_t from;
    bool next;
    bool moved;
    int32_t to;
  };
  const Case formats[] = {{19, true, false, 19}, {0, false, false, 0}, {3, true, true, 4}, {3, false, true, 2},
                          {42, true, false, 42}};
  for (const Case& c : formats) {
    ColorFormat v = static_cast<ColorFormat>(c.from);
    EXPECT_EQ(c.next ? ColorFormatNext(&v) : ColorFormatPrev(&v), c.moved) << c.from;
    EXPECT_EQ(static_cast<int32_t>(v), c.to) << c.from;
  }
  const Case sides[] = {{32768, true, true, 65536}, {65536, true, false, 65536}, {1, false, false, 1},
                        {2, false, true, 1},         {48, true, false, 48}};
  for (const Case& c : sides) {
    PowerOfTwo v = static_cast<PowerOfTwo>(c.from);
    EXPECT_EQ(c.next ? PowerOfTwoNext(&v) : PowerOfTwoPrev(&v), c.moved) << c.from;
    EXPECT_EQ(static_cast<int32_t>(v), c.to) << c.from;
  }
  // The shared steppers work on any table.
  int32_t v = 16;
  EXPECT_TRUE(EnumNextValue(GetEnumValueTable<PowerOfTwo>(), &v));
  EXPECT_EQ(v, 32);
  EXPECT_TRUE(EnumPrevValue(GetEnumValueTable<PowerOfTwo>(), &v));
  EXPECT_EQ(v, 16);
}

enum class FirstOfPair : int32_t { A };
enum class SecondOfPair : int32_t { B };

}  // namespace

template <>
struct EnumTraits<FirstOfPair> {
  static const char* DisplayName() { return "FirstOfPair"; }
  static void Fill(EnumValueTable& t) { t.Add(0, "A"); }
};
template <>
struct EnumTraits<SecondOfPair> {
  static const char* DisplayName() { return "SecondOfPair"; }
  static void Fill(EnumValueTable& t) { t.Add(0, "B"); }
};

namespace {

// Codes are handed out in order of first use, once per type.
TEST(SceneEnumsTest, TypeCodesInOrderOfFirstUseAndStable) {
  const int32_t first = EnumTypeId<FirstOfPair>();
  const int32_t second = EnumTypeId<SecondOfPair>();
  EXPECT_GE(first, kFirstRuntimeTypeCode);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(EnumTypeId<FirstOfPair>(), first);
  EXPECT_EQ(EnumTypeId<SecondOfPair>(), second);
  EXPECT_EQ(EnumTypeId<ColorFormat>(), EnumTypeId<ColorFormat>());
  EXPECT_NE(EnumTypeId<ColorFormat>(), EnumTypeId<PowerOfTwo>());
}

struct FormatOwner : IReflected {
  void Expose(PropertyMap*) override {}
  ColorFormat format = ColorFormat::DXT1;
};

TEST(SceneEnumsTest, AReadOnlyFieldAnswersButRefusesChanges) {
  FormatOwner owner;
  Field<ColorFormat> field("ColorFormat", nullptr, &owner, &owner.format, true);
  EXPECT_EQ(field.typeName, "enum_Color Format");
  EXPECT_EQ(field.typeCode, EnumTypeId<ColorFormat>());
  char buffer[16];
  ASSERT_TRUE(field.ToString(&owner, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "DXT1");
  int32_t value = 0;
  ASSERT_TRUE(field.GetValue(&owner, &value));
  EXPECT_EQ(value, 15);
  const int32_t other = 3;
  EXPECT_FALSE(field.FromString(&owner, "DXT5"));
  EXPECT_FALSE(field.Increment(&owner));
  EXPECT_FALSE(field.Decrement(&owner));
  EXPECT_FALSE(field.SetValue(&owner, &other));
  EXPECT_EQ(owner.format, ColorFormat::DXT1);
  EXPECT_FALSE(field.ToString(nullptr, buffer, sizeof buffer));

  Field<ColorFormat> writable("ColorFormat", nullptr, &owner, &owner.format, false);
  EXPECT_TRUE(writable.FromString(&owner, "dxt5"));
  EXPECT_EQ(owner.format, ColorFormat::DXT5);
  EXPECT_FALSE(writable.Increment(&owner));
}

}  // namespace
