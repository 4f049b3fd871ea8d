/*
 * Checks the class registry from registration through lookup by name or tag to building node trees
 * from XML scripts. Registration is process-wide state that outlives a single test, so the classes
 * defined here go in once, while the node pool and the captured log belong to each fixture. The
 * script tests write a file into a scratch folder that is also the working directory, point the
 * global resource manager at it and let the registry create or fill objects. Bindings written in a
 * script end up in the shared property binder, which moves values when a node is updated.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NodeTestSupport.h"
#include "engine/MemberBinding.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kXMLParser.h"

namespace {

using namespace node_test;

class TDupA : public SNode {
 public:
  const char* GetClassName() const override { return "TDupA"; }
  uint32_t GetClassID() const override { return MakeClassTag("TDUP"); }
  void Expose(PropertyMap* map) override { map->SetSNodeClass("TDupA", this); }
};

// Overrides the name but inherits the tag "TDUP", so registering it brings a free name together
// with an ID that TDupA already holds.
class TDupB : public TDupA {
 public:
  const char* GetClassName() const override { return "TDupB"; }
};

// A node reloaded when its script changes.
class TReloadable : public SNode, public IResource {
 public:
  const char* GetClassName() const override { return "TReloadable"; }
  void Expose(PropertyMap* map) override { map->SetSNodeClass("TReloadable", this); }
  bool Reload() override { return true; }
};

// A second registration of the same name returns false, so the static keeps the first result for
// every later fixture. TDupB stays out of this list because its own test expects the registration
// to fail.
bool RegisterOwnClasses() {
  static bool once = RegisterSClass<TDupA>("TDupA") && RegisterSClass<TReloadable>("TReloadable");
  return once;
}

class ClassRegistryTest : public ::testing::Test {
 protected:
  SClassRegistry& R() { return *GetClassRegistry(); }
  // Registered before the fresh pool, so the prototypes stay in the process's own pool.
  bool registered_ = RegisterOwnClasses();
  FreshNodePool pool_;
  // Constructed last, so messages logged while the classes above register are not captured.
  CapturedLog log_;
};

TEST_F(ClassRegistryTest, LookupsIgnoreLetterCase) {
  EXPECT_NE(R().CreatorByName("tgroup"), nullptr);
  EXPECT_EQ(R().CreatorByName("tgroup"), R().CreatorByName("TGroup"));
  EXPECT_EQ(R().CreatorByName("nosuchclass"), nullptr);
  EXPECT_EQ(R().CreatorByName(nullptr), nullptr);
  // The tag leads back to the name as it was registered, whatever spelling a caller would use to
  // look it up.
  EXPECT_STREQ(R().NameById(MakeClassTag("TITM")), "TItem");
  EXPECT_EQ(R().CreatorById(MakeClassTag("TITM")), R().CreatorByName("titem"));
  EXPECT_EQ(R().CreatorById(MakeClassTag("NONE")), nullptr);
  EXPECT_EQ(R().NameById(MakeClassTag("NONE")), nullptr);

  IReflected* prototype = R().PrototypeByName("TITEM");
  ASSERT_NE(prototype, nullptr);
  EXPECT_STREQ(prototype->GetClassName(), "TItem");
  PropertyMap* members = R().GetPropertyMap("titem");
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(members->className, "TItem");
  EXPECT_NE(members->FindMember("Count"), nullptr);
  EXPECT_EQ(members->GetMember(0)->name, "Name");  // base members first

  IReflected* made = R().CreatorByName("TItem")();
  EXPECT_NE(dynamic_cast<TItem*>(made), nullptr);
  // An object from a creator belongs to the caller, unlike the prototype above, which stays with
  // the registry.
  delete made;
}

TEST_F(ClassRegistryTest, SecondRegistrationOfANameIsRefused) {
  // Compared with itself rather than a fixed number, since the count depends on what the process
  // has registered so far.
  int32_t before = R().GetNClasses();
  EXPECT_FALSE(RegisterSClass<TGroup>("TGroup"));
  // Another class under another spelling is still refused: the name alone decides, with letter
  // case ignored. The log quotes the spelling that was passed in.
  EXPECT_FALSE(RegisterSClass<TItem>("tgroup"));
  EXPECT_EQ(R().GetNClasses(), before);
  EXPECT_TRUE(log_.Has("Error    | Class TGroup has already been registered."));
  EXPECT_TRUE(log_.Has("Error    | Class tgroup has already been registered."));
  EXPECT_FALSE(R().Register("Nothing", nullptr));
}

TEST_F(ClassRegistryTest, ClassIdHeldByAnotherClassIsRefused) {
  EXPECT_FALSE(RegisterSClass<TDupB>("TDupB"));
  EXPECT_TRUE(log_.Has("Class ID for class TDupB has been already used by class: TDupA"));
  // The refusal leaves no half-made entry behind: the name cannot be found either.
  EXPECT_EQ(R().CreatorByName("TDupB"), nullptr);
  // Classes without a tag never collide.
  EXPECT_NE(R().CreatorByName("TPanel"), nullptr);
  EXPECT_NE(R().CreatorByName("TLabel"), nullptr);
}

TEST_F(ClassRegistryTest, InstalledClassLibraryRegistersWhenItsForceLinkRuns) {
  // Static, so the lambda can count without capturing anything.
  static int runs;
  runs = 0;  // a repeated run of the case counts afresh
  ForceLinkParticleClasses();  // nothing installed: nothing happens
  InstallClassLibrary(ClassLibrary::Particles, [] { ++runs; });
  ForceLinkParticleClasses();
  ForceLinkSceneClasses();
  ForceLinkWidgetClasses();
  // Installing null takes the callback out again. Of the three particle calls only the middle one
  // finds a callback, and the scene and widget calls do not trigger it, so the count ends at 1.
  InstallClassLibrary(ClassLibrary::Particles, nullptr);
  ForceLinkParticleClasses();
  EXPECT_EQ(runs, 1);
}

TEST_F(ClassRegistryTest, LoadFromXmlRefusesNullUnknownAndForeignObjects) {
  XMLElement label("<TLabel Text=\"x\" Size=\"4\"/>");
  XMLElement unknown("<NoSuchClass/>");
  TPanel panel;
  TLabel plain;
  TFancyLabel fancy;
  EXPECT_FALSE(R().LoadFromXML(nullptr, &label));
  EXPECT_FALSE(R().LoadFromXML(&plain, &unknown));
  // A label's members applied to a panel would land on the panel's own data.
  EXPECT_FALSE(R().LoadFromXML(&panel, &label));
  EXPECT_EQ(panel.title, "");
  EXPECT_EQ(panel.width, 0);
  // A derived class takes its base class's members.
  EXPECT_TRUE(R().LoadFromXML(&fancy, &label));
  EXPECT_EQ(fancy.text, "x");
  EXPECT_EQ(fancy.size, 4);
  XMLElement fancyElement("<TFancyLabel Glow=\"7\" Size=\"2\"/>");
  EXPECT_TRUE(R().LoadFromXML(&fancy, &fancyElement));
  EXPECT_EQ(fancy.glow, 7);
  EXPECT_EQ(fancy.size, 2);
  // The reverse direction is refused: a plain label has no place for Glow.
  EXPECT_FALSE(R().LoadFromXML(&plain, &fancyElement));
}

// Scripts are found through a resource manager rooted in a scratch folder.
class ScriptTest : public ClassRegistryTest {
 protected:
  // The working directory has already changed when this body runs, because cd_ is a member, so the
  // relative path "Scripts" lies in the scratch folder.
  ScriptTest() {
    rm_ = std::make_unique<ResourceManager>();
    rm_->RegisterPath("Scripts", nullptr, 1);
    previous_ = IRM;
    IRM = rm_.get();
  }
  // All nodes are unbound before the first is deleted, since a binding joins two nodes and must
  // not outlive either. This body runs before rm_ is destroyed, so the global pointer is put back
  // while its manager still exists.
  ~ScriptTest() override {
    for (SNode* n : made_) GetPropertyBinder()->Unbind(n);
    for (SNode* n : made_) delete n;
    IRM = previous_;
  }
  // What the script made is disposed of by the fixture.
  IReflected* Load(const char* name, const std::string& text, IReflected* object = nullptr) {
    dir_.Write(std::string("Scripts/") + name, text);
    IReflected* o = R().CreateFromScript(name, object);
    // Recorded only when the script made the root; an object passed in stays with the caller,
    // often on the stack. The list is replaced, not extended, so a test should build at most one
    // tree this way.
    if (auto* n = dynamic_cast<SNode*>(o); n && !object) made_ = NodesOf(n);
    return o;
  }
  // Looks at direct children only; null when none has the name.
  SNode* Child(SNode* n, const char* name) {
    for (SNode* c : n->children)
      if (c->name == name) return c;
    return nullptr;
  }

  testing_support::ScratchDir dir_;
  testing_support::ChangeDir cd_{dir_.path()};
  std::unique_ptr<ResourceManager> rm_;
  IResourceManager* previous_ = nullptr;
  std::vector<SNode*> made_;
};

TEST_F(ScriptTest, ScriptBuildsTheObjectAndItsChildrenOnce) {
  IReflected* o = Load("panel1.ui",
                       "<TPanel Title=\"Main\" Width=\"300\" Bogus=\"1\">\n"
                       "  <TLabel name=\"caption\" Text=\"Hello\" Size=\"12\"/>\n"
                       "  <TLabel Text=\"unnamed\"/>\n"
                       "  <TGroup name=\"box\"><TLabel name=\"deep\" Size=\"3\"/></TGroup>\n"
                       "  <NoSuchClass name=\"ghost\"/>\n"
                       "</TPanel>\n");
  auto* panel = dynamic_cast<TPanel*>(o);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->title, "Main");
  EXPECT_EQ(panel->width, 300);
  // Four child elements give three children: the unknown class is skipped without failing the
  // rest, as is the attribute Bogus.
  ASSERT_EQ(panel->GetNChildren(), 3);
  auto* caption = dynamic_cast<TLabel*>(Child(panel, "caption"));
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text, "Hello");
  EXPECT_EQ(caption->size, 12);
  EXPECT_EQ(dynamic_cast<TLabel*>(panel->children[1])->text, "unnamed");
  SNode* box = Child(panel, "box");
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->GetNChildren(), 1);
  EXPECT_EQ(dynamic_cast<TLabel*>(box->children[0])->size, 3);
}

TEST_F(ScriptTest, NamedChildrenAreFoundIgnoringCase) {
  TPanel panel;
  TLabel existing;
  existing.SetName("Caption");
  panel.LinkChild(&existing);
  // The script's "caption" matches the existing "Caption", so that label is filled and no second
  // one is linked.
  IReflected* o = Load("panel2.ui", "<TPanel Title=\"T\"><TLabel name=\"caption\" Text=\"x\"/></TPanel>", &panel);
  EXPECT_EQ(o, &panel);
  EXPECT_EQ(panel.GetNChildren(), 1);
  EXPECT_EQ(existing.text, "x");
  EXPECT_EQ(existing.name, "caption");  // the attribute sets the member "Name" too
}

TEST_F(ScriptTest, AttributesBindMembersOneWayAndBothWays) {
  IReflected* o = Load("panel3.ui",
                       "<TPanel Title=\"Main\">\n"
                       "  <TLabel name=\"both\" Text=\"<=>Title\"/>\n"
                       "  <TLabel name=\"plain\" Text=\"<=Title\"/>\n"
                       "  <TLabel name=\"none\" Text=\"<=NoSuchMember\"/>\n"
                       "</TPanel>\n");
  auto* panel = dynamic_cast<TPanel*>(o);
  ASSERT_NE(panel, nullptr);
  auto* plain = dynamic_cast<TLabel*>(Child(panel, "plain"));
  auto* both = dynamic_cast<TLabel*>(Child(panel, "both"));
  auto* none = dynamic_cast<TLabel*>(Child(panel, "none"));
  ASSERT_TRUE(plain && both && none);
  PropertyBinder* binder = GetPropertyBinder();
  EXPECT_TRUE(binder->Update(panel));
  EXPECT_EQ(plain->text, "Main");
  EXPECT_EQ(both->text, "Main");
  // A source member that cannot be found leaves no binding, and Update reports false for a node
  // without one.
  EXPECT_FALSE(binder->Update(none));

  both->text = "Edited";
  EXPECT_TRUE(binder->Update(both));
  EXPECT_EQ(panel->title, "Edited");
  plain->text = "local";
  // True because plain has a binding, although nothing travels back to the panel.
  EXPECT_TRUE(binder->Update(plain));
  EXPECT_EQ(panel->title, "Edited");  // one way only
}

TEST_F(ScriptTest, BindingToANodeLaterInTheScriptIsMadeInTheSecondPass) {
  IReflected* o = Load("group4.ui",
                       "<TGroup name=\"top\">\n"
                       "  <TLabel name=\"early\" Text=\"<=Title\"/>\n"
                       "  <TLabel Text=\"no name\"/>\n"
                       "  <TPanel name=\"late\" Title=\"Later\"/>\n"
                       "</TGroup>\n");
  auto* top = dynamic_cast<TGroup*>(o);
  ASSERT_NE(top, nullptr);
  // Still three, so the second pass does not create the unnamed label again.
  EXPECT_EQ(top->GetNChildren(), 3);
  auto* early = dynamic_cast<TLabel*>(Child(top, "early"));
  SNode* late = Child(top, "late");
  ASSERT_TRUE(early && late);
  // The source is a sibling, not the parent: updating late carries its Title into early.
  EXPECT_TRUE(GetPropertyBinder()->Update(late));
  EXPECT_EQ(early->text, "Later");
}

TEST_F(ScriptTest, ReloadableObjectIsBoundToItsScript) {
  IReflected* o = Load("reload5.ui", "<TReloadable name=\"r\"/>");
  auto* r = dynamic_cast<TReloadable*>(o);
  ASSERT_NE(r, nullptr);
  // The manager knows the object by the name given to CreateFromScript, without the "Scripts"
  // folder.
  EXPECT_STREQ(rm_->GetNameOf(r), "reload5.ui");
}

TEST_F(ScriptTest, ScriptsThatMakeNoObjectGiveNullWithTheScriptName) {
  EXPECT_EQ(Load("unknown6.ui", "<NoSuchClass/>"), nullptr);
  EXPECT_TRUE(log_.Has("Error    | Could not create object from script: unknown6.ui"));
  EXPECT_EQ(Load("broken7.ui", "<TPanel Title=\"x\"><TLabel></TPanel"), nullptr);
  EXPECT_TRUE(log_.Has("Could not create object from script: broken7.ui"));
  // Called directly, since Load would write the file first.
  EXPECT_EQ(R().CreateFromScript("missing8.ui", nullptr), nullptr);
}

TEST_F(ScriptTest, ScriptOfAnotherClassLeavesTheGivenObjectAlone) {
  TPanel panel;
  panel.title = "kept";
  // The given object comes back even though nothing was applied, so a non-null result does not
  // prove that the script matched.
  EXPECT_EQ(Load("label9.ui", "<TLabel Text=\"x\" Size=\"5\"/>", &panel), &panel);
  EXPECT_EQ(panel.title, "kept");
  EXPECT_EQ(panel.width, 0);
}

}  // namespace
