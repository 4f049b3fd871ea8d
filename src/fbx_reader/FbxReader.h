// The FBX reader process's side: the parse on the parsing library, and the reader's main. Linked only into
// the reader executable (and the fuzz target that exercises this code in one process); the program itself
// never parses FBX.
#pragma once
#include <cstddef>
#include <string>

class KFbxNode;
class KFbxSdkManager;

namespace platform::fbx {

// Parses FBX bytes of the format (0 binary, 1 text) into the manager: the root node of the scene, or null with
// the reason. The bytes are checked for the format and for structures that would run the parser out of stack
// before the parser sees them.
KFbxNode* ParseFbx(const char* data, size_t size, int format, KFbxSdkManager& manager, std::string& error);

// All the reader does with one file: read it, parse it and give the reply (FbxReply.h), a refusal included.
std::string ReadFileToReply(const std::string& path, int format);

// The reader's main (command line in FbxHelper.h): sets its limits on itself, writes the reply of the file to
// its standard output; 0 when the reply is written, 2 for a wrong command line, 1 when the reply cannot be
// written.
int RunReader(int argc, char** argv);

}  // namespace platform::fbx
