// The layer menu's symmetry commands, through the topological symmetry of the model (the pairing that the
// topological symmetry tool makes): duplicate a layer mirrored, mirror a layer, copy the blue half onto the
// red one or the red half onto the blue one. The layer current before stays current.
//
// User-interface thread only.
#pragma once
#include <cstdint>

enum LayerSymmetryOp : int32_t {
  kDuplicateWithFlip = 0,  // "DUPLICATE_WITH_FLIP"
  kFlipLayer = 1,          // "FLIP_LAYER": the two halves exchanged
  kCopyBlueToRed = 2,      // "COPY_BLUE_TO_RED"
  kCopyRedToBlue = 3,      // "COPY_RED_TO_BLUE"
};

// Runs the operation on the layer. Without a pairing the user is offered the symmetry tool instead ("Ok"
// selects it) and nothing changes. False.
bool RunLayerSymmetryCommand(int32_t layerId, int32_t op);
