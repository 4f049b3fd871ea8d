// The current tree's meshes: rebuilt whenever the parameters change, drawn every frame, saved as engine
// models (".c2m", through the model cache) and OBJ meshes; and the bodies of the tree set's commands.
//
// Files (folders resolved against the data root, "models" finding "Models"):
//   S pressed            "models\trees\generate\tree%03d.c2m"   (one file per press, 000..999)
//   AutoSaveToC2M        "models\trees\generate\tree_%04d.c2m"  (0000..9999)
//   AutoSaveToObj        "models\trees\generate\obj\tree_%04d.obj" and "..._leafs.obj"; a tree in more
//                        than one mesh adds "..._part%d.obj" and "..._leafs_part%d.obj" for the others
// A name is free when no file of that name exists. Without meshes nothing is written and the user is told.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "TreesGenerator/TreeMeshBuilder.h"

class FileDialog;
class WholeTree;
class OneTreeBranch;

// The tree set the frame draws, stored by the mode loop every frame.
extern WholeTree* TreeSet;
// The folder in which the last tree parameter dialog ended (relative to the data root or absolute).
extern char TreeFileFolder[512];

// The current meshes (empty lists before the first build).
TreeMeshes& CurrentTreeMeshes();
bool HaveTreeMeshes();
// Rebuilds the current meshes from the tree set.
void RebuildTreeMeshes(WholeTree& tree);

// Every frame: rebuilds the meshes from TreeSet unless `unchanged`, draws them, and saves them as the next
// "tree%03d.c2m" once for each press of the S key (also a press and release between two frames).
void DrawTree(bool unchanged);
// New seeds (engine RandomInt) for ShapeSeed, RootCurvatureSeed, BillboardSeed, DividingSeed, ProportionSeed
// and AngleSeed, in this order, then for each sub-level.
void RerollSeeds(OneTreeBranch* level);

// The save of the S key: the meshes into the first free "models\trees\generate\tree%03d.c2m"; the name
// written, or empty when nothing was written.
std::string SaveTreeModelForKey();
// Commands answer with the name written (empty when nothing was).
std::string AutoSaveTreeC2M();
std::string AutoSaveTreeObj();

// The path of a data-root relative name as the file system takes it.
std::string TreeDataPath(const char* relative);

// What the generator tells the user (a failed load, nothing to save); a message box by default, replaced by
// tests.
extern void (*ShowTreeMessage)(const std::string& text);
