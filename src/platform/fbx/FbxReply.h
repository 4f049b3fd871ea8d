// The reply of the FBX reader process: the scene it read, as plain data the importer rebuilds in its own
// manager. The reader runs a third-party parser on untrusted bytes, so its reply is untrusted too: the decoder
// checks every count and size against the bytes received before it allocates, every index against what it
// refers to, and that the node tree is a tree.
//
// Layout (little-endian; a string is a u32 length and that many bytes):
//   "FBXREPLY" u32 version (1), u8 status
//   status 1 (refused): string why
//   status 0 (read):
//     u32 materials, each: u8 kind (0 Lambert, 1 Phong), string name
//     u32 textures,  each: string name, string file name
//     u32 nodes, in an order where a parent comes before its children (children in their order), each:
//       i32 parent (-1 for the root, which is the first node and the only one without a parent),
//       string name, 16 f64 global matrix (row by row), u8 has mesh; with a mesh:
//         string name
//         u32 control points, each 4 f64
//         u32 polygons, u32 corners, per polygon u32 size (3 or more, adding up to the corners),
//           per corner i32 control point (existing), i32 texture coordinate (existing, or -1)
//         u32 texture coordinates, each 2 f64
//         u32 layers, each: u8 elements (bit 0 normals, bit 1 materials, bit 2 diffuse textures), then each
//           element given: u8 mapping (0..5), u8 reference (0..2), u32 direct count and the direct items
//           (normals: 4 f64; materials and textures: i32 index into their table, -1 for none),
//           u32 index count and i32 indexes (each -1 or inside the direct items)
#pragma once
#include <cstddef>
#include <string>

class KFbxNode;
class KFbxSdkManager;

namespace platform::fbx {

// The reply for a scene read whole (the root node and everything below it).
std::string EncodeSceneReply(KFbxNode* root);
// The reply for a file the reader refused, with the reason.
std::string EncodeRefusalReply(const std::string& why);

// Rebuilds the scene of a reply in the manager: its root node, or null with the reason (the reader's own for a
// refused file, else what is wrong with the reply). Objects made before a malformed part is found stay in the
// manager, which owns them; nothing else is changed.
KFbxNode* DecodeReply(const char* data, size_t size, KFbxSdkManager& manager, std::string& error);

}  // namespace platform::fbx
