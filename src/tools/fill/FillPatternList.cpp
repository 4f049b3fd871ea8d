// The distortion list, its switch and the pattern files (see FillPatternList.h).
#include "tools/fill/FillPatternList.h"

#include <cstdio>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>

#include "ClassEngine/Enumerator.h"
#include "app_services/FolderScan.h"
#include "engine_base/kLog.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"
#include "tools/fill/FillCustomPattern.h"
#include "tools/fill/FillModulator.h"
#include "tools/fill/FillSettings.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"
#include "app_shell/ShellServices.h"

// Keeps the list of distortions the fill tool offers, the tool's own working copy of the chosen
// one, and the numbered files that hold the custom patterns. A list position k is type k + 1 in
// the settings and the enumerator, and names the pattern's file. BuildDistortionPrototypes fills
// the list first. SwitchDistortion then reacts to a changed DistortionType: it writes the working
// copy back to its prototype, makes a new copy, saves the files and rebuilds the enumerator. A
// working copy is let go through the fill modulator, which may still be bound to it.
ClassArray<BasicDistortion> DistortionPrototypes;
ClassPtr<BasicDistortion> DistortionPtr;
int32_t LastDistortionType = 0;

namespace {

bool g_built = false;

// The main window's Yes/No question, or a plain message box without one.
bool AskYesNo(const char* textKey, const char* captionKey) {
  // The shell's question takes the text keys themselves, while the plain message box needs the
  // texts looked up first.
  if (ShellServices.MsgBoxYesNo) return ShellServices.MsgBoxYesNo(textKey, captionKey);
  return platform::MessageBox(GetLocalText(textKey), GetLocalText(captionKey), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The object serves only the RegisterClass call; the list gets separate objects from
// AppendPrototype.
template <class T>
void RegisterDistortionClass() {
  T* object = new T;
  RegisterClass<T>(object, nullptr);
  delete object;
}

template <class T>
void AppendPrototype() {
  T* object = new T;
  static_cast<BaseClass*>(object)->SetParent(&DistortionPrototypes);
  DistortionPrototypes.Add(object);
}

CustomPattern* AsPattern(BasicDistortion* d) { return d ? dynamic_cast<CustomPattern*>(d) : nullptr; }

// Four digits are a minimum: 16 gives 0016.xml and 12345 gives 12345.xml.
std::string PatternFileName(int32_t k) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d.xml", int(k));
  return name;
}

std::string PatternPath(int32_t k) { return std::string(kFillPatternFolder) + "\\" + PatternFileName(k); }

// The file name part of a listed path ("FillPatterns\0016.xml" -> "0016.xml").
std::string FileNameOf(const char* path) {
  const char* slash = std::strrchr(path, '\\');
  const char* other = std::strrchr(path, '/');
  // Paths may mix both separators, so the later one marks where the name starts.
  if (other && (!slash || other > slash)) slash = other;
  return slash ? slash + 1 : path;
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values, which a plain char can hold, hence the cast.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool BuildDistortionPrototypes() {
  if (g_built) return false;
  g_built = true;
  // All classes are registered before any prototype is made or pattern file read.
  RegisterDistortionClass<SimpleNoise>();
  RegisterDistortionClass<GaussianNoise>();
  RegisterDistortionClass<SinualShape>();
  RegisterDistortionClass<StepsShape>();
  RegisterDistortionClass<SawShape>();
  RegisterDistortionClass<HexShape>();
  RegisterDistortionClass<RandSpheresShape>();
  RegisterDistortionClass<FractalPores>();
  RegisterDistortionClass<FractalPimples>();
  RegisterDistortionClass<FractalNoise>();
  RegisterDistortionClass<FractalNoise2>();
  RegisterDistortionClass<FractalNoise3>();
  RegisterDistortionClass<FractalNoise4>();
  RegisterDistortionClass<FractalWood1>();
  RegisterDistortionClass<FractalWood2>();
  RegisterDistortionClass<FractalWood3>();
  RegisterDistortionClass<CustomPattern>();

  // The order here defines the type numbers, so moving an entry changes what a stored
  // DistortionType selects. The 16 built-in entries take types 1 to 16, and the first custom
  // pattern gets position 16, type 17 and file 0016.xml.
  AppendPrototype<SimpleNoise>();
  AppendPrototype<GaussianNoise>();
  AppendPrototype<SinualShape>();
  AppendPrototype<StepsShape>();
  AppendPrototype<SawShape>();
  AppendPrototype<HexShape>();
  AppendPrototype<RandSpheresShape>();
  AppendPrototype<FractalPores>();
  AppendPrototype<FractalPimples>();
  AppendPrototype<FractalNoise>();
  AppendPrototype<FractalNoise2>();
  AppendPrototype<FractalNoise3>();
  AppendPrototype<FractalNoise4>();
  AppendPrototype<FractalWood1>();
  AppendPrototype<FractalWood2>();
  AppendPrototype<FractalWood3>();
  LoadFillPatterns();
  return true;
}

std::string CustomPatternListName(int32_t k) {
  if (k < 0 || k >= DistortionPrototypes.GetAmount()) return "";
  CustomPattern* p = AsPattern(DistortionPrototypes[k]);
  if (!p) return "";
  if (p->Name.buf && *p->Name.buf) return std::string("#Custom: ") + p->Name.buf;
  // Only nameless patterns are counted, up to and including k: in a run of nameless, named,
  // nameless, the last is "#Custom #2".
  int32_t number = 0;
  for (int32_t i = 0; i <= k; ++i) {
    CustomPattern* q = AsPattern(DistortionPrototypes[i]);
    if (q && !(q->Name.buf && *q->Name.buf)) ++number;
  }
  return "#Custom #" + std::to_string(number);
}

void RebuildDistortionEnum() {
  Enumerator* e = EnumeratorTable::Get("DISTORTION_TYPE");
  e->Clear();
  e->Add("NO_DISTORTION", 0);
  for (int32_t k = 0; k < DistortionPrototypes.GetAmount(); ++k) {
    BasicDistortion* d = DistortionPrototypes[k];
    if (!d) continue;
    if (AsPattern(d))
      e->Add(CustomPatternListName(k).c_str(), k + 1);
    else
      e->Add(d->GetClassName(), k + 1);
  }
  // The amount is read before the entry is added. With 18 distortions the entries 0 to 18 exist by
  // then, so this one gets 19, the first value that makes SwitchDistortion create a pattern.
  e->Add("CUSTOM_DISTORTION", e->GetAmount());
}

// Release empties the tool's pointer and hands ownership over; the modulator deletes the object or
// keeps it while bound.
void DetachCurrentDistortion() { TheFillModificator.TakeDetached(DistortionPtr.Release()); }

void ClampDistortionType() {
  const int32_t n = DistortionPrototypes.GetAmount();
  if (DistortionType < 0) DistortionType = 0;
  // "CUSTOM_DISTORTION" (n + 1) and beyond would make new patterns: a loaded value never does.
  if (DistortionType > n) DistortionType = n;
}

// Answers true when the working copy was replaced or dropped, or a pattern was added; false means
// nothing was touched but a negative type, which becomes 0.
bool SwitchDistortion() {
  bool changed = false;
  if (DistortionType == 0 && CurrentDistortion()) {
    DetachCurrentDistortion();
    changed = true;
  }
  if (DistortionType < 0) DistortionType = 0;
  // A type past the end asks for a new pattern. With 18 entries, type 19 or 40 appends one and
  // DistortionType becomes 19.
  if (DistortionType > DistortionPrototypes.GetAmount()) {
    CustomPattern* pattern = new CustomPattern;
    static_cast<BaseClass*>(pattern)->SetParent(&DistortionPrototypes);
    DistortionPrototypes.Add(pattern);
    DistortionType = DistortionPrototypes.GetAmount();
    changed = true;
    RebuildDistortionEnum();
  }
  BasicDistortion* prototype = DistortionType >= 1 ? DistortionPrototypes[DistortionType - 1] : nullptr;
  const char* className = prototype ? prototype->GetClassName() : "";
  if (!changed) {
    if (DistortionType == 0) return false;
    BasicDistortion* current = CurrentDistortion();
    // The class name alone cannot tell two custom patterns apart, so the type number has to match
    // as well.
    if (DistortionType == LastDistortionType && current && std::strcmp(current->GetClassName(), className) == 0)
      return false;
  }
  if (BasicDistortion* current = CurrentDistortion()) {
    // The user's edits live in the working copy and would be lost without this write-back. The
    // range test also skips it after a deletion, when LastDistortionType is -1 and the old
    // prototype is gone.
    if (LastDistortionType >= 1 && LastDistortionType <= DistortionPrototypes.GetAmount()) {
      BasicDistortion* old = DistortionPrototypes[LastDistortionType - 1];
      if (old) current->CopyTo(old, false);
    }
    DetachCurrentDistortion();
  }
  LastDistortionType = DistortionType;
  if (prototype) {
    ClassDescriptor* d = ClassTable::Find(className);
    if (d && d->Prototype) {
      // The registered class supplies an object of the right type and the list's prototype
      // supplies its settings. Textures are reloaded last, once the copied settings are in place.
      BasicDistortion* made = dynamic_cast<BasicDistortion*>(d->Prototype->New());
      if (made) {
        DistortionPtr.Set(made);
        prototype->CopyTo(made, false);
        changed = true;
        made->ReloadTextures();
      }
    }
  }
  // Saving follows the write-back, so the files receive the edits just copied into the prototype.
  SaveFillPatterns();
  RebuildDistortionEnum();
  return changed;
}

// One failed file does not stop the others; each failed path is logged and appended to failures on
// its own line. Only a missing folder ends the work early.
bool SaveFillPatterns(std::string* failures) {
  bool ok = true;
  auto fail = [&](const std::string& path, const char* what) {
    ok = false;
    Logger::Error("Fill pattern file %s could not be %s", path.c_str(), what);
    if (failures) {
      if (!failures->empty()) *failures += "\n";
      *failures += path;
    }
  };
  std::error_code error;
  const std::filesystem::path folder = platform::ResolvePath(kFillPatternFolder);
  if (!std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    // The folder is tested again instead of trusting the create call, so a plain file of that name
    // also counts as a failure.
    if (!std::filesystem::is_directory(folder, error)) {
      fail(kFillPatternFolder, "created");
      return false;
    }
  }
  // Each pattern is written whole to a temporary file and renamed over its old file (WriteToFile), so a
  // failed write leaves the file that was there.
  std::set<std::string> listed;
  for (int32_t k = 0; k < DistortionPrototypes.GetAmount(); ++k) {
    CustomPattern* p = AsPattern(DistortionPrototypes[k]);
    if (!p) continue;
    // The name is listed before the write, so a pattern whose write fails keeps its earlier file
    // through the removal pass below.
    listed.insert(Upper(PatternFileName(k)));
    const std::string path = PatternPath(k);
    if (!p->WriteToFile(path.c_str())) fail(path, "written");
  }
  // Only files that no pattern names any more are removed.
  ClassArray<_str> files;
  ScanFolder((std::string(kFillPatternFolder) + "\\").c_str(), "*.xml", &files, false);
  for (int32_t i = 0; i < files.GetAmount(); ++i) {
    const char* path = files[i] && files[i]->buf ? files[i]->buf : nullptr;
    if (!path) continue;
    // Positions close up after a deletion: if 0016 to 0018 existed and one pattern went, 0018.xml
    // is left over and removed here. Every other .xml file the scan finds under an unlisted name
    // goes too.
    if (listed.count(Upper(FileNameOf(path)))) continue;
    if (!platform::DeleteFile(path)) fail(path, "removed");
  }
  return ok;
}

// Patterns are appended in the order the scan returns them, so the built-in prototypes must
// already be in the list. The position, not the old file name, decides the name at the next save.
void LoadFillPatterns() {
  ClassArray<_str> files;
  ScanFolder((std::string(kFillPatternFolder) + "\\").c_str(), "*.xml", &files, false);
  for (int32_t i = 0; i < files.GetAmount(); ++i) {
    const char* path = files[i] && files[i]->buf ? files[i]->buf : nullptr;
    if (!path) continue;
    CustomPattern* pattern = new CustomPattern;
    // A file that cannot be read still gives a (default) pattern, so the numbering stays the list's.
    if (!pattern->ReadFromFile(path)) Logger::Warning("Fill pattern file %s could not be read", path);
    static_cast<BaseClass*>(pattern)->SetParent(&DistortionPrototypes);
    DistortionPrototypes.Add(pattern);
  }
}

void DeletePatternCommand(CustomPattern* /*pattern*/) {
  if (!AskYesNo("ARE_YOU_SURE_DELETE_PATTERN", "DELETING_PATTERN")) return;
  if (DistortionType < 1 || DistortionType > DistortionPrototypes.GetAmount()) return;
  // DistortionType picks the pattern to delete. Stepping it down selects the entry before it, so
  // deleting type 18 leaves 17 chosen.
  DistortionPrototypes.DelElement(DistortionType - 1);
  --DistortionType;
  // The working copy is dropped without a write-back, since its prototype no longer exists. The
  // file stays on disk until the next SaveFillPatterns.
  DetachCurrentDistortion();
  LastDistortionType = -1;
}

void ResetDistortionList() {
  DetachCurrentDistortion();
  DistortionPrototypes.DeleteElements();
  LastDistortionType = 0;
  // Clearing the flag lets BuildDistortionPrototypes run again and reload the pattern files;
  // DistortionType keeps its value.
  g_built = false;
}
