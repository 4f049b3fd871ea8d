// The commands of the pen, strip and material panels over their item folders (tool_framework/ItemFolders.h): open,
// create, rename and delete a sub-folder, move an item into another one, and for image pens the PSD
// exchange (save as PSD, read from a PSD, edit in the external image editor). The commands are
// PenInterface callbacks (ui/MainWindowShared.h); kind 0 is the pens, 1 the strips, 2 the materials.
//
// Folder names typed by the user become one path component under the folder's root: names that are
// empty, longer than kMaxFolderNameLength, "." or "..", or that hold a path separator or a control
// character are refused with a message, and nothing is created or renamed.
//
// User-interface thread only.
#pragma once
#include <cstdint>

class ItemsFolder;

constexpr int kItemKindCount = 3;
constexpr int kMaxFolderNameLength = 64;

// The content signature of each kind's panel: the panel rebuilds its cells in its draw callback whenever
// the signature of what it shows differs from this one, then stores it. -1 matches nothing.
extern int32_t ItemPanelSignature[kItemKindCount];

// The folder object of a kind; null outside 0..2.
ItemsFolder* ItemsFolderOfKind(int kind);
// A typed name may become a sub-folder name (see above).
bool IsAcceptableFolderName(const char* name);
