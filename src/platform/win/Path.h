// Paths are written the Windows way throughout the system ("Shaders\hud.fx", "UserData\autosave.mvn").
// ResolvePath turns such a path into one the Linux file system takes: backslashes become slashes, a drive
// prefix is dropped, and any component that does not exist as spelled is looked up ignoring letter case,
// one component at a time. Components that exist in no spelling are kept as given, so a path to a file
// about to be created resolves its existing folders and keeps the new name.
#pragma once
#include <string>
#include <string_view>

namespace platform {

std::string ResolvePath(std::string_view path);

// Case-insensitive comparison of two names the way the Windows file system compares them (ASCII letters).
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// Win32 wildcard match of a file name against a pattern with '*' and '?', ignoring case;
// "*.*" matches every name, with or without a dot.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

}  // namespace platform
