// Entry point of the FBX reader executable (morvane_fbx), which the program starts to parse each FBX file in a
// process of its own.
#include "fbx_reader/FbxReader.h"

int main(int argc, char** argv) { return platform::fbx::RunReader(argc, argv); }
