// File questions beyond the Win32-shaped calls of File.h: a whole 64-bit size, why a file cannot be read, a
// private temporary folder, and the error code of a system error number. Paths as in File.h.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win/File.h"

constexpr DWORD ERROR_DISK_FULL = 112;  // also a write past the process's file-size limit

namespace platform {

// The error code that stands for a system error number (errno).
DWORD ErrorFromErrno(int e);

// Size of the open file, whole; UINT64_MAX on failure.
uint64_t GetFileSize64(HANDLE h);

// Why a file cannot be read whole by a reader that takes at most `maxBytes`, found without opening it (so a
// pipe or a device never blocks the caller).
enum class FileReadProblem { None, Missing, NoPermission, NotAFile, TooLarge };
FileReadProblem CheckFileForReading(const char* path, uint64_t maxBytes);
// The problem as a sentence without its full stop ("There is no permission to read it" ...); empty for
// None. `maxBytes` is the reader's limit, named for TooLarge.
std::string DescribeFileReadProblem(FileReadProblem problem, uint64_t maxBytes);

// What a path names, found without following a symbolic link: a link is Other whatever it points to, so a
// folder walk that takes only Files and Folders never leaves the tree it was given.
enum class EntryKind { Missing, File, Folder, Other };
EntryKind GetEntryKind(const char* path);

// Makes a new folder of a unique name "<temporary folder>/<prefix>-XXXXXX" that only this user can enter
// (mode 0700); empty when it could not be made.
std::string MakePrivateTempFolder(const char* prefix);
// The name pattern MakePrivateTempFolder makes its folders from, the six X to be replaced.
std::string PrivateTempFolderPattern(const char* prefix);

}  // namespace platform
