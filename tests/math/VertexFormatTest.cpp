/*
 * Checks the tables that describe vertex formats and the aligned memory their vertices live in. A
 * format number yields a declaration, a list of components with types and offsets, and the stride
 * must agree with the sum of the element sizes. The tests compare the tables with rows written by
 * hand and also with each other, so a new format has to be entered consistently in all of them.
 * The allocation tests cover alignment, the stored address of the raw block that goes with it, and
 * the requests that are answered with null.
 */
#include "math/VertexFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "support/TestSupport.h"

namespace {

// The format is kept as a plain int so that rows can also hold numbers beyond the last format,
// such as 26 and 255.
struct FormatRow {
  int format;
  int stride;
  int count;
};

// The stride and element count of every format, 26 and above none.
const FormatRow kRows[] = {
    {0, 0, 0},   {1, 32, 4},  {2, 32, 4},  {3, 32, 3},  {4, 36, 4},  {5, 20, 2},  {6, 40, 6},
    {7, 52, 7},  {8, 40, 5},  {9, 52, 7},  {10, 56, 8}, {11, 64, 10}, {12, 48, 6}, {13, 16, 2},
    {14, 16, 1}, {15, 32, 5}, {16, 36, 4}, {17, 44, 6}, {18, 52, 8}, {19, 60, 10}, {20, 56, 5},
    {21, 8, 2},  {22, 32, 5}, {23, 28, 5}, {24, 36, 6}, {25, 40, 6}, {26, 0, 0},  {255, 0, 0},
};

TEST(VertexFormat, StrideAndElementCountOfEveryFormat) {
  for (const FormatRow& row : kRows) {
    SCOPED_TRACE(row.format);
    const VertexFormat f = static_cast<VertexFormat>(row.format);
    EXPECT_EQ(GetVertexStride(f), row.stride);
    VertexDeclaration d;
    VertexDeclFor(d, f);
    EXPECT_EQ(int(d.count), row.count);
    EXPECT_EQ(int(d.stride), row.stride);
    EXPECT_EQ(d.id, -1);
  }
}

TEST(VertexFormat, ElementsFollowEachOtherWithoutGapsAndUnusedEntriesAreZero) {
  // Format 0 is included: it has no elements, so the sum stays 0 and matches its stride of 0.
  for (int f = 0; f < kNumVertexFormats; ++f) {
    SCOPED_TRACE(f);
    VertexDeclaration d;
    VertexDeclFor(d, static_cast<VertexFormat>(f));
    uint32_t offset = 0;
    for (uint32_t k = 0; k < d.count; ++k) {
      EXPECT_EQ(d.elements[k].stream, 0u);
      EXPECT_EQ(d.elements[k].offset, offset);
      // The type follows from the component alone, so a component cannot have one type in one
      // format and another elsewhere.
      EXPECT_EQ(d.elements[k].type, uint32_t(GetVertexComponentType(d.elements[k].component)));
      // Added after the checks, so within the loop offset is where the next element must begin and
      // after it the size of the whole vertex.
      offset += uint32_t(GetVertexElementSize(d.elements[k].type));
    }
    EXPECT_EQ(offset, d.stride);
    // Starting at count, this covers the rest of the fixed array, so nothing from a longer layout
    // may be left behind.
    for (int k = int(d.count); k < VertexDeclaration::kMaxElements; ++k) {
      EXPECT_EQ(d.elements[k].offset, 0u);
      EXPECT_EQ(d.elements[k].component, 0u);
      EXPECT_EQ(d.elements[k].type, 0u);
    }
  }
}

TEST(VertexFormat, LayoutOfSkinnedFormat) {
  // VertexW4: Position 0, Weight0 12, Weight1 16, Weight2 20, BlendIndices 24, Normal 28, Diffuse 40,
  // Specular 44, Tex0 48, Tex1 56.
  using C = VertexComponent;
  const struct {
    C component;
    uint32_t offset;
    VertexElementType type;
  } expected[] = {
      {C::Position, 0, VertexElementType::Float3},  {C::Weight0, 12, VertexElementType::Float1},
      {C::Weight1, 16, VertexElementType::Float1},  {C::Weight2, 20, VertexElementType::Float1},
      {C::BlendIndices, 24, VertexElementType::UByte4}, {C::Normal, 28, VertexElementType::Float3},
      {C::Diffuse, 40, VertexElementType::Color},   {C::Specular, 44, VertexElementType::Color},
      {C::Tex0, 48, VertexElementType::Float2},     {C::Tex1, 56, VertexElementType::Float2},
  };
  VertexDeclaration d;
  VertexDeclFor(d, VertexFormat::VertexW4);
  ASSERT_EQ(d.count, 10u);
  for (uint32_t k = 0; k < d.count; ++k) {
    EXPECT_EQ(d.elements[k].component, uint32_t(expected[k].component));
    EXPECT_EQ(d.elements[k].offset, expected[k].offset);
    EXPECT_EQ(d.elements[k].type, uint32_t(expected[k].type));
  }
  EXPECT_EQ(GetVertexComponentOffset(VertexFormat::VertexW4, C::Specular), 44);
  EXPECT_EQ(GetVertexComponentOffset(VertexFormat::VertexW4, C::Tangent), -1);
  // Position 12, normal 12, one texture pair 8 and binormal 12 come before the tangent: 12 + 12 +
  // 8 + 12 = 44.
  EXPECT_EQ(GetVertexComponentOffset(VertexFormat::VertexNTB, C::Tangent), 44);
}

TEST(VertexFormat, ElementSizesAndComponentUsages) {
  // The position in this array is the element type. Type 0 and the last two take no space, and a
  // number beyond the table answers 0 too.
  const int sizes[] = {0, 4, 8, 12, 16, 4, 4, 8, 4, 0, 0};
  for (uint32_t t = 0; t < 11; ++t) EXPECT_EQ(GetVertexElementSize(t), sizes[t]) << t;
  EXPECT_EQ(GetVertexElementSize(0xFFFFFFFFu), 0);

  const struct {
    VertexComponent c;
    VertexUsage usage;
    uint32_t index;
  } usages[] = {
      {VertexComponent::PositionW, VertexUsage::Position, 0}, {VertexComponent::Weight3, VertexUsage::BlendWeight, 3},
      {VertexComponent::BoneIndex2, VertexUsage::BlendIndices, 2}, {VertexComponent::Color3, VertexUsage::Color, 3},
      {VertexComponent::Tex7, VertexUsage::TexCoord, 7},        {VertexComponent::Tex3D, VertexUsage::TexCoord, 0},
      {VertexComponent::Binormal, VertexUsage::Binormal, 0},
  };
  for (const auto& u : usages) {
    VertexUsage usage{};
    // Starts at a value no row expects, so a call that succeeds without writing the index is
    // noticed even where 0 is wanted.
    uint32_t index = 99;
    ASSERT_TRUE(GetVertexComponentUsage(uint32_t(u.c), usage, index));
    EXPECT_EQ(usage, u.usage);
    EXPECT_EQ(index, u.index);
  }
  VertexUsage usage{};
  uint32_t index = 0;
  EXPECT_FALSE(GetVertexComponentUsage(0x3, usage, index));  // two bits: not one component
  // A single bit that stands for no component gives None, so callers can tell an unknown component
  // by its type.
  EXPECT_EQ(GetVertexComponentType(0x4000000), VertexElementType::None);
  EXPECT_EQ(GetVertexComponentType(uint32_t(VertexComponent::Tex3D)), VertexElementType::Float3);
}

TEST(VertexFormat, UserEnumerationLeavesOutInternalFormats) {
  Enumerator* e = GetVertexFormatEnumerator();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e, GetVertexFormatEnumerator());
  // There are 26 formats, numbers 0 to 25, and the six hidden ones below are left out: 26 - 6 =
  // 20.
  EXPECT_EQ(e->GetAmount(), 20);
  // The values are format numbers and not positions in the list. With 20 entries, 25 could not be
  // a position.
  EXPECT_EQ(e->GetValueByStr("VertexN2T"), 12);
  EXPECT_EQ(e->GetValueByStr("VertexUV23C"), 25);
  for (const char* hidden : {"VertexTnL2S", "VertexB1", "VertexB2", "VertexB3", "VertexB4", "VertexNTB"})
    EXPECT_EQ(e->FindStr(hidden), -1) << hidden;
  EXPECT_STREQ(GetVertexFormatName(VertexFormat::VertexNTB), "VertexNTB");
  // An unknown format gives an empty string and not null, so the result can be printed or compared
  // directly.
  EXPECT_STREQ(GetVertexFormatName(static_cast<VertexFormat>(26)), "");
}

TEST(AlignedMalloc, ResultIsAlignedAndRecordsItsRawBlock) {
  // Alignments below 4, including 0, are raised to 4. From 4 upwards the request is taken as it
  // is.
  const struct {
    unsigned alignment;
    uintptr_t expected;
  } cases[] = {{0, 4}, {1, 4}, {2, 4}, {4, 4}, {8, 8}, {16, 16}, {32, 32}, {4096, 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alignment);
    for (unsigned size : {0u, 1u, 7u, 100u}) {
      unsigned char* p = static_cast<unsigned char*>(AlignedMalloc(size, c.alignment));
      // A size of 0 still has to give a real block, which must be freed like the others.
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expected, 0u);
      // The word before the result holds the full address of the raw block, which lies before it.
      void* raw = nullptr;
      // Copied out bytewise because with an alignment of 4 the stored pointer need not lie on an
      // address suited to a pointer.
      std::memcpy(&raw, p - sizeof(void*), sizeof(void*));
      EXPECT_LE(static_cast<unsigned char*>(raw), p - sizeof(void*));
      // Bounds the padding: with an alignment of 32 and 8-byte pointers the result starts less
      // than 40 bytes after the raw block.
      EXPECT_GT(static_cast<unsigned char*>(raw) + c.expected + sizeof(void*), p);
      std::memset(p, 0xAB, size);  // the whole size is usable
      AlignedFree(p);
    }
  }
}

TEST(AlignedMalloc, AlignmentThatIsNotAPowerOfTwoGivesNull) {
  for (unsigned a : {3u, 5u, 6u, 12u, 0x80000001u}) EXPECT_EQ(AlignedMalloc(16, a), nullptr) << a;
}

TEST(AlignedMalloc, SizeThatOverflowsGivesNull) {
  // 2147483647 vertices of 64 bytes are 137438953408 bytes, far beyond a 32-bit size. A wrapped
  // product would give a block much too small for the vertices asked for.
  EXPECT_EQ(AllocVertices(VertexFormat::VertexW4, 0x7FFFFFFF), nullptr);
}

TEST(AlignedMalloc, FreeOfNullDoesNothing) { AlignedFree(nullptr); }

TEST(AllocVertices, UnknownFormatGivesAlignedBlockOfNoSize) {
  // The stride of this format is 0, so 100 vertices ask for 0 bytes. The result is nevertheless a
  // block that must be released.
  void* p = AllocVertices(VertexFormat::Unknown, 100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
  AlignedFree(p);

  unsigned char* v = static_cast<unsigned char*>(AllocVertices(VertexFormat::VertexW4, 10));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 32, 0u);
  // 10 vertices of 64 bytes, written in full to show that the block covers them all.
  std::memset(v, 0, 640);
  AlignedFree(v);
}

}  // namespace
