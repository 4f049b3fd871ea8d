// cMeshLwo: the mesh codec of LightWave object files of the LWO2 kind ("Lwo" in the codec registry).
//
// Reading (cMeshLwoRead.cpp): every layer goes into the one mesh, its points appended to Positions (z negated:
// the file's left-handed space becomes the mesh's) and its polygons carrying the layer's index as their node,
// corners in the opposite order to the file. "TXUV" maps of dimension 2 give texture coordinates (per point,
// and per polygon corner for the map read last); other vertex maps of up to 4 values go to VertexMaps and
// VertexMapValues. Surfaces become materials with their shading values, colour and specular image maps and,
// verbatim, their node graph ("NODS" chunk). A trace of the file's structure goes to the log (Info level).
// Files that are not LWO2 are refused with a message (older "LWOB" files with a message box); a damaged file
// (a chunk past the end of the data, a field past its chunk, an index outside its table) is refused with a
// warning naming the chunk, and nothing of it is kept.
//
// Writing (cMeshLwoWrite.cpp): each node becomes a layer with the points of the polygons that use them, each
// material a surface whose colour and specular maps become image blocks and whose normal map (texture slot 3)
// feeds the surface's "Normal" input in its node graph. Values the format cannot hold (a polygon of more than
// 1023 corners, an index above 0xFFFFFF, a sub-chunk above 65535 bytes, more than 65536 layers or materials)
// and indexes outside the mesh's lists refuse the whole file with a warning.
#pragma once
#include <cstdint>

#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "comms/cStr.h"

namespace comms {

class cFile;

// One "LAYR" chunk as the reader keeps it.
struct LwoLayer {
  int32_t Number = 0;      // the file's layer number
  int32_t FirstPoint = 0;  // index in Positions of the layer's first point
  cStr Name;
};

class cMeshLwo : public cMeshCodec {
 public:
  // A new mesh, or null after a message when the data is not a readable LWO2 file.
  cMesh* Decode(cFile* file) override;
  // The whole LWO2 file at the file's position; false after a warning when the mesh does not fit the format.
  bool Encode(const cMesh* mesh, cFile* file) override;
};

// Whether the path opens for reading.
bool LwoFileExists(const char* path);
// Exchanges two records of the polygon stream.
void LwoSwapCorners(cPolyRecord& a, cPolyRecord& b);
// The ordinal string of a texture block for clip index `clip` among n blocks: one byte and its terminator.
void LwoOrdinal(int n, int clip, cFile& out);

// The text of the message box that refuses an "LWOB" file.
extern const char* const kLwoOldFormatText;

}  // namespace comms
