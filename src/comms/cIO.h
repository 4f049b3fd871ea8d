// cIO: the comms runtime's single entry point for reading and writing mesh and image files.
//
// Three ordered registries: folder sources (cFileSystem: a file name to the bytes of a whole file and back),
// image codecs (cImageCodec) and mesh codecs (cMeshCodec), each codec under the extension it handles. A load
// reads the whole file through the first folder source that opens it into an in-memory cFile and hands it
// to the codec whose name equals the file's extension, ignoring letter case; a save lets the codec write
// into an in-memory cFile and stores it through the first folder source that succeeds.
//
// Failures are comms warnings whose text begins with the operation's name; the call then returns null or
// false. Main thread only.
#pragma once
#include <cstdint>

#include "comms/cFile.h"
#include "comms/cList.h"
#include "comms/cStr.h"

namespace comms {

class cImage;
class cMesh;

// A file read from its start in blocks, for a codec that parses as it reads instead of taking a copy of
// the whole file in memory.
class cFileReader {
 public:
  virtual ~cFileReader() = default;
  // Up to n bytes at the read position, which moves past them; 0 at the end or when reading fails.
  virtual int Read(void* destination, int n) = 0;

  cStr name;         // the full path, as Open names its cFile
  int64_t size = 0;  // the file's size when it was opened
};

// A folder source.
class cFileSystem {
 public:
  virtual ~cFileSystem() = default;
  // A new cFile holding the whole file (named by its full path), or null.
  virtual cFile* Open(const char* name) = 0;
  // A new reader of the file, or null when the file cannot be opened or the source has no readers.
  virtual cFileReader* OpenReader(const char* /*name*/) { return nullptr; }
  // Stores every byte of the file under the name; false when it cannot.
  virtual bool Save(const cFile* file, const char* name) = 0;
};

// Files below one folder. The empty folder uses names unchanged (absolute, or relative to the current
// directory). Paths are built with '\' (file access resolves either separator and letter case).
class cFolder : public cFileSystem {
 public:
  explicit cFolder(const char* path) : Path(path) {}
  // The folder followed by the name: one '\' between them unless the folder is empty or ends in a
  // separator, one leading separator of the name dropped, every '/' turned into '\'.
  cStr MakePath(const char* name) const;
  cFile* Open(const char* name) override;
  cFileReader* OpenReader(const char* name) override;
  // The file is written to a temporary file beside the target and renamed over it, so a failed write
  // never leaves a half-written target.
  bool Save(const cFile* file, const char* name) override;

  cStr Path;
};

class cImageCodec {
 public:
  virtual ~cImageCodec() = default;
  // A new image, or null.
  virtual cImage* Decode(cFile* file) = 0;
};

class cMeshCodec {
 public:
  virtual ~cMeshCodec() = default;
  // A new mesh (the caller owns it), or null after the codec's own messages.
  virtual cMesh* Decode(cFile* file) = 0;
  // Writes the mesh into the file; false when it cannot (the codec reports why).
  virtual bool Encode(const cMesh* mesh, cFile* file) = 0;
  virtual bool CanEncode() { return true; }
  virtual bool CanDecode() { return true; }
  // A codec that parses as it reads says so; cIO::LoadMesh then hands it a reader of the file instead of
  // the whole file in memory.
  virtual bool DecodesReaders() { return false; }
  // A new mesh from a reader at the file's start, or null after the codec's own messages.
  virtual cMesh* DecodeReader(cFileReader& /*in*/) { return nullptr; }
};

// 24- and 32-bit uncompressed BMP files into Rgb8 or Rgba8 images of one level, top row first.
class cImageBmp : public cImageCodec {
 public:
  cImage* Decode(cFile* file) override;
};

class cIO {
 public:
  // A registered codec: exactly one of the two pointers is set, by registry.
  struct Entry {
    cStr Name;
    cImageCodec* Image = nullptr;
    cMeshCodec* Mesh = nullptr;
  };

  // Fills the registries once: the empty folder, the executable's folder; "Bmp"; "Obj", "Lwo", "Fbx".
  static void Init();
  static void AddFolder(const char* path);
  // False, storing nothing, when a codec of that name (ignoring case) is registered already.
  static bool AddCodec(const char* name, cImageCodec* codec);
  static bool AddCodec(const char* name, cMeshCodec* codec);

  // The whole file from the first folder source that opens it, or null.
  static cFile* OpenFile(const char* name);
  // Stores the file under the name (the file's own name when null) through the first folder source
  // that succeeds.
  static bool SaveFile(const cFile* file, const char* name = nullptr);

  static cImage* LoadImage(const char* name);
  static cMesh* LoadMesh(const char* name);
  // Refused (false, with a warning) when the codec of the extension cannot encode.
  static bool SaveMesh(const cMesh* mesh, const char* name);

  // The codec registered for a file name's extension, or null.
  static cMeshCodec* FindMeshCodec(const char* fileName);
  static cImageCodec* FindImageCodec(const char* fileName);

  // What the open and save dialogs enumerate.
  static int GetMeshCodecCount();
  static const char* GetMeshCodecName(int i);
  static cMeshCodec* GetMeshCodec(int i);

  static int GetFolderCount();
  static cFileSystem* GetFolder(int i);
};

}  // namespace comms
