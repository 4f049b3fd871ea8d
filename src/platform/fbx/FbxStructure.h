// A structural check of an FBX file before the parsing library sees it. The library recurses along nested
// blocks and along the object hierarchy of the connections, so a file whose blocks nest deeper than any real file
// does, or whose object-to-object connections form a loop, would run it out of stack. Both forms are walked
// without recursion:
//   text    blocks are "{" ... "}" outside quoted strings and ";" comments; connections are the lines
//           `C: "OO",child,parent` (7.x) and `Connect: "OO", "child", "parent"` (6.x);
//   binary  "Kaydara FBX Binary  " 0x00 0x1A 0x00, u32 version, then records: end offset, property count and
//           property bytes (u64 each from version 7500 on, else u32), u8 name length, name, properties, nested
//           records closed by an all-zero record; connections are the "C" records of "Connections" with a
//           string type and two ids.
#pragma once
#include <cstddef>
#include <string>

namespace platform::fbx {

constexpr int kMaxBlockDepth = 64;

// True when the bytes open the way files of the format do (0 binary: the binary signature; 1 text: no binary
// signature, and a "; FBX" comment first or the header block near the start).
bool HoldsFbxFormat(const char* data, size_t size, int format);

// True when the bytes hold nothing that would send the parser into unbounded recursion; otherwise false with
// the reason.
bool CheckFbxStructure(const char* data, size_t size, bool binary, std::string& error);

}  // namespace platform::fbx
