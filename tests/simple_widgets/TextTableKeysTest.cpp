// The shipped English text table against the keys the sources ask it for. The keys are collected from the
// sources the way the interface forms them:
//   - the literal key of every GetLocalText and SetHint call;
//   - every literal in the shape of a text key (capital words joined by '_', "FILLB_ASK") in the folders of
//     the interface, except the names of enumerators, windows and remembered folders, which are no texts;
//   - "<item>_HINT" for every item of an enumerator table the code fills (the property panels' combo
//     boxes hint each item with it);
//   - "<member>_HINT" for every reflected member whose label has a text (the property panels hint each
//     labelled row with it).
// Every such key needs an English text, and no entry of the table merges two entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;

const fs::path kSource = MORVANE_SOURCE_DIR;

// Folders whose literals are no interface texts: the platform, engine and exchange layers.
bool OutsideTheInterface(const fs::path& file) {
  const std::string rel = fs::relative(file, kSource / "src").generic_string();
  for (const char* folder : {"platform/", "fbx_reader/", "engine_base/", "engine/", "engine_root/", "render_dx9/",
                             "comms/", "math/", "ClassEngine/", "world/", "scene/", "hud/", "uv_lscm/"})
    if (rel.rfind(folder, 0) == 0) return true;
  return false;
}

// Key-shaped literals that name no text: environment variables, a remembered folder's name kept in a
// constant, and the names the colour picker finds its rows by.
const std::set<std::string> kNoTexts = {"SDL_VIDEODRIVER",    "WAYLAND_DISPLAY",  "SEL_TEXT",
                                        "PICKER_PICTURE_ROW", "PICKER_HSL_GROUP", "PICKER_RGB_GROUP"};

// Capital words joined by '_': the shape of the interface's text keys.
bool KeyShaped(const std::string& s) {
  static const std::regex shape(R"(^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$)");
  return std::regex_match(s, shape);
}

std::string WithoutLineComments(const std::string& text) {
  static const std::regex comment(R"(//[^\n]*)");
  return std::regex_replace(text, comment, "");
}

template <class Add>
void EachMatch(const std::string& text, const std::regex& pattern, Add add) {
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) add((*it)[1].str());
}

struct Table {
  std::map<std::string, std::string> texts;
  int merged = 0;  // entries holding more than one key
};

Table ReadTable(const std::string& xml) {
  Table table;
  static const std::regex item(R"(<TextItem>([\s\S]*?)</TextItem>)");
  static const std::regex id(R"(<ID>([\s\S]*?)</ID>)");
  static const std::regex text(R"(<Text>([\s\S]*?)</Text>)");
  for (std::sregex_iterator it(xml.begin(), xml.end(), item), end; it != end; ++it) {
    const std::string body = (*it)[1].str();
    std::smatch i, t;
    const auto ids = std::distance(std::sregex_iterator(body.begin(), body.end(), id), std::sregex_iterator());
    if (ids != 1) ++table.merged;
    if (std::regex_search(body, i, id) && std::regex_search(body, t, text)) table.texts.emplace(i[1], t[1]);
  }
  return table;
}

// Key -> the source file that asks for it.
std::map<std::string, std::string> KeysTheSourcesUse(const Table& table) {
  static const std::regex lookup(R"(\b(?:GetLocalText|SetHint)\(\s*"([^"]+)\")");
  static const std::regex literal(R"re("([^"\\\n]*)")re");
  static const std::regex enumeratorName(R"re((?:EnumeratorTable::Get\(|FillToolEnumerator\()\s*"([^"]*)")re");
  static const std::regex tableName(R"re(\{\s*"([^"]*)"\s*,\s*\{)re");
  static const std::regex windowName(
      R"re((?:->Name\s*=|CreateSidePanel\(|CreateToolWindow\(|RememberedFolder\()\s*"([^"]*)")re");
  static const std::regex globalIndexName(R"re(RegisterGlobalIndex\([^;]*?,\s*"[^"]*"\s*,\s*"([^"]*)")re");
  static const std::regex enumeratorItems(R"re((?:FillToolEnumerator\(\s*"[^"]*"\s*,|\{\s*"[^"]*"\s*,)\s*\{([^}]*)\})re");
  static const std::regex enumeratorAdd(R"re(->Add\(\s*"([^"]+)")re");
  static const std::regex member(R"re((?:Register\w*Member|\bValue|\bBound)<[^>]*>\([^;]*?"([A-Za-z_:][\w:]*)")re");
  std::map<std::string, std::string> keys;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
    const fs::path& file = entry.path();
    if (!entry.is_regular_file() || (file.extension() != ".cpp" && file.extension() != ".h")) continue;
    if (OutsideTheInterface(file)) continue;
    const std::string name = fs::relative(file, kSource).generic_string();
    const std::string text = WithoutLineComments(ReadWholeFile(file.string()));
    auto need = [&](const std::string& key) { keys.emplace(key, name); };
    auto hintOfKey = [&](const std::string& key) {
      if (KeyShaped(key)) need(key + "_HINT");
    };
    std::set<std::string> notTexts(kNoTexts);
    auto notText = [&](const std::string& key) { notTexts.insert(key); };
    EachMatch(text, enumeratorName, notText);
    EachMatch(text, tableName, notText);
    EachMatch(text, windowName, notText);
    EachMatch(text, globalIndexName, notText);
    EachMatch(text, lookup, need);
    EachMatch(text, literal, [&](const std::string& key) {
      // The program's own environment variables ("MORVANE_...") are names, not texts.
      if (KeyShaped(key) && !notTexts.count(key) && key.rfind("MORVANE_", 0) != 0) need(key);
    });
    EachMatch(text, enumeratorItems, [&](const std::string& items) { EachMatch(items, literal, hintOfKey); });
    EachMatch(text, enumeratorAdd, hintOfKey);
    EachMatch(text, member, [&](const std::string& key) {
      if (table.texts.count(key)) need(key + "_HINT");
    });
  }
  return keys;
}

TEST(TextTableKeys, EveryKeyTheSourcesAskForHasAnEnglishText) {
  const Table table = ReadTable(ReadWholeFile((kSource / "data/text.xml").string()));
  ASSERT_GT(table.texts.size(), 1000u);
  const auto keys = KeysTheSourcesUse(table);
  ASSERT_GT(keys.size(), 500u) << "the scan finds the keys";
  for (const char* known : {"FILLB_ASK", "WHEEL_CHANGE_RADIUS", "ExportBump_HINT", "RESIZING_OBJ", "Ok"})
    EXPECT_TRUE(keys.count(known)) << known << " is found by the scan";
  for (const auto& [key, file] : keys) {
    const auto it = table.texts.find(key);
    if (it == table.texts.end()) {
      ADD_FAILURE() << key << " (asked for in " << file << ") has no entry in data/text.xml";
      continue;
    }
    EXPECT_FALSE(it->second.empty() && !key.empty()) << key << " has an empty text";
    if (KeyShaped(key))
      EXPECT_NE(it->second, key) << key << " has itself as its text (" << file << ")";
  }
}

TEST(TextTableKeys, EachEntryHoldsOneKey) {
  EXPECT_EQ(ReadTable(ReadWholeFile((kSource / "data/text.xml").string())).merged, 0);
}

}  // namespace
