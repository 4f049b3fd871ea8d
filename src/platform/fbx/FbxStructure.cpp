#include "platform/fbx/FbxStructure.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace platform::fbx {

namespace {

// Object-to-object connections, child to parent, by the objects' ids (or names in older files).
struct Hierarchy {
  std::unordered_map<std::string, std::vector<std::string>> parents;
  void Add(const std::string& type, const std::string& child, const std::string& parent) {
    if (type == "OO" && !child.empty() && !parent.empty()) parents[child].push_back(parent);
  }

  // Whether following parents from some object comes back to an object on the way.
  bool HasLoop() const {
    enum State : char { kNew = 0, kOnPath = 1, kDone = 2 };
    std::unordered_map<std::string, char> state;
    for (const auto& start : parents) {
      if (state[start.first] == kDone) continue;
      struct Frame {
        const std::string* object;
        size_t next;
      };
      std::vector<Frame> path{{&start.first, 0}};
      state[start.first] = kOnPath;
      while (!path.empty()) {
        Frame& f = path.back();
        auto it = parents.find(*f.object);
        if (it == parents.end() || f.next >= it->second.size()) {
          state[*f.object] = kDone;
          path.pop_back();
          continue;
        }
        const std::string& parent = it->second[f.next++];
        char& s = state[parent];
        if (s == kOnPath) return true;
        if (s == kNew) {
          s = kOnPath;
          path.push_back({&parent, 0});
        }
      }
    }
    return false;
  }
};

// ---- Text form ----

// The comma-separated values of one connection line: quoted strings or bare words.
std::vector<std::string> LineValues(const char* p, const char* end) {
  std::vector<std::string> values;
  while (p < end && *p != '\n' && *p != '\r' && *p != ';') {
    if (*p == ' ' || *p == '\t' || *p == ',') {
      ++p;
      continue;
    }
    std::string v;
    if (*p == '"') {
      ++p;
      while (p < end && *p != '"' && *p != '\n') v += *p++;
      if (p < end && *p == '"') ++p;
    } else {
      while (p < end && *p != ',' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') v += *p++;
    }
    values.push_back(v);
  }
  return values;
}

bool CheckText(const char* data, size_t size, Hierarchy& hierarchy, std::string& error) {
  const char* p = data;
  const char* end = data + size;
  int depth = 0;
  bool lineStart = true;
  while (p < end) {
    const char c = *p;
    if (lineStart && (c == ' ' || c == '\t')) {
      ++p;
      continue;
    }
    if (lineStart) {
      for (const char* key : {"C:", "Connect:"}) {
        const size_t n = std::strlen(key);
        if (size_t(end - p) >= n && std::memcmp(p, key, n) == 0) {
          const std::vector<std::string> v = LineValues(p + n, end);
          if (v.size() >= 3) hierarchy.Add(v[0], v[1], v[2]);
        }
      }
    }
    lineStart = false;
    if (c == '\n') {
      lineStart = true;
    } else if (c == ';') {
      while (p < end && *p != '\n') ++p;
      continue;
    } else if (c == '"') {
      ++p;
      while (p < end && *p != '"' && *p != '\n') ++p;
    } else if (c == '{') {
      if (++depth > kMaxBlockDepth) {
        error = "the file nests its blocks too deeply";
        return false;
      }
    } else if (c == '}') {
      --depth;
    }
    ++p;
  }
  return true;
}

// ---- Binary form ----

uint64_t ReadLE(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The properties of a "C" record: a string type and two ids (numbers, or names in older files).
void ReadConnection(const unsigned char* p, const unsigned char* end, uint64_t count, Hierarchy& hierarchy) {
  std::vector<std::string> values;
  for (uint64_t i = 0; i < count && p < end && values.size() < 3; ++i) {
    const char type = char(*p++);
    auto need = [&](size_t n) { return size_t(end - p) >= n; };
    switch (type) {
      case 'S':
      case 'R': {
        if (!need(4)) return;
        const uint64_t n = ReadLE(p, 4);
        p += 4;
        if (!need(n)) return;
        values.emplace_back(reinterpret_cast<const char*>(p), size_t(n));
        p += n;
        break;
      }
      case 'L':
        if (!need(8)) return;
        values.push_back(std::to_string(int64_t(ReadLE(p, 8))));
        p += 8;
        break;
      case 'I':
        if (!need(4)) return;
        values.push_back(std::to_string(int32_t(ReadLE(p, 4))));
        p += 4;
        break;
      default:
        return;  // not a connection as the parser reads them
    }
  }
  if (values.size() == 3) hierarchy.Add(values[0], values[1], values[2]);
}

bool CheckBinary(const unsigned char* d, size_t n, Hierarchy& hierarchy, std::string& error) {
  if (n < 27) return true;  // the parser reports the short file
  const uint64_t version = ReadLE(d + 23, 4);
  const int w = version >= 7500 ? 8 : 4;
  const size_t header = size_t(3 * w + 1);
  struct Level {
    uint64_t end;
    bool connections;
  };
  std::vector<Level> stack{{n, false}};
  uint64_t pos = 27;
  while (!stack.empty()) {
    const Level level = stack.back();
    if (pos + header > level.end) {
      // A list without its closing record: the rest of the parent is what the parser would look at.
      stack.pop_back();
      pos = level.end;
      if (stack.empty()) break;
      continue;
    }
    const unsigned char* r = d + pos;
    const uint64_t recordEnd = ReadLE(r, w);
    const uint64_t count = ReadLE(r + w, w);
    const uint64_t propertyBytes = ReadLE(r + 2 * w, w);
    const unsigned nameLength = r[3 * w];
    if (recordEnd == 0) {  // closes the list
      stack.pop_back();
      if (stack.empty()) break;
      pos = level.end;
      continue;
    }
    const uint64_t nameStart = pos + header;
    const uint64_t propertyStart = nameStart + nameLength;
    if (recordEnd <= pos || recordEnd > level.end || propertyStart > recordEnd ||
        propertyBytes > recordEnd - propertyStart)
      return true;  // malformed: the parser stops here with its own message
    const std::string name(reinterpret_cast<const char*>(d + nameStart), nameLength);
    const uint64_t propertyEnd = propertyStart + propertyBytes;
    if (level.connections && name == "C") ReadConnection(d + propertyStart, d + propertyEnd, count, hierarchy);
    if (propertyEnd < recordEnd) {
      if (int(stack.size()) > kMaxBlockDepth) {
        error = "the file nests its records too deeply";
        return false;
      }
      stack.push_back({recordEnd, stack.size() == 1 && name == "Connections"});
      pos = propertyEnd;
      // When this nested list ends, the walk goes on after the record.
      continue;
    }
    pos = recordEnd;
  }
  return true;
}

}  // namespace

bool HoldsFbxFormat(const char* data, size_t size, int format) {
  static const char kSignature[] = "Kaydara FBX Binary  ";  // followed by 0x00 0x1A 0x00
  const bool binary = size >= sizeof kSignature + 2 && std::memcmp(data, kSignature, sizeof kSignature) == 0;
  if (format == 0) return binary;
  if (format != 1 || binary) return false;
  // The text form opens with comments and the header block; the header is looked for near the start.
  const std::string head(data, size < 4096 ? size : 4096);
  return head.find("FBXHeaderExtension") != std::string::npos || head.rfind("; FBX", 0) == 0;
}

bool CheckFbxStructure(const char* data, size_t size, bool binary, std::string& error) {
  Hierarchy hierarchy;
  const bool ok = binary ? CheckBinary(reinterpret_cast<const unsigned char*>(data), size, hierarchy, error)
                         : CheckText(data, size, hierarchy, error);
  if (!ok) return false;
  if (hierarchy.HasLoop()) {
    error = "the file's object connections form a loop";
    return false;
  }
  return true;
}

}  // namespace platform::fbx
