// cMeshObj: the mesh codec of Wavefront OBJ text with its companion MTL file.
//
// Reading: "v", "vt", "vn", "f", "g", "usemtl" and "mtllib" lines; every other line is ignored. The text is
// read in large blocks and parsed in place (through cIO::LoadMesh straight from the file, so the whole file
// is never held in memory); numbers are read with the range forms of cStrToFloat and cStrToInt. Positions
// are merged when exactly equal within one group (a "g" line starts a new merge scope); texture
// coordinates and normals are kept as read. Faces keep all their corners in file order. Of the MTL file
// only the diffuse map ("map_Kd") of each used material is taken, as the folder of the OBJ followed by the
// map's path. Indices are checked against what has been read: a bad index, a zero index or a short line
// ends the read with a warning quoting the line.
//
// Writing: the OBJ text into the in-memory file and "<base>.mtl" beside the target path (header lines and
// face lines end in LF, vertex blocks put CR LF before each line, the MTL file uses CR LF).
#pragma once
#include <cstdint>

#include "comms/cIO.h"
#include "comms/cList.h"
#include "comms/cStr.h"

namespace comms {

class cMesh;
class cObjTextSource;

class cMeshObj : public cMeshCodec {
 public:
  cMeshObj() = default;

  cMesh* Decode(cFile* file) override;
  bool Encode(const cMesh* mesh, cFile* file) override;
  bool DecodesReaders() override { return true; }
  cMesh* DecodeReader(cFileReader& in) override;

  // The OBJ text of the file (from its position) into the mesh; false after a warning.
  bool DecodeObj(cFile& file, cMesh& mesh);
  // The next line into Line and its tokens (cut at '#', split at blanks and tabs) into Tokens: -1 at the
  // end of the file, 0 for a line without tokens, 1 otherwise.
  int ReadLine(cFile& file);
  // A face corner "p", "p/t", "p//n", "p/t/n": a field that is absent gives -1, an empty one 0.
  static void ParseCorner(const char* token, int32_t& position, int32_t& texCoord, int32_t& normal);
  // The diffuse map of the material `name` in the library `library` found beside the OBJ file `objPath`:
  // true with the map's path in `out` (a relative map after the OBJ's folder when `prefix` is set; an absolute
  // one as written).
  static bool DecodeMtl(const char* objPath, const char* library, const char* name, cStr& out, bool prefix);
  // The diffuse map of material `name` in MTL text: the rest of the "map_Kd" line (after its one blank, up
  // to the line end, options included) inside the block that "newmtl <name>" opens. The name must match
  // whole and the block ends at the next "newmtl", so a material never takes another one's map; a
  // "map_Kd" with nothing after it names no map.
  static bool FindDiffuseMap(const char* text, int size, const char* name, cStr& value);

  // Bytes the reader asks its source for at a time (tests make it small so that lines cross blocks).
  static int ReadBlock;

  cStr Line;               // the last line read, as read
  cList<cStr> Tokens{32};  // its tokens

 private:
  struct Reader;
  // The text of `name` into the mesh; false after a warning.
  bool Parse(cObjTextSource& source, const char* name, cMesh& mesh);
  // The face line whose corners start at p (moved past them); `left` is the bytes of the text after the line
  // start.
  bool AddFace(Reader& r, cMesh& mesh, const char*& p, const char* line, int material, int node, int64_t left);
  // A "g", "usemtl" or "mtllib" line, from Line and Tokens.
  bool OtherLine(Reader& r, cMesh& mesh, int& material, int& node);
  // Line into Tokens.
  void Tokenize();
};

}  // namespace comms
