// Open-file dialogs with a preview panel: the platform's open-file dialog (explorer style, with a hook and
// a child template) beside a picture, the file's short name and a description line. The panel follows the
// selection, the typed name and the folder; dragging inside the picture turns a 3D preview.
// FileDialog is the abstract base; MeshFileDialog renders meshes in software with a depth buffer,
// ImageFileDialog scales images into the picture. Files are read through cIO. One dialog shows at a time:
// the preview state is process-wide.
//
// The folder browsed is the dialog's own (the platform dialog never changes the current directory), so a
// typed name without a folder is taken in the folder the dialog shows.
#pragma once
#include <cstdint>

#include "comms/cBitmap.h"
#include "comms/cList.h"
#include "comms/cStr.h"
#include "comms/cWin32Utils.h"
#include "platform/win/CommonDialog.h"

namespace comms {

class cMesh;

namespace cWin32 {

class FileDialog {
 public:
  // Control ids of the preview template.
  static constexpr int kPictureId = 1010;
  static constexpr int kNameId = 1011;
  static constexpr int kDescriptionId = 1012;

  FileDialog(HWND owner, const char* initialFolder, const char* title, const char* filter);
  virtual ~FileDialog();
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;

  // Loads the file for previewing and appends a description.
  virtual void Load(const char* path, cStr& description) = 0;
  virtual void Unload() = 0;
  // Draws the preview; the offsets are the accumulated mouse drag in pixels.
  virtual void RenderPreview(cBitmap& bitmap, int offsetX, int offsetY) = 0;

  // The executable's folder; a text beginning with '/' or '\' that is not an existing folder of its own is
  // appended to it, any other text replaces it; '/' become '\'.
  void SetInitialFolder(const char* text);
  const cStr& GetInitialFolder() const { return initialFolder; }
  // Nonzero when the user chose a file; it is then the current file.
  int Show();
  // Follows the name field: loads the named file for the preview, or shows "No Preview".
  void RefreshPreview();
  // The picture as WM_DRAWITEM draws it: the face colour, then the preview or the empty sign.
  void DrawPicture(int width, int height);
  // The X drawn when no file is previewed.
  static void DrawEmptySign(cBitmap& bitmap);

  OPENFILENAMEA ofn;
  cStr currentFile;
  cStr initialFolder;
  char fileName[260] = {};
  cDialogTemplate dialogTemplate;
  HWND hook = nullptr, dialog = nullptr, picture = nullptr, name = nullptr, fileNameField = nullptr,
       description = nullptr;
  cBitmap preview;
};

class MeshFileDialog : public FileDialog {
 public:
  MeshFileDialog(HWND owner, const char* initialFolder, const char* title);
  ~MeshFileDialog() override;
  void Load(const char* path, cStr& description) override;
  void Unload() override;
  void RenderPreview(cBitmap& bitmap, int offsetX, int offsetY) override;

  cMesh* mesh = nullptr;
  cList<float> depth{32};

 private:
  cList<float> scratch{32};  // turned positions and normals, six floats a vertex
};

class ImageFileDialog : public FileDialog {
 public:
  ImageFileDialog(HWND owner, const char* initialFolder, const char* title);
  ~ImageFileDialog() override;
  void Load(const char* path, cStr& description) override;
  void Unload() override;
  void RenderPreview(cBitmap& bitmap, int offsetX, int offsetY) override;

  cBitmap picture;
};

// The dialog being shown and its drag state (for the preview's hook).
struct FileDialogDrag {
  bool dragging = false;
  int offsetX = 0, offsetY = 0;
  POINT last;
};
FileDialog* GetShownFileDialog();
const FileDialogDrag& GetFileDialogDrag();

}  // namespace cWin32
}  // namespace comms
