#include "platform/win/Path.h"

#include <sys/stat.h>

#include <cctype>

#include "platform/win/FolderIndex.h"

namespace platform {

namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*" || pattern == "*") return true;
  // Iterative glob match with backtracking on the last '*'.
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  auto eq = [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || eq(pattern[p], name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  // A trailing ".*" or "*" matches a name that has run out (Windows: "name.*" finds "name").
  while (p < pattern.size() && (pattern[p] == '*' || (pattern[p] == '.' && p + 1 < pattern.size() && pattern[p + 1] == '*')))
    p += pattern[p] == '.' ? 2 : 1;
  return p == pattern.size();
}

std::string ResolvePath(std::string_view path) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  // A drive prefix ("C:") has no meaning here; the rest of the path is taken as it stands.
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p.erase(0, 2);
  if (p.empty() || Exists(p)) return p;

  // Split into components and resolve them one by one.
  std::string out;
  size_t i = 0;
  if (p[0] == '/') {
    out = "/";
    i = 1;
  }
  bool missing = false;  // once a folder is missing in every spelling, the rest is kept as given
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string comp = p.substr(i, j - i);
    if (!comp.empty()) {
      std::string base = out;
      std::string candidate = base + comp;
      if (!missing && comp != "." && comp != ".." && !Exists(candidate)) {
        std::string real = FindNameIgnoringCase(base.empty() ? "." : base, comp);
        if (!real.empty())
          candidate = base + real;
        else
          missing = true;
      }
      out = candidate;
      if (j < p.size()) out += '/';
    } else if (j < p.size() && !out.empty() && out.back() != '/') {
      out += '/';
    }
    i = j + 1;
  }
  return out;
}

}  // namespace platform
