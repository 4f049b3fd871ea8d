/*
 * Saves and loads displacement maps and carries the coefficient from one to the other. Both save
 * commands run SaveDisp with their own writer and bmp label; it settles the material, then the
 * path, and lets WriteFilePerMaterial call WriteDisp for each file. WriteDisp keeps the
 * coefficient the writer returns in DisplacementCoefficient and logs it. The load command proposes
 * that value as editable text, parses the answer and passes the result to the loader.
 */
#include "main_window/DisplacementCommands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app_options/InputDialogs.h"
#include "app_options/RememberedState.h"
#include "export/DisplacementMaps.h"
#include "export/ExportDriver.h"
#include "main_window/MainWindowShared.h"
#include "model/PolyMesh.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Path.h"
#include "simple_widgets/LocalText.h"
#include "ui/FileDialogHelper.h"
#include "main_window/FileCommands.h"
#include "main_window/MaterialChoice.h"
#include "widgets/FileDialog.h"

float DisplacementCoefficient = 1.0f;

namespace {

// One folder for the three commands.
char DispFolder[kRememberedFolderSize] = "UserData\\";

// Saving and loading share one key and buffer, so a load starts in the folder of the last
// confirmed save.
bool RunDispDialog(FileDialog& dialog) {
  GetRememberedFolder("DISPTEMP", DispFolder, kRememberedFolderSize);
  if (!ShowFileDialogIn(&dialog, DispFolder)) return false;
  SetRememberedFolder("DISPTEMP", DispFolder);
  return true;
}

using DispWriter = float (*)(PolyMesh& model, const char* path, bool sourceUV);

// The context is the address of a DispWriter variable, not the function pointer itself, hence the
// cast to DispWriter* and the dereference.
void WriteDisp(const char* path, void* context) {
  const float coefficient = (*static_cast<DispWriter*>(context))(GetPolyMesh(), path, UseSourceUV);
  // A successful save never answers 0 (a flat relief still has a unit coefficient): 0 is a failed file,
  // already reported, which must not replace the coefficient of the maps that exist.
  if (!(coefficient > 0)) return;
  // In a batch this runs once per file: each success adds its own history line, and the last one's
  // coefficient stays for the next load prompt.
  DisplacementCoefficient = coefficient;
  AppendDispHistory(coefficient);
}

bool SaveDisp(DispWriter writer, const char* bmpLabel) {
  SaveFileDialog dialog;
  dialog.AddFilter("tif - files,16 bit", "*.tif");
  dialog.AddFilter("tiff - files,32 bit, float", "*.tiff");
  dialog.AddFilter(bmpLabel, "*.bmp");
  dialog.SetDefaultExt("tiff");
  if (!SelectMaterialToExport()) return true;
  if (!RunDispDialog(dialog)) return false;
  // Read only after SelectMaterialToExport, which may change the material. Without source UVs a
  // single file is written even when all materials are chosen.
  const bool all = GetPolyMesh().CurrentMaterial == kAllMaterials && UseSourceUV;
  WriteFilePerMaterial(&dialog, all, &WriteDisp, &writer);
  return true;
}

}  // namespace

std::string DispHistoryLine(const platform::LocalTime& when, const char* modelName, float coefficient) {
  char line[1024];
  std::snprintf(line, sizeof line, "%d.%02d.%d %02d:%02d  %s  : %.04f\n", when.day, when.month, when.year, when.hour,
                when.minute, modelName ? modelName : "", double(coefficient));
  return line;
}

void AppendDispHistory(float coefficient) {
  std::FILE* file = std::fopen(platform::ResolvePath("ExportDispHistory.txt").c_str(), "a");
  if (!file) return;
  const std::string line = DispHistoryLine(platform::GetLocalTime(), GetPolyMesh().FileName.c_str(), coefficient);
  std::fputs(line.c_str(), file);
  std::fclose(file);
}

bool ParseDispCoefficient(const char* text, float* value) {
  if (!text) return false;
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  // strtof leaves end at text when it finds no number. "1.5abc" gives 1.5, while "inf" and an
  // overflowing "1e99" fail the finite test; on failure *value is left untouched.
  if (end == text || !std::isfinite(v)) return false;
  if (value) *value = v;
  return true;
}

bool PenInterface::SaveLayerDispCommand() {
  return SaveDisp(&SaveLayerDisplacement, "bmp - files - 8 bit (32-bit export is disabled)");
}

bool PenInterface::SaveLayersDispCommand() { return SaveDisp(&SaveDisplacementMap, "bmp - files"); }

bool PenInterface::LoadLayerDispCommand() {
  OpenFileDialog dialog;
  dialog.AddFilter("tiff,tga,bmp,png,jpg,dds - files", "*.tif*;*.tga;*.bmp;*.png;*.jpg;*.dds");
  dialog.SetDefaultExt("tiff");
  if (!SelectMaterialToImport()) return true;
  if (!RunDispDialog(dialog)) return false;
  char text[64];
  std::snprintf(text, sizeof text, "%.03f", double(DisplacementCoefficient));
  if (!InputValueDialog("ENTER_DISP_COEF", "DISP_MAP_LOADING", text, int(sizeof text))) return true;
  float coefficient = 0;
  if (!ParseDispCoefficient(text, &coefficient)) {
    // Loaded with 0 the map would flatten the relief it is meant to restore.
    const std::string message = std::string(GetLocalText("DISP_COEF_NOT_NUMBER")) + "\n" + text;
    platform::MessageBox(message.c_str(), GetLocalText("DISP_MAP_LOADING"), MB_OK | MB_ICONWARNING);
    return true;
  }
  // The typed value also becomes the next load's proposal, until a successful save or another
  // entry replaces it.
  DisplacementCoefficient = coefficient;
  LoadDisplacementMap(GetPolyMesh(), dialog.FileName, coefficient, UseSourceUV);
  return true;
}
