// The FILE menu's file commands: the document, the imported mesh, the colour, specular and normal textures,
// the exported meshes and the tangent-space normal and height maps. The commands themselves are PenInterface
// callbacks (see MainWindowShared.h); this header holds what they share with the displacement commands and
// what tests reach directly.
//
// Every dialog command: build the dialog (filters, default extension), look up its remembered folder,
// ShowFileDialogIn, and only on OK remember the folder and act on the chosen path. Cancel changes neither
// the remembered folder, the document path nor the model. Writers and loaders report their own failures.
//
// Folder keys and their first folders: "SAVEMESH" (documents, "UserData\"), "OPENOBJ" ("Samples\"),
// "LOADTEX", "SAVETEX", "SAVEOBJ", "TEXDIR" (all "UserData\").
//
// User-interface thread only (the crash offer excepted, see OfferSaveAfterCrash).
#pragma once
#include <string>

#include "ClassEngine/ClassArray.h"

class FileDialog;
class OneMtl;
struct RecoveryCopy;

// One file per textured material for the path the dialog chose: "<drive><dir><name>_<material><ext>", in
// material order, for every material whose texture name is not empty. Material names pass through
// SafeExportName, so an imported name never reaches another folder.
void MakePerMaterialFileNames(FileDialog* dialog, ClassArray<OneMtl>& list);

// Runs `write` once with the chosen path, or, when `perMaterial`, once per entry of
// MakePerMaterialFileNames with that material made current; from the second file on the texture-edge
// answer of the first is reused (asked once per batch). The current material keeps the last entry's index.
void WriteFilePerMaterial(FileDialog* dialog, bool perMaterial, void (*write)(const char* path, void* context),
                          void* context);

// The open filter of every mesh reader of the codec registry ("obj,lwo,fbx files", "*.obj;*.lwo;*.fbx");
// both empty without a reader.
void MeshReaderFilter(std::string* label, std::string* pattern);
// Adds one filter per mesh writer in registry order ("obj files", "*.obj").
void AddMeshWriterFilters(FileDialog* dialog);

// Before a command replaces the open work (open a document, import a mesh or an image plane, a sample
// model): true when nothing unsaved would be lost, or when the user agreed to drop it - the quit question's
// kind, captioned by the command's text key. The work's autosave copy stops being offered only when the
// work is really replaced, not at the answer: a command cancelled afterwards keeps it offered.
bool MayReplaceWork(const char* captionKey);

// At start: offers the recovery copies that hold unsaved work (RecoveryCopies.h), newest first - open it
// (the work comes back as unsaved changes to its document) or discard it (the copy is deleted). A copy the
// user neither opens nor discards is offered again at the next start; once one is opened the rest wait.
// The start runs it once, from the message loop (PostRecoveryOffer, PenInterface::OfferRecoveryCommand).
void OfferRecoveryCopies();
// The offer's question for one copy: the localised question, the copy's path and the document it belongs
// to, both paths shown with '/' as the program shows paths elsewhere.
std::string RecoveryOfferText(const RecoveryCopy& copy);
// The first frame asks for the offer: a key message only the main column answers (kRecoveryOfferKey), so
// that the question runs from the message loop as a menu command does, not inside the frame's drawing.
constexpr int kRecoveryOfferKey = 0x87;  // VK_F24, which no keyboard of ours sends
void PostRecoveryOffer();

// The recovery copy of a crashed session: "UserData\crash_recovery.mvn" (another name when the open document
// is that very file).
std::string CrashRecoveryPath();
// The crash handler's recovery step (in a child process, before the report shows): saves the application
// options, then writes a modified model with faces to CrashRecoveryPath() without a question or a progress
// box, never over the document itself, and records it for the next start's offer.
void OfferSaveAfterCrash();
// The same copy for a session that ends without a question because its window was destroyed by another
// client (the exit already under way): a modified model with faces is written to CrashRecoveryPath() and
// offered at the next start.
void KeepUnsavedWorkOfLostWindow();
