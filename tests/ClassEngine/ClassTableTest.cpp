// Class table, text index, error reports, registration and member access.
#include <gtest/gtest.h>

#include <string>

#include "ReflectFixtures.h"

namespace {

// These two empty types lend only their spelled names to the type-name test: a two-argument
// template and a plain struct. Neither derives from BaseClass, so a name can be built without
// registering anything.
template <class A, class B>
struct TfPair {};
struct TfPlain {};

// Members with masks 1, 2 and 3; the object shows mask 2.
class TfMasked : public BaseClass {
  CLASS_ENGINE_CLASS(TfMasked)
  int32_t M1 = 0, M2 = 0, M3 = 0;
  bool IsReflected() override { return true; }
  // A member is shown when its mask shares a bit with this value. With 2, M1 (1 & 2 = 0) is left
  // out, while M2 (2 & 2 = 2) and M3 (3 & 2 = 2) stay.
  uint32_t GetMemberMask() override { return 2; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_int>(this, &M1, "M1", nullptr, 1);
    RegisterValueMember<_int>(this, &M2, "M2", nullptr, 2);
    RegisterValueMember<_int>(this, &M3, "M3", nullptr, 3);
  }
};

// Registration with pending flags, a static member and a mistyped member.
int32_t g_sharedCounter = 0;
// The registration order is part of the tests: Shared is member 0, Secret 1, Plain 2 and Small 3,
// and the expectations address them by those indexes.
class TfFlagged : public BaseClass {
  CLASS_ENGINE_CLASS(TfFlagged)
  int32_t Plain = 0;
  int32_t Secret = 0;
  short Small = 0;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    // The flag has to be set before the call because registration consumes it. The counter lives
    // outside the object, so without the flag its address would not belong to this instance.
    PendingFlags().Static = 1;
    RegisterValueMember<_int>(this, &g_sharedCounter, "Shared");
    // Both flags are set before one registration, so both land on Secret. Plain follows directly
    // and must come out with neither of them.
    PendingFlags().Hidden = 1;
    PendingFlags().NoSave = 1;
    RegisterValueMember<_int>(this, &Secret, "Secret");
    RegisterValueMember<_int>(this, &Plain, "Plain");
    // The mismatch is deliberate: a 2-byte short is registered under the 4-byte _int type, which
    // makes registration show a report. It comes last so that the other members keep their
    // indexes.
    RegisterValueMember<_int>(this, &Small, "Small");
  }
};

// A property member reached through a value getter and setter.
class TfProperty : public BaseClass {
  CLASS_ENGINE_CLASS(TfProperty)
  int32_t Stored = 0;
  // Counts setter runs, so a test can tell one call after a load from none or several.
  int setterCalls = 0;
  // The getter returns the value itself and no address, so whoever needs a pointer to it has to be
  // given a buffer that holds a copy.
  static uint32_t Get(BaseClass* o) { return uint32_t(static_cast<TfProperty*>(o)->Stored); }
  static void Set(BaseClass* o, uint32_t v) {
    auto* p = static_cast<TfProperty*>(o);
    p->Stored = int32_t(v);
    ++p->setterCalls;
  }
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    // No member address is passed here. Reads go through Get and writes through Set, which is why
    // loading "Value" ends up in Stored.
    RegisterProperty(GetPrototype<_int>(), &Get, &Set, "Value", nullptr, GetClassName(), 0xFFFFFFFF);
  }
};

// An object member whose own class registers members, registered while flags are pending.
class TfLate : public BaseClass {
  CLASS_ENGINE_CLASS(TfLate)
  int32_t A = 0;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_int>(this, &A, "A");
  }
};

// Embedding a TfLate means that registering this class can trigger the registration of TfLate in
// the middle of its own.
class TfFlagOrder : public BaseClass {
  CLASS_ENGINE_CLASS(TfFlagOrder)
  TfLate Late;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    // The flag is already pending when TfLate registers its member A. It must survive that nested
    // registration and go to Late, not to A.
    PendingFlags().Hidden = 1;
    RegisterObjectMember<TfLate>(this, &Late, "Late");
  }
};

// googletest builds a new fixture object for each test, so outer_ starts fresh every time. The
// class table outlives the fixture, which is why registration state carries over between tests.
class ClassTableTest : public ReflectTest {
 protected:
  TfOuter outer_;
};

// Classes that the tests drop and register again; nothing embeds them.
class TfDropped : public BaseClass {
  CLASS_ENGINE_CLASS(TfDropped)
  int32_t A = 0, B = 0;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_int>(this, &A, "A");
    RegisterValueMember<_int>(this, &B, "B");
  }
};


TEST_F(ClassTableTest, DescriptorIsSharedByInstancesAndFoundByName) {
  TfValues a, b;
  // The descriptor belongs to the class, not to the object, so both instances must yield the same
  // pointer as a lookup by name.
  EXPECT_EQ(a.GetClassDescriptor(), b.GetClassDescriptor());
  EXPECT_EQ(ClassTable::Get("TfValues"), a.GetClassDescriptor());
  EXPECT_NE(ClassTable::Get("TfValues")->Prototype, nullptr);
}

TEST_F(ClassTableTest, UnknownNameCreatesOneEmptyDescriptorAndNamesAreCaseSensitive) {
  // The two lookups must come before Get, because Get creates a descriptor for a name it does not
  // know and would hide whether they had created one.
  EXPECT_EQ(FindPrototype("TfNeverRegistered"), nullptr);
  EXPECT_EQ(ClassTable::Find("TfNeverRegistered"), nullptr);  // FindPrototype created nothing
  ClassDescriptor* d = ClassTable::Get("TfNeverRegistered");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Prototype, nullptr);
  EXPECT_EQ(d->Members.GetAmount(), 0);
  EXPECT_EQ(d->ReservedId, -1);
  // A second Get must return the descriptor made by the first, since callers hold on to the
  // pointer.
  EXPECT_EQ(ClassTable::Get("TfNeverRegistered"), d);
  EXPECT_NE(ClassTable::Get("tfneverregistered"), d);
}

TEST_F(ClassTableTest, PlainBaseClassHasNoMembersAndResetChangesNothing) {
  BaseClass plain;
  EXPECT_STREQ(plain.GetClassName(), "BaseClass");
  EXPECT_FALSE(plain.IsReflected());
  EXPECT_EQ(plain.GetAmountOfElements(), 0);
  plain.Reset(&plain);
  EXPECT_EQ(plain.GetParent(), nullptr);
  // New hands back a heap object that the caller owns, hence the delete below.
  BaseClass* made = plain.New();
  EXPECT_STREQ(made->GetClassName(), "BaseClass");
  delete made;
}

// ---------------------------------------------------------------------------------------------------------
// Type names

TEST_F(ClassTableTest, NormalizeTypeNameTable) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"class ClassArray<class OneMaterial>", "ClassArray.OneMaterial"},
      {"struct OneMtl", "OneMtl"},
      {"class _str", "_str"},
      {"class ClassArray<class ClassPtr<class Foo> >", "ClassArray.ClassPtr.Foo"},
      {"class Pair<int,float>", "Pair.int.float"},
      {"class Pair<int, float>", "Pair.int.float"},
      {"class Foo *", "Foo *"},
      {"unsigned int", "unsigned int"},
  };
  // The table shows the rules together: "class " and "struct " disappear, "<" and "," turn into
  // dots, ">" is removed, and the spaces next to them go too. Spaces inside "Foo *" and "unsigned
  // int" stay. For example, "class Pair<int, float>" becomes "Pair.int.float".
  for (const Case& c : cases) {
    DString s(c.in);
    EXPECT_STREQ(NormalizeTypeName(s), c.out) << c.in;
  }
}

TEST_F(ClassTableTest, ClassNamesOfCppTypes) {
  EXPECT_STREQ(ClassNameOf<ClassArray<TfShape>>(), "ClassArray.TfShape");
  EXPECT_STREQ(ClassNameOf<ClassArray<ClassPtr<TfShape>>>(), "ClassArray.ClassPtr.TfShape");
  // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
  // between the template arguments.
  EXPECT_STREQ((ClassNameOf<TfPair<int, TfPlain>>()), "TfPair.int.TfPlain");
  // The pointer name has no space before the star, whereas NormalizeTypeName keeps the space it
  // finds in "Foo *".
  EXPECT_STREQ(ClassNameOf<TfPlain*>(), "TfPlain*");
  EXPECT_STREQ(ClassNameOf<TfMasked>(), "TfMasked");  // anonymous namespace left out
  EXPECT_STREQ(TypeNameOf<unsigned int>(), "unsigned int");
  EXPECT_STREQ(TypeNameOf<bool>(), "bool");
  EXPECT_STREQ(TypeNameOf<float>(), "float");
  // The name a list template builds for itself is the one its type registers under.
  ClassArray<ClassPtr<TfShape>> nested;
  EXPECT_STREQ(nested.GetClassName(), ClassNameOf<ClassArray<ClassPtr<TfShape>>>());
}

// ---------------------------------------------------------------------------------------------------------
// Text index

TEST_F(ClassTableTest, StrIndexKeepsPositionsWhenMovingIntoTheHash) {
  StrIndex index;
  EXPECT_EQ(index.IndexOf("a"), -1);
  EXPECT_EQ(index.TextAt(0), nullptr);
  // Fifteen texts still fit the plain list. The sixteenth, added below, moves all of them into the
  // hash and releases the list.
  for (int i = 0; i < 15; ++i) index.Add(("t" + std::to_string(i)).c_str());
  EXPECT_NE(index.list, nullptr);
  EXPECT_EQ(index.hash, nullptr);
  EXPECT_EQ(index.IndexOf("t7"), 7);
  index.Add("t15");
  EXPECT_EQ(index.list, nullptr);
  ASSERT_NE(index.hash, nullptr);
  EXPECT_EQ(index.Count(), 16);
  // Positions are handed out in order of adding and must survive the move, so "t7" has to be 7 in
  // both forms. Both directions are checked, text to position and position to text.
  for (int i = 0; i < 16; ++i) {
    std::string t = "t" + std::to_string(i);
    EXPECT_EQ(index.IndexOf(t.c_str()), i);
    EXPECT_STREQ(index.TextAt(i), t.c_str());
  }
  EXPECT_EQ(index.TextAt(16), nullptr);
  // A null text counts as not found and gives -1, like an unknown one.
  EXPECT_EQ(index.IndexOf(nullptr), -1);
  index.Clear();
  EXPECT_EQ(index.Count(), 0);
  EXPECT_EQ(index.IndexOf("t1"), -1);
}

// ---------------------------------------------------------------------------------------------------------
// Error reports

TEST_F(ClassTableTest, ClassEngineErrorShowsTheBoxAndReturnsTheButton) {
  // The answer is queued before the report, because the box takes its button from the queue while
  // ClassEngineError is running.
  platform::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(ClassEngineError("bad %s", "thing"), IDCANCEL);
  // Taking the boxes also empties the record, so each later check sees only what was shown since
  // the last take.
  auto shown = platform::TakeShownMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "bad thing");
  EXPECT_EQ(shown[0].caption, "Class engine error");
  EXPECT_EQ(shown[0].type, MB_OKCANCEL | MB_ICONERROR);
}

TEST_F(ClassTableTest, LoadReportsAreKeptAndShownOnlyWhenAsked) {
  XmlNode node("Count");
  node.SetValue("x");
  LoadErrors quiet;
  // With ShowErrors off, the XML report leaves the record untouched, while the plain report below
  // is appended although no box appears.
  AddXmlLoadError(&quiet, &node, "unable %s", "x");
  EXPECT_EQ(quiet.Text.len, 0);  // not even appended
  AddClassEngineError(&quiet, "plain %d", 1);
  EXPECT_STREQ(quiet.Text.buf, "plain 1");
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());

  LoadErrors shown;
  shown.ShowErrors = 1;
  AddXmlLoadError(&shown, &node, "unable to read DWORD from XML: %s\n", "x");
  // The text is the message, a heading, the rendered node and a closing newline. The node's own
  // rendering already ends in a newline, which accounts for the blank line at the end.
  EXPECT_STREQ(shown.Text.buf, "unable to read DWORD from XML: x\nXML source:\n\n<Count>x</Count>\n\n");
  auto boxes = platform::TakeShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, shown.Text.buf);
  EXPECT_FALSE(shown.Aborted);
}

TEST_F(ClassTableTest, ReportedSourceIsCutAfter500Characters) {
  // "<Tag>" + value + "</Tag>\n": the node's text is the value and 12 characters.
  for (int valueLength : {488, 489}) {
    XmlNode node("Tag");
    node.SetValue(std::string(size_t(valueLength), 'v').c_str());
    std::string full = Render(node);
    LoadErrors errors;
    errors.ShowErrors = 1;
    AddXmlLoadError(&errors, &node, "m\n");
    std::string expected = full.size() <= 500 ? full : full.substr(0, 500) + "...";
    EXPECT_EQ(std::string(errors.Text.buf), "m\nXML source:\n\n" + expected + "\n") << valueLength;
  }
  platform::TakeShownMessageBoxes();
}

TEST_F(ClassTableTest, CancelInALoadReportAbortsTheLoadNotTheProgram) {
  XmlNode node("TfValues");
  // The order of the subnodes matters. The unknown "Nope" raises the report first, so cancelling
  // there must leave "Count" unread and the member at its initial 3.
  node.AddSubNode("Nope", "1");
  node.AddSubNode("Count", "9");
  LoadErrors errors;
  errors.ShowErrors = 1;
  platform::QueueMessageBoxAnswer(IDCANCEL);
  TfValues v;
  EXPECT_FALSE(v.Load(&node, &v, &errors, nullptr));
  EXPECT_TRUE(errors.Aborted);
  EXPECT_EQ(v.Count, 3);  // the load stopped at the cancelled report
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
  // Further reports into an aborted record are kept but not shown.
  AddClassEngineError(&errors, "later");
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

// ---------------------------------------------------------------------------------------------------------
// Registration

TEST_F(ClassTableTest, PendingFlagsGoToTheNextMemberOnlyAndStaticKeepsItsAddress) {
  TfFlagged f;
  // Asking for the amount comes first because listing is what registers the members; the
  // descriptors read below exist only after that.
  ASSERT_EQ(f.GetAmountOfElements(), 4);
  MemberDescriptor* shared = f.GetMemberAt(0);
  EXPECT_TRUE(shared->IsStatic);
  EXPECT_EQ(shared->StaticAddress, &g_sharedCounter);
  // For a static member the object argument plays no part: the result is the stored address, not a
  // place inside f.
  EXPECT_EQ(f.GetElementPtr(0, &f), &g_sharedCounter);
  MemberDescriptor* secret = f.GetMemberAt(1);
  EXPECT_FALSE(secret->IsStatic);
  EXPECT_TRUE(secret->Hidden);
  EXPECT_TRUE(secret->NoSave);
  MemberDescriptor* plain = f.GetMemberAt(2);
  EXPECT_FALSE(plain->IsStatic || plain->Hidden || plain->NoSave || plain->UserFlag);
  EXPECT_EQ(f.GetElementPtr(2, &f), &f.Plain);
  EXPECT_STREQ(plain->OwnerClass, "TfFlagged");
  EXPECT_EQ(plain->ByHelper, 0);
}

TEST_F(ClassTableTest, MistypedMemberIsReportedAndStillRegistered) {
  // Makes sure the class is registered once and its report is taken away, so the single box
  // counted below can come only from the second registration.
  GetPrototype<TfFlagged>();
  platform::TakeShownMessageBoxes();
  TfFlagged probe;
  // Dropping the record empties this descriptor but leaves it in place, so the pointer remains
  // usable and shows the members registered afterwards.
  ClassDescriptor* d = probe.GetClassDescriptor();
  DropClassRecord("TfFlagged");  // register afresh to see the report
  RegisterClass<TfFlagged>(&probe, nullptr);
  auto boxes = platform::TakeShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Incompartible type used for short TfFlagged::Small : _int");
  // The count is 4 again and not 8, so the drop really removed the earlier members. The mistyped
  // one is included, as the report does not stop registration.
  EXPECT_EQ(d->Members.GetAmount(), 4);
  EXPECT_STREQ(d->Members.Values[3]->Name, "Small");
}

TEST_F(ClassTableTest, PlacementChecksReportMisplacedMembers) {
  // Static storage puts this variable outside the probe object on the stack, so registering it as
  // an ordinary member has to be noticed.
  static int32_t farAway = 0;
  // The probe uses a class name and descriptor of its own, so the two wrong members do not end up
  // in a class that other tests use.
  struct Probe : public BaseClass {
    const char* GetClassName() override { return "TfPlacementProbe"; }
    ClassDescriptor* GetClassDescriptor() override { return ClassTable::Get("TfPlacementProbe"); }
  } probe;
  probe.RegisterMember(GetPrototype<_int>(), &farAway, "Far", nullptr, "TfPlacementProbe", 0, 0xFFFFFFFF);
  PendingFlags().Static = 1;
  // This is the opposite mistake: a value as low as 64, like an offset, is passed as a static
  // member's address.
  probe.RegisterMember(GetPrototype<_int>(), reinterpret_cast<void*>(uintptr_t(64)), "Low", nullptr,
                       "TfPlacementProbe", 0, 0xFFFFFFFF);
  // The pending flag is consumed even though the registration was reported; left set, it would
  // mark the next member as static.
  EXPECT_EQ(PendingFlags().Static, 0);
  auto boxes = platform::TakeShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "CRITICAL: Static member <_int Far> registered like non-static");
  EXPECT_EQ(boxes[1].text, "CRITICAL: Non-static member <_int Low> registered like static");
  ClassDescriptor* probeD = ClassTable::Get("TfPlacementProbe");
  // Both members are listed despite their reports, because the checks warn and do not reject.
  EXPECT_EQ(probeD->Members.GetAmount(), 2);
}

TEST_F(ClassTableTest, PendingFlagsOfAnObjectMemberAreNotTakenByItsClassRegistration) {
  TfFlagOrder o;  // TfLate registers on the way, while the hidden flag is pending
  ASSERT_EQ(o.GetAmountOfElements(), 1);
  EXPECT_TRUE(o.GetMemberAt(0)->Hidden);
  TfLate late;
  ASSERT_EQ(late.GetAmountOfElements(), 1);
  EXPECT_FALSE(late.GetMemberAt(0)->Hidden);
}

TEST_F(ClassTableTest, DerivedClassListsInheritedMembersFirst) {
  // The index order is base class first: Label and Size come from TfShape, then Radius from
  // TfCircle itself. Each member still names the class that declared it as its owner.
  TfCircle c;
  ASSERT_EQ(c.GetAmountOfElements(), 3);
  EXPECT_STREQ(c.GetElementName(0), "Label");
  EXPECT_STREQ(c.GetElementName(1), "Size");
  EXPECT_STREQ(c.GetElementName(2), "Radius");
  EXPECT_STREQ(c.GetMemberOwnerClass("Size"), "TfShape");
  EXPECT_STREQ(c.GetMemberOwnerClassAt(2), "TfCircle");
  EXPECT_TRUE(c.HasMembersOf("TfShape"));
  EXPECT_TRUE(c.HasMembersOf("TfCircle"));
  EXPECT_FALSE(c.HasMembersOf("TfSquare"));
  // The inherited member's type is a copy of its own.
  EXPECT_NE(c.GetElementType(1), TfShape().GetElementType(1));
  EXPECT_STREQ(c.GetElementType(1)->GetClassName(), "_int");
  EXPECT_EQ(c.GetElementPtr(1, &c), &c.Size);
  ClassDescriptor* shape = ClassTable::Get("TfShape");
  bool listed = false;
  // The list is searched from end to end because TfShape can have other derived classes, and the
  // position of TfCircle depends on the order of registration.
  for (int i = 0; i < shape->DerivedClasses.GetAmount(); ++i)
    listed |= std::string(shape->DerivedClasses.Values[i]) == "TfCircle";
  EXPECT_TRUE(listed);
  EXPECT_STREQ(ClassTable::Get("TfCircle")->BaseClasses.Values[0], "TfShape");
}

TEST_F(ClassTableTest, MaskSelectsShownMembersAndMemberIndexFormBypassesIt) {
  TfMasked m;
  EXPECT_EQ(m.GetAmountOfElements(), 2);
  EXPECT_STREQ(m.GetElementName(0), "M2");
  EXPECT_STREQ(m.GetElementName(1), "M3");
  // Shown index 0 is member 1, as M1 is masked out. Adding kMemberIndexBase marks an index as a
  // member index, so the same 0 then means M1.
  EXPECT_EQ(m.ShownToMemberIndex(0), 1);
  EXPECT_EQ(m.ShownToMemberIndex(kMemberIndexBase + 0), 0);
  EXPECT_STREQ(m.GetElementName(kMemberIndexBase + 0), "M1");
  EXPECT_EQ(m.GetElementPtr(kMemberIndexBase + 0, &m), &m.M1);
  EXPECT_TRUE(testing_support::TakeAssertions().empty());
  // A shown index past the shown members is reported; member 0 stands in.
  EXPECT_EQ(m.ShownToMemberIndex(2), 0);
  auto reports = testing_support::TakeAssertions();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].expression, "Index==0");
  // Index 2 is below the three registered members, so it passes the range check and fails only the
  // later one. Index 7 fails both, giving two reports with the range check first. Either way the
  // caller gets member 0.
  EXPECT_EQ(m.ShownToMemberIndex(7), 0);
  reports = testing_support::TakeAssertions();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].expression, "Index>=0&&Index<CST->Members.GetAmount()");
}

TEST_F(ClassTableTest, ValueGetterHandsOutTheSharedBufferAndSetterRunsAfterLoad) {
  TfProperty a, b;
  a.Stored = 11;
  b.Stored = 22;
  ASSERT_EQ(a.GetAmountOfElements(), 1);  // listing registers the members
  void* pa = a.GetElementPtr(0, &a);
  EXPECT_EQ(*static_cast<int32_t*>(pa), 11);
  void* pb = b.GetElementPtr(0, &b);
  // Both reads return the same buffer, so reading b overwrites what pa pointed to: 11 becomes 22.
  // A caller must copy the value before the next read through a getter.
  EXPECT_EQ(pa, pb);
  EXPECT_EQ(*static_cast<int32_t*>(pa), 22);

  XmlNode node("TfProperty");
  node.AddSubNode("Value", "77");
  EXPECT_TRUE(a.Load(&node, &a, nullptr, nullptr));
  EXPECT_EQ(a.Stored, 77);
  // The loaded value reaches the object only through the setter, and exactly one call is expected
  // for one loaded member.
  EXPECT_EQ(a.setterCalls, 1);
  EXPECT_STREQ(a.GetMemberValueText("Value"), "77");
}

TEST_F(ClassTableTest, LookupsByName) {
  TfValues v;
  BaseClass* type = nullptr;
  void* address = nullptr;
  // Starts as a non-null value so that the later check proves FindMember clears it and does not
  // merely leave it alone.
  void* extra = reinterpret_cast<void*>(1);
  EXPECT_TRUE(v.FindMember("Scale", &type, &address, &extra, &v));
  EXPECT_STREQ(type->GetClassName(), "_float");
  EXPECT_EQ(address, &v.Scale);
  EXPECT_EQ(extra, nullptr);
  // The lookup also leaves the object it was given in the global CurrentObject, a side effect that
  // lasts after the call.
  EXPECT_EQ(CurrentObject, &v);
  EXPECT_FALSE(v.FindMember("scale", &type, &address, &extra, &v));
  // A null name fails like an unknown one. The line before shows that names match by exact case.
  EXPECT_FALSE(v.FindMember(nullptr, &type, &address, &extra, &v));
  EXPECT_EQ(v.GetMemberByName("Tint"), v.GetMemberAt(3));
  EXPECT_EQ(v.GetMemberByName("Missing"), nullptr);
  EXPECT_STREQ(v.GetMemberValueText("Tint"), "FF00FF00");
  EXPECT_EQ(v.GetMemberValueInt("Count", -1), 3);
  EXPECT_FLOAT_EQ(v.GetMemberValueFloat("Scale", -1.0f), 0.5f);
  EXPECT_EQ(v.GetMemberValueInt("Name", -1), -1);  // "box" does not convert
  // The default differs from the -1 above, so the result must be the one passed to this call.
  EXPECT_EQ(v.GetMemberValueInt("Missing", -2), -2);
}

TEST_F(ClassTableTest, RootIsTheTopOwner) {
  TfOuter o;
  o.GetAmountOfElements();  // registration re-parents the members
  // An object without an owner has no root; it does not count as its own root.
  EXPECT_EQ(o.GetRoot(), nullptr);
  EXPECT_EQ(o.Inner.GetParent(), &o);
  EXPECT_EQ(o.Inner.GetRoot(), &o);
  XmlNode node("Shapes");
  // The subnode's name selects the class of the element that the list creates while loading.
  node.AddSubNode("TfCircle", "");
  o.Shapes.Load(&node, &o.Shapes, nullptr, nullptr);
  ASSERT_EQ(o.Shapes.GetAmount(), 1);
  EXPECT_EQ(static_cast<BaseClass*>(o.Shapes[0])->GetRoot(), &o);  // two levels down
}

TEST_F(ClassTableTest, DroppedClassRegistersAgainWithANewPrototype) {
  // Keeps the first prototype. As it is not destroyed by the drop, its address cannot be reused,
  // which makes the later comparison with the new one meaningful.
  BaseClass* old = GetPrototype<TfDropped>();
  ClassDescriptor* d = ClassTable::Get("TfDropped");
  ASSERT_EQ(d->Prototype, old);
  DropClassRecord("TfDropped");
  EXPECT_EQ(d->Prototype, nullptr);
  EXPECT_EQ(d->Members.GetAmount(), 0);
  EXPECT_STREQ(old->GetClassName(), "TfDropped");  // abandoned, not destroyed: records may still point at it
  TfDropped temporary;
  // The temporary only serves the registration. The prototype is looked up in the descriptor
  // afterwards and must be a different object from the abandoned one.
  RegisterClass<TfDropped>(&temporary, nullptr);
  EXPECT_NE(d->Prototype, nullptr);
  EXPECT_NE(d->Prototype, old);
  EXPECT_EQ(d->Members.GetAmount(), 2);
}

TEST_F(ClassTableTest, MemberRefReachesMembersByIndexAndName) {
  TfValues v;
  MemberRef ref = MemberRef::MakeByName(&v, "Count", &v);
  EXPECT_EQ(ref.GetAddress(), &v.Count);
  EXPECT_STREQ(ref.GetName(), "Count");
  EXPECT_FALSE(ref.IsObject());
  XmlNode node("Count");
  node.SetValue("12");
  // The load writes through the reference straight into v, so the member itself changes from 3 to
  // 12.
  EXPECT_TRUE(ref.LoadValue(&node, nullptr));
  EXPECT_EQ(v.Count, 12);
  MemberRef name = MemberRef::Make(&v, 4, &v);
  EXPECT_EQ(name.GetAddress(), &v.Name);
  EXPECT_STREQ(name.GetType()->GetClassName(), "_str");  // a value type: the prototype, not the member
  EXPECT_FALSE(name.IsObject());
  MemberRef inner = MemberRef::MakeByName(&outer_, "Inner", &outer_);
  EXPECT_EQ(inner.GetType(), &outer_.Inner);  // a reflected member is its own type
  EXPECT_TRUE(inner.IsObject());
  // An unknown name gives an empty reference with a null address and name, so callers have to test
  // for null before using it.
  MemberRef none = MemberRef::MakeByName(&v, "Nope", &v);
  EXPECT_EQ(none.GetAddress(), nullptr);
  EXPECT_EQ(none.GetName(), nullptr);
}

}  // namespace
