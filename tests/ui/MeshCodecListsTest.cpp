/*
 * Checks the name lists of the mesh codecs, one for reading and one for writing, against a
 * registry of three codecs whose last can be read but not written, and checks that building a list
 * respects the buffer size.
 */
#include "ui/MeshCodecLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(MeshCodecLists, ReadAndWriteListsFollowTheRegistry) {
  ASSERT_EQ(GetMeshCodecCount(), 3);
  EXPECT_STREQ(GetMeshCodecName(2), "Fbx");
  EXPECT_STREQ(GetMeshCodecName(3), "");
  EXPECT_FALSE(MeshCodecCanWrite(2));
  EXPECT_TRUE(MeshCodecCanRead(2));

  char buffer[512] = "";
  EXPECT_TRUE(BuildMeshReadList(buffer, sizeof buffer, "", ","));
  EXPECT_STREQ(buffer, "Obj,Lwo,Fbx");
  buffer[0] = 0;
  EXPECT_TRUE(BuildMeshWriteList(buffer, sizeof buffer, "", ","));
  EXPECT_STREQ(buffer, "Obj,Lwo");
  // Appended to the text already there.
  std::strcpy(buffer, "Meshes|");
  EXPECT_TRUE(BuildMeshWriteList(buffer, sizeof buffer, "*.", ";"));
  EXPECT_STREQ(buffer, "Meshes|*.Obj;*.Lwo");
}

// A buffer too small for every name keeps the names that fit whole (with their separator) and stays
// terminated.
TEST(MeshCodecLists, ASmallBufferIsNeverOverrun) {
  // The size counts the terminator and a separator after every name, even the last: "Obj,Lwo,Fbx"
  // has 11 characters and needs 13, so 12 still drops "Fbx".
  const struct {
    size_t size;
    const char* text;
  } cases[] = {{1, ""}, {4, ""}, {5, "Obj"}, {9, "Obj,Lwo"}, {12, "Obj,Lwo"}, {13, "Obj,Lwo,Fbx"}};
  for (const auto& c : cases) {
    char buffer[16];
    // The fill makes any write at or past c.size visible.
    std::memset(buffer, 'x', sizeof buffer);
    buffer[0] = 0;
    const bool whole = BuildMeshReadList(buffer, c.size, "", ",");
    EXPECT_EQ(whole, c.size == 13) << c.size;
    EXPECT_STREQ(buffer, c.text) << c.size;
    for (size_t i = c.size; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'x') << c.size << " at " << i;
  }
}

}  // namespace
