// The temporary files of replacements ("<name>.part-XXXXXX") in a folder, by name: what a cut or failed save
// would have left beside its target.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::string> TemporaryFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.find(".part-") != std::string::npos) names.push_back(name);
  }
  return names;
}

}  // namespace testing_support
