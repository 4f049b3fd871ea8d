// What the main window's panels share: the one callback target of their controls (PenInterface, reached
// through GetPenInterface and bound with wpcallback<PenInterface>), the right-hand column that holds them,
// the height of their title bars and the orthographic-view switch of the view row.
//
// The main window's builder sets MainColumn when it creates the column; until then side panels become
// top-level widgets of their own.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "simple_widgets/SimpleWidgets.h"

class FrameWidget;

// The target object of every callback of the main window's menus, buttons and panels. It holds nothing:
// its member functions are the callbacks. "Current widget" below is the widget whose callback runs.
class PenInterface {
 public:
  // --- Layout callbacks (draw pass; all answer false so the other callbacks still run) ---
  // target.w := current.w + d.
  bool MatchWidthCallback(CallbackArg target, CallbackArg d);
  // d <= 16384: target.h := current.h + d. Larger d asks for target's bottom edge d - 32768 from the
  // current widget's bottom: target.h := current.h + (d - 32768) - target.y.
  bool MatchHeightCallback(CallbackArg target, CallbackArg d);
  // current.w := source.w + d.
  bool CopyWidthCallback(CallbackArg source, CallbackArg d);
  // Lights up the current widget with a white frame while the cursor is over it.
  bool DrawHoverFrame();
  // Ends a click on a menu: forgets the left button and reports the message handled (true).
  bool ClearLeftButtonState();

  // --- Pen-channel controls (PenChannelCallbacks.cpp; channel 0 .. 3, switches AppOptions::EnableChannels) ---
  // Flips the channel's switch and saves the patterns; true.
  bool TogglePenChannel(CallbackArg channel);
  // Asks for the image of that slot of the current pattern; switches the channel on.
  bool LoadChannelTexture(CallbackArg channel);
  // Draw callback of a pattern-slot picture (a DrawTexRect): the slot's texture panning slowly, or the
  // empty-slot icon.
  bool DrawChannelPreview(CallbackArg channel, CallbackArg widget);
  // The current pattern's flag of the slot := on; the channel on; patterns saved.
  bool SetPatternChannel(CallbackArg channel, CallbackArg on);
  // The channel off; patterns saved.
  bool DisablePenChannel(CallbackArg channel);
  // widget.Visible := the channel is off / the slot's flag is set / is not set.
  bool ShowIfChannelOff(CallbackArg channel, CallbackArg widget);
  bool ShowIfPatternChannel(CallbackArg channel, CallbackArg widget);
  bool ShowIfNotPatternChannel(CallbackArg channel, CallbackArg widget);

  // --- Keys and view ---
  // Key-down: when the key just pressed is `key` with exactly these Shift, Ctrl and Alt states, opens the
  // popup centred on the mouse; true when it opened it.
  bool OpenPopupOnKey(CallbackArg popup, CallbackArg key, CallbackArg shift, CallbackArg ctrl, CallbackArg alt);
  // Flips OrthoViewEnabled; true.
  bool ToggleOrthoView();

  // --- Main window rows, groups and item folders (the row, group and folder files of this folder) ---
  // Draw: the current widget's Color := `on` while the cursor is over it, else `off`; false.
  bool HighlightOnHover(CallbackArg on, CallbackArg off);
  // widget.Visible := false; true.
  bool HideWidget(CallbackArg widget);
  // Flips entry `channel` of AppOptions::EnableChannels (nothing is written); true.
  bool ToggleChannelEnabled(CallbackArg channel);
  // Collapses or expands the options bar's slider group `key` (a text interned by the bar) and rebuilds
  // the tool's panels; true.
  bool ToggleSliderGroup(CallbackArg key);
  // Value-changed of the view row's camera-direction combo: turns the camera along the chosen axis and
  // shows the combo's first item again; true.
  bool ApplyCameraDirection(CallbackArg combo);
  // Item folders: kind 0 pens, 1 strips, 2 painting materials.
  bool InvalidateItemPanels(CallbackArg kind);
  bool SelectItemsSubfolder(CallbackArg kind, CallbackArg folder);
  bool AddItemsSubfolder(CallbackArg kind, CallbackArg widget);
  bool RenameItemsSubfolder(CallbackArg kind, CallbackArg widget, CallbackArg folder);
  bool DeleteItemsSubfolder(CallbackArg kind, CallbackArg folder);
  bool MoveItemToSubfolder(CallbackArg kind, CallbackArg item, CallbackArg folder);
  // Pen image exchange as PSD (pen: a BasicPenShape*; only image pens take part).
  bool ExportPenPsd(CallbackArg pen);
  bool ImportPenPsd(CallbackArg pen);
  bool EditPenInPsdEditor(CallbackArg pen);

  // --- Popups, the material picture and the material cells (main_window/ToolPanels.cpp) ---
  // Hover of a button: once the hover lasted over the toolkit's delay and the button is enabled, shows the
  // popup and moves it to (x, y) unless it is pinned or (x, y) is (0, 0). Nothing while the left button is
  // held, unless x is -1000000. False.
  bool HoverOpenPopup(CallbackArg popup, CallbackArg x, CallbackArg y);
  // The same at once, without the hover delay and the left-button test (bound to a press). False.
  bool DelayedOpenPopup(CallbackArg popup, CallbackArg x, CallbackArg y);
  // The toolkit's auto-close of the popup for the current widget; its answer.
  bool PopupAutoCloseFor(CallbackArg popup);
  // Closes the current popup unless pinned; true.
  bool CloseCurrentPopupCmd();
  // Mirrors the painting picture about the origin horizontally / vertically, or resets its placement; true.
  bool FlipPictureX();
  bool FlipPictureY();
  bool ResetPictureCmd();
  // Makes entry `index` of MaterialList current (the old one's images freed, the new one's loaded); an
  // index outside the list does nothing. False.
  bool SelectMaterial(CallbackArg index);

  // --- The strip panel (main_window/StripPanel.cpp); strip 0 is "no strip" ---
  // Draw of the panel frame: rebuilds its cells when the strips' signature changed; false.
  bool RebuildStripPanel();
  // Draw of a strip cell: the strip's grey preview; false.
  bool StripPreviewDraw(CallbackArg index);
  // The strip becomes current (the old one's image freed, its image loaded); false.
  bool SelectStripCallback(CallbackArg index);
  // Draw of the current-strip preview: the strip's preview, or the dimmed no-strip icon; false.
  bool CurrentStripPreviewDraw();
  // Asks for files and imports them as strips; false.
  bool ImportStripFiles();
  // Deletes the strip with its files after a question (a negative index: strip -index, no question); true.
  bool DeleteStripCallback(CallbackArg index);
  // Deletes the converted ABR set the strip belongs to after a question; true.
  bool DeleteStripGroupCallback(CallbackArg index);

  // --- The pen-shape panel (main_window/PenShapePanel.cpp) ---
  // Draw of the panel frame: rebuilds it when the pens' signature changed; false.
  bool RebuildPenShapePanel();
  // Draw of a pen cell: the pen's grey preview; false.
  bool PenPreviewDraw(CallbackArg index);
  // With Ctrl or Shift: the pen joins the random set, the current pen stays. Else the pen becomes current
  // and the only one of the set (every other pen image freed); false.
  bool SelectPenCallback(CallbackArg index);
  // Draw of the current-pen preview: the current pen, or a grid of the random set's pens; false.
  bool CurrentPenPreviewDraw();
  // Asks for files and imports them as pens; false.
  bool ImportPenFiles();
  // Deletes the pen with its files after a question (a negative index: pen -index, no question); true.
  bool DeletePenCallback(CallbackArg index);
  // Deletes the converted ABR set the pen belongs to after a question; true.
  bool DeletePenGroupCallback(CallbackArg index);

  // --- The navigation and light bar (main_window/CameraNavigation.cpp) ---
  // Left-button-down of a bar button: starts the drag of the code (0 orbit, 1 pan, 2 zoom, 4 light
  // direction, 5 brightness, 6 ambient; + 0x100 at half speed) or resets the camera (3); true. Draw of the
  // value texts (105 brightness, 106 ambient): the value in percent while that drag runs; false.
  bool OnNavigationButton(CallbackArg code);

  // --- FILE commands (main_window/FileCommands.cpp, main_window/DisplacementCommands.cpp) ---
  // Documents, meshes and texture maps through file dialogs; each answers false.
  bool OpenFileCommand();
  // Saves over the document's own file without a dialog; a document never saved asks as SaveFileCommand.
  bool SaveFileFastCommand();
  bool SaveFileCommand();
  bool OpenObjCommand();
  // The start's offer of recovered work (FileCommands.h, OfferRecoveryCopies); true.
  bool OfferRecoveryCommand();
  bool LoadTextureCommand();
  bool SaveTextureCommand();
  bool SaveSpecularCommand();
  bool SaveNormalMapCommand();
  bool ExportObjectCommand();
  bool SaveLowPolySourceCommand();
  bool SaveLowPolyTangentCommand();
  bool SaveMidPolyTangentCommand();
  bool SaveHiPolyX4Command();
  bool SaveHiPolyX16Command();
  bool SaveHiPolyX64Command();
  // Bound to no menu item: the colour map alone, the height maps over the low- and mid-poly meshes, the
  // polygon mesh as OBJ.
  bool SaveColorTextureCommand();
  bool SaveLowPolyHeightCommand();
  bool SaveMidPolyHeightCommand();
  bool SaveMeshFileCommand();
  // Draw of the SAVEHIPOLYX4 / X16 / X64 item (which 0, 1, 2): "<text>(<n>k poly)" with the face count
  // times 4, 16 or 64; the item's width follows its text. False.
  bool HiPolyItemLabel(CallbackArg which);
  // Displacement maps of the current layer / of all layers, and loading one: false when the file dialog was
  // cancelled, else true.
  bool SaveLayerDispCommand();
  bool SaveLayersDispCommand();
  bool LoadLayerDispCommand();

  // --- The palette, presets and navigator windows (main_window/PalettePanel.cpp, PresetsPanel.cpp) ---
  // Palette (i: a swatch index). Draw of the grid container: rebuilds the swatches when the colour count or
  // the resize state changed; false. Draw of a swatch: its colour; true.
  bool BuildPaletteGrid();
  bool DrawPaletteCell(CallbackArg i);
  // Mouse on a swatch: one press (left, or right for the second colour) takes its colour; true.
  bool PickPaletteColor(CallbackArg i);
  // Edits; each writes "default.aco". Add: true; delete (-1: all), insert (before i, i may be the count),
  // change (colour dialog): false.
  bool AddMainColorToPalette();
  bool DeletePaletteElement(CallbackArg i);
  bool InsertPaletteElement(CallbackArg i);
  bool ChangePaletteElement(CallbackArg i);
  // The file chosen in the window's list, and the load and save dialogs; true.
  bool LoadListedPalette();
  bool LoadPaletteDialog();
  bool SavePaletteDialog();
  // Forces the grid's rebuild; false.
  bool InvalidatePaletteGrid();
  // Presets (i: a row). Draw of the list area: rebuilds the rows when the count changed; false. Draw of a
  // row: icons, name, radius and depth; false. Left release: applies the preset; true.
  bool BuildPresetsList();
  bool DrawPresetRow(CallbackArg i);
  bool ApplyPresetRow(CallbackArg i);
  // Adds the live pen state as a preset; true.
  bool AddCurrentPreset();
  // Menu commands; rename true, the others false. Every change is saved to "Presets.xml".
  bool RenamePreset(CallbackArg i);
  bool MovePresetToTop(CallbackArg i);
  bool DeletePreset(CallbackArg i);
  bool ClearPresets();
  bool StorePresetsDialog();
  bool RestorePresetsDialog();

  // --- The menus, their hot keys and the help menu (main_window/MainMenus.cpp, main_window/HelpMenu.cpp) ---
  // Copies language i over the text table and asks for a rebuild of the interface; true.
  bool SelectLanguageCommand(CallbackArg index);
  // The options dialog; true.
  bool OptionsCommand();
  // Flips the wire overlay of the model; true.
  bool ToggleWireframeCommand();
  // Next polygon display mode (0, 1, 2, 0 ...), named for a moment in the view; true.
  bool CycleLowPolyDisplayCommand();
  // Command j of tool i of group g; true.
  bool RunToolCommand(CallbackArg index, CallbackArg command, CallbackArg group);
  // 0..3 symmetry off, X, Y, Z; 5 the topological symmetry; anything else moves the planes' centre to the
  // origin and keeps the choice. False.
  bool SymmetryCommand(CallbackArg choice);
  // The faces of sub-object k take its visible flag, the model's cells are rebuilt; true.
  bool SubObjectVisibilityChanged(CallbackArg subObject);
  // Turns the view camera along an axis (a, b, c as SetAxisView takes them); true.
  bool AxisViewCommand(CallbackArg a, CallbackArg b, CallbackArg c);
  // The image-plane import (ImportImagePlane); true.
  bool ImportImagePlaneCommand();
  // Draw and value-changed callbacks of the polygon-display check item (its box shows mode != 0).
  bool ShowLowPolyCheck();
  bool LowPolyCheckChanged();
  // 0 the manual, 1 the forum address, 2 the update address, 3 the about box, 256 + i link i; true.
  bool HelpCommand(CallbackArg code);
  // Draw of the help header: tells once when the last opening of a link failed; false.
  bool ReportHelpOpenFailure();

  // --- The tool column, the strip selector and swatches, the window commands, the texture preview windows
  // and the sample-model pictures (ToolColumn, StripSelector, TexturePreview, ModelThumbnails) ---
  // Draw of the stroke-mode picture: the cell of the current stroke or area mode; false.
  bool DrawStrokeModeIcon();
  // Item 0..6 chooses the stroke mode, 7..10 an area mode (its points dropped); false.
  bool SelectStrokeMode(CallbackArg item);
  // Draw of an area item's veil: clear while the current tool takes area strokes, else a grey veil; false.
  bool DimAreaModeIcon();
  // Draw of the tool column: the background frame shows exactly while its button is the selected one; true.
  bool ShowSelectedToolButton(CallbackArg background, CallbackArg button);
  // Left press of tool button k (counting shown buttons): the selected tool button := k; true.
  bool SelectToolButton(CallbackArg button);
  // The current widget's first / second corner-colour pair := colour slot 0 when the flag is set, else
  // slot 1 (opaque); false.
  bool SetSwatchColours(CallbackArg first, CallbackArg second);
  // Right release on the strip / material selector: entry 0 (no strip, no material) becomes current; true.
  bool SelectNoStrip();
  bool SelectNoMaterial();
  // Draw of a colour swatch: Color := the slot's colour (0 main, 1 second), opaque; false.
  bool DrawColorSwatch(CallbackArg slot);
  // Left release on a swatch: the slot's colour edited in the colour dialog; true.
  bool PickSwatchColor(CallbackArg slot);
  // The specular grey of the pen as a swatch, and its choice in the system colour chooser; false / true.
  bool DrawSpecularSwatch();
  bool PickSpecularGrey();
  // Window commands: the colour picker, the palette, the navigator (0) or presets (1) window shown pinned;
  // a window not built yet is left alone. False.
  bool ShowColorPicker();
  bool ShowPaletteWindow();
  bool ShowSideWindow(CallbackArg which);
  // Texture preview windows: hides all three; true.
  bool CloseTexturePreviews();
  // View commands 0..2 show a preview window, 3..8 choose the view mode 0..5; false.
  bool RunViewCommand(CallbackArg command);
  // Runs PendingViewCommand, if any; true.
  bool RunPendingViewCommand();
  bool PreviewKeyDown();
  bool PreviewMouseMove();
  bool PreviewImageDraw();
  bool PreviewTextureDraw(CallbackArg secondTexture);
  bool ResetPreviewView();
  bool CyclePreviewWireframe();
  bool ZoomPreview(CallbackArg percent);
  // Left release on sample picture i: imports its model; true.
  bool LoadSampleModel(CallbackArg index);

  // --- The materials panel, the material options strip and the pen channel frames (main_window/MaterialsPanel.cpp,
  // MaterialOptions.cpp, ChannelFrames.cpp); material 0 is "no material" ---
  // Draw of the materials popup: rebuilds its grid when the number of materials changed; false.
  bool BuildMaterialsPanel();
  // Draw of a material cell (index -1: the current material); false.
  bool DrawMaterialCell(CallbackArg index, CallbackArg widget);
  // Deletes the material after a question; the current index keeps its number (clamped); files rewritten.
  // Material 0 and indices outside the list are kept. True.
  bool DeleteMaterial(CallbackArg index);
  // The same for the current material; an index left past the end becomes 0. True.
  bool DeleteCurrentMaterial();
  // A new empty material, current, then one question per image slot (depth, colour, specular); false.
  bool AddNewMaterial();
  // The current pen / strip deleted with its files after a question; the last one removed makes entry 0
  // current. True.
  bool DeleteCurrentPen();
  bool DeleteCurrentStrip();
  // Draw of the preview-mode button: "Hide", "Show" or "Auto"; false.
  bool DrawPreviewModeText();
  // Flag 0 (click): the preview mode advances; flag 1 (key down): only for Ctrl+H. True when it advanced.
  bool CyclePreviewMode(CallbackArg flag);
  // Draw of the lock button: "Lock" while the picture is free, "Unlock" while locked; false.
  bool DrawLockScaleText();
  // Flips the picture lock; true.
  bool ToggleLockScale();
  // Draw (bound on the panel's parent): the material options panel is shown exactly while the current
  // material has a switched-on image in slot 0, 1 or 2; left as it is in the cube mapping or with the
  // opacity under 0.01. False.
  bool FollowMaterialPicture(CallbackArg panel);
  // Draw of a channel frame: builds its contents and popup once; false.
  bool BuildChannelFrame(CallbackArg channel, CallbackArg frame, CallbackArg shader);
  // widget.Visible := a material other than 0 is current; false.
  bool ShowIfMaterialSelected(CallbackArg widget);
  // Exchanges the two pen colours; true.
  bool SwapMainColors();
  // Flips whether the pen paints its colour; true. widget.Visible := the colour is not painted; false.
  bool ToggleUseColor();
  bool ShowIfColorIgnored(CallbackArg widget);
  // Key down: Ctrl+Z ends the stroke and undoes the last step; true when it did.
  bool UndoOnCtrlZ();
  // Flips additive / maximising use of the pen depth; false. Its text button's draw: true.
  bool ToggleAdditivePenUsage();
  bool DrawPenUsageText();

  // --- The main user interface's own callbacks (main_window/MainUI.cpp) ---
  // Draw of a label: the autosave countdown (see MainUI.h); false.
  bool AutosaveCountdownLabel();
  // Draw of the hidden-layer notice: fades it out and hides it after the moment it was raised; false.
  bool FadeInvisibleLayerNotice();
};

// The single instance, made on first use and kept until exit.
PenInterface* GetPenInterface();

// The right-hand column of the main window: every panel of the main user interface is its descendant.
extern BaseWidget* MainColumn;
// Height of the title bar of every framed window, popup and section header.
extern int FrameTitleHeight;
// The orthographic view of the painting view, read by the per-frame routine.
extern bool OrthoViewEnabled;
