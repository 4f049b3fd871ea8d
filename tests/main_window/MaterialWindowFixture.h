// The painting materials on a fresh "patterns\" folder of the window suite's scratch data root, for the
// materials panel, the material options and the channel frames in the real window: solid-colour TGA
// images, materials made from them, the application's Yes/No question and the file dialog answered from
// queues the case fills.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ClassEngine/XmlNode.h"
#include "app_options/AppOptions.h"
#include "app_shell/ShellServices.h"
#include "main_window/MainWindowShared.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "platform/win/MessageBox.h"
#include "ui/DialogWindowFixture.h"
#include "painting/PaintingServices.h"
#include "main_window/ItemFolderCommands.h"
#include "main_window/MainWindowServices.h"
#include "main_window/MaterialsPanel.h"
#include "main_window/PatternFiles.h"
#include "widgets/FileDialog.h"

class MaterialWindowTest : public DialogWindowTest {
 protected:
  // The questions asked (text keys) and the answers given in turn; an empty queue answers No.
  static inline std::vector<std::string> asked;
  static inline std::deque<bool> answers;
  // The files the open dialog answers in turn (relative to the data root); an empty queue cancels.
  static inline std::deque<std::string> files;

  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    namespace fs = std::filesystem;
    fs::remove_all("patterns");
    fs::create_directories("patterns");
    asked.clear(), answers.clear(), files.clear();
    savedYesNo = ShellServices.MsgBoxYesNo;
    ShellServices.MsgBoxYesNo = [](const char* text, const char*) {
      asked.emplace_back(text);
      if (answers.empty()) return false;
      const bool yes = answers.front();
      answers.pop_front();
      return yes;
    };
    SetFileDialogBackend([](const FileDialogRequest&, std::string* chosen) {
      if (files.empty()) return false;
      *chosen = (std::filesystem::current_path() / files.front()).string();
      files.pop_front();
      return true;
    });
    platform::ClearMessageBoxAnswers();
    for (int c = 0; c < 4; ++c) savedChannels[c] = AppOptions::EnableChannels[c];
    // The program's services: the pen state behind the options, the image dialog and the pattern files.
    InstallPaintingServices();
    InstallMainWindowServices();
    Rescan();
    ItemPanelSignature[2] = -1;
  }
  void TearDown() override {
    DialogWindowTest::TearDown();
    ShellServices.MsgBoxYesNo = savedYesNo;
    SetFileDialogBackend(nullptr);
    for (int i = 0; i < MaterialList.GetAmount(); ++i) delete MaterialList[i];
    MaterialList.Free();
    CurrentMaterial = nullptr;
    CurrentMaterialIndex = 0;
    MaterialsFolder.current = 0;
    MaterialsFolder.folders.DeleteElements();
    ItemPanelSignature[2] = -1;
    for (int c = 0; c < 4; ++c) AppOptions::EnableChannels[c] = savedChannels[c];
  }

  // The folder list scanned again and the root's materials loaded.
  static void Rescan() {
    MaterialsFolder.ScanFolders();
    MaterialsFolder.ScanFiles(0);
  }
  // A w x h TGA of one colour, written under the data root.
  static void SolidTga(const std::string& path, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::string s(18, '\0');
    s[2] = 2;
    s[12] = char(w);
    s[14] = char(h);
    s[16] = 24;
    s[17] = 0x20;
    for (int i = 0; i < w * h; ++i) s += {char(b), char(g), char(r)};
    std::ofstream(path, std::ios::binary) << s;
  }
  // A material appended to MaterialList with these slot images (empty: none) and flags, its preview made.
  static MtlImages* AddMaterial(const char* depth, const char* colour, const char* specular, bool on = true) {
    auto* m = new MtlImages;
    const char* names[4] = {depth, colour, "", specular};
    for (int s = 0; s < 4; ++s) {
      m->imageNames[s] = names[s];
      m->enabled[s] = on && *names[s];
    }
    m->MakePreview();
    MaterialList.Add(m);
    return m;
  }
  // The image names of the folder's file of list entry j ("%04d.xml"); empty when it does not read.
  static std::vector<std::string> NamesInFile(const std::string& file, bool* flags = nullptr) {
    XmlNode xml;
    if (!xml.ReadFromFile(file.c_str())) return {};
    MtlImages m;
    PatternFromXml(m, xml);
    std::vector<std::string> names;
    for (int s = 0; s < 4; ++s) {
      names.emplace_back(m.imageNames[s].c_str());
      if (flags) flags[s] = m.enabled[s];
    }
    return names;
  }
  static std::vector<std::string> XmlFiles(const std::string& folder = "patterns") {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.is_regular_file() && e.path().extension() == ".xml") out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  bool (*savedYesNo)(const char*, const char*) = nullptr;
  uint8_t savedChannels[4] = {};
};
