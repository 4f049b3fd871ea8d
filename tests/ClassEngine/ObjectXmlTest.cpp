// The XML form of objects: saving, loading, default omission in files, file operations and copying.
#include <gtest/gtest.h>

#include <string>

#include "ReflectFixtures.h"

namespace {

using testing_support::ScratchDir;

// A class that writes every member to files, and one with a member that is never saved.
class TfAllMembers : public TfValues {
  CLASS_ENGINE_CLASS(TfAllMembers)
  bool GetSaveFlag() override { return false; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    // The link brings in the five members of TfValues; only the save flag differs from that class.
    LinkParentClass(this, GetPrototype<TfValues>());
  }
};

// Two members of the same type that differ only in the NoSave flag, so a difference in the output
// can come only from the flag.
class TfNoSave : public BaseClass {
  CLASS_ENGINE_CLASS(TfNoSave)
  int32_t Kept = 0;
  int32_t Transient = 0;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_int>(this, &Kept, "Kept");
    // The flag applies to the next registration only, so it must stand between the two members.
    PendingFlags().NoSave = 1;
    RegisterValueMember<_int>(this, &Transient, "Transient");
  }
};

class ObjectXmlTest : public ReflectTest {};

// Save into a node writes every member, even those that hold their default values. Leaving
// defaults out belongs to the file functions tested further down.
TEST_F(ObjectXmlTest, SavesOneChildPerMemberInOrder) {
  TfValues v;
  v.Name = "a<b";
  XmlNode node;
  v.Save(&node, &v, nullptr);
  EXPECT_EQ(Render(node),
            "<TfValues>\n"
            " <Count>3</Count>\n"
            " <Scale>0.500000</Scale>\n"
            " <On>true</On>\n"
            " <Tint>FF00FF00</Tint>\n"
            " <Name>a&ltb</Name>\n"
            "</TfValues>\n");
  // An untagged node receives the class name, as above, but an existing tag is not replaced.
  XmlNode tagged("Settings");  // a node tagged by the caller keeps its tag
  v.Save(&tagged, &v, nullptr);
  EXPECT_STREQ(tagged.GetTag(), "Settings");
}

// Elements are tagged with their class name, and inherited members come before the class's own:
// Label and Size before Radius. A null slot keeps its place as a NULL element, unlike in the
// binary form, which leaves it out. An empty pointer is an empty tag.
TEST_F(ObjectXmlTest, NestedObjectsListsAndPointersNest) {
  TfOuter o;
  auto* c = new TfCircle;
  c->Label = "c";
  o.Shapes.Add(c);
  o.Shapes.Add(nullptr);
  XmlNode node;
  o.Save(&node, &o, nullptr);
  EXPECT_EQ(Render(node),
            "<TfOuter>\n"
            " <X>0</X>\n"
            " <Inner>\n"
            "  <A>5</A>\n"
            "  <B>2</B>\n"
            " </Inner>\n"
            " <Shapes>\n"
            "  <TfCircle>\n"
            "   <Label>c</Label>\n"
            "   <Size>1</Size>\n"
            "   <Radius>1.000000</Radius>\n"
            "  </TfCircle>\n"
            "  <NULL>NULL</NULL>\n"
            " </Shapes>\n"
            " <Pick></Pick>\n"
            "</TfOuter>\n");
}

// Members equal to their defaults are left out of the file, and so are the empty pointer and the
// nested object without changes. The list stays because it has an element, and that element keeps
// its tag even with nothing inside: the tag carries the class needed to create it again.
TEST_F(ObjectXmlTest, DefaultObjectWritesOnlyListsWithElements) {
  ScratchDir dir;
  TfOuter o;
  o.Shapes.Add(new TfSquare);
  ASSERT_TRUE(o.WriteToFile((dir / "outer.xml").c_str()));
  EXPECT_EQ(dir.Read("outer.xml"),
            "<TfOuter>\n"
            " <Shapes>\n"
            "  <TfSquare></TfSquare>\n"
            " </Shapes>\n"
            "</TfOuter>\n");
  TfValues v;
  ASSERT_TRUE(v.WriteToFile((dir / "values.xml").c_str()));
  EXPECT_EQ(dir.Read("values.xml"), "<TfValues></TfValues>\n");
}

// GetSaveFlag returning false switches the omission off. The values are the same defaults that
// TfValues left out in the test above.
TEST_F(ObjectXmlTest, ClassesThatKeepEveryMemberWriteThemAll) {
  ScratchDir dir;
  TfAllMembers a;
  ASSERT_TRUE(a.WriteToFile((dir / "all.xml").c_str()));
  EXPECT_EQ(dir.Read("all.xml"),
            "<TfAllMembers>\n"
            " <Count>3</Count>\n"
            " <Scale>0.500000</Scale>\n"
            " <On>true</On>\n"
            " <Tint>FF00FF00</Tint>\n"
            " <Name>box</Name>\n"
            "</TfAllMembers>\n");
}

TEST_F(ObjectXmlTest, NestedMemberIsComparedWithTheOwnersDefault) {
  // The owner's constructor gives Inner.A the value 5; the object holds TfInner's own default, 1. Pruning
  // against a fresh TfInner would drop it and the file would read back as 5.
  ScratchDir dir;
  TfOuter o;
  // Inner.A is compared with 5, the value in a default TfOuter, so 1 counts as a change and is
  // written. Inner.B equals its default of 2 and is left out.
  o.Inner.A = 1;
  o.X = 4;
  ASSERT_TRUE(o.WriteToFile((dir / "o.xml").c_str()));
  EXPECT_EQ(dir.Read("o.xml"),
            "<TfOuter>\n"
            " <X>4</X>\n"
            " <Inner>\n"
            "  <A>1</A>\n"
            " </Inner>\n"
            "</TfOuter>\n");
  TfOuter back;
  ASSERT_TRUE(back.ReadFromFile((dir / "o.xml").c_str()));
  EXPECT_EQ(back.Inner.A, 1);
  EXPECT_EQ(back.Inner.B, 2);
  EXPECT_EQ(back.X, 4);
}

// An element has no counterpart in a default owner, whose list is empty, so it is compared with a
// default object of its own class. Only Radius is left of the circle and nothing of the plain
// square. The same holds for the object behind the pointer, where just Side is written.
TEST_F(ObjectXmlTest, ListElementsArePrunedAgainstTheirOwnClass) {
  ScratchDir dir;
  TfOuter o;
  auto* c = new TfCircle;
  c->Radius = 3.0f;
  o.Shapes.Add(c);
  o.Shapes.Add(new TfSquare);
  auto* p = new TfSquare;
  p->Side = 9;
  o.Pick.Set(p);
  ASSERT_TRUE(o.WriteToFile((dir / "o.xml").c_str()));
  EXPECT_EQ(dir.Read("o.xml"),
            "<TfOuter>\n"
            " <Shapes>\n"
            "  <TfCircle>\n"
            "   <Radius>3.000000</Radius>\n"
            "  </TfCircle>\n"
            "  <TfSquare></TfSquare>\n"
            " </Shapes>\n"
            " <Pick>\n"
            "  <TfSquare>\n"
            "   <Side>9</Side>\n"
            "  </TfSquare>\n"
            " </Pick>\n"
            "</TfOuter>\n");
  TfOuter back;
  ASSERT_TRUE(back.ReadFromFile((dir / "o.xml").c_str()));
  ASSERT_EQ(back.Shapes.GetAmount(), 2);
  EXPECT_STREQ(static_cast<BaseClass*>(back.Shapes[0])->GetClassName(), "TfCircle");
  EXPECT_EQ(static_cast<TfCircle*>(back.Shapes[0])->Radius, 3.0f);
  EXPECT_STREQ(static_cast<BaseClass*>(back.Shapes[1])->GetClassName(), "TfSquare");
  ASSERT_NE(back.Pick.Get(), nullptr);
  EXPECT_EQ(static_cast<TfSquare*>(back.Pick.Get())->Side, 9);
}

TEST_F(ObjectXmlTest, NoSaveMembersAreNotWrittenButStillLoad) {
  TfNoSave n;
  n.Kept = 1;
  n.Transient = 2;
  XmlNode node;
  n.Save(&node, &n, nullptr);
  EXPECT_EQ(Render(node), "<TfNoSave>\n <Kept>1</Kept>\n</TfNoSave>\n");
  // The tag of the outer node is not compared with the class name. NoSave affects writing only, so
  // a file that does contain the member still sets it.
  XmlNode in("Anything");
  in.AddSubNode("Transient", 8);
  TfNoSave m;
  EXPECT_TRUE(m.Load(&in, &m, nullptr, nullptr));
  EXPECT_EQ(m.Transient, 8);
}

// A child tag without a matching member makes the result false but does not end the loop: Name
// comes after Bogus and is still loaded. The report names the tag and the class and then quotes
// the XML.
TEST_F(ObjectXmlTest, UnknownTagIsReportedAndTheRestLoads) {
  XmlNode node("Other");
  node.AddSubNode("Count", 9);
  node.AddSubNode("Bogus", "1");
  node.AddSubNode("Name", "n");
  TfValues v;
  LoadErrors errors;
  // This makes the failure show a message box, which the last check of the test counts.
  errors.ShowErrors = 1;
  EXPECT_FALSE(v.Load(&node, &v, &errors, nullptr));
  EXPECT_EQ(v.Count, 9);
  EXPECT_STREQ(v.Name.c_str(), "n");
  std::string text = errors.Text.buf;
  EXPECT_EQ(text.rfind("Unknown identifier Bogus of class TfValues.\nXML source:\n\n<Other>\n", 0), 0u) << text;
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
}

// Load does not reset the object first. X has no tag in the node and keeps 6, and the second load
// appends its two shapes to the first two, which makes four. Callers who want a replacement must
// clear the lists beforehand; the binary reader behaves differently and resets.
TEST_F(ObjectXmlTest, LoadKeepsUnnamedMembersAndAppendsToLists) {
  XmlNode node("TfOuter");
  XmlNode* shapes = AllocXmlNode();
  shapes->SetTag("Shapes");
  shapes->AddSubNode("TfCircle", "");
  shapes->AddSubNode("TfSquare", "");
  node.AddChild(shapes);
  TfOuter o;
  o.X = 6;
  EXPECT_TRUE(o.Load(&node, &o, nullptr, nullptr));
  EXPECT_TRUE(o.Load(&node, &o, nullptr, nullptr));
  EXPECT_EQ(o.X, 6);
  ASSERT_EQ(o.Shapes.GetAmount(), 4);
  EXPECT_STREQ(static_cast<BaseClass*>(o.Shapes[2])->GetClassName(), "TfCircle");
  EXPECT_EQ(static_cast<BaseClass*>(o.Shapes[3])->GetParent(), &o.Shapes);
}

// Each failure has another cause: a folder that does not exist, an absent file, a root tag that is
// never closed, and a tag without a member. Only the last one changes the object.
TEST_F(ObjectXmlTest, FileOperationsReportFailure) {
  ScratchDir dir;
  TfValues v;
  EXPECT_FALSE(v.WriteToFile((dir / "missing-folder/v.xml").c_str()));
  EXPECT_FALSE(v.ReadFromFile((dir / "absent.xml").c_str()));
  dir.Write("broken.xml", "<TfValues><Count>4</Count>");
  EXPECT_FALSE(v.ReadFromFile((dir / "broken.xml").c_str()));
  dir.Write("stale.xml", "<TfValues>\n <Count>4</Count>\n <Gone>1</Gone>\n</TfValues>\n");
  EXPECT_FALSE(v.LoadFromFile((dir / "stale.xml").c_str()));  // a member could not be read...
  EXPECT_EQ(v.Count, 4);                                        // ...the others were
  // A plain BaseClass is not reflected, so it refuses both directions, even though the folder is
  // writable and the file exists.
  BaseClass plain;
  EXPECT_FALSE(plain.WriteToFile((dir / "plain.xml").c_str()));
  EXPECT_FALSE(plain.ReadFromFile((dir / "stale.xml").c_str()));
  EXPECT_TRUE(platform::TakeShownMessageBoxes().size() <= 1u);  // the parse error box of broken.xml
}

// Every member gets a value other than its default, or it would be left out and the test would
// prove nothing. The empty Name must be written too, since the default is "box". 0.25 has an exact
// six-digit text, so comparing the floats for equality holds.
TEST_F(ObjectXmlTest, FileRoundTripRestoresChangedMembers) {
  ScratchDir dir;
  TfValues v;
  v.Count = -2;
  v.Scale = 0.25f;
  v.On = false;
  v.Tint = 0x1A;
  v.Name = "";
  ASSERT_TRUE(v.WriteToFile((dir / "v.xml").c_str()));
  TfValues back;
  ASSERT_TRUE(back.ReadFromFile((dir / "v.xml").c_str()));
  EXPECT_EQ(back.Count, -2);
  EXPECT_EQ(back.Scale, 0.25f);
  EXPECT_FALSE(back.On);
  EXPECT_EQ(back.Tint, 0x1Au);
  EXPECT_STREQ(back.Name.c_str(), "");
}

// The copy is deep: list elements and the pointee are new objects of the same class, so the
// pointers differ while the values agree.
TEST_F(ObjectXmlTest, CopyToCopiesMembersAndRefusesAnotherClass) {
  TfOuter a;
  a.X = 3;
  a.Inner.B = 8;
  auto* c = new TfCircle;
  c->Radius = 2.5f;
  a.Shapes.Add(c);
  a.Pick.Set(new TfSquare);
  TfOuter b;
  b.Shapes.Add(new TfSquare);
  ASSERT_TRUE(a.CopyTo(&b, false));
  EXPECT_EQ(b.X, 3);
  EXPECT_EQ(b.Inner.B, 8);
  ASSERT_EQ(b.Shapes.GetAmount(), 1);  // reset first, then the source's elements
  EXPECT_NE(b.Shapes[0], a.Shapes[0]);
  EXPECT_EQ(static_cast<TfCircle*>(b.Shapes[0])->Radius, 2.5f);
  ASSERT_NE(b.Pick.Get(), nullptr);
  EXPECT_NE(b.Pick.Get(), a.Pick.Get());

  // The class check comes before any change to the target, so Count still has its 77.
  TfValues other;
  other.Count = 77;
  EXPECT_FALSE(a.CopyTo(&other, false));
  EXPECT_EQ(other.Count, 77);

  // With keep set the target is not reset: its elements stay and the copies are appended.
  TfOuter kept;
  kept.Shapes.Add(new TfSquare);
  ASSERT_TRUE(a.CopyTo(&kept, true));
  EXPECT_EQ(kept.Shapes.GetAmount(), 2);
}

// The members share the name V but not the type. Copy skips such a pair and still returns true, so
// success does not mean that every member was transferred. Copy is called directly because CopyTo
// refuses a target of another class.
TEST_F(ObjectXmlTest, MembersOfDifferentTypesAreNotCopied) {
  struct TfTypedA : public BaseClass {
    CLASS_ENGINE_CLASS(TfTypedA)
    int32_t V = 4;
    bool IsReflected() override { return true; }
    void RegisterMembers() override {
      if (!BeginRegistration()) return;
      RegisterValueMember<_int>(this, &V, "V");
    }
  } a;
  struct TfTypedB : public BaseClass {
    CLASS_ENGINE_CLASS(TfTypedB)
    float V = 1.5f;
    bool IsReflected() override { return true; }
    void RegisterMembers() override {
      if (!BeginRegistration()) return;
      RegisterValueMember<_float>(this, &V, "V");
    }
  } b;
  // Registers the members of b before the copy has to look for V among them.
  b.GetAmountOfElements();
  EXPECT_TRUE(a.Copy(&a, nullptr, &b, &b, nullptr, nullptr));
  EXPECT_EQ(b.V, 1.5f);
}

}  // namespace
