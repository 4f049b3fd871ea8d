#include "layers/LayerOperations.h"
#include "main_window/LayerSymmetry.h"

#include "app_options/OptionsShell.h"
#include "model/PolyMesh.h"
#include "tool_framework/BasicTool.h"
#include "tools/masks/TopoSymmTool.h"
#include "tool_framework/TopoSymmetry.h"

bool RunLayerSymmetryCommand(int32_t layerId, int32_t op) {
  if (op < kDuplicateWithFlip || op > kCopyRedToBlue) return false;
  if (RedFaceList.GetAmount() == 0) {
    if (GetOptionsShell().ShowModalDialog("SETUP_TOP_SYMM", "TOP_SYMM_MISS", {"Ok", "Cancel"}, 0, nullptr) == 1)
      SelectToolByName("TopoSymmTool");
    return false;
  }
  PolyMesh& m = GetPolyMesh();
  const int32_t previous = m.CurrentLayerID;
  const int32_t target = op == kDuplicateWithFlip ? DuplicateLayer(m, layerId) : layerId;
  if (target < 0) return false;  // the copy could not be made: nothing is mirrored
  m.CurrentLayerID = target;
  switch (op) {
    case kDuplicateWithFlip:
    case kFlipLayer: TopoSymmTool::TransferLayer(false, false); break;
    case kCopyBlueToRed: TopoSymmTool::TransferLayer(true, true); break;
    case kCopyRedToBlue: TopoSymmTool::TransferLayer(false, true); break;
    default: break;
  }
  m.CurrentLayerID = previous;
  return false;
}
