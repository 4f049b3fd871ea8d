// The tree generator mode ("TreesGenerator" as the first word of config.txt, application mode 2): the whole
// per-frame life of the generator. The painting application's frame calls RunTreesGenerator as its first
// step in every mode; it returns at once unless the mode is 2.
//
// First frame: registers the application's and the tree's classes, reads "LastTree.tree.xml" from the data
// root (a missing or damaged file gives the default tree; a damaged one is first copied to
// "LastTree.damaged.xml", since the first frame writes the file anew), builds the interface. Every frame: lays the
// column out along the right edge, follows the tab list, compares the parameters' binary form with the last
// frame's byte for byte, and on a change writes "LastTree.tree.xml" and rebuilds the tree; draws the tree,
// the widgets and the statistics line "Verts:%d Triangles:%d Billboards:%d". The model editor's own keys
// are switched off (S would open its save dialog, L its load dialog), as the painting frame does.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

void RunTreesGenerator();

// The statistics line for the counts.
std::string TreeStatisticsLine(int32_t vertices, int32_t indices, int32_t billboardVertices);
// Counters of the mode loop since start: frames whose parameters changed (a rebuild and a write of
// "LastTree.tree.xml" each).
int32_t TreeParameterChanges();
// Forgets the set-up so that the next call starts as the first (tests).
void ResetTreesGeneratorForTests();
