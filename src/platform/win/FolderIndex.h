// The names in a folder, kept between look-ups so that finding a name ignoring letter case, or the
// temporary files of a replaced file, does not read the whole folder each time: a command that writes N
// new files into one folder would otherwise read N entries per file.
//
// A folder's names are read once, by its first look-up, and then follow every change made to the folder
// from then on, by this process or any other: the kernel reports each creation, removal and rename in a
// watched folder (inotify), and each look-up applies the reports that have arrived before it answers.
// Listings are found by the folder itself (device and inode), not by its path: a folder moved elsewhere
// keeps its listing, one put in another's place at the same path is read afresh. A folder whose
// modification time changed with no report is read again (a network file system, whose other clients'
// changes are not reported here), and so is every folder after the kernel's queue of reports overflowed.
// At most kMaxIndexedFolders folders are kept; the least recently asked one is dropped for a new one.
// Without the kernel's reports (no inotify, or its limits reached) each look-up reads the folder.
//
// Folder paths are Linux paths ("." for the current folder). Thread-safe.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr int kMaxIndexedFolders = 64;

// The entry of `folder` whose name equals `name` ignoring ASCII letter case; when several differ only
// in case, the byte-wise smallest. Empty when there is none or the folder cannot be read.
std::string FindNameIgnoringCase(const std::string& folder, const std::string& name);

// The entries of `folder` whose names begin with `prefix`, letter case as given, in byte order.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix);

// For tests: how many times a folder has been read whole so far (listings made); and dropping every
// kept listing.
uint64_t FolderReadsForTests();
void ForgetFolderIndexesForTests();

}  // namespace platform
