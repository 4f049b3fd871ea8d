// The list of fill distortions and the user's fill patterns.
//
// `DistortionPrototypes` holds one prototype per entry of the fill tool's "DistortionType" choice: the
// sixteen procedural classes (FillDistortions.h), then one `CustomPattern` per user pattern. Entry k
// belongs to the DistortionType value k + 1; 0 is no distortion. The panel edits `CurrentDistortion()`,
// a separate object held by `DistortionPtr` (the tool's "Ptr" member); a switch of entries copies the
// settings back into the old entry's prototype and out of the new one's, so patterns keep their edits.
// A current distortion that is replaced goes to the fill modulator, which frees it once unbound.
//
// Pattern files: "FillPatterns\%04d.xml", numbered by the pattern's index in the list (the first pattern
// is file 16), one `CustomPattern` in the class engine's XML form each. Every switch rewrites them: each
// file is written whole to a temporary file and renamed over the old one, files that no pattern names any
// more are removed, and a file that cannot be written or removed is reported (log and return value).
//
// The "DISTORTION_TYPE" enumerator: ("NO_DISTORTION", 0), one entry per prototype (a class name, or for a
// pattern "#Custom: name" / "#Custom #n" with n counting the unnamed patterns from 1), and
// ("CUSTOM_DISTORTION", count of entries), which adds a new pattern when chosen.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "ClassEngine/ClassArray.h"
#include "tools/fill/FillDistortions.h"

extern ClassArray<BasicDistortion> DistortionPrototypes;
// The tool's "Ptr" member: owns the current distortion.
extern ClassPtr<BasicDistortion> DistortionPtr;
inline BasicDistortion* CurrentDistortion() { return DistortionPtr.Get(); }

// The folder of the pattern files.
constexpr const char* kFillPatternFolder = "FillPatterns";

// Registers the seventeen distortion classes, fills the sixteen procedural prototypes and reads the
// pattern files. Once; later calls do nothing and answer false.
bool BuildDistortionPrototypes();
// Refills "DISTORTION_TYPE" from the list.
void RebuildDistortionEnum();
// The name "DISTORTION_TYPE" gives a pattern at index k of the list.
std::string CustomPatternListName(int32_t k);

// The per-frame switch: keeps CurrentDistortion, the prototypes, the files and the enumerator consistent
// with DistortionType. True when anything changed.
bool SwitchDistortion();
// Takes CurrentDistortion out of the pointer (to the modulator, which frees it once unbound).
void DetachCurrentDistortion();
// A DistortionType read from settings, brought into 0 .. the "CUSTOM_DISTORTION" value.
void ClampDistortionType();
// The type in force at the last switch (-1 forces the next switch).
extern int32_t LastDistortionType;

// Writes every pattern to its file and removes the files no pattern names; false when a file could not
// be written or removed (each failure is logged; `failures`, when given, gets the paths).
bool SaveFillPatterns(std::string* failures = nullptr);
// Appends one pattern per file "FillPatterns\*.xml", in name order (a file that cannot be read still
// gives a default pattern; its problem is logged).
void LoadFillPatterns();

// The command of a pattern's "DeletePattern" button: asks, then removes the selected pattern.
class CustomPattern;
void DeletePatternCommand(CustomPattern* pattern);

// Empties the list and the pointer and forgets that it was built (tests).
void ResetDistortionList();
