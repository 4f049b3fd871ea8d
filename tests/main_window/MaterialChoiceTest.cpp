// The choice of the material a texture command works on, with the dialog answered from a queue: which
// materials are offered, which entry is preselected, what each answer makes current, and when nothing is
// asked at all.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "app_options/OptionsShell.h"
#include "export/ExportDriver.h"
#include "model/PolyMesh.h"
#include "main_window/MaterialChoice.h"

namespace {

struct Asked {
  std::string text, caption;
  std::vector<std::string> entries;
  int32_t preselected = -99;
};

// Queued answers: the button, and the list entry chosen before it.
struct Answer {
  int button;
  int32_t entry;
};
std::deque<Answer> Answers;
std::vector<Asked> Dialogs;

int QueuedDialog(const char* text, const char* caption, const std::vector<std::string>&, int, BaseClass* object) {
  Asked a;
  a.text = text ? text : "";
  a.caption = caption ? caption : "";
  Enumerator* list = EnumeratorTable::Get("MTLLIST");
  for (int32_t i = 0; i < list->GetAmount(); ++i) a.entries.push_back(list->GetStr(i));
  auto* choice = dynamic_cast<SelMtl*>(object);
  if (choice) a.preselected = choice->MATERIAL;
  Dialogs.push_back(a);
  if (Answers.empty()) return 2;
  const Answer answer = Answers.front();
  Answers.pop_front();
  if (choice) choice->MATERIAL = answer.entry;
  return answer.button;
}

class MaterialChoice : public ::testing::Test {
 protected:
  decltype(OptionsModalDialog) savedDialog = OptionsModalDialog;
  bool savedSourceUV = UseSourceUV;

  void SetUp() override {
    OptionsModalDialog = &QueuedDialog;
    UseSourceUV = true;
    Answers.clear();
    Dialogs.clear();
    GetPolyMesh().Clear(true);
  }
  void TearDown() override {
    OptionsModalDialog = savedDialog;
    UseSourceUV = savedSourceUV;
    GetPolyMesh().Clear(true);
  }
  // Materials by name; a texture name (and a render-texture size) where `textured` says so.
  static void Materials(const std::vector<std::pair<const char*, bool>>& list) {
    PolyMesh& m = GetPolyMesh();
    for (const auto& [name, textured] : list) {
      auto* mtl = new OneMaterial;
      mtl->Name = name;
      if (textured) {
        mtl->TexName = (std::string(name) + ".tga").c_str();
        mtl->rtSizeX = mtl->rtSizeY = 256;
      }
      m.Materials.Add(mtl);
    }
    m.CurrentMaterial = 0;
  }
  // Leaves `entry` as the remembered choice of one direction, chosen on a model of six textured materials,
  // so that a case does not depend on the calls made before it in the process.
  static void Remember(int32_t entry, bool exporting) {
    GetPolyMesh().Clear(true);
    Materials({{"1", true}, {"2", true}, {"3", true}, {"4", true}, {"5", true}, {"6", true}});
    Answers.push_front({1, entry});
    exporting ? SelectMaterialToExport() : SelectMaterialToImport();
    GetPolyMesh().Clear(true);
    Dialogs.clear();
  }
};

TEST_F(MaterialChoice, ExportOffersEveryTexturedMaterialAndAllOfThem) {
  Remember(5, true);  // past the two materials below, as a first call's -1 is
  Materials({{"Skin", true}, {"Cloth", true}});
  Answers = {{1, 2}, {1, 1}, {1, 0}};
  const int32_t want[] = {kAllMaterials, 1, 0};
  for (int32_t w : want) {
    SCOPED_TRACE(w);
    EXPECT_TRUE(SelectMaterialToExport());
    EXPECT_EQ(GetPolyMesh().CurrentMaterial, w);
  }
  ASSERT_EQ(Dialogs.size(), 3u);
  EXPECT_EQ(Dialogs[0].text, "SEL_MTL_TO_EXPORT");
  EXPECT_EQ(Dialogs[0].caption, "SEL_MTL_HEADER");
  EXPECT_EQ(Dialogs[0].entries, (std::vector<std::string>{"#Skin", "#Cloth", "SAVEALL"}));
  // A remembered entry outside the materials offers the last material; afterwards the last choice.
  EXPECT_EQ(Dialogs[0].preselected, 1);
  EXPECT_EQ(Dialogs[1].preselected, 1);  // "SAVEALL" (2) is past the material count: back to the last one
  EXPECT_EQ(Dialogs[2].preselected, 1);
}

TEST_F(MaterialChoice, ImportOffersTheSameNamesWithoutAllAndStartsAtTheFirstEntry) {
  Remember(4, false);
  Materials({{"Skin", true}, {"Cloth", true}});
  Answers = {{1, 1}, {2, 0}};
  EXPECT_TRUE(SelectMaterialToImport());
  EXPECT_EQ(GetPolyMesh().CurrentMaterial, 1);
  // Cancel: false, and the current material is the first textured one again.
  EXPECT_FALSE(SelectMaterialToImport());
  EXPECT_EQ(GetPolyMesh().CurrentMaterial, 0);
  ASSERT_EQ(Dialogs.size(), 2u);
  EXPECT_EQ(Dialogs[0].text, "SEL_MTL_TO_IMPORT");
  EXPECT_EQ(Dialogs[0].caption, "SEL_MTL_IMPORT_HEADER");
  EXPECT_EQ(Dialogs[0].entries, (std::vector<std::string>{"#Skin", "#Cloth"}));
  EXPECT_EQ(Dialogs[0].preselected, 0);
  EXPECT_EQ(Dialogs[1].preselected, 1);  // the last choice is offered again
}

TEST_F(MaterialChoice, CancelLeavesTheFirstTexturedMaterialCurrent) {
  Materials({{"Plain", false}, {"Skin", true}, {"Cloth", true}});
  GetPolyMesh().CurrentMaterial = 2;
  Answers = {{2, 0}, {0, 0}};  // Cancel, then the application quitting under the dialog
  EXPECT_FALSE(SelectMaterialToExport());
  EXPECT_EQ(GetPolyMesh().CurrentMaterial, 1);
  EXPECT_FALSE(SelectMaterialToExport());
  EXPECT_EQ(GetPolyMesh().CurrentMaterial, 1);
}

TEST_F(MaterialChoice, NothingIsAskedWithFewerThanTwoTexturedMaterialsOrWithoutTheSourceCoordinates) {
  struct Case {
    std::vector<std::pair<const char*, bool>> materials;
    bool sourceUV;
    int32_t want;
  };
  const Case cases[] = {
      {{{"A", false}, {"B", true}, {"C", false}}, true, 1},  // the one textured material
      {{{"A", false}, {"B", false}}, true, 0},               // none: material 0
      {{}, true, 0},
      {{{"A", false}, {"B", true}, {"C", true}}, false, 1},  // coordinates off: the first textured one
  };
  for (const Case& c : cases) {
    GetPolyMesh().Clear(true);
    Materials(c.materials);
    UseSourceUV = c.sourceUV;
    for (bool exporting : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.materials.size() << " " << c.sourceUV << " " << exporting);
      GetPolyMesh().CurrentMaterial = 7;
      EXPECT_TRUE(exporting ? SelectMaterialToExport() : SelectMaterialToImport());
      EXPECT_EQ(GetPolyMesh().CurrentMaterial, c.want);
    }
  }
  EXPECT_TRUE(Dialogs.empty());
}

TEST_F(MaterialChoice, TheOfferedEntryStaysInsideTheListWhenSomeMaterialsHaveNoTexture) {
  // Five materials, two textured: three entries. The default (material count - 1 = 4) would point past
  // them; it is brought to the last entry, and an answer past the list cannot reach past L either.
  Remember(5, true);
  Materials({{"A", false}, {"B", true}, {"C", true}, {"D", false}, {"E", false}});
  Answers = {{1, 2}, {1, 7}};
  EXPECT_TRUE(SelectMaterialToExport());
  EXPECT_EQ(GetPolyMesh().CurrentMaterial, kAllMaterials);
  EXPECT_TRUE(SelectMaterialToExport());
  EXPECT_EQ(GetPolyMesh().CurrentMaterial, kAllMaterials);
  ASSERT_EQ(Dialogs.size(), 2u);
  EXPECT_EQ(Dialogs[0].preselected, 2);
  for (const Asked& a : Dialogs) EXPECT_LT(a.preselected, int32_t(a.entries.size()));
}

TEST_F(MaterialChoice, MaterialsOfOneNameKeepEntriesOfTheirOwn) {
  Materials({{"Body", true}, {"Body", true}});
  Answers = {{1, 1}};
  EXPECT_TRUE(SelectMaterialToExport());
  EXPECT_EQ(GetPolyMesh().CurrentMaterial, 1);
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].entries.size(), 3u);
}

}  // namespace
