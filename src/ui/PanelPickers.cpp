// The pickers of the property-panel rows: texture files, fonts and file names.
#include <cstring>
#include <string>

#include "app_options/RememberedState.h"
#include "engine_base/kResourceManager.h"
#include "math/IRenderSystem.h"
#include "platform/win/FontChooser.h"
#include "ui/FileDialogHelper.h"
#include "ui/PropertyPanel.h"
#include "widgets/FileDialog.h"

namespace {

constexpr const char* kTextureFolderKey = "SEL_TEXT";
constexpr const char* kSavePrefix = "save:";

}  // namespace

bool ButtonManager::PickTexture(CallbackArg data) {
  OpenFileDialog dialog;
  dialog.AddFilter("tga,bmp,jpg,abr,obj,lwo - files", "*.tga;*.bmp;*.png;*.jpg");
  char folder[kRememberedFolderSize] = {};
  GetRememberedFolder(kTextureFolderKey, folder, sizeof folder);
  // On Cancel neither the texture id nor the stored folder is touched.
  if (!ShowFileDialogIn(&dialog, folder)) return true;
  SetRememberedFolder(kTextureFolderKey, folder);
  std::string path = dialog.FileName;
  if (IRM) IRM->MakeRelativeString(path);
  // Texture names use the program's separator, so a texture picked here and the same texture named by the
  // program ("Textures\\name.tga") are one entry of the render system.
  for (char& c : path)
    if (c == '/') c = '\\';
  *reinterpret_cast<int32_t*>(data) = IRS ? IRS->GetTextureID(path.c_str()) : -1;
  return true;
}

// The font dialog edits the panel's LOGFONTA in place, starting from the font it holds, so a copy
// is kept to put back when the call returns false.
bool ButtonManager::PickFont(CallbackArg data) {
  auto* font = reinterpret_cast<LOGFONTA*>(data);
  const LOGFONTA kept = *font;
  CHOOSEFONTA cf;
  cf.lStructSize = kChooseFontSize;
  cf.hwndOwner = IRS ? IRS->GetHWND() : nullptr;
  cf.lpLogFont = font;
  cf.rgbColors = 0xFF000000;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  if (!platform::ChooseFontA(&cf)) *font = kept;
  return true;
}

// `extra` serves twice: as the filter text here, and as the type's extra when LoadValueText stores
// the chosen path. A "save:" prefix selects the save dialog. The whole text, prefix included, is
// also the key of the remembered folder, so each filter keeps a folder of its own.
bool ButtonManager::PickFileName(CallbackArg type, CallbackArg data, CallbackArg extra) {
  auto* cls = reinterpret_cast<BaseClass*>(type);
  void* d = reinterpret_cast<void*>(data);
  void* e = reinterpret_cast<void*>(extra);
  const char* filter = reinterpret_cast<const char*>(extra);
  if (!cls || !d || !filter) return true;
  OpenFileDialog open;
  SaveFileDialog save;
  FileDialog* dialog = &open;
  if (std::strncmp(filter, kSavePrefix, std::strlen(kSavePrefix)) == 0) {
    dialog = &save;
    const char* rest = filter + std::strlen(kSavePrefix);
    bool first = true;
    // For "save:*.tga;*.bmp" the loop adds the filters "*.tga" and "*.bmp" and takes "tga", the
    // first pattern without its "*.", as the default extension. It stops at a piece that does not
    // begin with '*'.
    while (*rest == '*') {
      const char* end = std::strchr(rest, ';');
      const std::string pattern = end ? std::string(rest, size_t(end - rest)) : std::string(rest);
      save.AddFilter(pattern.c_str(), pattern.c_str());
      if (first && pattern.size() > 2) save.SetDefaultExt(pattern.c_str() + 2);
      first = false;
      if (!end) break;
      rest = end + 1;
    }
  } else {
    open.AddFilter(filter, filter);
  }
  char folder[kRememberedFolderSize] = {};
  GetRememberedFolder(filter, folder, sizeof folder);
  if (!ShowFileDialogIn(dialog, folder)) return true;
  SetRememberedFolder(filter, folder);
  // A path the value does not take leaves the old value in place.
  LoadValueText(cls, d, e, dialog->FileName);
  return true;
}
