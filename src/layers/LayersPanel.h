// The layers panel: the list of the painted model's layers (top layer first), the settings of the current
// layer (seven sliders, the lock check box and the blend mode) and a popup menu of layer commands per row.
//
// The frame is made once (`CreateLayersFrame`, by the builder of the main interface); `BuildLayersPanel`
// runs every frame and rebuilds the content only when the signature of the layer list changed (count, and
// the IDs in list order), so a rename or a visibility change does not rebuild: the name labels and eye
// icons update themselves while drawn. Callbacks carry layer IDs or list indices, never layer pointers.
//
// The panel values follow the current layer: whenever the model's current layer is not the one the values
// were loaded from (a whole-layer rewrite makes its layer current), they are reloaded before any change is
// written, so no other layer's values are written into it.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "simple_widgets/SimpleWidgets.h"

class FrameWidget;
class PolyMesh;

// The nine settings of the current layer the panel edits.
struct LayerPanelValues {
  float DepthTransparency = 1, ColorTransparency = 1, EmbossPower = 0, Contrast = 0, Brightness = 0,
        SpecContrast = 0, SpecBrightness = 0;
  bool LockTransparency = false;
  int32_t ColorOp = 0;
};

class LayersPanel {
 public:
  // The frame pointer reads null once the widget loop deletes the frame.
  LayersPanel() { TrackWidgetPointer(frame_); }
  ~LayersPanel() { UntrackWidgetPointer(frame_); }
  LayersPanel(const LayersPanel&) = delete;
  LayersPanel& operator=(const LayersPanel&) = delete;
  // The frame (0, 0, 1 x 1, named "Layers") as a top-level widget; made once, later calls return it.
  FrameWidget* CreateLayersFrame();
  // The frame while it exists among the active widgets; null otherwise.
  FrameWidget* Frame();
  void BuildLayersPanel();
  // Hides the frame (a new model); the next showing rebuilds.
  void Hide();
  // The main interface is built anew (a resized window): the frame goes with the menu bar that holds it.
  // When it is open and pinned, its place and state are kept here, the new frame opens at once
  // (ReopensAfterRebuild, for the menu's builder) and its first build puts them back.
  void KeepThroughRebuild();
  bool ReopensAfterRebuild() const { return kept_.open; }

  // -1: a new layer, made current. Otherwise the current layer and both copies of the values.
  bool SelectLayer(CallbackArg id);
  // Draw callback of the header: writes the values that changed since the last frame.
  bool ApplyLayerPanel();
  // Draw callbacks (the widget is the first word).
  bool ShowLayerName(CallbackArg folder);
  bool LayerNameLabel(CallbackArg label, CallbackArg row);
  bool LayerRowHighlight(CallbackArg row, CallbackArg id);
  bool LayerEyeIcon(CallbackArg icon, CallbackArg id);
  bool ToggleLayerVisibility(CallbackArg id);
  // Left double-click of a row: renames the layer at that list index through the text dialog.
  bool RenameLayerDialog(CallbackArg row, CallbackArg index);

  // The popup menu's commands, each with the row's layer ID.
  bool AddLayer();
  bool DuplicateLayer(CallbackArg id);
  bool LayerSymmetry(CallbackArg id, CallbackArg command);
  bool MergeVisible();
  bool MergeDown(CallbackArg id);
  bool MergeUp(CallbackArg id);
  bool MoveUp(CallbackArg id);
  bool MoveDown(CallbackArg id);
  bool ColorToSpecular(CallbackArg id);
  bool InvertColor(CallbackArg id);
  bool InvertSpecular(CallbackArg id);
  bool Fill(CallbackArg id, CallbackArg keepCoverage);
  bool ClearDepth(CallbackArg id);
  bool ClearCoverage(CallbackArg id);
  bool ClearSpecular(CallbackArg id);
  bool DeleteLayer(CallbackArg id);

  // The main menu's exit command: asks the main window to close, which runs the exit question and ends
  // the application through its own quit path (exit code 0).
  bool ExitCommand();

  LayerPanelValues Values;  // bound to the controls
  LayerPanelValues Written; // last written to (or loaded from) the layer
  int32_t ValuesLayer = -1; // the layer the values were loaded from
  int32_t RememberedSignature = 0;

 private:
  struct KeptState {
    bool open = false;
    float x = 0, y = 0, floatX = 0, floatY = 0;
    bool floating = false;
  };
  FrameWidget* frame_ = nullptr;
  KeptState kept_;
};

LayersPanel& TheLayersPanel();
// The signature of the model's layer list: count + sum over list positions i of (i x 230 + 100) x (ID + 1).
int32_t LayerPanelSignature(PolyMesh& model);

// The free functions the main window calls.
FrameWidget* CreateLayersFrame();
void BuildLayersPanel();

// The four layer symmetry commands of the main window (0 duplicate and mirror, 1 mirror in place, 2 copy
// blue side to red, 3 red to blue) on a layer. Installed by the main window; null: the items do nothing.
extern void (*LayerSymmetryCommand)(int32_t command, int32_t layerId);
