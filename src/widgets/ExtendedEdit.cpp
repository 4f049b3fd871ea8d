// The controls of ExtendedEdit.h.
#include "widgets/ExtendedEdit.h"

#include <strings.h>

#include <cstring>

#include "engine_base/FilePath.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kResourceManager.h"
#include "math/IFontManager.h"
#include "math/TextOutput.h"
#include "widgets/FileDialog.h"

namespace {

// Empty when there is no resource manager or it has no root; the callers then work without a root.
std::string ResourceRoot() {
  const char* root = IRM ? IRM->GetRootDir() : nullptr;
  return root ? root : "";
}

std::string JoinFolder(const std::string& root, const char* sub) {
  if (root.empty()) return sub;
  const char last = root.back();
  // A separator is added only when the root does not end in one, so both "C:\Game" and "C:\Game\"
  // give "C:\Game\Models".
  return root + (last == '\\' || last == '/' ? "" : "\\") + sub;
}

bool StartsWithFolder(const std::string& path, const std::string& folder, size_t* rest) {
  // The path must be longer than the folder, which also keeps path[i] below within the string. An
  // empty folder matches nothing.
  if (folder.empty() || path.size() <= folder.size()) return false;
  if (strncasecmp(path.c_str(), folder.c_str(), folder.size()) != 0) return false;
  size_t i = folder.size();
  const char last = folder.back();
  if (last != '\\' && last != '/') {
    // The match must end at a separator: for the folder "data", "Data\a.fx" matches with the rest
    // at 5, while "database\a.fx" does not.
    if (path[i] != '\\' && path[i] != '/') return false;
    ++i;
  }
  *rest = i;
  return true;
}

}  // namespace

ExtendedEdit::ExtendedEdit() {
  BrowseButton.StoreText("...");
  AppendChild(&BrowseButton);
  AppendChild(&PathEdit);
  SetFlag(WF_DRAGGABLE, false);
  // The browse button opens the dialog, a change of this control's Text is copied into the field,
  // and the field's text is taken back only when it loses the focus, not at each key.
  BrowseButton.Pressed.Connect(MakeSlot(this, &ExtendedEdit::BrowseForFile));
  TextChanged.Connect(MakeSlot(this, &ExtendedEdit::CopyToPathEdit));
  PathEdit.FocusLost.Connect(MakeSlot(this, &ExtendedEdit::TakeFileName));
}

ExtendedEdit::~ExtendedEdit() {
  // The button and the field are members, not heap objects, so they leave the child list here,
  // before they and the Widget base are destroyed.
  UnlinkChild(&BrowseButton);
  UnlinkChild(&PathEdit);
}

bool ExtendedEdit::Layout() {
  // The button is a little wider than high and the field takes the rest: at 200 by 20 the button
  // gets 24 and the field 176.
  const float b = Height * 1.2f;
  BrowseButton.SetExt(Width - b, 0, b, Height);
  PathEdit.SetExt(0, 0, Width - b, Height);
  return false;
}

// The hint is compared without regard to case; an empty or unknown one gives the plain resource
// root.
std::string ExtendedEdit::BrowseFolder() const {
  const std::string root = ResourceRoot();
  const char* hint = TypeHint.c_str();
  if (!strcasecmp(hint, "shaderscript")) return JoinFolder(root, "Shaders");
  if (!strcasecmp(hint, "texture")) return JoinFolder(root, "Textures");
  if (!strcasecmp(hint, "animfile") || !strcasecmp(hint, "model")) return JoinFolder(root, "Models");
  return root;
}

void ExtendedEdit::BrowseForFile() {
  OpenFileDialog dialog;
  dialog.InitialDir = BrowseFolder();
  // The "texture" hint picks a start folder but adds no filter or default extension, so that
  // dialog gets an empty filter list.
  const char* hint = TypeHint.c_str();
  if (!strcasecmp(hint, "shaderscript")) {
    dialog.AddFilter("DirectX Effect Files", "*.fx");
    dialog.SetDefaultExt("fx");
  } else if (!strcasecmp(hint, "animfile") || !strcasecmp(hint, "model")) {
    dialog.AddFilter(".c2m animation files", "*.c2m");
    dialog.SetDefaultExt("c2m");
  }
  // Cancelling leaves both texts as they were.
  if (!dialog.Show()) return;
  SetText(dialog.FileName);
  PathEdit.SetText(dialog.FileName);
}

void ExtendedEdit::CopyToPathEdit() {
  PathEdit.StoreText(GetText());
  PathEdit.TextChanged.Fire();
}

void ExtendedEdit::TakeFileName() {
  // The folder stays: a path below the resource root becomes relative to it, any other stays whole.
  const std::string path = PathEdit.GetText();
  // Set only on a match, and read only then. With the root "C:\Game", "C:\Game\Models\a.c2m" gives
  // 8 and the stored text "Models\a.c2m".
  size_t rest = 0;
  StoreText(StartsWithFolder(path, ResourceRoot(), &rest) ? path.substr(rest).c_str() : path.c_str());
  // This also runs CopyToPathEdit, so the field itself then shows the shortened path.
  TextChanged.Fire();
}

PaletteSample::PaletteSample() { SetFlag(WF_DRAGGABLE, false); }

void PaletteSample::Expose(PropertyMap* map) {
  Widget::Expose(map);
  map->SetClass("Palette", this);
  // A null value is stored as an empty string, because std::string cannot be assigned from a null
  // pointer.
  map->Add(new Property<PaletteSample, const char*>(
      "SampleClass", "cstring", [](PaletteSample& p) { return p.SampleClass.c_str(); },
      [](PaletteSample& p, const char* v) { p.SampleClass = v ? v : ""; }));
}

uint32_t PaletteSample::BadgeColor() const {
  uint32_t colour = 0xFFFFFFFF;
  // The colour comes from the class's registered prototype, looked up by name at each call, so a
  // changed SampleClass shows at the next draw.
  if (IReflected* prototype = GetClassRegistry()->PrototypeByName(SampleClass.c_str())) colour = prototype->GetColor();
  // The class's own alpha is dropped: 0xFF336699 becomes 0xAA336699.
  return (colour & 0x00FFFFFFu) | 0xAA000000u;
}

void PaletteSample::Render() {
  if (!ActiveFontManager) return;
  const int font = GetDefaultFont(), icon = GetIconFont();
  const Rct r = GetScreenRect();
  ActiveFontManager->DrawRect(icon, Vector3D(r.x, r.y, 0), Rct{173.0f / 256, 232.0f / 256, 83.0f / 256, 24.0f / 256},
                              BadgeColor());
  ActiveFontManager->DrawChar(icon, Vector3D(r.x + 3, r.y + 5, 0), static_cast<char>(63), 0xFFFFFFFF);
  ActiveFontManager->DrawString(font, GetText(), Vector3D(r.x + r.h + 8, r.y + 7, 0), TextColor, 1);
  ActiveFontManager->Flush(-1);
}

ResourceBrowser::ResourceBrowser() { LoadScript("res_browser"); }
