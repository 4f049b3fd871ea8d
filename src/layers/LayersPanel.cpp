/*
 * Shows the model's layer list as rows with popup menus, along with the sliders, lock box and
 * blend combo of the current layer. `CreateLayersFrame` has to supply a visible frame first;
 * `BuildLayersPanel` then refills it whenever the list's signature differs from the remembered
 * one. The controls write into `Values`, and the header's draw callback compares that with
 * `Written` and passes differences on to the layer, so selecting a layer must load both copies.
 * Menu commands go to the layer operations and never touch the rows: a changed list shows up
 * through its signature, while names, eyes and highlights refresh in their own draw callbacks.
 */
#include "layers/LayerOperations.h"
#include "layers/LayersPanel.h"

#include <algorithm>
#include <cstring>

#include "math/IRenderSystem.h"
#include "math/TextOutput.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "platform/win/Messages.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "simple_widgets/UnicodeFonts.h"
#include "simple_widgets/WidgetShell.h"
#include "simple_widgets/WidgetsFolder.h"

// Stays null until a handler is installed, and `LayerSymmetry` then does nothing. The row menu
// sends 0 for duplicate with flip, 1 for flip, 2 for blue to red and 3 for red to blue.
void (*LayerSymmetryCommand)(int32_t command, int32_t layerId) = nullptr;

namespace {

// The narrowest the panel, its sliders and its lock box get; each build widens them as far as their labels
// need in the current language and font.
constexpr float kPanelWidth = 200;
// Equals the minimum panel width less the 16 pixels the build subtracts for sliders: 200 - 16 =
// 184.
constexpr float kSliderWidth = 184;
constexpr float kLockWidth = 100;
// The header is placed at minus this height, above the frame's own origin, so the frame height
// computed at the end of the build leaves it out.
constexpr float kHeaderHeight = 18;
// The combo ends at 2 + 17 = 19 and the folder at 20 + 18 = 38, which leaves 4 pixels before the
// first row.
constexpr float kFirstRowY = 42;
constexpr float kRowHeight = 18;
constexpr int kEyeOpenCell = 42, kEyeClosedCell = 43;

PolyMesh& Model() { return GetPolyMesh(); }

// `SelectLayer` runs this for both `Values` and `Written`. A setting missing here would keep the
// previous layer's value in the panel after a switch.
void LoadValues(LayerPanelValues& v, const OneLayerInfo& L) {
  v.DepthTransparency = L.DepthTransparency;
  v.ColorTransparency = L.ColorTransparency;
  v.EmbossPower = L.EmbossPower;
  v.Contrast = L.Contrast;
  v.Brightness = L.Brightness;
  v.SpecContrast = L.SpecContrast;
  v.SpecBrightness = L.SpecBrightness;
  v.LockTransparency = L.LockTransparency;
  v.ColorOp = L.ColorOp;
}

// Null for a place outside the list. Widgets carry the place they were built with, and the list
// may have shrunk since.
OneLayerInfo* LayerAtIndex(PolyMesh& m, int32_t index) {
  return index >= 0 && index < m.Layers.GetAmount() ? m.Layers.Values[index] : nullptr;
}

int32_t IndexOfLayer(PolyMesh& m, int32_t id) {
  for (int32_t j = 0; j < m.Layers.GetAmount(); ++j)
    if (m.Layers.Values[j] && m.Layers.Values[j]->LayerID == id) return j;
  return -1;
}

}  // namespace

// Callbacks keep a pointer to this object and the sliders point into its `Values`, so it has to
// stay at one address for as long as widgets exist; the function static ensures that.
LayersPanel& TheLayersPanel() {
  static LayersPanel panel;
  return panel;
}

// Weighs each ID by its place, so a reorder counts as a change as much as an added or removed
// layer. Names and visibility are left out because labels and eyes update themselves. An empty
// list gives 0, the same as the reset value, so nothing is built for it.
int32_t LayerPanelSignature(PolyMesh& m) {
  int32_t s = m.Layers.GetAmount();
  for (int32_t i = 0; i < m.Layers.GetAmount(); ++i) {
    const int32_t id = m.Layers.Values[i] ? m.Layers.Values[i]->LayerID : 0;
    // IDs 0, 1 give 2 + 100 * 1 + 330 * 2 = 762, while the order 1, 0 gives 2 + 100 * 2 + 330 * 1
    // = 532.
    s += (i * 230 + 100) * (id + 1);
  }
  return s;
}

FrameWidget* CreateLayersFrame() { return TheLayersPanel().CreateLayersFrame(); }
void BuildLayersPanel() { TheLayersPanel().BuildLayersPanel(); }

// Hands back the living frame if there is one. A new one is a 1 x 1 placeholder whose width and
// height come from the next build, which the zeroed signature forces.
FrameWidget* LayersPanel::CreateLayersFrame() {
  if (FrameWidget* f = Frame()) return f;
  frame_ = new FrameWidget;
  frame_->Rect = Rct(0, 0, 1, 1);
  frame_->Name = "Layers";
  AddActiveWidget(frame_);
  RememberedSignature = 0;
  return frame_;
}

// `SeekW` is asked before `Destroyed` is read, so the stored pointer is dereferenced only after
// the toolkit has found it. Go through this instead of using `frame_` directly.
FrameWidget* LayersPanel::Frame() { return frame_ && SeekW(frame_) && !frame_->Destroyed ? frame_ : nullptr; }

// The frame stays alive, only invisible. Clearing the signature makes the next visible build start
// afresh, and clearing `kept_.open` stops that build from restoring an old place.
void LayersPanel::Hide() {
  if (FrameWidget* f = Frame()) f->Visible = false;
  RememberedSignature = 0;
  kept_.open = false;
}

// Has to run while the old frame still exists. Only a visible, pinned panel is kept; in other
// cases `open` is false and the stored coordinates are ignored.
void LayersPanel::KeepThroughRebuild() {
  FrameWidget* f = Frame();
  kept_.open = f && f->Visible && f->Pinned;
  if (!kept_.open) return;
  kept_.x = f->Rect.x, kept_.y = f->Rect.y;
  kept_.floatX = f->FloatX, kept_.floatY = f->FloatY;
  kept_.floating = f->Floating;
}

// Cheap to call repeatedly, since an unchanged signature returns at once. Lock box and combo are
// created before the width is known because their labels help decide it; they join the frame
// later.
void LayersPanel::BuildLayersPanel() {
  PolyMesh& m = Model();
  const int32_t signature = LayerPanelSignature(m);
  FrameWidget* frame = Frame();
  // A hidden frame returns before the signature is remembered, so the panel is still built once it
  // is shown.
  if (signature == RememberedSignature || !frame || !frame->Visible) return;
  RememberedSignature = signature;

  // Old rows hold IDs and list places of the previous list, so they are all replaced instead of
  // patched.
  frame->DestroySubWidgets();

  // The settings' labels are the application's own texts in the current language: the sliders and the
  // lock box are as wide as their labels need, and the panel, its header, folder, blend combo and rows
  // grow with them, keeping their margins.
  struct SliderRow {
    const char* key;
    // Points into `Values`, so a slider changes the panel's copy and never the layer itself.
    float* value;
    float minimum, maximum;
  };
  const SliderRow sliders[] = {
      {"GEOMETRY_MODULATOR", &Values.DepthTransparency, 0, 2.0f},
      {"COLOR_OPACITY", &Values.ColorTransparency, 0, 1.0f},
      {"EMBOSS_POWER", &Values.EmbossPower, -3.0f, 3.0f},
      {"LAYER_CONTRAST", &Values.Contrast, -1.0f, 1.0f},
      {"LAYER_BRIGHTNESS", &Values.Brightness, -100.0f, 100.0f},
      {"LAYER_SPEC_CONTRAST", &Values.SpecContrast, -1.0f, 1.0f},
      {"LAYER_SPEC_BRIGHTNESS", &Values.SpecBrightness, -255.0f, 255.0f},
  };
  auto* lock = new TextWidget;
  lock->Text = GetLocalText("LOCK_LAYER_TRANSPARENCY");
  lock->SetHint("LOCK_LAYER_TRANSPARENCY_HINT");
  lock->CheckTarget = &Values.LockTransparency;
  // Seven sliders of 23 pixels end at 161 inside the folder; the box follows at 165 and the line
  // at 188. Another slider means moving both.
  lock->Rect = Rct(5, 165, std::max(kLockWidth, float(lock->GetTextWidth() + lock->TextMargins())), 15);
  auto* combo = new ComboBox;
  combo->Rect = Rct(4, 2, kPanelWidth - 8, 17);
  combo->SetHint("LAYER_COLOROP_HINT");
  combo->SelectionVar = &Values.ColorOp;
  // The place in this table is the number stored in `ColorOp`. The merges look up `LayerBlendOps`
  // for 1 to 6 and blend plainly for 0, so reordering the entries would change how existing layers
  // look.
  static const char* const kBlendModes[][2] = {
      {"LOP_STANDART_BLEND", "LOP_STANDART_BLEND_HINT"}, {"LOP_MODULATE", "LOP_MODULATE_HINT"},
      {"LOP_MODULATE2X", "LOP_MODULATE2X_HINT"},         {"LOP_ADD", "LOP_ADD_HINT"},
      {"LOP_SUBTRACT", "LOP_SUBTRACT_HINT"},             {"LOP_MAX", "LOP_MAX_HINT"},
      {"LOP_MIN", "LOP_MIN_HINT"}};
  for (const auto& mode : kBlendModes) combo->AddItem(mode[0], mode[1]);
  float sliderWidth = kSliderWidth;
  // Text width depends on the current font, so this must come before the captions are measured.
  SetCurrentFont(12);  // the sliders' caption font
  for (const SliderRow& row : sliders) {
    const int caption = GetUnicodeTextWidth(GetLocalText(row.key));
    sliderWidth = std::max(sliderWidth, float(SimpleSlider::WidthForCaption(caption)));
  }
  SetCurrentFont(8);
  // The folder sits 4 pixels in from either side of the panel and its settings 5 in from its left, 3 from
  // its right; the combo sits 4 pixels in.
  const float width = std::max({kPanelWidth, sliderWidth + 16, lock->Rect.w + 16, combo->FittingWidth() + 8});
  // If the widest slider needs 230, the panel becomes 246 and each slider gets 246 - 16 = 230
  // back.
  frame->Rect.w = width;
  combo->Rect.w = width - 8;

  auto* header = new FrameWidget;
  header->Rect = Rct(0, -kHeaderHeight, width, kHeaderHeight);
  header->Text = GetLocalText("LAYERS_HEADR");
  header->Align = 1;
  frame->AddSubWidget(header);
  header->MakeDragHandle(frame);
  // The header is drawn with the panel, which makes its draw callback the regular poll for changed
  // settings.
  header->AddCallback(kWidgetDraw, Callback(this, &LayersPanel::ApplyLayerPanel));

  auto* folder = new WidgetsFolder;
  folder->Rect = Rct(4, 20, width - 8, 18);
  folder->Text = "";
  folder->AddCallback(kWidgetDraw, Callback(this, &LayersPanel::ShowLayerName, folder));
  frame->AddSubWidget(folder);
  float y = 0;
  for (const SliderRow& row : sliders) {
    auto* s = new SimpleSlider(0xFFFFFFFF, row.value, row.minimum, row.maximum);
    s->Rect = Rct(5, y, width - 16, 23);
    s->Caption = GetLocalText(row.key);
    folder->AddSubWidget(s);
    y += 23;
  }
  folder->AddSubWidget(lock);
  auto* line = new PanelWidget;
  line->Rect = Rct(5, 188, 100, 2);
  folder->AddSubWidget(line);

  frame->AddSubWidget(combo);

  const int32_t count = m.Layers.GetAmount();
  y = kFirstRowY;
  // The last list entry is the topmost layer and gets the first row: with three layers, places 2,
  // 1 and 0 lie at y = 42, 60 and 78.
  for (int32_t j = count - 1; j >= 0; --j, y += kRowHeight) {
    // Commands carry the ID, which stays with the layer when the order changes. Rename and the
    // name label carry the place `j` instead, which holds until the next rebuild.
    const int32_t F = m.Layers.Values[j] ? m.Layers.Values[j]->LayerID : 0;
    auto* row = new PanelWidget;
    row->Rect = Rct(3, y, width - 6, kRowHeight);
    row->SetHint("SELECT_LAYER_HINT");
    row->AddCallback(kWidgetDraw, Callback(this, &LayersPanel::LayerRowHighlight, row, F));
    row->AddCallback(514, Callback(this, &LayersPanel::SelectLayer, F));
    frame->AddSubWidget(row);
    FrameWidget* menu = row->CreatePopupMenu();
    auto item = [&](const char* key, const char* hint, WBaseCallback* action) {
      FrameWidget* it = FrameWidget::AddMenuItem(menu, GetLocalText(key), hint);
      it->AddCallback(514, action);
    };
    auto separator = [&] { FrameWidget::AddMenuItem(menu, "", nullptr); };
    item("ADD_NEW_LAYER", "ADD_NEW_LAYER_HINT", Callback(this, &LayersPanel::AddLayer));
    // The bottom entry is the base layer: its menu only adds layers, and it gets no eye, rename or
    // delete.
    if (j >= 1) {
      item("DUPLICATE_LAYER", "DUPLICATE_LAYER", Callback(this, &LayersPanel::DuplicateLayer, F));
      item("DUPLICATE_WITH_FLIP", "DUPLICATE_WITH_FLIP_HINT", Callback(this, &LayersPanel::LayerSymmetry, F, 0));
      item("FLIP_LAYER", "FLIP_LAYER_HINT", Callback(this, &LayersPanel::LayerSymmetry, F, 1));
      item("COPY_BLUE_TO_RED", "COPY_BLUE_TO_RED_HINT", Callback(this, &LayersPanel::LayerSymmetry, F, 2));
      item("COPY_RED_TO_BLUE", "COPY_RED_TO_BLUE_HINT", Callback(this, &LayersPanel::LayerSymmetry, F, 3));
      separator();
      item("MERGE_VISIBLE", "MERGE_VISIBLE_HINT", Callback(this, &LayersPanel::MergeVisible));
      // The layer directly above the base is not offered merge down or move down, so neither entry
      // can involve the base.
      if (j > 1) item("MERGE_DOWN", "MERGE_DOWN_HINT", Callback(this, &LayersPanel::MergeDown, F));
      item("MERGE_UP", "MERGE_UP_HINT", Callback(this, &LayersPanel::MergeUp, F));
      item("MOVE_LAYER_UP", "MOVE_LAYER_UP_HINT", Callback(this, &LayersPanel::MoveUp, F));
      if (j > 1) item("MOVE_LAYER_DOWN", "MOVE_LAYER_DOWN_HINT", Callback(this, &LayersPanel::MoveDown, F));
      separator();
      item("COLOR2SPECULAR", "COLOR2SPECULAR_HINT", Callback(this, &LayersPanel::ColorToSpecular, F));
      item("INVERTCOLOR", "INVERTCOLOR_HINT", Callback(this, &LayersPanel::InvertColor, F));
      item("INVERTSPECULAR", "INVERTSPECULAR_HINT", Callback(this, &LayersPanel::InvertSpecular, F));
      separator();
      item("FILLLAYER", "FILLLAYER_HINT", Callback(this, &LayersPanel::Fill, F, 0));
      item("FILLLAYERTR", "FILLLAYERTRR_HINT", Callback(this, &LayersPanel::Fill, F, 1));
      separator();
      item("SETZEROHEIGHT", "SETZEROHEIGHT_HINT", Callback(this, &LayersPanel::ClearDepth, F));
      item("SETZEROCOLOR", "SETZEROCOLOR_HINT", Callback(this, &LayersPanel::ClearCoverage, F));
      item("SETZEROSPECULAR", "SETZEROSPECULAR_HINT", Callback(this, &LayersPanel::ClearSpecular, F));
      item("DELETE_LAYER", "DELETE_LAYER_HINT", Callback(this, &LayersPanel::DeleteLayer, F));

      row->AddCallback(515, Callback(this, &LayersPanel::RenameLayerDialog, row, j));
      auto* eye = new DrawTexRect(0, kEyeOpenCell, 4, 16);
      eye->Rect = Rct(10, y, 18, 18);
      eye->SetHint("TOGGLE_LAYER_VISIBILITY_HINT");
      eye->AddCallback(kWidgetDraw, Callback(this, &LayersPanel::LayerEyeIcon, eye, F));
      eye->AddCallback(514, Callback(this, &LayersPanel::ToggleLayerVisibility, F));
      frame->AddSubWidget(eye);
    }
    auto* label = new TextWidget;
    label->Rect = Rct(32, y, width - 36, kRowHeight);
    label->Text = m.Layers.Values[j] ? m.Layers.Values[j]->Name.c_str() : "";
    label->AddCallback(kWidgetDraw, Callback(this, &LayersPanel::LayerNameLabel, label, j));
    frame->AddSubWidget(label);
  }
  // Three layers give 42 + 54 + 5 = 101.
  frame->Rect.h = kFirstRowY + kRowHeight * float(count) + 5;
  frame->Name = "Layers";
  // The pin sits at the right end of the header, as on the other panels: at the panel's own top it lay over
  // the blend combo's arrow, so one press both pinned the panel and opened the list.
  FrameWidget::AddPinButton(frame, 2, int(-kHeaderHeight) + 1);
  // After the interface was built anew the panel is as the user left it, whatever the remembered state
  // the pin button restored (it is saved only now and then).
  if (kept_.open) {
    frame->Rect.x = kept_.x, frame->Rect.y = kept_.y;
    frame->FloatX = kept_.floatX, frame->FloatY = kept_.floatY;
    frame->Floating = kept_.floating;
    frame->Pinned = true;
    // The kept place is used once; later rebuilds leave the frame where the user has moved it
    // since.
    kept_.open = false;
  }
}

// An ID of -1 first creates a layer and then selects whichever one the model made current.
bool LayersPanel::SelectLayer(CallbackArg id) {
  PolyMesh& m = Model();
  if (id == -1) {
    m.NewLayer(true);
    return SelectLayer(m.CurrentLayerID);
  }
  m.CurrentLayerID = int32_t(id);
  const OneLayerInfo* L = m.FindOrAddLayer(int32_t(id));
  LoadValues(Values, *L);
  // With both copies equal, the next `ApplyLayerPanel` finds no difference and writes nothing to
  // the layer just selected.
  LoadValues(Written, *L);
  ValuesLayer = int32_t(id);
  return true;
}

// Runs on each draw of the header and acts only on settings whose value differs from what was last
// written.
bool LayersPanel::ApplyLayerPanel() {
  PolyMesh& m = Model();
  if (m.Layers.GetAmount() == 0) return false;
  // Another layer became current without the panel (a whole-layer rewrite): its own values are shown
  // before anything is compared, so nothing of the previous layer is written into it.
  if (m.CurrentLayerID != ValuesLayer) {
    SelectLayer(m.CurrentLayerID);
    return false;
  }
  OneLayerInfo* L = m.FindOrAddLayer(m.CurrentLayerID);
  bool changed = false;
  auto apply = [&](float LayerPanelValues::*member, float OneLayerInfo::*setting) {
    if (Values.*member == Written.*member) return;
    Written.*member = Values.*member;
    // The record stores the layer list as it stands, so it must be written before the setting
    // changes. Each changed setting gets its own record.
    PushLayersUndo(m, m.CurrentLayerID);
    L->*setting = Values.*member;
    changed = true;
  };
  apply(&LayerPanelValues::Brightness, &OneLayerInfo::Brightness);
  apply(&LayerPanelValues::Contrast, &OneLayerInfo::Contrast);
  apply(&LayerPanelValues::SpecBrightness, &OneLayerInfo::SpecBrightness);
  apply(&LayerPanelValues::SpecContrast, &OneLayerInfo::SpecContrast);
  apply(&LayerPanelValues::EmbossPower, &OneLayerInfo::EmbossPower);
  apply(&LayerPanelValues::ColorTransparency, &OneLayerInfo::ColorTransparency);
  apply(&LayerPanelValues::DepthTransparency, &OneLayerInfo::DepthTransparency);
  // Leaves `changed` alone: toggling the lock does not recompose any faces.
  if (Values.LockTransparency != Written.LockTransparency) {
    Written.LockTransparency = Values.LockTransparency;
    L->LockTransparency = Values.LockTransparency;
  }
  if (Values.ColorOp != Written.ColorOp) {
    Written.ColorOp = Values.ColorOp;
    L->ColorOp = Values.ColorOp;
    changed = true;
  }
  // One refresh covers however many settings changed in this pass.
  if (changed) {
    GetModelHost().ClearCachedBuffers();
    RefreshLayerFaces(m, m.CurrentLayerID);
  }
  return false;
}

// The text is assigned only when it differs, as this runs on every draw.
bool LayersPanel::ShowLayerName(CallbackArg folder) {
  auto* f = reinterpret_cast<WidgetsFolder*>(folder);
  PolyMesh& m = Model();
  if (m.Layers.GetAmount() == 0) return false;
  const char* name = m.FindOrAddLayer(m.CurrentLayerID)->Name.c_str();
  if (std::strcmp(f->Text.c_str(), name) != 0) f->Text = name;
  return false;
}

// Shows a rename without a rebuild, since names are not part of the signature. A place no longer
// in the list keeps its old text.
bool LayersPanel::LayerNameLabel(CallbackArg label, CallbackArg row) {
  auto* t = reinterpret_cast<TextWidget*>(label);
  if (const OneLayerInfo* L = LayerAtIndex(Model(), int32_t(row)))
    if (std::strcmp(t->Text.c_str(), L->Name.c_str()) != 0) t->Text = L->Name.c_str();
  return false;
}

// Being current takes precedence over the mouse being over the row; other rows get colour 0.
bool LayersPanel::LayerRowHighlight(CallbackArg row, CallbackArg id) {
  auto* p = reinterpret_cast<PanelWidget*>(row);
  uint32_t colour = 0;
  if (int32_t(id) == Model().CurrentLayerID)
    colour = 0x400000FF;
  else if (p->MouseOver)
    colour = 0x200000FF;
  p->Color = colour;
  for (uint32_t& c : p->CornerColors) c = colour;
  return false;
}

// Asks the model on every draw, so visibility changed by an undo or a merge shows without a
// rebuild.
bool LayersPanel::LayerEyeIcon(CallbackArg icon, CallbackArg id) {
  auto* eye = reinterpret_cast<DrawTexRect*>(icon);
  const int cell = IsLayerVisible(Model(), int32_t(id)) ? kEyeOpenCell : kEyeClosedCell;
  eye->SetIcon(0, cell, 4, 16);
  return false;
}

bool LayersPanel::ToggleLayerVisibility(CallbackArg id) {
  PolyMesh& m = Model();
  SetLayerVisible(m, int32_t(id), !IsLayerVisible(m, int32_t(id)));
  return true;
}

bool LayersPanel::RenameLayerDialog(CallbackArg row, CallbackArg index) {
  auto* r = reinterpret_cast<BaseWidget*>(row);
  if (!r->MouseOver) return false;
  OneLayerInfo* L = LayerAtIndex(Model(), int32_t(index));
  if (!L) return false;
  char text[256];
  // `strncpy` adds no terminator when the name fills the count, hence the explicit zero. A
  // 300-byte name reaches the dialog as its first 255 bytes.
  std::strncpy(text, L->Name.c_str(), sizeof text - 1);
  text[sizeof text - 1] = 0;
  const int x = int(r->AbsX + r->Rect.w / 2), y = int(r->AbsY + r->Rect.h / 2);
  // The text dialog the application installs in the toolkit (none: the name stays).
  if (WidgetShell().InputTextDialog && WidgetShell().InputTextDialog(x, y, text, int(sizeof text))) {
    // The dialog may have run frames: the layer is looked up again by its place.
    if (OneLayerInfo* again = LayerAtIndex(Model(), int32_t(index))) again->Name = text;
  }
  return true;
}

bool LayersPanel::AddLayer() { return SelectLayer(-1); }

// The `::` is needed because the member hides the free function of the same name. The copy is not
// selected; its row appears through the changed signature.
bool LayersPanel::DuplicateLayer(CallbackArg id) {
  ::DuplicateLayer(Model(), int32_t(id));
  return true;
}

bool LayersPanel::LayerSymmetry(CallbackArg id, CallbackArg command) {
  if (LayerSymmetryCommand) LayerSymmetryCommand(int32_t(command), int32_t(id));
  return true;
}

// The result becomes current whatever was selected before, because the previous current layer may
// have been merged away.
bool LayersPanel::MergeVisible() {
  const int32_t r = MergeVisibleLayers(Model());
  return SelectLayer(r);  // -1: a new layer
}

// Whether the layer is current is noted before the merge removes it. When another layer is
// current, the selection stays as it is.
bool LayersPanel::MergeDown(CallbackArg id) {
  PolyMesh& m = Model();
  const bool current = m.CurrentLayerID == int32_t(id);
  const int32_t r = MergeLayerDown(m, int32_t(id));
  if (current) SelectLayer(r);
  return true;
}

// Works by merging the entry above downwards. With visible layers 0, 4, 7 in list order, merging
// up on 4 calls `MergeLayerDown` for 7, and 4 is the result.
bool LayersPanel::MergeUp(CallbackArg id) {
  PolyMesh& m = Model();
  const bool current = m.CurrentLayerID == int32_t(id);
  const int32_t j = IndexOfLayer(m, int32_t(id));
  int32_t source;
  // An ID missing from the list is passed on as it is; `MergeLayerDown` then returns it without
  // changing anything.
  if (j < 0)
    source = int32_t(id);
  else if (j + 1 < m.Layers.GetAmount())
    source = m.Layers.Values[j + 1]->LayerID;
  else
    return true;  // the top layer: nothing above it
  const int32_t r = MergeLayerDown(m, source);
  if (current) SelectLayer(r);
  return true;
}

// Up means a higher place in the list, which is one row higher on the panel.
bool LayersPanel::MoveUp(CallbackArg id) {
  MoveLayerUp(Model(), int32_t(id));
  return true;
}
bool LayersPanel::MoveDown(CallbackArg id) {
  MoveLayerDown(Model(), int32_t(id));
  return true;
}
// Like the other whole-layer rewrites, this makes the layer current in the model;
// `ApplyLayerPanel` notices the difference from `ValuesLayer` and loads its settings.
bool LayersPanel::ColorToSpecular(CallbackArg id) {
  ::ColorToSpecular(Model(), int32_t(id));
  return true;
}
// Flips the three low bytes and keeps the top one: 0x80112233 becomes 0x80EEDDCC. A second call
// restores the colour.
bool LayersPanel::InvertColor(CallbackArg id) {
  InvertLayerColor(Model(), int32_t(id));
  return true;
}
bool LayersPanel::InvertSpecular(CallbackArg id) {
  InvertLayerSpecular(Model(), int32_t(id));
  return true;
}
// With 0, every face gets a record and full weight; with 1, only existing records are recoloured
// and their weights stay.
bool LayersPanel::Fill(CallbackArg id, CallbackArg keepCoverage) {
  FillLayer(Model(), int32_t(id), keepCoverage != 0);
  return true;
}
// Clears stored displacements only, so relief derived from the weights through `EmbossPower`
// remains.
bool LayersPanel::ClearDepth(CallbackArg id) {
  ClearLayerDepth(Model(), int32_t(id));
  return true;
}
// Sets the weights to 0; the texels keep their colour values.
bool LayersPanel::ClearCoverage(CallbackArg id) {
  ClearLayerCoverage(Model(), int32_t(id));
  return true;
}
bool LayersPanel::ClearSpecular(CallbackArg id) {
  ClearLayerSpecular(Model(), int32_t(id));
  return true;
}

// The base layer, ID 0, and negative IDs are refused. The base is selected afterwards so that
// neither the model nor `ValuesLayer` still names the deleted layer.
bool LayersPanel::DeleteLayer(CallbackArg id) {
  if (int32_t(id) <= 0) return true;
  ::DeleteLayer(Model(), int32_t(id), true);
  return SelectLayer(0);
}

// The close message is queued, not sent, so the window handles it after this callback has
// returned. Without a render system or window nothing happens.
bool LayersPanel::ExitCommand() {
  HWND window = IRS ? IRS->GetHWND() : nullptr;
  if (window) platform::PostMessage(window, WM_CLOSE, 0, 0);
  return true;
}

