// The model's reflected descriptions and small helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ClassEngine/XmlNode.h"
#include "model/ModelDescriptions.h"
#include "model/PolyMesh.h"
#include "support/TestSupport.h"

// Checks the defaults of fresh material and sub-object descriptions, the XML a material list
// saves, and how ReadTextLine splits a file into lines. Class registration comes before the list
// is saved.
TEST(DescriptionsTest, FreshDescriptionsHaveTheirDefaults) {
  OneMaterial m;
  EXPECT_TRUE(m.Visible);
  EXPECT_FALSE(m.UseLimitAngle);
  EXPECT_STREQ(m.Name.c_str(), "");
  EXPECT_STREQ(m.TexName.c_str(), "");
  EXPECT_EQ(m.Image, nullptr);
  OneSubObject s;
  EXPECT_TRUE(s.Visible);
}

TEST(DescriptionsTest, MaterialListXmlHasTheMembersInOrder) {
  RegisterModelClasses();
  ClassArray<OneMaterial> list;
  auto* m = new OneMaterial;
  m->Name = "skin";
  m->TexName = "skin.png";
  m->rtSizeX = 512;
  list.Add(m);
  XmlNode node;
  list.Save(&node, &list, nullptr);
  DString text;
  node.Write(text, 0);
  const std::string xml = text.buf;
  EXPECT_EQ(xml.find("<ClassArray.OneMaterial>"), 0u) << xml;
  // Each search starts at the previous tag's position, so a tag written out of order is not found.
  size_t last = 0;
  for (const char* tag : {"<OneMaterial>", "<Name>", "<TexName>", "<rtSizeX>", "<rtSizeY>", "<Visible>",
                          "<UseLimitAngle>", "<LimitAngle>"}) {
    size_t at = xml.find(tag, last);
    ASSERT_NE(at, std::string::npos) << tag << " in " << xml;
    last = at;
  }
  EXPECT_FALSE(list.DelElement(5));
  EXPECT_EQ(list.GetAmount(), 1);
}

TEST(HelpersTest, ReadTextLineKeepsAtMostNMinusTwoCharacters) {
  testing_support::ScratchDir dir;
  dir.Write("lines.txt", "abc\n\nz");
  std::FILE* f = std::fopen((dir / "lines.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buffer[8];
  // A size of 3 leaves room for one character. The rest of "abc" is dropped, as the next read
  // already gives the empty second line. The last line counts without a line break, and only the
  // read after it fails.
  EXPECT_TRUE(ReadTextLine(f, buffer, 3));
  EXPECT_STREQ(buffer, "a");
  EXPECT_TRUE(ReadTextLine(f, buffer, 8));
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(ReadTextLine(f, buffer, 8));
  EXPECT_STREQ(buffer, "z");
  EXPECT_FALSE(ReadTextLine(f, buffer, 8));
  std::fclose(f);
}
