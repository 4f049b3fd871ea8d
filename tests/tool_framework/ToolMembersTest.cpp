// The common shape of the tools: members declared with the shared helpers (global binding, panel order,
// mode masks that reach the panel, XML and binary forms), enumerators filled once, the stored-data
// command pair with the shared store index, command buttons pressed in a real panel, and the factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/XmlNode.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextWidget.h"
#include "support/TestSupport.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/StoredToolData.h"
#include "tool_framework/ToolMembers.h"
#include "ui/PropertyPanel.h"
#include "widgets/FileDialog.h"

namespace {

constexpr int kPanelView = 7;
constexpr uint32_t kModeA = 1, kModeB = 2;

bool ShapeFlag = false;
int32_t ShapeChoice = 0;
float ShapeHardness = 1.0f;
int32_t ShapeSteps = 4;

class ShapeTool;
// A command member in the other form: a member function, the member bound to an object of its own that
// knows no owner (the panel must hand the button's command the tool).
_method<ShapeTool> BumpMember;

// A tool of two modes: "Hardness" belongs to mode B, "Steps" to mode A, the rest is always shown.
class ShapeTool : public BasicTool {
  TOOL_CLASS(ShapeTool)
  bool Active = false;
  uint32_t Mode = kModeA;
  std::vector<std::string> Loaded;
  Delimiter Rows;
  int32_t Level = 0;  // an instance member of mode B
  int Bumps = 0;
  void Bump() { ++Bumps; }

  static ShapeTool Instance;
  ShapeTool() { RegisterTool(&Instance, "ShapeTestTool"); }

  bool IsReflected() override { return true; }
  uint32_t GetMemberMask() override { return Mode; }
  bool IsActive() override { return Active; }
  void Activate() override { Active = true; }
  void Deactivate() override { Active = false; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterGlobalMember<_bool>(this, &ShapeFlag, "ShapeFlag");
    RegisterDelimiterRow(this, &Rows, "D");
    RegisterGlobalIndex(this, &ShapeChoice, "ShapeChoice", "SHAPE_TEST_ENUM");
    RegisterGlobalSlider(this, &ShapeHardness, "Hardness", 0.1f, 3.0f, 1.0f, kModeB);
    RegisterGlobalSlider(this, &ShapeSteps, "Steps", 1, 16, 4, kModeA);
    RegisterValueMember<_int>(this, &Level, "Level", nullptr, kModeB);
    RegisterDelimiterRow(this, &Rows, "2");
    RegisterStoreRestoreMembers(this, "STORE_SHAPE", "RESTORE_SHAPE", "ShapeData");
    PendingFlags().Static = 1;
    BaseClass::RegisterMember(new _method<ShapeTool>(&ShapeTool::Bump), &BumpMember, "BUMP", nullptr,
                              GetClassName(), 0, kAllMembers);
  }
  void BuildParamsPanel(BaseWidget*) override {
    FillToolEnumerator("SHAPE_TEST_ENUM", {"SHAPE_ONE", "SHAPE_TWO", "SHAPE_THREE"});
  }
  void GetDataNames(_str& name, _str& extension) override {
    name = "ShapeData";
    extension = "shp";
  }
  void SaveData(const char* path) override { std::fclose(std::fopen(Local(path).c_str(), "wb")); }
  bool LoadData(const char* path) override {
    Loaded.push_back(path);
    return true;
  }
  static std::string Local(const char* path) {
    std::string p = path;
    for (char& c : p)
      if (c == '\\') c = '/';
    return p;
  }
};
ShapeTool ShapeTool::Instance;

std::vector<std::string> ShownNames(ShapeTool& tool) {
  std::vector<std::string> names;
  const int n = tool.GetShownCount(&tool, kPanelView);
  for (int i = 0; i < n; ++i) {
    const char* label = tool.GetShownLabel(i, &tool, "ShapeTool", kPanelView);
    names.push_back(label ? label : "");
  }
  return names;
}

struct DialogAnswer {
  bool confirm = false;
  std::string path;
  std::vector<FileDialogRequest> asked;
} Answer;

bool AnswerDialog(const FileDialogRequest& request, std::string* chosen) {
  Answer.asked.push_back(request);
  if (!Answer.confirm) return false;
  *chosen = Answer.path;
  return true;
}

class ToolMembersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool.RegisterMembers();
    tool.Mode = kModeA;
    Answer = DialogAnswer();
    SetFileDialogBackend(&AnswerDialog);
    PendingRestoreIndex = 0;
  }
  void TearDown() override {
    SetFileDialogBackend(nullptr);
    tool.Deactivate();
    tool.Mode = kModeA;
    tool.Loaded.clear();
    PendingRestoreIndex = 0;
  }
  ShapeTool& tool = ShapeTool::Instance;
};

TEST_F(ToolMembersTest, MembersAreGlobalAndInPanelOrder) {
  tool.RegisterMembers();  // a second declaration adds nothing
  EXPECT_EQ(ShownNames(tool), (std::vector<std::string>{"ShapeFlag", "D", "ShapeChoice", "Steps", "2",
                                                         "STORE_SHAPE", "RESTORE_SHAPE", "", "BUMP"}));
  // Every object of the class shares the settings.
  ShapeTool other;
  EXPECT_EQ(tool.GetShownPtr(0, &tool, kPanelView), &ShapeFlag);
  EXPECT_EQ(other.GetShownPtr(0, &other, kPanelView), &ShapeFlag);
  // The store list is the shared store index showing the store name's enumerator.
  MemberDescriptor* list = tool.GetMemberAt(7);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->AddressIn(&tool), &PendingRestoreIndex);
  EXPECT_EQ(list->Extra, EnumeratorTable::Get("ShapeData"));
  // The slider's range record.
  tool.Mode = kModeB;
  MemberDescriptor* hardness = tool.GetMemberByName("Hardness");
  ASSERT_NE(hardness, nullptr);
  auto* range = static_cast<SliderRange<float>*>(hardness->Extra);
  EXPECT_FLOAT_EQ(range->Lower, 0.1f);
  EXPECT_FLOAT_EQ(range->Upper, 3.0f);
  EXPECT_FLOAT_EQ(range->Middle, 1.0f);
  EXPECT_TRUE(hardness->IsStatic);
}

TEST_F(ToolMembersTest, MaskedMembersLeaveThePanelXmlAndBinaryFormAndReturn) {
  struct Case {
    uint32_t mode;
    const char* present;
    const char* absent;
  };
  for (const Case c : {Case{kModeA, "Steps", "Hardness"}, Case{kModeB, "Hardness", "Steps"},
                       Case{kModeA, "Steps", "Hardness"}}) {
    tool.Mode = c.mode;
    const std::vector<std::string> names = ShownNames(tool);
    EXPECT_NE(std::find(names.begin(), names.end(), c.present), names.end()) << c.mode;
    EXPECT_EQ(std::find(names.begin(), names.end(), c.absent), names.end()) << c.mode;
    EXPECT_NE(std::find(names.begin(), names.end(), "ShapeFlag"), names.end()) << "mask -1 always shown";

    XmlNode node("ShapeTool");
    tool.Save(&node, AsData(&tool), nullptr);
    EXPECT_NE(node.FindSubNode(c.present), nullptr) << c.mode;
    EXPECT_EQ(node.FindSubNode(c.absent), nullptr) << c.mode;
    EXPECT_NE(node.FindSubNode("ShapeFlag"), nullptr);
  }
  // The binary form carries only the shown members: mode B's instance member is written in mode B only.
  tool.Level = 5;
  for (uint32_t mode : {kModeA, kModeB}) {
    tool.Mode = mode;
    MemoryBinStream bin;
    tool.SaveBin(AsData(&tool), nullptr, &bin, nullptr, nullptr);
    ASSERT_GE(bin.Size(), 1);
    EXPECT_EQ(bin.GetData()[0], mode == kModeB ? 1 : 0) << "stored member count in mode " << mode;
  }
  tool.Level = 0;
  tool.Mode = kModeA;
}

TEST_F(ToolMembersTest, OpeningThePanelTwiceKeepsTheEnumeratorTexts) {
  BaseWidget panel;
  tool.BuildParamsPanel(&panel);
  tool.BuildParamsPanel(&panel);
  Enumerator* e = EnumeratorTable::Get("SHAPE_TEST_ENUM");
  ASSERT_EQ(e->GetAmount(), 3);
  EXPECT_STREQ(e->GetStr(0), "SHAPE_ONE");
  EXPECT_EQ(e->GetVal(2), 2);
  // A filled enumerator is left as it is.
  FillToolEnumerator("SHAPE_TEST_ENUM", {"OTHER"});
  EXPECT_EQ(e->GetAmount(), 3);
}

TEST_F(ToolMembersTest, StoreAndRestoreButtonsOfABuiltPanelRunTheToolsCommands) {
  testing_support::ScratchDir root;
  std::filesystem::create_directories(root.path() + "/UserData/StoreData");
  testing_support::ChangeDir cd(root.path());
  FillToolEnumerator("SHAPE_TEST_ENUM", {"SHAPE_ONE", "SHAPE_TWO", "SHAPE_THREE"});
  BaseWidget panel;
  Rct r(0, 0, 300, 0);
  BuildPropertyPanel(&panel, &r, "", &tool, nullptr, 0);
  auto button = [&](const char* text) -> BaseWidget* {
    for (int32_t i = 0; i < panel.SubWidgets.NValues; ++i)
      if (auto* f = dynamic_cast<FrameWidget*>(panel.SubWidgets.Values[i]); f && std::strcmp(f->Text.c_str(), text) == 0) return f;
    return nullptr;
  };
  BaseWidget* store = button("STORE_SHAPE");
  BaseWidget* restore = button("RESTORE_SHAPE");
  ASSERT_NE(store, nullptr);
  ASSERT_NE(restore, nullptr);

  // Cancelled: the dialog was shown in the store folder, nothing stored.
  store->RunCallbacks(514);
  ASSERT_EQ(Answer.asked.size(), 1u);
  EXPECT_EQ(Answer.asked[0].initialDir, "UserData\\StoreData\\ShapeDatas\\");
  EXPECT_TRUE(std::filesystem::is_directory(root.path() + "/UserData/StoreData/ShapeDatas"));
  EXPECT_EQ(EnumeratorTable::Get("ShapeData")->GetAmount(), 0);

  Answer.confirm = true;
  Answer.path = "UserData\\StoreData\\ShapeDatas\\a.shp";
  store->RunCallbacks(514);
  EXPECT_TRUE(std::filesystem::exists(root.path() + "/UserData/StoreData/ShapeDatas/a.shp"));
  Enumerator* files = EnumeratorTable::Get("ShapeData");
  ASSERT_EQ(files->GetAmount(), 2);
  EXPECT_STREQ(files->GetStr(0), "SELECT_FILE");

  restore->RunCallbacks(514);
  EXPECT_EQ(tool.Loaded, std::vector<std::string>{Answer.path});

  // A member-function command whose member object knows no owner runs on the panel's tool.
  BaseWidget* bump = button("BUMP");
  ASSERT_NE(bump, nullptr);
  const int bumps = tool.Bumps;
  bump->RunCallbacks(514);
  EXPECT_EQ(tool.Bumps, bumps + 1);

  // Choosing the entry in the store list loads it once at the next frame and resets the index.
  tool.Loaded.clear();
  tool.Activate();
  PendingRestoreIndex = 1;
  ServiceCurrentTool();
  ServiceCurrentTool();
  EXPECT_EQ(tool.Loaded, std::vector<std::string>{Answer.path});
  EXPECT_EQ(PendingRestoreIndex, 0);
}

TEST_F(ToolMembersTest, CommandsRunOnTheToolOrThroughTheirMemberObject) {
  MemberDescriptor* store = tool.GetMemberByName("RESTORE_SHAPE");
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->Type->IsCommand());
  store->Type->RunCommand(nullptr, nullptr);
  EXPECT_TRUE(Answer.asked.empty()) << "no owner: nothing runs";
  store->Type->RunCommand(&tool, nullptr);
  EXPECT_EQ(Answer.asked.size(), 1u);
  store->Type->RunCommand(AsObject(store->AddressIn(&tool)), nullptr);
  EXPECT_EQ(Answer.asked.size(), 2u);
  StoreToolDataCommand(nullptr);
  RestoreToolDataCommand(nullptr);
  EXPECT_EQ(Answer.asked.size(), 2u);
}

TEST_F(ToolMembersTest, AFactoryObjectIsNotListed) {
  const int32_t count = ToolList.GetAmount();
  std::unique_ptr<BaseClass> made(tool.New());
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetClassName(), "ShapeTool");
  EXPECT_EQ(ToolList.GetAmount(), count);
  int listed = 0;
  for (int32_t i = 0; i < ToolList.GetAmount(); ++i)
    if (std::strcmp(ToolList[i]->Name.c_str(), "ShapeTestTool") == 0) ++listed;
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(FindToolByName("ShapeTestTool"), &tool);
}

}  // namespace
