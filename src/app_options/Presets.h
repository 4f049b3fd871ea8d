// The preset store: stored pen set-ups (pen shape or random-pen set, strip, radius, depth, focal shift,
// smoothing, colours, opacities, specular, material with its projection, fill settings) with flags that say
// which of these a preset brings back when it is applied.
//
// Files: "Presets.xml" in the working directory and user-chosen "*.preset" files hold the whole store as the
// class engine's reflected XML (root "PresetsManager", then "Presets", one "OnePreset" per preset, members in
// registration order). Pens are named by text, never by pointer: an image pen by its name, a procedural pen
// by "#" and its index in the pen list (so the reference follows the list's order), none by the empty text.
// Writes go to a temporary file that replaces the old one only when complete.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ValueTypes.h"

class PresetsSettings : public BaseClass {
  CLASS_ENGINE_CLASS(PresetsSettings)
  bool StorePenShape = true;
  bool StoreStrip = true;
  bool StoreRadius = true;
  bool StoreDepth = true;  // also carries the smoothing
  bool StoreFocal = true;
  bool StoreSmooth = true;  // carried in the file, not consulted
  bool StoreColors = false;
  bool StoreOpacity = true;
  bool StoreSpecular = true;
  bool StoreSpeclOpacity = true;
  bool StoreMaterial = true;  // material, mapping, picture matrix and fill settings
  bool StoreFillPattern = false;  // carried in the file, not consulted

  PresetsSettings() { SetDefaults(); }
  // Every flag to its default except StoreFillPattern, which keeps its value.
  void SetDefaults();
  bool IsReflected() override { return true; }
  void Reset(void* data) override;
  void RegisterMembers() override;
};

class OneRandomPen : public BaseClass {
  CLASS_ENGINE_CLASS(OneRandomPen)
  _str Name;            // pen reference
  int32_t PenPreview = -1;  // not saved

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

class OnePreset : public BaseClass {
  CLASS_ENGINE_CLASS(OnePreset)
  _str Name;
  ClonesArray<OneRandomPen> RPens;
  PresetsSettings Sets;
  _str ShapeName;
  _str StripName;
  float Radius = 0, Depth = 0, Focal = 0, Smooth = 0;
  int32_t Color = 0, Color2 = 0;  // packed, first component in the low byte
  float Opacity = 0, SpecOpacity = 0, Specular = 0;
  int32_t MtlIndex = 0;
  int32_t MappingType = 0;
  bool IgnoreColor = false;
  float M[16] = {};  // picture matrix, element 4 x row + column saved as "M" row column
  bool EnableFillPattern = false;
  _str Filler;  // the fill tool's settings as XML text

  // Preview texture ids, not saved; -1 when none.
  int32_t ShapePreview = -1, StripPreview = -1, MaterialPreview = -1;

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

class PresetsManager : public BaseClass {
  CLASS_ENGINE_CLASS(PresetsManager)
  ClonesArray<OnePreset> Presets;

  bool IsReflected() override { return true; }
  // Every member of every preset is written, also those equal to their defaults (an empty "RPens" too).
  bool GetSaveFlag() override { return false; }
  void RegisterMembers() override;

  // Captures the live pen state as "Preset #n", puts it first and saves "Presets.xml"; false when that
  // file could not be written (the preset is kept in the list all the same).
  bool AddCurrent();
  // Brings preset `index` back into the live state; nothing for an index outside the list.
  void Apply(int index);
  // Reads a preset file: replace empties the list first, append puts the file's presets in front of the
  // existing ones. A file that cannot be read changes nothing with append. False when nothing was read.
  bool LoadFile(const char* path, bool replace);
};

// The process-wide store.
PresetsManager& ThePresetsManager();
// Numbers the names of new presets; 1 at start-up.
extern int32_t PresetCounter;

// Writes the object as reflected XML through a temporary file; on failure logs it and keeps the old file.
bool SaveToXmlFile(BaseClass* object, const char* path);

// Pen references (see the head comment). Index of pen or strip the reference names, -1 for none.
int ResolvePenRef(const char* ref);
int ResolveStripRef(const char* ref);
// The reference of pen i of the pen list ("#i" allowed only with withIndex); of strip i, names only.
void GetPenRefName(int pen, _str* target, bool withIndex);
void GetStripRefName(int strip, _str* target);
void SelectPenShapeByRef(const char* ref, bool randomMode);
void SelectStripByRef(const char* ref);
int PenShapePreviewByRef(const char* ref);
int StripPreviewByRef(const char* ref);
