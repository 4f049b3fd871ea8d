/*
 * Captures the live pen state as presets, keeps them as XML and puts them back. AddCurrent reads
 * the installed shell and the picture mapping globals into a new record, inserts it and saves the
 * whole store; Apply writes the flagged parts back, with the material and fill settings last.
 * LoadFile reads records and then works out their preview ids, which the file does not hold. Pens
 * and strips travel as text references: GetPenRefName and GetStripRefName write them, and the
 * resolve functions turn them back into list indices, with -1 for no match.
 */
#include "app_options/Presets.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ClassEngine/XmlNode.h"
#include "app_services/PictureProjection.h"
#include "app_services/TexImage.h"
#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"
#include "engine_base/kLog.h"
#include "math/Vector4D.h"

int32_t PresetCounter = 1;

// ---------------------------------------------------------------------------------------------------------
// Records

void PresetsSettings::SetDefaults() {
  // StoreFillPattern is left out here, so a Reset of an existing object keeps that flag as it was.
  StorePenShape = StoreStrip = StoreRadius = StoreDepth = StoreFocal = StoreSmooth = true;
  StoreColors = false;
  StoreOpacity = StoreSpecular = StoreSpeclOpacity = StoreMaterial = true;
}

void PresetsSettings::Reset(void* data) {
  if (auto* s = static_cast<PresetsSettings*>(AsObject(data))) s->SetDefaults();
}

void PresetsSettings::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterValueMember<_bool>(this, &StorePenShape, "StorePenShape");
  RegisterValueMember<_bool>(this, &StoreStrip, "StoreStrip");
  RegisterValueMember<_bool>(this, &StoreRadius, "StoreRadius");
  RegisterValueMember<_bool>(this, &StoreDepth, "StoreDepth");
  RegisterValueMember<_bool>(this, &StoreFocal, "StoreFocal");
  RegisterValueMember<_bool>(this, &StoreSmooth, "StoreSmooth");
  RegisterValueMember<_bool>(this, &StoreColors, "StoreColors");
  RegisterValueMember<_bool>(this, &StoreOpacity, "StoreOpacity");
  RegisterValueMember<_bool>(this, &StoreSpecular, "StoreSpecular");
  RegisterValueMember<_bool>(this, &StoreSpeclOpacity, "StoreSpeclOpacity");
  RegisterValueMember<_bool>(this, &StoreMaterial, "StoreMaterial");
  RegisterValueMember<_bool>(this, &StoreFillPattern, "StoreFillPattern");
}

void OneRandomPen::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterObjectMember<_str>(this, &Name, "Name");
}

void OnePreset::RegisterMembers() {
  if (!BeginRegistration()) return;
  static const char* const kMatrixNames[16] = {"M00", "M01", "M02", "M03", "M10", "M11", "M12", "M13",
                                               "M20", "M21", "M22", "M23", "M30", "M31", "M32", "M33"};
  RegisterObjectMember<_str>(this, &Name, "Name");
  {
    // A short-lived instance registers the element class before the array member that holds such
    // elements is registered.
    OneRandomPen* t = new OneRandomPen;
    RegisterClass<OneRandomPen>(t, nullptr);
    delete t;
  }
  RegisterObjectMember<ClonesArray<OneRandomPen>>(this, &RPens, "RPens");
  RegisterObjectMember<PresetsSettings>(this, &Sets, "Sets");
  RegisterObjectMember<_str>(this, &ShapeName, "ShapeName");
  RegisterObjectMember<_str>(this, &StripName, "StripName");
  RegisterValueMember<_float>(this, &Radius, "Radius");
  RegisterValueMember<_float>(this, &Depth, "Depth");
  RegisterValueMember<_float>(this, &Focal, "Focal");
  RegisterValueMember<_float>(this, &Smooth, "Smooth");
  RegisterValueMember<_int>(this, &Color, "Color");
  RegisterValueMember<_int>(this, &Color2, "Color2");
  RegisterValueMember<_float>(this, &Opacity, "Opacity");
  RegisterValueMember<_float>(this, &SpecOpacity, "SpecOpacity");
  RegisterValueMember<_float>(this, &Specular, "Specular");
  RegisterValueMember<_int>(this, &MtlIndex, "MtlIndex");
  RegisterValueMember<_int>(this, &MappingType, "MappingType");
  RegisterValueMember<_bool>(this, &IgnoreColor, "IgnoreColor");
  // The names follow the row-by-row layout: M[6] is row 1, column 2 and is saved as "M12".
  for (int i = 0; i < 16; ++i) RegisterValueMember<_float>(this, &M[i], kMatrixNames[i]);
  RegisterValueMember<_bool>(this, &EnableFillPattern, "EnableFillPattern");
  RegisterObjectMember<_str>(this, &Filler, "Filler");
}

void PresetsManager::RegisterMembers() {
  if (!BeginRegistration()) return;
  {
    OnePreset* t = new OnePreset;
    RegisterClass<OnePreset>(t, nullptr);
    delete t;
  }
  RegisterObjectMember<ClonesArray<OnePreset>>(this, &Presets, "Presets");
}

PresetsManager& ThePresetsManager() {
  static PresetsManager manager;
  return manager;
}

bool SaveToXmlFile(BaseClass* object, const char* path) {
  // A null object or path fails without a log line; the warning below is for a write that was
  // tried and failed.
  if (!object || !path) return false;
  if (object->WriteToFile(path)) return true;
  Logger::Warning("Unable to write %s; the old file is kept", path);
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// Pen references

namespace {

// "#n": the leading decimal digits after '#' (0 when there are none); -1 when the number leaves the list.
int IndexRef(const char* digits, int count) {
  long long n = 0;
  for (const char* p = digits; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    // Leaving as soon as n reaches count also keeps a long digit string from overflowing n. With
    // 40 pens, "12" gives 12, "7x" gives 7 and "40" gives -1 at its second digit.
    if (n >= count) return -1;
  }
  // This test matters for an empty list: with no digits n is still 0, which is valid only when
  // count is above 0.
  return n < count ? int(n) : -1;
}

// Searches from the end, so of several patterns with the same name the one with the highest index
// wins. The member pointers let pens and strips share the loop, and the calls still reach the
// overrides of the installed shell.
int LastPatternNamed(const char* name, int count, bool (OptionsShell::*isPattern)(int),
                     std::string (OptionsShell::*nameOf)(int)) {
  OptionsShell& shell = GetOptionsShell();
  for (int i = count - 1; i >= 0; --i)
    if ((shell.*isPattern)(i) && (shell.*nameOf)(i) == name) return i;
  return -1;
}

uint32_t PackColor(const float c[4]) {
  return Vector4DToColor(Vector4D(c[0] * 255, c[1] * 255, c[2] * 255, c[3] * 255));
}

void UnpackColor(int32_t packed, float out[4]) {
  const uint32_t c = uint32_t(packed);
  // Byte i becomes component i. For 0xFF4080C0 the result is 192/255, 128/255, 64/255 and 1, about
  // 0.753, 0.502, 0.251 and 1.
  for (int i = 0; i < 4; ++i) out[i] = float((c >> (8 * i)) & 0xFF) / 255.0f;
}

}  // namespace

int ResolvePenRef(const char* ref) {
  if (!ref || !*ref) return -1;
  OptionsShell& shell = GetOptionsShell();
  const int count = shell.PenCount();
  // A leading '#' is taken as an index before any name is looked at, so the name search does not
  // see such text.
  if (ref[0] == '#') return IndexRef(ref + 1, count);
  return LastPatternNamed(ref, count, &OptionsShell::PenIsPattern, &OptionsShell::PenName);
}

// Strips have no index form: "#2" is looked up here as a name like any other text.
int ResolveStripRef(const char* ref) {
  if (!ref || !*ref) return -1;
  return LastPatternNamed(ref, GetOptionsShell().StripCount(), &OptionsShell::StripIsPattern,
                          &OptionsShell::StripName);
}

// The target is emptied first, so a pen outside the list, or a pen without a name when withIndex
// is false, leaves the empty text that the resolve functions answer with -1. With withIndex, such
// a pen at index 12 becomes "#12".
void GetPenRefName(int pen, _str* target, bool withIndex) {
  if (!target) return;
  *target = "";
  OptionsShell& shell = GetOptionsShell();
  if (pen < 0 || pen >= shell.PenCount()) return;
  if (shell.PenIsPattern(pen)) {
    *target = shell.PenName(pen).c_str();
  } else if (withIndex) {
    // Room enough for '#', the ten digits of the largest int and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "#%d", pen);
    *target = text;
  }
}

void GetStripRefName(int strip, _str* target) {
  if (!target) return;
  *target = "";
  OptionsShell& shell = GetOptionsShell();
  if (strip >= 0 && strip < shell.StripCount() && shell.StripIsPattern(strip))
    *target = shell.StripName(strip).c_str();
}

void SelectPenShapeByRef(const char* ref, bool randomMode) {
  OptionsShell& shell = GetOptionsShell();
  const int i = ResolvePenRef(ref);
  if (i < 0 || i == shell.CurrentPen()) return;
  // In random mode the previous pen keeps its image, because it may be an earlier member of the
  // set being built.
  if (!randomMode) shell.FreePenImage(shell.CurrentPen());
  shell.SetCurrentPen(i);
  shell.LoadPenImage(i);
  if (randomMode) shell.RandomPens().push_back(i);
}

// Unlike a pen reference, which changes nothing when it does not resolve, an unknown or empty
// strip reference selects strip 0, so a preset stored without a strip also turns the strip off.
void SelectStripByRef(const char* ref) {
  OptionsShell& shell = GetOptionsShell();
  const int i = ResolveStripRef(ref);
  if (i >= 0 && i == shell.CurrentStrip()) return;
  // The old image is freed while CurrentStrip still names it; after SetCurrentStrip the old index
  // would be lost.
  shell.FreeStripImage(shell.CurrentStrip());
  const int chosen = i >= 0 ? i : 0;
  shell.SetCurrentStrip(chosen);
  shell.LoadStripImage(chosen);
}

int PenShapePreviewByRef(const char* ref) {
  const int i = ResolvePenRef(ref);
  return i < 0 ? -1 : GetOptionsShell().PenPreview(i);
}

int StripPreviewByRef(const char* ref) {
  const int i = ResolveStripRef(ref);
  return i < 0 ? -1 : GetOptionsShell().StripPreview(i);
}

// ---------------------------------------------------------------------------------------------------------
// Capture, apply, load

bool PresetsManager::AddCurrent() {
  OptionsShell& shell = GetOptionsShell();
  auto* p = new OnePreset;
  char name[32];
  std::snprintf(name, sizeof name, "Preset #%d", int(PresetCounter));
  p->Name = name;
  // The number is used up even if saving fails below, so the next preset in this run gets a
  // different name.
  ++PresetCounter;
  const int penCount = shell.PenCount();
  for (int32_t n : shell.RandomPens()) {
    // Indices that no longer fit the pen list are skipped, so the stored set can be shorter than
    // the live one.
    if (n < 0 || n >= penCount) continue;
    auto* r = new OneRandomPen;
    GetPenRefName(n, &r->Name, true);
    r->PenPreview = shell.PenPreview(n);
    r->SetParent(&p->RPens);
    p->RPens.Add(r);
  }
  GetPenRefName(shell.CurrentPen(), &p->ShapeName, true);
  GetStripRefName(shell.CurrentStrip(), &p->StripName);
  const int pen = shell.CurrentPen();
  p->ShapePreview = pen >= 0 && pen < penCount ? shell.PenPreview(pen) : -1;
  // Strip 0 stands for no strip, so it gets no preview.
  p->StripPreview = shell.CurrentStrip() == 0 ? -1 : shell.StripPreview(shell.CurrentStrip());
  p->Radius = shell.GetPenValue(OptionsShell::Radius);
  p->Depth = shell.GetPenValue(OptionsShell::Depth);
  p->Focal = shell.GetPenValue(OptionsShell::Focal);
  p->Smooth = shell.GetPenValue(OptionsShell::Smooth);
  float c[4];
  shell.GetLiveColor(0, c);
  p->Color = int32_t(PackColor(c));
  shell.GetLiveColor(1, c);
  p->Color2 = int32_t(PackColor(c));
  p->Opacity = shell.GetPenValue(OptionsShell::Opacity);
  p->Specular = shell.GetPenValue(OptionsShell::Specular);
  p->SpecOpacity = shell.GetPenValue(OptionsShell::SpecOpacity);
  // The flags are copied into the preset, so later changes to the options do not alter what this
  // preset brings back.
  p->Sets.StorePenShape = AppOptions::PresSets.StorePenShape;
  p->Sets.StoreStrip = AppOptions::PresSets.StoreStrip;
  p->Sets.StoreRadius = AppOptions::PresSets.StoreRadius;
  p->Sets.StoreDepth = AppOptions::PresSets.StoreDepth;
  p->Sets.StoreFocal = AppOptions::PresSets.StoreFocal;
  p->Sets.StoreSmooth = AppOptions::PresSets.StoreSmooth;
  p->Sets.StoreColors = AppOptions::PresSets.StoreColors;
  p->Sets.StoreOpacity = AppOptions::PresSets.StoreOpacity;
  p->Sets.StoreSpecular = AppOptions::PresSets.StoreSpecular;
  p->Sets.StoreSpeclOpacity = AppOptions::PresSets.StoreSpeclOpacity;
  p->Sets.StoreMaterial = AppOptions::PresSets.StoreMaterial;
  p->Sets.StoreFillPattern = AppOptions::PresSets.StoreFillPattern;
  const int material = shell.CurrentMaterial();
  p->MtlIndex = material;
  p->MaterialPreview = material >= 0 && material < shell.MaterialCount() ? shell.MaterialPreview(material) : -1;
  p->MappingType = PictureMappingType;
  // Stored inverted: a toggle that is on gives IgnoreColor false, and Apply negates it again.
  p->IgnoreColor = !shell.GetMaterialColorToggle();
  // Copies 16 floats as raw bytes, so PictureMatrix has to keep the same size and element order as
  // M.
  std::memcpy(p->M, &PictureMatrix, sizeof p->M);
  // The fill settings are saved through their own reflection into a node and kept as XML text
  // inside a string member. The preset therefore needs no knowledge of the tool's members; without
  // a fill tool Filler stays empty.
  if (BaseClass* fill = shell.FillToolSettings()) {
    XmlNode node;
    fill->Save(&node, AsData(fill), nullptr);
    DString text;
    node.Write(text, 0);
    p->Filler = text.buf ? text.buf : "";
  }
  p->SetParent(&Presets);
  Presets.Insert(0, p);
  return SaveToXmlFile(this, "Presets.xml");
}

void PresetsManager::Apply(int index) {
  if (index < 0 || index >= Presets.NValues || !Presets.Values[index]) return;
  OptionsShell& shell = GetOptionsShell();
  OnePreset* p = Presets.Values[index];
  // The flags come from the preset itself, not from the current options.
  const PresetsSettings& s = p->Sets;
  if (s.StoreRadius) shell.SetPenValue(OptionsShell::Radius, p->Radius);
  if (s.StoreDepth) {
    shell.SetPenValue(OptionsShell::Depth, p->Depth);
    shell.SetPenValue(OptionsShell::Smooth, p->Smooth);
  }
  if (s.StoreFocal) shell.SetPenValue(OptionsShell::Focal, p->Focal);
  if (s.StoreColors) {
    float c[4];
    UnpackColor(p->Color, c);
    shell.SetLiveColor(0, c);
    UnpackColor(p->Color2, c);
    shell.SetLiveColor(1, c);
    shell.SetMaterialColorToggle(!p->IgnoreColor);
  }
  if (s.StoreOpacity) shell.SetPenValue(OptionsShell::Opacity, p->Opacity);
  if (s.StoreSpecular) shell.SetPenValue(OptionsShell::Specular, p->Specular);
  if (s.StoreSpeclOpacity) shell.SetPenValue(OptionsShell::SpecOpacity, p->SpecOpacity);
  if (s.StorePenShape) {
    shell.FreeAllPenImages();
    // The swap empties the list and releases its storage. It has to be empty here because
    // SelectPenShapeByRef appends each pen of a random set to it.
    std::vector<int32_t>().swap(shell.RandomPens());
    if (p->RPens.NValues > 0) {
      for (int32_t i = 0; i < p->RPens.NValues; ++i)
        if (p->RPens.Values[i]) SelectPenShapeByRef(p->RPens.Values[i]->Name.c_str(), true);
    } else {
      SelectPenShapeByRef(p->ShapeName.c_str(), false);
    }
  }
  if (s.StoreStrip) SelectStripByRef(p->StripName.c_str());
  // Everything below belongs to the material flag, the projection and fill settings included.
  if (!s.StoreMaterial) return;
  // A material that is missing or already current is not selected again, but the matrix and
  // mapping below are restored all the same.
  if (p->MtlIndex >= 0 && p->MtlIndex < shell.MaterialCount() && p->MtlIndex != shell.CurrentMaterial())
    shell.SelectMaterial(p->MtlIndex);
  std::memcpy(&PictureMatrix, p->M, sizeof p->M);
  PictureMappingType = p->MappingType;
  // An empty or unreadable Filler would reset the fill tool to its defaults: the tool is left as it is.
  BaseClass* fill = shell.FillToolSettings();
  if (fill && p->Filler.len > 0) {
    XmlNode node;
    if (node.Parse(p->Filler.c_str()) > 0) {
      // The reset comes after a successful parse and before the load, so values of the previous
      // settings do not mix with those of the preset.
      fill->Reset(AsData(fill));
      LoadErrors errors;
      fill->Load(&node, AsData(fill), &errors, nullptr);
      // Rebuilt after the load, so that the panel is made from the new values.
      shell.RebuildToolPanel();
    } else {
      Logger::Warning("Preset \"%s\": the fill settings do not read; the fill tool is left as it is",
                      p->Name.c_str());
    }
  }
}

bool PresetsManager::LoadFile(const char* path, bool replace) {
  OptionsShell& shell = GetOptionsShell();
  {
    // The element class is registered before the read, since LoadFromFile has to create presets
    // from their XML nodes.
    OnePreset* t = new OnePreset;
    RegisterClass<OnePreset>(t, nullptr);
    delete t;
  }
  std::vector<OnePreset*> kept;
  if (replace) {
    Presets.DeleteElements();
  } else {
    for (int32_t i = 0; i < Presets.NValues; ++i) kept.push_back(Presets.Values[i]);
    // Free lets go of the elements without deleting them, unlike DeleteElements above; the
    // pointers in kept are added back after the read.
    Presets.Free();
  }
  const bool read = LoadFromFile(path);
  const int materials = shell.MaterialCount();
  for (int32_t i = 0; i < Presets.NValues; ++i) {
    OnePreset* p = Presets.Values[i];
    if (!p) continue;
    // Texture ids hold for the running program alone, so they are looked up again from the
    // references. A pen or strip that this program does not have gets -1.
    p->ShapePreview = PenShapePreviewByRef(p->ShapeName.c_str());
    p->StripPreview = StripPreviewByRef(p->StripName.c_str());
    p->MaterialPreview = p->MtlIndex >= 0 && p->MtlIndex < materials ? shell.MaterialPreview(p->MtlIndex) : -1;
    for (int32_t k = 0; k < p->RPens.NValues; ++k)
      if (OneRandomPen* r = p->RPens.Values[k]) r->PenPreview = PenShapePreviewByRef(r->Name.c_str());
  }
  // With A and B in the file and X and Y in the store, the order becomes A, B, X, Y. The kept
  // presets join after the loop above and so retain the preview ids they had.
  for (OnePreset* p : kept) {
    p->SetParent(&Presets);
    Presets.Add(p);
  }
  return read;
}
