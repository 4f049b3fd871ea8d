// Import and deletion of image pens and strips from the pen and strip panels.
//
// Import: the user picks a file in an open dialog (folder remembered under "PENSHAPEDIR"); by its extension,
// letters in any case:
//   .obj, .lwo   the pen-from-object dialog; on acceptance a new pen file in the folder on view
//   .abr         its tips converted to numbered images, each one a new pen
//   other        the image copied into the folder on view and made a new pen
// Every new pen is an image pen (a StripPen for the strips) drawn by spots, appended to its list; a pen whose
// image does not load is dropped. The current pen does not change.
//
// Names: nothing existing is overwritten. A copied image or a converted tip whose name (or the name of the
// pen file it becomes, or its parameter file) is taken gets the first free "<stem>_<n>" instead; a copy
// that fails is reported and loads nothing.
//
// Group deletion removes the tips of one converted ABR set: the pens of an "AbrBrushes\" folder named
// "<stem>_<three digits>" with the same stem as the chosen pen, whatever their pen-file extension.
//
// User-interface thread only.
#pragma once
#include <string>

// Kind 0: the pen list; 1: the strip list.
void ImportItemFiles(int kind);
// The same for an already chosen file (what the dialog answered); the number of pens added.
int ImportItemFile(int kind, const char* chosenPath);
// Deletes entry `index` of the kind's list with its files after the user agreed (`ask`); the current
// entry stays at its index, clamped to the list, and its image is loaded. Entry 0 of the strips (no strip)
// and indices outside the list are kept. True when it was deleted.
bool DeleteListItem(int kind, int index, bool ask);
// Deletes the ABR set of entry `index` (see above) after one question.
void DeleteListItemGroup(int kind, int index);

// A path "<folder><stem><ext>" that names no file, nor a ".mclp" or ".xml" of the same stem: the stem as it
// is, else "<stem>_1", "<stem>_2" ...
std::string UnusedItemPath(const std::string& folder, const std::string& stem, const std::string& ext);
// "<stem>_<three digits>" of a set member: true with the stem out when the file name has that form.
bool AbrSetStem(const std::string& fileName, std::string* stem);
