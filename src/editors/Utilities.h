// Utilities: a scene node carrying maintenance commands for the engine's data folders; start-up puts one
// named "Utilities" under Root, where the object inspector shows its command "ArrangeTextures".
//
// ArrangeTextures sorts every texture file under the data root's "Textures" folder into its subfolders
// "Common" (named by a Texture node of some model), "Particles" (named by a particle renderer) and
// "_Removed" (named by nothing), reading every file under "Models" as a node file. A name matches a texture
// by its base name (no folder, no extension) ignoring letter case, the way models find their textures; when
// several tags reach a texture the last one, in model and tree order, decides its folder.
//
// Safety: only regular files are taken and symbolic links are never followed; the user is asked before
// anything moves; a texture is copied (through a temporary beside the target) and its source deleted only
// after the copy is complete; a target that already exists is never overwritten (the texture stays where it
// is and is reported). The outcome is reported to the user and each failure is logged by name.
// User-interface thread only.
#pragma once
#include <string>
#include <vector>

#include "engine/SNode.h"

class Utilities : public SNode {
 public:
  // The SNode members, then the method "ArrangeTextures".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Utilities"; }
  uint32_t GetClassID() const override { return MakeClassTag("EUTL"); }

  // Arranges the textures of the resource manager's data root (the current directory without one).
  void ArrangeTextures();
};

// The outcome of one arranging run. Names are the texture paths as found.
struct TextureArrangement {
  int32_t textures = 0;
  int32_t moved = 0;
  int32_t inPlace = 0;
  // False when the user declined: nothing was moved or created.
  bool confirmed = false;
  // A file of the same name is already in the target folder: the texture stays where it is.
  std::vector<std::string> kept;
  // The copy or the removal of the source failed (the source is still there).
  std::vector<std::string> failed;
  // Files under Models that are no node file.
  std::vector<std::string> unreadModels;
};

// Arranges the textures under `dataRoot` (a folder path; empty for the current directory): asks the user
// with a yes/no box first, then moves and reports with a message box.
TextureArrangement ArrangeTexturesIn(const std::string& dataRoot);
