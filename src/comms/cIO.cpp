// The codec registry and the folder sources.
#include "comms/cIO.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "comms/cImage.h"
#include "comms/cMesh.h"
#include "comms/cMeshObj.h"
#include "comms/cMessage.h"
#include "comms/cText.h"
#include "platform/win/File.h"
#include "platform/win/ReplacementFile.h"
#include "platform/win/FileChecks.h"
#include "comms/cMeshFbx.h"
#include "comms/cMeshLwo.h"

namespace comms {

namespace {

// Lives until exit; the folder sources it made go with it (the codecs belong to whoever registered them).
struct Registry {
  ~Registry() {
    for (cFileSystem* f : Folders) delete f;
  }
  cList<cFileSystem*> Folders{32};
  cList<cIO::Entry> ImageCodecs{32};
  cList<cIO::Entry> MeshCodecs{32};
  bool Initialised = false;
};

// Built on the first call, so the registries can be used before main starts, whatever the order of
// static construction.
Registry& Reg() {
  static Registry registry;
  return registry;
}

// The folder of the running program: its full path cut before the last separator; empty when unknown.
cStr ProgramFolder() {
  // The error_code overload reports a failed read of the link through error instead of throwing.
  std::error_code error;
  const std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error) return cStr();
  cStr folder(path.c_str());
  folder.StripFileName();
  return folder;
}

// Linear search ignoring case. Callers rule out a null name first and use the entry at once, since
// it points into the list's storage.
const cIO::Entry* Find(const cList<cIO::Entry>& list, const char* name) {
  for (const cIO::Entry& e : list)
    if (cStrEqualNoCase(e.Name.c_str(), name)) return &e;
  return nullptr;
}

}  // namespace

// ---- Folder sources ----

namespace {

// The in-memory file counts its bytes in a signed 32-bit int: larger files are refused, as are files that are
// not regular files (pipes, devices, folders).
constexpr uint64_t kMaxFileBytes = 0x7FFFFFFF;

// Why no folder source opened the file, as a sentence without its full stop: no such file, no permission
// to read it, not a file, or larger than the reader takes; the first source where the file exists is described.
std::string WhyNotOpened(const cList<cFileSystem*>& sources, const char* name) {
  // Missing is also the answer when no source is a cFolder or the name is null, because the loop
  // then checks nothing.
  platform::FileReadProblem problem = platform::FileReadProblem::Missing;
  for (cFileSystem* fs : sources) {
    auto* folder = dynamic_cast<cFolder*>(fs);
    if (!folder || !name) continue;
    problem = platform::CheckFileForReading(folder->MakePath(name).c_str(), kMaxFileBytes);
    if (problem != platform::FileReadProblem::Missing) break;
  }
  // The file passes the checks, yet Open returned null, for instance because opening it or
  // allocating its memory failed; no more exact reason is known here.
  if (problem == platform::FileReadProblem::None) return "It could not be read";
  return platform::DescribeFileReadProblem(problem, kMaxFileBytes);
}

}  // namespace

cStr cFolder::MakePath(const char* name) const {
  cStr path(Path);
  path.AppendPath(name);
  return path;
}

// Checks the path, opens it, reads the contents into one heap block and hands that block to a new
// cFile, which the caller must delete. An empty file is a success with size 0, which lets the
// loaders tell it from one that cannot be opened.
cFile* cFolder::Open(const char* name) {
  if (!name) return nullptr;
  const cStr path = MakePath(name);
  if (path.IsEmpty()) return nullptr;
  // A pipe or a device is refused before it is opened (opening one may wait for ever).
  if (platform::CheckFileForReading(path.c_str(), kMaxFileBytes) != platform::FileReadProblem::None) return nullptr;
  HANDLE h = platform::OpenFileForRead(path.c_str());
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // The size is taken again from the open handle because the file may have changed since the check
  // by path. The limit also keeps the casts to DWORD and int exact.
  const uint64_t whole = platform::GetFileSize64(h);
  if (whole > kMaxFileBytes) {
    platform::CloseHandle(h);
    return nullptr;
  }
  const DWORD size = DWORD(whole);
  byte* block = nullptr;
  if (size > 0) {
    block = new (std::nothrow) byte[size];
    if (!block) {
      platform::CloseHandle(h);
      return nullptr;
    }
  }
  DWORD total = 0;
  // A read may deliver less than was asked, so the next one continues at block + total. Stopping
  // at got == 0 prevents an endless loop when the file has become shorter than size.
  while (total < size) {
    DWORD got = 0;
    if (!platform::ReadFile(h, block + total, size - total, &got) || got == 0) break;
    total += got;
  }
  platform::CloseHandle(h);
  // With no bytes read, the block is released here and the cFile gets a null block with length 0.
  if (total == 0) {
    delete[] block;
    block = nullptr;
  }
  // The block is handed over, so it must not be deleted here.
  return new cFile(cFile::AdoptBlock{}, block, static_cast<int>(total), path.c_str());
}

namespace {

// Owns the handle from construction on and closes it when the reader is deleted.
class FolderReader : public cFileReader {
 public:
  explicit FolderReader(HANDLE h) : h_(h) {}
  ~FolderReader() override { platform::CloseHandle(h_); }
  // The end of the file and a failed read both give 0, so a codec cannot tell them apart by the
  // result.
  int Read(void* destination, int n) override {
    if (n <= 0 || !destination) return 0;
    DWORD got = 0;
    if (!platform::ReadFile(h_, destination, static_cast<DWORD>(n), &got)) return 0;
    return static_cast<int>(got);
  }

 private:
  HANDLE h_;
};

}  // namespace

// Makes the same checks as Open but leaves the contents unread; the caller deletes the reader,
// which closes the file.
cFileReader* cFolder::OpenReader(const char* name) {
  if (!name) return nullptr;
  const cStr path = MakePath(name);
  if (path.IsEmpty()) return nullptr;
  // Files that Open refuses are refused here too.
  if (platform::CheckFileForReading(path.c_str(), kMaxFileBytes) != platform::FileReadProblem::None) return nullptr;
  HANDLE h = platform::OpenFileForRead(path.c_str());
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  const uint64_t whole = platform::GetFileSize64(h);
  if (whole > kMaxFileBytes) {
    platform::CloseHandle(h);
    return nullptr;
  }
  const DWORD size = DWORD(whole);
  // Up to here a failing path has to close the handle itself; from here on the reader does it.
  FolderReader* reader = new FolderReader(h);
  reader->name = path;
  reader->size = size;
  return reader;
}

bool cFolder::Save(const cFile* file, const char* name) {
  if (!file || !name) return false;
  const cStr path = MakePath(name);
  // A path without a file name, such as one that ends in a separator, is refused before anything
  // is written.
  if (path.GetFileName().IsEmpty()) return false;
  const int count = file->data.count;
  // A negative count would become a huge size_t, so it is passed as 0.
  return platform::ReplaceFileContents(path.c_str(), file->data.items, count > 0 ? size_t(count) : 0);
}

// ---- Registry ----

void cIO::Init() {
  Registry& r = Reg();
  if (r.Initialised) return;
  // Set before the registrations below, because AddFolder and AddCodec call Init themselves and
  // would otherwise recurse without end.
  r.Initialised = true;
  // Sources are tried in the order they were added, so a name is first used as given and then
  // looked up beside the program.
  AddFolder("");
  AddFolder(ProgramFolder().c_str());
  // The built-in codecs live for the whole run.
  static cImageBmp bmp;
  static cMeshObj obj;
  AddCodec("Bmp", &bmp);
  AddCodec("Obj", &obj);
  static cMeshLwo lwo;
  AddCodec("Lwo", &lwo);
  static cMeshFbx fbx;
  AddCodec("Fbx", &fbx);
}

// The registry owns the new folder and deletes it at exit. A null path counts as the empty folder,
// and a folder added twice is simply tried twice.
void cIO::AddFolder(const char* path) {
  Init();
  cFileSystem* folder = new cFolder(path ? path : "");
  Reg().Folders.Add(folder);
  cMessage("cIO::AddFolder(): Added folder source \"%s\"", path ? path : "");
}

// Images and meshes have separate lists, so one name may be registered in both. The codec is kept
// by pointer and has to outlive its use through the registry.
bool cIO::AddCodec(const char* name, cImageCodec* codec) {
  Init();
  if (!name || !codec || Find(Reg().ImageCodecs, name)) return false;
  Entry e;
  e.Name = name;
  e.Image = codec;
  Reg().ImageCodecs.Add(e);
  cMessage("cIO::AddCodec(): Added \"%s\" image codec", name);
  return true;
}

bool cIO::AddCodec(const char* name, cMeshCodec* codec) {
  Init();
  if (!name || !codec || Find(Reg().MeshCodecs, name)) return false;
  Entry e;
  e.Name = name;
  e.Mesh = codec;
  Reg().MeshCodecs.Add(e);
  cMessage("cIO::AddCodec(): Added \"%s\" mesh codec.", name);
  return true;
}

// The extension is compared ignoring case, so ship.OBJ finds the codec registered as "Obj". A name
// without an extension finds none.
cMeshCodec* cIO::FindMeshCodec(const char* fileName) {
  Init();
  if (!fileName) return nullptr;
  const cStr ext = cStr(fileName).GetExtension();
  if (ext.IsEmpty()) return nullptr;
  const Entry* e = Find(Reg().MeshCodecs, ext.c_str());
  return e ? e->Mesh : nullptr;
}

cImageCodec* cIO::FindImageCodec(const char* fileName) {
  Init();
  if (!fileName) return nullptr;
  const cStr ext = cStr(fileName).GetExtension();
  if (ext.IsEmpty()) return nullptr;
  const Entry* e = Find(Reg().ImageCodecs, ext.c_str());
  return e ? e->Image : nullptr;
}

int cIO::GetMeshCodecCount() {
  Init();
  return Reg().MeshCodecs.count;
}

// The text belongs to the registry entry and must not be freed; an index out of range gives null.
const char* cIO::GetMeshCodecName(int i) {
  Init();
  const cList<Entry>& list = Reg().MeshCodecs;
  return i >= 0 && i < list.count ? list.items[i].Name.c_str() : nullptr;
}

cMeshCodec* cIO::GetMeshCodec(int i) {
  Init();
  const cList<Entry>& list = Reg().MeshCodecs;
  return i >= 0 && i < list.count ? list.items[i].Mesh : nullptr;
}

int cIO::GetFolderCount() {
  Init();
  return Reg().Folders.count;
}

// The source stays owned by the registry, so callers must not delete it.
cFileSystem* cIO::GetFolder(int i) {
  Init();
  const cList<cFileSystem*>& list = Reg().Folders;
  return i >= 0 && i < list.count ? list.items[i] : nullptr;
}

// ---- Files ----

cFile* cIO::OpenFile(const char* name) {
  Init();
  if (!name) return nullptr;
  // A file in an earlier source hides one of the same name in a later source. The caller deletes
  // the result.
  for (cFileSystem* fs : Reg().Folders)
    if (cFile* f = fs->Open(name)) return f;
  return nullptr;
}

bool cIO::SaveFile(const cFile* file, const char* name) {
  Init();
  if (!file) return false;
  // A file opened through a cFolder carries its full path as its name, so saving it without a name
  // goes back to that path through the empty folder.
  if (!name) name = file->name.c_str();
  if (!*name) return false;
  for (cFileSystem* fs : Reg().Folders)
    if (fs->Save(file, name)) return true;
  return false;
}

// Opens the file before looking for a codec, so a missing file is reported ahead of an unknown
// extension. Each path after the opening deletes the file, and the image goes to the caller.
cImage* cIO::LoadImage(const char* name) {
  Init();
  if (!name) {
    cWarning("cIO::LoadImage(): File name is NULL");
    return nullptr;
  }
  if (cStr(name).GetExtension().IsEmpty()) {
    cWarning("cIO::LoadImage(): File name \"%s\" has no extension", name);
    return nullptr;
  }
  cFile* file = OpenFile(name);
  if (!file) {
    cWarning("cIO::LoadImage(): Can't open file \"%s\". %s.", name, WhyNotOpened(Reg().Folders, name).c_str());
    return nullptr;
  }
  if (file->Size() == 0) {
    delete file;
    cWarning("cIO::LoadImage(): File \"%s\" is empty", name);
    return nullptr;
  }
  cMessage("cIO::LoadImage(): Loaded image file \"%s\"", name);
  cImageCodec* codec = FindImageCodec(name);
  if (!codec) {
    delete file;
    cWarning("cIO::LoadImage(): No codec for image file \"%s\"", name);
    return nullptr;
  }
  // The file is deleted right after this call, so the image must not keep pointers into its data.
  // A null result is passed on without a further warning.
  cImage* image = codec->Decode(file);
  delete file;
  return image;
}

cMesh* cIO::LoadMesh(const char* name) {
  Init();
  if (!name) {
    cWarning("cIO::LoadMesh(): File name is NULL.");
    return nullptr;
  }
  if (cStr(name).GetExtension().IsEmpty()) {
    cWarning("cIO::LoadMesh(): File name \"%s\" has no extension.", name);
    return nullptr;
  }
  // Looked up before the file is opened because the codec decides between a reader and the whole
  // file; a missing codec is still reported after the file's own problems.
  cMeshCodec* codec = FindMeshCodec(name);
  // A codec that parses as it reads gets the file in blocks from the first source that opens it; other
  // codecs (and sources without readers) get the whole file in memory.
  cFile* file = nullptr;
  cFileReader* reader = nullptr;
  for (cFileSystem* fs : Reg().Folders) {
    // Both ways are tried on one source before the next, which keeps the order of the sources. At
    // most one of reader and file is set after the loop.
    if (codec && codec->DecodesReaders() && (reader = fs->OpenReader(name)) != nullptr) break;
    if ((file = fs->Open(name)) != nullptr) break;
  }
  if (!file && !reader) {
    cWarning("cIO::LoadMesh(): Can't open file \"%s\". %s.", name, WhyNotOpened(Reg().Folders, name).c_str());
    return nullptr;
  }
  if (reader ? reader->size == 0 : file->Size() == 0) {
    delete file;
    delete reader;
    cWarning("cIO::LoadMesh(): File \"%s\" is empty.", name);
    return nullptr;
  }
  cMessage("cIO::LoadMesh(): Loaded mesh file \"%s\".", name);
  if (!codec) {
    // Without a codec the loop never asks for a reader, so the file is all there is to delete.
    delete file;
    cWarning("cIO::LoadMesh(): No codec for mesh file \"%s\".", name);
    return nullptr;
  }
  cMesh* mesh = reader ? codec->DecodeReader(*reader) : codec->Decode(file);
  delete file;
  delete reader;
  return mesh;
}

// Encodes into memory first and touches the disk afterwards, so a failed Encode leaves an existing
// target as it was.
bool cIO::SaveMesh(const cMesh* mesh, const char* name) {
  Init();
  if (!name) {
    cWarning("cIO::SaveMesh(): File name is NULL.");
    return false;
  }
  if (cStr(name).GetExtension().IsEmpty()) {
    cWarning("cIO::SaveMesh(): File name \"%s\" has no extension.", name);
    return false;
  }
  cMeshCodec* codec = FindMeshCodec(name);
  if (!codec) {
    cWarning("cIO::SaveMesh(): No codec for mesh file \"%s\".", name);
    return false;
  }
  // A read-only codec would write an empty file and call it saved.
  if (!codec->CanEncode()) {
    cWarning("cIO::SaveMesh(): Codec for mesh file \"%s\" can't write.", name);
    return false;
  }
  if (!mesh) {
    cWarning("cIO::SaveMesh(): Mesh is NULL.");
    return false;
  }
  cFile file("Untitled");
  // Set before Encode, so the codec sees the target's name instead of the placeholder.
  file.name = name;
  // No warning here, because the codec reports its own reason.
  if (!codec->Encode(mesh, &file)) return false;
  if (!SaveFile(&file, name)) {
    cWarning("cIO::SaveMesh(): Can't write file \"%s\".", name);
    return false;
  }
  return true;
}

}  // namespace comms
