/*
 * Turns directory searches into a sorted list of path texts. Both scans put the folder text in
 * front of each accepted name, append the result, close the search and sort last. The recursive
 * scan fills a temporary list per subfolder and copies its texts into the caller's list.
 */
#include "app_services/FolderScan.h"

#include <strings.h>

#include <cstdlib>
#include <string>

#include "platform/win/File.h"

namespace {

// Also drops "." and "..", without which the recursion would never end.
bool Listed(const char* name) { return name[0] != '%' && name[0] != '.'; }

// The array holds pointers, so qsort passes pointers to pointers.
int CompareEntries(const void* a, const void* b) {
  return CompareFileNames(*static_cast<_str* const*>(a), *static_cast<_str* const*>(b));
}

void SortList(ClassArray<_str>* list) {
  if (list->NValues > 1) std::qsort(list->Values, size_t(list->NValues), sizeof(_str*), &CompareEntries);
}

void Append(ClassArray<_str>* list, const std::string& text) {
  _str* entry = new _str(text.c_str());
  entry->SetParent(list);
  list->Add(entry);
}

}  // namespace

int CompareFileNames(const _str* a, const _str* b) { return ::strcasecmp(a->c_str(), b->c_str()); }

void ScanFolder(const char* folder, const char* mask, ClassArray<_str>* list, bool recurse) {
  if (!folder || !mask || !list) return;
  WIN32_FIND_DATAA found;
  HANDLE h = platform::FindFirstFile((std::string(folder) + mask).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (Listed(found.cFileName)) Append(list, std::string(folder) + found.cFileName);
  } while (platform::FindNextFile(h, &found));
  platform::FindClose(h);
  if (recurse) {
    // The mask may not match directory names, so a second search over all names looks for them.
    HANDLE d = platform::FindFirstFile((std::string(folder) + "*.*").c_str(), &found);
    if (d != INVALID_HANDLE_VALUE) {
      do {
        // Here continue still evaluates the loop condition, so a skipped entry advances the
        // search.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !Listed(found.cFileName)) continue;
        ClassArray<_str> sub;
        // The mask is joined on directly, hence the added backslash: "Data\" and "sub" give
        // "Data\sub\".
        ScanFolder((std::string(folder) + found.cFileName + "\\").c_str(), mask, &sub, true);
        for (int32_t i = 0; i < sub.NValues; ++i) Append(list, sub.Values[i]->c_str());
      } while (platform::FindNextFile(d, &found));
      platform::FindClose(d);
    }
  }
  SortList(list);
}

void ScanSubfolders(const char* folder, ClassArray<_str>* list) {
  if (!folder || !list) return;
  WIN32_FIND_DATAA found;
  HANDLE h = platform::FindFirstFile((std::string(folder) + "*.*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && Listed(found.cFileName))
      Append(list, std::string(folder) + found.cFileName);
  } while (platform::FindNextFile(h, &found));
  platform::FindClose(h);
  SortList(list);
}
