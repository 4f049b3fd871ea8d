// The FILE menu's commands driven in-process: every file dialog is answered by a stand-in of the platform's
// dialog that records what it was asked (filters, extension, start folder) and answers from a queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "app_options/RememberedState.h"
#include "app_options/EdgeFill.h"
#include "app_shell/AppClasses.h"
#include "export/ObjExport.h"
#include "main_window/MainWindowShared.h"
#include "model/DocumentFile.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/RecoveryCopies.h"
#include "platform/win/DialogScript.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Path.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/TextWidget.h"
#include "support/TestSupport.h"
#include "ui/FileDialogHelper.h"
#include "main_window/FileCommands.h"
#include "widgets/FileDialog.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;
using Filters = std::vector<std::pair<std::string, std::string>>;

// The platform dialog's stand-in: answers are taken in order; "" (or none left) cancels.
struct QueuedDialog {
  static inline std::vector<std::string> answers;
  static inline std::vector<FileDialogRequest> asked;
  static bool Show(const FileDialogRequest& request, std::string* chosen) {
    asked.push_back(request);
    if (answers.empty()) return false;
    const std::string a = answers.front();
    answers.erase(answers.begin());
    if (a.empty()) return false;
    *chosen = a;
    return true;
  }
};

// Runs a command of the callback target. The call through a member-function pointer is made here, outside
// the fixture: GCC's vptr sanitizer mis-instruments such a call on a member of the (polymorphic) fixture and
// checks, or even calls with, a wrong object.
bool RunCommand(bool (PenInterface::*command)(), PenInterface* target) { return (target->*command)(); }

// A two-quad sheet in OBJ text, with texture coordinates.
const char* kSheetObj =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\n"
    "vt 0 0\nvt 0.5 0\nvt 1 0\nvt 0 1\nvt 0.5 1\nvt 1 1\n"
    "f 1/1 2/2 5/5 4/4\nf 2/2 3/3 6/6 5/5\n";

std::vector<uint8_t> DocumentBytes() {
  MemoryBinStream out;
  std::string error;
  EXPECT_TRUE(GetPolyMesh().WriteDocument(out, &error)) << error;
  return std::vector<uint8_t>(out.GetData(), out.GetData() + out.Size());
}

class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFileDialogBackend(&QueuedDialog::Show);
    QueuedDialog::answers.clear();
    QueuedDialog::asked.clear();
    platform::TakeShownMessageBoxes();
    ImportOptionDefaults() = ImportOptions();
    ImportOptionDefaults().MeshResolution = 0.01f;  // a small grid keeps the model light
    GetPolyMesh().Clear(false);
    CurrentDocPath.clear();
    // Each case starts from saved work: commands that replace unsaved work ask first.
    GetModelHost().SetDocumentModified(false);
  }
  void TearDown() override {
    SetFileDialogBackend(nullptr);
    SetDocumentWriteFaultForTests(-1);
    GetPolyMesh().Clear(false);
    CurrentDocPath.clear();
    platform::ClearMessageBoxAnswers();
    platform::TakeShownMessageBoxes();
  }
  // Imports the sheet through OPENOBJ.
  void ImportSheet() {
    dir.Write("sheet.obj", kSheetObj);
    QueuedDialog::answers = {dir / "sheet.obj"};
    EXPECT_FALSE(pi->OpenObjCommand());
    ASSERT_GT(GetPolyMesh().FaceRecords.GetAmount(), 0);
  }
  std::string LastStart() const { return QueuedDialog::asked.back().initialDir; }

  ScratchDir dir;
  PenInterface* pi = GetPenInterface();
};

// What each command asks: its filters in order, its default extension, and the folder of its key (each key
// is given a folder of its own name first, so a command reading another key's folder shows).
TEST_F(FileCommands, EachDialogHasItsFiltersExtensionAndFolderKey) {
  const Filters tex = {{"tga - files", "*.tga"}, {"png - files", "*.png"}, {"dds - files", "*.dds"}};
  const Filters tang = {{"tga files", "*.tga"}, {"png files", "*.png"}, {"dds files", "*.dds"}};
  const Filters mvn = {{"morvane files", "*.mvn"}};
  const Filters obj = {{"obj files", "*.obj"}};
  const Filters disp = {{"tif - files,16 bit", "*.tif"}, {"tiff - files,32 bit, float", "*.tiff"}};
  struct Case {
    const char* name;
    bool (PenInterface::*command)();
    bool save;
    Filters filters;
    const char* ext;
    const char* key;
  } cases[] = {
      {"OPEN_FILE", &PenInterface::OpenFileCommand, false, mvn, "mvn", "SAVEMESH"},
      {"SAVE_FILE", &PenInterface::SaveFileCommand, true, mvn, "mvn", "SAVEMESH"},
      {"SAVE_FILEFAST", &PenInterface::SaveFileFastCommand, true, mvn, "mvn", "SAVEMESH"},
      {"OPENOBJ", &PenInterface::OpenObjCommand, false, {{"obj,lwo,fbx files", "*.obj;*.lwo;*.fbx"}}, "obj",
       "OPENOBJ"},
      {"LOADTEX", &PenInterface::LoadTextureCommand, false,
       {{"tga,bmp,png,jpg,dds - files", "*.tga;*.bmp;*.png;*.jpg;*.dds"}}, "jpg", "LOADTEX"},
      {"SAVETEX", &PenInterface::SaveTextureCommand, true, tex, "tga", "SAVETEX"},
      {"SAVESPECL", &PenInterface::SaveSpecularCommand, true, tex, "tga", "SAVETEX"},
      {"SAVENM", &PenInterface::SaveNormalMapCommand, true, tex, "tga", "SAVETEX"},
      {"EXPORTOBJECT", &PenInterface::ExportObjectCommand, true, {{"obj files", "*.obj"}, {"lwo files", "*.lwo"}},
       "obj", "SAVEOBJ"},
      {"SAVELOPOLYSRC", &PenInterface::SaveLowPolySourceCommand, true,
       {{"obj files", "*.obj"}, {"lwo files", "*.lwo"}}, "obj", "SAVEOBJ"},
      {"SAVELOPOLYTANG", &PenInterface::SaveLowPolyTangentCommand, true, tang, "tga", "TEXDIR"},
      {"SAVEMIDPOLYTANG", &PenInterface::SaveMidPolyTangentCommand, true, tang, "tga", "TEXDIR"},
      {"SAVEHIPOLYX4", &PenInterface::SaveHiPolyX4Command, true, obj, "obj", "SAVEOBJ"},
      {"SAVEHIPOLYX16", &PenInterface::SaveHiPolyX16Command, true, obj, "obj", "SAVEOBJ"},
      {"SAVEHIPOLYX64", &PenInterface::SaveHiPolyX64Command, true, obj, "obj", "SAVEOBJ"},
      {"colour only", &PenInterface::SaveColorTextureCommand, true, tex, "tga", "SAVETEX"},
      {"low height", &PenInterface::SaveLowPolyHeightCommand, true, {{"tga files", "*.tga"}, {"dds files", "*.dds"}},
       "tga", "TEXDIR"},
      {"mid height", &PenInterface::SaveMidPolyHeightCommand, true, tang, "tga", "TEXDIR"},
      {"mesh file", &PenInterface::SaveMeshFileCommand, true, obj, "obj", "SAVEOBJ"},
      {"SAVE_LAYER_DISP", &PenInterface::SaveLayerDispCommand, true,
       {disp[0], disp[1], {"bmp - files - 8 bit (32-bit export is disabled)", "*.bmp"}}, "tiff", "DISPTEMP"},
      {"SAVE_LAYERS_DISP", &PenInterface::SaveLayersDispCommand, true, {disp[0], disp[1], {"bmp - files", "*.bmp"}},
       "tiff", "DISPTEMP"},
      {"LOAD_LAYER_DISP", &PenInterface::LoadLayerDispCommand, false,
       {{"tiff,tga,bmp,png,jpg,dds - files", "*.tif*;*.tga;*.bmp;*.png;*.jpg;*.dds"}}, "tiff", "DISPTEMP"},
  };
  for (const Case& c : cases) SetRememberedFolder(c.key, (std::string(c.key) + "\\").c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueuedDialog::asked.clear();
    EXPECT_FALSE(RunCommand(c.command, pi)) << "a cancelled command answers false";
    ASSERT_EQ(QueuedDialog::asked.size(), 1u);
    const FileDialogRequest& r = QueuedDialog::asked[0];
    EXPECT_EQ(r.save, c.save);
    EXPECT_EQ(r.filters, c.filters);
    EXPECT_EQ(r.defaultExt, c.ext);
    // Relative folders start under the data root.
    EXPECT_TRUE(r.initialDir.ends_with("/" + std::string(c.key) + "/")) << r.initialDir;
  }
  // Cancelled everywhere: nothing was remembered, no document named, no message.
  EXPECT_TRUE(CurrentDocPath.empty());
  for (const Case& c : cases) {
    char folder[kRememberedFolderSize] = "x";
    GetRememberedFolder(c.key, folder, sizeof folder);
    EXPECT_EQ(folder, std::string(c.key) + "\\");
  }
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

TEST_F(FileCommands, OpenObjImportsTheFileAsTheNewModel) {
  CurrentDocPath = "earlier.mvn";
  ImportSheet();
  EXPECT_EQ(std::string(GetPolyMesh().FileName.c_str()), dir / "sheet.obj");
  EXPECT_TRUE(CurrentDocPath.empty()) << "an imported mesh is a new document";
  // The folder of the import is where the next import starts.
  QueuedDialog::asked.clear();
  pi->OpenObjCommand();
  EXPECT_EQ(fs::path(LastStart()), fs::path(dir.path() + "/"));
}

// A save proposes a name: before the first save the imported model's, with the command's extension; once
// the document has a file, that file's name.
TEST_F(FileCommands, SavesProposeTheDocumentsOrTheModelsName) {
  ImportSheet();
  struct Case {
    bool (PenInterface::*command)();
    const char* proposed;
  } const before[] = {{&PenInterface::SaveFileCommand, "sheet.mvn"},
                      {&PenInterface::ExportObjectCommand, "sheet.obj"},
                      {&PenInterface::SaveHiPolyX4Command, "sheet.obj"}};
  for (const Case& c : before) {
    QueuedDialog::asked.clear();
    RunCommand(c.command, pi);
    ASSERT_EQ(QueuedDialog::asked.size(), 1u) << c.proposed;
    EXPECT_EQ(QueuedDialog::asked[0].initialFile, c.proposed);
  }
  QueuedDialog::answers = {dir / "work.mvn"};
  pi->SaveFileCommand();
  ASSERT_EQ(CurrentDocPath, dir / "work.mvn");
  QueuedDialog::asked.clear();
  pi->SaveFileCommand();
  ASSERT_EQ(QueuedDialog::asked.size(), 1u);
  EXPECT_EQ(QueuedDialog::asked[0].initialFile, "work.mvn");
}

TEST_F(FileCommands, SaveThenOpenRestoresTheDocument) {
  ImportSheet();
  const std::string path = dir / "doc.mvn";
  QueuedDialog::answers = {path};
  EXPECT_FALSE(pi->SaveFileCommand());
  EXPECT_EQ(CurrentDocPath, path);
  const std::vector<uint8_t> saved = DocumentBytes();
  // Change the model, then open the saved file: the saved state is back.
  GetPolyMesh().SetExportCoef(0, 0.25f);
  ASSERT_NE(DocumentBytes(), saved);
  QueuedDialog::answers = {path};
  QueuedDialog::asked.clear();
  EXPECT_FALSE(pi->OpenFileCommand());
  EXPECT_EQ(DocumentBytes(), saved);
  EXPECT_EQ(CurrentDocPath, path);
  // OPEN_FILE starts where SAVE_FILE ended: one folder key for both.
  EXPECT_EQ(fs::path(QueuedDialog::asked[0].initialDir), fs::path(dir.path() + "/"));
}

TEST_F(FileCommands, QuickSaveWritesTheDocumentsFileOrAsksForANewOne) {
  ImportSheet();
  // A new document: the SAVE_FILE dialog, and the chosen name becomes the document's.
  const std::string path = dir / "quick.mvn";
  QueuedDialog::answers = {path};
  QueuedDialog::asked.clear();
  EXPECT_FALSE(pi->SaveFileFastCommand());
  EXPECT_EQ(QueuedDialog::asked.size(), 1u);
  EXPECT_EQ(CurrentDocPath, path);
  ASSERT_TRUE(fs::exists(path));
  // A named document: written over its file without a dialog, as a save of the changed document writes it
  // (the document, then the blocks of the tools the installed host has).
  GetPolyMesh().SetExportCoef(0, 0.75f);
  const std::string reference = dir / "reference.mvn";
  ASSERT_TRUE(GetPolyMesh().SaveDocumentCopy(reference.c_str()));
  std::vector<uint8_t> changed;
  ASSERT_TRUE(ReadDocumentFile(reference.c_str(), changed));
  const std::vector<uint8_t> document = DocumentBytes();
  ASSERT_GE(changed.size(), document.size());
  ASSERT_TRUE(std::equal(document.begin(), document.end(), changed.begin())) << "the file starts with the document";
  QueuedDialog::asked.clear();
  EXPECT_FALSE(pi->SaveFileFastCommand());
  EXPECT_TRUE(QueuedDialog::asked.empty());
  std::vector<uint8_t> onDisk;
  ASSERT_TRUE(ReadDocumentFile(path.c_str(), onDisk));
  EXPECT_EQ(onDisk, changed);
}

TEST_F(FileCommands, AFailedSaveReportsAndKeepsTheSavedFileAndTheDocumentName) {
  ImportSheet();
  const std::string path = dir / "doc.mvn";
  QueuedDialog::answers = {path};
  pi->SaveFileCommand();
  const std::string original = testing_support::ReadWholeFile(path);
  ASSERT_FALSE(original.empty());
  GetPolyMesh().SetExportCoef(0, 0.75f);
  struct Case {
    const char* name;
    std::string target;
    int64_t fault;
  } cases[] = {
      {"over the file, failing midway", path, 100},
      {"into a missing folder", dir / "no/such/folder/new.mvn", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDocumentWriteFaultForTests(c.fault);
    QueuedDialog::answers = {c.target};
    pi->SaveFileCommand();
    SetDocumentWriteFaultForTests(-1);
    EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
    EXPECT_EQ(testing_support::ReadWholeFile(path), original);
    EXPECT_EQ(CurrentDocPath, path) << "the quick save still aims at the file that holds the work";
  }
}

TEST_F(FileCommands, CancelLeavesModelDocumentAndFolder) {
  ImportSheet();
  CurrentDocPath = dir / "kept.mvn";
  const std::vector<uint8_t> before = DocumentBytes();
  char folder[kRememberedFolderSize] = "";
  GetRememberedFolder("SAVEMESH", folder, sizeof folder);
  for (bool (PenInterface::*command)() : {&PenInterface::OpenFileCommand, &PenInterface::SaveFileCommand,
                                          &PenInterface::OpenObjCommand, &PenInterface::ExportObjectCommand}) {
    QueuedDialog::answers = {""};
    EXPECT_FALSE(RunCommand(command, pi));
  }
  EXPECT_EQ(DocumentBytes(), before);
  EXPECT_EQ(CurrentDocPath, dir / "kept.mvn");
  char after[kRememberedFolderSize] = "";
  GetRememberedFolder("SAVEMESH", after, sizeof after);
  EXPECT_STREQ(after, folder);
  EXPECT_FALSE(fs::exists(dir / "kept.mvn"));
}

TEST_F(FileCommands, AnImageThatDoesNotLoadIsReported) {
  ImportSheet();
  dir.Write("broken.tga", "not an image");
  QueuedDialog::answers = {dir / "broken.tga"};
  const std::vector<uint8_t> before = DocumentBytes();
  EXPECT_FALSE(pi->LoadTextureCommand());
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
  EXPECT_EQ(DocumentBytes(), before);
}

// The per-material names: the chosen path's parts around each textured material's name, in material order;
// a material name never leads out of the chosen folder.
TEST_F(FileCommands, PerMaterialFileNames) {
  PolyMesh& m = GetPolyMesh();
  struct Mat {
    const char* name;
    const char* texture;
  } mats[] = {{"skin", "skin.png"}, {"plain", ""}, {"../up", "a.png"}, {"cloth", "c.png"}};
  for (const Mat& x : mats) {
    auto* material = new OneMaterial;
    material->Name = x.name;
    material->TexName = x.texture;
    m.Materials.Add(material);
  }
  SaveFileDialog dialog;
  std::snprintf(dialog.FileName, sizeof dialog.FileName, "%s", "C:\\tex\\a.tga");
  ClassArray<OneMtl> list;
  MakePerMaterialFileNames(&dialog, list);
  std::vector<std::pair<int, std::string>> got;
  for (int i = 0; i < list.GetAmount(); ++i) got.emplace_back(list[i]->Material, list[i]->TextureFile.c_str());
  const std::vector<std::pair<int, std::string>> want = {
      {0, "C:\\tex\\a_skin.tga"}, {2, "C:\\tex\\a_" + SafeExportName("../up") + ".tga"}, {3, "C:\\tex\\a_cloth.tga"}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(got[1].second.find(".."), std::string::npos);
}

// All materials chosen: one file each, in order, the material current while its file is written, the
// edge question's answer reused from the second file on; one file for the chosen path otherwise.
TEST_F(FileCommands, BatchWritesOneFilePerMaterialAndAsksTheEdgeQuestionOnce) {
  PolyMesh& m = GetPolyMesh();
  for (const char* n : {"a", "untextured", "b", "c"}) {
    auto* material = new OneMaterial;
    material->Name = n;
    material->TexName = std::string(n) == "untextured" ? "" : "t.png";
    m.Materials.Add(material);
  }
  struct Write {
    std::string path;
    int material;
    bool reuse;
    bool operator==(const Write&) const = default;
  };
  static std::vector<Write> writes;
  auto record = [](const char* path, void*) {
    writes.push_back({path, GetPolyMesh().CurrentMaterial, ReuseEdgeFillAnswer});
  };
  SaveFileDialog dialog;
  std::snprintf(dialog.FileName, sizeof dialog.FileName, "%s", "out.tga");
  struct Case {
    bool perMaterial;
    std::vector<Write> want;
    int currentAfter;
  } cases[] = {
      {true, {{"out_a.tga", 0, false}, {"out_b.tga", 2, true}, {"out_c.tga", 3, true}}, 3},
      {false, {{"out.tga", -2, false}}, -2},
  };
  for (const Case& c : cases) {
    writes.clear();
    m.CurrentMaterial = -2;
    WriteFilePerMaterial(&dialog, c.perMaterial, record, nullptr);
    EXPECT_EQ(writes, c.want);
    EXPECT_EQ(m.CurrentMaterial, c.currentAfter);
    EXPECT_FALSE(ReuseEdgeFillAnswer);
  }
}

TEST_F(FileCommands, MeshFiltersFollowTheCodecRegistry) {
  std::string label, pattern;
  MeshReaderFilter(&label, &pattern);
  EXPECT_EQ(label, "obj,lwo,fbx files");
  EXPECT_EQ(pattern, "*.obj;*.lwo;*.fbx");
  SaveFileDialog dialog;
  AddMeshWriterFilters(&dialog);
  // The dialog's list: pairs of zero-terminated texts.
  EXPECT_EQ(std::string(dialog.Filter, size_t(dialog.FilterLength)),
            std::string("obj files\0*.obj\0lwo files\0*.lwo\0", 32));
}

// The item text follows the face count: n x 4, 16, 64 thousand, rounded down.
TEST_F(FileCommands, HiPolyItemsShowThePolygonCount) {
  struct Case {
    int faces, which;
    const char* count;
  } cases[] = {{250, 0, "1k"}, {250, 1, "4k"}, {249, 0, "0k"}, {250, 2, "16k"}, {0, 2, "0k"}};
  static const char* keys[] = {"SAVEHIPOLYX4", "SAVEHIPOLYX16", "SAVEHIPOLYX64"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faces);
    GetPolyMesh().Clear(false);
    for (int i = 0; i < c.faces; ++i) GetPolyMesh().FaceRecords.Add(FaceRecord());
    TextWidget item;
    item.Text = "old";
    SetCurrentWidget(&item);
    EXPECT_FALSE(pi->HiPolyItemLabel(c.which));
    RestoreCurrentWidget();
    EXPECT_EQ(std::string(item.Text.c_str()), std::string(GetLocalText(keys[c.which])) + "(" + c.count + " poly)");
  }
  GetPolyMesh().Clear(false);
}

// The crash offer: options saved, then a modified model with faces into the recovery file, never over the
// document; nothing while the program was ending or when nothing would be lost.
TEST_F(FileCommands, TheCrashOfferWritesARecoveryFileOnly) {
  testing_support::ChangeDir in(dir.path());
  ImportSheet();
  const std::string document = dir / "work.mvn";
  QueuedDialog::answers = {document};
  pi->SaveFileCommand();
  const std::string saved = testing_support::ReadWholeFile(document);
  struct Case {
    const char* name;
    bool modified, exiting;
    bool written;
  } cases[] = {
      {"modified", true, false, true},
      {"unchanged since the save", false, false, false},
      {"the exit was under way", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(platform::ResolvePath(CrashRecoveryPath()));
    GetModelHost().SetDocumentModified(c.modified);
    ExitUnderway = c.exiting;
    QueuedDialog::asked.clear();
    OfferSaveAfterCrash();
    ExitUnderway = false;
    EXPECT_EQ(fs::exists(platform::ResolvePath(CrashRecoveryPath())), c.written);
    // The copy is recorded for the next start, and the work stays unsaved.
    EXPECT_EQ(fs::exists(platform::ResolvePath(RecoveryRecordPath(CrashRecoveryPath().c_str()))), c.written);
    EXPECT_EQ(GetModelHost().IsDocumentModified(), c.modified);
    if (c.written) {
      const std::vector<RecoveryCopy> found = FindRecoveryCopies();
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].Document, document);
    }
    DropRecoveryCopy(CrashRecoveryPath().c_str(), false);
    EXPECT_TRUE(QueuedDialog::asked.empty());
    EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
    EXPECT_EQ(testing_support::ReadWholeFile(document), saved);
  }
  // Reopening the recovery copy and crashing again keeps that copy too.
  CurrentDocPath = "UserData\\crash_recovery.mvn";
  EXPECT_NE(platform::ResolvePath(CrashRecoveryPath()), platform::ResolvePath(CurrentDocPath));
  // Opened through the dialog, which answers the full path.
  CurrentDocPath = dir / "UserData/crash_recovery.mvn";
  EXPECT_EQ(CrashRecoveryPath(), kCrashRecoveryPath2);
}

// Commands that replace the open work ask first when it is unsaved: "No" leaves the work and asks for no
// file; "Yes" goes on. Saved work is replaced without a question.
TEST_F(FileCommands, ReplacingUnsavedWorkAsksFirst) {
  testing_support::ChangeDir in(dir.path());
  struct Case {
    const char* name;
    bool (PenInterface::*command)();
  } cases[] = {
      {"OPEN_FILE", &PenInterface::OpenFileCommand},
      {"OPENOBJ", &PenInterface::OpenObjCommand},
      {"IMPORT_PLANE", &PenInterface::ImportImagePlaneCommand},
  };
  ImportSheet();
  const std::vector<uint8_t> work = DocumentBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetModelHost().SetDocumentModified(true);
    QueuedDialog::asked.clear();
    platform::SetDialogAnswers({{false, "No"}});
    RunCommand(c.command, pi);
    EXPECT_FALSE(platform::ScriptedAnswerWaiting()) << "the question was asked";
    EXPECT_TRUE(QueuedDialog::asked.empty()) << "no file is asked for after No";
    EXPECT_EQ(DocumentBytes(), work);
    EXPECT_TRUE(GetModelHost().IsDocumentModified());
  }
  // Yes: the command goes on (here its file dialog is cancelled).
  for (const Case& c : {cases[0], cases[1]}) {
    SCOPED_TRACE(c.name);
    QueuedDialog::asked.clear();
    platform::SetDialogAnswers({{false, "Yes"}});
    RunCommand(c.command, pi);
    EXPECT_FALSE(platform::ScriptedAnswerWaiting());
    EXPECT_EQ(QueuedDialog::asked.size(), 1u);
  }
  // Unchanged work: no question.
  GetModelHost().SetDocumentModified(false);
  QueuedDialog::asked.clear();
  platform::SetDialogAnswers({{false, "No"}});
  pi->OpenFileCommand();
  EXPECT_TRUE(platform::ScriptedAnswerWaiting());
  EXPECT_EQ(QueuedDialog::asked.size(), 1u);
  platform::SetDialogAnswers({});
}

// Unsaved work with an autosave copy, "Yes, replace it": the copy stays offered as long as the work stays
// open (the command cancelled at any later step, a document that cannot be read) and is no longer offered
// once the work is really replaced.
TEST_F(FileCommands, AutosaveCopyIsDroppedOnlyWhenTheWorkIsReplaced) {
  testing_support::ChangeDir in(dir.path());
  ImportSheet();
  const std::string document = dir / "work.mvn";
  fs::create_directories(dir / "UserData");
  ASSERT_TRUE(GetPolyMesh().SaveDocument(document.c_str()));
  dir.Write("broken.mvn", "not a document");
  const std::string record = platform::ResolvePath(RecoveryRecordPath(kAutosavePath));
  struct Case {
    const char* name;
    bool (PenInterface::*command)();
    std::string file;  // the file dialog's answer; "" cancels
    bool cancelImportOptions;
    bool replaced;
  };
  const Case cases[] = {
      {"open, file dialog cancelled", &PenInterface::OpenFileCommand, "", false, false},
      {"open, unreadable document", &PenInterface::OpenFileCommand, dir / "broken.mvn", false, false},
      {"import, file dialog cancelled", &PenInterface::OpenObjCommand, "", false, false},
      {"import, options cancelled", &PenInterface::OpenObjCommand, dir / "sheet.obj", true, false},
      {"image plane cancelled", &PenInterface::ImportImagePlaneCommand, "", false, false},
      {"import", &PenInterface::OpenObjCommand, dir / "sheet.obj", false, true},
      {"open", &PenInterface::OpenFileCommand, document, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetModelHost().SetDocumentModified(true);
    ASSERT_TRUE(GetPolyMesh().SaveAutosave());
    ASSERT_TRUE(fs::exists(record));
    const std::vector<uint8_t> work = DocumentBytes();
    platform::SetDialogAnswers({{false, "Yes"}});
    QueuedDialog::answers = {c.file};
    ImportOptionDefaults().Cancel = c.cancelImportOptions;
    RunCommand(c.command, pi);
    ImportOptionDefaults().Cancel = false;
    EXPECT_FALSE(platform::ScriptedAnswerWaiting());
    if (!c.replaced) {
      EXPECT_TRUE(GetModelHost().IsDocumentModified());
      EXPECT_EQ(DocumentBytes(), work) << "the work stays open";
    }
    EXPECT_EQ(fs::exists(record), !c.replaced);
    platform::TakeShownMessageBoxes();
  }
  platform::SetDialogAnswers({});
}

// A document saved or opened under the autosave copy's own name (as the dialog answers it, absolute, or as
// typed, relative) is the user's: the timed autosave writes its copy beside it and never over it, and that
// copy is offered for the document as any autosave copy is.
TEST_F(FileCommands, TheAutosaveNeverWritesOverADocumentOfItsName) {
  testing_support::ChangeDir in(dir.path());
  fs::create_directories(dir / "UserData");
  struct Case {
    const char* name;
    std::string file;
    bool (PenInterface::*command)();
  };
  const Case cases[] = {
      {"saved, the dialog's full path", dir / "UserData/autosave.mvn", &PenInterface::SaveFileCommand},
      {"saved, a relative name", "UserData\\autosave.mvn", &PenInterface::SaveFileCommand},
      {"opened", dir / "UserData/autosave.mvn", &PenInterface::OpenFileCommand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportSheet();
    if (c.command == &PenInterface::OpenFileCommand) {
      ASSERT_TRUE(GetPolyMesh().SaveDocumentCopy(kAutosavePath));
      GetModelHost().SetDocumentModified(false);
    }
    QueuedDialog::answers = {c.file};
    RunCommand(c.command, pi);
    ASSERT_EQ(CurrentDocPath, c.file);
    const std::string saved = testing_support::ReadWholeFile(dir / "UserData/autosave.mvn");
    GetPolyMesh().SetExportCoef(0, 0.5f);
    GetModelHost().SetDocumentModified(true);
    ASSERT_TRUE(GetPolyMesh().SaveAutosave());
    EXPECT_EQ(testing_support::ReadWholeFile(dir / "UserData/autosave.mvn"), saved) << "the document stays as saved";
    const std::vector<RecoveryCopy> found = FindRecoveryCopies();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Copy, kAutosavePath2);
    EXPECT_EQ(found[0].Document, c.file);
    // Saving the work: the copy holds nothing unsaved any more.
    pi->SaveFileFastCommand();
    EXPECT_TRUE(FindRecoveryCopies().empty());
    for (const char* name : {"UserData/autosave.mvn", "UserData/autosave_2.mvn"}) fs::remove(dir / name);
  }
}

// The start's offer of a recovery copy: "Open it" brings the work back as unsaved changes to its document,
// "Discard it" deletes the copy.
TEST_F(FileCommands, RecoveryCopyIsOfferedAtStart) {
  testing_support::ChangeDir in(dir.path());
  ImportSheet();
  const std::vector<uint8_t> work = DocumentBytes();
  const std::string document = dir / "work.mvn";
  auto plantCopy = [&] {
    fs::create_directories(dir / "UserData");
    ASSERT_TRUE(GetPolyMesh().SaveDocumentCopy(kCrashRecoveryPath));
    ASSERT_TRUE(NoteRecoveryCopy(kCrashRecoveryPath, document));
  };
  plantCopy();
  GetPolyMesh().Clear(false);

  platform::SetDialogAnswers({{false, GetLocalText("RECOVERY_OPEN")}});
  OfferRecoveryCopies();
  EXPECT_FALSE(platform::ScriptedAnswerWaiting());
  EXPECT_EQ(DocumentBytes(), work);
  EXPECT_EQ(CurrentDocPath, document) << "a quick save goes to the document, not over the copy";
  EXPECT_TRUE(GetModelHost().IsDocumentModified());
  EXPECT_EQ(FindRecoveryCopies().size(), 1u) << "still unsaved";

  platform::SetDialogAnswers({{false, GetLocalText("RECOVERY_DISCARD")}});
  OfferRecoveryCopies();
  EXPECT_FALSE(fs::exists(dir / "UserData/crash_recovery.mvn"));
  EXPECT_TRUE(FindRecoveryCopies().empty());
  platform::SetDialogAnswers({});
}

// Work never saved as a document comes back under no name: a save must not propose the copy's own name,
// which would make the autosave write over the user's document from then on.
TEST_F(FileCommands, RecoveredNeverSavedWorkProposesNoCopyName) {
  testing_support::ChangeDir in(dir.path());
  fs::create_directories(dir / "UserData");
  for (const char* copy : {kAutosavePath, kCrashRecoveryPath}) {
    SCOPED_TRACE(copy);
    ImportSheet();
    ASSERT_TRUE(GetPolyMesh().SaveDocumentCopy(copy));
    ASSERT_TRUE(NoteRecoveryCopy(copy, ""));
    GetPolyMesh().Clear(false);

    platform::SetDialogAnswers({{false, GetLocalText("RECOVERY_OPEN")}});
    OfferRecoveryCopies();
    EXPECT_FALSE(platform::ScriptedAnswerWaiting());
    ASSERT_GT(GetPolyMesh().FaceRecords.GetAmount(), 0);
    EXPECT_TRUE(CurrentDocPath.empty());
    QueuedDialog::asked.clear();
    pi->SaveFileFastCommand();
    ASSERT_EQ(QueuedDialog::asked.size(), 1u) << "never saved: the quick save asks for a name";
    EXPECT_EQ(QueuedDialog::asked[0].initialFile, "");
    DropRecoveryCopy(copy, true);
    platform::SetDialogAnswers({});
    GetModelHost().SetDocumentModified(false);
  }
}

// The offer shows the copy's and the document's paths with the one separator the program shows paths with,
// though the copies' names are kept the Windows way.
TEST_F(FileCommands, RecoveryOfferShowsPathsWithOneSeparator) {
  testing_support::ChangeDir in(dir.path());
  fs::create_directories(dir / "UserData");
  const std::string document = dir / "work.mvn";
  struct Case {
    RecoveryCopy copy;
    const char* shownCopy;
    std::string shownDocument;
  };
  const Case cases[] = {
      {{kAutosavePath, document}, "UserData/autosave.mvn", document},
      {{kCrashRecoveryPath, ""}, "UserData/crash_recovery.mvn", GetLocalText("RECOVERY_NEVER_SAVED")},
  };
  for (const Case& c : cases) {
    const std::string text = RecoveryOfferText(c.copy);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find('\\'), std::string::npos);
    EXPECT_NE(text.find(std::string("\n") + c.shownCopy + "\n"), std::string::npos);
    EXPECT_NE(text.find(c.shownDocument), std::string::npos);
  }
}

}  // namespace
