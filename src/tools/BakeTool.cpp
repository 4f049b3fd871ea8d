/*
 * Runs the texture bake from start to finish and turns what happened into message boxes and a
 * result code. RunBakeCommand takes the settings through preset, dialog and mesh loading, then
 * passes them to BakeWithMesh, which does the bake and reports on it. The tool object owns one set
 * of settings and uses it on both paths: RunBake goes through the dialog, while Bake starts
 * directly from a mesh and names supplied by the caller.
 */
#include "tools/BakeTool.h"

#include <string>

#include "comms/cIO.h"
#include "comms/cMessage.h"
#include "app_options/OptionsShell.h"
#include "engine_base/kLog.h"
#include "model/ModelOps.h"
#include "platform/win/File.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"
#include "tools/BakePipeline.h"

namespace {

void ShowBakeMessage(const char* key, const std::string& detail) {
  std::string text = GetLocalText(key);
  if (!detail.empty()) text += "\n" + detail;
  platform::MessageBox(text.c_str(), GetLocalText("BAKE_TOOL"), MB_OK | MB_ICONWARNING);
}

}  // namespace

BakeCommandResult BakeWithMesh(BakeParams& params, comms::cMesh* mesh, const _str names[5]) {
  BakeRequest request;
  request.mesh = mesh;
  request.params = &params;
  for (int k = 0; k < 5; ++k) request.names[k] = names[k].c_str();
  const BakeReport report = RunTextureBake(request);
  // Unwritten files are reported before the outcome is looked at, so a cancelled bake tells of
  // them too.
  if (!report.failed.empty()) {
    std::string list;
    for (const std::string& name : report.failed) list += name + "\n";
    ShowBakeMessage("BAKE_FILES_NOT_WRITTEN", list);
  }
  switch (report.outcome) {
    case BakeOutcome::Empty:
      return BakeCommandResult::Empty;
    case BakeOutcome::Cancelled:
      return BakeCommandResult::Stopped;
    // Failed files do not change the result: a bake that ran to its end returns Baked even after
    // the message above.
    default:
      return BakeCommandResult::Baked;
  }
}

BakeCommandResult RunBakeCommand(BakeParams& params) {
  std::string error;
  if (!params.LoadPreset(kBakePresetFile, &error)) ShowBakeMessage("BAKE_PRESET_NOT_READ", error);
  if (GetOptionsShell().ShowModalDialog("BAKE_TOOL_HINT", "BAKE_TOOL", {"Ok", "Cancel"}, 0, &params) != 1)
    return BakeCommandResult::DialogCancelled;
  platform::CreateDirectory("ToolsPresets");  // an existing folder is no error
  // A failed save is only logged, because the bake works from the settings in memory.
  if (!params.WriteToFile(kBakePresetFile)) Logger::Warning("The bake settings could not be written to %s", kBakePresetFile);
  // The order fixes what each index means to BakeWithMesh: 0 is colour and 4 is displacement.
  const _str names[5] = {params.ColorMap, params.SpecMap, params.TangentNormalMap, params.WorldSpaceNormalMap,
                         params.DisplcementMap};
  comms::cMesh* mesh = nullptr;
  // The mesh stays null when the current low-poly model is chosen or no file name is given; null
  // stands for the painted model's own polygons.
  if (!params.UseCurrentLoPolyMesh && *params.MeshName.c_str()) {
    comms::cWarningCapture warnings;  // told below in plain words; the log keeps the detail
    mesh = comms::cIO::LoadMesh(params.MeshName.c_str());
    // Baking the painted model's polygons instead would quietly give maps of another mesh.
    if (!mesh) {
      const std::string reason = warnings.Reason().c_str();
      ShowBakeMessage("BAKE_MESH_NOT_LOADED", params.MeshName.c_str() + (reason.empty() ? "" : "\n" + reason));
      return BakeCommandResult::MeshNotLoaded;
    }
    ExchangeFileAxes(*mesh);  // the painted model's axes and winding
  }
  const BakeCommandResult result = BakeWithMesh(params, mesh, names);
  // The loaded mesh belongs to this function, and deleting null does nothing.
  delete mesh;
  return result;
}

void InstallBakeTool() { EnsureBakeEnumerations(); }

BakeTextureTool BakeTextureTool::Instance;

BakeTextureTool::BakeTextureTool() : Params(new BakeParams) { RegisterTool(&Instance, "BakeTexture"); }

BakeTextureTool::~BakeTextureTool() { delete Params; }

void BakeTextureTool::RunBake() { RunBakeCommand(*Params); }

void BakeTextureTool::Bake(comms::cMesh* mesh, const _str names[5]) { BakeWithMesh(*Params, mesh, names); }

