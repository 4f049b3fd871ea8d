// Win32-shaped file operations over POSIX, with the semantics the engine relies on. Every path argument is
// a Windows-style path and goes through ResolvePath. Handles are small integers wrapped in HANDLE; the
// invalid value is INVALID_HANDLE_VALUE. Each call sets the thread's last-error value (0 on success).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win/Types.h"

using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

// A file time: 100-nanosecond intervals since 1601-01-01 UTC, as Win32 keeps it.
struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes = 0;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeLow = 0;
  char cFileName[MAX_PATH] = {};
};

namespace platform {

DWORD GetLastError();
void SetLastError(DWORD e);

// Opens an existing file for reading (others may read and write).
HANDLE OpenFileForRead(const char* path);
// Creates or truncates a file for writing; with truncate false, opens (creating when missing) and appends.
HANDLE OpenFileForWrite(const char* path, bool truncate = true);
bool ReadFile(HANDLE h, void* buffer, DWORD bytes, DWORD* read);
bool WriteFile(HANDLE h, const void* data, DWORD bytes, DWORD* written);
// Moves the file pointer; returns the new position, or 0xFFFFFFFF on failure.
DWORD SetFilePointer(HANDLE h, int32_t distance, DWORD method);
// Size of the open file (low 32 bits), 0xFFFFFFFF on failure.
DWORD GetFileSize(HANDLE h);
bool CloseHandle(HANDLE h);

bool DeleteFile(const char* path);
bool MoveFileReplace(const char* from, const char* to);
// Copies a file: its bytes go to a temporary file beside the target, which then replaces the target, so a
// failed copy leaves the target as it was. With failIfExists set an existing target is not touched.
bool CopyFileA(const char* from, const char* to, bool failIfExists);
// Flushes a stdio stream and asks the system to put its bytes on the disk; false when either fails.
bool FlushFileToDisk(std::FILE* file);
bool CreateDirectory(const char* path);
// Removes an empty directory; false (nothing changed) when it still holds anything or is missing.
bool RemoveDirectory(const char* path);
// Renames a file or directory; never replaces an existing target. A change of letter case alone
// ("Rocks" to "rocks") renames the entry to the new spelling.
bool MoveFile(const char* from, const char* to);
DWORD GetFileAttributes(const char* path);
bool SetFileReadOnly(const char* path, bool readOnly);
bool GetFileLastWriteTime(const char* path, FILETIME* t);
int32_t CompareFileTime(const FILETIME& a, const FILETIME& b);

// The current directory, as a Linux path ending without a separator.
std::string GetCurrentDirectory();
bool SetCurrentDirectory(const char* path);
// Free bytes on the volume holding `path`; 0 when it cannot be read.
uint64_t GetDiskFreeBytes(const char* path);

// Folder scan over a pattern such as "C:\dir\*.*" or "Textures\*.dds". The folder part is resolved; a
// missing folder fails with ERROR_PATH_NOT_FOUND (it never scans the current directory instead).
HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATAA* data);
bool FindNextFile(HANDLE h, WIN32_FIND_DATAA* data);
bool FindClose(HANDLE h);

}  // namespace platform
