// Reading a node stream that the resource manager names: what the reloadable scene nodes (models, animation
// blocks) share. The current directory is the file's folder while the stream is read, so names inside it
// resolve against that folder, and the resource manager's root directory afterwards.
#pragma once
#include <string>

class SNode;

// The root of the stream read from the resource `name` (count 0, no parent). False when the resource
// manager is missing or does not find the name. True with a null root when the file yields no node (empty
// or unreadable). `fullPath` receives the resolved file path.
bool ReadResourceNodeStream(const char* name, SNode** root, std::string* fullPath);
// Changes the current directory to the resource manager's root directory.
void ChangeToResourceRoot();
