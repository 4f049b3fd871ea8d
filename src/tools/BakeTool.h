// The texture bake as a menu command: BakeTextureTool, registered in the tool list as "BakeTexture" (file
// menu group 2, no tool button, never the current tool), whose one command asks for the bake settings in a
// modal dialog and runs the bake (BakePipeline.h).
//
// The command: the settings are read from "ToolsPresets\BakeTexture.xml" (a damaged file is reported and
// leaves them as they were); the dialog shows them with Ok and Cancel; Cancel ends there with nothing
// written. Ok makes the folder "ToolsPresets" when missing, writes the settings back, chooses the low-poly
// model (the painted model's own polygons, or the mesh file MeshName; a mesh file that cannot be read is
// reported and nothing is baked), and bakes. Image files that could not be written are reported in one
// message.
#pragma once
#include "comms/cMesh.h"
#include "tools/BakeParams.h"
#include "tool_framework/BasicTool.h"

class _str;

// What the command did.
enum class BakeCommandResult { DialogCancelled, MeshNotLoaded, Empty, Baked, Stopped };

// The preset file of the bake settings.
constexpr const char* kBakePresetFile = "ToolsPresets\\BakeTexture.xml";

// Start-up of the bake: its enumerations are filled. Called by InstallPaintingServices, which so also links
// the tool's self-registering instance into the program.
void InstallBakeTool();

// The whole command on the given settings.
BakeCommandResult RunBakeCommand(BakeParams& params);
// The bake with a loaded mesh (or none) and the five output names; image write failures are reported.
BakeCommandResult BakeWithMesh(BakeParams& params, comms::cMesh* mesh, const _str names[5]);


class BakeTextureTool : public BasicTool {
  CLASS_ENGINE_CLASS(BakeTextureTool)
 public:
  BakeTextureTool();
  ~BakeTextureTool() override;
  BakeTextureTool(const BakeTextureTool&) = delete;
  BakeTextureTool& operator=(const BakeTextureTool&) = delete;

  // Owned.
  BakeParams* Params;

  static BakeTextureTool Instance;

  const char* GetHintKey() override { return "BAKE_TOOL_HINT"; }
  const char* GetNameKey() override { return "BAKE_TOOL"; }
  int GetGroup() override { return 2; }
  bool IsAvailable() override { return false; }
  int GetCommandCount() override { return 1; }
  using BasicTool::RunCommand;
  void RunCommand(int) override { RunBake(); }
  const char* GetCommandNameKey(int) override { return "BAKE_TOOL"; }
  const char* GetCommandHintKey(int) override { return "BAKE_TOOL_HINT"; }

  void RunBake();
  void Bake(comms::cMesh* mesh, const _str names[5]);
};
