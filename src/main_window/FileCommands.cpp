#include "export/HeightMap.h"
#include "export/NormalMaps.h"
#include "export/TextureMaps.h"
#include "main_window/FileCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "app_options/RememberedState.h"
#include "app_options/EdgeFill.h"
#include "app_shell/AppClasses.h"
#include "engine_base/FilePath.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "export/ExportDriver.h"
#include "export/ObjExport.h"
#include "main_window/MainWindowShared.h"
#include "math/TextOutput.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/RecoveryCopies.h"
#include "model/ShowProgress.h"
#include "platform/win/File.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/Path.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/TextWidget.h"
#include "ui/FileDialogHelper.h"
#include "ui/MeshCodecLists.h"
#include "ui/ModalDialog.h"
#include "main_window/MaterialChoice.h"
#include "widgets/FileDialog.h"

namespace {

// The commands' folder buffers; the first content is the key's default folder. OPEN_FILE and SAVE_FILE
// share one, so saving somewhere makes the next open start there.
char DocumentFolder[kRememberedFolderSize] = "UserData\\";
char ObjFolder[kRememberedFolderSize] = "Samples\\";
char LoadTextureFolder[kRememberedFolderSize] = "UserData\\";
char SaveTextureFolder[kRememberedFolderSize] = "UserData\\";
char SaveObjFolder[kRememberedFolderSize] = "UserData\\";
char TextureDirFolder[kRememberedFolderSize] = "UserData\\";

// Steps 3 and 4 of every command: the remembered folder, the dialog, the folder stored only on OK.
bool RunDialog(FileDialog& dialog, const char* key, char* folder) {
  GetRememberedFolder(key, folder, kRememberedFolderSize);
  if (!ShowFileDialogIn(&dialog, folder)) return false;
  SetRememberedFolder(key, folder);
  return true;
}

void AddTextureFilters(FileDialog& dialog, const char* separator) {
  const std::string tga = std::string("tga") + separator + "files", png = std::string("png") + separator + "files",
                    dds = std::string("dds") + separator + "files";
  dialog.AddFilter(tga.c_str(), "*.tga");
  dialog.AddFilter(png.c_str(), "*.png");
  dialog.AddFilter(dds.c_str(), "*.dds");
  dialog.SetDefaultExt("tga");
}

// A save proposes a name: the open document's, else the imported model's, with the extension given.
// Nothing is proposed for a model without a file name.
void ProposeName(FileDialog& dialog, const char* extension) {
  const std::string from = !CurrentDocPath.empty() ? CurrentDocPath : std::string(GetPolyMesh().FileName.c_str());
  const std::string stem = SplitPath(from.c_str()).name;
  if (stem.empty()) return;
  const std::string name = MakePath("", "", stem, extension);
  if (name.size() < sizeof dialog.FileName) std::snprintf(dialog.FileName, sizeof dialog.FileName, "%s", name.c_str());
}

void AddDocumentFilter(FileDialog& dialog) {
  dialog.AddFilter("morvane files", "*.mvn");
  dialog.SetDefaultExt("mvn");
}

// The loops of a reference mesh of the hi-poly mode: the imported polygons (low) or the refined faces (mid),
// each the corner list of its polygon closed by its first corner, indexed by polygon.
template <class Table>
std::vector<std::vector<int32_t>> LoopsOf(PolyMesh& model, Table& table) {
  std::vector<std::vector<int32_t>> loops;
  const int32_t count = table.KeyEnd();  // an opened model's lists stay flat
  loops.resize(size_t(count));
  for (int32_t p = 0; p < count; ++p)
    ForEachOfKey(table, UniKey1(uint32_t(p)), [&](auto& el) {
      if (el.value >= 0 && el.value < model.Corners.GetAmount()) loops[size_t(p)].push_back(el.value);
      return true;
    });
  return loops;
}
std::vector<std::vector<int32_t>> ReferenceLoops(bool mid) {
  PolyMesh& m = GetPolyMesh();
  return mid ? LoopsOf(m, m.Faces) : LoopsOf(m, m.PolyCorners);
}

struct TangentJob {
  std::vector<std::vector<int32_t>> loops;
};
void WriteTangentMap(const char* path, void* context) {
  PolyMesh& m = GetPolyMesh();
  auto* job = static_cast<TangentJob*>(context);
  uint32_t* image = MakeNormalMapImage(m, job->loops, UseSourceUV);
  if (!image) return;
  SaveArgbImage(path, image, m.RenderTexW, m.RenderTexH);
  delete[] image;
}

// A tangent-space normal map against a reference mesh, one file per material when all are chosen.
void SaveTangentMap(bool mid) {
  SaveFileDialog dialog;
  AddTextureFilters(dialog, " ");
  if (!SelectMaterialToExport()) return;
  if (!RunDialog(dialog, "TEXDIR", TextureDirFolder)) return;
  TangentJob job{ReferenceLoops(mid)};
  WriteFilePerMaterial(&dialog, GetPolyMesh().CurrentMaterial == kAllMaterials, &WriteTangentMap, &job);
}

void SaveHeightMap(bool mid) {
  SaveFileDialog dialog;
  dialog.AddFilter("tga files", "*.tga");
  if (mid) dialog.AddFilter("png files", "*.png");
  dialog.AddFilter("dds files", "*.dds");
  dialog.SetDefaultExt("tga");
  if (!RunDialog(dialog, "TEXDIR", TextureDirFolder)) return;
  PolyMesh& m = GetPolyMesh();
  float* values = BakeHeightMap(m, ReferenceLoops(mid), true, UseSourceUV);
  if (!values) return;
  SaveFloatImage(dialog.FileName, values, m.RenderTexW, m.RenderTexH);
  delete[] values;
}

// The texture commands' writers.
void WriteColor(const char* path, void*) { SaveColorTexture(GetPolyMesh(), path, UseSourceUV); }
void WriteSpecular(const char* path, void*) { SaveTextures(GetPolyMesh(), nullptr, path, UseSourceUV); }
// The whole-model map written under every material's name would be the same file each time: the normal
// map follows the source coordinates whenever the menu toggle says so.
void WriteNormal(const char* path, void*) { SaveNormalTexture(GetPolyMesh(), path, false, UseSourceUV); }

void SaveTextureWith(void (*write)(const char*, void*), bool perMaterialNeedsSourceUV) {
  SaveFileDialog dialog;
  AddTextureFilters(dialog, " - ");
  if (!SelectMaterialToExport()) return;
  if (!RunDialog(dialog, "SAVETEX", SaveTextureFolder)) return;
  const bool all = GetPolyMesh().CurrentMaterial == kAllMaterials && (!perMaterialNeedsSourceUV || UseSourceUV);
  WriteFilePerMaterial(&dialog, all, write, nullptr);
}

void ExportMesh(bool lowPolySource) {
  SaveFileDialog dialog;
  AddMeshWriterFilters(&dialog);
  dialog.SetDefaultExt("obj");
  ProposeName(dialog, "obj");
  if (!RunDialog(dialog, "SAVEOBJ", SaveObjFolder)) return;
  ExportModelToFile(dialog.FileName, UseSourceUV, lowPolySource);
}

void SaveHiPoly(int32_t level) {
  SaveFileDialog dialog;
  dialog.AddFilter("obj files", "*.obj");
  dialog.SetDefaultExt("obj");
  ProposeName(dialog, "obj");
  if (!RunDialog(dialog, "SAVEOBJ", SaveObjFolder)) return;
  ExportObj(GetPolyMesh(), dialog.FileName, level, UseSourceUV);
}

std::string Lower(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Shared pieces


void MakePerMaterialFileNames(FileDialog* dialog, ClassArray<OneMtl>& list) {
  if (!dialog) return;
  PolyMesh& m = GetPolyMesh();
  const PathParts p = SplitPath(dialog->FileName);
  for (int32_t i = 0; i < m.Materials.GetAmount(); ++i) {
    OneMaterial* material = m.Materials[i];
    if (!material || !*material->TexName.c_str()) continue;
    auto* entry = new OneMtl;
    entry->Material = i;
    const std::string name = p.drive + p.dir + p.name + "_" + SafeExportName(material->Name.c_str()) + p.ext;
    entry->TextureFile = name.c_str();
    list.Add(entry);
  }
}

void WriteFilePerMaterial(FileDialog* dialog, bool perMaterial, void (*write)(const char*, void*), void* context) {
  if (!dialog || !write) return;
  if (!perMaterial) {
    write(dialog->FileName, context);
    return;
  }
  ClassArray<OneMtl> list;
  MakePerMaterialFileNames(dialog, list);
  for (int32_t k = 0; k < list.GetAmount(); ++k) {
    ReuseEdgeFillAnswer = k > 0;
    GetPolyMesh().CurrentMaterial = list[k]->Material;
    write(list[k]->TextureFile.c_str(), context);
  }
  ReuseEdgeFillAnswer = false;
}

void MeshReaderFilter(std::string* label, std::string* pattern) {
  std::string l, p;
  for (int i = 0; i < GetMeshCodecCount(); ++i) {
    if (!MeshCodecCanRead(i)) continue;
    const std::string ext = Lower(GetMeshCodecName(i));
    l += ext + ",";
    p += "*." + ext + ";";
  }
  if (!l.empty()) {
    l.pop_back();
    l += " files";
    p.pop_back();
  }
  if (label) *label = l;
  if (pattern) *pattern = p;
}

void AddMeshWriterFilters(FileDialog* dialog) {
  if (!dialog) return;
  for (int i = 0; i < GetMeshCodecCount(); ++i) {
    if (!MeshCodecCanWrite(i)) continue;
    const std::string ext = Lower(GetMeshCodecName(i));
    dialog->AddFilter((ext + " files").c_str(), ("*." + ext).c_str());
  }
}

// ---------------------------------------------------------------------------------------------------------
// Unsaved work

bool MayReplaceWork(const char* captionKey) {
  if (!GetModelHost().IsDocumentModified()) return true;
  // The autosave copy stays offered until the work really goes (PolyMesh::Clear): the command may still
  // be cancelled.
  return MsgBoxYesNo("WANT_TO_REPLACE", captionKey);
}

std::string RecoveryOfferText(const RecoveryCopy& copy) {
  // The copies' names are kept the Windows way ("UserData\autosave.mvn"); shown, they take the form the
  // file system gives them.
  std::string text = std::string(GetLocalText("RECOVERY_FOUND")) + "\n\n" + platform::ResolvePath(copy.Copy) + "\n";
  text += copy.Document.empty()
              ? std::string(GetLocalText("RECOVERY_NEVER_SAVED"))
              : std::string(GetLocalText("RECOVERY_OF_DOCUMENT")) + " " + platform::ResolvePath(copy.Document);
  return text;
}

void OfferRecoveryCopies() {
  for (const RecoveryCopy& copy : FindRecoveryCopies()) {
    const std::string text = RecoveryOfferText(copy);
    const int button = ShowModalDialog(text.c_str(), GetLocalText("RECOVERY_CAPTION"),
                                       {GetLocalText("RECOVERY_OPEN"), GetLocalText("RECOVERY_DISCARD")}, 2, nullptr,
                                       nullptr);
    if (button == 2) {
      DropRecoveryCopy(copy.Copy.c_str(), true);
      Logger::Message("Recovery copy discarded: %s", copy.Copy.c_str());
      continue;
    }
    if (button != 1) continue;  // closed unanswered: offered again at the next start
    PolyMesh& m = GetPolyMesh();
    if (!m.LoadDocument(copy.Copy.c_str())) {
      // The load said why; the copy stays where it is, no longer offered.
      DropRecoveryCopy(copy.Copy.c_str(), false);
      continue;
    }
    // The work is its document's again, unsaved: a quick save goes to the document (or asks for a name),
    // never over the copy. Work never saved keeps no name: the copy's would be proposed by the save, and a
    // document saved as the copy would be overwritten by every autosave. The record stays until the work is
    // saved or dropped.
    CurrentDocPath = copy.Document;
    m.FileName = copy.Document.c_str();
    GetModelHost().SetDocumentModified(true);
    Logger::Message("Recovery copy opened: %s", copy.Copy.c_str());
    return;
  }
}

void PostRecoveryOffer() {
  if (HWND window = IRS ? IRS->GetHWND() : nullptr) platform::PostMessage(window, WM_KEYDOWN, kRecoveryOfferKey, 0);
}

bool PenInterface::OfferRecoveryCommand() {
  static bool offered = false;  // once per run
  if (!offered) {
    offered = true;
    OfferRecoveryCopies();
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Crash recovery

std::string CrashRecoveryPath() {
  if (IsRecoveryCopyPath(CurrentDocPath, kCrashRecoveryPath)) return kCrashRecoveryPath2;
  return kCrashRecoveryPath;
}

namespace {

// Writes unsaved work that nobody can be asked about to the recovery copy; `session` names the session in
// the log ("crashed session").
void WriteRecoveryCopyOf(const char* session) {
  PolyMesh& m = GetPolyMesh();
  if (m.FaceRecords.GetAmount() == 0 || !GetModelHost().IsDocumentModified()) return;
  if (platform::GetFileAttributes("UserData") == INVALID_FILE_ATTRIBUTES) platform::CreateDirectory("UserData");
  const std::string path = CrashRecoveryPath();
  SuppressProgress(true);
  // Nobody is there to answer a failure box: it is answered before it shows.
  platform::QueueMessageBoxAnswer(IDOK);
  const bool saved = m.SaveDocumentCopy(path.c_str());
  platform::ClearMessageBoxAnswers();
  SuppressProgress(false);
  if (saved) {
    // The next start offers this copy; the older autosave of the same work is not offered beside it.
    NoteRecoveryCopy(path.c_str(), CurrentDocPath);
    DropAutosaveRecords();
    Logger::Message("The work of the %s was saved to %s", session, path.c_str());
  } else
    Logger::Warning("The work of the %s could not be saved to %s", session, path.c_str());
}

}  // namespace

void OfferSaveAfterCrash() {
  SaveAppOptions();
  if (ExitUnderway) return;
  WriteRecoveryCopyOf("crashed session");
}

void KeepUnsavedWorkOfLostWindow() { WriteRecoveryCopyOf("session whose window was destroyed"); }

// ---------------------------------------------------------------------------------------------------------
// The commands

bool PenInterface::OpenFileCommand() {
  if (!MayReplaceWork("OPEN_FILE")) return false;
  OpenFileDialog dialog;
  AddDocumentFilter(dialog);
  if (!RunDialog(dialog, "SAVEMESH", DocumentFolder)) return false;
  GetPolyMesh().LoadDocument(dialog.FileName);
  return false;
}

bool PenInterface::SaveFileCommand() {
  SaveFileDialog dialog;
  AddDocumentFilter(dialog);
  ProposeName(dialog, "mvn");
  if (!RunDialog(dialog, "SAVEMESH", DocumentFolder)) return false;
  // The document keeps its old name until a save under the new one succeeded: a later quick save must not
  // aim at a file that was never written.
  const std::string path = dialog.FileName;
  if (GetPolyMesh().SaveDocument(path.c_str())) CurrentDocPath = path;
  return false;
}

bool PenInterface::SaveFileFastCommand() {
  if (CurrentDocPath.empty()) return SaveFileCommand();
  const std::string path = CurrentDocPath;
  GetPolyMesh().SaveDocument(path.c_str());
  return false;
}

bool PenInterface::OpenObjCommand() {
  if (!MayReplaceWork("OPENOBJ")) return false;
  OpenFileDialog dialog;
  std::string label, pattern;
  MeshReaderFilter(&label, &pattern);
  if (!label.empty()) dialog.AddFilter(label.c_str(), pattern.c_str());
  dialog.SetDefaultExt("obj");
  if (!RunDialog(dialog, "OPENOBJ", ObjFolder)) return false;
  // The import asks its options through the import options dialog.
  GetPolyMesh().ImportMesh(dialog.FileName);
  return false;
}

bool PenInterface::LoadTextureCommand() {
  OpenFileDialog dialog;
  dialog.AddFilter("tga,bmp,png,jpg,dds - files", "*.tga;*.bmp;*.png;*.jpg;*.dds");
  dialog.SetDefaultExt("jpg");
  if (!SelectMaterialToImport()) return false;
  if (!RunDialog(dialog, "LOADTEX", LoadTextureFolder)) return false;
  const int id = IRS ? IRS->GetTextureID(dialog.FileName) : -1;
  if (id == -1 || IRS->GetTextureHeight(id) == 0) {
    // An image that does not load would otherwise leave the user wondering why nothing changed.
    const std::string text = std::string(GetLocalText("TEXTURE_NOT_LOADED")) + "\n" + dialog.FileName;
    platform::MessageBox(text.c_str(), GetLocalText("LOADTEX"), MB_OK | MB_ICONWARNING);
    return false;
  }
  GetPolyMesh().ImportColorTexture(id, UseSourceUV);
  return false;
}

bool PenInterface::SaveTextureCommand() {
  SaveTextureWith(&WriteColor, true);
  return false;
}

bool PenInterface::SaveSpecularCommand() {
  SaveTextureWith(&WriteSpecular, false);
  return false;
}

bool PenInterface::SaveNormalMapCommand() {
  SaveTextureWith(&WriteNormal, false);
  return false;
}

bool PenInterface::ExportObjectCommand() {
  ExportMesh(false);
  return false;
}

bool PenInterface::SaveLowPolySourceCommand() {
  ExportMesh(true);
  return false;
}

bool PenInterface::SaveLowPolyTangentCommand() {
  SaveTangentMap(false);
  return false;
}

bool PenInterface::SaveMidPolyTangentCommand() {
  SaveTangentMap(true);
  return false;
}

bool PenInterface::SaveHiPolyX4Command() {
  SaveHiPoly(2);
  return false;
}

bool PenInterface::SaveHiPolyX16Command() {
  SaveHiPoly(1);
  return false;
}

bool PenInterface::SaveHiPolyX64Command() {
  SaveHiPoly(0);
  return false;
}

bool PenInterface::SaveColorTextureCommand() {
  SaveFileDialog dialog;
  AddTextureFilters(dialog, " - ");
  if (!RunDialog(dialog, "SAVETEX", SaveTextureFolder)) return false;
  SaveTextures(GetPolyMesh(), dialog.FileName, nullptr, UseSourceUV);
  return false;
}

bool PenInterface::SaveLowPolyHeightCommand() {
  SaveHeightMap(false);
  return false;
}

bool PenInterface::SaveMidPolyHeightCommand() {
  SaveHeightMap(true);
  return false;
}

bool PenInterface::SaveMeshFileCommand() {
  SaveFileDialog dialog;
  dialog.AddFilter("obj files", "*.obj");
  dialog.SetDefaultExt("obj");
  if (!RunDialog(dialog, "SAVEOBJ", SaveObjFolder)) return false;
  ExportMeshFile(GetPolyMesh(), dialog.FileName, 0, UseSourceUV);
  return false;
}

bool PenInterface::HiPolyItemLabel(CallbackArg which) {
  static const char* const keys[] = {"SAVEHIPOLYX4", "SAVEHIPOLYX16", "SAVEHIPOLYX64"};
  const int k = int(which);
  auto* item = dynamic_cast<TextWidget*>(CurrentWidget);
  if (!item || k < 0 || k > 2) return false;
  const int64_t faces = GetPolyMesh().FaceRecords.GetAmount();
  const int64_t thousands = (faces << (2 * (k + 1))) / 1000;
  char text[512];
  std::snprintf(text, sizeof text, "%s(%lldk poly)", GetLocalText(keys[k]), static_cast<long long>(thousands));
  if (std::string(item->Text.c_str() ? item->Text.c_str() : "") == text) return false;
  item->Text = text;
  item->Rect.w = float(item->GetTextWidth());
  SetCurrentFont(8);
  return false;
}
