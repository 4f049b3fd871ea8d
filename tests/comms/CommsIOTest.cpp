// The codec registry, its folder sources and its load and save messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comms/cFile.h"
#include "comms/cIO.h"
#include "comms/cImage.h"
#include "comms/cMesh.h"
#include "comms/CommsLog.h"
#include "comms/cMessage.h"
#include "support/TestSupport.h"
#include "support/TemporaryFiles.h"

using namespace comms;
namespace fs = std::filesystem;

namespace {

using comms_test::LogMark;
using comms_test::LogSince;


// One face over three positions; Obj indices count from 1. Tests that load this text expect
// exactly three positions in the mesh.
const char* kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// A codec that only reads, and one whose writer fails.
struct ReadOnlyCodec : cMeshCodec {
  cMesh* Decode(cFile*) override { return new cMesh; }
  // Writes text and answers true on purpose: if SaveMesh skipped the CanEncode check, x.rdonly
  // would appear on disk and the save test would fail.
  bool Encode(const cMesh*, cFile* file) override {
    file->WriteText("should never be stored");
    return true;
  }
  bool CanEncode() override { return false; }
};
struct FailingCodec : cMeshCodec {
  cMesh* Decode(cFile*) override { return nullptr; }
  // Writes part of its output before failing, so the save test can tell whether a half-written
  // result ever reaches the target file.
  bool Encode(const cMesh*, cFile* file) override {
    file->WriteText("half");
    return false;
  }
};

}  // namespace

TEST(CommsIO, InitRegistersFoldersAndCodecsInOrder) {
  cIO::Init();
  // An assertion, not an expectation, because folders 0 and 1 are dereferenced below.
  ASSERT_GE(cIO::GetFolderCount(), 2);
  // Folder 0 has an empty path, so a plain name is looked up in the working directory. The load
  // and save tests rely on this when they change into a scratch directory.
  EXPECT_STREQ(static_cast<cFolder*>(cIO::GetFolder(0))->Path.c_str(), "");
  // On Linux this link names the running executable; folder 1 must be the directory that holds it.
  const std::string exe = fs::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(std::string(static_cast<cFolder*>(cIO::GetFolder(1))->Path.c_str()), exe);
  // The built-in mesh codecs come first, in this order.
  std::vector<std::string> builtIn = {"Obj", "Lwo", "Fbx"};
  // Only a lower bound, because other tests in this file add codecs of their own to the same
  // registry.
  ASSERT_GE(cIO::GetMeshCodecCount(), static_cast<int>(builtIn.size()));
  for (size_t i = 0; i < builtIn.size(); ++i) EXPECT_EQ(cIO::GetMeshCodecName(static_cast<int>(i)), builtIn[i]);
  EXPECT_NE(cIO::FindImageCodec("picture.BMP"), nullptr);
  // The extension is what follows the last dot, compared without case: "a.b.Obj" gives "Obj" and
  // finds codec 0.
  for (const char* name : {"model.obj", "model.OBJ", "a.b.Obj"})
    EXPECT_EQ(cIO::FindMeshCodec(name), cIO::GetMeshCodec(0)) << name;
  EXPECT_EQ(cIO::FindMeshCodec("model"), nullptr);
  // The count itself is one past the last valid index and must give null.
  EXPECT_EQ(cIO::GetMeshCodecName(cIO::GetMeshCodecCount()), nullptr);
}

TEST(CommsIO, RegisteringANameTwiceIsRefused) {
  // Static because the registry works with pointers to codecs: one that is accepted must outlive
  // this test, as later tests search the same registry.
  static ReadOnlyCodec other;
  cMeshCodec* obj = cIO::FindMeshCodec("x.obj");
  const size_t mark = LogMark();
  // The built-in codec is registered as "Obj", so this name differs only in case. The refusal
  // leaves the first codec in place and logs nothing.
  EXPECT_FALSE(cIO::AddCodec("obj", &other));
  EXPECT_EQ(cIO::FindMeshCodec("x.obj"), obj);
  EXPECT_EQ(LogSince(mark), "");
  static ReadOnlyCodec fresh;
  EXPECT_TRUE(cIO::AddCodec("Twice", &fresh));
  EXPECT_EQ(LogSince(mark), "cIO::AddCodec(): Added \"Twice\" mesh codec.\r\n");
  EXPECT_FALSE(cIO::AddCodec("TWICE", &other));
}

TEST(CommsIO, LoadMeshMessages) {
  cIO::Init();  // its own log lines come first
  testing_support::ScratchDir dir;
  // Declared after dir and so destroyed before it: the directory change ends before the scratch
  // directory object goes away.
  testing_support::ChangeDir cd(dir.path());
  dir.Write("model.obj", kTriangle);
  dir.Write("upper.OBJ", kTriangle);
  dir.Write("empty.obj", "");
  dir.Write("model.3ds", "3ds bytes");
  dir.Write("sub/inner.obj", kTriangle);
  // Writing a file below it makes "folder.obj" a directory whose name still carries a mesh
  // extension, so the load gets past the extension check and fails on the file type.
  dir.Write("folder.obj/inside.txt", "");
  // 2 GB and one byte, sparse: no disk space is taken.
  dir.Write("huge.obj", "");
  // 0x80000000 is 2147483648, one more than the largest signed 32-bit int, so the size no longer
  // fits an int.
  fs::resize_file(dir / "huge.obj", 0x80000000ull);
  struct Case {
    const char* name;
    bool loads;
    std::string log;
  };
  // The log is compared whole, so an extra or missing line fails a case. "model.3ds" expects two
  // lines because the file is read before its codec is looked up; saving checks the codec first.
  const Case cases[] = {
      {nullptr, false, "cIO::LoadMesh(): File name is NULL.\r\n"},
      {"model", false, "cIO::LoadMesh(): File name \"model\" has no extension.\r\n"},
      {"missing.obj", false, "cIO::LoadMesh(): Can't open file \"missing.obj\". There is no such file.\r\n"},
      {"folder.obj", false, "cIO::LoadMesh(): Can't open file \"folder.obj\". It is not a file.\r\n"},
      {"huge.obj", false,
       "cIO::LoadMesh(): Can't open file \"huge.obj\". It is larger than the reader takes (2 GB).\r\n"},
      {"empty.obj", false, "cIO::LoadMesh(): File \"empty.obj\" is empty.\r\n"},
      {"model.3ds", false,
       "cIO::LoadMesh(): Loaded mesh file \"model.3ds\".\r\ncIO::LoadMesh(): No codec for mesh file "
       "\"model.3ds\".\r\n"},
      {"model.obj", true, "cIO::LoadMesh(): Loaded mesh file \"model.obj\".\r\n"},
      {"upper.OBJ", true, "cIO::LoadMesh(): Loaded mesh file \"upper.OBJ\".\r\n"},
      {"sub\\inner.obj", true, "cIO::LoadMesh(): Loaded mesh file \"sub\\inner.obj\".\r\n"},
      // A leading backslash is dropped: the name is relative to the folder.
      {"\\sub/inner.obj", true, "cIO::LoadMesh(): Loaded mesh file \"\\sub/inner.obj\".\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    // Taken anew for each case, so that LogSince returns only the lines of this one load.
    const size_t mark = LogMark();
    cMesh* m = cIO::LoadMesh(c.name);
    EXPECT_EQ(m != nullptr, c.loads);
    EXPECT_EQ(LogSince(mark), c.log);
    if (m) {
      EXPECT_EQ(m->Positions.count, 3);
    }
    // The caller owns the loaded mesh. For the refused cases the pointer is null, and deleting
    // null does nothing.
    delete m;
  }
}

TEST(CommsIO, FolderPathsAndTheNameTheCodecSees) {
  struct Case {
    const char* folder;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"", "a/b.obj", "a\\b.obj"},
      {"", "\\a.obj", "a.obj"},
      {"dir", "x.obj", "dir\\x.obj"},
      {"dir/", "/x.obj", "dir/x.obj"},
      {"C:\\m", "s/x.obj", "C:\\m\\s\\x.obj"},
      {"", "/abs/x.obj", "/abs/x.obj"},  // an absolute Linux path stays whole
  };
  // MakePath drops one leading separator of the name, turns the slashes inside the name into
  // backslashes and adds a backslash unless the folder already ends in a separator. The folder's
  // own text is kept, so "dir/" with "/x.obj" gives "dir/x.obj".
  for (const Case& c : cases) EXPECT_STREQ(cFolder(c.folder).MakePath(c.name).c_str(), c.path) << c.name;

  testing_support::ScratchDir dir;
  dir.Write("sub/m.obj", "abc");
  cFolder folder(dir.path().c_str());
  cFile* f = folder.Open("sub/m.obj");
  ASSERT_NE(f, nullptr);
  // The file carries the joined path with backslashes, even though it was opened on a system that
  // separates with slashes.
  EXPECT_EQ(std::string(f->name.c_str()), dir.path() + "\\sub\\m.obj");
  EXPECT_EQ(f->Size(), 3);
  // Reading the content in must leave the position at the start, ready for a codec.
  EXPECT_EQ(f->position, 0);
  delete f;
  EXPECT_EQ(folder.Open("sub/none.obj"), nullptr);
}

TEST(CommsIO, SaveFileReplacesTheTargetWholeOrNotAtAll) {
  testing_support::ScratchDir dir;
  dir.Write("keep.obj", "old content");
  // The block is three bytes long, without the terminating zero, and the target path is the file's
  // own name, which SaveFile uses when it gets no other.
  cFile f(cFile::CopyBlock{}, "new", 3, (dir / "keep.obj").c_str());
  EXPECT_TRUE(cIO::SaveFile(&f));
  EXPECT_EQ(dir.Read("keep.obj"), "new");
  // The replacement must not leave a temporary file beside the target.
  EXPECT_TRUE(testing_support::TemporaryFilesIn(dir.path()).empty());
  // A name without a file part, an empty name and a missing folder are refused.
  cFolder folder(dir.path().c_str());
  EXPECT_FALSE(folder.Save(&f, "sub/"));
  // An empty name given explicitly is refused; it does not fall back to the name stored in f.
  EXPECT_FALSE(cIO::SaveFile(&f, ""));
  EXPECT_FALSE(folder.Save(&f, "no/such/folder/x.obj"));
  // An empty file is a valid (empty) save.
  cFile empty("e");
  EXPECT_TRUE(folder.Save(&empty, "empty.obj"));
  EXPECT_EQ(fs::file_size(dir / "empty.obj"), 0u);
}

TEST(CommsIO, SaveMeshMessagesAndRefusals) {
  cIO::Init();
  testing_support::ScratchDir dir;
  testing_support::ChangeDir cd(dir.path());
  static ReadOnlyCodec readOnly;
  static FailingCodec failing;
  // The results are not checked: when the tests repeat in one process, the names are already taken
  // by these same static objects.
  cIO::AddCodec("Rdonly", &readOnly);
  cIO::AddCodec("Fails", &failing);
  dir.Write("kept.fails", "good old file");
  cMesh mesh;
  mesh.Positions.Add(cVec3(1, 2, 3));
  struct Case {
    const char* name;
    bool saved;
    std::string log;
  };
  // The checks run in the order of the cases: null name, extension, codec, ability to write. Only
  // then is anything encoded or stored. A failing encoder adds no line of its own here, while a
  // failing store does.
  const Case cases[] = {
      {nullptr, false, "cIO::SaveMesh(): File name is NULL.\r\n"},
      {"noext", false, "cIO::SaveMesh(): File name \"noext\" has no extension.\r\n"},
      {"x.3ds", false, "cIO::SaveMesh(): No codec for mesh file \"x.3ds\".\r\n"},
      // A codec that only reads would write an empty file and answer true: refused.
      {"x.rdonly", false, "cIO::SaveMesh(): Codec for mesh file \"x.rdonly\" can't write.\r\n"},
      // A writer that fails stores nothing: the file there stays as it was.
      {"kept.fails", false, ""},
      {"nosuchdir/x.obj", false, "cIO::SaveMesh(): Can't write file \"nosuchdir/x.obj\".\r\n"},
      {"X.OBJ", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    const size_t mark = LogMark();
    EXPECT_EQ(cIO::SaveMesh(&mesh, c.name), c.saved);
    EXPECT_EQ(LogSince(mark), c.log);
  }
  EXPECT_FALSE(fs::exists("x.rdonly"));
  EXPECT_EQ(dir.Read("kept.fails"), "good old file");
  EXPECT_TRUE(fs::exists("X.OBJ"));
  // Saving an Obj mesh also writes a material file beside it, named after the target without its
  // extension.
  EXPECT_TRUE(fs::exists("X.mtl"));
  // Reading formats are offered for saving only when their codec can write.
  cMeshCodec* fbx = cIO::FindMeshCodec("a.fbx");
  ASSERT_NE(fbx, nullptr);
  EXPECT_FALSE(fbx->CanEncode());
  EXPECT_FALSE(cIO::SaveMesh(&mesh, "model.fbx"));
  EXPECT_FALSE(fs::exists("model.fbx"));
}

TEST(CommsIO, LoadImageMessages) {
  cIO::Init();
  testing_support::ScratchDir dir;
  testing_support::ChangeDir cd(dir.path());
  dir.Write("empty.bmp", "");
  dir.Write("pic.tga", "tga");
  struct Case {
    const char* name;
    std::string log;
  };
  // The image messages are matched to the letter as well; most of them end without the full stop
  // that the mesh messages have.
  const Case cases[] = {
      {nullptr, "cIO::LoadImage(): File name is NULL\r\n"},
      {"pic", "cIO::LoadImage(): File name \"pic\" has no extension\r\n"},
      {"none.bmp", "cIO::LoadImage(): Can't open file \"none.bmp\". There is no such file.\r\n"},
      {"empty.bmp", "cIO::LoadImage(): File \"empty.bmp\" is empty\r\n"},
      {"pic.tga",
       "cIO::LoadImage(): Loaded image file \"pic.tga\"\r\ncIO::LoadImage(): No codec for image file \"pic.tga\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    const size_t mark = LogMark();
    EXPECT_EQ(cIO::LoadImage(c.name), nullptr);
    EXPECT_EQ(LogSince(mark), c.log);
  }
}

// Inputs that once broke a reader (kept from fuzzing as tests/data/mesh/crash-*): each is refused cleanly.
TEST(CommsIO, FuzzFindingsAreRefusedCleanly) {
  const fs::path folder = fs::path(MORVANE_TESTS_DIR) / "data/mesh";
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test;
    // other data files in the folder are skipped.
    if (name.rfind("crash-", 0) != 0) continue;
    ++seen;
    SCOPED_TRACE(name);
    const std::string path = entry.path().string();
    if (entry.path().extension() == ".bmp") {
      EXPECT_EQ(cIO::LoadImage(path.c_str()), nullptr);
    } else {
      // No result is expected here, as a damaged mesh may give null or a partial mesh. The test is
      // that loading and deleting it both finish without a crash.
      delete cIO::LoadMesh(path.c_str());
    }
  }
  // Without this, a folder with no matching files would let the test pass having checked nothing.
  EXPECT_GT(seen, 0);
}
