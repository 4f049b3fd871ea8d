// Listing of the application's data folders into reflected lists of paths.
//
// An entry is the folder text exactly as the caller passed it followed by the found name, so entries are
// relative to the same base as the folder (folder constants end with a backslash: "Languages\"). Names that
// begin with '%' or '.' are never listed. Lists are sorted without regard to letter case.
#pragma once
#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ValueTypes.h"

// Sort order of list entries: case-insensitive comparison of their texts; negative, zero or positive.
int CompareFileNames(const _str* a, const _str* b);
// Appends the entries of the folder that match the mask (files and folders alike) and sorts the whole
// list. A search that finds nothing leaves the list as it was, unsorted. With recurse set, the subfolders
// are scanned the same way and their entries appended ("Folder\sub\name").
void ScanFolder(const char* folder, const char* mask, ClassArray<_str>* list, bool recurse);
// Appends the subfolders of the folder ("Folder\name", no trailing backslash) and sorts the whole list.
void ScanSubfolders(const char* folder, ClassArray<_str>* list);
