// Arranging the textures of a scratch data root by the node files under its Models folder: the folder each
// texture lands in, the name matching (base names, letter case ignored, the last tag deciding), the files
// that stay (already in place, a name taken in the target), a target that cannot be written, and the
// question that must be answered before anything moves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editors/Utilities.h"
#include "scene/BasicNodes.h"
#include "engine/NodePool.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kStream.h"
#include "particles/PRenderer.h"
#include "particles/ParticleLibrary.h"
#include "platform/win/MessageBox.h"
#include "scene/Animation.h"
#include "engine_root/SceneLibrary.h"
#include "scene/Texture.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class UtilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      RegisterSceneClasses();
      RegisterParticleClasses();
      return true;
    }();
    (void)registered;
    platform::ClearMessageBoxAnswers();
    platform::TakeShownMessageBoxes();
  }
  void TearDown() override { platform::ClearMessageBoxAnswers(); }

  void Texture(const std::string& rel) { dir.Write("Textures/" + rel, "pixels of " + rel); }
  // A node file: a group holding the given nodes.
  void Model(const std::string& rel, std::initializer_list<SNode*> nodes, SNode* root = nullptr) {
    if (!root) root = new Group;
    for (SNode* n : nodes) root->LinkChild(n);
    const fs::path p = fs::path(dir.path()) / "Models" / rel;
    fs::create_directories(p.parent_path());
    FOutStream out(p.c_str());
    ASSERT_FALSE(out.NoFile());
    ASSERT_TRUE(root->WriteNodeStream(out));
    out.CloseFile();
    // Out of the node pool, so that only trees the command reads could still be found there.
    NodePool::Release(root);
  }
  static SNode* TextureNode(const char* name) {
    auto* t = new ::Texture;
    t->SetName(name);
    return t;
  }
  static SNode* Renderer(const char* texture, const char* texture2 = "none2") {
    auto* r = new PRenderer;
    r->Texture = texture;
    r->Texture2 = texture2;
    return r;
  }
  bool Exists(const std::string& rel) const { return fs::exists(fs::path(dir.path()) / "Textures" / rel); }
  TextureArrangement Arrange(int answer = IDYES) {
    platform::QueueMessageBoxAnswer(answer);
    return ArrangeTexturesIn(dir.path());
  }

  testing_support::ScratchDir dir;
};

TEST_F(UtilitiesTest, EachTextureGoesToTheFolderOfItsLastTag) {
  Texture("a/rock.dds");
  Texture("spark.tga");
  Texture("b/both.tga");
  Texture("both2.tga");
  Texture("orphan.png");
  Texture("anim.tga");
  Texture("Big.DDS");
  Texture("Common/kept.tga");
  Model("m1.c2m", {TextureNode("Textures\\rock.tga"), TextureNode("both"), Renderer("both2.tga"),
                   TextureNode("kept.dds"), TextureNode("big")});
  Model("m2.c2m", {Renderer("FX\\spark.tga", "both.tga"), TextureNode("Textures\\both2.tga")});
  Model("sub/walk.c2m", {TextureNode("anim")}, new AnimationBlock);
  dir.Write("Models/readme.txt", "not a node file");

  const TextureArrangement a = Arrange();
  ASSERT_TRUE(a.confirmed);
  struct Case {
    const char *from, *to;
  };
  const Case cases[] = {
      {"a/rock.dds", "Common/rock.dds"},       // base names match across folders and extensions
      {"spark.tga", "Particles/spark.tga"},    // a renderer's texture
      {"b/both.tga", "Particles/both.tga"},    // a texture node, then a renderer's second texture
      {"both2.tga", "Common/both2.tga"},       // a renderer, then a texture node
      {"orphan.png", "_Removed/orphan.png"},   // named by nothing
      {"anim.tga", "_Removed/anim.tga"},       // named only inside an animation block
      {"Big.DDS", "Common/Big.DDS"},           // letter case ignored, as the model finds it
      {"Common/kept.tga", "Common/kept.tga"},  // already in place
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Exists(c.to)) << c.from << " -> " << c.to;
    if (std::string(c.from) != c.to) EXPECT_FALSE(Exists(c.from)) << c.from;
  }
  EXPECT_EQ(dir.Read("Textures/Common/rock.dds"), "pixels of a/rock.dds");
  // The trees read for their names are released again.
  EXPECT_EQ(GetNodePool()->FindNode("Textures\\rock.tga", 0), nullptr);
  EXPECT_EQ(a.textures, 8);
  EXPECT_EQ(a.moved, 7);
  EXPECT_EQ(a.inPlace, 1);
  EXPECT_TRUE(a.kept.empty());
  EXPECT_TRUE(a.failed.empty());
  ASSERT_EQ(a.unreadModels.size(), 1u);
  EXPECT_NE(a.unreadModels[0].find("readme.txt"), std::string::npos);

  const auto shown = platform::TakeShownMessageBoxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].text.find("7 of 8 textures"), std::string::npos) << shown[0].text;
  EXPECT_NE(shown[1].text.find("7 of 8 textures were moved"), std::string::npos) << shown[1].text;
  EXPECT_NE(shown[1].text.find("readme.txt"), std::string::npos) << shown[1].text;
}

TEST_F(UtilitiesTest, ANameAlreadyInTheTargetNeverOverwritesIt) {
  Texture("x/dup.tga");
  Texture("y/dup.tga");
  Texture("y/DUP.png");  // another extension: another file name, moved
  Model("m.c2m", {TextureNode("other")});
  const TextureArrangement a = Arrange();
  EXPECT_EQ(dir.Read("Textures/_Removed/dup.tga"), "pixels of x/dup.tga");
  EXPECT_TRUE(Exists("y/dup.tga"));
  EXPECT_TRUE(Exists("_Removed/DUP.png"));
  ASSERT_EQ(a.kept.size(), 1u);
  EXPECT_NE(a.kept[0].find("y"), std::string::npos);
  EXPECT_EQ(a.moved, 2);
  const auto shown = platform::TakeShownMessageBoxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[1].text.find("dup.tga"), std::string::npos) << shown[1].text;
}

// The question, the report and the names it lists show every folder with the one separator the rest of the
// program shows, also for textures found in subfolders and for a root written with backslashes.
TEST_F(UtilitiesTest, ShownPathsUseOneSeparator) {
  for (const std::string& root : {dir.path(), dir.path() + "\\"}) {
    SCOPED_TRACE(root);
    Texture("x/dup.tga");
    Texture("y/dup.tga");
    Model("m.c2m", {TextureNode("other")});
    platform::QueueMessageBoxAnswer(IDYES);
    const TextureArrangement a = ArrangeTexturesIn(root);
    ASSERT_EQ(a.kept.size(), 1u);
    EXPECT_EQ(a.kept[0], dir.path() + "/Textures/y/dup.tga");
    const auto shown = platform::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].text.find(" in " + dir.path() + "/Textures/ will be moved"), std::string::npos)
        << shown[0].text;
    for (const auto& box : shown) EXPECT_EQ(box.text.find('\\'), std::string::npos) << box.text;
    fs::remove_all(fs::path(dir.path()) / "Textures");
  }
}

TEST_F(UtilitiesTest, ATargetThatCannotBeWrittenKeepsTheSource) {
  Texture("used.tga");
  Texture("unused.tga");
  // A file where the folder Common should be: nothing can be copied into it.
  dir.Write("Textures/Common", "in the way");
  Model("m.c2m", {TextureNode("used")});
  const TextureArrangement a = Arrange();
  EXPECT_EQ(dir.Read("Textures/used.tga"), "pixels of used.tga");
  ASSERT_EQ(a.failed.size(), 1u);
  EXPECT_NE(a.failed[0].find("used.tga"), std::string::npos);
  EXPECT_TRUE(Exists("_Removed/unused.tga"));
  EXPECT_EQ(a.textures, 3);  // the file "Common" is a texture file as well, named by nothing
  EXPECT_EQ(a.moved, 2);
}

TEST_F(UtilitiesTest, ARefusedQuestionMovesAndCreatesNothing) {
  Texture("lonely.tga");
  Model("m.c2m", {});
  const TextureArrangement a = Arrange(IDNO);
  EXPECT_FALSE(a.confirmed);
  EXPECT_TRUE(Exists("lonely.tga"));
  for (const char* sub : {"_Removed", "Common", "Particles"}) EXPECT_FALSE(Exists(sub)) << sub;
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
}

TEST_F(UtilitiesTest, SymbolicLinksAreNeverFollowed) {
  testing_support::ScratchDir outside;
  outside.Write("elsewhere.tga", "not ours");
  Texture("real.tga");
  fs::create_directories(fs::path(dir.path()) / "Textures");
  fs::create_symlink(outside.path(), fs::path(dir.path()) / "Textures" / "linked");
  fs::create_symlink(outside / "elsewhere.tga", fs::path(dir.path()) / "Textures" / "link.tga");
  Model("m.c2m", {TextureNode("elsewhere"), TextureNode("link")});
  const TextureArrangement a = Arrange();
  EXPECT_EQ(a.textures, 1);
  EXPECT_EQ(outside.Read("elsewhere.tga"), "not ours");
  EXPECT_TRUE(fs::is_symlink(fs::path(dir.path()) / "Textures" / "link.tga"));
  EXPECT_TRUE(Exists("_Removed/real.tga"));
}

TEST_F(UtilitiesTest, TheNodeShowsItsCommand) {
  Utilities u;
  PropertyMap map;
  u.Expose(&map);
  ClassMember* command = map.FindMember("ArrangeTextures");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->typeName, "method");
  EXPECT_EQ(u.GetClassID(), MakeClassTag("EUTL"));
}

}  // namespace
